// Random function tables, randomizing the tables of a list of nodes, and
// generated nets (random and hypercube).
#include "analyses/randomnets.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "analyses/randomtables.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/autoupdate.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "foundation/stredit.h"
#include "model/nodeops.h"
#include "editing/undo.h"
#include "foundation/HashTable.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/fieldtables.h"
#include "model/visualhooks.h"
#include "textio/Print.h"

// Fills existing nodes with random tables and builds whole nets in code, either random ones or
// grids of linked nodes. Both net builders run the same sequence: StartNet makes the net and marks
// it as being built, MakePrototype adds the define node, AddFromPrototype adds each node in turn,
// and Finish clears the mark and hands the net over. Links run only from nodes added earlier to
// the newest one, so no cycle can arise. An exception after StartNet goes through Finish, which
// deletes the half-made net, and is then thrown on.
rept_hv* RandomizeNodeDetermin(Bnode_bn& node, RandGen_hv& gen) {
    const int states = node.getNumStates();
    ASSERT_hv(states > 0 && "nd.var.actsDiscrete()");
    const int rows = node.rel.numConfigs();
    // A negative count stands for a table too large to index; it must be caught before the count
    // is used as an array size.
    if (rows < 0) return newerr_hv(-2136, "can't make a function table for >-node '%s', because it would be too big",
                                   node.getName());
    // At least one element is allocated, so zero rows still give a valid array to pass on.
    int* table = new (std::nothrow) int[(size_t)(rows > 0 ? rows : 1)];
    if (!table) return newerr_mem_hv(-2136, 4.0 * rows, "to make function table for >-node '%s'", node.getName());
    for (int r = 0; r < rows; ++r) table[r] = NewRandomInt_hv(states, gen);
    return node.setDeterminTable(table, NO_CHECK);
}

void RandomizeNodesRelns(const BndList_bn& nodes, RandomizeMethodEN method, double param, RandGen_hv& gen) {
    // The first node supplies the net for the undo group and the update suspension, so a list
    // starting with null is refused whole, while later nulls are just skipped.
    if (nodes.num() == 0 || !nodes[0]) return;
    Bnet_bn* net = nodes[0]->net;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 3150);
    AutoUpdateSuspension suspend(net);
    for (Bnode_bn* nd : nodes) {
        if (!nd || nd->getNumStates() <= 0) continue;
        // An existing function table decides first. The declared chance type counts only when
        // there is no CPT, so a node that holds just a CPT gets random probabilities even if it is
        // declared deterministic.
        const bool determin = nd->rel.determin || (!nd->rel.hasCPT() && (nd->rel.chance == DETERMIN_TYPE ||
                                                                         nd->rel.chance == INVERTABLE_TYPE));
        rept_hv* r = determin ? RandomizeNodeDetermin(*nd, gen) : RandomizeNodeProbs(*nd, method, param, gen);
        // The first failure leaves the loop as an exception, so the nodes after it are not
        // reached.
        ThrowIfError(r);
    }
}

