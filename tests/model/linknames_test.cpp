// Shared link-name sets and the copy, share, unshare and free operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "model/bnet.h"
#include "model/linknames.h"

namespace {

// Checks arrays of link names that are either private to their holder or one of ten shared sets,
// told apart by address. Commonizing takes over a private array and gives back a shared set when
// the names match the start of one; duplicating and uncommonizing lead back to private arrays.
// Freeing accepts both kinds and leaves a shared set alone, so a holder need not know which it
// has. The sets exist from the start of the library until it is closed, and the last test goes
// through that cycle twice.
class LinkNamesTest : public StartedLibraryTest {};

// A private array of new[] strings (nullptr entries stay null).
char** Names(std::initializer_list<const char*> names) {
    // The array and its strings are separate allocations, and FreeLinkNames_bn releases both, so a
    // string literal must not be stored here directly.
    char** a = new char*[names.size()];
    int i = 0;
    for (const char* s : names) a[i++] = s ? NewCopy(s) : nullptr;
    return a;
}

int SlotOf(char** names) {
    for (int i = 0; i < NumCommonLinkNames; ++i)
        if (CommonLinkNames[i] == names) return i;
    return -1;
}

TEST_F(LinkNamesTest, TheTenSetsInOrder) {
    ASSERT_EQ(NumCommonLinkNames, 10);
    const char* first[10] = {"x0", "X0", "arg0", "Arg0", "x1", "X1", "arg1", "Arg1", "x", "X"};
    const char* last[10] = {"x20", "X20", "arg20", "Arg20", "x20", "X20", "arg20", "Arg20", "w", "W"};
    // Slots 4 to 7 begin at number 1 instead of 0, so they have 20 names where slots 0 to 3 have
    // 21.
    const int lens[10] = {21, 21, 21, 21, 20, 20, 20, 20, 6, 6};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CommonNumpreds[i], lens[i]);
        EXPECT_STREQ(CommonLinkNames[i][0], first[i]);
        EXPECT_STREQ(CommonLinkNames[i][lens[i] - 1], last[i]);
    }
    // A null entry with a count of 0 ends the two tables.
    EXPECT_EQ(CommonLinkNames[10], nullptr);
    EXPECT_EQ(CommonNumpreds[10], 0);
    // The second-name sets reuse the first ones' strings.
    EXPECT_EQ(CommonLinkNames[4], CommonLinkNames[0] + 1);
    ASSERT_NE(DefaultLinkNames_bn, nullptr);
    EXPECT_EQ(DefaultLinkNames_bn, CommonLinkNames[3]);
    EXPECT_STREQ(DefaultLinkNames_bn[0], "Arg0");
    EXPECT_STREQ(DefaultLinkNames_bn[20], "Arg20");
}

TEST_F(LinkNamesTest, CommonizeFindsTheFirstMatchingSet) {
    struct Case {
        std::vector<const char*> names;
        int slot;  // -1: kept private; -2: null
    };
    const Case cases[] = {
        {{"x0", "x1", "x2"}, 0},
        {{"X1", "X2"}, 5},
        {{"x", "y"}, 8},
        {{"W"}, -1},            // "W" is the sixth of slot 9, not its first
        {{"X"}, 9},
        {{"Arg0", "Arg1", "z"}, -1},
        {{"x0", nullptr, "x2"}, -1},
        {{"X0", "x1"}, -1},      // case-sensitive
        {{nullptr, nullptr, nullptr}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names.size()) + " names, first " +
                     (c.names[0] ? c.names[0] : "null"));
        const int n = (int)c.names.size();
        char** a = new char*[(size_t)n];
        for (int i = 0; i < n; ++i) a[i] = c.names[i] ? NewCopy(c.names[i]) : nullptr;
        // The function takes over the array. When it returns a shared set or null, the old pointer
        // must not be used or freed any more, and only a private result still has to be released.
        char** kept = CommonizeLinkNames_hv(a, n);
        if (c.slot == -2) {
            EXPECT_EQ(kept, nullptr);
        } else if (c.slot == -1) {
            EXPECT_EQ(kept, a);
            FreeLinkNames_bn(kept, n);
        } else {
            EXPECT_EQ(SlotOf(kept), c.slot);
            FreeLinkNames_bn(kept, n);  // a shared set: left alone
        }
    }
    EXPECT_EQ(CommonizeLinkNames_hv(nullptr, 3), nullptr);
    EXPECT_EQ(CommonizeLinkNames_hv((char**)UNDEF_PTR, 3), (char**)UNDEF_PTR);
    // A set that is already shared comes back as it is, even for fewer names than it holds.
    EXPECT_EQ(CommonizeLinkNames_hv(CommonLinkNames[2], 2), CommonLinkNames[2]);
}

