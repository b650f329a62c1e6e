// Findings entered from a thread other than the one that built the net.
#include <thread>

#include "inference/findings_fixture.h"

namespace {

TEST_F(FindingsTest, AnotherThreadEntersAndRetractsThroughTheFrame) {
    Bnode_bn* a = Node("A", 3);
    int errors = -1;
    std::thread t([&] {
        EnterFinding_bn(a, 2);
        EnterFinding_bn(a, 1);   // refused: contradicts the finding
        errors = LastErrorNumber();
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    });
    t.join();
    EXPECT_EQ(errors, -3310);
    EXPECT_EQ(a->finding.state, 2);
    EXPECT_EQ(LastErrorNumber(), 0);   // the other thread's error stayed there
    std::thread u([&] { RetractNodeFindings_bn(a); });
    u.join();
    EXPECT_FALSE(a->hasFinding());
}

}  // namespace
