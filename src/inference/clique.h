// Cliques and separators of junction trees, their tables, and the steps
// that build a tree from an elimination order: fill-in, cliques, joining and
// home cliques.
#pragma once
#include <cstdint>
#include <vector>

#include "model/bnodes.h"

class rept_hv;

struct Bnet_bn;
struct Bnode_bn;

// A dense float table over a clique's members (last member fastest); the
// true value of an entry is entry × factor.
struct CliqTable_bn {
    float* data = nullptr;
    int size = 0;
    double factor = 1;

    CliqTable_bn() = default;
    ~CliqTable_bn() { free(); }
    CliqTable_bn(const CliqTable_bn&) = delete;
    CliqTable_bn& operator=(const CliqTable_bn&) = delete;
    // Allocates `n` cells (keeping an allocation of that size); false when
    // memory is refused.
    bool alloc(int n);
    void free();
    bool isAllocated() const { return data != nullptr; }
    void fill(float v) {
        for (int i = 0; i < size; ++i) data[i] = v;
        factor = 1;
    }
    void swap(CliqTable_bn& o) {
        std::swap(data, o.data);
        std::swap(size, o.size);
        std::swap(factor, o.factor);
    }
    // Moves the scale of the entries into the factor so that the largest is
    // 1 (nothing for an all-zero table).
    void rescale();
    double sum() const;
};

// Statuses of a clique during one propagation.
enum CliqStatusEN { CLIQ_ROOT = 0, CLIQ_QUIET = 1, CLIQ_NEWS = 2, CLIQ_SENT = 3, CLIQ_HEARD = 4, CLIQ_DONE = 5 };

// A clique of the junction tree (number = its index in the net's vector), a
// separator (number -1) or a temporary clique (number -2).  The members are
// kept in ascending elimination index.
struct Clique_bn : public Bnodes_bn {
    std::vector<uint8_t> msgflags;       // per neighbour: the current message to it has been sent
    double sizespace = 1;                // product of the members' state counts
    int number = 0;
    int status = CLIQ_QUIET;
    int64_t klabel = 2;
    bool onlist = false;
    std::vector<Clique_bn*> neighs;
    std::vector<Clique_bn*> seps;        // parallel to neighs; owned by the lower-numbered clique
    CliqTable_bn prob, prob2, util, util2;
    // Working shape: per member its state count and stride in this table.
    std::vector<int> dims, strides;
    // Per neighbour: the stride of each member of this clique in the
    // separator's table (0 for members outside it).
    std::vector<std::vector<int>> sepStrides;
    // Separators only: sums of a message in double.
    std::vector<double> acc;
    // The parent in the propagation order (null for the root).
    Clique_bn* up = nullptr;
    int upIndex = -1;                    // index of `up` in neighs
    // Per neighbour: the index of this clique in that neighbour's lists.
    std::vector<int> backIndex;
    // The root (clique 0) only: every clique, parents before children.
    std::vector<Clique_bn*> treeOrder;
    bool mpeTables = false;              // root only: the tables were propagated by maxima

    Clique_bn(const BndList_bn& nodes, int number);
    ~Clique_bn() = default;
    Clique_bn(const Clique_bn&) = delete;
    Clique_bn& operator=(const Clique_bn&) = delete;

    // Makes the two cliques neighbours through a new separator over `sepNodes`.
    void joinWith(Clique_bn* other, const BndList_bn& sepNodes);
    int numCells() const;
    // Recomputes dims and strides from the members.
    void shape();
};

// Whether the node takes part in a junction tree (neither constant nor utility).
bool IsCompiledNode_bn(const Bnode_bn& node);
// Orders nodes by elimination index (for qsort of list entries).
int elim_order(const void* a, const void* b);

// Fills every ordered node's neighbours in the triangulated graph (returned,
// by position in the order) and elimination index (triangint).
void TriangFillin(const BndList_bn& order, std::vector<std::vector<int>>& triang);
// The cliques of a triangulated order, the one made last first.
void FindCliques(const BndList_bn& order, const std::vector<std::vector<int>>& triang,
                 std::vector<Clique_bn*>& cliques);
// Numbers the cliques by position and joins them into one tree; in a
// decision net the mates are searched from clique 0 so the tree is strong.
void MakeJuncTree(std::vector<Clique_bn*>& cliques, bool decisionNet);
// Home cliques for the compiled and utility nodes; the no-forgetting
// parents of the decision nodes, installed as link changes with their undo
// records.  The report of a failed parent change, else null.
rept_hv* AssignNodesToCliques(const BndList_bn& compiled, const BndList_bn& utility, std::vector<Clique_bn*>& cliques);
// Deletes every separator once and every clique, and empties the vector.
void DeleteCliques(vec_hv<Clique_bn*>& cliques);
// Total static size of a set of cliques with their separators (used by
// the order search).
double TotalCliqueSizesOf(const std::vector<Clique_bn*>& cliques);
