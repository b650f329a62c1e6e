// Case files read on two threads at once, each into its own net's case
// list: the row reader's buffers and position texts are each thread's own.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "cases/caselists.h"
#include "cases/casefile_fixture.h"

namespace {

class CaseFileThreadsTest : public CaseFileTest {};

TEST_F(CaseFileThreadsTest, TwoThreadsReadTheirOwnFiles) {
    Bnet_bn* other = new Bnet_bn("Other", env);
    Bnode_bn* x = other->newNode("X", 3);
    // Each file: 2000 good rows, then one too long, whose error names its line.
    auto text = [](const char* col, const char* a, const char* b) {
        std::string t = std::string(col) + "\n";
        for (int i = 0; i < 2000; ++i) t += std::string(i % 2 ? a : b) + "\n";
        return t + a + "\t" + b + "\n";
    };
    auto mine = Mem("mine.cas", text("A", "yes", "no"));
    auto theirs = Mem("theirs.cas", text("X", "#1", "#2"));
    std::string theirMesg;
    int theirCount = 0;
    std::thread t([&] {
        Cases cases(List({x}));
        rept_hv* r = cases.addCasesFromFile(*theirs, other, false, nullptr);
        theirMesg = Mesg(r);
        theirCount = cases.cases.num();
        ClearErrors_ihv(*env, XXX_ERR, false);
    });
    Cases cases(List({A}));
    rept_hv* r = cases.addCasesFromFile(*mine, net, false, nullptr);
    t.join();
    EXPECT_EQ(cases.cases.num(), 2000);
    EXPECT_EQ(Mesg(r), "too many entries (the preceeding row only had 1, but this has more), in line 2002 (char 5) "
                       "of file 'mine.cas'");
    EXPECT_EQ(theirCount, 2000);
    EXPECT_EQ(theirMesg, "too many entries (the preceeding row only had 1, but this has more), in line 2002 (char 4) "
                         "of file 'theirs.cas'");
    delete other;
}

}  // namespace
