// The drawings of a net kept across the check that writing a net runs.
//
// Before a net is written, its check (with completion) settles its drawings:
// nodes without a place are laid out and measured, the heights renumbered,
// the links laid anew on their nodes' edges and brought into the drawing.
// The file gets the settled drawing, but the net keeps its own: writing
// changes nothing that undo and redo give back, and the same net written
// twice gives the same text.
#pragma once
#include <cstdint>
#include <vector>

#include "visual/vnet.h"

struct Bnet_bn;

class DrawingsKept {
public:
    // Takes note of every drawing of the net.
    explicit DrawingsKept(Bnet_bn& net);
    // Puts the drawings back as they were noted (restore()).
    ~DrawingsKept();
    DrawingsKept(const DrawingsKept&) = delete;
    DrawingsKept& operator=(const DrawingsKept&) = delete;
    // Puts back what was noted: the visual nodes made since go, the noted
    // ones get their places, sizes, heights, forms and links back, and
    // each drawing its size, node order, selection and colours, and whether
    // it is saved with the net (the writing settles that for itself, by its
    // control or by asking).  A noted
    // node no longer in its drawing (deleted as a duplicate, or taken out
    // with its model node) stays out.  Once only.
    void restore();

private:
    struct Node {
        Vnode_hv* vn;
        const Bnode_bn* node;
        coord_hv centre, size;
        rect_hv bounds;
        bool sizeFixed;
        int dispForm, height;
        std::vector<VnLink_hv> links;   // copies, with paths of their own
    };
    struct Drawing {
        Vnet_hv* vnet;
        rect_hv bounds;
        std::vector<Node> nodes;   // in the drawing's order
        std::vector<Vnode_hv*> selected;
        std::vector<VnLinkSpec_hv> selectedLinks;
        std::vector<NodesetStyle> styles;
        std::vector<color4_hv> linkColors;
        bool saveDisplay;
    };
    Bnet_bn& net_;
    std::vector<Drawing> drawings_;
    bool restored_ = false;
};