namespace {

// The prototype every generated node is built from: a nature node named
// "def" of `numStates` states (negative: left open), kept with the net as
// its define node, with the given fields marked as set by it.
Bnode_bn* MakePrototype(Bnet_bn& net, int numStates, std::initializer_list<const char*> setFields) {
    auto* proto = new Bnode_bn(nullptr, "def", numStates >= 0 ? numStates : -1, NATURE_NODE);
    proto->rel.chance = CHANCE_TYPE;
    proto->isdef = true;
    proto->net = &net;
    // Every field starts as unset and only the listed ones are then marked. A name that matches no
    // entry of BNodeFieldNames_bn is passed over silently, so a misspelt field simply stays unset.
    proto->fields = new int[NUM_BNODE_FIELDS_bn];
    for (int i = 0; i < NUM_BNODE_FIELDS_bn; ++i) proto->fields[i] = UNSET_FIELD;
    for (const char* f : setFields)
        for (int i = 0; i < NUM_BNODE_FIELDS_bn; ++i)
            if (std::string(BNodeFieldNames_bn[i]) == f) proto->fields[i] = READ_FIELD;
    net.definenodes.add(proto);
    net.mayHoldInherits = true;
    // The prototype shares the name table with the ordinary nodes, so its name "def" is taken in
    // this net.
    if (net.nameTable) {
        const int nn = net.nameTable->enter(proto->getName(), proto, RETURN_DUP_HASH);
        ASSERT_hv(nn >= 0 && "nn >= 0");
    }
    return proto;
}

// A node built from the prototype, added to the net at `pos`; throws the
// net's refusal.
Bnode_bn* AddFromPrototype(Bnet_bn& net, Bnode_bn& proto, const char* name, int numStates, const double pos[2]) {
    auto* node = new Bnode_bn(&proto, name, numStates, proto.kind);
    node->inherits.add(&proto);
    // State names are a convenience: the reports are dropped, and a node of more than 20 states
    // goes without names instead of failing.
    if (numStates == 2 && FT_StateNames_bn) (void)node->setStateNames(FT_StateNames_bn, REGULAR_CHECK);
    else if (numStates > 0 && numStates < 21 && Integer_StateNames_bn)
        (void)node->setStateNames(Integer_StateNames_bn, REGULAR_CHECK);
    ThrowIfError(AddNode(node, &net, pos, false));
    return node;
}

// The net a generator fills: a new document with a drawing of `size`, or a
// bare net named `bare`; marked as being built until Finish.
Bnet_bn* StartNet(bool makeVisual, coord_hv size, const char* bare, Vnet_hv** vnet) {
    *vnet = nullptr;
    Bnet_bn* net;
    if (makeVisual && VisualHooks.newNetDocument) {
        net = VisualHooks.newNetDocument(size, vnet);
        ASSERT_hv(*vnet);
    } else {
        net = new Bnet_bn(bare, CurEnv_hv);
    }
    net->building = true;
    return net;
}

// The generated net handed to the host, or deleted when `ok` is false.
Bnet_bn* Finish(Bnet_bn* net, bool ok) {
    // The mark is cleared on both paths, before the net is either deleted or shown to the host.
    net->building = false;
    if (!ok) {
        delete net;
        return nullptr;
    }
    net->exposeToApi();
    return net;
}

}  // namespace

