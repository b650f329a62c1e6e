// Growable arrays and the container templates built on them.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/containers.h"
#include "foundation/vect.h"
#include "foundation/vect3.h"

namespace {

// Brings the library up once for the tests that throw reports or use the
// memory system.
class VectEnv : public LibrarySuiteTest {};

TEST(VectGrowth, RuleGivesGeometricThenExactCapacities) {
    struct Case { int cap, n, want; };
    // The new room is the larger of 2 * cap + 32 and cap + n, held at INT_MAX. So 32 gives 96,
    // while 10 with 200 more gives 210 because doubling would reach only 52. At 1073741807
    // doubling gives 2147483646; one higher it would pass INT_MAX.
    const Case cases[] = {
        {0, 1, 32},     {32, 1, 96},    {96, 1, 224},   {224, 1, 480},  {480, 1, 992},
        {0, 100, 100},  {10, 200, 210}, {0, 32, 32},
        {1073741807, 1, 2147483646},   // the last doubling that stays in range
        {1073741808, 1, INT_MAX},      // above that the room jumps to INT_MAX
        {1073741808, 5, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectGrownCapacity_hv(c.cap, c.n), c.want) << "cap " << c.cap << " n " << c.n;
}

TEST(VectGrowth, AppendingWalksTheCapacitySequence) {
    vec_hv<int> v;
    std::vector<int> caps;
    for (int i = 0; i < 1000; ++i) {
        v.add(i);
        // Records a capacity only when it changes, so the list shows each growth once: 1000
        // appends cause six.
        if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
    }
    EXPECT_EQ(caps, (std::vector<int>{32, 96, 224, 480, 992, 2016}));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[i], i);

    vec_hv<double> w;
    // An explicit request gives exactly the room asked for, without the doubling rule. Zero or
    // negative requests leave the array as it is.
    w.reallocX_(100);
    EXPECT_EQ(w.capacity(), 100);
    w.reallocX_(0);
    w.reallocX_(-5);
    EXPECT_EQ(w.capacity(), 100);
    EXPECT_EQ(w.num(), 0);
}

TEST(VectGrowth, AppendingPartOfItselfAcrossAGrowth) {
    vec_hv<int> v;
    for (int i = 0; i < 32; ++i) v.add(i);
    ASSERT_EQ(v.capacity(), 32);
    // The array is full at 32, so 24 more elements force it to grow to 96. The old array must stay
    // readable until elements 8 to 31 have been copied into slots 32 to 55.
    v.add(v.arr + 8, 24);                  // the source array is replaced on the way
    ASSERT_EQ(v.num(), 56);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(v[32 + i], 8 + i);
    v.add(v[3]);                           // one element, from the array itself
    EXPECT_EQ(v[56], 3);
}

TEST(VectGrowth, RecordsWithConstructorsGetEmptySlots) {
    vec_hv<vect_hv<int>> lists;
    vect_hv<int> first;
    first.realloc_(4);
    first.add(7);
    // Adding the record copies its pointer, not its elements, so lists[0] and first share one
    // array. It is therefore freed once, through first.
    lists.add(first);
    lists.reallocX_(50);                   // moves the record, builds empty slots
    ASSERT_EQ(lists.num(), 1);
    EXPECT_EQ(lists[0].arr, first.arr);
    EXPECT_EQ(lists[0][0], 7);
    // Slots past the count must already be valid empty vectors, because a later append or
    // assignment treats them as constructed records.
    for (int i = 1; i < lists.capacity(); ++i) {
        EXPECT_EQ(lists.arr[i].arr, nullptr);
        EXPECT_EQ(lists.arr[i].num(), 0);
        EXPECT_EQ(lists.arr[i].capacity(), 0);
    }
    first.freeArr();
}

TEST(VectCopy, CopyInitKeepsUndefinedAndSizesExactly) {
    vect_hv<int> undef;
    // Undefined is a state apart from empty, and copying has to carry it over instead of turning
    // it into an empty vector.
    undef.setUndef();
    vect_hv<int> a;
    a.copyInit_(undef);
    EXPECT_TRUE(a.isUndef());
    EXPECT_EQ(a.arr, nullptr);

    // Room without elements is not copied: the result has no array at all.
    vec_hv<int> emptyWithRoom;
    emptyWithRoom.reallocX_(10);
    vect_hv<int> b;
    b.copyInit_(emptyWithRoom);
    EXPECT_EQ(b.arr, nullptr);
    EXPECT_EQ(b.num(), 0);
    EXPECT_EQ(b.capacity(), 0);

    vec_hv<int> three;
    for (int x : {4, 5, 6}) three.add(x);
    // The copy owns a separate array with room for exactly its 3 elements, although the source
    // grew to 32.
    vec_hv<int> c(three);
    EXPECT_NE(c.arr, three.arr);
    EXPECT_EQ(c.capacity(), 3);
    EXPECT_EQ(c.num(), 3);
    EXPECT_EQ(c[2], 6);

    // Copying over a vector that already holds something replaces its contents; nothing is
    // appended.
    vec_hv<int> d;
    d.add(1);
    d.copy(three);
    EXPECT_EQ(d.num(), 3);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[2], 6);
}

