// The visual nets the net model owns: how each net is drawn.  A net holds
// its visual nets; each visual net holds one visual node per node it shows
// (in z-order, the last drawn on top) and each visual node one drawn link per
// parent.  Nothing is painted: the description is measured, edited with
// undo and written to net files.
#pragma once

class UndoRecBN_bn;
#include <atomic>
#include <cstdint>

#include "core/fonts.h"
#include "editing/undo.h"
#include "foundation/geometry.h"
#include "foundation/vect.h"

struct Bnet_bn;
struct rept_hv;
class FileStr;
struct Bnode_bn;
class BndList_bn;

inline constexpr uint16_t VNET_TAG_hv = 38050;
inline constexpr uint16_t VNODE_TAG_hv = 38051;

// A nodeset's display style.
struct NodesetStyle {
    unsigned char color[4] = {0, 0, 0, 1};   // red, green, blue, enabled
    unsigned char builtin = 0;
    char name[32] = {0};
};

// How node labels are made (the node labeling of a visual net).
enum LabelingEN { LABEL_DEFAULT = 0, LABEL_NAME = 1, LABEL_TITLE = 2, LABEL_NAME_TITLE = 3, LABEL_TITLE_NAME = 4 };

// How a node is shown.
enum NodeDispEN {
    DEFAULT_NODEDISP = 0, ABSENT_NODEDISP = 1, POINT_NODEDISP = 2, SHAPE_NODEDISP = 3, LABEL_NODEDISP = 4,
    LABELBOX_NODEDISP = 5, ICON_NODEDISP = 6, BELIEFBARS_NODEDISP = 7, BELIEFLINE_NODEDISP = 8,
    BELIEFMETER_NODEDISP = 9
};
// The display form that shows belief bars.
inline constexpr int BELIEF_BARS_DISPLAY = BELIEFBARS_NODEDISP;
// The resolution that page sizes are measured in (units per inch).
inline constexpr int VNET_RESOLUTION = 72;
// The kinds of new nodes a visual net has prototypes for (none, chance,
// decision, utility, constant, boolean chance, continuous chance, boolean
// decision, title, note).
inline constexpr int NUM_VNODE_KINDS = 10;

class Vnet_hv;
class Vnode_hv;
class VnodePart_hv;

// A list of visual nodes that owns none of them.
class VnodeList_hv : public vec_hv<Vnode_hv*> {
public:
    // Stamps every node of the list with the visual label.
    void setKlabel(long long klabel) const;
    // Appends each node's model node.
    void toReal(BndList_bn& out) const;
    // Appends the model nodes except documentation (title and note) nodes.
    void toRealNoDocn(BndList_bn& out) const;
};

// For each model node of the list, its visual node in `vn` (its first when
// `vn` is null); nodes without one are skipped.
class Vnodes_hv : public VnodeList_hv {
public:
    Vnodes_hv(const BndList_bn& nodes, const Vnet_hv* vn);
};

// The empty visual-node list.
extern VnodeList_hv EmptyVNodes;

// The drawn link into a node from one of its parents, held by the child's
// visual node.  Its path runs from the parent's end (point 0) to the
// child's (the last point); a link is drawn once it has two points (fewer:
// none yet, or a straight line between the node boxes).
struct VnLink_hv {
    vec_hv<coord_hv> path;
    rect_hv bounds{-1, -1, -1, -1};  // the drawn link and its label
    bool hasLabel = false;           // the label: its rectangle and the segment it belongs to
    rect_hv labelRect;
    int labelSeg = 0;
    int shareseg = 0;                // leading segments shared with other links
    int linewidth = 1;
    color4_hv color{0, 0, 0, 255};
    bool exists() const { return path.num() >= 2; }
};

// A drawn link named by its child visual node and the parent's index.
struct VnLinkSpec_hv {
    Vnode_hv* node = nullptr;
    int index = 0;
};
// A list of drawn links.
using VnLinkSpecList_hv = vec_hv<VnLinkSpec_hv>;

// Page setup of a visual net.
struct PrinterSettings_hv {
    bool landscape = false;
    rect_hv margins{1270, 1270, 1270, 1270};
    double PagesHorizontal = 0, PagesVertical = 0, magnify = 0;
    char* text = nullptr;   // owned; copied with the settings, never written to files
    PrinterSettings_hv() = default;
    PrinterSettings_hv(const PrinterSettings_hv& other);
    PrinterSettings_hv& operator=(const PrinterSettings_hv&) = delete;
    ~PrinterSettings_hv();
};

