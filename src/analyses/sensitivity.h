// Sensitivity of a target node to findings at other nodes: how much a
// finding at each listed ("wiggle") node would change the target's beliefs,
// its entropy (mutual information) and its expected real value, given the
// findings already in the net.  The object is lazy: it computes on the
// first query and again whenever the net has changed since.  The
// computation enters each state of the target as a finding in turn and
// puts the net back as it found it (findings, modes, undo history).
#pragma once
#include <cstdint>
#include <vector>

#include "jovira.h"
#include "model/bnodes.h"

struct rept_hv;
class Userwait_hv;
struct Bnet_bn;
struct Bnode_bn;

// The measure flags (BELIEF_SENSV ...) are those of the interface.
inline constexpr uint16_t SENSV_TAG_bn = 38067;

struct Sensv1_bn {
    uint16_t tag = 38275;            // 38275 while being built, 38067 built, 38276 deleted
    Bnode_bn* target = nullptr;
    BndList_bn nodes;                // the wiggle nodes (own copy)
    int flags = 0;
    bool useSampling = false;        // the last computation estimated from samples
    Bnet_bn* net = nullptr;          // the target's net (null once the net is gone)
    Userwait_hv* progress = nullptr; // kept, not consulted
    int64_t calcTick;
    std::vector<double> targetBeliefs;
    std::vector<unsigned char> dconnected;
    std::vector<std::vector<double>> wiggleBeliefs;
    std::vector<std::vector<double>> sratio;      // per node [t + y·nT]; empty for none
    std::vector<std::vector<double>> realGiven;   // per node, per state
    std::vector<double> probmin, probmax, probvar;   // [t + i·nT]
    std::vector<double> realmin, realmax, variance_reduc, varbel, mutinfo;
    double targetMean, targetVariance;
    double entropy, curBelVar;       // caches; undefined until computed
    // Watch on the nodes: set once the target or a wiggle node was removed
    // from its net; queries then fail instead of reading it.
    bool nodeRemoved = false;
    std::vector<unsigned char> removed;   // per wiggle node, then the target
    int64_t watchId = 0;

    // Checks and allocates (errors are thrown reports); computes nothing.
    Sensv1_bn(Bnode_bn* target, const BndList_bn& nodes, int flags, Userwait_hv* progress);
    ~Sensv1_bn();
    Sensv1_bn(const Sensv1_bn&) = delete;
    Sensv1_bn& operator=(const Sensv1_bn&) = delete;

    // Recomputes every requested measure when the net changed since the last time.
    void calculate();
    void getBeliefChange(Bnode_bn* node, int t, double* var, double* min, double* max, double* cur);
    void getRealChange(Bnode_bn* node, double* var, double* min, double* max, double* mean);
    const double* SRatioMatrix(Bnode_bn* node);
    double getVarianceOfBeliefs(Bnode_bn* node);
    double getVarianceOfBeliefsCur();
    double getEntropy();
    double getMutualInfo(Bnode_bn* node);
    double getVarianceRealCur();
    double getVarianceReduction(Bnode_bn* node);
    bool isIndep(Bnode_bn* node);
    // Sorts wiggle nodes by one measure, largest first.
    void orderNodes(BndList_bn& list, int what);
    // The node's position among the wiggle nodes; -2516 or -2376 when absent.
    int getWndIndex(Bnode_bn* node);
    // The real value of target state t (its level, or its interval's middle).
    double valueOf(int t) const;
    int numTargetStates() const;

    // Fails (thrown) once a watched node was removed; called by every query.
    void checkNodesAlive();
    // A removal event from one of the watched nodes.
    void noteRemoved(const void* node);

private:
    void calculateWork(bool& touched);
    void watchNodes();
    void unwatchNodes();
};

// Keeps the nature, decision and disconnected nodes with states, then
// constructs the object (thrown reports on failure).
Sensv1_bn* NewSensv(Bnode_bn* target, const BndList_bn& nodes, int flags, Userwait_hv* progress);
void DeleteSensv(Sensv1_bn* s);
// Mutual information of a with b (as a fraction of a's entropy with
// `fraction`); the undefined value on any failure (the report cleared).
double CalcMutualInfo(Bnode_bn* a, Bnode_bn* b, bool fraction, Userwait_hv* progress);
// The expected reduction of a's real-value variance by a finding at b (as a
// fraction of a's variance with `fraction`); undefined on failure.
double CalcVarianceReal(Bnode_bn* a, Bnode_bn* b, bool fraction, Userwait_hv* progress);
// Registers the kind's live set and lock (start-up).
void RegisterSensvKind_hv();
