// Node and state labels as people see them through a visual net, and the
// orders that sort node lists by them.
#pragma once

struct Bnode_bn;
class BndList_bn;
class Vnet_hv;

// Whether UTF-16 texts may be returned (1) or only 8-bit ones (0).
enum UnicodeEN { UNICODE_NO = 0, UNICODE_YES = 1 };

// Room the callers give: a node label buffer and a state label buffer, in bytes.
inline constexpr int NODE_LABEL_BUF = 303;
inline constexpr int STATE_LABEL_BUF = 257;

// The node's label by the visual net's labeling (its title, else its name,
// without a visual net).  `buf` holds NODE_LABEL_BUF bytes; the result is
// it or a text of the node.  With `printable` each run of control
// characters becomes one blank.
const char* GetNodeLabel(const Bnode_bn& node, const Vnet_hv* vnet, bool printable, int unicode, char* buf);
const char* GetNodeLabel(const Bnode_bn* node, const Vnet_hv* vnet, bool printable, int unicode, char* buf);
// The label of one state (`buf`: STATE_LABEL_BUF bytes); control characters become blanks.
const char* GetStateLabel(const Bnode_bn& node, int state, const Vnet_hv* vnet, int unicode, char* buf);
// Whether the labels are node names a program can read back.
bool HasMachineReadableLabelStyle(const Vnet_hv* vnet);
// Sorts the nodes by their printable 8-bit labels (byte order).
void SortNodesByLabel(BndList_bn& list, const Vnet_hv* vnet);
// Orders nodes so that those with the same states come together: more
// states first, then state texts, then levels, then labels.
int bystate(Bnode_bn* const* a, Bnode_bn* const* b, const Vnet_hv* vnet);