TEST_F(LinkNamesTest, TwentyTwoLinksNeverShare) {
    std::vector<std::string> texts;
    for (int i = 0; i < 22; ++i) texts.push_back("x" + std::to_string(i));
    char** a = new char*[22];
    for (int i = 0; i < 22; ++i) a[i] = NewCopy(texts[(size_t)i].c_str());
    char** kept = CommonizeLinkNames_hv(a, 22);
    // The longest sets end at number 20, so the 22nd name, x21, has no counterpart and the array
    // stays private.
    EXPECT_EQ(kept, a);
    EXPECT_EQ(SlotOf(kept), -1);
    FreeLinkNames_bn(kept, 22);
    // Twenty-one do.
    a = new char*[21];
    for (int i = 0; i < 21; ++i) a[i] = NewCopy(texts[(size_t)i].c_str());
    // Nothing is left to free here: the private array was taken over, and the result is the shared
    // set.
    EXPECT_EQ(SlotOf(CommonizeLinkNames_hv(a, 21)), 0);
}

// Mode 0 passes a shared set on and copies a private array, mode 1 copies a shared set and passes
// a private array on, and mode 2 copies both. For null names, mode 1 makes an array of null
// entries and mode 0 gives null.
TEST_F(LinkNamesTest, DupByMode) {
    char** none = DupLinkNames_bn(nullptr, 3, 1);
    ASSERT_NE(none, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(none[i], nullptr);
    FreeLinkNames_bn(none, 3);
    EXPECT_EQ(DupLinkNames_bn(nullptr, 3, 0), nullptr);
    EXPECT_EQ(DupLinkNames_bn(nullptr, 0, 2), nullptr);
    EXPECT_EQ(DupLinkNames_bn((char**)UNDEF_PTR, 2, 0), (char**)UNDEF_PTR);

    char** shared = CommonLinkNames[8];
    EXPECT_EQ(DupLinkNames_bn(shared, 2, 0), shared);
    for (int mode : {1, 2}) {
        char** copy = DupLinkNames_bn(shared, 2, mode);
        ASSERT_NE(copy, shared);
        EXPECT_STREQ(copy[1], "y");
        EXPECT_NE(copy[1], shared[1]);
        FreeLinkNames_bn(copy, 2);
    }
    char** own = Names({"a", nullptr});
    // The result is the array itself, so there is one owner and it is freed once, at the end of
    // the test.
    EXPECT_EQ(DupLinkNames_bn(own, 2, 1), own);
    for (int mode : {0, 2}) {
        char** copy = DupLinkNames_bn(own, 2, mode);
        ASSERT_NE(copy, own);
        EXPECT_STREQ(copy[0], "a");
        EXPECT_NE(copy[0], own[0]);
        EXPECT_EQ(copy[1], nullptr);
        FreeLinkNames_bn(copy, 2);
    }
    FreeLinkNames_bn(own, 2);
}

TEST_F(LinkNamesTest, UnshareAndFreeLeaveTheSetsIntact) {
    char** shared = CommonLinkNames[0];
    char** mine = UnCommonizeLinkNames_hv(shared, 3);
    ASSERT_NE(mine, shared);
    // Replacing a name means freeing the old string, which is allowed only in a private copy. In
    // the shared set it would change the names of all its holders.
    delete[] mine[1];
    mine[1] = NewCopy("renamed");
    FreeLinkNames_bn(mine, 3);
    FreeLinkNames_bn(shared, 21);
    EXPECT_STREQ(CommonLinkNames[0][1], "x1");
    // The same string as the one checked on the line before, seen through slot 4.
    EXPECT_STREQ(CommonLinkNames[4][0], "x1");
    char** own = Names({"q"});
    EXPECT_EQ(UnCommonizeLinkNames_hv(own, 1), own);
    FreeLinkNames_bn(own, 1);
    EXPECT_EQ(UnCommonizeLinkNames_hv(nullptr, 2), nullptr);
}

// A node whose link names equal a set holds the set; freeing the node leaves it.
TEST_F(LinkNamesTest, NodesShareTheSets) {
    // On the heap, so that the net and its nodes can be freed before the set is checked.
    Bnet_bn* net = new Bnet_bn("L", env);
    Bnode_bn* c = net->newNode("c", 2);
    for (const char* p : {"p", "q"}) c->addParent_(net->newNode(p, 2));
    // The array is handed to the node, which exchanges it for the shared set; null means that the
    // names were accepted.
    ASSERT_EQ(c->setLinkNames(Names({"x", "y"}), 3), nullptr);
    EXPECT_EQ(c->rel.linknames, CommonLinkNames[8]);
    delete net;
    EXPECT_STREQ(CommonLinkNames[8][1], "y");
}

class LinkNamesRestartTest : public OwnLibraryTest {};

TEST_F(LinkNamesRestartTest, CloseAndStartAgainGivesTenSets) {
    EXPECT_EQ(NumCommonLinkNames, 10);
    CloseLibrary();
    // The count has to return to 0, because a second start that added to the old sets would end
    // with more than ten.
    EXPECT_EQ(NumCommonLinkNames, 0);
    ASSERT_TRUE(StartLibrary());
    EXPECT_EQ(NumCommonLinkNames, 10);
    EXPECT_EQ(CommonLinkNames[10], nullptr);
    EXPECT_STREQ(DefaultLinkNames_bn[0], "Arg0");
}

}  // namespace