// A visual node: how a node shows in one visual net.  It is listed in its
// node's `vns` and in its visual net's node list, which owns it.
class Vnode_hv {
public:
    uint16_t tag = UNINIT_TAG_hv;
    Bnode_bn* node = nullptr;            // the model node
    Vnet_hv* vnet = nullptr;             // the owning visual net
    coord_hv centre{-1, -1};             // (-1,-1): not placed
    coord_hv size{-1, -1};               // (-1,-1): automatic
    rect_hv bounds;                      // the area the node occupies
    bool size_fixed = false;             // the size was set explicitly
    bool hidden = false;
    int dispForm = DEFAULT_NODEDISP;     // NodeDispEN; 0 (or -1): the visual net's default
    int maxStates = -1;                  // most states shown; -1: the visual net's
    int height = 1;                      // z-order
    int64_t klabel = 2;                  // visual label
    char style_text[32] = {0};
    FontSpec_hv font;                    // its own font; size 0: the visual net's node font applies
    vec_hv<VnLink_hv> links;             // one per parent of the node
    vec_hv<VnodePart_hv*> parts;         // display parts (owned)
    int* fields = nullptr;               // status of the fields while its file block is read; owned
    // The node's visual block as read from a net file (from the word
    // "visual" to its closing brace), written back unchanged; owned, null
    // when the node had none.  `fileCentre` is the centre the block gave,
    // and [centreAt, centreAt + centreLen) its "center" statement, so that
    // a moved node writes its new centre there (centreAt -1: none).
    char* fileText = nullptr;
    coord_hv fileCentre;
    int centreAt = -1;
    int centreLen = 0;

    // A node of `net` for the model node, unplaced, one above the net's top.
    Vnode_hv(Vnet_hv* net, Bnode_bn* real);
    Vnode_hv(Bnode_bn* node, Vnet_hv* vnet, coord_hv centre);
    // A copy (the same net and model node); links only when asked.
    Vnode_hv(const Vnode_hv& other, bool withLinks);
    // Takes itself out of its model node's list and frees its links.
    ~Vnode_hv();
    Vnode_hv(const Vnode_hv&) = delete;
    Vnode_hv& operator=(const Vnode_hv&) = delete;
    Vnode_hv* clone(bool withLinks) const { return new Vnode_hv(*this, withLinks); }
    // Memory estimate for undo accounting.
    int getMemUsed(bool withLinks = true) const;
    rect_hv getRect() const;
    // Moves the centre and bounds by the offset; links untouched.
    void shiftBy(coord_hv offset);
    // Moves the node itself (links untouched) by the offset as far as the
    // drawing allows, snapping to the grid as the grid mode asks (0 keep
    // inside only, 1 snap when the move was cut, 2 always snap when the grid
    // is on); returns the offset applied.
    coord_hv shiftBounded(coord_hv offset, int gridMode);
    // shiftBounded, then the node's links follow under a fresh visual label;
    // returns the offset applied.
    coord_hv moveBy(coord_hv offset, int gridMode);
    // Clears the link selection and appends the node to the node selection
    // (no duplicate test); deselectFast removes its first occurrence.
    void selectFast();
    void deselectFast();
    // Picks the display form by the first style word the text begins with;
    // -2747 when none does.
    void setStyle(const char* style);
    // Whether link i is drawn hatched (a time-delay link in the net view).
    bool isHatchedLink(int i) const;
    // Index into the visual net's link colours for link i.
    int getLinkColor(int i) const;
    // Hidden by its flag or shown ABSENT.
    bool isHidden() const;

    // ---- Ties to the model node and the visual net ----
    Bnode_bn* getBnode() const;
    const char* getNameReal() const;
    bool isIntrans() const;
    // Appends the node to its model node's visual nodes; returns the model node.
    Bnode_bn* linkWithReal();
    void unlinkFromReal();
    // Takes the node out of its visual net's list (not freed; `vnet` kept).
    void unlinkFromNet();
    // linkWithReal, then installs the node in its visual net.
    void linkWithNetAndReal();
    // The style word of the node's own display form.
    const char* getStyle();

    // ---- Display parts (visual/vnparts.cpp) ----
    // The effective display form: the visual net's forced form, the node's
    // own, the visual net's default, else LABELBOX.
    int getDispForm() const;
    // The part code for a form, -1 for none.
    int toParttypeFromDispform(int form) const;
    VnodePart_hv* newPartFromFactory(int code);
    VnodePart_hv* findPart(int code) const;
    VnodePart_hv* buildPartIfNecc(int code, bool replace);
    // The size of the part for the form, (-1,-1) when it has none.
    coord_hv getPartSize(int form);
    void adjustPartsToChanges(int mask, bool redraw);
    void deleteParts();
    // Gives the node its own display form and re-measures it.
    void setNodeDisp(int form);

    // ---- Size and place (visual/vnextent.cpp) ----
    // The size the node's part gives (2 x 2 for ABSENT and POINT, 16 x 16
    // for another form without a part), unless fixed; the drawing grows to hold it.
    void calcSize();
    // The bounds from the centre and size, moved into the drawing (the
    // centre follows); returns the lower-right corner.
    coord_hv updateBounds_();
    void resize();
    // Moves the node so that its centre is `target` (clamped so that the
    // node stays on the largest drawing), growing the drawing as needed.
    void moveTo(coord_hv target);
    // Follows a change of what the node shows (mask of changes).
    void reform(bool recolor, int mask, bool redraw);

