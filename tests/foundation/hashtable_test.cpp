// Hash tables: slot counts and growth, the full table under a multiplier of
// 1, duplicate instructions, the null key, removal inside clusters (with
// wrap-around and the move callback), key kinds, statistics text, and the
// pointer set and map templates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/HashTable.h"

namespace {

// Builds small tables whose slot numbers can be worked out by hand, then checks return values,
// public counters and reports. Entering gives a slot index, the complement of one in some
// duplicate modes, or -1 when the table is full; lookup gives an index or -1, so the two can be
// compared directly. Reports are read with LastError or ThrownReport right after the call that
// caused them. Slot moves are recorded in one shared vector, which has to be cleared before each
// removal whose moves are checked.
class HashTableTest : public LibrarySuiteTest {};

// The integer becomes the pointer value itself, so nothing is allocated and HashInteger tables can
// be given chosen home slots. Callers pass nonzero numbers, because 0 would turn into the null
// key.
void* IntKey(int i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i)); }

TEST_F(HashTableTest, SlotCountsAndGrowthAtTheFillLimit) {
    // An even length goes up to the next odd number, so 30 gives 31 and 0 gives 1, while odd
    // lengths are kept.
    const std::pair<int, int> lengths[] = {{31, 31}, {30, 31}, {0, 1}, {1, 1}, {2, 3}};
    for (auto [length, slots] : lengths) {
        HashTable_hv t;
        t.init_("t", length, false, 0.3, 3.0, HashString_hv);
        EXPECT_EQ(t.slots, slots) << length;
    }

    HashTable_hv t;
    t.init_("grow", 31, true, 0.3, 3.0, HashString_hv);
    // 31 slots at a fill of 0.3 give 9.3, cut down to 9.
    EXPECT_EQ(t.limit, 9);
    std::vector<std::string> names;
    // All names are made before the first is entered: the table holds pointers into this vector,
    // and a later push_back could move the strings and leave those pointers dangling.
    for (int i = 0; i < 10; ++i) names.push_back("node" + std::to_string(i));
    for (int i = 0; i < 9; ++i) t.enter(names[i].c_str(), &names[i], RETURN_DUP_HASH);
    EXPECT_EQ(t.slots, 31);
    // The tenth entry passes the limit of 9 and triggers growth. The new limit is again 0.3 of the
    // slots: 97 gives 29.1, cut to 29.
    t.enter(names[9].c_str(), &names[9], RETURN_DUP_HASH);
    EXPECT_EQ(t.slots, 97);
    EXPECT_EQ(t.limit, 29);
    EXPECT_EQ(t.count, 10);
    // The lookup key is a fresh copy at another address, so a match has to come from the
    // characters and not from the pointer.
    for (auto& n : names) EXPECT_EQ(t.retrieve(std::string(n).c_str()), &n) << n;
    EXPECT_EQ(t.retrieve("absent"), nullptr);
}

TEST_F(HashTableTest, TableThatMayNotGrowRefusesWhenFull) {
    HashTable_hv t;
    t.init_("Fixed", 4, false, 0.0, 1.0, HashInteger);
    ASSERT_EQ(t.slots, 5);
    for (int i = 1; i <= 5; ++i) EXPECT_GE(t.enter(IntKey(i), nullptr, RETURN_DUP_HASH), 0);
    for (int i = 6; i <= 7; ++i) {
        // A refused entry gives -1 and leaves a report instead of throwing. Trying both 6 and 7
        // shows that the first refusal does not disturb the second.
        EXPECT_EQ(t.enter(IntKey(i), nullptr, RETURN_DUP_HASH), -1);
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -2672);
        std::string expected = "hash table full (5 items), " + std::to_string(i) + " not entered";
        EXPECT_NE(std::strstr(r->mesg, expected.c_str()), nullptr) << r->mesg;
    }
    // Still usable: every key is found, and a removal makes room again.
    for (int i = 1; i <= 5; ++i) EXPECT_GE(t.retrieveIndex(IntKey(i)), 0);
    EXPECT_TRUE(t.remove(IntKey(3)));
    EXPECT_GE(t.enter(IntKey(6), nullptr, RETURN_DUP_HASH), 0);
    EXPECT_EQ(t.slots, 5);
}

