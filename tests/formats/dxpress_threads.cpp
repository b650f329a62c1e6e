// The DXPress and Ergo readers keep their state under the foreign-file
// mutex: two threads reading at once each get their whole net, and the
// condense answer is decided once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "support/library_fixture.h"
#include "formats/foreign.h"
#include "model/bnet.h"

int DXPressCondenseAnswer();

namespace {

class DXPressThreads : public StartedLibraryTest {};

const char* const kDX =
    "diagnostic network t nodes {\n"
    "  standard A { type: discrete[2] = { standard { name: a0; } standard { name: a1; } }; position: (5, 5); }\n"
    "  standard B { type: discrete[2] = { standard { name: b0; } fault { name: b1; } }; }\n"
    "}\n"
    "network { standard B (A) { prob: { (a0; 0.1, 0.9;) (a1; 0.5, 0.5;) } }\n"
    "          ci A () { () (; 1, 0;) } }\n";
const char* const kErgo = "3\n2 2 2\n0 1 1 2 1 2\n2 1 1 4 1 2 2 1 8 1 1 1 1 1 1 1 1\nA B C\na b c d e f\n1 2 3 4 5 6\n";

TEST_F(DXPressThreads, TwoThreadsReadAtOnce) {
    std::atomic<int> bad{0};
    auto run = [&](const char* text, int kind, int nodes) {
        for (int i = 0; i < 40; ++i) {
            Bnet_bn* n = ReadForeignNetText_hv(text, (int64_t)std::strlen(text), "/tmp/t.txt", kind);
            if (!n || n->nodes.num() != nodes) ++bad;
            if (n) CloseBnetAndFree(n);
        }
    };
    std::thread dx([&] { run(kDX, 14, 2); });
    std::thread ergo([&] { run(kErgo, 15, 3); });
    std::thread dx2([&] { run(kDX, 14, 2); });
    dx.join();
    ergo.join();
    dx2.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(DXPressCondenseAnswer(), 1);
}

}  // namespace
