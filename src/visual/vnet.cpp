// Visual nets and visual nodes: their making, copying and freeing, the ties
// to the model net and its nodes, z-order, visual labels and the graph a
// visual net shows (see vnet.h).
#include "visual/vnet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/utils.h"
#include "inference/clique.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/netqueries.h"
#include "visual/vnparts.h"
#include "visual/vnsteps.h"
#include "visual/vnundo.h"

VnodeList_hv EmptyVNodes;

namespace {

// Process-wide counters: visual nets named "V<n>" and visual labels.
std::atomic<int> VnetNameCounter{0};
// The counter holds the last label given out, so the first one from a fresh start is 101.
std::atomic<long long> VnKlabelCounter{100};

// The warning comes ten million labels before the largest value, the restart a thousand before it.
// That last stretch leaves room for several threads to count on before one of them resets the
// counter, without overflow.
constexpr long long KLABEL_WARN_AT = LLONG_MAX - 10000000LL;
constexpr long long KLABEL_RESET_FROM = LLONG_MAX - 1000LL;

// "V" and the next number (at most 12 characters).
char* NextVnetName() {
    // Room for "V", the 11 characters of the longest int and the closing zero.
    char buf[13];
    Snprintf8_hv(buf, sizeof buf, "V%d", VnetNameCounter.fetch_add(1) + 1);
    return NewStrCopy_hv(buf);
}

const color4_hv DefaultLinkColors[3] = {{0, 0, 0, 255}, {225, 225, 225, 255}, {128, 0, 0, 255}};
const color4_hv DefaultInfluenceColors[3] = {{215, 244, 204, 255}, {213, 237, 247, 255}, {160, 160, 160, 255}};

// Compares two node names as the undirected views order them: unsigned
// bytes over at most 30 characters.
int CompareNames(const char* a, const char* b) {
    // Names that agree in their first 30 characters compare as equal, and SplitNeighbours then
    // puts such a neighbour on neither side.
    for (int i = 0; i < 30; ++i) {
        const unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

// The node's neighbours in the Markov graph (view 1: parents, children and
// the children's other parents) or in the triangulated graph of the net's
// elimination order (view 2), in a fixed order; false when undefined.
bool Neighbours(const Bnode_bn& node, int view, std::vector<Bnode_bn*>& out) {
    out.clear();
    // Leaves out nulls, the node itself and repeats, and keeps the order of first meeting. For a
    // node A with one child C whose parents are A and B, view 1 gives C, then B.
    const auto add = [&](Bnode_bn* nd) {
        if (nd && nd != &node && std::find(out.begin(), out.end(), nd) == out.end()) out.push_back(nd);
    };
    if (view == 1) {
        for (Bnode_bn* p : node.preds) add(p);
        for (Bnode_bn* c : node.succs) {
            add(c);
            if (c)
                for (Bnode_bn* p : c->preds) add(p);
        }
        return true;
    }
    // View 2 needs an elimination order that contains the node; without one the graph is undefined
    // and the list stays empty.
    const Bnet_bn* net = node.net;
    if (!net || net->elimOrder.isUndef()) return false;
    int at = -1;
    for (int i = 0; i < net->elimOrder.num(); ++i)
        if (net->elimOrder[i] == &node) at = i;
    if (at < 0) return false;
    std::vector<std::vector<int>> triang;
    // The rows of `triang` go by position in the elimination order, and their entries are
    // positions too, hence the lookup of `at` before and the way back to nodes after.
    TriangFillin(net->elimOrder, triang);
    if (at >= (int)triang.size()) return false;
    for (int j : triang[at])
        if (j >= 0 && j < net->elimOrder.num()) add(net->elimOrder[j]);
    return true;
}

// The neighbours split by name: those sorting before the node (predecessors)
// or after it (successors), in neighbour-list order.
void SplitNeighbours(const Bnode_bn& node, int view, bool preds, std::vector<Bnode_bn*>& out) {
    std::vector<Bnode_bn*> all;
    out.clear();
    if (!Neighbours(node, view, all)) return;
    for (Bnode_bn* nd : all) {
        // Each undirected edge gets a direction from the names, so that one end sees a predecessor
        // and the other a successor. Equal names give 0 and fit neither test.
        const int c = CompareNames(nd->getName(), node.getName());
        if (preds ? c < 0 : c > 0) out.push_back(nd);
    }
}

// Inserts `vn` at position `at` of the list.
void InsertAt(VnodeList_hv& list, int at, Vnode_hv* vn) {
    // Adding at the end only makes room; the loop then moves the tail up by one. Inserting x at 1
    // in a, b, c goes through a, b, c, x and a, b, b, c to a, x, b, c.
    list.add(vn);
    for (int i = list.num() - 1; i > at; --i) list[i] = list[i - 1];
    list[at] = vn;
}

}  // namespace

// ---- Visual labels -------------------------------------------------------------

long long New_VN_Klabel_hv() {
    // The atomic step gives each caller a number of its own, so the equality test below is met by
    // one caller on each pass through the range.
    long long v = VnKlabelCounter.fetch_add(1) + 1;
    if (v == KLABEL_WARN_AT) newnotice_hv(-2069, "will soon recycle 'unique' VN labels");
    if (v >= KLABEL_RESET_FROM) {
        // Labels start again from 100, so the next one handed out is 101.
        long long expected = v;
        // The exchange works only while the counter still equals this caller's label. If another
        // thread has drawn a later one, the reset is left to that thread, so labels just handed
        // out after a reset are not counted back again.
        VnKlabelCounter.compare_exchange_strong(expected, 100);
    }
    return v;
}

void SetVnKlabelCounter_hv(long long value) { VnKlabelCounter.store(value); }

// ---- Lists ---------------------------------------------------------------------

void VnodeList_hv::setKlabel(long long klabel) const {
    for (Vnode_hv* vn : *this)
        if (vn) vn->klabel = klabel;
}

void VnodeList_hv::toReal(BndList_bn& out) const {
    // Null entries are passed on as nulls, so positions in `out` match those in the list.
    for (Vnode_hv* vn : *this) out.add(vn ? vn->node : nullptr);
}

void VnodeList_hv::toRealNoDocn(BndList_bn& out) const {
    for (Vnode_hv* vn : *this) {
        Bnode_bn* nd = vn ? vn->node : nullptr;
        // Only constant nodes that serve as documentation are left out; a missing node is still
        // added as null.
        if (nd && nd->kind == CONSTANT_NODE && nd->isDocnNode()) continue;
        out.add(nd);
    }
}

// Nodes without a visual node in `vn` are skipped, so the result can be shorter than `nodes` and
// its positions need not match.
Vnodes_hv::Vnodes_hv(const BndList_bn& nodes, const Vnet_hv* vn) {
    for (const Bnode_bn* nd : nodes)
        if (Vnode_hv* v = GetVnode(nd, vn)) add(v);
}

// ---- Page setup ----------------------------------------------------------------

PrinterSettings_hv::PrinterSettings_hv(const PrinterSettings_hv& o)
    : landscape(o.landscape), margins(o.margins), PagesHorizontal(o.PagesHorizontal),
      PagesVertical(o.PagesVertical), magnify(o.magnify), text(o.text ? NewStrCopy_hv(o.text) : nullptr) {}

// The text belongs to this object; the copy constructor duplicates it so that two settings never
// free the same block.
PrinterSettings_hv::~PrinterSettings_hv() { delete[] text; }

// ---- Visual nodes --------------------------------------------------------------

Vnode_hv::Vnode_hv(Vnet_hv* net, Bnode_bn* real) : node(real), vnet(net) {
    font.size = 0;   // no font of its own
    // One above the topmost node, so that installNode can simply append it: with a top height of 7
    // the new node gets 8.
    height = net ? net->getMaxZOrder() + 1 : 1;
    tag = VNODE_TAG_hv;
}

Vnode_hv::Vnode_hv(Bnode_bn* nd, Vnet_hv* vn, coord_hv c) : Vnode_hv(vn, nd) { centre = c; }

// The copy names the same model node and visual net but is entered in neither; linkWithNetAndReal
// does that. `fileText` and `fields` are not taken over, since each visual node frees its own.
Vnode_hv::Vnode_hv(const Vnode_hv& o, bool withLinks)
    : node(o.node), vnet(o.vnet), centre(o.centre), size(o.size), bounds(o.bounds), size_fixed(o.size_fixed),
      hidden(o.hidden), dispForm(o.dispForm), maxStates(o.maxStates), height(o.height), font(o.font) {
    if (withLinks) links = o.links;   // each link copied with paths of its own
    for (const VnodePart_hv* p : o.parts)
        if (p) parts.add(p->clone(this));
    tag = VNODE_TAG_hv;
}

// Takes the node out of its model node's list but not out of its visual net's. Whoever deletes a
// visual node must first call unlinkFromNet or have emptied the net's list, or a dangling pointer
// stays there.
Vnode_hv::~Vnode_hv() {
    unlinkFromReal();
    deleteParts();
    delete[] fileText;
    delete[] fields;
    // The link array frees no element, so the paths go first.
    for (VnLink_hv& link : links) link.path.freeArr();
    tag = 38276;
}

int Vnode_hv::getMemUsed(bool withLinks) const {
    int mem = 0;
    if (withLinks && vnet && links.num() > 0) mem += getNumPreds() * (int)sizeof(VnLink_hv*);
    if (fields) mem += 60;
    return mem;
}

rect_hv Vnode_hv::getRect() const {
    // An automatic size not yet measured counts as 40 x 20.
    rect_hv r;
    // Each direction is judged by itself: a size of (-1, 30) gives a rectangle 40 wide and 30
    // high.
    r.setFromCenterSize(centre, coord_hv(size.x < 0 ? 40 : size.x, size.y < 0 ? 20 : size.y));
    return r;
}

// Centre and bounds must move together, as the drawing size is taken from the bounds. The paths of
// links are not touched, so laying them anew is up to the caller.
void Vnode_hv::shiftBy(coord_hv offset) {
    centre.x += offset.x;
    centre.y += offset.y;
    bounds.left += offset.x;
    bounds.right += offset.x;
    bounds.top += offset.y;
    bounds.bottom += offset.y;
}

Bnode_bn* Vnode_hv::getBnode() const {
    ASSERT_hv(!node || IsOfType(node, BNODE_TYPE));
    return node;
}

const char* Vnode_hv::getNameReal() const { return node ? node->getName() : ""; }

bool Vnode_hv::isIntrans() const { return node && node->intrans; }

// Adds without looking for an earlier entry; a second call would list the node twice, so callers
// that may repeat it must test first.
Bnode_bn* Vnode_hv::linkWithReal() {
    if (node) node->vns.add(this);
    return node;
}

// The `node` pointer is kept, so linkWithReal can enter the visual node again later, as an undone
// removal needs.
void Vnode_hv::unlinkFromReal() {
    if (node) node->vns.removeOne(this);
}

// A node is either in the drawing or among the removed ones; the second list is searched only when
// the first does not hold it. The `vnet` pointer stays set.
void Vnode_hv::unlinkFromNet() {
    if (!vnet) return;
    if (!vnet->vnodes.removeOne(this)) vnet->removed_nodes.removeOne(this);
}

void Vnode_hv::linkWithNetAndReal() {
    linkWithReal();
    if (vnet) vnet->installNode(*this);
}

// The word is written into a buffer inside the node, so the pointer lasts as long as the node and
// the next call overwrites it. Display forms without a case read "Default".
const char* Vnode_hv::getStyle() {
    const char* word = "Default";
    switch (dispForm) {
        case ABSENT_NODEDISP: word = "Absent"; break;
        case SHAPE_NODEDISP: word = "Shape"; break;
        case LABELBOX_NODEDISP: word = "LabeledBox"; break;
        case BELIEFBARS_NODEDISP: word = "BeliefBars"; break;
        case BELIEFLINE_NODEDISP: word = "BeliefLine"; break;
        case BELIEFMETER_NODEDISP: word = "Meter"; break;
        default: break;
    }
    Snprintf8_hv(style_text, sizeof style_text, "%s", word);
    return style_text;
}

// ---- The graph a visual net shows ---------------------------------------------------

int Vnode_hv::getNumPreds() const {
    // In view 0 the counts are those of the model's own links. In the other views the neighbours
    // are worked out anew on each call, so loops over nodes there cost far more.
    if (!vnet || !node) return 0;
    if (vnet->view == 0) return node->preds.num();
    std::vector<Bnode_bn*> list;
    SplitNeighbours(*node, vnet->view, true, list);
    return (int)list.size();
}

int Vnode_hv::getNumSuccs() const {
    if (!vnet || !node) return 0;
    if (vnet->view == 0) return node->succs.num();
    std::vector<Bnode_bn*> list;
    SplitNeighbours(*node, vnet->view, false, list);
    return (int)list.size();
}

// Uses the same split as getNumPreds, so the indexes agree as long as the net does not change in
// between. The result is null when the parent has no visual node in this visual net.
Vnode_hv* Vnode_hv::getNthPred(int i) const {
    ASSERT_hv(i >= 0 && i < getNumPreds());
    if (vnet->view == 0) return GetVnode(node->preds[i], vnet);
    std::vector<Bnode_bn*> list;
    SplitNeighbours(*node, vnet->view, true, list);
    return GetVnode(list[(size_t)i], vnet);
}

Vnode_hv* Vnode_hv::getNthSucc(int i) const {
    ASSERT_hv(i >= 0 && i < getNumSuccs());
    if (vnet->view == 0) return GetVnode(node->succs[i], vnet);
    std::vector<Bnode_bn*> list;
    SplitNeighbours(*node, vnet->view, false, list);
    return GetVnode(list[(size_t)i], vnet);
}

bool Vnode_hv::isDisconn(int i) const {
    if (!vnet || !node || i < 0) return false;
    if (vnet->view == 0) return i < node->preds.num() && node->preds[i] && node->preds[i]->isStub();
    std::vector<Bnode_bn*> all;
    if (!Neighbours(*node, vnet->view, all) || i >= (int)all.size()) return false;
    return all[(size_t)i]->isStub();
}

const char* Vnode_hv::getLinkName(int i) const {
    if (!vnet || !node || vnet->view != 0) return nullptr;
    char** names = node->rel.linknames;
    // Both null and the undefined marker mean that no link has a name; the marker must be caught
    // before it is used as an array.
    if (!names || (void*)names == UNDEF_PTR || i < 0 || i >= node->preds.num()) return nullptr;
    return names[i];
}

// Only the model's own links have a direction; the Markov and triangulated graphs are undirected
// and give 0.
int Vnode_hv::getLinkDirection(int) const { return vnet && vnet->view == 0 ? 1 : 0; }

int* Vnode_hv::getIndexesOfPred(const Vnode_hv* pred, int* indexes, int* count) const {
    // `count` brings in the room in `indexes` and takes out the number found. Callers should read
    // the returned array, which is the one the model function hands back.
    if (!vnet || vnet->view == 0) {
        int n = *count;
        int* out = GetIndexesOfPred(pred ? pred->node : nullptr, *node, indexes, n);
        *count = n;
        return out;
    }
    ASSERT_hv(*count >= 1);
    std::vector<Bnode_bn*> before;
    SplitNeighbours(*node, vnet->view, true, before);
    *count = 0;
    // At most one index can come out here, because the neighbour list holds no node twice, whereas
    // a model node may name a parent more than once.
    for (size_t j = 0; j < before.size(); ++j)
        if (GetVnode(before[j], vnet) == pred) {
            indexes[0] = (int)j;
            *count = 1;
            break;
        }
    return indexes;
}

// ---- Visual nets ---------------------------------------------------------------

Vnet_hv::Vnet_hv(const Vnet_hv* p, char* nm) {
    // Set before the prototype is looked at, so these colours hold when there is none and are
    // replaced when there is one.
    for (int i = 0; i < 3; ++i) influence_colors[i] = DefaultInfluenceColors[i];
    if (p) {
        backcolor = p->backcolor;
        pagebreakcolor = p->pagebreakcolor;
        linklabels = p->linklabels;
        forcedForm = p->forcedForm;
        dispForm = p->dispForm;
        labeling = p->labeling;
        maxStates = p->maxStates;
        hideLinks = p->hideLinks ? 1 : 0;
        linkjoin = p->linkjoin;
        showLinkStrengths = p->showLinkStrengths;
        max_link_width10 = p->max_link_width10;
        for (int i = 0; i < 3; ++i) influence_colors[i] = p->influence_colors[i];
        saveDisplay = p->saveDisplay;
        visatend = p->visatend;
        windowposn = p->windowposn;
        scrollposn = p->scrollposn;
        resolution = p->resolution;
        magnification = p->magnification;
        showpagebreaks = p->showpagebreaks;
        gridSnap = p->gridSnap;
        gridShown = p->gridShown;
        gridH = p->gridH;
        gridV = p->gridV;
        CommentWindowPosn = p->CommentWindowPosn;
        CommentShowing = p->CommentShowing;
        nodesetStyles = p->nodesetStyles;
        linkcolors = p->linkcolors;
        pageSize = p->pageSize;
        bounds = p->bounds;
        textScale = p->textScale;
        recordsUndo = p->recordsUndo;
        // Page settings are owned by each visual net and freed with it, hence a copy instead of a
        // shared pointer.
        if (p->PrinterSetting) PrinterSetting = new PrinterSettings_hv(*p->PrinterSetting);
        nodeFont = p->nodeFont;
        linkFont = p->linkFont;
    } else {
        // A page measures 7.5 by 10 times the resolution, and the first drawing is two pages wide.
        // At a resolution of 100 that is 750 x 1000 for the page and 1500 x 1000 for the drawing,
        // cut at the largest coordinate.
        pageSize = coord_hv((int)(7.5 * resolution), (int)(10 * resolution));
        bounds = rect_hv(0, 0, std::min(2 * pageSize.x, MaxDrawCoord_hv), std::min(pageSize.y, MaxDrawCoord_hv));
        linkFont.size = 9;
    }
    // Takes over `nm`, which the destructor frees with delete[]; callers therefore pass a fresh
    // copy, never a literal or another net's name.
    name = nm ? nm : NextVnetName();
    // With a prototype the colours have already been copied. Without one the default tables are
    // filled in, except for the visual net named "Empty", which stays without them.
    if (!p && std::strcmp(name, "Empty") != 0) {
        completeLinkColors();
        completeNodeColors();
    }
    savedTick = tick = latestTick = MinTik;
    // The stored width is in tenths of the node font size: a font of 12 with a setting of 5 gives
    // 6.
    max_link_width = (float)(nodeFont.size * max_link_width10 / 10);
    tag = VNET_TAG_hv;
}

// Sets the model net without entering this visual net in its list. linkWithReal cannot do it
// afterwards, as it insists on a null `bnet`.
Vnet_hv::Vnet_hv(Bnet_bn* net, const char* nm) : Vnet_hv(PrefVnetBN_bn, nm ? NewStrCopy_hv(nm) : nullptr) {
    tick = latestTick = NextTik_hv();
    bnet = net;
}

// Copies settings only. No visual nodes, selection or undo records come along, and the copy is not
// entered in the model net of `src`.
Vnet_hv::Vnet_hv(const Vnet_hv& src, const char* nm) : Vnet_hv(&src, NewStrCopy_hv(nm ? nm : src.name)) {
    tick = latestTick = NextTik_hv();
    // The block read from a file goes with the copy while it names it rightly.
    if (src.fileText && std::strcmp(name, src.name ? src.name : "") == 0) {
        fileText = NewStrCopy_hv(src.fileText);
        fileStyles = src.fileStyles;
        stylesAt = src.stylesAt;
        stylesLen = src.stylesLen;
    }
}

// No editor, dialog or view window may still refer to the visual net when it is freed; they have
// to be closed first.
void Vnet_hv::checkClosable() const {
    ASSERT_hv(tag == VNET_TAG_hv);
    ASSERT_hv(!comment_editor);
    ASSERT_hv(!QAD_props_editor);
    ASSERT_hv(dialogs.num() <= 0);
    ASSERT_hv(!view_window);
}

Vnet_hv::~Vnet_hv() {
    unlinkFromReal();
    // The undo and redo records go while the visual nodes still exist, since records such as those
    // of added or removed nodes point at them.
    UndoList::DeleteAllReverse(undos);
    UndoList::DeleteAllReverse(redos);
    selectnodes.freeArr();
    selectlinks.freeArr();
    // The nodes may still point at this visual net while they go.
    VnodeList_hv live;
    // Once the lists are swapped `vnodes` is empty, so code that searches it while the nodes are
    // being deleted cannot meet one already freed.
    std::swap(live.arr, vnodes.arr);
    std::swap(live.N, vnodes.N);
    std::swap(live.cap, vnodes.cap);
    for (Vnode_hv* vn : live) delete vn;
    FreeVnodes(removed_nodes);
    delete PrinterSetting;
    delete gra;
    delete[] name;
    delete[] fileText;
    for (fontobjv* f : fonts) FreeFont_fc(f);
    tag = 38276;
}

Bnet_bn* Vnet_hv::getBnet() const {
    ASSERT_hv(!bnet || IsOfType(bnet, BNET_TYPE));
    return bnet;
}

Bnet_bn* Vnet_hv::getBnetAlways() const {
    ASSERT_hv(bnet);
    ASSERT_hv(IsOfType(bnet, BNET_TYPE));
    return bnet;
}

const char* Vnet_hv::getNameReal() const { return bnet ? bnet->name : ""; }

const char* Vnet_hv::getTitleOrName() const {
    if (!bnet) return "";
    return bnet->docn.title ? bnet->docn.title : bnet->name;
}

const char* Vnet_hv::getFilePathName() const { return bnet ? bnet->filename : nullptr; }

// Goes by the model's ticks alone; the visual net's own `tick` and `savedTick` play no part.
bool Vnet_hv::isDirtyReal() const { return bnet && bnet->modelTick != bnet->savedTick; }

bool Vnet_hv::isUndoingOn2() const { return bnet && !bnet->building && bnet->undoOn; }

void Vnet_hv::linkWithReal(const char* nm, Bnet_bn& net) {
    ASSERT_hv(bnet == nullptr);
    ASSERT_hv(IsOfType(&net, BNET_TYPE));
    // A name that differs from the model net's is no error: the call returns without linking and
    // `bnet` stays null.
    if (nm && std::strcmp(nm, net.name) != 0) return;
    net.vnets.add(this);
    bnet = &net;
}

void Vnet_hv::unlinkFromReal() {
    if (bnet) bnet->vnets.removeOne(this);
    bnet = nullptr;
}

// The object no longer exists on return. The model net's pointer is saved beforehand, and its
// check comes last because only then has this visual net left its list; the net itself may be gone
// afterwards too.
int Vnet_hv::closeAndFree(bool, bool checkFreeNet) {
    checkClosable();
    Bnet_bn* net = bnet;
    delete this;
    if (checkFreeNet && net) CheckFreeRLNet(*net);
    return 0;
}

// Tries candidates until a whole pass over the other visual nets meets no clash. With "Plan" and
// "Plan1" taken, "Plan" becomes "Plan1", clashes with the second entry and becomes "Plan2"; one
// more pass confirms it. The counter only rises, so no candidate is built twice.
void Vnet_hv::setUniqueName(const char* nm) {
    if (!bnet) return;
    const char* cand = nm ? nm : name;
    char buf[48];   // 19 characters and a number
    bool built = false;
    int counter = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const Vnet_hv* other : bnet->vnets) {
            if (other == this || !other || !EqlStr_hv(other->name, cand)) continue;
            char next[20];
            // `cand` may already point into `buf`, so the stem is copied aside before `buf` is
            // written again. The cut at 19 characters also keeps the result well within `buf`.
            Snprintf8_hv(next, sizeof next, "%.19s", cand);
            RemoveNumericSuffix(next);
            Snprintf8_hv(buf, sizeof buf, "%s%d", next, counter++);
            cand = buf;
            built = clash = true;
        }
    }
    if (!built && nm && nm != name) {
        // A name given that clashes with nothing is taken as it is.
        char* copy = NewStrCopy_hv(nm);
        delete[] name;
        name = copy;
        return;
    }
    if (!built) return;
    // The candidate lives in the local buffer here, so the visual net needs a copy of its own.
    char* copy = NewStrCopy_hv(cand);
    delete[] name;
    name = copy;
}