TEST_F(HashTableTest, DuplicateInstructions) {
    HashTable_hv t;
    // The last two arguments make the table own its keys and values, which is why they are entered
    // as NewCopy allocations.
    t.init_("names", 31, true, 0.35, 3.0, HashString_hv, nullptr, nullptr, true, true);
    int first = t.enter(NewCopy("abc"), NewCopy("v1"), RETURN_DUP_HASH);
    ASSERT_GE(first, 0);

    char* again = NewCopy("abc");
    // The complement of the existing slot signals a duplicate. The table has not taken the key, so
    // the caller still has to delete it.
    EXPECT_EQ(~t.enter(again, nullptr, RETURN_DUP_HASH), first);     // nothing added
    delete[] again;
    EXPECT_EQ(t.count, 1);

    // Replace: the owned old key and value are freed (the leak checker sees it).
    EXPECT_EQ(t.enter(NewCopy("abc"), NewCopy("v2"), REPLACE_DUP_HASH), first);
    EXPECT_STREQ((const char*)t.retrieve("abc"), "v2");

    rept_hv* r = ThrownReport([&] {
        const char* dup = "abc";
        // A literal may be passed to a table that owns its keys here because the throw comes
        // before the key is stored.
        t.enter(dup, nullptr, THROW_DUP_HASH);
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2673);
    EXPECT_NE(std::strstr(r->mesg, "trying to add duplicate entry abc to hash table 'names'"), nullptr);
    EXPECT_EQ(t.count, 1);

    // This mode does add the entry, but returns the complement of the new slot to tell that the
    // key was already there. Lookup still finds the older entry, which comes first in the probe
    // order.
    int second = t.enter(NewCopy("abc"), NewCopy("v3"), ADD_DUP_HASH);
    ASSERT_LT(second, 0);
    EXPECT_NE(~second, first);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.retrieveIndex("abc"), first);

    // Here the duplicate is told through the report, so the index returned is the plain,
    // non-negative one.
    int third = t.enter(NewCopy("abc"), NewCopy("v4"), REPORT_ADD_DUP_HASH);
    EXPECT_GE(third, 0);
    EXPECT_EQ(LastError()->number, -2673);
    EXPECT_EQ(t.count, 3);
}

TEST_F(HashTableTest, NullKeyLivesInTheReservedSlot) {
    HashTable_hv t;
    t.init_("nulls", 7, true, 0.35, 3.0, HashPointer_hv, nullptr, nullptr, false, true);
    EXPECT_EQ(t.retrieveIndex(nullptr), -1);
    // The null key sits at index t.slots, one past the ordinary slots 0 to t.slots - 1. It is left
    // out of count, and getNumItems adds it.
    EXPECT_EQ(t.enter(nullptr, NewCopy("first"), THROW_DUP_HASH), t.slots);
    EXPECT_EQ(t.retrieveIndex(nullptr), t.slots);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.getNumItems(), 1);
    EXPECT_EQ(t.enter(nullptr, nullptr, RETURN_DUP_HASH), ~t.slots);

    rept_hv* r = ThrownReport([&] { t.enter(nullptr, nullptr, THROW_DUP_HASH); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2682);
    EXPECT_NE(std::strstr(r->mesg, "trying to add duplicate null entry to hash table 'nulls'"), nullptr);

    // There is one reserved slot, so the mode that adds a second entry for other keys has to
    // replace the value here.
    EXPECT_EQ(t.enter(nullptr, NewCopy("second"), REPORT_ADD_DUP_HASH), t.slots);   // replaces, frees the old
    EXPECT_EQ(LastError()->number, -2682);
    EXPECT_STREQ((const char*)t.retrieve(nullptr), "second");

    // The null key survives growth and counts among the items in the statistics.
    int keys[12];
    // Twelve keys pass the limit of a 7-slot table, so the reserved index moves along with
    // t.slots. The 13 items below are these twelve and the null key.
    for (int& k : keys) t.enter(&k, nullptr, RETURN_DUP_HASH);
    EXPECT_GT(t.slots, 7);
    EXPECT_STREQ((const char*)t.retrieve(nullptr), "second");
    char buf[550];
    t.printStats(buf);
    EXPECT_NE(std::strstr(buf, "has 13 items:\n"), nullptr) << buf;

    EXPECT_TRUE(t.remove(nullptr));
    EXPECT_EQ(t.retrieveIndex(nullptr), -1);
    EXPECT_FALSE(t.remove(nullptr));
}

// Shared by both tables in the next test. The callback receives just the two slot numbers, so the
// record has to live outside the test body.
std::vector<std::pair<int, int>> Moves;
void RecordMove(int to, int from) { Moves.emplace_back(to, from); }