    // ---- Drawn links (visual/vnlinks.cpp) ----
    // Where the ray from the centre towards `target` leaves the node.
    coord_hv calcEdgePointInDirec(coord_hv target, int halfWidth = 0) const;
    // Recomputes the ends of link i.
    void posnEnds(int i, bool parentEnd, bool childEnd);
    void createLinkIfMissing(int i);
    void createLinksWhereMissing();
    // Lays the stub of link i (from a DISCONNECTED parent) away from the others.
    void fitNewLink(int i, bool deleteOld);
    void refitDisconnLink(int i);
    // The colour, label and bounds of link i.
    void updateLink(int i);
    void updateLinkBounds(int i);
    void adjustLinkLabel(int i);
    // After the node moved by d: links from nodes stamped `klabel` (moved
    // with it) shift whole, the others get their ends recomputed.
    void shiftLinks(coord_hv d, long long klabel);
    void recalcLinksAfterNodesMoved();
    void recalcLinksAfterNodeResized(bool recolor);
    // Makes link i straight (nothing for a 2-point link or a self loop);
    // with `withUndo` the change is recorded (command 460).
    void doStraightenLink(int i, bool withUndo);
    void straightenLinks(bool withUndo);
    bool hasLinkDefaultPath(int i) const;

    // ---- The graph the visual net shows (its `view`) ----
    int getNumPreds() const;
    int getNumSuccs() const;
    Vnode_hv* getNthPred(int i) const;
    Vnode_hv* getNthSucc(int i) const;
    bool isDisconn(int i) const;
    const char* getLinkName(int i) const;
    int getLinkDirection(int) const;
    // The parent indexes at which `pred` stands for this node: `*count` is
    // the room in `indexes` on entry and the number found on return; the
    // array returned is `indexes` or a larger new one the caller frees.
    int* getIndexesOfPred(const Vnode_hv* pred, int* indexes, int* count) const;
};

class Vnet_hv {
public:
    uint16_t tag = UNINIT_TAG_hv;
    char* name = nullptr;                // owned
    rect_hv bounds{0, 0, 2 * 540, 720};  // the drawing: (0,0) to its size
    PrinterSettings_hv* PrinterSetting = nullptr;   // owned
    color4_hv backcolor{255, 255, 255, 255};
    color4_hv pagebreakcolor{166, 202, 240, 255};
    int64_t savedTick = 0;               // change stamp when last saved or read
    int64_t tick = 0;                    // change stamp
    int64_t latestTick = 0;              // latest change
    vec_hv<NodesetStyle> nodesetStyles;
    int linklabels = 1;                  // which links carry a label
    VnodeList_hv selectnodes;
    vec_hv<VnLinkSpec_hv> selectlinks;
    int hilited = 0;
    int view = 0;                        // 0 the net, 1 its Markov net, 2 its triangulated graph
    VnodeList_hv vnodes;                 // the live visual nodes in ascending height (owned)
    vec_hv<Vnode_hv*> removed_nodes;     // taken out by edits that may be undone (owned)
    Bnet_bn* bnet = nullptr;             // the model net
    int forcedForm = DEFAULT_NODEDISP;   // NodeDispEN forced on every node
    int dispForm = BELIEF_BARS_DISPLAY;  // default display form of nodes
    int labeling = LABEL_TITLE;          // LabelingEN
    int maxStates = 50;                  // default most states a belief display shows
    FontSpec_hv nodeFont;
    FontSpec_hv linkFont;
    unsigned char hideLinks = 0;
    int linkjoin = 0;
    vec_hv<color4_hv> linkcolors;
    int showLinkStrengths = 1;
    float max_link_width10 = 12.0f;
    float max_link_width = 12.0f;
    color4_hv influence_colors[3];
    bool saveDisplay = true;             // include this visual net when the net is saved
    bool visatend = false;               // written at the end of the file
    rect_hv windowposn{-1, 0, 0, 0};
    coord_hv scrollposn{0, 0};
    double resolution = VNET_RESOLUTION;
    double magnification = 1.0;
    coord_hv pageSize{(int)(7.5 * VNET_RESOLUTION), 10 * VNET_RESOLUTION};
    bool showpagebreaks = false;
    bool gridSnap = true;                // the grid is used
    bool gridShown = false;
    double gridH = 6, gridV = 6;         // grid spacing
    rect_hv CommentWindowPosn{-1, 0, 0, 0};
    bool CommentShowing = false;
    // Objects of an interactive host; none exists in this library, and all
    // must be gone when the visual net is destroyed.
    void* view_window = nullptr;
    vec_hv<void*> dialogs;
    void* comment_editor = nullptr;
    void* QAD_props_editor = nullptr;
    Gra_hv* gra = nullptr;               // owned; only measures
    UndoList undos{NET_UNDO_LIST_ROOM};
    UndoList redos{NET_UNDO_LIST_ROOM};
    int editmode = 0;
    Bnode_bn* newnodemodel[NUM_VNODE_KINDS] = {};   // prototypes of new nodes (not owned)
    vec_hv<fontobjv*> fonts;             // fonts registered with this visual net (owned)
    bool recordsUndo = false;
    bool checkPending = false;           // made by AddVnet: its nodes wait for placing
    // Set while a reader builds the net: the reader places the nodes it adds
    // (from the file, or leaves them to the check), so adding a node makes
    // no visual node here.
    bool readerPlaces = false;
    double textScale = 1.0;
    // The visual net's block as read from a net file (from the word
    // "visual" to its closing brace), written back unchanged; owned, null
    // when it came from no file.
    char* fileText = nullptr;
    // The nodeset styles as the block gave them, and [stylesAt, stylesAt +
    // stylesLen) the lines of fileText that hold them (stylesAt -1: no such
    // lines): styles changed since are written there in place of those lines.
    vec_hv<NodesetStyle> fileStyles;
    int stylesAt = -1;
    int stylesLen = 0;