TEST(VectEdit, RemoveOneAndMaxElem) {
    vec_hv<int> v;
    for (int x : {3, 1, 9, 1, 9}) v.add(x);
    // Only the first match goes, and the later elements move down in order: 3 1 9 1 9 becomes 3 9
    // 1 9.
    EXPECT_TRUE(v.removeOne(1));
    ASSERT_EQ(v.num(), 4);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 9);
    EXPECT_EQ(v[2], 1);                    // the second 1 stays
    EXPECT_FALSE(v.removeOne(42));
    EXPECT_EQ(v.num(), 4);
    EXPECT_EQ(v.maxElem(), v.arr + 1);     // the first of the two largest
}

TEST_F(VectEnv, PastTheIntRangeThrowsListTooLong) {
    // The limit is on the total: INT_MAX - 5 plus 6 is one too many, while plus 5 lands exactly on
    // INT_MAX and is accepted.
    EXPECT_EQ(ThrownReport([] { VectGrownCapacity_hv(INT_MAX, 1); }), VecOver_rept_hv);
    EXPECT_EQ(ThrownReport([] { VectGrownCapacity_hv(INT_MAX - 5, 6); }), VecOver_rept_hv);
    EXPECT_EQ(VectGrownCapacity_hv(INT_MAX - 5, 5), INT_MAX);

    // A vector that claims a full int range of elements (no array is touched
    // because every append must fail before writing).
    vect_hv<char> full;
    full.N = INT_MAX;
    full.cap = INT_MAX;
    char x = 'x';
    EXPECT_EQ(ThrownReport([&] { full.add(x); }), VecOver_rept_hv);
    EXPECT_EQ(ThrownReport([&] { full.addOne(x); }), VecOver_rept_hv);
    EXPECT_EQ(ThrownReport([&] { full.add(&x, 1); }), VecOver_rept_hv);
    // A refused append must leave count, room and array as they were.
    EXPECT_EQ(full.num(), INT_MAX);
    EXPECT_EQ(full.capacity(), INT_MAX);
    EXPECT_EQ(full.arr, nullptr);
}