TEST_F(HashTableTest, RemovalShiftsClustersBack) {
    HashTable_hv t;
    t.init_("cluster", 11, false, 0.0, 1.0, HashInteger);   // home of key k is k mod 11
    t.setMoveCallback(RecordMove);
    // Keys 11, 22 and 33 have home 0 and take slots 0, 1 and 2. Keys 1 and 12 have home 1 and are
    // pushed on to 3 and 4, while 5 takes its own slot.
    for (int k : {11, 22, 33, 1, 12, 5}) t.enter(IntKey(k), nullptr, RETURN_DUP_HASH);
    ASSERT_EQ(t.retrieveIndex(IntKey(33)), 2);
    ASSERT_EQ(t.retrieveIndex(IntKey(12)), 4);

    Moves.clear();
    EXPECT_TRUE(t.remove(IntKey(22)));
    // Slot 1 falls free, so 33, 1 and 12 each step back by one. Without these moves a lookup would
    // stop at the gap and miss the keys behind it.
    EXPECT_EQ(Moves, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}}));
    for (int k : {11, 33, 1, 12, 5}) EXPECT_GE(t.retrieveIndex(IntKey(k)), 0) << k;
    EXPECT_EQ(t.retrieveIndex(IntKey(22)), -1);
    EXPECT_EQ(t.retrieveIndex(IntKey(5)), 5);      // its home is its slot: it stays
    EXPECT_FALSE(t.remove(IntKey(22)));

    // A cluster that wraps from the last slot to the first.
    HashTable_hv w;
    w.init_("wrap", 11, false, 0.0, 1.0, HashInteger);
    w.setMoveCallback(RecordMove);
    // Key 10 takes the last slot, 21 has the same home and wraps to 0, and 11 is pushed from its
    // home 0 to 1.
    for (int k : {10, 21, 11, 9}) w.enter(IntKey(k), nullptr, RETURN_DUP_HASH);
    ASSERT_EQ(w.retrieveIndex(IntKey(21)), 0);
    ASSERT_EQ(w.retrieveIndex(IntKey(11)), 1);
    Moves.clear();
    w.removeByIndex(w.retrieveIndex(IntKey(10)));
    // Key 21 goes back across the end to slot 10, then 11 fills slot 0. Key 9 stands before the
    // gap and stays.
    EXPECT_EQ(Moves, (std::vector<std::pair<int, int>>{{10, 0}, {0, 1}}));
    for (int k : {21, 11, 9}) EXPECT_GE(w.retrieveIndex(IntKey(k)), 0) << k;
    // An index of -1, as a failed lookup gives, removes nothing.
    w.removeByIndex(-1);
    EXPECT_EQ(w.count, 3);
}

TEST_F(HashTableTest, KeyKindsCompareBitPatterns) {
    // Under == the two zeros would be equal and a NaN would differ from its own copy; comparing
    // bits reverses both results.
    double pz = 0.0, nz = -0.0, nan1 = std::nan(""), nan2 = nan1;
    EXPECT_FALSE(EqualDoubles(&pz, &nz));
    EXPECT_TRUE(EqualDoubles(&nan1, &nan2));
    float fz = 0.0f, fnz = -0.0f;
    EXPECT_FALSE(EqualFloats(&fz, &fnz));

    HashTable_hv d;
    d.init_("doubles", 31, false, 0.35, 3.0, HashDouble_hv);
    d.enter(&pz, nullptr, RETURN_DUP_HASH);
    double pz2 = 0.0;
    EXPECT_GE(d.retrieveIndex(&pz2), 0);
    EXPECT_EQ(d.retrieveIndex(&nz), -1);

    HashTable_hv ip;
    ip.init_("intptrs", 31, false, 0.35, 3.0, HashIntegerP);
    int a = 42, b = 42, c = 7;
    ip.enter(&a, nullptr, RETURN_DUP_HASH);
    EXPECT_GE(ip.retrieveIndex(&b), 0);
    EXPECT_EQ(ip.retrieveIndex(&c), -1);

    char buf[128];
    EXPECT_STREQ(PrintIntegerPKey_hv(&c, buf), "7");
    EXPECT_STREQ(PrintStringKey_hv(nullptr, buf), "_null_");
    EXPECT_STREQ(PrintStringKey_hv(std::string(101, 'x').c_str(), buf), "_too_long_to_print_");
    EXPECT_EQ(HashTextDJB("abc", 0), 5381u);
    // Each step multiplies by 33 and adds the character: 5381 * 33 + 97 = 177670. The next check
    // reduces that modulo 1000 to 670.
    EXPECT_EQ(HashTextDJB("a", 1), 177670u);
    EXPECT_EQ(HashStringDJB("a", 1000), 670);
}

