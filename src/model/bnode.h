// Nodes of nets: a variable with its kind, links, relation, delay and
// persistence data, finding and calculated value, beliefs, documentation,
// user fields, listeners and the working fields of walks and kernels.
#pragma once
#include <cstdint>

#include "model/nodeops.h"
#include "model/undo.h"
#include "model/bnodes.h"
#include "model/docn.h"
#include "model/listeners.h"
#include "model/relation.h"
#include "tables/value.h"
#include "tables/variable.h"

struct exprn_hv;
class EqnConx_hv;
struct rept_hv;
struct ProbBound;
struct Clique_bn;
struct nodeset_bn;
class Discretizer;
class Vnode_hv;

inline constexpr uint16_t BNODE_TAG_bn = 38054;
inline constexpr int NAME_MAX_bn = 30;

enum NodeKindEN {
    UNKNOWN_KIND = 0, NATURE_NODE = 1, CONSTANT_NODE = 2, DECISION_NODE = 3, UTILITY_NODE = 4,
    DISCONNECTED_NODE = 5, ADVERSARY_NODE = 6
};

// Levels of change notes: what a change reaches, and so what it makes stale.
enum ChangeLevelEN {
    CHANGE_NONE = 0, CHANGE_DOCN = 1, CHANGE_FINDINGS = 2, CHANGE_KIND = 3, CHANGE_4 = 4, CHANGE_5 = 5,
    CHANGE_TABLES = 6, CHANGE_STRUCTURE = 7
};

struct Bnode_bn {
    uint16_t tag = 38275;
    bool intrans = true;              // being constructed
    bool deleted = false;             // removed from its net, kept for undo
    const void* stubHolder = nullptr; // a stub taken out of its net: the undo record that holds (and frees) it
    int stubPlace = -1;               // and its place in the net's node list then (-1: none)
    int hearing = 0;                  // its listeners are being called (or its removal is being announced):
                                      // it may not be removed until they return
    NodeKindEN kind = UNKNOWN_KIND;
    bool isaction = false;            // the finding was entered as an action
    void* userData = nullptr;
    UserFields userFields;
    ListenerList_bn listeners;
    int index = 0;                    // working index: position in a list being worked on
    Varbl_bn var;                     // name, states, levels ...
    Docn_hv docn;
    BndList_bn preds_self;            // parents then the node itself; owns the shared buffer
    BndList_bn preds;                 // views preds_self without its last entry
    BndList_bn succs;                 // children
    Reln_bn rel;
    exprn_hv** delayeqns = nullptr;   // parents x dimensions
    exprn_hv** persisteqns = nullptr; // one per dimension
    double* delays = nullptr;         // parents x dimensions
    double* persist = nullptr;        // one per dimension; unset entries are infinity
    double* position = nullptr;       // one per dimension
    vec_hv<nodeset_bn*> nodesets;
    Bnet_bn* net = nullptr;
    Bnet_bn* orignet = nullptr;       // the net the node was made or copied for
    bool isdef = false;               // a define node (template of a net file)
    BndList_bn inherits;              // the nodes whose fields it takes when read from a net file
    vec_hv<Vnode_hv*> vns;
    Valu2_bn finding;
    Varbl_bn* findvar;                // the variable the finding is read with
    Valu2_bn calcval;
    Varbl_bn* calcvar;
    float* beliefs = nullptr;
    float* utils = nullptr;
    Discretizer* discretizer = nullptr;
    int workint = 0;
    int state39 = -1;                 // scratch state of table kernels
    double value39 = 0;               // scratch real of table kernels
    float* pconfigs = nullptr;        // parent-configuration table
    BndList_bn scratch;
    int* fields = nullptr;            // per file-field status, 40 entries
    ProbBound* probbound = nullptr;
    BndList_bn mblanket;              // Markov blanket; count -1 when not computed
    void* triangdata = nullptr;
    int triangint = -1;
    Clique_bn* homecliq = nullptr;
    int index67 = 0;
    vec_hv<int> index67s;
    Bnode_bn* fromnd = nullptr;
    int fromlink = 0;
    int ballmarks = 0;
    double walkval = 0;
    void* beliefwork = nullptr;       // working pointer of belief updating
    int beliefsValid = 0;
    int64_t klabel = 2;
    int64_t klabel2 = 2;
    BnodesAPI parentsAPI;             // handed to the host by the link functions
    BnodesAPI childrenAPI;

    // A new node modelled on `prototype` (null: none), named `name` (copied,
    // at most 30 characters); numstates -1 keeps the prototype's, 0 makes it
    // continuous, n > 0 discrete with n states; kind 0 keeps the prototype's.
    // The node joins no net's list.
    Bnode_bn(const Bnode_bn* prototype, const char* name, int numstates, NodeKindEN kind);
    // A copy of `src` made for `net` (see the options in bnode.cpp).
    Bnode_bn(const Bnode_bn& src, Bnet_bn* net, int rename, bool parents, bool children, bool delay_equations,
             bool tables, NodesetXferEN nodesets, bool beliefs, bool visual, int state_names);
    ~Bnode_bn();
    Bnode_bn(const Bnode_bn&) = delete;
    Bnode_bn& operator=(const Bnode_bn&) = delete;