void Vnet_hv::completeLinkColors() {
    linkcolors.clear();
    for (const color4_hv& c : DefaultLinkColors) linkcolors.add(c);
}

// Reads only the last entry, which is right as long as `vnodes` stays sorted by height;
// installNode and resolveNodeZOrders keep it so. An empty visual net gives 0.
int Vnet_hv::getMaxZOrder() const { return vnodes.num() > 0 ? vnodes[vnodes.num() - 1]->height : 0; }

int GetMaxZOrder(const Vnet_hv& vnet) { return vnet.getMaxZOrder(); }

int NodeZOrderFunc(const Vnode_hv* a, const Vnode_hv* b) { return a->height - b->height; }

// The stable sort leaves nodes of equal height in their former order, and the numbering then
// removes ties and gaps: heights 3, 9, 9 become 1, 2, 3.
int Vnet_hv::resolveNodeZOrders() {
    std::stable_sort(vnodes.begin(), vnodes.end(),
                     [](const Vnode_hv* a, const Vnode_hv* b) { return NodeZOrderFunc(a, b) < 0; });
    for (int i = 0; i < vnodes.num(); ++i) vnodes[i]->height = i + 1;
    return vnodes.num();
}

void Vnet_hv::installNode(Vnode_hv& vn) {
    // A centre of (-1, -1) marks a node not yet placed; its bounds say nothing, so the drawing
    // keeps its size.
    if (vn.centre.x != -1 || vn.centre.y != -1)
        enlargeDrawingSize(coord_hv(std::max(vn.bounds.right, 0), std::max(vn.bounds.bottom, 0)));
    if (vn.height >= getMaxZOrder()) {
        vnodes.add(&vn);
    } else {
        // After every node of the same height or lower.
        int at = 0;
        while (at < vnodes.num() && vnodes[at]->height <= vn.height) ++at;
        InsertAt(vnodes, at, &vn);
    }
    // Parts are rebuilt for this visual net when next needed.
    vn.deleteParts();
    vn.vnet = this;
}