TEST_F(VectEnv, GrowingAnUndefinedVectorIsAnInternalError) {
    // An undefined vector has to be given a defined state before it can grow; each attempt throws
    // and allocates nothing.
    vect_hv<int> v;
    v.setUndef();
    EXPECT_EQ(ThrownReport([&] { v.reallocX_(4); }), XXX_rept_hv);
    EXPECT_EQ(ThrownReport([&] { v.add(1); }), XXX_rept_hv);
    EXPECT_EQ(v.arr, nullptr);
    vec_hv<int> w;
    w.add(1);
    w.add(2);
    EXPECT_EQ(ThrownReport([&] { w.realloc_(1); }), XXX_rept_hv);   // below the count
    EXPECT_EQ(w.num(), 2);
    // Removes the internal errors raised on purpose, so that they don't stay in the environment
    // the suite's tests share.
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST(Vect3, GrowsByTheSameRuleAndCopiesExactly) {
    vect3_hv<char16_t> v;
    std::vector<int> caps;
    for (int i = 0; i < 100; ++i) {
        v.add((char16_t)i);
        if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
    }
    // One hundred elements end in a room of 224, which is why the copy below, with a room of
    // exactly 100, shows that it sizes by count and not by capacity.
    EXPECT_EQ(caps, (std::vector<int>{32, 96, 224}));
    EXPECT_EQ(v[99], 99);

    vect3_hv<char16_t> small;
    small.add(u'z');
    small.copy(v);                         // room set to exactly the source's count
    EXPECT_EQ(small.capacity(), 100);
    EXPECT_EQ(small.num(), 100);
    EXPECT_EQ(small[42], 42);
    v.freeArr();
    small.freeArr();
}

// ---- Subset tests ----

struct alignas(16) Item { int id; };

TEST(IsSubsetTest, PointerSets) {
    // The 16-byte alignment puts neighbouring ids 16 bytes apart, so the dense cases below produce
    // a run of evenly spaced keys.
    static Item items[64];
    auto vec = [](const std::vector<int>& ids) {
        vec_hv<Item*> v;
        // A negative id stands for a null pointer, which the subset test treats as an element like
        // any other.
        for (int id : ids) v.add(id < 0 ? nullptr : &items[id]);
        return v;
    };
    struct Case { const char* what; std::vector<int> a, b; bool want; };
    const Case cases[] = {
        {"empty a", {}, {1, 2}, true},
        {"empty a, empty b", {}, {}, true},
        {"non-empty a, empty b", {1}, {}, false},
        {"all present, other order", {3, 1, 2}, {1, 2, 3, 4}, true},
        {"one missing", {1, 5}, {1, 2, 3}, false},
        {"null found only with a null", {1, -1}, {1, 2}, false},
        {"null with a null", {-1, 2}, {2, -1}, true},
        {"duplicates in b", {7}, {7, 7, 7}, true},
        // Neighbouring addresses share or follow home slots: probing must wrap.
        {"dense cluster", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, true},
        {"dense cluster, one absent", {0, 1, 2, 3, 12}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false},
    };
    for (const Case& c : cases) {
        vec_hv<Item*> a = vec(c.a), b = vec(c.b);
        EXPECT_EQ(IsSubset(a, b), c.want) << c.what;
    }
    vec_hv<Item*> withNull = vec(std::vector<int>{-1, 3});
    // The same vector may serve as both arguments.
    EXPECT_TRUE(IsSubset(withNull, withNull));

    vec_hv<const Item*> ca, cb;
    ca.add(&items[1]);
    cb.add(&items[2]);
    EXPECT_FALSE(IsSubset(ca, cb));
}

TEST_F(VectEnv, IsSubset2ReusesTheCallersTable) {
    static Item items[200];
    vec_hv<Item*> big, small, part;
    for (int i = 0; i < 100; ++i) big.add(&items[i]);
    // Holds items 0, 2, 4, 6 and 8, so item 4 in part is found and only its null decides the later
    // checks.
    for (int i = 0; i < 5; ++i) small.add(&items[2 * i]);
    part.add(&items[4]);
    part.add(nullptr);

    HashTable4<Item*> work;
    EXPECT_TRUE(IsSubset2(small, big, work));
    EXPECT_EQ(work.getSize(), 300);        // exactly three slots per element of b
    // Remembered to detect a reallocation. The next call needs 3 * 5 = 15 slots and has 300, so
    // the table is cleared and only the five keys of small remain in it.
    Item** arr = work.keys;
    EXPECT_FALSE(IsSubset2(big, small, work));
    EXPECT_EQ(work.keys, arr);             // large enough: cleared and kept
    EXPECT_EQ(work.getNum(), 5);
    EXPECT_FALSE(IsSubset2(part, small, work));
    small.add(nullptr);
    EXPECT_TRUE(IsSubset2(part, small, work));
    EXPECT_TRUE(IsSubset2(vec_hv<Item*>(), big, work));
    EXPECT_FALSE(IsSubset2(part, vec_hv<Item*>(), work));
}

TEST_F(VectEnv, ApplyMappingThroughEitherTable) {
    static Item items[20];
    vec_hv<Item*> in;
    for (int i : {1, 2, 3}) in.add(&items[i]);
    vec_hv<Item*> out;
    // Filled with an unrelated item, so a slot that the mapping fails to write would be noticed.
    for (int i = 0; i < 3; ++i) out.add(&items[19]);

    HashTable5<Item*, Item*> map5;
    map5.enter(&items[1], &items[11]);
    map5.enter(&items[3], &items[13]);
    ApplyMapping(out, map5, in);
    EXPECT_EQ(out[0], &items[11]);
    EXPECT_EQ(out[1], nullptr);            // no entry: null
    EXPECT_EQ(out[2], &items[13]);

    HashTable_hv table;
    // The table is created with true here and false for keysOnly below. Only the first can hold a
    // value for each key, and mapping through the other throws.
    table.init_("MapTest", 31, true, 0.35, 3.0, HashPointer_hv);
    table.enter(&items[2], &items[12], 0);
    ApplyMapping(out, table, in);
    // Slot 0 held items[11] from the first mapping; a key without an entry overwrites it with
    // null.
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], &items[12]);
    EXPECT_EQ(out.num(), 3);

    HashTable_hv keysOnly;
    keysOnly.init_("KeysOnly", 31, false, 0.35, 3.0, HashPointer_hv);
    EXPECT_EQ(ThrownReport([&] { ApplyMapping(out, keysOnly, in); }), XXX_rept_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// ---- OrderByIndex ----

TEST(OrderByIndexTest, RanksOfPermutations) {
    static Item items[6];
    vec_hv<Item*> in;
    for (int i = 0; i < 3; ++i) in.add(&items[i]);
    // The index is the rank in lexicographic order. For index 3, 3 / 2! = 1 picks item 1, the
    // remainder 1 picks the second of {0, 2}, which is item 2, and item 0 is left.
    const int want[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int index = 0; index < 6; ++index) {
        vec_hv<Item*> out;
        OrderByIndex(index, in, out, vect_hv<bool>());
        ASSERT_EQ(out.num(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], &items[want[index][i]]) << "index " << index;
    }

    // The last rank reverses; the caller's small work array is neither freed
    // nor replaced.
    vec_hv<Item*> five;
    for (int i = 0; i < 5; ++i) five.add(&items[i]);
    vec_hv<bool> flags;
    flags.realloc_(2);
    bool* flagsArr = flags.arr;
    vec_hv<Item*> out;
    // 119 is 5! - 1, the last rank for five items. The work array has room for only 2 flags, so
    // the function has to find its space elsewhere and leave this one alone.
    OrderByIndex(119, five, out, flags);
    EXPECT_EQ(flags.arr, flagsArr);
    EXPECT_EQ(flags.capacity(), 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], &items[4 - i]);

    // In place: the result is computed from the original order.
    OrderByIndex(1, five, five, flags);
    EXPECT_EQ(five[0], &items[0]);
    EXPECT_EQ(five[3], &items[4]);
    EXPECT_EQ(five[4], &items[3]);
}

