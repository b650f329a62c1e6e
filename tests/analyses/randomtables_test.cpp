// Random tables for existing nodes: every row a distribution of the method's
// kind, the same generator state giving the same table, one undo taking the
// new table back byte for byte, and nodes without states refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/randomtables.h"
#include "foundation/random.h"
#include "jovira.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "support/net_text.h"

namespace {

// Fills the table of one node, C, with random rows and reads it back through the public interface.
// C has four states and the parents A (2 states) and B (3), so its table is 2 * 3 = 6 rows, or 24
// numbers. Draw seeds a new generator on each call and returns the table it produced, which makes
// results depend on the seed, method and parameter alone. The undo test compares the written net
// instead.
class RandomTablesTest : public NetTest {
protected:
    RandomTablesTest() : NetTest("Rand") {}
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        a = net->newNode("A", 2);
        b = net->newNode("B", 3);
        c = net->newNode("C", 4);
        ASSERT_GE(AddLink_bn(a, c), 0);
        ASSERT_GE(AddLink_bn(b, c), 0);
        net->undoer.setNumUndos(100, 0);
    }
    // C's table, row after row.
    std::vector<float> Table() {
        std::vector<float> out;
        for (int pa = 0; pa < 2; ++pa)
            for (int pb = 0; pb < 3; ++pb) {
                // B varies fastest, so entry s of the row for parent states pa and pb lands at (pa
                // * 3 + pb) * 4 + s of the result.
                const int ps[3] = {pa, pb, 0};
                const float* p = GetNodeProbs_bn(c, ps);
                EXPECT_NE(p, nullptr);
                if (p) out.insert(out.end(), p, p + 4);
            }
        return out;
    }
    std::vector<float> Draw(const char* seed, RandomizeMethodEN method, double param) {
        RandGen_hv* gen = NewRandGen(seed, env, false);
        rept_hv* r = RandomizeNodeProbs(*c, method, param, *gen);
        DeleteRandGen(gen);
        // A null report means success, and a report below error severity, such as a warning, is
        // accepted too.
        EXPECT_TRUE(!r || r->severity < ERROR_ERR) << Mesg(r);
        return Table();
    }
};

TEST_F(RandomTablesTest, RowsAreDistributionsOfTheMethodsKind) {
    const struct {
        RandomizeMethodEN method;
        double param;
        double least;   // the smallest entry the method allows
    } rows[] = {{UNIFORM_RANDOMIZE, 0, 0}, {DIFFUSE_RANDOMIZE, 0.7, 0.7 / 4}, {SHARP_RANDOMIZE, 3, 0}};
    for (const auto& row : rows) {
        const std::vector<float> t = Draw("11", row.method, row.param);
        ASSERT_EQ(t.size(), 24u);
        for (size_t r = 0; r < 24; r += 4) {
            double sum = 0;
            for (size_t s = 0; s < 4; ++s) {
                EXPECT_GE(t[r + s], row.least - 1e-6) << row.method;
                sum += t[r + s];
            }
            EXPECT_NEAR(sum, 1, 1e-6) << row.method;
        }
        // Rows differ from one another.
        EXPECT_NE(std::vector<float>(t.begin(), t.begin() + 4), std::vector<float>(t.begin() + 4, t.begin() + 8));
    }
}

TEST_F(RandomTablesTest, SameGeneratorStateSameTable) {
    const std::vector<float> first = Draw("21", DIFFUSE_RANDOMIZE, 0.7);
    // The comparison is exact, without tolerance. C already holds a table at the second draw, so
    // this also shows that the old numbers do not influence the new ones.
    EXPECT_EQ(Draw("21", DIFFUSE_RANDOMIZE, 0.7), first);
    EXPECT_NE(Draw("22", DIFFUSE_RANDOMIZE, 0.7), first);
}

TEST_F(RandomTablesTest, OneUndoTakesTheTableBack) {
    const std::string none = WrittenNetText(env, net);
    Draw("31", UNIFORM_RANDOMIZE, 0);
    const std::string once = WrittenNetText(env, net);
    Draw("32", UNIFORM_RANDOMIZE, 0);
    // With two tables drawn, the first undo must stop at the earlier random table and only the
    // second reach the net without one.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), once);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), none);
}

TEST_F(RandomTablesTest, NodeWithoutStatesIsAnInternalError) {
    Bnode_bn* x = net->newNode("X", 0);
    RandGen_hv* gen = NewRandGen("1", env, false);
    // A node made with 0 states has no row to fill. The refusal is recognised by the name of the
    // failed condition in the reported text.
    const std::string text = FailureText([&] { RandomizeNodeProbs(*x, UNIFORM_RANDOMIZE, 0, *gen); });
    DeleteRandGen(gen);
    EXPECT_NE(text.find("hasStates"), std::string::npos) << text;
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
