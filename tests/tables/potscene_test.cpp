// The table operations that take a scene: the scene's states fix the nodes
// it holds, checked against true values (entry × factor) by plain loops.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/net_fixture.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "tables/sceneh.h"

namespace {

class PotSceneTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;

    PotSceneTest() : NetTest("scenes") {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 2);
    }
    // Distinct positive entries (seeded) with this factor.
    static void Fill(PotTable0_bn& t, double factor, unsigned seed) {
        t.allocateOrThrow();
        for (int i = 0; i < t.numEntries; ++i) t.data[i] = (float)(1 + (i * 7 + seed * 13) % 11) / 4;
        t.factor = factor;
    }
    static std::vector<double> Truth(const PotTable0_bn& t) {
        std::vector<double> v(t.numEntries);
        for (int i = 0; i < t.numEntries; ++i) v[i] = t.data[i] * t.factor;
        return v;
    }
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5 * (1 + std::abs(want[i]))) << what << " cell " << i;
    }
};

// this over (A, C), other over (A, B, C) with B fixed by the scene at 2:
// each operation combines with other's slice at B = 2.
TEST_F(PotSceneTest, OperationsReadTheOtherTableAtTheSceneStates) {
    struct Case {
        const char* name;
        std::function<void(PotTable0_bn&, const PotTable0_bn&, const SceneH&)> op;
        std::function<double(double, double)> truth;
    } cases[] = {
        {"multBy", [](PotTable0_bn& t, const PotTable0_bn& o, const SceneH& s) { t.multBy(o, s); },
         [](double x, double y) { return x * y; }},
        {"divideBy", [](PotTable0_bn& t, const PotTable0_bn& o, const SceneH& s) { t.divideBy(o, s); },
         [](double x, double y) { return x / y; }},
        {"addOn", [](PotTable0_bn& t, const PotTable0_bn& o, const SceneH& s) { t.addOn(o, s, false); },
         [](double x, double y) { return x + y; }},
        {"subtractOff", [](PotTable0_bn& t, const PotTable0_bn& o, const SceneH& s) { t.subtractOff(o, s, 0); },
         [](double x, double y) { return x - y; }},
    };
    for (const Case& c : cases) {
        PotTable_bn t(List({A, C}));
        PotTable_bn o(List({A, B, C}));
        Fill(t, 2, 1);
        Fill(o, 0.5, 2);
        std::vector<double> before = Truth(t), other = Truth(o), want(4);
        for (int a = 0; a < 2; ++a)
            for (int cc = 0; cc < 2; ++cc) want[a * 2 + cc] = c.truth(before[a * 2 + cc], other[(a * 3 + 2) * 2 + cc]);
        B->state39 = 0;
        SceneH scene(0.35, 3.0);
        scene.enter(&B->var, 2);
        scene.enter(&A->var, 1);   // one of this table's own nodes: they all vary anyway
        c.op(t, o, scene);
        EXPECT_EQ(B->state39, 2) << c.name;
        ExpectNear(Truth(t), want, c.name);
    }
}

TEST_F(PotSceneTest, UnknownOrForeignSceneStatesLeaveTheScratchStatesAlone) {
    PotTable_bn t(List({A}));
    PotTable_bn o(List({A, B}));
    Fill(t, 1, 3);
    Fill(o, 1, 4);
    std::vector<double> before = Truth(t), other = Truth(o);
    for (int bad : {-3, 3, 1000000}) {
        B->state39 = 1;
        SceneH scene(0.35, 3.0);
        scene.enter(&B->var, bad);
        PotTable_bn u(t, false);
        u.multBy(o, scene);
        EXPECT_EQ(B->state39, 1) << bad;
        ExpectNear(Truth(u), {before[0] * other[0 * 3 + 1], before[1] * other[1 * 3 + 1]}, "stale state kept");
    }
    // An empty scene is the ...39 form.
    SceneH empty;
    B->state39 = 0;
    PotTable_bn u(t, false);
    u.multBy(o, empty);
    ExpectNear(Truth(u), {before[0] * other[0], before[1] * other[3]}, "empty scene");
}

TEST_F(PotSceneTest, CopyingTheSliceAtTheSceneStates) {
    // Into a table without the fixed node: the source's slice at B = 1.
    PotTable_bn src(List({A, B, C}));
    Fill(src, 3, 5);
    std::vector<double> s = Truth(src);
    {
        PotTable_bn dst(List({A, C}));
        dst.allocateOrThrow();
        B->state39 = 0;
        SceneH scene(0.35, 3.0);
        scene.enter(&B->var, 1);
        dst.copyMultDataFrom(src, scene);
        std::vector<double> want;
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c) want.push_back(s[(a * 3 + 1) * 2 + c]);
        ExpectNear(Truth(dst), want, "slice of the source");
    }
    // Into a table that has the fixed node: only its slice at B = 2 changes,
    // the other cells keep their true values through the rescaling.
    {
        PotTable_bn dst(List({B, C}));
        Fill(dst, 1, 6);
        std::vector<double> before = Truth(dst);
        PotTable_bn part(List({C}));
        Fill(part, 3, 7);
        SceneH scene(0.35, 3.0);
        scene.enter(&B->var, 2);
        dst.copyMultDataFrom(part, scene);
        std::vector<double> want = before, p = Truth(part);
        want[2 * 2 + 0] = p[0];
        want[2 * 2 + 1] = p[1];
        ExpectNear(Truth(dst), want, "slice of this table");
    }
}

}  // namespace