    // A visual net with the settings of `prototype` (the defaults when
    // null), named `name` (taken over; null: "V" and the next number).
    // It is not linked to any model net.
    Vnet_hv(const Vnet_hv* prototype, char* name);
    // A visual net of `net` with the preferences' settings, named a copy of `name`.
    Vnet_hv(Bnet_bn* net, const char* name);
    // A duplicate display (named `name`, else as the source) with the
    // source's settings and no visual nodes; the caller sets its model net.
    Vnet_hv(const Vnet_hv& src, const char* name);
    // Frees its visual nodes, taking each out of its node's list.
    ~Vnet_hv();
    Vnet_hv& operator=(const Vnet_hv&) = delete;
    Bnet_bn* getBnet() const;
    Bnet_bn* getBnetAlways() const;
    const char* getNameReal() const;
    // The model net's name, else the visual net's own (for messages).
    const char* netName() const { return bnet ? getNameReal() : name ? name : ""; }
    const char* getTitleOrName() const;
    const char* getFilePathName() const;
    bool isDirtyReal() const;
    bool isUndoingOn2() const;
    coord_hv drawSize() const { return coord_hv(bounds.right, bounds.bottom); }
    // Links the visual net with `net` (when `name` is null or the net's name).
    void linkWithReal(const char* name, Bnet_bn& net);
    void unlinkFromReal();
    // Fails the internal check unless every object of an interactive host
    // is gone (closing frees nothing of theirs).
    void checkClosable() const;
    // Destroys the visual net (after checkClosable); with `checkFreeNet`,
    // frees a model net left without visual nets.
    int closeAndFree(bool, bool checkFreeNet);
    // Gives the visual net a name no other visual net of its model net has
    // (null: its current name), by a number after the name cut to 19.
    void setUniqueName(const char* name);
    void removeWindow() { view_window = nullptr; }
    void completeLinkColors();
    // Puts the node into the visual net by its height.
    void installNode(Vnode_hv& node);
    int getMaxZOrder() const;
    // Sorts the nodes by height and renumbers them 1..n; returns n.
    int resolveNodeZOrders();
    void deselectAll();
    // The rectangle holding every visual node (a zero rectangle when empty).
    void findExtent(rect_hv& extent) const;
    // The drawing size becomes `size`, grown to 1.2 times the content's
    // extent where the content is larger; each side at most 16383.
    void adjustDrawingSizeToFit(coord_hv size);
    // Sets the drawing size to `size`.
    void changeDrawingSize(coord_hv size);
    // Grows the drawing to at least `size` (each side at most 16383).
    void enlargeDrawingSize(coord_hv size);
    // Every node follows a change of display (mask of changes): its parts
    // adjust, it is resized when asked, and all links are laid anew.
    void reformAllAndRedraw(bool resize, bool recolor, int mask);
    // ---- Display settings with undo (visual/vnsettings.cpp, vnapi.cpp) ----
    // The display form of the listed nodes, or (null) the default form, by a
    // style command code (830..860).
    void doSetNodeStyle(const VnodeList_hv* nodes, int code);
    // The node labeling by its command code (865, 870, 875, 880).
    void doSetNodeLabeling(int code);
    // The most states shown by the listed nodes, or (null) by default.
    void doSetNumStatesDisplayed(const VnodeList_hv* nodes, int n);
    // The node font, or with `linkFont` the link font.
    void doSetDefaultFont(const FontSpec_hv& desc, bool linkFont, int code);
    // ---- Selection and moves (visual/vnselect.cpp) ----
    void selectJustNodes(VnodeList_hv& list);
    void selectAlsoNodes(const VnodeList_hv& list);
    void selectAllNodes();
    void invertNodeSelection();
    void restoreSelection(VnodeList_hv& nodes, VnLinkSpecList_hv& links);
    // The part of `shift` that keeps `r` inside the drawing (half a grid step
    // in from each side when moves go to the grid).
    coord_hv LimitShiftGrid(coord_hv shift, const rect_hv& r) const;
    // Moves the selected nodes by steps (grid steps when nudging uses the grid).
    void nudgeSelection(dcoord_hv steps);
    // Puts each listed node's centre on its closest grid point, and snaps links.
    void snapToGrid(const VnodeList_hv& list);
    // Asks for the grid spacing (recorded, code 404).
    void queryAndSetGridSize();
    // Deletes every part of every node and sets the default display form.
    void changeDefaultNodeDisp(int form);
    // The two link display settings, each recorded for undo when it changes.
    void doHideLinks(bool hide);
    void doShowLinkStrengths(bool show);
    // An offset rounded to the grid (half away from zero), when the grid is on.
    coord_hv GridMove(coord_hv d) const;
    // The grid point closest to a point, when the grid is on.
    coord_hv getClosestGridPoint(coord_hv p) const;
    // The union of `r` (with `hasInitial`) and every node's bounds; false
    // for an empty visual net without an initial rectangle.
    bool addToExtent(rect_hv& r, bool hasInitial) const;