// Raising by the old top height puts the listed nodes above the rest and keeps their order among
// themselves. Of heights 1 to 4, moving nodes 1 and 3 gives 5 and 7, and the order becomes 2, 4,
// 1, 3 before renumbering. The nodes must all belong to the first one's visual net.
void MoveNodesToFront(const VnodeList_hv& list, bool) {
    if (list.num() == 0 || !list[0] || !list[0]->vnet) return;
    Vnet_hv& vnet = *list[0]->vnet;
    const int top = vnet.getMaxZOrder();
    for (Vnode_hv* vn : list)
        if (vn) vn->height += top;
    vnet.resolveNodeZOrders();
}

int DeselectNodes(Vnet_hv& vnet) {
    const int n = vnet.selectnodes.num();
    vnet.selectnodes.clear();
    return n;
}

int DeselectAllLinks(Vnet_hv& vnet) {
    const int n = vnet.selectlinks.num();
    vnet.selectlinks.clear();
    return n;
}

void Vnet_hv::deselectAll() {
    DeselectNodes(*this);
    DeselectAllLinks(*this);
}

void Vnet_hv::findExtent(rect_hv& extent) const {
    // Every node and every drawn link; (0,0,0,0) for an empty visual net.
    extent = rect_hv();
    AddToExtent(vnodes, extent, true, false);
}

