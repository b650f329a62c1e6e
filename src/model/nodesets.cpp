// Nodesets (see nodesets.h): the object, its life in the net with its undo
// records, membership, the built-in categories and the reports.
#include "model/nodesets.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <string_view>
#include <unordered_set>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "textio/FileStr.h"
#include "model/visualhooks.h"

// Keeps a membership in two places, the nodeset's member list and the node's own nodeset list, and
// changes both together while the nodeset is installed. Edits made with undo recording on first
// leave a record holding the old members, the old name or the nodeset itself. Undoing exchanges
// the saved state with the present one, so undoing the same record again redoes the change.
// Categories have no stored members: a name becomes an index into this table, and that index picks
// a test on the node's present state, so the table's order and the switch in InCategory must
// agree.
const char* const NodesetCategoryNames[NUM_NODESET_CATEGORIES] = {
    ":LikelihoodFinding", ":Finding", ":Deterministic", ":Boolean",  ":TwoState",       ":Discrete",
    ":Continuous",        ":Nature",  ":Title",         ":Documentation", ":ConstantValue", ":Constant",
    ":DecisionSolved",    ":Decision", ":Adversary",    ":Utility",  ":Equation",       ":TableIncomplete",
    ":HasTable",          ":Parentless", ":Childless",  ":Node"};