    // ---- Undo of visual operations (visual/vnundo.cpp) ----
    // Text size derived from the node font: its size times textScale / 10.
    double derivedTextSize = 1.0;
    // Whether a change is recorded now: exactly when the net records.
    bool recordsUndoNow() const;
    // Takes back every visual operation not earlier than `tick`.
    void undoDownTo(int64_t tick);
    // Brings back every undone visual operation not later than `tick`.
    void redoUpTo(int64_t tick);
    // Undoes the newest step on the time line it shares with its net (UndoLastOper);
    // with nothing to undo, error -2223.  True when one was undone.
    bool undoLastOp();
    // Redoes the step undone last the same way (RedoLastOper); -2224 when none.
    bool redoOp();
    // Deletes every visual redo record, and the undo records from the oldest
    // end while their tick is not later than `tick`.
    void discardOldUndosAndAllRedos(int64_t tick);
    // Before a new visual record of `bytes`: keeps the newest 100 records once
    // the records pass a million bytes, and clears the redo lists of the net
    // and all its visual nets.
    void clearRedosAndExcessUndos(int64_t bytes);
    // Before a visual operation that cannot be undone: false when the user
    // declines; otherwise every record of the net goes and the stamp is new.
    bool killUndoInfoCozCantUndo(int code);
    // ---- Nodeset styles (visual/vnsets.cpp).  The list's order is the
    // nodeset order: listings run from the last entry to the first.
    // Inserts at the front every built-in style the list lacks.
    void completeNodeColors();
    // Appends the style names, last entry first (built-in ones only when asked).
    void getAllNodesets(bool includeBuiltin, vec_hv<const char*>& names) const;
    // Renames the style named `oldName`; the no-action report when none has it.
    rept_hv* setNodesetName(const char* newName, const char* oldName);
    // Sets the colour of the style named `name` (made for a nodeset of the
    // model net that has none); returns the previous colour.  The
    // leave-unchanged colour only reads, and records no undo.
    color4_hv setNodesetColor(const char* name, color4_hv colour);
    // Replaces the whole style list (rec null: a new change, recorded; else
    // the record undoing it, whose vector is exchanged with the list's).
    rept_hv* setNodesetStyles(vec_hv<NodesetStyle>& styles, UndoRec_hv* rec);
    // Moves the named styles to the end so that listings show them first,
    // in the text's order; an unknown legal name gets a new style.  Every
    // name is checked first: an illegal one is error -2881 and nothing moves.
    // The text is split in place.
    rept_hv* orderNodesets(char* text);

    // ---- Reports and selection commands of the command layer
    // (visual/vnreports.cpp, visual/vnentries.cpp).  Each report goes to a
    // report sink made as the report preferences say, and is composed only
    // when the sink has somewhere to send it.
    void reportElimOrder();
    void reportCase();
    void reportEquations();
    // -2383 before exact inference has made the beliefs valid.
    void reportEntropy();
    void reportBeliefs();
    // The belief table of the target nodes with spreadsheet links, collected
    // only: a new[] copy the caller frees (null when nothing was made).
    char* makeSpreadsheetLinksToBelief();
    void reportSelection();
    // The selected links, then the selected nodes with the links from them
    // into nodes outside the selection, are removed.  Returns 0.
    int deleteSelection();
    // A model node from the prototype of `kind` (0..9) at `centre`; its
    // visual node, selected alone when `select` is set, or null.
    Vnode_hv* addNode(int kind, coord_hv centre, bool select);
    // Reconnects (disconnects) the stub links of the selected nodes, or the
    // selected links; the selection stays.
    void reconnectSelection();
    void disconnectSelection();
};

// The colour that only reads (red 0, green 0, blue 2, enabled 0).
inline constexpr color4_hv LeaveNodesetColor_hv{0, 0, 2, 0};
// Grey 200, 200, 200 with colouring disabled.
extern const color4_hv DefaultNodesetColor;
// The style of a nodeset a user makes: the default colour, disabled.
extern const NodesetStyle DefaultNewNodesetStyle;
// The ten built-in styles, filled at start-up.
extern vec_hv<NodesetStyle> DefaultNodesetStyles;
// The last style of exactly that name, or null.
NodesetStyle* FindStyleNamed(const char* name, vec_hv<NodesetStyle>& styles);
const NodesetStyle* FindStyleNamed(const char* name, const vec_hv<NodesetStyle>& styles);
// The built-in style of that name, or null.
const NodesetStyle* GetDefaultNodesetStyle(const char* name);
// Appends a style for `name` (from `style`, else the default colour, not
// built in); with `rec`, returns the record (9000) that takes it out again.
void AddNodeset_vn(Vnet_hv& vnet, const char* name, const NodesetStyle* style, UndoRec_hv** rec);
// Removes the last style of `name` (nothing when none); with `rec`, returns
// the record (9600) that puts it back.
void RemoveNodeset_vn(Vnet_hv& vnet, const char* name, UndoRec_hv** rec);
// The worker of SetNodesetColor_bn: the previous colour as a number, -2 when
// it was disabled, -1 when the net has no visual net.
int SetNodesetColor_ibn(const char* name, int colour, Bnet_bn* net, Vnet_hv* vnet);
// The worker of ReorderNodesets_bn.
void ReorderNodesets_ibn(Bnet_bn* net, const char* text);

