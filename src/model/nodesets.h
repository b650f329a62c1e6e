// Nodesets: named sets of nodes of one net, their life in the net with undo,
// membership, the built-in categories that are computed from each node's
// state, and the reports of one nodeset.
//
// Invariant: while a nodeset is installed, a node is among its members
// exactly when the nodeset is in that node's nodeset list, and the nodeset
// is in its net's list.  A nodeset that is not installed (new, or removed and
// kept by an undo record) keeps its members, but nothing lists it.
#pragma once
#include <cstdint>

#include "core/typed.h"
#include "model/undo.h"
#include "foundation/vect.h"
#include "model/bnodes.h"

struct Bnet_bn;
struct Bnode_bn;
struct NodesetStyle;
class strin_hv;
class FileStr;

// Undo command codes of nodeset changes.
inline constexpr int NODESET_NEW_CODE = 9000;
inline constexpr int NODESET_RENAME_CODE = 9022;
inline constexpr int NODESET_DEFINE_CODE = 9100;
inline constexpr int NODESET_ADD_CODE = 9200;
inline constexpr int NODESET_REMOVE_CODE = 9300;
inline constexpr int NODESET_DELETE_CODE = 9600;

// The number of built-in categories, and their names in table order.
inline constexpr int NUM_NODESET_CATEGORIES = 22;
extern const char* const NodesetCategoryNames[NUM_NODESET_CATEGORIES];

struct nodeset_bn : public BaseObj_hv {
    bool installed = false;
    BndList_bn members;                 // in joining order, each node once
    Bnet_bn* net;
    int64_t klabel = 0;                 // traversal label (Bnet_bn::labelNodesetsContaining)

    // An empty nodeset of the net, not installed.
    nodeset_bn(const char* name, Bnet_bn* net);
    // A nodeset modelled on `source`: empty, or with copyMembers its members
    // (the same nodes within one net; else the same-named nodes of `net`,
    // members without one left out).  Not installed.
    nodeset_bn(const nodeset_bn& source, const char* name, Bnet_bn* net, bool copyMembers);
    // Uninstalls it first when installed.
    ~nodeset_bn();
    nodeset_bn(const nodeset_bn&) = delete;
    nodeset_bn& operator=(const nodeset_bn&) = delete;

    const char* getName() const { return name; }
    bool isMember(const Bnode_bn* node) const;
    // Lists the nodeset in its members' lists and its net's list.
    void install();
    // Takes it out of those lists (members kept).
    void uninstall();
    // Replaces the members by the list's storage.  Restoring (undo, file
    // reading): the two are exchanged, nothing recorded or noted; else an
    // undo record (9100) keeps the old members and `list` is left empty.
    // The list must hold no null and no node twice.
    void setNodes(BndList_bn& list, bool restoring);
    // Adds the listed nodes not yet members (each once); returns how many.
    // Quiet: no undo record (9200) and no change note.
    int addNodes(const BndList_bn& list, bool quiet);
    // Removes the listed members; returns how many.  Quiet as for addNodes
    // (the record is 9300).
    int removeNodes(const BndList_bn& list, bool quiet);
    // "name: A, B\n" with oneLine, else "name:\nA\nB\n" (a tab separator
    // puts a tab in place of the colon part).
    void report(strin_hv& text, bool oneLine, const char* separator) const;
    // The nodeset as HTML table cells (names escaped).
    void reportHTML(FileStr& out, const char* cssClass, bool oneRow) const;

    // Gives a freshly copied node the memberships of its source, by mode.
    static void CopyNodesetsToNewNode(Bnode_bn* newNode, const Bnode_bn* sourceNode, int mode);
};

// A nodeset entering (9000) or leaving (9600) its net.  Under 9600 the record
// owns the nodeset and deletes it when it goes.
class undo_BnetNewNodeset : public UndoRecBN_bn {
public:
    nodeset_bn* nodeset;
    undo_BnetNewNodeset(int code, Bnet_bn& net, nodeset_bn* nodeset);
    ~undo_BnetNewNodeset() override;
    void undo() override;
};

// The members of a nodeset before a change (9100, 9200, 9300).
class undo_BnetSetNodeset : public UndoRecBN_bn {
public:
    nodeset_bn* nodeset;
    BndList_bn saved;
    // Takes over `members` when `take`, else copies them.
    undo_BnetSetNodeset(int code, Bnet_bn& net, nodeset_bn* nodeset, BndList_bn& members, bool take);
    ~undo_BnetSetNodeset() override;
    void undo() override;
};

// A nodeset's renaming (9022): each undo renames back and swaps the names.
class undo_BnetNodesetName : public UndoRecBN_bn {
public:
    char oldName[33] = {0};
    char newName[33] = {0};
    undo_BnetNodesetName(Bnet_bn& net, const char* newName, const char* oldName);
    void undo() override;
};

// The library's legal-name check for a nodeset name held as 8-bit text; a
// name that begins with the bytes FF FE is illegal (its bytes are not read
// as UTF-16).  `why` (at least 120 bytes) gets the reason when illegal.
bool IsLegalNodesetName(const char* name, char* why, int whySize);
// Whether the name is reserved for the library: it ends in "HV", or it is a
// category name with or without its colon.  False for null.
bool IsBuiltinNodesetName(const char* name);
// Whether the node is in the built-in category (colon optional); false for
// an unknown name.
bool IsNodeInCategory(const Bnode_bn* node, const char* name);
// A name beginning with ':' is a category; else whether the node is in the
// net's nodeset of that name.
bool IsMemberOfNodeset_ibn(const Bnode_bn* node, const char* name);
// Appends the nodes of `in` in the named nodeset or category.
void GetNodesInNodeset(BndList_bn& out, const char* name, const BndList_bn& in);
void GetNodesInCategory(BndList_bn& out, const char* name, const BndList_bn& in);
// Makes a user nodeset after checking its name (-2880, -2585, -2762); null
// when refused.
nodeset_bn* UserCreatesNodeset(const char* name, Bnet_bn* net);
// 0 added, 1 already a member, -3 refused (-2743 for a built-in name).
int AddNodeToNodeset_ibn(Bnode_bn* node, const char* name);
// 0 removed, 1 nothing to remove, -3 refused (-2744 for a built-in name).
int RemoveNodeFromNodeset_ibn(Bnode_bn* node, const char* name);
