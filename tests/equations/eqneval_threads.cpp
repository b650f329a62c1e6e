// One tree computed and printed by several threads at once: each sees its
// own values and the same text, and the reports of bad values stay with the
// thread that made them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Parses one expression over two variables and prints it for reference, then eight threads
// evaluate and print that shared tree with differing inputs. Mismatches go into one atomic
// counter, checked after the join. The tree is deleted only then, because the threads reach it by
// reference.
class EqnEvalThreadsTest : public StartedLibraryTest {};

TEST_F(EqnEvalThreadsTest, EightThreadsComputeOneTree) {
    EqnReader_hv rd;
    // The values and vars arrays below keep this same order, a and then b.
    rd.names.add(NewStrCopy_hv("a"));
    rd.names.add(NewStrCopy_hv("b"));
    const char* text = "a > 0 && b != 0 ? sqrt (a) / b + max (a, b, pi) : if (b == 0, 1 / b, -a)";
    InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "t");
    Parser_CString_hv ps(*EqnParseControl, ch);
    exprn_hv* e = nullptr;
    int type = 0, cv = -1;
    ASSERT_EQ(rd.parseExprn(ps, GlobalEqnContext_hv, nullptr, &e, &type, &cv, false), nullptr);
    ASSERT_NE(e, nullptr);
    EqnVar_hv vars[2] = {{(char*)"a", REAL_ETYPE}, {(char*)"b", REAL_ETYPE}};
    strin_hv once;
    PrintExprn(once, e, vars, 2, GlobalEqnContext_hv);
    const std::string expected(once.start, (size_t)once.num());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // a is at least 1, so b, cycling through -1, 0 and 1, picks the branch. With t = 2
                // and i = 5, a is 3.05 and b is 1: max gives pi, the result about 4.888.
                const double a = t + 1 + i * 0.01, b = (i % 3) - 1.0;
                const double values[2] = {a, b};
                double x = 0;
                rept_hv* r = eval_num_eqn(e, GlobalEqnContext_hv, values, &x);
                double want;
                if (b != 0) want = std::sqrt(a) / b + std::max(std::max(a, b), M_PI);
                else want = BadDbl_hv;
                if (b != 0 && (r != nullptr || std::fabs(x - want) > 1e-12)) ++wrong;
                // At b = 0 the else branch computes 1 / b, which must give both BadDbl_hv and
                // report -2354.
                if (b == 0 && (x != BadDbl_hv || !r || r->number != -2354)) ++wrong;
                strin_hv s;
                PrintExprn(s, e, vars, 2, GlobalEqnContext_hv);
                if (std::string(s.start, (size_t)s.num()) != expected) ++wrong;
                // Comes after r->number has been read.
                ClearErrors_ihv(*env, XXX_ERR, false);
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    delete e;
}

}  // namespace
