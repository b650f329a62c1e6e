// Random sequences of edits and findings through the exported functions,
// after each of which the edited net answers as a fresh net read from its
// own text does: the same beliefs of every node and probability of the
// findings, or the same error.  Edits include deleting nodes (their
// children keep their tables over a placeholder parent), links added and
// removed, table rows, findings of every kind, compiling and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "jovira.h"
#include "support/library_fixture.h"

namespace {

class EditedFreshTest : public StartedLibraryTest {
protected:
    int TakeError() {
        int first = 0;
        report_hv* e;
        while ((e = GetError_hv(env, ERROR_ERR, nullptr)) != nullptr) {
            if (!first) first = ErrorNumber_hv(e);
            ClearError_hv(e);
        }
        // Findings that contradict a deterministic node are met by its own
        // update (-2437) when it holds a state table, and by propagation
        // (-2078) when it holds the same relation as 0/1 CPT rows: a file
        // writes such a CPT as a state table, which the net itself keeps
        // as it was.  Both answer that the findings are inconsistent.
        if (first == 2437 || first == -2437) first = first > 0 ? 2078 : -2078;
        ClearErrors_ihv(*env, XXX_ERR, false);
        return first;
    }
    std::string Text(net_bn* n) {
        stream_hv* s = NewMemoryStream_hv("edited.dne", env, nullptr);
        WriteNet_bn(n, s);
        long long len = 0;
        const char* t = GetStreamContents_hv(s, &len);
        std::string r = t && len > 0 ? std::string(t, (size_t)len) : std::string();
        DeleteStream_hv(s);
        return r;
    }
    net_bn* Read(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("fresh.dne", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        net_bn* n = ReadNet_bn(s, 0);
        DeleteStream_hv(s);
        return n;
    }
    static std::vector<node_bn*> Nodes(net_bn* n) {
        const nodelist_bn* l = GetNetNodes2_bn(n, nullptr);
        std::vector<node_bn*> v;
        for (int i = 0; l && i < LengthNodeList_bn(l); ++i) v.push_back(NthNode_bn(l, i));
        return v;
    }
    // What a net answers: per node (by name) its beliefs or the error, and
    // the probability of the findings or the error.
    struct Answer {
        std::vector<std::string> names;
        std::vector<std::vector<float>> beliefs;
        std::vector<int> errors;
        double pf = 0;
        int pfError = 0;
        int compileError = 0;
    };
    Answer Ask(net_bn* n, const std::vector<std::string>& names) {
        Answer a;
        a.names = names;
        CompileNet_bn(n);
        a.compileError = TakeError();
        for (const std::string& name : names) {
            node_bn* nd = GetNodeNamed_bn(name.c_str(), n);
            const float* b = nd ? GetNodeBeliefs_bn(nd) : nullptr;
            const int err = TakeError();
            a.errors.push_back(err);
            a.beliefs.emplace_back();
            if (b && !err) a.beliefs.back().assign(b, b + GetNodeNumberStates_bn(nd));
        }
        a.pf = GetFindingsProbab_bn(n);
        a.pfError = TakeError();
        return a;
    }
    static std::string Errors(const Answer& a) {
        std::string s;
        for (size_t i = 0; i < a.names.size(); ++i) s += a.names[i] + ":" + std::to_string(a.errors[i]) + " ";
        return s + "compile:" + std::to_string(a.compileError) + " pf:" + std::to_string(a.pfError);
    }
    // A random net of nature nodes A0.. with random tables.
    net_bn* MakeNet(std::mt19937& rng) {
        net_bn* n = NewNet_bn("E", env);
        const int count = 3 + (int)(rng() % 5);
        std::vector<node_bn*> nodes;
        for (int i = 0; i < count; ++i) {
            const std::string name = "N" + std::to_string(i);
            nodes.push_back(NewNode_bn(name.c_str(), 2 + (int)(rng() % 2), n));
            for (int j = 0; j < i; ++j)
                if (rng() % 3 == 0 && LengthNodeList_bn(GetNodeParents_bn(nodes.back())) < 3)
                    AddLink_bn(nodes[(size_t)j], nodes.back());
        }
        for (node_bn* nd : nodes) RandomTable(rng, nd);
        SetNetNumUndos_bn(n, 1000, 0, nullptr);
        TakeError();
        return n;
    }
    static void RandomTable(std::mt19937& rng, node_bn* nd) {
        const int ns = GetNodeNumberStates_bn(nd);
        const nodelist_bn* ps = GetNodeParents_bn(nd);
        int rows = 1;
        for (int i = 0; i < LengthNodeList_bn(ps); ++i) rows *= GetNodeNumberStates_bn(NthNode_bn(ps, i));
        std::vector<float> t;
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (int r = 0; r < rows; ++r) {
            std::vector<float> row;
            float sum = 0;
            for (int s = 0; s < ns; ++s) {
                row.push_back(rng() % 6 == 0 ? 0.0f : u(rng));
                sum += row.back();
            }
            if (sum == 0) row[0] = sum = 1;
            for (float v : row) t.push_back(v / sum);
        }
        SetNodeProbs_bn(nd, nullptr, t.data());
    }
    // One random edit or change of findings; its description.
    std::string Step(std::mt19937& rng, net_bn* n) {
        std::vector<node_bn*> nodes = Nodes(n);
        if (nodes.empty()) return "none";
        node_bn* nd = nodes[rng() % nodes.size()];
        const std::string name = GetNodeName_bn(nd);
        const int ns = GetNodeNumberStates_bn(nd);
        switch (rng() % 11) {
            case 0:
                DeleteNode_bn(nd);
                return "delete " + name;
            case 1: {
                const int s = (int)(rng() % (unsigned)ns);
                EnterFinding_bn(nd, s);
                return "finding " + name + "=" + std::to_string(s);
            }
            case 2: {
                const int s = (int)(rng() % (unsigned)ns);
                EnterFindingNot_bn(nd, s);
                return "not " + name + "=" + std::to_string(s);
            }
            case 3: {
                std::vector<float> l;
                for (int s = 0; s < ns; ++s) l.push_back((float)(1 + rng() % 4) / 4);
                EnterNodeLikelihood2_bn(nd, l.data(), ns);
                return "likelihood " + name;
            }
            case 4:
                RetractNodeFindings_bn(nd);
                return "retract " + name;
            case 5: {
                node_bn* other = nodes[rng() % nodes.size()];
                AddLink_bn(other, nd);
                if (TakeError() == 0) RandomTable(rng, nd);
                return "link " + std::string(GetNodeName_bn(other)) + "->" + name;
            }
            case 6:
                if (LengthNodeList_bn(GetNodeParents_bn(nd)) > 0)
                    DeleteLink_bn((int)(rng() % (unsigned)LengthNodeList_bn(GetNodeParents_bn(nd))), nd);
                return "unlink into " + name;
            case 7:
                RandomTable(rng, nd);
                return "table " + name;
            case 8:
                CompileNet_bn(n);
                return "compile";
            case 9:
                SetNetAutoUpdate_bn(n, (int)(rng() % 2));
                return "autoupdate";
            default:
                UndoNetLastOper_bn(n, -1);
                return "undo";
        }
    }
};

TEST_F(EditedFreshTest, EveryStepAnswersAsAFreshCopyOfItsText) {
    std::mt19937 rng(20261217);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        net_bn* n = MakeNet(rng);
        std::string log;
        for (int step = 0; step < 30; ++step) {
            log += Step(rng, n) + "; ";
            TakeError();
            SCOPED_TRACE(log);
            const std::string text = Text(n);
            net_bn* fresh = Read(text);
            ASSERT_NE(fresh, nullptr) << text;
            TakeError();
            std::vector<std::string> names;
            for (node_bn* nd : Nodes(fresh)) names.push_back(GetNodeName_bn(nd));
            // The fresh copy first: asking the edited net compiles it.
            const Answer want = Ask(fresh, names);
            const Answer got = Ask(n, names);
            DeleteNet_bn(fresh);
            ASSERT_EQ(got.compileError, want.compileError) << text;
            // A net that doesn't compile (a cycle) answers only what its
            // findings make certain: the same on both sides.
            for (size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                ASSERT_EQ(got.errors[i], want.errors[i]) << Errors(got) << " / " << Errors(want) << "\n" << text;
                ASSERT_EQ(got.beliefs[i].size(), want.beliefs[i].size());
                for (size_t s = 0; s < got.beliefs[i].size(); ++s)
                    ASSERT_NEAR(got.beliefs[i][s], want.beliefs[i][s], 2e-5) << text;
            }
            ASSERT_EQ(got.pfError, want.pfError) << text;
            if (!got.pfError) {
                ASSERT_NEAR(got.pf, want.pf, 1e-5 * want.pf + 1e-12) << text;
            }
        }
        DeleteNet_bn(n);
        TakeError();
    }
}

}  // namespace