// The node's visual node in `vnet` (the node's first when null); null when none.
Vnode_hv* GetVnode(const Bnode_bn* node, const Vnet_hv* vnet);
// The node's visual node in `vnet`, made at `centre` when missing.
Vnode_hv* GetOrMakeVnode(Bnode_bn* node, Vnet_hv* vnet, coord_hv centre);
// Moves the node's visual node in `vnet` (the net's first when null; made
// when missing) so that its centre is at `pos`.  Does nothing for a node
// whose net has no visual net.
void SetNodeVisPosition_ibn(Bnode_bn& node, coord_hv pos, Vnet_hv* vnet);
// Points the node's visual nodes back at it (after their lists were swapped
// between two nodes).
void RelinkVnodes(Bnode_bn& node);
// Gives the net a new visual net with a visual node for each of its nodes.
Vnet_hv* AddVnet(Bnet_bn* net);
// A new net in `env` with one visual net; exposed to the API only when asked.
Bnet_bn* NewVBNet(const char* name, bool, bool expose);

// Closes and frees every visual net of the net; 2 when one refuses (never here).
int RemoveWindowsAndVnet(Bnet_bn* net);
// Frees a node's visual nodes, taking each out of its visual net.
void FreeVnodes(Bnode_bn* node);
// The visual net of the net named `name`, or null.
Vnet_hv* FindVnetByName(const Bnet_bn& net, const char* name);

// The node's visual node in `vn` (its first when null).  A missing one is
// made when `make` is set (a new visual net when the net has none); a
// DISCONNECTED node or one outside any net gets null.
Vnode_hv* GetVnodeMake(Bnode_bn& node, Vnet_hv* vn, bool make);
// After the node's kind changed (also by undo): a node that stops being
// DISCONNECTED shows in every visual net (above its first child when new),
// one that becomes DISCONNECTED keeps its visual nodes but shows them ABSENT.
void FixVisForKindChange(Bnode_bn& node, int oldKind, int newKind, UndoRecBN_bn* rec);
// The node's visual node in the visual net of that name, or null.
Vnode_hv* FindVnodeByName(const char* vnetName, const Bnode_bn& node);
// The number of the net's nodes that need a visible visual node.
int GetNumNodesForVn(const Bnet_bn* net);
// Destroys every visual node of the vector and empties it.
void FreeVnodes(vec_hv<Vnode_hv*>& vnodes);
// Appends to `out` a copy with links of each node of `in`, for the model node `real`.
void DupVnodes(vec_hv<Vnode_hv*>& out, const vec_hv<Vnode_hv*>& in, Bnode_bn* real);
// After a net copy: each copied node whose parents match its source's by
// name draws its links as the source's first visual net draws them (a path
// bent by hand stays bent), in paths of its own.
void CopyDrawnLinks(const Bnet_bn& src, Bnet_bn& dest);
// Takes every node of the vector out of its visual net (not freed).
void UnLinkFromNet(vec_hv<Vnode_hv*>& vnodes);
// Puts the listed nodes on top of their visual net, keeping their order.
void MoveNodesToFront(const VnodeList_hv& nodes, bool);
int GetMaxZOrder(const Vnet_hv& vnet);
// Orders two visual nodes by height.
int NodeZOrderFunc(const Vnode_hv* a, const Vnode_hv* b);
int DeselectNodes(Vnet_hv& vnet);
int DeselectAllLinks(Vnet_hv& vnet);

// Whether a node's bounds hold the point, scanning the list (the visual
// net's nodes when null is not allowed) from its top; the node in `*out`.
bool IsThereNodeAtPoint(coord_hv p, const VnodeList_hv* list, Vnode_hv** out);
// The extents of a list of nodes (see vnextent.cpp).
bool AddToExtent(const VnodeList_hv& list, rect_hv& r, bool withLinks, bool hasInitial);
bool FindExtent(const VnodeList_hv& list, rect_hv& r, bool withLinks);
void FindExtentOfCenters(const VnodeList_hv& list, rect_hv& r);
void FindThoseTouchingRect(const VnodeList_hv& list, const rect_hv& r, VnodeList_hv& out);
coord_hv FindAverageSize(const VnodeList_hv& list);

// Whether a link lies near the point: the listed links (last first), then
// the links into the listed nodes; never when the visual net hides links.
bool IsThereLinkAtPoint(coord_hv p, const vec_hv<VnLinkSpec_hv>* links, const VnodeList_hv* nodes,
                        const Vnet_hv* vnet, Vnode_hv*& node, int& i, int* segment, bool* onJoint, int* distance);
// The length of the loop of a node that is its own parent.
inline constexpr int Self_loop_size_pref_hv = 45;

// The next visual label: a process-wide count from 100 that warns (notice
// -2069) when close to its end and starts again from 100 just before it.
long long New_VN_Klabel_hv();
// Sets the visual label counter (for tests of its wrap).
void SetVnKlabelCounter_hv(long long value);

