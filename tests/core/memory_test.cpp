// The library allocator: accounting of live bytes, the memory limit with its
// small-block allowance, the spare reserve and exhaustion.
#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"

namespace {

// A started environment, so refusals are installed reports; the limit and
// the reserve are put back afterwards.
class MemoryTest : public OwnLibraryTest {
protected:
    double savedLimit = 0;
    void SetUp() override {
        OwnLibraryTest::SetUp();
        savedLimit = MaxMemoryLimit;
        rex_hv = 0;
    }
    void TearDown() override {
        MaxMemoryLimit = savedLimit;
        // Freeing any block takes the reserve again after it was given up.
        xfree_hv(xmallocf_hv(1));
        rex_hv = 0;
        OwnLibraryTest::TearDown();
    }
    // Gives the reserve up the way exhaustion does: a request the system
    // cannot meet.
    void ExhaustMemory() {
        MaxMemoryLimit = 1e18;
        EXPECT_THROW(xmalloc_hv(1LL << 45), rept_hv*);
        MaxMemoryLimit = savedLimit;
    }
};

TEST_F(MemoryTest, LiveBytesAreCountedAndReleased) {
    long long before = MemoryInUse_hv();
    void* a = xmallocf_hv(1000);
    void* b = xmalloc_hv(24);
    void* c = new_mayfail(0);    // a request of 0 gets 1 byte
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(MemoryInUse_hv(), before + 1000 + 24 + 1);
    static_cast<char*>(a)[999] = 1;
    static_cast<char*>(c)[0] = 1;
    xfree_hv(a);
    xfree_hv(b);
    xfree_hv(c);
    EXPECT_EQ(MemoryInUse_hv(), before);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u) << "blocks stay 16-byte aligned";
}

TEST_F(MemoryTest, SentinelsAndNullOnFree) {
    long long before = MemoryInUse_hv();
    xfree_hv(nullptr);
    xfree_hv(NADDR);
    EXPECT_EQ(MemoryInUse_hv(), before);
    EXPECT_THROW(xfree_hv(UNDEF_PTR), rept_hv*);
    EXPECT_THROW(xmallocf_hv(-1), rept_hv*);
    EXPECT_THROW(xmalloc_hv(-5), rept_hv*);
    EXPECT_EQ(xsizeof_hv(nullptr), 0);
    EXPECT_EQ(xsizeof_hv(NADDR), 0);
    void* p = xmallocf_hv(10);
    EXPECT_EQ(xsizeof_hv(p), -1);
    EXPECT_EQ(xsizeofd_hv(p), 0x7FFFFFFFFFFFFFFFLL);
    xfree_hv(p);
}

// The limit bounds the live total: blocks are refused once the total would
// reach it, while small blocks still get through.
TEST_F(MemoryTest, LimitBoundsTheLiveTotal) {
    MaxMemoryLimit = (double)MemoryInUse_hv() + 1000000;
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(xmallocf_hv(300000));
    EXPECT_TRUE(blocks[0] && blocks[1] && blocks[2]);
    EXPECT_EQ(xmallocf_hv(300000), nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -3364);
    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -3364);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isInCategory(OUT_OF_MEMORY_COND));
    EXPECT_NE(std::string(r->mesg).find("memory usage has reached the limit"), std::string::npos) << r->mesg;

    // Within the allowance (20000 bytes here) a block still comes.
    void* small = xmallocf_hv(20000);
    EXPECT_NE(small, nullptr);
    blocks.push_back(small);

    // The throwing form is bound by the same limit.
    EXPECT_THROW(xmalloc_hv(300000), rept_hv*);
    double limit = MaxMemoryLimit;
    EXPECT_EQ(new_mayfail(300000), nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -3363);
    EXPECT_EQ(MaxMemoryLimit, limit) << "a refusal never raises the limit";

    // Freeing makes room again.
    xfree_hv(blocks[0]);
    void* again = xmallocf_hv(300000);
    EXPECT_NE(again, nullptr);
    blocks[0] = again;
    for (void* b : blocks) xfree_hv(b);
}

TEST_F(MemoryTest, RequestEqualToTheRoomLeftIsRefused) {
    long long live = MemoryInUse_hv();
    MaxMemoryLimit = (double)live + 500000;
    EXPECT_EQ(xmallocf_hv(500000), nullptr);
    void* p = xmallocf_hv(499999);
    EXPECT_NE(p, nullptr);
    xfree_hv(p);
}

// The allowance is the larger of the preference and a thousandth of the limit.
TEST_F(MemoryTest, SmallBlockAllowance) {
    struct Case {
        double limit;
        long long allowance;
    };
    const Case cases[] = {{2e9, 2000000}, {200000, 20000}, {3e7, 30000}, {1e7, 20000}};
    for (const Case& c : cases) {
        MaxMemoryLimit = c.limit;
        EXPECT_EQ(SmallBlockAllowance_hv(), c.allowance) << c.limit;
    }
}

TEST_F(MemoryTest, ExhaustionGivesUpTheReserveUntilTheNextFree) {
    ASSERT_TRUE(SpareReserveExists_hv());
    ExhaustMemory();
    EXPECT_FALSE(SpareReserveExists_hv());
    EXPECT_EQ(rex_hv, -5);

    // Without the reserve, only blocks within the allowance are given.
    ASSERT_EQ(MaxMemoryLimit, 2e9);
    void* ok = xmallocf_hv(2000000);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(xmallocf_hv(2000001), nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -3364);

    xfree_hv(ok);
    EXPECT_TRUE(SpareReserveExists_hv());
}

TEST_F(MemoryTest, ExhaustionReportIsThrown) {
    MaxMemoryLimit = 1e18;
    try {
        xmalloc_hv(1LL << 45);
        ADD_FAILURE() << "an impossible request came back";
    } catch (rept_hv* r) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3391);
    }
    // The system allocator's failure in the non-throwing form is a plain NULL.
    EXPECT_EQ(xmallocf_hv(1LL << 45), nullptr);
}

TEST_F(MemoryTest, MemorySystemStopsAndStarts) {
    InitMemory_hv(false);
    EXPECT_FALSE(MemorySystemRunning_hv());
    EXPECT_FALSE(SpareReserveExists_hv());
    void* p = xmallocf_hv(100);    // small blocks still come
    ASSERT_NE(p, nullptr);
    xfree_hv(p);
    EXPECT_FALSE(SpareReserveExists_hv()) << "no refill while stopped";
    InitMemory_hv(true);
    EXPECT_TRUE(MemorySystemRunning_hv());
    EXPECT_TRUE(SpareReserveExists_hv());
}

TEST(MasterTicks, NeverRepeat) {
    int64_t previous = GetMasterTicks();
    for (int i = 0; i < 1000; ++i) {
        int64_t t = GetMasterTicks();
        ASSERT_GT(t, previous);
        previous = t;
    }
}

}  // namespace