Bnet_bn* RandomNet(int numNodes, int numStates, int numParents, bool randomizeCPTs, bool makeVisual,
                   RandGen_hv& gen) {
    // The draw runs from 0 to one below its argument, hence the + 1: numNodes = -5 draws from 6
    // values, 0 to 5. An empty net is thus a possible result.
    const int c = numNodes >= 0 ? numNodes : NewRandomInt_hv(-numNodes + 1, gen);
    // Spacing: a first row of up to 27 nodes, then a second row.
    const int width = std::min(std::max(c - 25, 29) * 134, 16383);
    // The shorter row is stretched to match the longer one. With 28 nodes the second row has one
    // node and s2 = 3886 / 3 = 1295; with 60 nodes the second row is the longer and s1 = 35 * 134
    // / 29 = 161.
    int s1 = 134, s2 = 134;
    if (makeVisual) {
        if (c > 54) s1 = (c - 25) * 134 / 29;
        else if (c > 27) s2 = 3886 / (c - 25);
    }
    // Rows kept inside the drawing: the last node of each row lies within it.
    const int firstRow = std::min(c, 27), secondRow = c - firstRow;
    // The width is capped at 16383, so big nets need tighter spacing than the formulas above give.
    // With 200 nodes the second row holds 173, and 173 * 134 is too wide, so s2 becomes 16333 /
    // 173 = 94.
    if (firstRow > 0 && (long long)firstRow * s1 > 16383 - 50) s1 = (16383 - 50) / firstRow;
    if (secondRow > 0 && (long long)secondRow * s2 > 16383 - 50) s2 = (16383 - 50) / secondRow;
    Vnet_hv* vn = nullptr;
    Bnet_bn* net = StartNet(makeVisual, coord_hv(width, 700), "rand", &vn);
    bool ok = false;
    try {
        std::vector<const char*> fields = {"discrete", "kind", "chance", "parents"};
        // With a random state count per node the prototype can't speak for the states, so these
        // two fields stay unset in it.
        if (numStates >= 0) {
            fields.push_back("numstates");
            fields.push_back("states");
        }
        Bnode_bn* proto = MakePrototype(*net, numStates, {});
        for (const char* f : fields)
            for (int i = 0; i < NUM_BNODE_FIELDS_bn; ++i)
                if (std::string(BNodeFieldNames_bn[i]) == f) proto->fields[i] = READ_FIELD;
        if (numStates == 2 && FT_StateNames_bn) proto->var.statenames = FT_StateNames_bn;
        else if (numStates > 0 && numStates <= 20 && Integer_StateNames_bn) proto->var.statenames = Integer_StateNames_bn;
        bool warned = false;
        for (int i = 0; i < c; ++i) {
            // For numStates = -4 the draw has 3 values, 0 to 2, which gives 2 to 4 states.
            const int states = numStates >= 0 ? numStates : 2 + NewRandomInt_hv(-numStates - 1, gen);
            char name[24];
            Snprintf8_hv(name, sizeof name, "N%d", i);
            // The first 27 nodes lie at height 200 and the others at 500. Both rows count from 1,
            // so node 27 sits one step s2 from the left edge.
            const double pos[2] = {i < 27 ? (double)(i + 1) * s1 : (double)(i - 26) * s2, i < 27 ? 200.0 : 500.0};
            Bnode_bn* node = AddFromPrototype(*net, *proto, name, states, pos);
            if (i >= 27) {
                int want = numParents >= 0 ? numParents : NewRandomInt_hv(-numParents + 1, gen);
                if (want > 27) {
                    // Only the first row offers parents: each such node takes all 27.
                    if (!warned)
                        newwarn_hv(-5957, "a random net can give a node at most 27 parents, so nodes asked to have %d "
                                          "get 27", want);
                    warned = true;
                    want = 27;
                }
                // Parents are drawn by rejection: an index already taken is drawn again, so no
                // parent is linked twice. The cap of 27 above is what lets this loop end.
                std::vector<char> drawn(27, 0);
                int have = 0;
                while (have < want) {
                    const int k = NewRandomInt_hv(27, gen);
                    if (drawn[(size_t)k]) continue;
                    drawn[(size_t)k] = 1;
                    ThrowIfError(AddLink_ibn(net->nodes[k], node));
                    ++have;
                }
            }
            // This must come after the links, because the table is laid out over the parents the
            // node has by now.
            if (randomizeCPTs) ThrowIfError(RandomizeNodeProbs(*node, UNIFORM_RANDOMIZE, 0, gen));
        }
        ok = true;
    } catch (...) {
        Finish(net, false);
        throw;
    }
    return Finish(net, ok);
}

