// Scenes: joint assignments of states to the nodes or variables of a list.
// A state array holds one int per list entry, in list order; a negative
// entry (UNDEF_STATE or another) is an unknown state.  The helpers walk all
// assignments like an odometer (last entry fastest, the order of the dense
// tables), convert assignments to and from a mixed-radix index, and read an
// assignment from findings, calculated values or certain beliefs.
#pragma once
#include "model/bnodes.h"
#include "tables/sceneh.h"

struct Bnode_bn;
struct rept_hv;

// A variable list and one state per variable (owned).
class Scene_bn {
public:
    Varbls vars;
    int* states = nullptr;

    Scene_bn() = default;
    // All states 0.
    explicit Scene_bn(const Varbls& vars);
    ~Scene_bn() { delete[] states; }
    Scene_bn(const Scene_bn&) = delete;
    Scene_bn& operator=(const Scene_bn&) = delete;

    // The mixed-radix index of the states over the scene's own variables;
    // -1 when a state is negative (or not below its variable's count); 0 for
    // an empty scene.
    int getMultiDimnIndex() const;
    // The same over `over`, each variable looked up in the scene; -1 when
    // one is missing or its state is negative or out of range.
    int getMultiDimnIndex(const Varbls& over) const;
    // Splits the index into the states, last variable fastest.  False for a
    // negative index (nothing written) and for one past the space (the
    // states then hold the index modulo the space).
    bool setFromMultiIndex(int index);
    // Makes each state the finding of its variable's node, replacing what
    // was there (checking level 3); the last entry's report.
    rept_hv* applyToFindings() const;
};

// A node list with owned arrays of states and of real values.
class Scene2_bn {
public:
    BndList_bn nodes;
    int* states = nullptr;
    double* reals = nullptr;

    Scene2_bn() = default;
    // States 0 and reals 0 for every node.
    explicit Scene2_bn(const BndList_bn& nodes);
    ~Scene2_bn() {
        delete[] states;
        delete[] reals;
    }
    Scene2_bn(const Scene2_bn&) = delete;
    Scene2_bn& operator=(const Scene2_bn&) = delete;
};

// Enters each (node, state) pair of the scene as a finding, added to the
// node's finding or replacing it (checking level 0); the last entry's report.
rept_hv* ApplyToFindings(const Scene2_bn& scene, bool add);

// A new array (delete[]) of one zero per entry.
int* NewSceneStates(const BndList_bn& nodes);
int* NewSceneStates(const Varbls& vars);
void ZeroScene(int* states, const Varbls& vars);

// Advances the odometer by one; true when it wrapped round to all zeros
// (always for an empty list).  A node without states counts as one state.
bool NextScene(int* states, const BndList_bn& nodes);
bool NextScene(int* states, const Varbls& vars);
// How many trailing entries the next NextScene would change: count + 1 when
// it would wrap round (also for an empty list).
int NextSceneNumWouldChange(const int* states, const BndList_bn& nodes);

// The product of the state counts of the nodes whose finding (calcVal: whose
// calculated value) has no state; 0 as soon as a node has no states; capped
// at MaxSceneProduct_bn.
inline constexpr double MaxSceneProduct_bn = 1.7976931348623156e305;
template <bool calcVal>
double NumProductDyn(const BndList_bn& nodes);

// Writes each node's finding state, leaving the others' entries alone; true
// when every node has one.
bool GetEvidObsv(int* states, const BndList_bn& nodes);
// Writes each node's calculated state; false at the first node without one.
bool GetCalcValStates(int* states, const BndList_bn& nodes);
// Each node's finding state, else the state holding all of a certain belief
// vector; false when some node has neither (its entry is left alone).
bool GetBeliefCase(int* states, const BndList_bn& nodes);
