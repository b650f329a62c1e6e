// Tests of learning on a net of their own: nodes with named states, links,
// case files held in memory streams named like files (the name decides how
// the file is read), node lists for the interface, and the tables as numbers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jovira.h"
#include "support/net_fixture.h"
#include "support/net_text.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "textio/stream.h"

class LearningTest : public NetTest {
protected:
    std::vector<stream_hv*> streams;
    std::vector<nodelist_bn*> lists;

    LearningTest() : NetTest("Learn") {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        for (stream_hv* s : streams) DeleteStream_hv(s);
        for (nodelist_bn* l : lists) DeleteNodeList_bn(l);
        NetTest::TearDown();
    }
    // A node with the comma-separated state names.
    Bnode_bn* Node(const char* name, const char* states) {
        int n = 1;
        for (const char* p = states; *p; ++p) n += *p == ',';
        Bnode_bn* nd = NewNode_bn(name, n, net);
        SetNodeStateNames_bn(nd, states);
        return nd;
    }
    void Link(Bnode_bn* parent, Bnode_bn* child) { EXPECT_GE(AddLink_bn(parent, child), 0); }
    // A memory stream named `name` holding `text`, deleted after the test.
    stream_hv* Mem(const char* name, const std::string& text) {
        stream_hv* s = NewMemoryStream_hv(name, env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        streams.push_back(s);
        return s;
    }
    nodelist_bn* ListOf(std::initializer_list<Bnode_bn*> nodes) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : nodes) AddNodeToList_bn(nd, l, -10);
        lists.push_back(l);
        return l;
    }
    // The parent states of row r of the node's table, the last parent
    // fastest, into ps (one entry a parent).
    static void RowParents(Bnode_bn* nd, int r, std::vector<int>& ps) {
        int rest = r;
        for (int i = nd->preds.num() - 1; i >= 0; --i) {
            const int k = nd->preds[i]->getNumStates();
            ps[(size_t)i] = rest % k;
            rest /= k;
        }
    }
    // The node's table in counts form (row times experience), entry by entry.
    static std::vector<double> Counts(Bnode_bn* nd) {
        std::vector<double> out;
        const int n = nd->getNumStates();
        const int rows = nd->rel.numConfigs();
        std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
        for (int r = 0; r < rows; ++r) {
            RowParents(nd, r, ps);
            const float* p = GetNodeProbs_bn(nd, ps.data());
            const double e = GetNodeExperience_bn(nd, ps.data());
            for (int s = 0; s < n; ++s) out.push_back(p ? p[s] * e : NAN);
        }
        return out;
    }
    // Every entry of every table a finite probability, each row summing to
    // 1, each experience finite and not negative (or not given).
    ::testing::AssertionResult TablesAreProbabilities(const std::vector<Bnode_bn*>& nodes) {
        for (Bnode_bn* nd : nodes) {
            if (!nd->rel.hasCPT()) continue;
            const int n = nd->getNumStates();
            const int rows = nd->rel.numConfigs();
            std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
            for (int r = 0; r < rows; ++r) {
                RowParents(nd, r, ps);
                const float* p = GetNodeProbs_bn(nd, ps.data());
                if (!p) return ::testing::AssertionFailure() << nd->getName() << " row " << r << " unreadable";
                double sum = 0;
                for (int s = 0; s < n; ++s) {
                    if (!(p[s] >= 0 && p[s] <= 1))
                        return ::testing::AssertionFailure() << nd->getName() << " row " << r << " entry " << p[s];
                    sum += p[s];
                }
                if (!(std::fabs(sum - 1) < 1e-5))
                    return ::testing::AssertionFailure() << nd->getName() << " row " << r << " sums to " << sum;
                const double e = GetNodeExperience_bn(nd, ps.data());
                if (e != UndefDbl_hv && !(std::isfinite(e) && e >= 0 && e < 3.5e38))
                    return ::testing::AssertionFailure() << nd->getName() << " row " << r << " experience " << e;
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        return ::testing::AssertionSuccess();
    }
    // The net written out as text.
    std::string Text() { return WrittenNetText(env, net); }
    // Stamps the net and its nodes as last changed at one second long past,
    // so that any change stamped during the test shows in the net's text
    // without waiting for the clock to move on.
    void AgeStamps() {
        const int64_t past = 1000000000;   // 2001-09-09
        net->docn.whenchanged = past;
        for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = past;
    }
};

// Whether two vectors agree entry by entry within a relative tolerance.
inline ::testing::AssertionResult Near(const std::vector<double>& got, const std::vector<double>& want,
                                       double tol = 1e-5) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= tol * (1 + std::fabs(want[i]))))
            return ::testing::AssertionFailure() << "entry " << i << ": " << got[i] << " vs " << want[i];
    return ::testing::AssertionSuccess();
}
