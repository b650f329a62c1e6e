// A compact copy of a large net's links for the graph walks.
//
// A node record is large, so a walk that follows parent and child lists
// through the records themselves misses the processor's caches at every
// step once a net has tens of thousands of nodes.  The index numbers the
// net's nodes densely and holds their parents and children as arrays of
// those numbers (offset tables into one flat array each), with per-node
// marks the walks use in place of labels on the records.
//
// The index belongs to its net and is made lazily: it is kept while the
// net's model tick, link stamp and node list stay as they were when it was
// made.  Making it reads every node record once, so it is (re)made only
// after walks over the records in the same state have read half as many
// records as the net holds: a run of edits each followed by a small query
// never pays for a rebuild, and a whole-net walk makes it for the next.
// Every link edit goes through Bnode_bn::addParent_, syncPreds_,
// adjustSuccsOfPreds_ or a change note, or edits a net that is still being
// built; code that edits parent or child lists of a net's nodes in any
// other way calls NoteLinksChanged_bn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Bnet_bn;
struct Bnode_bn;

class GraphIndex_bn {
public:
    // What the index was made from; equal keys mean the same links.
    struct Key {
        int64_t modelTick = -1;
        int64_t linkStamp = -1;
        int64_t looseStamp = -1;
        Bnode_bn* const* nodesArr = nullptr;
        int numNodes = -1;
        bool operator==(const Key&) const = default;
    };

    // Per node, in 16 bytes: the node, where its links start in `adj`, and
    // its number of parents; `rec[n].adj` ends the last node's links.
    struct NodeRec {
        Bnode_bn* node;
        int32_t adj;
        int32_t npreds;
    };
    int n = 0;
    std::vector<NodeRec> rec;          // n + 1 entries
    // Each node's parent numbers in link order (-1 for an empty link), then
    // its child numbers in list order (-1 for an empty entry).
    std::vector<int32_t> adj;
    std::vector<uint8_t> adjDelayed;   // per entry of adj: a time-delay link
    // The net's node list when last seen (its order) and the numbers of its
    // nodes by position.
    std::vector<Bnode_bn*> listCopy;
    std::vector<int> order;

    // Scratch of the walks: a mark per node (the round in the high 24 bits,
    // a byte of flags below), a group per node and two number stacks.
    // Sized once; the walks allocate nothing after.
    std::vector<uint32_t> mark;
    std::vector<int> group;
    std::vector<int> work, work2;

    Bnode_bn* node(int id) const { return rec[(size_t)id].node; }
    const int32_t* predsBegin(int id) const { return adj.data() + rec[(size_t)id].adj; }
    const int32_t* predsEnd(int id) const { return predsBegin(id) + rec[(size_t)id].npreds; }
    const int32_t* succsEnd(int id) const { return adj.data() + rec[(size_t)id + 1].adj; }

    // The number of a node, -1 when it is not in the index.
    int idOf(const Bnode_bn* nd) const {
        if (!nd || hashKeys.empty()) return -1;
        for (size_t h = Hash(nd) & hashMask;; h = (h + 1) & hashMask) {
            const Bnode_bn* k = hashKeys[h];
            if (k == nd) return hashIds[h];
            if (!k) return -1;
        }
    }
    // A fresh round for `mark` (below 2^24): the marks of earlier rounds
    // hold other rounds.
    uint32_t newRound();
    // Whether `list` is the net's node list exactly as the index last saw it.
    bool sameOrder(const Bnode_bn* const* list, int count) const;
    // Records the net's node list after a walk put it in a new order; `ids`
    // holds the numbers of its nodes by position.
    void noteReordered(Bnet_bn& net, const int* ids);

    // For UsableGraphIndex: state and building.
    Key key, pendingKey;
    int64_t pendingWork = 0;   // records read by walks since pendingKey was seen
    bool built = false, failed = false;
    bool build(Bnet_bn& net);

private:
    static size_t Hash(const Bnode_bn* nd) {
        return (size_t)(((uint64_t)(uintptr_t)nd >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }
    std::vector<const Bnode_bn*> hashKeys;
    std::vector<int> hashIds;
    size_t hashMask = 0;
    uint32_t round = 0;
};

// The net's index when the net is large enough and the index is current,
// else null (the caller walks the node records).  Asking twice in the same
// state makes the index; a failed allocation leaves it unmade.
GraphIndex_bn* UsableGraphIndex(Bnet_bn& net);
// The index of the net of the first non-null node of the list, as above.
GraphIndex_bn* UsableGraphIndexFor(const Bnode_bn* const* list, int count);
// A walk over the records of the node's net (when it has one) read about
// `records` node records: counts towards making the index.
void NoteRecordWalk_bn(const Bnode_bn* node, int64_t records);
// The same for a walk that then put the net's node list in a new order
// (nothing else changed): `pending` is GraphIndexPending_bn from before.
void NoteRecordReorder_bn(Bnet_bn& net, int64_t records, bool pending);
// Whether the net's index waits for record walks in the net's present state.
bool GraphIndexPending_bn(const Bnet_bn& net);
// Makes the net's index now when the net is large enough and it is not
// current (for a caller about to run many queries); null as UsableGraphIndex.
GraphIndex_bn* MakeGraphIndex_bn(Bnet_bn& net);
// The links of the node's net (or, for a node of no net, of any net)
// changed other than through a change note.
void NoteLinksChanged_bn(Bnode_bn* node);
void NoteLinksChanged_bn(Bnet_bn* net);
void DeleteGraphIndex_bn(Bnet_bn& net);
// Nets with fewer nodes walk their records directly (their records fit
// the caches).  Tests lower it to run the indexed walks on small nets.
void SetGraphIndexMinNodes_bn(int count);
int GetGraphIndexMinNodes_bn();
// The number of indexes made since the process started (for benchmarks).
int64_t GraphIndexBuilds_bn();
