// Texts marked as holding secrets: every buffer they let go while they grow,
// are edited or are destroyed is wiped before it is freed, watched through
// the freeing hook; unmarked texts are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/strin.h"
#include "foundation/wipetext.h"

namespace {

std::vector<std::string> Freed;

void Watch(const char* buffer, size_t room) {
    Freed.emplace_back(buffer, room);
}

class WipingTextTest : public LibrarySuiteTest {
protected:
    void SetUp() override {
        LibrarySuiteTest::SetUp();
        Freed.clear();
        TextBufferFreedHook_hv = Watch;
    }
    void TearDown() override {
        TextBufferFreedHook_hv = nullptr;
        LibrarySuiteTest::TearDown();
    }
    // How many buffers let go still held a byte other than zero.
    static int Unwiped() {
        return (int)std::count_if(Freed.begin(), Freed.end(), [](const std::string& b) {
            return b.find_first_not_of('\0') != std::string::npos;
        });
    }
    // Every way a text lets a buffer go: growth by each kind of append, a
    // replacement, a copy into a smaller room, line ends, the end.
    static void GrowAndEdit(strin_hv& t) {
        for (int i = 0; i < 300; ++i) t.add8("secret ");
        t.printf("%s %d", "more secret", 7);
        t.addch('s', 5000);
        t.add(3.25).add(12345);
        t.addQuoted("a secret \"quoted\"");
        t.replace("secret", "SECRET-SECRET");
        t.replaceCharWithStr(' ', "  ");
        t.convertUnixToWinLineEnds();
        t.add8("\nline\n");
        t.convertUnixToWinLineEnds();
        strin_hv bigger;
        for (int i = 0; i < 50000; ++i) bigger.addch('b');
        t.copy(bigger);
        t.getCStr();
    }
};

TEST_F(WipingTextTest, EveryBufferAMarkedTextLetsGoIsWiped) {
    {
        strin_hv t;
        WipingText_hv mark(t);
        EXPECT_TRUE(IsWipingText_hv(t));
        GrowAndEdit(t);
        Freed.clear();   // the unmarked `bigger` let its buffers go unwiped
        for (int i = 0; i < 40000; ++i) t.add8("secret ");   // past the room of the copy
    }
    ASSERT_GE(Freed.size(), 3u);   // the growth copies and the last buffer
    EXPECT_EQ(Unwiped(), 0);
}

TEST_F(WipingTextTest, EditsOfAMarkedTextAreWipedToo) {
    auto holdingSecret = [] {
        return (int)std::count_if(Freed.begin(), Freed.end(), [](const std::string& b) {
            return b.find("ecret") != std::string::npos || b.find("ECRET") != std::string::npos;
        });
    };
    {
        strin_hv unmarked;
        GrowAndEdit(unmarked);
    }
    EXPECT_GT(holdingSecret(), 0);   // the check sees an unmarked text's copies
    Freed.clear();
    strin_hv t;
    {
        WipingText_hv mark(t);
        GrowAndEdit(t);
    }
    EXPECT_FALSE(IsWipingText_hv(t));
    EXPECT_EQ(holdingSecret(), 0);
    EXPECT_EQ(t.start[0], 0);   // the end of the mark wiped its room
}

// The hook sees what is freed: an unmarked text leaves its growth copies
// as they were.
TEST_F(WipingTextTest, UnmarkedTextsAreNotWiped) {
    {
        strin_hv t;
        WipingText_hv off(t, false);
        EXPECT_FALSE(IsWipingText_hv(t));
        for (int i = 0; i < 2000; ++i) t.add8("secret ");
    }
    EXPECT_GT(Unwiped(), 0);
}

// A text destroyed before its mark is wiped by its destructor; the mark is
// then left with nothing to wipe (no read of freed memory).
TEST_F(WipingTextTest, ATextThatDiesBeforeItsMark) {
    std::optional<strin_hv> t(std::in_place);
    {
        WipingText_hv mark(*t);
        for (int i = 0; i < 2000; ++i) t->add8("secret ");
        t.reset();
    }
    EXPECT_EQ(Unwiped(), 0);
    strin_hv later;
    EXPECT_FALSE(IsWipingText_hv(later));
}

// A mark holds on the thread that made it only.
TEST_F(WipingTextTest, AMarkIsTheMakingThreadsOwn) {
    strin_hv t;
    WipingText_hv mark(t);
    bool seen = true;
    std::thread other([&] { seen = IsWipingText_hv(t); });
    other.join();
    EXPECT_FALSE(seen);
    EXPECT_TRUE(IsWipingText_hv(t));
}

}  // namespace