void Vnet_hv::adjustDrawingSizeToFit(coord_hv size) {
    rect_hv extent;
    findExtent(extent);
    const auto grow = [](int want, int content) {
        // Content that fits leaves the wanted size alone; otherwise a fifth is added as margin.
        // Wanted 1000 with content up to 900 stays 1000, with content up to 1500 it becomes 1800.
        if (content > want) want = std::max(want, (int)std::lround(1.2 * content));
        return std::clamp(want, 0, MaxDrawCoord_hv);
    };
    bounds.left = bounds.top = 0;
    bounds.right = grow(size.x, extent.right);
    bounds.bottom = grow(size.y, extent.bottom);
}

void Vnet_hv::changeDrawingSize(coord_hv size) {
    // The drawing never leaves 0..16383, whatever a caller or a file asks.
    size = coord_hv(std::clamp(size.x, 0, MaxDrawCoord_hv), std::clamp(size.y, 0, MaxDrawCoord_hv));
    if (bounds.right == size.x && bounds.bottom == size.y) return;
    bounds.right = size.x;
    bounds.bottom = size.y;
}

void Vnet_hv::enlargeDrawingSize(coord_hv size) {
    // Only ever grows the drawing, and the request is cut to the largest coordinate first, so a
    // node far outside cannot push the edge past it.
    bounds.right = std::max(bounds.right, std::min(size.x, MaxDrawCoord_hv));
    bounds.bottom = std::max(bounds.bottom, std::min(size.y, MaxDrawCoord_hv));
}

