// The visual nets the net model owns: a net's displays, each with its
// nodeset styles, change tick and undo list.
//
// Least form until the visual-net subsystem lands: a windowless record that
// nets copy and free, holding the display settings that net files, undo
// records and readers exchange, and a visual node (centre, size, display
// form, font, drawn links) per node and visual net.  Reforming and redrawing
// do nothing yet.
#pragma once
#include <cstdint>

#include "core/fonts.h"
#include "editing/undo.h"
#include "foundation/geometry.h"
#include "foundation/vect.h"

struct Bnet_bn;
class rept_hv;
class FileStr;
struct Bnode_bn;

inline constexpr uint16_t VNET_TAG_hv = 38050;

// A nodeset's display style.
struct NodesetStyle {
    unsigned char color[4] = {0, 0, 0, 1};   // red, green, blue, enabled
    unsigned char builtin = 0;
    char name[32] = {0};
};

// How node labels are made (the node labeling of a visual net).
enum LabelingEN { LABEL_NAME = 0, LABEL_TITLE = 1, LABEL_NAME_TITLE = 2, LABEL_TITLE_NAME = 3, LABEL_NONE = 4 };

// The display form that shows belief bars.
inline constexpr int BELIEF_BARS_DISPLAY = 7;
// The resolution that page sizes are measured in (units per inch).
inline constexpr int VNET_RESOLUTION = 72;

class Vnet_hv;

// The drawn link into a node from one of its parents: its path points
// (empty: a straight line between the node boxes).
struct VnLink_hv {
    vec_hv<coord_hv> path;
};

// A visual node: how a node shows in one visual net.  It belongs to its
// node (the node's `vns` list) and is listed in its visual net's node list.
class Vnode_hv {
public:
    Bnode_bn* node = nullptr;
    Vnet_hv* vnet = nullptr;
    coord_hv centre;
    coord_hv size{80, 36};
    FontSpec_hv font;
    int dispForm = -1;                   // -1: the visual net's default
    int maxStates = -1;                  // -1: the visual net's default
    vec_hv<VnLink_hv> links;             // one per parent of the node
    // The node's visual block as read from a net file (from the word
    // "visual" to its closing brace), written back unchanged; owned, null
    // when the node had none.  `fileCentre` is the centre the block gave,
    // and [centreAt, centreAt + centreLen) its "center" statement, so that
    // a moved node writes its new centre there (centreAt -1: none).
    char* fileText = nullptr;
    coord_hv fileCentre;
    int centreAt = -1;
    int centreLen = 0;

    Vnode_hv(Bnode_bn* node, Vnet_hv* vnet, coord_hv centre);
    // Frees the path points of its drawn links.
    ~Vnode_hv();
    Vnode_hv(const Vnode_hv&) = delete;
    Vnode_hv& operator=(const Vnode_hv&) = delete;
    int getMemUsed() const { return (int)sizeof(Vnode_hv) + links.num() * (int)sizeof(VnLink_hv); }
    rect_hv getRect() const;
    // Moves the centre and bounds by the offset; links untouched.
    void shiftBy(coord_hv offset);
    // Moves the node and its links by the offset, kept within the drawing
    // bounds.  The grid mode is accepted; snapping comes with the visual net.
    void moveBy(coord_hv offset, int gridMode);
};

class Vnet_hv {
public:
    uint16_t tag = VNET_TAG_hv;
    Bnet_bn* bnet = nullptr;             // the model net
    char* name = nullptr;                // owned
    vec_hv<NodesetStyle> nodesetStyles;
    vec_hv<Vnode_hv*> vnodes;            // the visual nodes, in drawing order (not owned)
    int64_t tick = 0;                    // change stamp
    int64_t latestTick = 0;              // latest change
    int64_t savedTick = 0;               // change stamp when last saved
    UndoList undos{NET_UNDO_LIST_ROOM};
    UndoList redos{NET_UNDO_LIST_ROOM};
    bool recordsUndo = false;
    bool saveDisplay = true;             // display information is written with the net
    unsigned char hideLinks = 0;
    int showLinkStrengths = 0;
    bool gridShown = false;
    bool gridSnap = false;
    double gridH = 20, gridV = 20;       // grid spacing
    int labeling = LABEL_TITLE;          // LabelingEN
    int dispForm = BELIEF_BARS_DISPLAY;  // default display form of nodes
    int maxStates = 20;                  // default largest number of displayed states
    FontSpec_hv nodeFont;
    FontSpec_hv linkFont;
    double textScale = 1.0;
    double magnification = 1.0;
    rect_hv bounds{0, 0, 2 * 540, 720};  // drawing bounds
    coord_hv drawSize{2 * 540, 720};     // drawing size
    coord_hv pageSize{(int)(7.5 * VNET_RESOLUTION), 10 * VNET_RESOLUTION};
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

    Vnet_hv(Bnet_bn* net, const char* name);
    // A duplicate display (named `name`, else as the source) with the
    // source's settings and no visual nodes; the caller sets its model net.
    Vnet_hv(const Vnet_hv& src, const char* name);
    // Frees its visual nodes, taking each out of its node's list.
    ~Vnet_hv();
    Vnet_hv& operator=(const Vnet_hv&) = delete;
    Bnet_bn* getBnet() const { return bnet; }
    const char* getNameReal() const;
    bool isUndoingOn2() const;
    // The rectangle holding every visual node (a zero rectangle when empty).
    void findExtent(rect_hv& extent) const;
    // The drawing size becomes `size`, grown to 1.2 times the content's
    // extent where the content is larger; each side at most 16383.
    void adjustDrawingSizeToFit(coord_hv size);
    // Re-measuring and redrawing come with the visual net; nothing to do here.
    void reformAllAndRedraw(bool, bool, int) {}

    // ---- Undo of visual operations (visual/vnundo.cpp) ----
    // Text size derived from the node font: its size times textScale / 10.
    double derivedTextSize = 1.0;
    // Whether a change is recorded now: exactly when the net records.
    bool recordsUndoNow() const;
    // Takes back every visual operation not earlier than `tick`.
    void undoDownTo(int64_t tick);
    // Brings back every undone visual operation not later than `tick`.
    void redoUpTo(int64_t tick);
    // Undoes the newest operation seen from this visual net, the net's or
    // its own; with nothing to undo, error -2223.  True when one was undone.
    bool undoLastOp();
    // Redoes the newest undone operation the same way; -2224 when none.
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
// The node's label: its title, else its name.
const char* GetNodeLabel(const Bnode_bn* node, const Vnet_hv* vnet, bool oneLine, int unicode, char* buf);
// Frees a node's visual nodes, taking each out of its visual net.
void FreeVnodes(Bnode_bn* node);
// The visual net of the net named `name`, or null.
Vnet_hv* FindVnetByName(const Bnet_bn& net, const char* name);

// ---- Visual blocks of net files (visual/vnprint.cpp) ----
// Writes, each after an empty line, the blocks that the net's visual nets
// kept from the file they were read from.  Visual nets that came from no
// file write nothing: their display is not saved yet.
void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out);
// Writes the kept blocks of the node's visual nodes, a moved node with its
// new centre.
void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out);