namespace {

// Exchanges array, count and capacity together, so nothing is allocated and ownership of each
// array moves with its pointer.
void SwapLists(BndList_bn& a, BndList_bn& b) {
    std::swap(a.arr, b.arr);
    std::swap(a.N, b.N);
    std::swap(a.cap, b.cap);
}

// Compares addresses, not names, in a walk over the list.
bool Lists(const vec_hv<nodeset_bn*>& sets, const nodeset_bn* ns) {
    for (const nodeset_bn* s : sets)
        if (s == ns) return true;
    return false;
}

// Whether a real value is known (the undefined value is a bit pattern).
bool IsDefinedReal(double x) { return std::memcmp(&x, &UndefDbl_hv, sizeof x) != 0; }

// A negative state does not count, nor does a finding for which isValuU() holds, whatever its
// state field reads.
bool FindingHasState(const Valu2_bn& v) { return !v.isValuU() && v.state >= 0; }

// ---- The categories ----

bool IsTableIncomplete(const Bnode_bn& nd) {
    // These kinds are judged by the relation's own completeness test, utility nodes by scanning
    // their real table below.
    if (nd.kind == NATURE_NODE || nd.kind == DISCONNECTED_NODE) return !nd.rel.isTableAllPresent();
    if (nd.kind != UTILITY_NODE) return false;
    // A utility node with no real table at all counts as incomplete.
    if (!nd.rel.determinv) return true;
    // There is one entry for each parent configuration: parents of 2 and 3 states give 6, and a
    // single undefined entry is enough.
    const int n = nd.rel.numConfigs();
    for (int i = 0; i < n; ++i)
        if (nd.rel.determinv[i] == UndefFloat_hv) return true;
    return false;
}

bool IsDecisionSolved(const Bnode_bn& nd) {
    if (nd.kind != DECISION_NODE) return false;
    // A finding settles the decision by itself, before its tables are looked at.
    if (FindingHasState(nd.finding) || IsDefinedReal(nd.finding.real)) return true;
    const Reln_bn& r = nd.rel;
    // Only the first entry is looked at, and the count test guards that read. An undefined first
    // entry does not end the matter: the tests below can still answer true.
    if (r.determin && r.numConfigs() > 0 && r.determin[0] != UNDEF_STATE) return true;
    return r.hasCPT() || r.determinv || (r.eqntext && r.eqntext[0]);
}

bool HasBooleanStates(const Bnode_bn& nd) {
    if (nd.getNumStates() != 2) return false;
    char** names = nd.var.statenames;
    // Both null and the UNDEF_PTR marker stand for no names, and the marker must not be followed
    // as a pointer.
    if (!names || (void*)names == UNDEF_PTR) return false;
    return IsBoolStateNames_bn(names, nullptr);
}

// Takes an index from CategoryIndex, so the -1 of an unknown name falls to the default and gives
// false. Categories overlap: a node with two states named as a Boolean is in cases 3, 4 and 21 at
// once.
bool InCategory(const Bnode_bn& nd, int which) {
    const Valu2_bn& f = nd.finding;
    switch (which) {
        // Holds only while no state is entered. Case 1 also accepts likelihoods, so whatever is in
        // this category is in that one too.
        case 0: return f.hasLikeli() && f.state == UNDEF_STATE;
        case 1: return FindingHasState(f) || IsDefinedReal(f.real) || f.hasLikeli();
        // The cast lets a non-const member be called through a const node.
        case 2: return const_cast<Reln_bn&>(nd.rel).isDetermin();
        case 3: return HasBooleanStates(nd);
        case 4: return nd.getNumStates() == 2;
        case 5: return nd.var.discrete == DISCRETE_VAR;
        case 6: return nd.var.discrete == CONTINUOUS_VAR;
        case 7: return nd.kind == NATURE_NODE;
        case 8: return nd.isTitleDocnNode();
        case 9: return nd.kind == CONSTANT_NODE && (nd.isTitleDocnNode() || nd.isNoteDocnNode());
        // A constant without a known value fails here but still passes case 11.
        case 10: return nd.kind == CONSTANT_NODE && (FindingHasState(f) || IsDefinedReal(f.real));
        case 11: return nd.kind == CONSTANT_NODE;
        case 12: return IsDecisionSolved(nd);
        case 13: return nd.kind == DECISION_NODE;
        case 14: return nd.kind == ADVERSARY_NODE;
        case 15: return nd.kind == UTILITY_NODE;
        // An empty equation text counts here, whereas IsDecisionSolved asks for a non-empty one.
        case 16: return nd.rel.eqntext != nullptr;
        case 17: return IsTableIncomplete(nd);
        case 18: return nd.rel.hasCPT() || nd.rel.determin || nd.rel.determinv;
        // Constant nodes are left out here and in case 20, even though they may have no links.
        case 19: return nd.preds.num() == 0 && nd.kind != CONSTANT_NODE;
        case 20: return nd.succs.num() == 0 && nd.kind != CONSTANT_NODE;
        case 21: return true;
        default: return false;
    }
}

// Skips one leading colon in the given name and the colon of each table entry, so ":Nature" and
// "Nature" both give 7. The comparison is exact, with case, and no match gives -1.
int CategoryIndex(const char* name) {
    if (!name) return -1;
    if (name[0] == ':') ++name;
    for (int i = 0; i < NUM_NODESET_CATEGORIES; ++i)
        if (std::strcmp(NodesetCategoryNames[i] + 1, name) == 0) return i;
    return -1;
}

// Text written escaped for HTML whatever the writer's mode.
void AddEscaped(FileStr& out, const char* text) {
    const int32_t mode = out.mode;
    out.mode = HTML_FILESTR_MODE;
    try {
        out < text;
    } catch (...) {
        // The mode goes back before the exception leaves; otherwise later markup sent through the
        // same writer would still be under the HTML mode.
        out.mode = mode;
        throw;
    }
    out.mode = mode;
}

}  // namespace

// ---- The object ------------------------------------------------------------------------------

nodeset_bn::nodeset_bn(const char* nm, Bnet_bn* owner) : BaseObj_hv(NODESET_TYPE, nm), net(owner) {}