// ---- Between nodes and visual nets -------------------------------------------------

Vnode_hv* GetVnode(const Bnode_bn* node, const Vnet_hv* vnet) {
    // Without a visual net the first visual node in the list is returned, whichever net it belongs
    // to; a null result means the node is not drawn there.
    if (!node) return nullptr;
    for (Vnode_hv* vn : node->vns)
        if (!vnet || vn->vnet == vnet) return vn;
    return nullptr;
}

Vnode_hv* FindVnodeByName(const char* vnetName, const Bnode_bn& node) {
    // Unnamed visual nets and a null name match nothing, unlike in FindVnetByName.
    for (Vnode_hv* vn : node.vns)
        if (vn && vn->vnet && vn->vnet->name && vnetName && std::strcmp(vn->vnet->name, vnetName) == 0) return vn;
    return nullptr;
}

Vnode_hv* GetOrMakeVnode(Bnode_bn* node, Vnet_hv* vnet, coord_hv centre) {
    Vnode_hv* vn = GetVnode(node, vnet);
    // Without a visual net there is nowhere to put a new node, so the call only searches. `centre`
    // counts only for a node made here; one found keeps its place.
    if (vn || !vnet) return vn;
    vn = new Vnode_hv(node, vnet, centre);
    vn->linkWithNetAndReal();
    return vn;
}

