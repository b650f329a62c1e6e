// The state labels in the net listings of the analyses are printed by the
// report writers, which fill this hook at start-up (testing/reportlabels.cpp);
// while it is null, no label is printed.
#pragma once

class FileStr;
class Vnet_hv;
struct Bnode_bn;

struct NetListingHooks_bn {
    // Appends the label of one state: its name, else its title.
    FileStr& (*stateLabel)(FileStr& out, const Bnode_bn& node, int state, const Vnet_hv* vnet) = nullptr;
};
extern NetListingHooks_bn NetListingHooks;