nodeset_bn::nodeset_bn(const nodeset_bn& source, const char* nm, Bnet_bn* owner, bool copyMembers)
    : BaseObj_hv(NODESET_TYPE, nm), net(owner) {
    if (!copyMembers) return;
    try {
        // Within one net the members are the very same nodes, so their pointers can be copied as
        // they stand.
        if (source.net == owner) {
            members.copy(source.members);
        } else if (owner) {
            // The same-named nodes of this net; a member with none is left out.
            for (const Bnode_bn* m : source.members) {
                Bnode_bn* mine = m ? owner->findNodeNamed(m->getName()) : nullptr;
                // The indexOf test keeps the rule that a node is a member once.
                if (mine && members.indexOf(mine) < 0) members.add(mine);
            }
        }
    } catch (...) {
        // The destructor body does not run for an object whose constructor threw, so the array is
        // released here.
        members.freeArr();
        throw;
    }
}

// The order matters: uninstall() walks the members to take the nodeset out of their lists, so the
// array may go only afterwards.
nodeset_bn::~nodeset_bn() {
    uninstall();
    members.freeArr();
    tag = DELETED_TAG_hv;
}

// Looks in the node's list, not in members, so the answer is false for a nodeset that is not
// installed even when it still holds the node.
bool nodeset_bn::isMember(const Bnode_bn* node) const { return node && Lists(node->nodesets, this); }

// Needs a non-null net, and does nothing when already installed.
void nodeset_bn::install() {
    if (installed) return;
    // Room first, so that a failure leaves nothing half listed; by the
    // growth rule, so that installing many nodesets one by one does not copy
    // the lists each time.
    for (Bnode_bn* m : members)
        if (m->nodesets.num() == m->nodesets.capacity()) m->nodesets.reallocX_(1);
    if (net->nodesets.num() == net->nodesets.capacity()) net->nodesets.reallocX_(1);
    // One free place in each list is enough because a node is a member only once.
    for (Bnode_bn* m : members) m->nodesets.add(this);
    net->nodesets.add(this);
    installed = true;
}

// The members stay, so that install() can later list the nodeset in the same nodes again.
void nodeset_bn::uninstall() {
    if (!installed) return;
    for (Bnode_bn* m : members) m->nodesets.removeOne(this);
    net->nodesets.removeOne(this);
    installed = false;
}

void nodeset_bn::setNodes(BndList_bn& list, bool restoring) {
    // The record copies the old members, so it must be made before the exchange below.
    if (!restoring && net->recordsUndo())
        NewUndoRec<undo_BnetSetNodeset>(NODESET_DEFINE_CODE, *net, this, members, false);
    BndList_bn old;
    // After these two swaps old holds the previous members, members holds the new ones and list is
    // empty, all without allocating.
    SwapLists(old, members);
    SwapLists(members, list);
    if (installed) {
        // Leaving comes before joining, so a node in both sets ends up listed once. Going from A,
        // B to B, C, A loses the nodeset, B loses and regains it, and C gains it.
        for (Bnode_bn* m : old) m->nodesets.removeOne(this);
        for (Bnode_bn* m : members) m->nodesets.add(this);
    }
    if (restoring) {
        // The caller gets the previous members back, which is what lets an undo record serve for
        // the redo.
        SwapLists(list, old);
    } else {
        // The array can go because any undo record made above has its own copy.
        old.freeArr();
        if (!net->building) net->noteChange(CHANGE_DOCN, 0);
    }
}

int nodeset_bn::addNodes(const BndList_bn& list, bool quiet) {
    if (!quiet && net->recordsUndo()) NewUndoRec<undo_BnetSetNodeset>(NODESET_ADD_CODE, *net, this, members, false);
    // A fresh label marks the present members, so the test in the loop is one comparison instead
    // of a search. With members A, B and a list of B, C, C, B is skipped, the first C is added and
    // labelled, the second C is skipped, and the result is 1.
    const int64_t label = net->newKlabel();
    for (Bnode_bn* m : members) m->klabel = label;
    int added = 0;
    for (Bnode_bn* node : list) {
        // A node of another net would outlive its place here.
        if (!node || node->net != net || node->klabel == label) continue;
        members.add(node);
        if (installed) node->nodesets.add(this);
        node->klabel = label;
        ++added;
    }
    if (added > 0 && !quiet) net->noteChange(CHANGE_DOCN, 0);
    return added;
}