Vnode_hv* GetVnodeMake(Bnode_bn& node, Vnet_hv* vn, bool make) {
    if (Vnode_hv* have = GetVnode(&node, vn)) return have;
    // Stubs are not drawn as nodes of their own, so none is made for them.
    if (node.isStub() || !node.net) return nullptr;
    Bnet_bn& net = *node.net;
    // A net without any visual net gets a complete one, whatever `make` says; AddVnet draws every
    // node that is not a stub, this one included.
    if (net.vnets.num() == 0) {
        ASSERT_hv(!vn);
        AddVnet(&net);
        return GetVnode(&node, nullptr);
    }
    int index = vn ? -1 : 0;
    for (int i = 0; vn && i < net.vnets.num(); ++i)
        if (net.vnets[i] == vn) index = i;
    // Makes sure that `vn` belongs to this node's net; a null `vn` stands for the net's first
    // visual net.
    ASSERT_hv(index >= 0);
    if (!make) return nullptr;
    // The visual step of a new node: placed, sized and linked, and the
    // drawing stamped as changed.
    return AddNodesNew2_vn(node, *net.vnets[index], nullptr, coord_hv(200, 200));
}

namespace {
// The steps of visual nodes made or taken out that the model record keeps.
std::vector<UndoRecVN_hv*> AddRemoveSteps(UndoRecBN_bn* rec) {
    std::vector<UndoRecVN_hv*> out;
    // A null record gives an empty list, and FixVisForKindChange then takes the branches that do
    // not replay steps.
    for (int age = 0; rec && age < rec->vnStuff.num(); ++age)
        if (rec->vnStuff.at(age)->code == 5000 || rec->vnStuff.at(age)->code == 5020)
            out.push_back(static_cast<UndoRecVN_hv*>(rec->vnStuff.at(age)));
    return out;
}
}  // namespace

