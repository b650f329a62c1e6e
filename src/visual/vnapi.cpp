// Where and how a node is drawn, as the exported interface reads and sets
// it: positions and style words of visual nodes, the node style command
// with its undo, selection by model node, and the per-link display queries.
#include <climits>
#include <cmath>
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/errors.h"
#include "editing/linkstrength.h"
#include "foundation/numparse.h"
#include "inference/linkinfo.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/graphwalk.h"
#include "visual/vnedit.h"
#include "visual/vnundo.h"

namespace {

struct StyleWord {
    const char* word;
    int code;
};
// In the order the prefixes are tried.
constexpr StyleWord StyleWords[] = {{"Default", 830},    {"Absent", 840},     {"Shape", 845},  {"LabeledBox", 835},
                                    {"BeliefBars", 850}, {"BeliefLine", 852}, {"Meter", 855}};

// The display form of a style command code, -1 for a code outside the table.
int FormOfStyleCode(int code) {
    switch (code) {
        case 830: return DEFAULT_NODEDISP;
        case 835: return LABELBOX_NODEDISP;
        case 840: return ABSENT_NODEDISP;
        case 845: return SHAPE_NODEDISP;
        case 850: return BELIEFBARS_NODEDISP;
        case 852: return BELIEFLINE_NODEDISP;
        case 855: return BELIEFMETER_NODEDISP;
        case 860: return ICON_NODEDISP;
        default: return -1;
    }
}

// The value shown in the message about a refused coordinate: truncated
// toward zero, 0 for a NaN, kept in the int range.
int Shown(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT_MIN;
    if (v >= 2147483647.0) return INT_MAX;
    return (int)v;
}

// A coordinate accepted from the host: clamped to the largest drawing and
// truncated toward zero.
int ToCoord(double v) {
    if (v > MaxDrawCoord_hv) v = MaxDrawCoord_hv;
    return (int)v;
}

void CheckVisNode(const Bnode_bn* node, const void* vis, int disconnNumber, int visNumber) {
    const int level = APICheckLevel_hv();
    APICheckNodeFrom2_hv(node, level);
    if (level <= 1) return;
    if (node->kind == DISCONNECTED_NODE)
        APIArgError_hv(disconnNumber,
                       "passed >-Bnode '%s' is a DISCONNECTED_NODE, which is not allowed with this function",
                       node->getName());
    if (vis) APIArgError_hv(visNumber, "argument 'vis' must be 0 with this version of >-Jovira");
}

}  // namespace

// ---- Workers ----------------------------------------------------------------------

Vnode_hv* GetNodeVisPosition_ibn(const Bnode_bn& node, const Vnet_hv* vn, double* x, double* y) {
    Vnode_hv* v = GetVnode(&node, vn);
    if (x) *x = v ? v->centre.x : 0;
    if (y) *y = v ? v->centre.y : 0;
    return v;
}

coord_hv GetNodeVisPosition(const Bnode_bn& node, const Vnet_hv* vn) {
    const Vnode_hv* v = GetVnode(&node, vn);
    return v ? v->centre : coord_hv(0, 0);
}

const char* GetNodeVisStyle_ibn(const Bnode_bn& node, const Vnet_hv* vn) {
    Vnode_hv* v = GetVnode(&node, vn);
    return v ? v->getStyle() : "None";
}

void SetNodeVisStyle_ibn(Bnode_bn& node, Vnet_hv* vn, const char* style) {
    if (!style || std::strcmp(style, "None") == 0) return;
    if (vn) {
        if (Vnode_hv* v = GetVnodeMake(node, vn, true)) v->setStyle(style);
        return;
    }
    ChangeVnodeMade(node, 830, [&](Vnode_hv& v) { v.setStyle(style); });
}

void Vnode_hv::setStyle(const char* style) {
    for (const StyleWord& w : StyleWords)
        if (std::strncmp(style, w.word, std::strlen(w.word)) == 0) {
            if (!vnet) return;
            VnodeList_hv one;
            one.add(this);
            vnet->doSetNodeStyle(&one, w.code);
            return;
        }
    newerr_hv(-2747,
              "unknown >-node style '%s'.  Should be one of:  Default, Absent, Shape, LabeledBox, BeliefBars, "
              "BeliefLine, Meter",
              style);
}