int nodeset_bn::removeNodes(const BndList_bn& list, bool quiet) {
    if (!quiet && net->recordsUndo())
        NewUndoRec<undo_BnetSetNodeset>(NODESET_REMOVE_CODE, *net, this, members, false);
    // Here the label marks the nodes to take out. Nodes in the list that are not members get it
    // too, without effect.
    const int64_t label = net->newKlabel();
    for (Bnode_bn* node : list)
        if (node) node->klabel = label;
    int kept = 0;
    for (int i = 0; i < members.num(); ++i) {
        Bnode_bn* m = members[i];
        if (m->klabel == label) {
            if (installed) m->nodesets.removeOne(this);
        } else {
            // Closes the gaps in place and keeps the joining order. Removing B and D from A, B, C,
            // D writes A to place 0 and C to place 1, and the count then drops to 2.
            members[kept++] = m;
        }
    }
    const int removed = members.num() - kept;
    // Only the count shrinks; the array keeps its capacity.
    members.N = kept;
    if (removed > 0 && !quiet) net->noteChange(CHANGE_DOCN, 0);
    return removed;
}

void nodeset_bn::report(strin_hv& text, bool oneLine, const char* separator) const {
    text.add(name ? name : "");
    // With a tab separator and oneLine, nodeset S with members A and B reads S, tab, A, tab, B,
    // newline.
    if (separator && separator[0] == '\t') text.addch(oneLine ? '\t' : '\n');
    else text.add(oneLine ? ": " : ":\n");
    for (int i = 0; i < members.num(); ++i) {
        if (i > 0) {
            // Outside oneLine the separator is not used between names; with oneLine and a null
            // separator the names run together.
            if (!oneLine) text.addch('\n');
            else if (separator) text.add(separator);
        }
        if (members[i]) text.add(members[i]->getName());
    }
    text.addch('\n');
}

// Markup goes out through add and names through AddEscaped. With oneRow the nodeset's name and
// each member get a cell of their own; otherwise one cell holds them all, parted by newlines.
void nodeset_bn::reportHTML(FileStr& out, const char* cssClass, bool oneRow) const {
    out.add("<td class=\"");
    // The class is the given text with "Header" after it, so a null cssClass gives "tableHeader".
    AddEscaped(out, cssClass ? cssClass : "table");
    out.add("Header\" style=\"border-right:solid black 1px; border-bottom:none\">");
    AddEscaped(out, name ? name : "");
    if (oneRow) out.add("</td><td>");
    else out.addch('\n');
    for (int i = 0; i < members.num(); ++i) {
        if (i > 0) {
            if (oneRow) out.add("</td><td>");
            else out.addch('\n');
        }
        if (members[i]) AddEscaped(out, members[i]->getName());
    }
    // Closes whichever cell is still open, the last member's or the single one.
    out.add("</td>");
}

// A mode below 2 copies nothing. Between nets, mode 2 uses only nodesets the new node's net
// already has by name, and a higher mode creates the missing ones.
void nodeset_bn::CopyNodesetsToNewNode(Bnode_bn* newNode, const Bnode_bn* source, int mode) {
    if (!newNode || !source || !newNode->net || !source->net || mode < 2) return;
    Bnet_bn* net = newNode->net;
    vec_hv<nodeset_bn*> sets;
    if (source->net == net) {
        for (nodeset_bn* ns : source->nodesets) sets.add(ns);
    } else {
        for (nodeset_bn* theirs : source->nodesets) {
            nodeset_bn* mine = net->findNodesetNamed(theirs->name);
            if (!mine) {
                if (mode == 2) continue;
                const NodesetStyle* style = nullptr;
                // The style comes from the source net's first visual net, and stays null when
                // there is none or no hook is registered.
                if (source->net->vnets.num() > 0 && source->net->vnets[0] && VisualHooks.nodesetStyleOf)
                    style = VisualHooks.nodesetStyleOf(*source->net, theirs->name);
                // Made without members: the source's members belong to another net, and the loop
                // below adds just the new node.
                mine = net->newNodeset(theirs->name, style, theirs, false);
            }
            if (!Lists(sets, mine)) sets.add(mine);
        }
    }
    for (nodeset_bn* ns : sets) {
        // Skipping nodesets that already list the node makes a repeated call harmless to the
        // once-only rule.
        if (!ns->installed || Lists(newNode->nodesets, ns)) continue;
        if (net->recordsUndo()) NewUndoRec<undo_BnetSetNodeset>(NODESET_ADD_CODE, *net, ns, ns->members, false);
        // Both sides are updated by hand to keep the two lists in step; unlike addNodes, this loop
        // notes no change.
        ns->members.add(newNode);
        newNode->nodesets.add(ns);
    }
}

