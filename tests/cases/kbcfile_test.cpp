// Knowledge-base case files: case blocks read under each policy for what
// the net lacks, the faults that end a block or only an entry, and files
// whose structure is broken off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cases/casefile_fixture.h"
#include "cases/kbcfile.h"
#include "textio/Parser.h"
#include "textio/parsecontrol.h"

namespace {

class KbcFileTest : public CaseFileTest {
protected:
    // The cases of a text read as a knowledge-base file.
    std::vector<KbcCase> Read(const std::string& text, AddCaseNewEN policy, rept_hv** thrown = nullptr) {
        InChannel_CString_hv chan(text.c_str(), "t.kbc");
        std::vector<KbcCase> cases;
        rept_hv* r = ThrownReport([&] { ReadKnowBaseCases(chan, net, policy, cases); });
        if (thrown) *thrown = r;
        else EXPECT_EQ(r, nullptr);
        return cases;
    }
    // The numbers of the reports pending, oldest first, cleared.
    std::vector<int> Reports() {
        std::vector<int> out;
        for (rept_hv* r = GetNextError(FALSE_ALERT_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1); r;
             r = GetNextError(FALSE_ALERT_ERR, env, r, 0, NUM_DISPLAY_ERR, -1))
            out.push_back(r->number);
        ClearErrors_ihv(*env, XXX_ERR, false);
        return out;
    }
};

using V = std::vector<int>;

TEST_F(KbcFileTest, EntriesByNameAndTitleInAnyOrder) {
    SetNodeTitle_bn(D, "Dee");
    auto cases = Read("// ~->[KBCA-1]->~\n"
                      "case c1 { B = hi; A = no; Dee = #1; }\n"
                      "define case { \"A\" = yes ; C = 12.5; B = 5; }\n"
                      "case { x = ?; A = *; }\n",
                      DONT_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0].nodes, (std::vector<Bnode_bn*>{B, A, D}));
    EXPECT_EQ(cases[0].states, (V{2, 1, 1}));
    EXPECT_EQ(cases[1].nodes, (std::vector<Bnode_bn*>{A, C, B}));
    EXPECT_EQ(cases[1].states, (V{0, 1, 2}));   // 12.5 lies between 10 and 20; 5 is B's level of hi
    EXPECT_EQ(cases[1].reals[1], 12.5);
    // x is no node (skipped silently), A's value left undefined.
    EXPECT_EQ(cases[2].nodes, (std::vector<Bnode_bn*>{A}));
    EXPECT_EQ(cases[2].states, (V{UNDEF_STATE}));
}

TEST_F(KbcFileTest, FaultsOfEntriesAndBlocks) {
    rept_hv* thrown = nullptr;
    Read("case c1 ( A = yes; )\n", DONT_ADD_NEW, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -2791);
    Reports();
    // A variable twice keeps its first value; an entry without '=' is
    // skipped and the next one read.
    auto cases = Read("case { A = yes; A = no; B lo; B = mid; }", DONT_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2795, -2793}));
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].nodes, (std::vector<Bnode_bn*>{A, B}));
    EXPECT_EQ(cases[0].states, (V{0, 1}));
    // A missing ';' drops the entry.
    cases = Read("case { A = yes B = lo; }", DONT_ADD_NEW);
    EXPECT_EQ(Reports().front(), -2794);
    // The last block without its '}' ends silently at the end of the text.
    cases = Read("case { A = no; B = hi;", DONT_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].states, (V{1, 2}));
    // Other objects are skipped with a warning.
    cases = Read("network n { node q { x = \"}\"; } }\ncase { A = no; }", DONT_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2790}));
    EXPECT_EQ(cases.size(), 1u);
}

TEST_F(KbcFileTest, PoliciesForWhatTheNetLacks) {
    // Policy 0: errors, the value undefined, the case kept.
    auto cases = Read("case { A = maybe; C = 99; }", REPORT_NEW);
    EXPECT_EQ(Reports(), (V{-2798, -2803}));
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].states, (V{UNDEF_STATE, UNDEF_STATE}));
    // Policy 1: a notice and the case skipped, nothing added.
    cases = Read("case { A = maybe; } case { C = 99; } case { A = yes; }", DONT_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2799, -2804}));
    EXPECT_EQ(cases.size(), 1u);
    EXPECT_EQ(A->getNumStates(), 2);
    // Policy 5: '#4' on two states gives five, the value state 4; a new
    // name appends a state; a number past C's range widens it; all silently.
    cases = Read("case { A = #4; B = huge; C = 35; Brand_new = 7; }", QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(A->getNumStates(), 5);
    EXPECT_EQ(B->getNumStates(), 4);
    EXPECT_EQ(cases[0].states[0], 4);
    EXPECT_EQ(cases[0].states[1], 3);
    EXPECT_EQ(cases[0].reals[2], 35);
    EXPECT_GE(C->var.levels[C->var.numstates], 35);
    Bnode_bn* added = net->findNodeLabeled("Brand_new");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(cases[0].nodes[3], added);
    // Policy 4: the same with notices; a name that can't be a node name gets
    // a legal one and keeps the text as its title.
    cases = Read("case { B = giant; \"odd name\" = 1; }", PRINT_AND_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2797}));
    Bnode_bn* odd = net->findNodeLabeled("odd name");
    ASSERT_NE(odd, nullptr);
    EXPECT_STRNE(odd->getName(), "odd name");
    // '#n' past what memory can hold adds nothing.
    cases = Read("case { D = #999999999999; }", QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2798}));
    EXPECT_EQ(D->getNumStates(), 2);
}

