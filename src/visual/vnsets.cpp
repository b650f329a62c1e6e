// Nodeset styles of a visual net: the colour of each nodeset and the order in
// which nodesets are listed, the built-in styles every visual net carries,
// and the visual undo records of style changes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/names.h"
#include "foundation/strarray.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

const color4_hv DefaultNodesetColor{200, 200, 200, 1};
const NodesetStyle DefaultNewNodesetStyle{{200, 200, 200, 1}, 0, "Default"};
vec_hv<NodesetStyle> DefaultNodesetStyles;

namespace {

// Error numbers of this file.
constexpr int NO_SUCH_NODESET_ERR = -2761;
constexpr int BAD_ORDER_NAME_ERR = -2881;
constexpr int NO_VISUAL_COLOR_ERR = -2742;
constexpr int NO_VISUAL_ORDER_ERR = -2837;

constexpr int VNET_NODESETS_CODE = 9020;
constexpr int VNET_NEW_NODESET_CODE = 9000;
constexpr int VNET_DEL_NODESET_CODE = 9600;

NodesetStyle MakeStyle(const char* name, color4_hv colour, unsigned char builtin) {
    NodesetStyle st;
    st.color[0] = colour.red;
    st.color[1] = colour.green;
    st.color[2] = colour.blue;
    st.color[3] = colour.set;
    st.builtin = builtin;
    Snprintf8_hv(st.name, sizeof st.name, "%s", name ? name : "");
    return st;
}

color4_hv ColourOf(const NodesetStyle& st) { return color4_hv(st.color[0], st.color[1], st.color[2], st.color[3]); }

int IndexOfStyle(const char* name, const vec_hv<NodesetStyle>& styles) {
    if (!name) return -1;
    for (int i = styles.num() - 1; i >= 0; --i)
        if (std::strcmp(styles[i].name, name) == 0) return i;
    return -1;
}

void InsertStyle(vec_hv<NodesetStyle>& styles, int at, const NodesetStyle& st) {
    const int n = styles.num();
    if (at < 0 || at > n) at = n;
    styles.add(st);
    for (int i = n; i > at; --i) styles[i] = styles[i - 1];
    styles[at] = st;
}

void StampChange(Vnet_hv& vnet) {
    vnet.tick = NextTik_hv();
    vnet.latestTick = vnet.tick;
}

// The whole style list of a visual net, kept for undo (code 9020).  Made
// before the change, so that the stamp it keeps is the one undo gives back.
class undo_vnetNodesets : public UndoRecVN_hv {
public:
    vec_hv<NodesetStyle> saved;

    // Takes over `styles` (left empty).
    // The net's stamps of change on the other side of the change: the order
    // of nodesets is saved with the net, which an order stamps; each run
    // exchanges them with the net's, so that undo gives back the stamps the
    // net had and redo the ones the change left.
    int64_t netWhen = 0;
    const char* netWho = nullptr;

    undo_vnetNodesets(Vnet_hv& vn, vec_hv<NodesetStyle>& styles) : UndoRecVN_hv(VNET_NODESETS_CODE, &vn) {
        std::swap(saved.arr, styles.arr);
        std::swap(saved.N, styles.N);
        std::swap(saved.cap, styles.cap);
        memsize = 88 + 37LL * saved.capacity();
        if (vn.bnet) {
            netWhen = vn.bnet->docn.whenchanged;
            netWho = vn.bnet->docn.whochanged;
        }
    }
    ~undo_vnetNodesets() override { saved.freeArr(); }
    void undo() override {
        vnet->setNodesetStyles(saved, this);
        if (vnet->bnet) {
            std::swap(vnet->bnet->docn.whenchanged, netWhen);
            std::swap(vnet->bnet->docn.whochanged, netWho);
        }
    }
};

// One style added to (9000) or taken from (9600) a visual net's list.
class undo_vnetStyleInOut : public UndoRec_hv {
public:
    Vnet_hv* vnet;
    int index;
    NodesetStyle style;
    // The drawing's change stamp of the other side of the change: each run
    // exchanges it with the drawing's, so that undo gives back the stamp
    // the drawing had and redo the one the change left.
    int64_t savedStamp;

