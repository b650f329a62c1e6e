// The consistency checks of nets and nodes that the frame runs at checking
// level 4, registered with the kinds of handle.
#include "core/ApiCheck.h"
#include "core/typed.h"
#include "editing/checks.h"

void RegisterEditingChecks_hv() {
    RegisterDeepCheck_hv(BNET_TYPE, [](const void* net) { return CheckBnet(static_cast<const Bnet_bn*>(net), 0); });
    RegisterDeepCheck_hv(BNODE_TYPE,
                         [](const void* node) { return CheckBnode(static_cast<const Bnode_bn*>(node), 0); });
}
