// The root context is read without a lock after start-up, and the bodies of
// its functions keep nothing between calls: many threads calling every body
// at once get what one thread gets alone.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "model/exprn.h"
#include "support/library_fixture.h"

namespace {

class BuiltinsThreadsTest : public StartedLibraryTest {};

// Every function of the root context found by name and called with a few
// argument lists of its arity; the results in order.
std::vector<double> CallEveryBody() {
    const std::vector<std::vector<double>> lists = {
        {1, 0.5, 3, 0.25, 1, 2}, {0, 2, 0.3, 0.7, 1, 0.5}, {2, 4, 0.5, 1, 1.5, 0.2}};
    std::vector<double> out;
    const EqnVec_hv<func_hv*>& fns = GlobalEqnContext_hv->functions;
    for (int i = 0; i < fns.count; ++i) {
        const func_hv* f = LookupFunc_hv(fns[i]->name, -1, GlobalEqnContext_hv);
        for (const std::vector<double>& a : lists) {
            double r = 0;
            if (f->varArity) {
                f->body.var((int)a.size(), a.data(), r);
            } else {
                f->body.fixed(a.data(), r);
                out.push_back(r);
                if (f->cumulative) f->cumulative(a.data(), r);
            }
            out.push_back(r);
        }
    }
    return out;
}

TEST_F(BuiltinsThreadsTest, ManyThreadsGetWhatOneGets) {
    const std::vector<double> alone = CallEveryBody();
    ClearErrors_ihv(*env, XXX_ERR, false);
    constexpr int THREADS = 8;
    std::vector<std::vector<double>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) got[t] = CallEveryBody();
            CleanupThreadEnding_hv(env);
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(got[t].size(), alone.size());
        for (size_t k = 0; k < alone.size(); ++k)
            EXPECT_TRUE(got[t][k] == alone[k] || (std::isnan(got[t][k]) && std::isnan(alone[k])))
                << "thread " << t << " result " << k;
    }
}

}  // namespace