void FixVisForKindChange(Bnode_bn& node, int oldKind, int newKind, UndoRecBN_bn* rec) {
    if (!node.net) return;
    // A placeholder that becomes a node gets drawn; the record of the change
    // keeps the visual nodes made for it, so that undo takes them out again
    // and redo puts them back.
    std::vector<UndoRecVN_hv*> steps = AddRemoveSteps(rec);
    if (oldKind == DISCONNECTED_NODE) {
        // Three cases: steps in the record are replayed, visual nodes that exist get their normal
        // display back, and otherwise new ones are made in each visual net of the model net.
        if (!steps.empty()) {
            // Runs against the order in which the removal further down goes through the same
            // steps, so that the last one taken out comes back first.
            for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
                AddNodesExist2_vn(nullptr, &*it);
                Vnode_hv* v = static_cast<undo_vnetAddRemoveNodes*>(*it)->vnode;
                // linkWithReal does not look for duplicates, so the node is entered only if its
                // model node does not list it yet.
                if (v && std::find(node.vns.begin(), node.vns.end(), v) == node.vns.end()) v->linkWithReal();
            }
        } else if (node.vns.num() > 0) {
            for (Vnode_hv* vn : node.vns)
                if (vn) vn->setNodeDisp(DEFAULT_NODEDISP);
        } else {
            for (Vnet_hv* vnet : node.net->vnets) {
                if (!vnet) continue;
                const Vnode_hv* child = node.succs.num() > 0 ? GetVnode(node.succs[0], vnet) : nullptr;
                // Placed 100 above the first child: a child at (300, 250) gives (300, 150). With
                // no drawn child, (-1, -1) marks the place as still open.
                const coord_hv at = child ? coord_hv(child->centre.x, child->centre.y - 100) : coord_hv(-1, -1);
                UndoRecVN_hv* step = nullptr;
                Vnode_hv* made = AddNodesNew2_vn(node, *vnet, rec ? &step : nullptr, at);
                // A step the record does not accept still belongs to this function and must be
                // freed here.
                if (step && !PushVNStuff(rec, step)) delete step;
                // The links the children drew from the placeholder (short
                // stubs) now come from the drawn node: laid to it here, in
                // the record, rather than moved by the check before saving.
                for (Bnode_bn* child : node.succs) {
                    Vnode_hv* cv = child ? GetVnode(child, vnet) : nullptr;
                    if (!cv || !made) continue;
                    // Both limits are needed, since a child may have fewer drawn links than
                    // parents.
                    for (int i = 0; i < child->preds.num() && i < cv->links.num(); ++i) {
                        if (child->preds[i] != &node || !cv->links[i].exists()) continue;
                        if (rec) {
                            // Made before the link is altered, so that it keeps the old path for
                            // undo.
                            auto* kept = new undo_vnlinkMove(6010, *cv, i);
                            if (!PushVNStuff(rec, kept)) delete kept;
                        }
                        VnLink_hv& link = cv->links[i];
                        // Bends are dropped and only the two ends remain, so segment 0 is the only
                        // one left for the label. The ends are placed first; label and bounds are
                        // worked out from the finished path.
                        link.path.N = 2;
                        link.shareseg = 0;
                        if (link.labelSeg > 0) link.labelSeg = 0;
                        cv->posnEnds(i, true, true);
                        cv->adjustLinkLabel(i);
                        cv->updateLinkBounds(i);
                    }
                }
            }
        }
    }
    if (newKind == DISCONNECTED_NODE) {
        if (!steps.empty()) {
            // Out of the drawing and off the node, which is written without it.
            for (UndoRecVN_hv*& step : steps) {
                RemoveNodes1_vn(nullptr, &step);
                if (Vnode_hv* v = static_cast<undo_vnetAddRemoveNodes*>(step)->vnode) v->unlinkFromReal();
            }
        } else {
            // Without recorded steps the visual nodes stay in the drawing and are only shown as
            // absent; the branch above that sets the default display brings them back.
            for (Vnode_hv* vn : node.vns)
                if (vn) vn->setNodeDisp(ABSENT_NODEDISP);
        }
    }
}

// Counts the nodes that AddVnet would draw; stubs and null entries are left out, and a null net
// gives 0.
int GetNumNodesForVn(const Bnet_bn* net) {
    int n = 0;
    if (net)
        for (const Bnode_bn* nd : net->nodes)
            if (nd && !nd->isStub()) ++n;
    return n;
}

void SetNodeVisPosition_ibn(Bnode_bn& node, coord_hv pos, Vnet_hv* vnet) {
    if (!vnet) vnet = node.net && node.net->vnets.num() > 0 ? node.net->vnets[0] : nullptr;
    if (!vnet) return;
    Vnode_hv* vn = GetOrMakeVnode(&node, vnet, pos);
    // A node just made already sits at `pos`, so its shift is zero. An existing one at (50, 80)
    // sent to (200, 200) moves by (150, 120), bounds included.
    vn->shiftBy(coord_hv(pos.x - vn->centre.x, pos.y - vn->centre.y));
}

void RelinkVnodes(Bnode_bn& node) {
    // Visual nodes taken over from another model node still point at that one; unlinkFromReal
    // would then search the wrong list.
    for (Vnode_hv* vn : node.vns) vn->node = &node;
}