    const char* getName() const { return var.getName(); }
    int getNumStates() const { return var.numstates; }
    Bnet_bn* getNet() const { return net; }
    // The net for dimensions and labels: the net, else the origin net.
    Bnet_bn* getNetOrOrigin() const { return net ? net : orignet; }

    void swap(Bnode_bn& other);
    // Frees the link delays (an array per parent and dimension), as when the
    // node loses its parents; the count of parents they were for is its own.
    void dropLinkDelays_();
    void dupDelays_(const Bnode_bn& src, bool equations);
    void dupPersist_(const Bnode_bn& src, bool equations);
    int getMemUsed() const;
    void noteChange(ChangeLevelEN level, long time);
    bool isTitleDocnNode() const;
    bool isNoteDocnNode() const;
    bool isDocnNode() const { return isTitleDocnNode() || isNoteDocnNode(); }
    // Whether the finding holds a state, a real or a likelihood.
    bool hasFinding() const { return finding.isSet(); }

    // Appends a parent (before the node itself in preds_self).
    void addParent_(Bnode_bn* parent);
    // Re-derives `preds` from `preds_self` after the buffer changed.
    void syncPreds_();
    // After the parents changed from `oldpreds` to `newpreds`: leaves the
    // child lists of parents that stay as they are, drops the node from the
    // old ones that went and adds it once to the new ones (model/links.cpp).
    void adjustSuccsOfPreds_(const BndList_bn& oldpreds, const BndList_bn& newpreds);

    void addListener(ListenerFunc_bn callback, void* data, int filter) {
        AddListener(listeners, callback, data, filter);
    }
    int callUserCallbacks(int event, void* info);

    // ---- Setters (src/editing): compare, check as `check` says (a CheckEN),
    // record undo, store, note.  Texts and arrays handed over are new[] and
    // taken over unless the setter refuses (then they stay with the caller).
    rept_hv* setTitle(char* text);
    rept_hv* setComment(char* text);
    rept_hv* setAuthor(char* text);
    rept_hv* setUserData(void* data);
    rept_hv* setUserField(const char* name, const char* bytes, int length);
    rept_hv* setMeasure(VarMeasureEN measure, int check);
    rept_hv* setStateTitle(int state, char* text, int check);
    rept_hv* setStateComment(int state, char* text);
    rept_hv* setStateTitles(char** titles);
    rept_hv* setStateComments(char** comments);
    rept_hv* setStateNames(char** names, int check);
    rept_hv* setStateName(int state, char* name, int flags, int check);
    rept_hv* setName(const char* name, int check);
    rept_hv* setKind(NodeKindEN kind, int check);
    rept_hv* setDiscrete(VarDiscreteEN discrete, bool zeroThresholds, int check);
    // The whole state set: `names` (n entries) and `levels` (n state
    // numbers, or n + 1 thresholds) are taken over and may be null;
    // `stateMap` gives each old state its new index (read only); the second
    // map and the flag are not read.
    rept_hv* setStates(int numStates, char** names, double* levels, const int* stateMap, const int* stateMap2,
                       bool flag, int check);
    // Installs the tables of `reln` (handed over; copies go back when
    // `keepCopies`).
    rept_hv* setReln(Reln_bn& reln, bool keepCopies, int check);
    // Adds `amount` to the CPT entry of `states` (parents then the node),
    // making the CPT when there is none; -3 on failure.
    int incrProbEntry(const int* states, double amount);
    rept_hv* setProbsTable(float* probs, bool normalized, int check);
    rept_hv* setDeterminTable(int* table, int check);
    rept_hv* setRealTable(float* table, int check);
    rept_hv* clearTables();
    rept_hv* setExperTable(float* table, int check);
    rept_hv* setProbsEntry(const int* parentStates, const float* vec, bool normalized, int check);
    // setProbsEntry on a node that may have no CPT: one is built from its
    // function table, else made of undefined entries, first.
    rept_hv* setProbsEntry2(const int* parentStates, const float* vec, bool normalized, int check);
    rept_hv* setDeterminEntry(const int* parentStates, int state, int check);
    rept_hv* setRealEntry(const int* parentStates, double value, int check);
    rept_hv* setExperEntry(const int* parentStates, double value, int check);
    rept_hv* setEquation(char* text, EqnConx_hv* context, int mode, int check);
    // Gives the node a noisy-max relation built from `params` (NumCIParams
    // of them), leaving out no-effect rows when `condense` (equations/noisymax.cpp).
    rept_hv* makeIntoNoisyMax(const double* params, bool condense);
    // Gives the node a noisy-OR relation: the leak, then one probability per
    // parent in link order (equations/noisymax.cpp).
    rept_hv* makeIntoNoisyOr(const double* params);
    rept_hv* setLinkNames(char** names, int check);
    rept_hv* setLinkName(int index, char* name, int flags, int check);
    // Ends every table change: re-initialise the clique tables, invalidate
    // beliefs, retract calculated values, and (unless from an undo) note.
    void adjustForRelnChange(bool determinChanged, bool fromUndo);
    // Whether the node's changes are recorded now.
    bool recordsUndo() const;