// ---- Undo records ------------------------------------------------------------------------------

undo_BnetNewNodeset::undo_BnetNewNodeset(int cd, Bnet_bn& n, nodeset_bn* ns)
    : UndoRecBN_bn(cd, n.undoer, &n, nullptr), nodeset(ns) {
    // A deletion record also accounts for the nodeset it holds, at 8 bytes a member slot: a
    // capacity of 10 gives 120 + 72 + 80 = 272.
    memsize = cd == NODESET_NEW_CODE ? 120 : 120 + 72 + 8LL * ns->members.capacity();
}

undo_BnetNewNodeset::~undo_BnetNewNodeset() {
    // Out of the net, the nodeset is this record's.
    if (code == NODESET_DELETE_CODE && nodeset && !nodeset->installed) delete nodeset;
}

// The code tells what the record would reverse next. Undoing a creation takes the nodeset out and
// turns the record into a deletion, which makes it the owner; undoing again reinstalls it and
// gives ownership back to the net.
void undo_BnetNewNodeset::undo() {
    if (code == NODESET_NEW_CODE) {
        nodeset->uninstall();
        code = NODESET_DELETE_CODE;
    } else {
        nodeset->install();
        code = NODESET_NEW_CODE;
    }
    // The style records gathered by addNodeset or removeNodeset are reversed along with the
    // nodeset's own move.
    for (int age = vnStuff.num() - 1; age >= 0; --age) vnStuff.at(age)->undo();
}

undo_BnetSetNodeset::undo_BnetSetNodeset(int cd, Bnet_bn& n, nodeset_bn* ns, BndList_bn& list, bool take)
    : UndoRecBN_bn(cd, n.undoer, &n, nullptr), nodeset(ns) {
    // Taking swaps with the still empty saved list, so the caller's list is left empty.
    if (take) SwapLists(saved, list);
    else saved.copy(list);
    memsize = 136 + 8LL * saved.capacity();
}

undo_BnetSetNodeset::~undo_BnetSetNodeset() { saved.freeArr(); }

// Exchanges saved and the members: with A, B saved and A, B, C present, the nodeset returns to A,
// B and the record then holds A, B, C for the redo.
void undo_BnetSetNodeset::undo() { nodeset->setNodes(saved, true); }

undo_BnetNodesetName::undo_BnetNodesetName(Bnet_bn& n, const char* nw, const char* old)
    : UndoRecBN_bn(NODESET_RENAME_CODE, n.undoer, &n, nullptr) {
    // The names are copied into the record, so it does not depend on strings that the renaming may
    // replace. A null name is kept as an empty one.
    Snprintf8_hv(oldName, sizeof oldName, "%s", old ? old : "");
    Snprintf8_hv(newName, sizeof newName, "%s", nw ? nw : "");
    memsize = 192;
}

void undo_BnetNodesetName::undo() {
    // Passing itself as the record stops setNodesetName from making another one.
    net->setNodesetName(oldName, newName, this);
    // After renaming A to B, the first undo renames B to A; this swap then makes the next one
    // rename A to B.
    char keep[sizeof newName];
    Snprintf8_hv(keep, sizeof keep, "%s", oldName);
    Snprintf8_hv(oldName, sizeof oldName, "%s", newName);
    Snprintf8_hv(newName, sizeof newName, "%s", keep);
}

