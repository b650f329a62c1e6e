// The visual nets the net model owns: a net's displays, each with its
// nodeset styles, change tick and undo list.
//
// Least form until the visual-net subsystem lands: a windowless record that
// nets copy and free, and the default labels of nodes.
#pragma once
#include <cstdint>

#include "editing/undo.h"
#include "foundation/vect.h"

struct Bnet_bn;
struct Bnode_bn;

inline constexpr uint16_t VNET_TAG_hv = 38050;

// A nodeset's display style.
struct NodesetStyle {
    unsigned char color[4] = {0, 0, 0, 1};   // red, green, blue, enabled
    unsigned char builtin = 0;
    char name[32] = {0};
};

// A visual node: how a node shows in one visual net.
class Vnode_hv {
public:
    int getMemUsed() const { return 0; }
};

class Vnet_hv {
public:
    uint16_t tag = VNET_TAG_hv;
    Bnet_bn* bnet = nullptr;             // the model net
    char* name = nullptr;                // owned
    vec_hv<NodesetStyle> nodesetStyles;
    int64_t tick = 0;
    UndoList undos{NET_UNDO_LIST_ROOM};
    bool recordsUndo = false;

    Vnet_hv(Bnet_bn* net, const char* name);
    // A duplicate display (named `name`, else as the source); the caller sets its model net.
    Vnet_hv(const Vnet_hv& src, const char* name);
    ~Vnet_hv();
    Vnet_hv& operator=(const Vnet_hv&) = delete;
    Bnet_bn* getBnet() const { return bnet; }
    const char* getNameReal() const;
};

// Closes and frees every visual net of the net; 2 when one refuses (never here).
int RemoveWindowsAndVnet(Bnet_bn* net);
// The node's label: its title, else its name.
const char* GetNodeLabel(const Bnode_bn* node, const Vnet_hv* vnet, bool oneLine, int unicode, char* buf);
// Frees a node's visual nodes.
void FreeVnodes(Bnode_bn* node);
