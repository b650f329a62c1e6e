// Nets: the object that owns nodes and everything hanging off them, the list
// of all open nets, exposure to the host's listeners, change notes, the
// cached node lists by kind and the traversal-label counters.
#pragma once
#include <cstdint>

#include "model/nodeops.h"
#include "model/undo.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/docn.h"
#include "model/listeners.h"
#include "model/modelkinds.h"
#include "tables/multiarray.h"

struct Enviro_hv;
struct Mutex_hv;
struct RandGen_hv;
class HashTable_hv;
class PasswordKey;
class EqnConx_hv;
struct Caseset;
struct icase2_bn;
struct Cache;
struct JointTable_bn;
class Sampler;
class Vnet_hv;
struct NodesetStyle;
class GraphIndex_bn;
class NameIndex_bn;
class NameHints_bn;

inline constexpr uint16_t BNET_TAG_bn = 38053;
inline constexpr int NUM_NODELIST_KINDS_bn = 15;
inline constexpr int JS_NONE = 0, JS_TREE = 1, TABLES_ALLOC_JS = 2, JS_INITIALIZED = 3, JS_EVIDENCE = 4,
                     JS_PROPAGATED = 5;

struct Bnet_bn {
    uint16_t tag = 38275;
    char name[NAME_MAX_bn + 1] = {0};
    Enviro_hv* env = nullptr;
    Mutex_hv* mutex = nullptr;              // the net's own recursive mutex
    BndList_bn nodes;                       // owned nodes, in the net's order
    bool nodelistsReset = false;            // cached lists marked stale since the node list last changed
    BndList_bn nodelists[NUM_NODELIST_KINDS_bn];   // by kind 1-15 (index kind-1); count -1 when stale
    char* filename = nullptr;               // owned
    PasswordKey* password = nullptr;        // owned
    bool exposed = false;                   // the host has been told of the net
    int hearing = 0;                        // listeners of the net or its nodes are being called: it may not
                                            // be deleted until they return
    bool autocompile = false;
    bool autoupdate = true;
    // The undo and redo lists with their limits and recording flags; the
    // names below are views of its fields.  It saves modelTick in records.
    NetUndos_bn undoer;
    int& undoCountLimit = undoer.countLimit;
    double& undoMemLimit = undoer.memoryLimit;
    ListenerList_bn listeners;
    RandGen_hv* randGen = nullptr;
    bool ownsRand = false;
    bool isDecn = false;                    // cached answer of updateWhetherDecnNet
    int64_t modelTick = 0;                  // last change to anything but findings
    int64_t changeTick = 0;                 // last change of any kind
    int64_t savedTick = 0;                  // model tick at the last save or read
    int64_t klabelCounter = 100;            // next net label
    int hasFindings = -1;
    bool& building = undoer.building;       // change notes and undo suspended (set until constructed)
    bool& undoOn = undoer.recording;
    bool& now_undoing = undoer.nowUndoing;
    int allBeliefsValid = -1;
    int hasImpossEntries = -1;
    bool impossCondsMatter = false;         // the last impossible-condition check found one that occurs
    int displayUpdateLevel = 2;
    BnodesAPI nodesAPI;                     // what getNodesAPI hands out
    BnodesAPI elimOrderAPI{nullptr, true};  // what GetNetElimOrder_bn hands out
    char* nodesetListText = nullptr;        // owned
    BndList_bn invalScratch1, invalScratch2;
    Docn_hv docn;
    int numdimensions = 0;
    EqnConx_hv* eqncontext = nullptr;       // owned
    bool constantsRegistered = true;
    vec_hv<nodeset_bn*> nodesets;           // owned
    void* userData = nullptr;
    UserFields userFields;
    bool mpeMode = false;
    bool lenientDecnFindings = false;
    BndList_bn definenodes;                 // owned
    vec_hv<Vnet_hv*> vnets;                 // owned
    vec_hv<void*> projs;                    // not owned
    bool statsValid = false;
    vec_hv<int> conngroups;
    int statsInts[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    double statsDbls[4] = {-1, -1, -1, -1};
    int nodeOrderState = 0;                 // 0 unordered, 1 ordered with cycles, 2 parents first
    int junc_step = JS_NONE;
    double probFindings = 1;
    double scaleFactor = 1;
    double expUtility = 0;
    // Decision optimisation's answer: the change tick it left the net at
    // (-1: none) and the expected utility it found.  While no change has
    // come since, the decisions' policy tables and this utility are what
    // the net reports, compiled or not.
    int64_t optimizedTick = -1;
    double optimizedUtility = 0;
    bool updating = false;
    bool samplingPrepared = false;
    bool findingsRelated = false;
    bool findingsRandomCase = false;        // the findings are a generated random case
    vec_hv<Clique_bn*> junctree;
    Caseset* casefile = nullptr;            // owned
    int caseIndex = -2;
    icase2_bn* cachedCase = nullptr;        // owned
    Cache* beliefCache = nullptr;           // owned
    JointTable_bn* jointTable = nullptr;    // owned: the last joint table asked for (inference/jointprob.cpp)
    BndList_bn cacheObservable, cacheOutput;   // the node lists the next belief cache is made over
    UndoList& undos1 = undoer.undos;
    UndoList& redos = undoer.redos;
    int* fieldStatus = nullptr;             // owned
    HashTable_hv* nameTable = nullptr;      // owned: node name to node
    BndList_bn auxnodes;
    BndList_bn elimOrder;                   // count -1: no order set
    Maiter_hv maiter;                       // the iterator of every table walk on this net
    Sampler* sampler = nullptr;             // owned
    char* reportText = nullptr;             // owned
    int nameCounterNode = 1, nameCounterX = 1;
    bool mayHoldInherits = false;           // set once a node of the net may have an inherit list; never cleared
    bool prototype = false;                 // a library-owned model net, never in the list of nets
    int64_t linkStamp = 0;                  // counts link and node-list edits (model/graphindex.h)
    GraphIndex_bn* graphIndex = nullptr;    // owned: compact copy of the links, made lazily
    NameIndex_bn* nameIndex = nullptr;      // owned: compact copy of nameTable (model/nodelookup.cpp)
    NameHints_bn* nameHints = nullptr;      // owned: where searches for numbered names start (model/naming.cpp)

    // A new empty net named `name` (cut to 30 characters).  A prototype stays
    // out of the list of all nets and is permanent.
    Bnet_bn(const char* name, Enviro_hv* env, bool prototype = false);
    // A copy of `src`; the flags leave parts out (see bnet.cpp).
    Bnet_bn(const Bnet_bn& src, const char* name, Enviro_hv* env, bool api, bool not_window, bool not_visual,
            bool not_tables, bool not_links, bool not_nodes, bool not_nodesets);
    ~Bnet_bn();
    Bnet_bn(const Bnet_bn&) = delete;
    Bnet_bn& operator=(const Bnet_bn&) = delete;

    // Makes a node (NATURE; 0 states: continuous) and adds it to the net.
    Bnode_bn* newNode(const char* name, int numStates);

    void exposeToApi();
    // true when a listener refused.
    bool unexposeToApi();
    void setRand(RandGen_hv* generator, bool owns);
    rept_hv* setAutoUpdateLocal(bool on);

    void addNode_(Bnode_bn& node, bool atEnd = false);
    void removeNode_(Bnode_bn& node);
    // Takes `name` out of the name index when it stands there for `node`,
    // and tells the naming hints that it is free again (model/naming.cpp).
    // Every removal of a node's name goes through here, so that the search
    // for a free numbered name need not start from 1 each time.
    void forgetNodeName(const Bnode_bn& node, const char* name);
    void setNodes_(BndList_bn& list);
    // Puts nodes that belong to no net into this one, and takes nodes out
    // (editing/addnodes.cpp).  Both take over `list` (left empty); `rec` is
    // the record to reuse (only the record's own undo passes one).  `check`
    // is a CheckEN; the layout style and point place new visual nodes.
    rept_hv* addNodes(BndList_bn& list, int layoutStyle, const double* point, bool linksInPlace,
                      bool callListeners, int check, UndoRec_hv* rec = nullptr);
    // `announced`: the host's listeners have already heard of the removal
    // (AnnounceRemoval), so they are not called again.
    rept_hv* removeNodes(BndList_bn& list, UndoRec_hv* rec = nullptr, bool announced = false);
    // Puts the net in order for writing to a file (model/bnetsave.cpp); 0,
    // or -3 when the closing consistency check fails.  The nodes given a
    // state table from their CPT on the way are added to `stateTablesMade`
    // when given (the file needs the tables; the caller may drop them after).
    int prepareForSaving(BndList_bn* stateTablesMade = nullptr);
    // ---- Setters (src/editing), as those of nodes; `check` is a CheckEN.
    rept_hv* setName(const char* name, int check);
    rept_hv* setTitle(char* text);
    rept_hv* setComment(char* text);
    rept_hv* setAuthor(char* text);
    rept_hv* setUserData(void* data);
    rept_hv* setUserField(const char* name, const char* bytes, int length);
    rept_hv* setAutoUpdate(bool on, bool makeUndo);
    rept_hv* setMPEMode(bool on, int check);
    // Sets the case index, recording the old one for undo (cases/caseset.cpp).
    void setCaseIndex(int index);
    // Takes over the list's array (the list is left empty); null for none.
    rept_hv* setElimOrder(BndList_bn* list, ChangeLevelEN level, int check);
    // Takes over a key made with new (null for none).
    rept_hv* setPassword(PasswordKey* key, int check);
    // Stores the key with no comparison, record or note; the key it
    // replaces is wiped and freed (unless it is the same key).
    void setPasswordDirect(PasswordKey* key);
    // Whether the net's changes are recorded now.
    bool recordsUndo() const { return undoer.records(); }
    void buildNodeNameHashTable();
    // The node named exactly `name`: through the name index (built on first
    // use), then among the auxiliary nodes; null for none (model/nodelookup.cpp).
    Bnode_bn* findNodeNamed(const char* name) const;
    // A node named `text`, else the first whose title is `text` among the
    // nodes, the define nodes and the auxiliary nodes.
    Bnode_bn* findNodeLabeled(const char* text);

    // Change notes.
    void noteChange(ChangeLevelEN level, long time);
    void beforeChange(ChangeLevelEN level, long time);
    void afterChange(ChangeLevelEN level, long time);
    bool isSaved() const { return savedTick == modelTick; }
    // A constant node got or lost a name the net's equations read (it was
    // added, removed, renamed, or became or stopped being a constant): the
    // net's named constants are registered again, and every equation
    // compiled with the old ones is compiled anew when next used.
    void constantNamesChanged();

    // Cached lists by kind.
    void updateNodelists_();
    template <int N> const BndList_bn& theNodes();
    const BndList_bn& nodesOfKind(int kind);
    BnodesAPI* getNodesAPI(const char* options);

    int64_t newKlabel();

    int getNumFindings() const;
    bool hasFinding_() const;
    bool updateHasFinding_();
    bool hasLikeliFinding() const;
    void updateWhetherDecnNet();
    bool isDecnNet();
    bool hasDecnStateFinding();
    // Some decision node has a finding while a decision parent has none
    // (inference/detupdate.cpp).
    bool hasDecnPrematureFinding();

    void invalidateJuncTablesInit() {
        if (junc_step > TABLES_ALLOC_JS) junc_step = TABLES_ALLOC_JS;
    }
    // ---- Junction-tree stages and belief validity (src/inference) ----
    // Deletes the junction tree (stage 0); the elimination order stays.
    void removeJuncTree();
    void invalidateHasJuncTree() { removeJuncTree(); }
    // Frees the clique tables (stage 1) when they exist.
    void invalidateHasJuncTables();
    // Evidence is in but messages must pass again (stage 4).
    void invalidatePropagated() {
        if (junc_step > JS_EVIDENCE) junc_step = JS_EVIDENCE;
    }
    // Recomputes allBeliefsValid from the belief nodes.
    void updateAllBeliefsValid_();
    // The listed nodes lose their beliefs, except nodes with a finding;
    // decision nodes always lose theirs.  Lowers the net to stage 4.
    void invalidateBeliefs(const BndList_bn& nodes);
    void invalidateBeliefs();
    // The listed nodes lose their beliefs, findings or not.
    void invalidateBeliefsEvenWithFindings(const BndList_bn& nodes);
    void setBeliefsInvalid(const BndList_bn& nodes);
    // After a table or structure change of the nodes.
    void invalidateBeliefsOf_S_Connected(const BndList_bn& nodes);
    // After a change of findings at the nodes: the nodes d-connected to
    // them lose their beliefs (every node, in a decision net).
    void invalidateBeliefsOf_D_Connected(const BndList_bn& nodes, bool withFindings);
    void updateExpectedUtility();
    // Whether decision optimisation's answer still stands (see optimizedTick).
    bool holdsOptimizedAnswer() const;
    void addListener(ListenerFunc_bn callback, void* data, int filter) {
        AddListener(listeners, callback, data, filter);
    }
    int callUserCallbacks(int event, void* info);
    // ---- Nodesets (model/nodesets.cpp) ----
    // Makes a nodeset (modelled on `source` when given) and adds it.
    nodeset_bn* newNodeset(const char* name, const NodesetStyle* style, const nodeset_bn* source, bool copyMembers);
    // Installs a made nodeset (undo 9000), with a style in each visual net
    // when `style` is given.
    void addNodeset(nodeset_bn* nodeset, const NodesetStyle* style);
    // Uninstalls it (undo 9600, which then owns it; without a record the
    // caller keeps it) and removes its styles; true when a record took it.
    bool removeNodeset(nodeset_bn* nodeset);
    nodeset_bn* findNodesetNamed(const char* name) const;
    nodeset_bn* findNodesetNamed(const char* name, int length) const;
    // Stamps `label` on every nodeset holding a listed node; returns it.
    int64_t labelNodesetsContaining(const BndList_bn& list, int64_t label);
    // Renames a nodeset and its styles (rec: the record undoing it).
    rept_hv* setNodesetName(const char* newName, const char* oldName, UndoRec_hv* rec);
    // The names of all nodesets, comma separated, kept by the net.
    const char* getAllNodesets(bool includeBuiltin, Vnet_hv* vnet);

private:
    void initFields_();
    void finishConstruction_();
};

// Whether a node passes the filter of list kind N.
bool NodeInListKind_bn(const Bnode_bn* node, int kind);

template <int N>
const BndList_bn& Bnet_bn::theNodes() {
    static_assert(N >= 1 && N <= NUM_NODELIST_KINDS_bn, "list kinds run from 1 to 15");
    return nodesOfKind(N);
}

// Every open net, in creation order, under AllBnets_mutx.
extern vec_hv<Bnet_bn*> AllBnets_bn;

// Closes and frees a net (not a prototype); 2 when its owner refuses or its
// listeners are running, else 0.
int CloseBnetAndFree(Bnet_bn* net);
// A fresh process-wide traversal label.
int64_t New_BN_Klabel();
// The process label counter (for tests of its wrap).
void SetProcessKlabel_bn(int64_t value);
Bnet_bn* GetCurrentBnet();
Bnet_bn* GetBnetBlind(void* object);

// Start-up and close hooks of the net utilities and of the library-owned
// model objects.
void InitBNUtils_bn(bool start);
void InitBNFields_hv(bool start);

// Library-owned model objects made by InitBNFields_hv.
extern Bnet_bn* EmptyNet_bn;
extern Bnode_bn* EmptyNode_bn;
extern BndList_bn* EmptyNodeList_bn;
