// Tests of the iterative learners on small nets of their own: cases read
// from text into memory, tables set row by row with their experience, and
// working sets over the cases.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "learning/learning_fixture.h"
#include "cases/caselists.h"
#include "learning/workingdata.h"

class IterativeTest : public LearningTest {
protected:
    std::vector<std::unique_ptr<Cases>> caseLists;
    std::vector<std::unique_ptr<WorkingData>> sets;

    void TearDown() override {
        sets.clear();
        caseLists.clear();
        LearningTest::TearDown();
    }
    // The cases of a case file's text, over `nodes`.
    Cases& CasesOf(const BndList_bn& nodes, const std::string& text) {
        caseLists.emplace_back(new Cases(nodes));
        Cases& cs = *caseLists.back();
        stream_hv* s = Mem("cases.cas", text);
        rept_hv* r = cs.addCasesFromFile(*s, net, false, nullptr);
        EXPECT_EQ(r, nullptr) << Mesg(r);
        return cs;
    }
    // A working set over the cases of the text, with the weight.
    WorkingData& DataOf(const BndList_bn& nodes, const std::string& text, double weight = 1.0) {
        sets.emplace_back(new WorkingData(CasesOf(nodes, text), weight));
        return *sets.back();
    }
    // Gives the node its CPT, row after row (last parent fastest), each row
    // with the experience.
    void SetCPT(Bnode_bn* nd, const std::vector<float>& probs, double experience) {
        const int n = nd->getNumStates();
        const int rows = (int)probs.size() / n;
        std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
        for (int r = 0; r < rows; ++r) {
            RowParents(nd, r, ps);
            SetNodeProbs_bn(nd, ps.data(), &probs[(size_t)r * n]);
            SetNodeExperience_bn(nd, ps.data(), experience);
        }
    }
    // The node's CPT rows as probabilities.
    static std::vector<double> Probs(Bnode_bn* nd) {
        std::vector<double> c = Counts(nd);
        const size_t n = (size_t)nd->getNumStates();
        for (size_t r = 0; r < c.size(); r += n) {
            double sum = 0;
            for (size_t s = 0; s < n; ++s) sum += c[r + s];
            for (size_t s = 0; s < n; ++s) c[r + s] /= sum;
        }
        return c;
    }
};

// An IterativeTest whose learners and casesets are deleted after the test.
class KeptLearnersTest : public IterativeTest {
protected:
    std::vector<learner_bn*> learners;
    std::vector<caseset_cs*> casesets;

    void TearDown() override {
        for (learner_bn* l : learners) DeleteLearner_bn(l);
        for (caseset_cs* c : casesets) DeleteCaseset_cs(c);
        IterativeTest::TearDown();
    }
    // A new learner of the method, kept.
    learner_bn* Learner(int method) {
        learner_bn* l = NewLearner_bn(method, nullptr, env);
        if (l) learners.push_back(l);
        return l;
    }
};
