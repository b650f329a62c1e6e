// The process-wide counter of MakeUniqueName_hv under concurrent callers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/names.h"

namespace {

// Eight threads each request a generated name, and after all have joined the results are compared
// pairwise, so a counter value handed out twice would show as two equal names.
class NamesTest : public FilesTest {};

TEST_F(NamesTest, CounterNamesAreDistinctAcrossThreads) {
    std::vector<std::string> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&got, t] {
            char* s = MakeUniqueName_hv("caseset", 4);
            // Each thread writes its own element of a vector sized beforehand, so no lock is
            // needed.
            got[t] = s;
            delete[] s;
        });
    for (auto& th : threads) th.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].substr(0, 4), "case");
        for (int j = 0; j < i; ++j) EXPECT_NE(got[i], got[j]);
    }
    char* s = MakeUniqueName_hv(std::string(40, 'w').c_str(), 40);
    EXPECT_LE(strlen(s), 30u);
    delete[] s;
}

}  // namespace