Bnet_bn* MakeHypercubeBnet(int numDims, int shapeAll, const int* shape, int numStates, bool makeVisual) {
    ASSERT_hv((shape || shapeAll >= 1) && "shape || shape_all >= 1");
    // Zero or fewer dimensions give a net of a single node named "N": the product of no sizes is 1
    // and each loop over dimensions is skipped.
    const int D = numDims < 0 ? 0 : numDims;
    std::vector<int> s((size_t)D);
    long long total = 1;
    for (int d = 0; d < D; ++d) {
        s[(size_t)d] = shape ? shape[d] : shapeAll;
        // One name character per dimension: a point beyond the distinct
        // characters would give two nodes one name.
        if (s[(size_t)d] < 1 || s[(size_t)d] > 60) {
            newerr_hv(-5958, "can't make a hypercube net with %d points along dimension %d; it must be 1 to 60",
                      s[(size_t)d], d);
            return nullptr;
        }
        total *= s[(size_t)d];
        // Checking after every factor keeps the product from overflowing, since it is at most
        // 10000000 before being multiplied by at most 60.
        if (total > 10000000) {
            newerr_hv(-5958, "can't make a hypercube net of more than 10000000 nodes");
            return nullptr;
        }
    }
    // The size limit doesn't cover this case: many dimensions of one point each still make just
    // one node, but with a long name.
    if (1 + D > NAME_MAX_bn) {
        newerr_hv(-5958, "can't make a hypercube net of %d dimensions, because node names would be longer than %d "
                         "characters", D, NAME_MAX_bn);
        return nullptr;
    }
    coord_hv size(234, 160);
    if (D >= 2) size = coord_hv(std::min(s[0] * 134 + 100, 16383), std::min(s[1] * 60 + 100, 16383));
    else if (D == 1) size = coord_hv(std::min(s[0] * 134 + 100, 16383), 160);
    // Screen directions of the first five dimensions; further ones reuse them in turn.
    static const int dirs[5][2] = {{100, 0}, {0, 100}, {100, 100}, {100, -100}, {-100, 100}};
    std::vector<long long> X((size_t)D), Y((size_t)D);
    long long lx = 0, ly = 0;
    for (int d = 0; d < D; ++d) {
        lx += (long long)dirs[d % 5][0] * dirs[d % 5][0];
        ly += (long long)dirs[d % 5][1] * dirs[d % 5][1];
    }
    // Each axis is scaled by the combined length of its components. In two dimensions a step is
    // 134 across or 60 down; in three Lx is 141, so the first dimension moves 13400 / 141 = 95
    // across. The test for zero matters with one dimension, where Ly is 0.
    const long long Lx = (long long)std::sqrt((double)lx), Ly = (long long)std::sqrt((double)ly);
    for (int d = 0; d < D; ++d) {
        X[(size_t)d] = Lx ? dirs[d % 5][0] * 134LL / Lx : 0;
        Y[(size_t)d] = Ly ? dirs[d % 5][1] * 60LL / Ly : 0;
    }
    Vnet_hv* vn = nullptr;
    Bnet_bn* net = StartNet(makeVisual, size, "Hyper", &vn);
    try {
        Bnode_bn* proto = MakePrototype(*net, numStates, {"discrete", "numstates", "kind", "chance"});
        std::vector<Bnode_bn*> made;
        made.reserve((size_t)total);
        std::vector<int> c((size_t)D);
        std::string name;
        for (long long k = 0; k < total; ++k) {
            // The node number is read as mixed-radix digits, dimension 0 fastest. For shape {3,
            // 2}, k = 5 gives c = {2, 1}.
            long long rest = k;
            for (int d = 0; d < D; ++d) {
                c[(size_t)d] = (int)(rest % s[(size_t)d]);
                rest /= s[(size_t)d];
            }
            name.assign(1, 'N');
            // The highest dimension is written first, so coordinates {2, 1} give "N" and then the
            // characters for 1 and 2.
            for (int d = D - 1; d >= 0; --d) name += GetCharForDigit_hv(c[(size_t)d]);
            double x = 100, y = 100;
            for (int d = 0; d < D; ++d) {
                x += (double)c[(size_t)d] * (double)X[(size_t)d];
                y += (double)c[(size_t)d] * (double)Y[(size_t)d];
            }
            const double pos[2] = {x, y};
            Bnode_bn* node = AddFromPrototype(*net, *proto, name.c_str(), numStates, pos);
            made.push_back(node);
            // Stepping back by the stride lowers one coordinate by 1. For shape {3, 2} and k = 5
            // the parents are made[4] along dimension 0 and made[2] along dimension 1. Both are
            // smaller than k, so they already exist, which relies on made being filled in grid
            // order.
            long long stride = 1;
            for (int d = 0; d < D; ++d) {
                if (c[(size_t)d] > 0) ThrowIfError(AddLink_ibn(made[(size_t)(k - stride)], node));
                stride *= s[(size_t)d];
            }
        }
    } catch (...) {
        Finish(net, false);
        throw;
    }
    return Finish(net, true);
}