Vnet_hv* AddVnet(Bnet_bn* net) {
    Vnet_hv* vnet = new Vnet_hv(PrefVnetBN_bn, nullptr);
    vnet->tick = vnet->latestTick = NextTik_hv();
    try {
        if (net->filename) vnet->saveDisplay = false;
        // A null name links without comparing names. This comes before the nodes are made, so the
        // check at the end finds a visual net that is tied to its model net.
        vnet->linkWithReal(nullptr, *net);
        // A visual node for every node that needs one; the check, completing,
        // sizes and places them and lays their links.
        for (Bnode_bn* node : net->nodes)
            if (node && !node->isStub()) GetOrMakeVnode(node, vnet, coord_hv(-1, -1));
        vnet->checkPending = true;
        CheckVnet(*vnet, 0, true, true, true);
    } catch (...) {
        // The destructor takes the visual net out of the model net's list and frees the visual
        // nodes made so far, each of which leaves its model node's list. The model net keeps no
        // trace of the attempt.
        delete vnet;
        throw;
    }
    return vnet;
}

int RemoveWindowsAndVnet(Bnet_bn* net) {
    // Each closing removes the entry through the destructor, so index 0 always holds the next one;
    // null entries must be removed by hand or the loop would not end. The second `false` keeps the
    // model net from being freed while its list is still in use.
    while (net->vnets.num() > 0) {
        Vnet_hv* vn = net->vnets[0];
        if (!vn) {
            net->vnets.removeAt(0);
            continue;
        }
        vn->closeAndFree(false, false);
    }
    return 0;
}

Vnet_hv* FindVnetByName(const Bnet_bn& net, const char* name) {
    for (Vnet_hv* vn : net.vnets) {
        if (!vn) continue;
        // A null name finds the first visual net that has no name, and an unnamed one never
        // matches a given name.
        if (!name || !vn->name) {
            if (!name && !vn->name) return vn;
            continue;
        }
        if (std::strcmp(vn->name, name) == 0) return vn;
    }
    return nullptr;
}

void FreeVnodes(vec_hv<Vnode_hv*>& list) {
    vec_hv<Vnode_hv*> gone;
    // The list is emptied before the first delete, so that nothing reached from a destructor sees
    // pointers to freed nodes in it.
    std::swap(gone.arr, list.arr);
    std::swap(gone.N, list.N);
    std::swap(gone.cap, list.cap);
    for (Vnode_hv* vn : gone) delete vn;
}

void FreeVnodes(Bnode_bn* node) {
    vec_hv<Vnode_hv*> gone;
    std::swap(gone.arr, node->vns.arr);
    std::swap(gone.N, node->vns.N);
    std::swap(gone.cap, node->vns.cap);
    for (Vnode_hv* vn : gone) {
        if (!vn) continue;
        // The destructor does not leave the visual net's list, so this has to come before the
        // delete.
        vn->unlinkFromNet();
        vn->node = nullptr;   // already out of the node's list
        delete vn;
    }
}

void DupVnodes(vec_hv<Vnode_hv*>& out, const vec_hv<Vnode_hv*>& in, Bnode_bn* real) {
    for (const Vnode_hv* vn : in) {
        if (!vn) continue;
        Vnode_hv* copy = vn->clone(true);
        // Neither linkWithReal nor installNode runs here, so entering the copies in a visual net
        // is left to the caller.
        copy->node = real;
        out.add(copy);
    }
    // Room for exactly the nodes when much more is held; none when empty.
    if ((long long)out.capacity() > 2LL * out.num() + 2) {
        // With 3 nodes the limit is 8: a capacity of 16 is cut to 3, while one of 8 is left as it
        // is.
        if (out.num() > 0) out.realloc_(out.num());
        else out.freeArr();
    }
}

// Works between the first visual nets of the two nets and pairs nodes by name. A node that fails a
// test keeps the links it has; the others are still handled.
void CopyDrawnLinks(const Bnet_bn& src, Bnet_bn& dest) {
    if (src.vnets.num() == 0 || !src.vnets[0] || dest.vnets.num() == 0 || !dest.vnets[0]) return;
    const Vnet_hv* from = src.vnets[0];
    Vnet_hv* to = dest.vnets[0];
    for (Vnode_hv* vn : to->vnodes) {
        Bnode_bn* copy = vn ? vn->node : nullptr;
        const Bnode_bn* orig = copy ? src.findNodeNamed(copy->getName()) : nullptr;
        const Vnode_hv* sv = orig ? GetVnode(orig, from) : nullptr;
        // A path fits only if the node stands at the same place and has equally many links and
        // parents, as the links go by parent index.
        if (!sv || sv->links.num() != vn->links.num() || orig->preds.num() != copy->preds.num() ||
            sv->centre != vn->centre)
            continue;
        bool same = true;
        // The parents must agree by name at each index, since equal numbers alone could hide
        // another order. An empty slot matches only an empty slot.
        for (int i = 0; i < copy->preds.num() && same; ++i) {
            const Bnode_bn* p = orig->preds[i];
            const Bnode_bn* q = copy->preds[i];
            same = (p == nullptr) == (q == nullptr) && (!p || EqlStr_hv(p->getName(), q->getName()));
        }
        if (!same) continue;
        // Links not drawn in the source leave the copy's own link in place.
        for (int i = 0; i < vn->links.num(); ++i)
            if (sv->links[i].exists()) vn->links[i] = sv->links[i];
    }
}

// Takes the nodes out of their visual nets but frees none; the list and its pointers stay as they
// are.
void UnLinkFromNet(vec_hv<Vnode_hv*>& list) {
    for (Vnode_hv* vn : list)
        if (vn) vn->unlinkFromNet();
}