// ---- Preferences and prototypes (visual/vnglue.cpp) ----
// The visual net whose settings every new visual net of a model net copies.
extern Vnet_hv* PrefVnetBN_bn;
// The node text size of new visual nets, in points (10).
extern int Starting_default_node_size_as_text_points_pref;
// A visual node of that visual net without model node.
extern Vnode_hv* PrefVnodeBN_bn;
// The prototype model node of a new-node kind (0..9; 0 none).
Bnode_bn* DefaultNewBVNode_hv(int kind);
// A new untitled net document, the calling thread's current net; its visual net.
Vnet_hv* NewBnetDocument_hv(bool expose);
// Destroys the net when it has no visual net left.
void CheckFreeRLNet(Bnet_bn& net);
Bnode_bn* FindRlNodeByName(const char* name, Bnet_bn& net);
// The counter of untitled documents (0..99).
extern std::atomic<int> UntitledWindowNum_hv;

// ---- Visual blocks of net files (visual/vnprint.cpp) ----
// Writes, each after an empty line, the blocks that the net's visual nets
// kept from the file they were read from.  Visual nets that came from no
// file write nothing: their display is not saved yet.
void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out);
// Writes the kept blocks of the node's visual nodes, a moved node with its
// new centre.
void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out);

// ---- Link lists, link edits and saved positions (visual/vnlinks.cpp,
// visual/vnmove.cpp, visual/vnextent.cpp) ----
class BnLinkSpecList_bn;
// For each model link (child, parent index), the child's visual node in
// `vnet` with the same index; links whose child has none there are skipped.
class VnLinkSpecs_hv : public VnLinkSpecList_hv {
public:
    VnLinkSpecs_hv(const BnLinkSpecList_bn& links, const Vnet_hv& vnet);
};
// Appends (node, i) for every listed node and every parent index it has;
// `out` is not cleared first.
void GetVLinksEntering(const VnodeList_hv& nodes, VnLinkSpecList_hv& out);
// Appends, for every listed node and every successor of it not in
// `exclude`, (successor, j) for each index j at which the node is its parent.
void GetChildLinks(const VnodeList_hv& nodes, VnLinkSpecList_hv& out, const VnodeList_hv& exclude);
// Frees every drawn link of every listed node, leaving each without a link array.
void FreeAllLinksOf(const VnodeList_hv& nodes);
// Takes the label off link i of the node, when that link exists.
void RemoveLinkLabel(Vnode_hv& vnode, int i);
// The number a link display index stands for (the index plus one).
int GetNumForLinkDisp_hv(int n);

// A copy of the link with `p` inserted as point k + 1, splitting segment k
// (0 <= k < points - 1); shared segments and the label's segment after the
// split count one more.
VnLink_hv CloneInsertingSeg(const VnLink_hv& link, int k, coord_hv p);
// Removes point k of a link of more than two points; shared segments and
// the label's segment after it count one less.
void RemoveSeg(VnLink_hv& link, int k);
// Moves every point of the link, its label and its bounds by d.
void ShiftLink(VnLink_hv& link, coord_hv d);
// Scales link i of the node about `origin` (each point to the closest grid
// point, kept on the largest drawing); its label keeps its size and has its
// centre mapped the same way; then its bounds.
void MagnifyLink(Vnode_hv& child, int i, dcoord_hv scale, coord_hv origin);
// Snaps link i of the node to the grid: a stub's free end, or the joints of
// a link whose parent carries `klabel` (moved with the node); then its ends,
// label and bounds are laid anew.
void SnapLinkToGrid(Vnode_hv& child, int i, long long klabel);
// Replaces link i of the node by `link`, recorded for undo (command 6010).
void DoMoveLink(const VnLink_hv& link, Vnode_hv& child, int i);
// Recomputes the asked ends of a link, then its label and bounds, when it exists.
void RePosnVLink(VnLinkSpec_hv desc, bool parentEnd, bool childEnd);
// Straightens, with undo, the selected links; with none, the links into the
// selected nodes; with nothing selected, every link of the visual net.  One
// undo step takes back every link it straightened.
void StraightenSelectedLinks(Vnet_hv& vnet);
// Saved positions: for a link (count, whether it has a label), its points,
// its label rectangle as two points when it has a label, and its bounds as
// two points.
void SaveLinkPosns(const VnLink_hv& link, vec_hv<coord_hv>& saved);
void RestoreLinkPosns(VnLink_hv& link, const vec_hv<coord_hv>& saved, int& index);
// Every link into the node (laid or not), then every link from it into a
// successor that does not carry `klabel` and has links.
void SaveVnodeLinkPosns(const Vnode_hv& vnode, vec_hv<coord_hv>& saved, long long klabel);
void RestoreVnodeLinkPosns(Vnode_hv& vnode, const vec_hv<coord_hv>& saved, long long klabel, int& index);
// The centres of the listed nodes, then their links, a link between two of
// them once (by its child); the nodes are stamped with a fresh visual label.
void SaveNodeLinkPosns(const VnodeList_hv& nodes, vec_hv<coord_hv>& saved);
// Puts back what SaveNodeLinkPosns saved for the same nodes: centres (the
// bounds follow), then the links.
void RestoreNodeLinkPosns(const VnodeList_hv& nodes, const vec_hv<coord_hv>& saved);
// The node's bounds widened to hold its stubs and self loops.
rect_hv GetBoundsIncludingSelfLinks(Vnode_hv& vnode);
// Adds to `r` the bounds of every existing link into the listed nodes whose
// parent is DISCONNECTED or carries `klabel` (starting from the first such
// link without `hasInitial`); whether `r` holds anything.
bool FindExtentOfLinks(const VnodeList_hv& nodes, rect_hv& r, long long klabel, bool hasInitial);
// ---- The visual section of text net files (visual/vnwrite.cpp, vnread.cpp) ----
// How the visual section is written.
struct PrintControl_vn_hv {
    bool print_defaults = false;   // write optional fields at their defaults too
    bool indent_at_end = true;     // indent the contents of a block written after the net
    bool include_vis = true;       // include a visual net not marked for saving without asking
};
// The default controls: false, true, true.
extern const PrintControl_vn_hv* const DefaultVnPrintControl_hv;
// Inside the net block: settles whether each visual net is saved (asking,
// question -9063, about one not marked so unless `include_vis`) and writes
// each saved one not kept for the end, after an empty line.
void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out, const PrintControl_vn_hv& ctl);
// After the net block: each saved visual net kept for the end, as a "Vnet" block.
void EndPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out, const PrintControl_vn_hv& ctl);
// One visual net block: inside the net block (`inNet`) or after it.
void PrintVnet(const Vnet_hv& vnet, FileStr& out, bool inNet, const PrintControl_vn_hv& ctl);
// One visual node block: inside its node's block (`inNode`) or inside a
// visual net block written after the net.
void PrintVnode(const Vnode_hv& vn, FileStr& out, bool asDefine, bool inNode, const PrintControl_vn_hv& ctl);
// The visual blocks of a node, inside its block.
void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out, const PrintControl_vn_hv& ctl);
// One nodeset style statement on a line of its own.
void PrintNodesetStyle(const NodesetStyle& style, FileStr& out);
// The page setup block.
void PrintPrinterSettings(const PrinterSettings_hv& ps, FileStr& out);
// The visual net whose settings every visual net read from a file starts
// from: the defaults, no nodeset styles and no link colours.
const Vnet_hv& EmptyVnet_hv();