// ---- The net's nodesets ----------------------------------------------------------------------

nodeset_bn* Bnet_bn::newNodeset(const char* nm, const NodesetStyle* style, const nodeset_bn* source,
                                bool copyMembers) {
    nodeset_bn* ns = source ? new nodeset_bn(*source, nm, this, copyMembers) : new nodeset_bn(nm, this);
    try {
        addNodeset(ns, style);
    } catch (...) {
        // Once installed, the nodeset is listed by the net and its members, so deleting it is
        // right only when the failure came earlier.
        if (!ns->installed) delete ns;
        throw;
    }
    return ns;
}

// Makes the record before install(), so a failure to make it leaves the net unchanged.
void Bnet_bn::addNodeset(nodeset_bn* ns, const NodesetStyle* style) {
    undo_BnetNewNodeset* rec = recordsUndo() ? NewUndoRec<undo_BnetNewNodeset>(NODESET_NEW_CODE, *this, ns) : nullptr;
    ns->install();
    if (style && VisualHooks.addNodesetStyle)
        for (Vnet_hv* vn : vnets) {
            if (!vn) continue;
            UndoRec_hv* sub = nullptr;
            VisualHooks.addNodesetStyle(*vn, ns->name, style, rec ? &sub : nullptr);
            // A record that could not be attached to rec has no other owner and is deleted here.
            if (sub && !PushVNStuff(rec, sub)) delete sub;
        }
    noteChange(CHANGE_DOCN, 0);
}

// Returns whether an undo record took the nodeset over. When false follows an actual removal, the
// object is out of the net and nothing here deletes it.
bool Bnet_bn::removeNodeset(nodeset_bn* ns) {
    if (!ns || !ns->installed) return false;
    undo_BnetNewNodeset* rec =
        recordsUndo() ? NewUndoRec<undo_BnetNewNodeset>(NODESET_DELETE_CODE, *this, ns) : nullptr;
    ns->uninstall();
    for (Vnet_hv* vn : vnets) {
        if (!vn || !VisualHooks.removeNodesetStyle) continue;
        UndoRec_hv* sub = nullptr;
        VisualHooks.removeNodesetStyle(*vn, ns->name, rec ? &sub : nullptr);
        if (sub && !PushVNStuff(rec, sub)) delete sub;
    }
    noteChange(CHANGE_DOCN, 0);
    return rec != nullptr;
}

nodeset_bn* Bnet_bn::findNodesetNamed(const char* nm) const {
    if (!nm) return nullptr;
    for (nodeset_bn* ns : nodesets)
        if (ns && ns->name && std::strcmp(ns->name, nm) == 0) return ns;
    return nullptr;
}

// For a name inside a longer text. The last test rejects longer nodesets: "Ris" with length 3
// matches the start of "Risk", but the character at 3 is 'k' and not the end.
nodeset_bn* Bnet_bn::findNodesetNamed(const char* nm, int length) const {
    if (!nm || length < 0) return nullptr;
    for (nodeset_bn* ns : nodesets)
        if (ns && ns->name && std::strncmp(ns->name, nm, (size_t)length) == 0 && ns->name[length] == 0) return ns;
    return nullptr;
}

// Lets a caller recognise the nodesets touching the list by their klabel, each once however many
// nodes share it. The label should be a fresh one, since older marks are not cleared.
int64_t Bnet_bn::labelNodesetsContaining(const BndList_bn& list, int64_t label) {
    for (Bnode_bn* node : list)
        if (node)
            for (nodeset_bn* ns : node->nodesets) ns->klabel = label;
    return label;
}

