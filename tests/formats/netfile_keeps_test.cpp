// Writing a net leaves it as it was: a CPT held as counts is written in
// probability form but keeps its counts, experience and form, so that undo
// and redo after a save give back exactly what they would without it; a
// state table made for the file from a deterministic CPT is the file's only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/net_text.h"
#include "support/undated_streams.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// The bits of a relation's CPT and experience, its form and scale.
struct TableBits {
    std::vector<uint32_t> probs, exper;
    bool norm = true;
    double factor = 1;
    bool operator==(const TableBits&) const = default;
};

TableBits BitsOf(const Bnode_bn* nd) {
    TableBits b;
    const Reln_bn& rel = nd->rel;
    auto bits = [](const float* v, long long n) {
        std::vector<uint32_t> out((size_t)n);
        if (n > 0) std::memcpy(out.data(), v, sizeof(float) * (size_t)n);
        return out;
    };
    if (rel.hasCPT()) {
        b.probs = bits(rel.probs->data, rel.probs->numEntries);
        b.factor = rel.probs->factor;
    }
    if (rel.numcases) b.exper = bits(rel.numcases, rel.numConfigs());
    b.norm = rel.probs_norm;
    return b;
}

class SaveKeepsNetTest : public UndatedStreamsTest {
protected:
    net_bn* net = nullptr;
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    nodelist_bn* list = nullptr;

    // A (2 states) -> B (3 states); B has a CPT with experience 7 for a0
    // and 0 for a1 (its row there holds no cases).
    void SetUp() override {
        UndatedStreamsTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Keeps", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 3, net);
        AddLink_bn(a, b);
        const float pa[2] = {0.3f, 0.7f};
        SetNodeProbs_bn(a, nullptr, pa);
        const float pb[6] = {0.1f, 0.2f, 0.7f, 0.25f, 0.25f, 0.5f};
        SetNodeProbs_bn(b, nullptr, pb);
        const int a0[1] = {0}, a1[1] = {1};
        SetNodeExperience_bn(b, a0, 7);
        SetNodeExperience_bn(b, a1, 0);
        list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(b, list, -10);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        DeleteNodeList_bn(list);
        DeleteNet_bn(net);
        UndatedStreamsTest::TearDown();
    }
    // One case (A = a0, B = b2) counted into B: its CPT is left as counts.
    void Revise() {
        EnterFinding_bn(a, 0);
        EnterFinding_bn(b, 2);
        ReviseCPTsByFindings_bn(list, 0, 1.0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        ASSERT_FALSE(b->rel.probs_norm);
    }
};

// Written, a CPT of counts keeps every bit of its counts and experience
// table and stays counts; the text is what the node writes once a reader
// has normalised it in place (GetNodeProbs_bn), the row without cases
// uniform with experience 0.
TEST_F(SaveKeepsNetTest, CountsAreWrittenAsProbabilitiesAndKeptAsCounts) {
    Revise();
    const TableBits before = BitsOf(b);
    const std::string written = Write(net);
    EXPECT_TRUE(BitsOf(b) == before) << "writing changed B's table";
    EXPECT_EQ(Write(net), written);

    const float* p = GetNodeProbs_bn(b, nullptr);   // normalises in place
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(b->rel.probs_norm);
    EXPECT_FLOAT_EQ(p[2], (float)((0.7 * 7 + 1) / 8));
    EXPECT_FLOAT_EQ(p[3], 1.0f / 3);
    EXPECT_EQ(Write(net), written);
    EXPECT_NE(written.find("(8,"), std::string::npos) << written;   // the experience of a0
}

// revise, write, undo, write, redo, write: each text is the one written
// at that step without the saves in between, byte for byte.  (Entering and
// retracting the case's findings are steps too, undone and redone with it.)
TEST_F(SaveKeepsNetTest, UndoAndRedoOfARevisionAfterSavesGiveBackWhatWasWritten) {
    SetNetNumUndos_bn(net, 100, -1, nullptr);
    const std::string start = Write(net);
    Revise();
    RetractNetFindings_bn(net);
    const TableBits revisedBits = BitsOf(b);
    const std::string revised = Write(net);
    int undone = 0;
    while (undone < 10 && UndoNetLastOper_bn(net, -1) >= 0) {
        ++undone;
        Write(net);
    }
    EXPECT_EQ(Write(net), start);
    for (int i = 0; i < undone; ++i) {
        ASSERT_GE(RedoNetOper_bn(net, -1), 0);
        Write(net);
    }
    EXPECT_TRUE(BitsOf(b) == revisedBits);
    EXPECT_EQ(Write(net), revised);
}

// A deterministic CPT is written as a state table made from it; the net
// keeps no such table, so a row changed after the save is written as
// changed (a table kept from the save was written in its place).
TEST_F(SaveKeepsNetTest, AStateTableMadeForTheFileDoesNotOutliveTheSave) {
    const float det[6] = {0, 0, 1, 0, 1, 0};
    SetNodeProbs_bn(b, nullptr, det);
    DeleteNodeTables_bn(b);   // the experience goes with it
    SetNodeProbs_bn(b, nullptr, det);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string first = Write(net);
    EXPECT_NE(first.find("functable"), std::string::npos) << first;
    EXPECT_NE(first.find("chance = DETERMIN;"), std::string::npos) << first;
    EXPECT_EQ(b->rel.determin, nullptr);
    EXPECT_EQ(Write(net), first);

    const int a0[1] = {0};
    const float row[3] = {0.5f, 0.25f, 0.25f};
    SetNodeProbs_bn(b, a0, row);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string edited = Write(net);
    EXPECT_EQ(edited.find("functable"), std::string::npos) << edited;
    EXPECT_NE(edited.find("chance = CHANCE;"), std::string::npos) << edited;
    EXPECT_NE(edited.find("(0.5,"), std::string::npos) << edited;
}

}  // namespace