class Parser_CString_hv;
// Reads a visual net block after its word "visual" (inside the net block
// when `inNet`) for the net being read; null when it was refused.
Vnet_hv* ParseVnet_hv(Parser_CString_hv& p, Bnet_bn* net, bool inNet);
// Reads the visual block of a model node (after its word "visual"), after
// the node's parents are known; null when it was refused.  `firstPass`
// false: a block already read in an earlier pass is passed over silently.
Vnode_hv* ParseVnode_hv(Parser_CString_hv& p, Bnet_bn& net, Bnode_bn& node, bool firstPass);
// A font "font {shape= NAME; size= N;}" into `desc`; -3118 when malformed.
void ParseFont(Parser_CString_hv& p, FontSpec_hv& desc);
// A nodeset style statement (its word read when `wordRead`) appended to
// `styles`; null on success, else the error report.
rept_hv* ParseNodeset(Parser_CString_hv& p, bool wordRead, vec_hv<NodesetStyle>& styles);
// Nodeset style statements from a text of their own (one, or with `many`
// until the text ends or one fails); `end` gets where reading stopped.
rept_hv* ParseNodesetStr(const char* text, bool many, const char** end, vec_hv<NodesetStyle>& styles);
// A page setup block (its word read when `wordRead`) into `ps`.
void ParsePrinterSettings(Parser_CString_hv& p, PrinterSettings_hv& ps, bool wordRead);

// ---- Check of visual nets and nodes (visual/vncheck.cpp) ----
// Checks a visual net (with `checkNodes` its visual nodes too): reports each
// problem and with `fix` repairs it; `complete` supplies what is missing
// (visual nodes, sizes, links, colours, positions by layout) silently.
// True when no new error was raised.
bool CheckVnet(Vnet_hv& vnet, int disp, bool fix, bool complete, bool checkNodes);
// The same for a visual net that may be null (-3119, thrown).
bool CheckVnet(Vnet_hv* vnet, int disp, bool fix, bool complete, bool checkNodes);
// Checks a visual node: pass 1 in full, pass 2 only its bounds and links.
// Sets `needsLayout` and stops when it or a parent has no place yet.
bool CheckVnode(Vnode_hv& vn, int pass, int disp, bool fix, bool complete, bool& needsLayout);
// The same for a visual node that may be null (-3163, thrown).
bool CheckVnode(Vnode_hv* vn, int pass, int disp, bool fix, bool complete, bool& needsLayout);


// ---- Automatic layout (visual/vnlayout.h) ----
// Places the listed visual nodes (all of one visual net): up to 25 (or
// `noGridSearch`, or only some unplaced with `onlyUnplaced`) on a circle in
// `area`, more by the grid search.
void Layout(const VnodeList_hv& nodes, const rect_hv& area, bool fitInArea, bool onlyUnplaced, bool noGridSearch,
            double timeLimit);
