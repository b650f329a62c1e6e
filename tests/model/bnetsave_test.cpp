// Preparing a net for saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "foundation/strin.h"
#include "model/dagorder.h"
#include "tables/pottable.h"

namespace {

class SaveTest : public GraphTest {};

TEST_F(SaveTest, RemovesOnlyUnusedPlaceholdersAndOrders) {
    Bnode_bn* B = Node("B");
    Bnode_bn* U1 = Node("U1");
    Bnode_bn* A = Node("A");
    Bnode_bn* U2 = Node("U2");
    Bnode_bn* F = Node("F");
    U1->kind = U2->kind = F->kind = DISCONNECTED_NODE;
    Link(A, B);
    Link(F, B);
    ScreenOn();
    StartOutput();
    EXPECT_EQ(net->prepareForSaving(), 0);
    const std::string out = Output();
    EXPECT_NE(out.find("Removing 2 unused input placeholder nodes (eg, 'U1').\n"), std::string::npos) << out;
    EXPECT_EQ(V(net->nodes), (std::vector<Bnode_bn*>{A, F, B}));
    // The net records no undo, so the removed placeholders are freed at once.
    EXPECT_FALSE(F->deleted);
    EXPECT_EQ(net->nodeOrderState, 2);
    // Nothing left to remove: nothing printed.
    StartOutput();
    EXPECT_EQ(net->prepareForSaving(), 0);
    EXPECT_EQ(Output().find("Removing"), std::string::npos);
}

TEST_F(SaveTest, SettlesTableFormAndChanceKind) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    Bnode_bn* U = Node("U");
    Link(A, B);
    A->rel.setProbsTable(new float[2]{3, 1}, false);
    A->rel.chance = UNKNOWN_CHANCE;
    B->rel.setProbsTable(new float[4]{0, 1, 1, 0}, true);
    B->rel.chance = UNKNOWN_CHANCE;
    U->kind = UTILITY_NODE;
    U->rel.chance = UNKNOWN_CHANCE;
    net->junc_step = JS_TREE;
    net->autoupdate = true;
    BndList_bn made;
    EXPECT_EQ(net->prepareForSaving(&made), 0);
    // A's counts stay counts (the writer normalises a copy); its kind is
    // settled as the probabilities they stand for.
    EXPECT_FALSE(A->rel.probs_norm);
    EXPECT_EQ(A->rel.probs->data[0], 3);
    EXPECT_EQ(A->rel.probs->data[1], 1);
    EXPECT_EQ(A->rel.numcases, nullptr);
    EXPECT_EQ(A->rel.chance, CHANCE_TYPE);
    EXPECT_EQ(B->rel.chance, DETERMIN_TYPE);
    ASSERT_NE(B->rel.determin, nullptr);   // reconciled: the state table from the 0/1 rows
    EXPECT_EQ(B->rel.determin[0], 1);
    EXPECT_EQ(B->rel.determin[1], 0);
    EXPECT_EQ(V(made), (std::vector<Bnode_bn*>{B}));
    EXPECT_EQ(U->rel.chance, DETERMIN_TYPE);
    EXPECT_TRUE(net->autocompile);
    // Counts whose rows say one state each are deterministic; the state
    // table is made from their probabilities, and the counts stay.
    A->rel.setProbsTable(new float[2]{0, 5}, false);
    A->rel.chance = UNKNOWN_CHANCE;
    made.clear();
    net->prepareForSaving(&made);
    EXPECT_EQ(A->rel.chance, DETERMIN_TYPE);
    ASSERT_NE(A->rel.determin, nullptr);
    EXPECT_EQ(A->rel.determin[0], 1);
    EXPECT_FALSE(A->rel.probs_norm);
    EXPECT_EQ(A->rel.probs->data[1], 5);
    EXPECT_EQ(V(made), (std::vector<Bnode_bn*>{A}));
    net->autoupdate = false;
    net->prepareForSaving();
    EXPECT_FALSE(net->autocompile);
}

// Without a table the equation settles the kind; a relation said to be
// deterministic whose CPT is not made of 0/1 rows is chance after all.
TEST_F(SaveTest, EquationsAndReconcilingSettleTheRest) {
    struct Case {
        const char* what;
        const char* eqn;
        int chance;
        std::vector<float> cpt;   // empty: none
        int expected;
        bool stateTable;
    } cases[] = {
        {"probabilistic equation", "P(X | ) = 0.5", UNKNOWN_CHANCE, {}, CHANCE_TYPE, false},
        {"deterministic equation", "X () = 1", UNKNOWN_CHANCE, {}, DETERMIN_TYPE, false},
        {"nothing to tell", nullptr, UNKNOWN_CHANCE, {}, UNKNOWN_CHANCE, false},
        {"deterministic but not 0/1", nullptr, DETERMIN_TYPE, {0.5f, 0.5f}, CHANCE_TYPE, false},
        {"deterministic and 0/1", nullptr, DETERMIN_TYPE, {0, 1}, DETERMIN_TYPE, true},
        {"chance stays", nullptr, CHANCE_TYPE, {0, 1}, CHANCE_TYPE, false},
    };
    int made = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = "X" + std::to_string(made++);
        Bnode_bn* X = Node(name.c_str());
        if (!k.cpt.empty()) {
            float* t = new float[k.cpt.size()];
            std::copy(k.cpt.begin(), k.cpt.end(), t);
            X->rel.setProbsTable(t, true);
        }
        if (k.eqn) X->rel.setEqnText(NewStrCopy_hv(k.eqn));
        X->rel.chance = k.chance;
        EXPECT_EQ(net->prepareForSaving(), 0);
        EXPECT_EQ(X->rel.chance, k.expected);
        EXPECT_EQ(X->rel.determin != nullptr, k.stateTable);
    }
}

}  // namespace