    undo_vnetStyleInOut(int cd, Vnet_hv& vn, int at, const NodesetStyle& st)
        : UndoRec_hv(cd), vnet(&vn), index(at), style(st), savedStamp(vn.tick) {
        memsize = 112;
    }
    void undo() override {
        vec_hv<NodesetStyle>& styles = vnet->nodesetStyles;
        if (code == VNET_NEW_NODESET_CODE) {
            if (index >= 0 && index < styles.num()) styles.removeAt(index);
            code = VNET_DEL_NODESET_CODE;
        } else {
            InsertStyle(styles, index, style);
            code = VNET_NEW_NODESET_CODE;
        }
        std::swap(vnet->tick, savedStamp);
    }
};

}  // namespace

// ---- Style lookups -------------------------------------------------------------------------

NodesetStyle* FindStyleNamed(const char* name, vec_hv<NodesetStyle>& styles) {
    const int i = IndexOfStyle(name, styles);
    return i < 0 ? nullptr : &styles[i];
}

const NodesetStyle* FindStyleNamed(const char* name, const vec_hv<NodesetStyle>& styles) {
    const int i = IndexOfStyle(name, styles);
    return i < 0 ? nullptr : &styles[i];
}

const NodesetStyle* GetDefaultNodesetStyle(const char* name) { return FindStyleNamed(name, DefaultNodesetStyles); }

void InitNodesets(bool start, Enviro_hv*) {
    if (!start) {
        DefaultNodesetStyles.freeArr();
        return;
    }
    if (DefaultNodesetStyles.num() > 0) return;
    static const struct {
        const char* name;
        unsigned char r, g, b;
    } builtins[10] = {{"Title", 255, 255, 255},        {"Documentation", 240, 250, 250},
                      {"Decision", 222, 232, 255},     {"Utility", 255, 189, 189},
                      {"ConstantValue", 255, 255, 180}, {"Constant", 255, 255, 255},
                      {"Finding", 200, 200, 200},      {"Deterministic", 211, 202, 166},
                      {"Nature", 248, 238, 210},       {"Node", 225, 225, 225}};
    for (const auto& b : builtins) DefaultNodesetStyles.add(MakeStyle(b.name, color4_hv(b.r, b.g, b.b, 255), 1));
}

// ---- The style list of a visual net ----------------------------------------------------------

void Vnet_hv::completeNodeColors() {
    for (const NodesetStyle& st : DefaultNodesetStyles)
        if (!FindStyleNamed(st.name, nodesetStyles)) InsertStyle(nodesetStyles, 0, st);
}

void Vnet_hv::getAllNodesets(bool includeBuiltin, vec_hv<const char*>& names) const {
    for (int i = nodesetStyles.num() - 1; i >= 0; --i)
        if (includeBuiltin || !nodesetStyles[i].builtin) names.add(nodesetStyles[i].name);
}

rept_hv* Vnet_hv::setNodesetName(const char* newName, const char* oldName) {
    NodesetStyle* st = FindStyleNamed(oldName, nodesetStyles);
    if (!st) return NoReq_rept_hv;
    ASSERT_hv(!st->builtin && "!isBuiltin()");
    Snprintf8_hv(st->name, sizeof st->name, "%s", newName ? newName : "");
    StampChange(*this);
    return Okay_rept_hv;
}

color4_hv Vnet_hv::setNodesetColor(const char* name, color4_hv colour) {
    const bool readOnly = colour == LeaveNodesetColor_hv;
    int at = IndexOfStyle(name, nodesetStyles);
    if (at < 0 && (!bnet || !name || !bnet->findNodesetNamed(name))) {
        newerr_hv(NO_SUCH_NODESET_ERR, ">-net '%s' does not have a >-Nodeset called '%s'", getNameReal(),
                  name ? name : "(null)");
        return color4_hv(0, 0, 0, 255);
    }
    // Reading a nodeset that has no style yet gives the default and adds
    // nothing.
    if (readOnly) return at < 0 ? DefaultNodesetColor : ColourOf(nodesetStyles[at]);
    // The whole list is kept, so that undo takes back a style added here.
    vec_hv<NodesetStyle> before = nodesetStyles;
    std::unique_ptr<undo_vnetNodesets> rec(new undo_vnetNodesets(*this, before));
    if (at < 0) {
        nodesetStyles.add(MakeStyle(name, DefaultNodesetColor, 0));
        at = nodesetStyles.num() - 1;
    }
    NodesetStyle& st = nodesetStyles[at];
    const color4_hv previous = ColourOf(st);
    st.color[0] = colour.red;
    st.color[1] = colour.green;
    st.color[2] = colour.blue;
    st.color[3] = colour.set;
    StampChange(*this);
    EnterVnUndo(rec.release());
    return previous;
}