    // ---- State edits (editing/stateedits.cpp): the node's tables, its
    // children's tables, finding, calculated value and beliefs follow.
    // Inserts `count` states before `first` (-1: after the last), named by
    // `names` (new[], taken over unless refused; may be null); new table
    // cells get `fill` (exactly 1: the default of each table).
    rept_hv* addStates(int first, char* names, int count, float fill, int check);
    // Removes a state (for a continuous node, the threshold with that index).
    rept_hv* removeState(int state, int check);
    // Old state i goes to order[i] (read only).  `rec` is the record being
    // run back (null from every other caller).
    rept_hv* reorderStates(const int* order, int check, UndoRecBN_bn* rec);
    // Replaces all levels (new[], taken over unless refused; may be null).
    rept_hv* setLevels(double* levels, int check);
    rept_hv* setLevel(int state, double value, int check);
    bool prepareForStatesChanging(bool keepBeliefs, bool keepJuncTree);
    void postpareForStatesChanging(ChangeLevelEN level, int shapeKind, UndoRecBN_bn* rec, bool fromUndo);
    // ---- Links and parents (src/editing/linkedits.cpp).  Cycle and duplicate
    // modes: 0 no check, 1 warn and go on, 2 refuse with an error.
    // A stub is a disconnected node standing in one parent position.
    bool isStub() const { return kind == DISCONNECTED_NODE; }
    // Gives the node the parents of `newpreds` (its storage is taken over;
    // the list is left empty) and reshapes the relation.  `reorder` (may be
    // null; taken over) gives each old parent its new position or -1.
    // NoReq_rept_hv when nothing changes, an error report when refused
    // (nothing changed), else success.
    rept_hv* changePreds(BndList_bn& newpreds, vec_hv<int>* reorder, bool dropTables, int cycleMode, int dupMode,
                         bool keepElimOrder);
    // Replaces parents position by position keeping the tables; a null entry
    // puts in a stub for the old parent.  `newpreds` must have the old
    // length and is left empty.
    rept_hv* switchPreds(BndList_bn& newpreds, int cycleMode, int dupMode, bool stubTables, bool keepLinks);
    // Removes every link into this node from the listed nodes.
    rept_hv* removeLinksFrom(const BndList_bn& nodes);
    rept_hv* removeLinksFrom(Bnode_bn* node);
    // A new stub for this node (model/stubs.cpp): same variable, kind
    // DISCONNECTED, titled with this node's name; with `useBeliefs` its
    // table is this node's beliefs when defined; with `install` it joins
    // `net`.
    Bnode_bn* newStubFor(Bnet_bn* net, bool useBeliefs, bool install) const;
    // ---- Delays and persistence (src/editing/delays.cpp): the arrays are
    // taken over; `numDims` must be 1, or 0 with a null array.
    rept_hv* setLinkDelays(exprn_hv** delays, int numDims);
    rept_hv* setPersist(exprn_hv** persist, int numDims);
    // ---- Findings (src/inference/findings.cpp): `add` combines with the
    // finding already there (refusing what contradicts it), otherwise the
    // finding is replaced; `check` is a CheckEN.
    rept_hv* enterFinding(int state, bool add, int check);
    rept_hv* enterReal(double value, bool add, int check);
    // Takes the vector over (new[]): kept as the finding or freed.
    rept_hv* enterLikeli(float* likelihood, bool add, int check);
    rept_hv* enterLikeliConst(const float* likelihood, bool add);
    rept_hv* enterValue(const Valu2_bn& value, bool add, int check);
    rept_hv* retractFindings();
    // Actions (src/inference/actions.cpp): findings entered by intervention,
    // the node first cut off from its parents (stubs in their place); -3
    // ends an action, reconnecting the parents.  Each is one undo group.
    rept_hv* enterAction(int state, int check);
    rept_hv* enterActionReal(double value, int check);
    // A randomised action: the node's distribution becomes `probs`.
    rept_hv* enterActionCalib(const float* probs, int check);
    void adjustForEvidBefore_(bool add);
    void adjustForEvidAfter_(const float* likelihood, bool add, bool noAutoUpdate);

private:
    int numDimensions() const;
    void freeOwned_();
};

const char* GetBnodeName(const Bnode_bn& node);
const char* GetEqnOfNode(const Bnode_bn& node);
bool IsBnodeIntrans(const Bnode_bn& node);

// Prototypes of nodes made by the interface and from case files.
extern Bnode_bn* NewApiNodeModel;
extern Bnode_bn* BnodeModelAddFromCases_bn;
