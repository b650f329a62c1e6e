// Nets for the inference tests: nodes, links and CPTs made directly, and
// the findings put on through the nodes' own finding entry.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/net_fixture.h"
#include "core/errors.h"
#include "inference/beliefs.h"
#include "inference/clique.h"
#include "inference/findings.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "tables/pottable.h"
#include "model/bnet.h"

class InferTest : public NetTest {
protected:
    InferTest() : NetTest("Inf") {}
    Bnode_bn* Node(const char* name, int states, NodeKindEN kind = NATURE_NODE) {
        Bnode_bn* nd = net->newNode(name, states);
        nd->kind = kind;
        net->updateNodelists_();
        return nd;
    }
    static void Link(Bnode_bn* p, Bnode_bn* c) {
        c->addParent_(p);
        if (p->succs.indexOf(c) < 0) p->succs.add(c);
    }
    // The whole CPT, rows by parent configuration (last parent fastest).
    static void CPT(Bnode_bn* nd, std::initializer_list<float> probs) { CPT(nd, std::vector<float>(probs)); }
    static void CPT(Bnode_bn* nd, const std::vector<float>& probs) {
        float* a = new float[probs.size()];
        std::memcpy(a, probs.data(), sizeof(float) * probs.size());
        nd->rel.setProbsTable(a, true);
    }
    // A utility node's table, one value per parent configuration.
    static void Utils(Bnode_bn* nd, std::initializer_list<float> values) {
        float* a = new float[values.size()];
        int i = 0;
        for (float v : values) a[i++] = v;
        nd->rel.setRealTable(a);
    }
    // The finding helpers below enter findings through the nodes' own entry
    // with the net's automatic updating held off, so each test decides when
    // to update.
    struct NoAutoUpdate {
        Bnet_bn* net;
        bool saved;
        explicit NoAutoUpdate(Bnet_bn* n) : net(n), saved(n->autoupdate) { n->autoupdate = false; }
        ~NoAutoUpdate() { net->autoupdate = saved; }
    };
    static bool Entered(rept_hv* r) { return r == nullptr || r == Okay_rept_hv || r == NoReq_rept_hv; }
    // A state finding, replacing any or (with `add`) added to what the node
    // holds; an added finding goes straight into a propagated tree.
    static void Finding(Bnode_bn* nd, int state, bool add = false) {
        NoAutoUpdate hold(nd->net);
        rept_hv* r = nd->enterFinding(state, add, REGULAR_CHECK);
        ASSERT_TRUE(Entered(r)) << r->mesg;
    }
    // A likelihood finding (replacing any), one entry per state.
    static void Likelihood(Bnode_bn* nd, const std::vector<float>& likelihood) {
        NoAutoUpdate hold(nd->net);
        rept_hv* r = nd->enterLikeliConst(likelihood.data(), false);
        ASSERT_TRUE(Entered(r)) << r->mesg;
    }
    // Every finding of the net retracted.
    void RetractAll() {
        NoAutoUpdate hold(net);
        BndList_bn nodes;
        nodes.copy(net->theNodes<4>());
        for (Bnode_bn* nd : nodes) {
            rept_hv* r = nd->retractFindings();
            ASSERT_TRUE(Entered(r)) << r->mesg;
        }
    }
    // Compiles and updates; the report of the first failure (null: success).
    rept_hv* CompileAndUpdate() {
        rept_hv* r = CompileNetCliq(net, false, false, false, false);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
        r = UpdateBeliefs(net, -1, false, false);
        return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR ? r : nullptr;
    }
    static std::vector<float> Bel(Bnode_bn* nd) {
        const float* b = NodeBeliefs(*nd);
        if (!b) return {};
        return std::vector<float>(b, b + nd->getNumStates());
    }
    static std::vector<float> EU(Bnode_bn* nd) {
        const float* b = NodeExpectedUtils(*nd);
        if (!b) return {};
        return std::vector<float>(b, b + nd->getNumStates());
    }
};

#define EXPECT_VEC_NEAR(actual, expected, tol)                                         \
    do {                                                                               \
        const std::vector<float> a_ = (actual);                                        \
        const std::vector<double> e_ = expected;                                       \
        ASSERT_EQ(a_.size(), e_.size());                                               \
        for (size_t i_ = 0; i_ < a_.size(); ++i_) EXPECT_NEAR(a_[i_], e_[i_], tol) << "entry " << i_; \
    } while (0)