TEST_F(HashTableTest, StatisticsText) {
    HashTable_hv t;
    t.init_("ProgramSettings", 31, true, 0.35, 3.0, HashString_hv, nullptr, nullptr, true, true);
    char buf[550];
    t.enter(NewCopy("a"), NewCopy("1"), RETURN_DUP_HASH);
    t.printStats(buf);
    EXPECT_STREQ(buf,
                 "Hash table 'ProgramSettings' of size 31 has 1 items:\n"
                 "  Memory used = 504 bytes +keys+objs  (6 blocks)\n");

    // Counting starts here, so the entry of "a" is not included. The three accesses are one enter,
    // one lookup and one remove.
    t.stats.on = true;
    t.enter(NewCopy("b"), NewCopy("2"), RETURN_DUP_HASH);
    t.retrieveIndex("a");
    t.remove("b");
    t.printStats(buf);
    EXPECT_NE(std::strstr(buf, "  There were 3 accesses,"), nullptr) << buf;
    EXPECT_NE(std::strstr(buf, "  Number enter adds = 1,  Number removes = 1.\n"), nullptr) << buf;
    EXPECT_NE(std::strstr(buf, "  Number resizes = 0 (with 0 re-adds),  Number moves = 0.\n"), nullptr) << buf;
    EXPECT_LT(std::strlen(buf), 550u);
}

TEST(HashTable4Test, GrowsByThePrimeTable) {
    HashTable4<int*> set;
    EXPECT_FALSE(set.isMember(nullptr));    // an empty table holds nothing
    static int objs[40];
    for (int i = 0; i < 10; ++i) set.enter(&objs[i]);
    // A fill of 0.35 gives 31 * 0.35 = 10.85, cut to 10, so the eleventh object forces the growth.
    EXPECT_EQ(set.getSize(), 31);
    EXPECT_EQ(set.limit, 10);
    set.enter(&objs[10]);
    EXPECT_EQ(set.getSize(), 97);
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(set.isMember(&objs[i])) << i;
    EXPECT_FALSE(set.isMember(&objs[11]));
    EXPECT_FALSE(set.isMember(nullptr));
    set.enter(nullptr);
    EXPECT_TRUE(set.isMember(nullptr));
    EXPECT_TRUE(set.remove(&objs[3]));
    EXPECT_FALSE(set.isMember(&objs[3]));
    // Checks the neighbours as well, since a removal that left a gap in a cluster would hide keys
    // stored behind it.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(set.isMember(&objs[i]), i != 3) << i;
    set.clear();
    EXPECT_EQ(set.getNum(), 0);
    EXPECT_FALSE(set.isMember(&objs[0]));
    set.clearTo(200);
    // The size asked for is taken as it is, even though 200 is neither odd nor prime.
    EXPECT_EQ(set.getSize(), 200);
    EXPECT_EQ(set.limit, 70);
}

TEST(HashTable4Test, MapValuesFollowTheirKeys) {
    HashTable5<const int*, int> map(0.35, 3.0);
    EXPECT_EQ(map.retrieve(nullptr, -1), -1);
    static int objs[100];
    for (int i = 0; i < 100; ++i) map.enter(&objs[i], i * 10);
    // 97 slots hold at most 33 keys at this fill, so 100 keys need a further growth.
    EXPECT_GT(map.getSize(), 97);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(map.retrieve(&objs[i], -1), i * 10) << i;
    for (int i = 0; i < 100; i += 2) EXPECT_TRUE(map.remove(&objs[i]));
    // The second argument comes back for an absent key. No stored value is negative, so -1 can't
    // be mistaken for one.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(map.retrieve(&objs[i], -1), i % 2 ? i * 10 : -1) << i;
    map.enter(nullptr, 5);
    EXPECT_EQ(map.retrieve(nullptr, -1), 5);
    map.resize(1009);
    EXPECT_EQ(map.getSize(), 1009);
    EXPECT_EQ(map.retrieve(nullptr, -1), 5);
    for (int i = 1; i < 100; i += 2) EXPECT_EQ(map.retrieve(&objs[i], -1), i * 10) << i;
}

}  // namespace
