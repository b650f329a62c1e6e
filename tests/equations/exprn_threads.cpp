// The root equation context is read without a lock once started: threads
// looking names up in it, each through contexts of its own that shadow the
// root's constants, see the root's records unchanged and their own values.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "equations/eqncontext.h"
#include "equations/exprparse.h"

namespace {

class ExprnThreadsTest : public StartedLibraryTest {};

TEST_F(ExprnThreadsTest, ThreadsReadTheRootAndShadowItInTheirOwnContexts) {
    EqnConst_hv* pi = LookupConst_hv("pi", GlobalEqnContext_hv);
    EqnConst_hv* yes = LookupConst_hv("true", GlobalEqnContext_hv);
    ASSERT_NE(pi, nullptr);
    ASSERT_NE(yes, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                EqnConx_hv own(GlobalEqnContext_hv);
                if (LookupConst_hv("pi", &own) != pi) ++wrong;
                const double mine = t * 1000 + round;
                EqnConst_hv* c = AddEqnConst_hv(&own, "pi", mine, 3, ContinVarModel);
                if (!c || LookupConst_hv("pi", &own) != c || c->value.real != mine) ++wrong;
                if (pi->value.real != 3.141592653589793) ++wrong;
                exprn_hv* e = nullptr;
                int type = 0;
                if (ParseExprn("true", &own, &e, &type) != nullptr || !e || e->kind != CONST_EXPRN ||
                    static_cast<exprnc_hv*>(e)->constant != yes)
                    ++wrong;
                std::unique_ptr<exprn_hv> copy(DupExprn_hv(e));
                if (!copy || !copy->equals(e)) ++wrong;
                delete e;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