rept_hv* Vnet_hv::setNodesetStyles(vec_hv<NodesetStyle>& styles, UndoRec_hv* rec) {
    if (rec) {
        std::swap(nodesetStyles.arr, styles.arr);
        std::swap(nodesetStyles.N, styles.N);
        std::swap(nodesetStyles.cap, styles.cap);
    } else {
        vec_hv<NodesetStyle> fresh;
        fresh.realloc_(styles.num());
        for (const NodesetStyle& st : styles) fresh.add(st);
        auto* made = new undo_vnetNodesets(*this, nodesetStyles);
        std::swap(nodesetStyles.arr, fresh.arr);
        std::swap(nodesetStyles.N, fresh.N);
        std::swap(nodesetStyles.cap, fresh.cap);
        EnterVnUndo(made);
    }
    StampChange(*this);
    reformAllAndRedraw(true, false, 4096);
    return Okay_rept_hv;
}

rept_hv* Vnet_hv::orderNodesets(char* text) {
    if (!text) return NoReq_rept_hv;
    vec_hv<char*> names;
    StringToArrStringsInPlace_hv(text, names);
    // Every name is checked before anything moves, so a refused order
    // leaves the list as it was.
    for (char* nm : names) {
        if (IndexOfStyle(nm, nodesetStyles) >= 0) continue;
        char why[LEGAL_NAME_MESG_LEN + 8] = "";
        if (!IsLegalNodesetName(nm, why, sizeof why))
            return newerr_hv(BAD_ORDER_NAME_ERR, "'%s' can't be the name of a >-Nodeset, because %s", nm, why);
    }
    // The whole list is kept for undo; an order that moves nothing makes
    // no step.
    vec_hv<NodesetStyle> before = nodesetStyles;
    std::unique_ptr<undo_vnetNodesets> rec(new undo_vnetNodesets(*this, before));
    // From the last name to the first, each goes to the end: listings run
    // from the end, so they show the names first and in the given order.
    for (int k = names.num() - 1; k >= 0; --k) {
        const int at = IndexOfStyle(names[k], nodesetStyles);
        if (at >= 0) {
            const NodesetStyle st = nodesetStyles[at];
            nodesetStyles.removeAt(at);
            nodesetStyles.add(st);
        } else {
            nodesetStyles.add(MakeStyle(names[k], DefaultNodesetColor, 0));
        }
    }
    bool same = rec->saved.num() == nodesetStyles.num();
    for (int i = 0; same && i < nodesetStyles.num(); ++i)
        same = std::strcmp(rec->saved[i].name, nodesetStyles[i].name) == 0 &&
               std::memcmp(rec->saved[i].color, nodesetStyles[i].color, sizeof nodesetStyles[i].color) == 0;
    if (same) return NoReq_rept_hv;
    // The order is saved with the net, which is now unsaved.
    StampChange(*this);
    EnterVnUndo(rec.release());
    if (bnet) bnet->noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// ---- Styles that follow nodesets -------------------------------------------------------------

void AddNodeset_vn(Vnet_hv& vnet, const char* name, const NodesetStyle* style, UndoRec_hv** rec) {
    const NodesetStyle st =
        style ? MakeStyle(name, ColourOf(*style), style->builtin) : MakeStyle(name, DefaultNodesetColor, 0);
    vnet.nodesetStyles.add(st);
    if (rec) *rec = new undo_vnetStyleInOut(VNET_NEW_NODESET_CODE, vnet, vnet.nodesetStyles.num() - 1, st);
    StampChange(vnet);
}

void RemoveNodeset_vn(Vnet_hv& vnet, const char* name, UndoRec_hv** rec) {
    const int at = IndexOfStyle(name, vnet.nodesetStyles);
    if (at < 0) return;
    if (rec) *rec = new undo_vnetStyleInOut(VNET_DEL_NODESET_CODE, vnet, at, vnet.nodesetStyles[at]);
    vnet.nodesetStyles.removeAt(at);
    StampChange(vnet);
}

// ---- Workers of the interface -----------------------------------------------------------------

int SetNodesetColor_ibn(const char* name, int colour, Bnet_bn* net, Vnet_hv*) {
    // A name that is no nodeset of the net, nor a style of its drawing nor a
    // built-in one, is refused before anything changes.
    const bool known = (name && net->findNodesetNamed(name)) || FindStyleNamed(name, DefaultNodesetStyles) ||
                       (net->vnets.num() > 0 && net->vnets[0] && FindStyleNamed(name, net->vnets[0]->nodesetStyles));
    if (!known) {
        newerr_hv(NO_SUCH_NODESET_ERR, ">-net '%s' does not have a >-Nodeset called '%s'", net->name,
                  name ? name : "(null)");
        return -1;
    }
    // A net without a drawing gets one for the colour; the drawing made is
    // part of the call's one undo step.  Reading makes none.
    std::unique_ptr<UndoGroupScope> group;
    if (net->vnets.num() == 0) {
        if (colour == -1) {
            const NodesetStyle* builtin = FindStyleNamed(name, DefaultNodesetStyles);
            if (!builtin || builtin->color[3] < 2) return -2;
            return builtin->color[0] * 65536 + builtin->color[1] * 256 + builtin->color[2];
        }
        group.reset(new UndoGroupScope(&net->undoer, net, VNET_NODESETS_CODE));
        AddVnet(net);
        if (net->vnets.num() > 0 && net->vnets[0]) NewUndoRec<undo_vnetMade>(VNET_NODESETS_CODE, *net, net->vnets[0]);
    }
    if (net->vnets.num() == 0 || !net->vnets[0]) {
        newerr_hv(NO_VISUAL_COLOR_ERR, "there is no visual information associated with >-net %s", net->name);
        return -1;
    }
    color4_hv c;
    if (colour == -1) c = LeaveNodesetColor_hv;
    else if (colour == -2) c = color4_hv(DefaultNodesetColor.red, DefaultNodesetColor.green, DefaultNodesetColor.blue, 1);
    else c = color4_hv((unsigned char)((colour >> 16) & 0xFF), (unsigned char)((colour >> 8) & 0xFF),
                       (unsigned char)(colour & 0xFF), 255);
    // A name that names no nodeset is refused with the function's failure
    // value, -1 (the visual net's setter answers black for it).
    if (!name || (IndexOfStyle(name, net->vnets[0]->nodesetStyles) < 0 && !net->findNodesetNamed(name))) {
        newerr_hv(NO_SUCH_NODESET_ERR, ">-net '%s' does not have a >-Nodeset called '%s'", net->name,
                  name ? name : "(null)");
        return -1;
    }
    const color4_hv previous = net->vnets[0]->setNodesetColor(name, c);
    if (previous.set < 2) return -2;
    return previous.red * 65536 + previous.green * 256 + previous.blue;
}

void ReorderNodesets_ibn(Bnet_bn* net, const char* text) {
    if (!text) return;
    // A drawing made for the order is part of the call's one step, and goes
    // again when the order is refused.
    const int64_t since = NextTik_hv();
    rept_hv* r = nullptr;
    {
        std::unique_ptr<UndoGroupScope> group;
        if (net->vnets.num() == 0) {
            group.reset(new UndoGroupScope(&net->undoer, net, VNET_NODESETS_CODE));
            AddVnet(net);
            if (net->vnets.num() > 0 && net->vnets[0])
                NewUndoRec<undo_vnetMade>(VNET_NODESETS_CODE, *net, net->vnets[0]);
        }
        if (net->vnets.num() == 0 || !net->vnets[0]) {
            newerr_hv(NO_VISUAL_ORDER_ERR, "there is no visual information associated with >-net %s", net->name);
            return;
        }
        std::unique_ptr<char[]> copy(NewStrCopy_hv(text));
        r = net->vnets[0]->orderNodesets(copy.get());
    }
    if (r && r != NoReq_rept_hv && r != Okay_rept_hv && r->severity >= ERROR_ERR) RunBackSince(net, since);
}