void Vnet_hv::doSetNodeStyle(const VnodeList_hv* nodes, int code) {
    const int form = FormOfStyleCode(code);
    if (form < 0) {
        TellNotDone_hv();
        return;
    }
    const bool listed = nodes && nodes->num() > 0;
    if (listed) {
        // A style every listed node has already changes nothing: no step.
        bool same = true;
        for (const Vnode_hv* v : *nodes) same = same && v && v->dispForm == form;
        if (same) return;
    }
    NewVnUndoRec<undo_vnetSetNodeStyle>(code, this,
                                        listed ? std::vector<Vnode_hv*>(nodes->begin(), nodes->end())
                                               : std::vector<Vnode_hv*>());
    if (listed) {
        for (Vnode_hv* v : *nodes) v->setNodeDisp(form);
    } else {
        // A visual net's default is never DEFAULT.
        dispForm = form == DEFAULT_NODEDISP ? LABELBOX_NODEDISP : form;
        for (Vnode_hv* v : vnodes) v->deleteParts();
        reformAllAndRedraw(true, false, 0);
    }
    // A fresh stamp, so that the drawing counts as changed since it was saved.
    TouchVnet(*this);
}

void SelectAndScrollToNode(Bnode_bn& node, Vnet_hv* vn) {
    if (!vn) vn = node.net && node.net->vnets.num() > 0 ? node.net->vnets[0] : nullptr;
    if (!vn) return;
    BndList_bn one;
    one.add(&node);
    Vnodes_hv list(one, vn);
    vn->selectJustNodes(list);
}

void SelectNodes(const BndList_bn& nodes, Vnet_hv& vn, bool also) {
    Vnodes_hv list(nodes, &vn);
    if (also) vn.selectAlsoNodes(list);
    else vn.selectJustNodes(list);
}

void SelectNodes(const BndList_bn& nodes, Bnet_bn& net, bool also) {
    if (net.vnets.num() > 0 && net.vnets[0]) SelectNodes(nodes, *net.vnets[0], also);
}

// ---- Link display queries -------------------------------------------------------------

bool Vnode_hv::isHatchedLink(int i) const {
    if (!vnet || vnet->view != 0 || !node || i < 0 || i >= node->preds.num()) return false;
    return IsDelayLink(*node, i);
}

int Vnode_hv::getLinkColor(int i) const {
    if (!vnet || vnet->view != 0 || !node || i < 0 || i >= node->preds.num()) return 0;
    if (IsDelayLink(*node, i)) return 2;
    const Bnode_bn* p = node->preds[i];
    if (p && p->kind == DISCONNECTED_NODE) return node->isaction ? 1 : 0;
    return 0;
}

bool Vnode_hv::isHidden() const { return hidden || getDispForm() == ABSENT_NODEDISP; }

double CalcLinkWidth(VnLinkSpec_hv link) {
    if (!link.node || !link.node->vnet || !link.node->node) return 1.0;
    const Vnet_hv& vn = *link.node->vnet;
    if (vn.showLinkStrengths == 0) return 1.0;
    const double w = DispLinkStrength(link.node->node, link.index) * vn.max_link_width;
    return w >= 1.0 ? w : 1.0;   // also an undefined strength
}

// ---- Exported functions ------------------------------------------------------------------

JOVIRA_API void GetNodeVisPosition_bn(const node_bn* node, void* vis, double* x, double* y) {
    APIFrameVoid_hv("GetNodeVisPosition_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, [&] {
        // A call that fails leaves the undefined value in x and y, never what
        // the host's variables held before.
        if (x) *x = UndefDbl_hv;
        if (y) *y = UndefDbl_hv;
        CheckVisNode(node, vis, -5697, -5570);
        GetNodeVisPosition_ibn(*node, nullptr, x, y);
    });
}

JOVIRA_API void SetNodeVisPosition_bn(node_bn* node, void* vis, double x, double y) {
    APIFrameVoid_hv("SetNodeVisPosition_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        CheckVisNode(node, vis, -5699, -5567);
        if (APICheckLevel_hv() > 1) {
            if (!(x >= 0)) APIArgError_hv(-5568, "argument 'x' is less than 0 (it is %d)", Shown(x));
            if (!(y >= 0)) APIArgError_hv(-5688, "argument 'y' is less than 0 (it is %d)", Shown(y));
        }
        // Unchecked (level 1), a negative or NaN coordinate goes to 0.
        const coord_hv pos(x >= 0 ? ToCoord(x) : 0, y >= 0 ? ToCoord(y) : 0);
        // Made when missing (a visual net too), then moved and kept on the
        // drawing; the move is a step of its own for undo.
        ChangeVnodeMade(*node, 6000, [&](Vnode_hv& v) { VnodeMoveTo(v, pos, 6000); });
    });
}

JOVIRA_API const char* GetNodeVisStyle_bn(node_bn* node, void* vis) {
    return APIFrame_hv<const char*>("GetNodeVisStyle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckVisNode(node, vis, -5698, -5649);
        return GetNodeVisStyle_ibn(*node, nullptr);
    });
}

JOVIRA_API void SetNodeVisStyle_bn(node_bn* node, void* vis, const char* style) {
    APIFrameVoid_hv("SetNodeVisStyle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        CheckVisNode(node, vis, -5700, -5650);
        APIText_hv text(style, -5182, "in argument 'style', ");
        SetNodeVisStyle_ibn(*node, nullptr, text.get());
    });
}