// ---- Map_hv ----

TEST_F(VectEnv, MapGrowsByItsStepAndKeepsTheFirstPair) {
    static Item items[300];
    // A step of 0 selects the default of 100. The room grows by that step, so 150 pairs need two
    // steps: 200.
    Map_hv map(0);
    EXPECT_EQ(map.grow, 100);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(map.add(&items[i], &items[i + 150]), i);
    EXPECT_EQ(map.cap, 200);
    // The repeated key does not replace the earlier pair; the lookup below still gives items[155].
    map.add(&items[5], &items[0]);        // the same key again

    Item* got = nullptr;
    EXPECT_TRUE(map.doMap(&items[5], &got));
    EXPECT_EQ(got, &items[155]);
    // items[299] was entered as a value but never as a key, so the lookup must fail.
    got = &items[299];
    EXPECT_FALSE(map.doMap(&items[299], &got));
    EXPECT_EQ(got, &items[299]);           // untouched when not a key

    Item* keys[3] = {&items[1], &items[298], &items[2]};
    Item* outs[3] = {nullptr, &items[7], nullptr};
    map.apply(keys, outs, 3);
    EXPECT_EQ(outs[0], &items[151]);
    EXPECT_EQ(outs[1], &items[7]);         // no mapping: slot keeps its value
    EXPECT_EQ(outs[2], &items[152]);

    // The static forms take a null map as one without entries: nothing is found and the output
    // slots stay as they are.
    const Map_hv* none = nullptr;
    EXPECT_FALSE(Map_hv::doMap(none, &items[1], &got));
    Map_hv::apply(none, keys, outs, 3);
    EXPECT_EQ(outs[0], &items[151]);
}

// ---- Small templates ----

TEST(SmallTemplates, SwapOwnAndFill) {
    struct Rec { int a; double b; const char* c; };
    Rec x{1, 2.5, "x"}, y{7, -1.0, "y"};
    SWAPc(x, y);
    EXPECT_EQ(x.a, 7);
    EXPECT_STREQ(x.c, "y");
    EXPECT_EQ(y.b, 2.5);
    // Swapping a record with itself must leave it intact.
    SWAPc(x, x);
    EXPECT_EQ(x.a, 7);

    // Static because a local struct's member functions cannot use the automatic variables of the
    // enclosing function.
    static int destroyed = 0;
    struct Counted { ~Counted() { ++destroyed; } };
    {
        ox<Counted> o(new Counted);
        // The count runs: assignment deletes the first object (1), release() hands one out without
        // deleting it (still 1), the explicit delete makes 2, and o deletes its last object at the
        // end of the block (3).
        o = new Counted;                   // the first one goes
        EXPECT_EQ(destroyed, 1);
        Counted* kept = ox<Counted>(new Counted).release();
        EXPECT_EQ(destroyed, 1);
        delete kept;
    }
    EXPECT_EQ(destroyed, 3);

    // The argument in parentheses is a fill byte written over the whole block, which is still
    // freed with plain delete[]. The sizes, 1028 and 9 bytes, are not multiples of 8, so a tail
    // missed by a fill in larger units would show.
    int* zeros = new (0) int[257];
    for (int i = 0; i < 257; ++i) ASSERT_EQ(zeros[i], 0);
    delete[] zeros;
    unsigned char* filled = new (0xAB) unsigned char[9];
    for (int i = 0; i < 9; ++i) ASSERT_EQ(filled[i], 0xAB);
    delete[] filled;
}

}  // namespace