// With rec given, as from an undo, no new record is made. The visual nets are told of the new name
// even when the net has no nodeset called oldName.
rept_hv* Bnet_bn::setNodesetName(const char* newName, const char* oldName, UndoRec_hv* rec) {
    if (!rec && recordsUndo()) NewUndoRec<undo_BnetNodesetName>(*this, newName, oldName);
    nodeset_bn* ns = findNodesetNamed(oldName);
    for (Vnet_hv* vn : vnets)
        if (vn && VisualHooks.renameNodesetStyle) VisualHooks.renameNodesetStyle(*vn, newName, oldName);
    if (ns) ns->setName(newName, false);
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// The text belongs to the net and lasts until a call that builds a different one. Names from the
// visual net come first, then the net's remaining nodesets, then the remaining categories.
const char* Bnet_bn::getAllNodesets(bool includeBuiltin, Vnet_hv* vnet) {
    vec_hv<const char*> names;
    if (!vnet && vnets.num() > 0) vnet = vnets[0];
    if (vnet && VisualHooks.listNodesetStyles) VisualHooks.listNodesetStyles(*vnet, includeBuiltin, names);
    // Each name once, found by a set of the names listed so far (a net of
    // many nodesets must not compare every pair).
    std::unordered_set<std::string_view> seen;
    // The set holds views of the names, not copies, so those strings must stay put until the end
    // of the function.
    for (const char* n : names) seen.insert(n);
    auto add = [&](const char* nm) {
        if (seen.insert(nm).second) names.add(nm);
    };
    for (nodeset_bn* ns : nodesets)
        if (ns && ns->name) add(ns->name);
    if (includeBuiltin)
        for (const char* cat : NodesetCategoryNames) add(cat + 1);
    strin_hv text;
    for (int i = 0; i < names.num(); ++i) {
        if (i > 0) text.addch(',');
        if (IsBuiltinNodesetName(names[i])) text.addch(':');
        text.add(names[i]);
    }
    const char* made = text.getCStr();
    // An unchanged text keeps its old address, so a pointer handed out earlier stays good.
    if (nodesetListText && std::strcmp(nodesetListText, made) == 0) return nodesetListText;
    // Copied before the old text is deleted, so a failed allocation leaves the old one in place.
    char* kept = NewStrCopy_hv(made);
    delete[] nodesetListText;
    nodesetListText = kept;
    return nodesetListText;
}

// ---- Names, categories and membership --------------------------------------------------------

bool IsLegalNodesetName(const char* name, char* why, int whySize) {
    // The check reads a text that begins FF FE as UTF-16; a nodeset name is
    // 8-bit text here (a marked host text was collapsed before), so those
    // bytes are the name's own characters and make it illegal.
    if (name && (unsigned char)name[0] == 0xFF && (unsigned char)name[1] == 0xFE) {
        // The 255 reported is the first byte, FF. A caller that wants only the answer can pass a
        // null why.
        if (why && whySize > 0)
            Snprintf8_hv(why, (size_t)whySize, "it contains an illegal character (ascii code %u)", 255u);
        return false;
    }
    return IsLegalName_hv(name, false, why, whySize);
}

bool IsBuiltinNodesetName(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    // The ending is matched with case, so "PathHV" and "HV" itself are reserved but "PathHv" is
    // not.
    if (n >= 2 && name[n - 2] == 'H' && name[n - 1] == 'V') return true;
    return CategoryIndex(name) >= 0;
}

bool IsNodeInCategory(const Bnode_bn* node, const char* name) {
    const int which = CategoryIndex(name);
    return node && which >= 0 && InCategory(*node, which);
}

bool IsMemberOfNodeset_ibn(const Bnode_bn* node, const char* name) {
    if (!node || !name) return false;
    // Only the colon selects a category here: plain "Nature" is looked up as a nodeset of the net.
    if (name[0] == ':') return IsNodeInCategory(node, name);
    const nodeset_bn* ns = node->net ? node->net->findNodesetNamed(name) : nullptr;
    return ns && Lists(node->nodesets, ns);
}

void GetNodesInNodeset(BndList_bn& out, const char* name, const BndList_bn& in) {
    if (in.num() <= 0 || !in[0] || !in[0]->net) return;
    Bnet_bn* net = in[0]->net;
    // Compares the addresses of the lists. When in is the net's own node list, a nodeset's members
    // can be appended without testing each node; they then come in joining order, not in the order
    // of in.
    const bool whole = &in == &net->nodes || &in == &net->nodesAPI.nodes;
    if (whole && name && name[0] != ':') {
        if (const nodeset_bn* ns = net->findNodesetNamed(name)) out.add(ns->members.arr, ns->members.num());
        return;
    }
    for (Bnode_bn* node : in)
        if (node && IsMemberOfNodeset_ibn(node, name)) out.add(node);
}

// The colon is optional here, unlike in GetNodesInNodeset, where a name without one means a
// nodeset.
void GetNodesInCategory(BndList_bn& out, const char* name, const BndList_bn& in) {
    for (Bnode_bn* node : in)
        if (node && IsNodeInCategory(node, name)) out.add(node);
}

// Does not look for an existing nodeset of that name; AddNodeToNodeset_ibn calls it only after
// finding none.
nodeset_bn* UserCreatesNodeset(const char* name, Bnet_bn* net) {
    char why[LEGAL_NAME_MESG_LEN + 8] = "";
    if (!IsLegalNodesetName(name, why, sizeof why)) {
        newerr_hv(-2880, "'%s' can't be the name of a >-Nodeset, because %s", name ? name : "(null)", why);
        return nullptr;
    }
    const size_t n = std::strlen(name);
    // Tested ahead of IsBuiltinNodesetName, which would accept this ending too, so that it gets
    // its own message: "PathHV" gives -2585 and "Nature" gives -2762.
    if (n >= 2 && name[n - 2] == 'H' && name[n - 1] == 'V') {
        newerr_hv(-2585, "you can't create a >-Nodeset named '%s', because that ends in 'HV' (reserved for >-Jovira)",
                  name);
        return nullptr;
    }
    if (IsBuiltinNodesetName(name)) {
        newerr_hv(-2762,
                  "you can't create a >-Nodeset named '%s', because it is already the name of a built-in >-Nodeset",
                  name);
        return nullptr;
    }
    return net->newNodeset(name, VisualHooks.defaultNewNodesetStyle, nullptr, true);
}

int AddNodeToNodeset_ibn(Bnode_bn* node, const char* name) {
    if (!node || !node->net) return -3;
    // A nodeset made for the node and the node put in it are one step.
    OneUndoStep step(node->net);
    nodeset_bn* ns = node->net->findNodesetNamed(name);
    if (ns && ns->isMember(node)) return 1;
    if (!ns) {
        // Checked before creating, so a built-in name is reported as a failure to add (-2743) and
        // not as a failure to create.
        if (IsBuiltinNodesetName(name)) {
            newerr_hv(-2743, "couldn't add >-node to >-nodeset '%s', since it is a built-in system-defined >-nodeset",
                      name);
            return -3;
        }
        ns = UserCreatesNodeset(name, node->net);
        if (!ns) return -3;
    }
    BndList_bn one;
    one.add(node);
    ns->addNodes(one, false);
    return 0;
}

int RemoveNodeFromNodeset_ibn(Bnode_bn* node, const char* name) {
    if (!node || !node->net) return -3;
    nodeset_bn* ns = node->net->findNodesetNamed(name);
    if (ns) {
        if (!ns->isMember(node)) return 1;
        BndList_bn one;
        one.add(node);
        ns->removeNodes(one, false);
        return 0;
    }
    // Reached only when the net has no nodeset of that name. An unknown ordinary name then counts
    // as nothing to remove.
    if (IsBuiltinNodesetName(name)) {
        newerr_hv(-2744, "couldn't remove >-node from >-nodeset '%s', since it is a built-in system-defined >-nodeset",
                  name);
        return -3;
    }
    return 1;
}