TEST_F(KbcFileTest, ARangeWidenedHoldsItsEnds) {
    // A continuous node with a range and no states, and one with thresholds:
    // widened to a number, each holds it, so the same text reads again with
    // nothing skipped.
    Bnode_bn* R = net->newNode("R", 0);
    const double range[2] = {-100, 100};
    R->var.setLevels(range, 2);
    const std::string text = "case { R = 350; C = 35; } case { R = -1e30; C = -5; }";
    auto first = Read(text, QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    ASSERT_EQ(first.size(), 2u);
    auto again = Read(text, DONT_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    ASSERT_EQ(again.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again[i].states, first[i].states);
        EXPECT_EQ(again[i].reals, first[i].reals);
    }
    EXPECT_EQ(first[0].states[1], 1);   // 35 is the top threshold of C, in its top state
}

}  // namespace

namespace {

// The states and levels of the net's nodes, as text.
std::string Shape(const Bnet_bn& net) {
    std::string out;
    char buf[48];
    for (const Bnode_bn* n : net.nodes) {
        std::snprintf(buf, sizeof buf, "%s %d %d:", n->getName(), n->var.numstates, (int)n->var.discrete);
        out += buf;
        const int levels = n->var.levels ? n->var.numstates + (n->var.discrete == CONTINUOUS_VAR ? 1 : 0) : 0;
        for (int i = 0; i < levels; ++i) {
            std::snprintf(buf, sizeof buf, " %g", n->var.levels[i]);
            out += buf;
        }
        for (int i = 0; i < n->var.numstates; ++i) {
            const bool named = n->var.statenames && (void*)n->var.statenames != UNDEF_PTR && n->var.statenames[i];
            out += ' ';
            out += named ? n->var.statenames[i] : "-";
        }
        out += '\n';
    }
    return out;
}

}  // namespace

// A state added to a node with levels (by number, or by a name, which brings
// no level) leaves every state findable: the same text read again adds
// nothing and gives the same cases.  A state index past the states of a
// discrete node with levels is refused, keeping the node's names and levels.
TEST_F(KbcFileTest, StatesAddedToANodeWithLevelsAreAddedOnce) {
    const char* const texts[] = {
        "case { B = 7; } case { B = huge; }",
        "case { B = huge; } case { B = 7; }",
        "case { B = 7; B2 = x; } case { B = x; } case { B = 0.5; } case { B = 7; }",
        "case { C = 35; } case { C = ybe; } case { C = 35; }",
    };
    for (const char* text : texts) {
        TearDown();
        SetUp();
        auto first = Read(text, QUIETLY_ADD_NEW);
        Reports();
        auto again = Read(text, QUIETLY_ADD_NEW);
        const V reports = Reports();
        const std::string shape = Shape(*net);
        auto third = Read(text, QUIETLY_ADD_NEW);
        EXPECT_EQ(Reports(), reports) << text;
        EXPECT_EQ(Shape(*net), shape) << text;
        ASSERT_EQ(third.size(), again.size()) << text;
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(third[i].states, again[i].states) << text;
            for (int st : third[i].states) EXPECT_GE(st, UNDEF_STATE) << text;
            for (size_t k = 0; k < third[i].nodes.size(); ++k)
                EXPECT_LT(third[i].states[k], third[i].nodes[k]->getNumStates()) << text;
        }
    }
    // The number first read for B keeps its state and level throughout.
    TearDown();
    SetUp();
    auto cases = Read("case { B = 7; } case { B = huge; }", QUIETLY_ADD_NEW);
    cases = Read("case { B = 7; } case { B = huge; }", QUIETLY_ADD_NEW);
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].states, V{3});
    EXPECT_EQ(cases[0].reals[0], 7);
    EXPECT_EQ(B->getNumStates(), 5);
    // '#6' on B (levels 1, 2, 5, 7 and names) is refused; the case is kept
    // with the value undefined.
    const std::string before = Shape(*net);
    cases = Read("case { B = #6; A = no; }", QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), V{-2798});
    EXPECT_EQ(Shape(*net), before);
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].states, (V{UNDEF_STATE, 1}));
    // A variable named in 16-bit text adds no node, and a value in 16-bit
    // text no state (no name or title could match them again, so each
    // reading would add another).
    const int nodes = net->nodes.num();
    cases = Read(std::string("case { \xFF\xFE = 1; A = yes; } case { A = \xFF\xFEq; }"), QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-5991, -5992}));
    EXPECT_EQ(A->getNumStates(), 2);
    EXPECT_EQ(net->nodes.num(), nodes);
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].states, V{0});
    // '#' and a sign is no index: read as 0 it took a node down to one
    // state, after which an earlier case's state was past its end.
    cases = Read("case { A = no; } case { A = #-; D = #+; }", QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), (V{-2798, -2798}));
    EXPECT_EQ(A->getNumStates(), 2);
    EXPECT_EQ(D->getNumStates(), 2);
    // A node without levels still grows by index, and a continuous one is
    // made discrete first.
    cases = Read("case { D = #3; C = #2; }", QUIETLY_ADD_NEW);
    EXPECT_EQ(Reports(), V{});
    EXPECT_EQ(D->getNumStates(), 4);
    EXPECT_EQ(C->getNumStates(), 3);
    EXPECT_EQ(cases[0].states, (V{3, 2}));
}
