// String arrays: splitting, joining, lookups, comparisons, subsets, classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"

namespace {

// Runs the string-array helpers over small literal tables and arrays and compares what comes back
// with expected values written beside them. Split results pass through one copying helper that
// turns a vector of C strings into std::string values, so whole lists compare by content. That
// helper must not meet a null entry, because a std::string cannot be built from a null pointer.
// The tests share no state, and each joined text or duplicated array is released in the test that
// obtained it.
std::vector<std::string> Items(const vect_hv<char*>& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.num(); ++i) out.push_back(v[i]);
    return out;
}

using Strings = std::vector<std::string>;

// A comma together with the white space around it is one separator, and so is a run of white space
// alone. A separator at the end closes the item before it and opens none, so "a,," gives "a" and
// "". A comma as the very first character adds no item, but after a leading blank it does: ",a"
// gives one item, " ,a" gives two.
TEST(StrArray, SplitAtCommasAndWhiteSpace) {
    struct Case {
        const char* text;
        Strings items;
    } cases[] = {
        {"a,b c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a , , b", {"a", "", "b"}},
        {",a", {"a"}},
        {",,a", {"", "a"}},
        {" ,a", {"", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", ""}},
        {"a, \t", {"a"}},
        {"  x\ty  ", {"x", "y"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The in-place splitter takes a writable char*, so each case works on its own copy, which
        // must outlive the items read from it.
        std::string buf = c.text;
        vec_hv<char*> items;
        StringToArrStringsInPlace_hv(buf.data(), items);
        EXPECT_EQ(Items(items), c.items) << "'" << c.text << "'";
        vec_strings copies;
        StringToArrStrings_hv(c.text, copies);
        EXPECT_EQ(Items(copies), c.items) << "'" << c.text << "'";
    }
    vec_hv<char*> none;
    StringToArrStringsInPlace_hv(nullptr, none);
    EXPECT_EQ(none.num(), 0);
}

// White space plays no part here, but the end rules are the same: the first leading separator and
// the last trailing one add no item, so ";" alone gives an empty list.
TEST(StrArray, SplitAtOneCharacter) {
    struct Case {
        const char* text;
        Strings items;
    } cases[] = {
        {"a;b", {"a", "b"}}, {"a;;b", {"a", "", "b"}}, {";a", {"a"}}, {";;a", {"", "a"}},
        {"a;", {"a"}},       {";", {}},                {"", {}},      {"a", {"a"}},
    };
    for (const Case& c : cases) {
        std::string buf = c.text;
        vec_hv<char*> items;
        StringToArrStringsInPlace_hv(buf.data(), ';', items);
        EXPECT_EQ(Items(items), c.items) << "'" << c.text << "'";
    }
}

TEST(StrArray, SubstringBlock) {
    // Each text ends at its NUL and an empty text ends the block, so the count is 2.
    const char block[] = "one\0two\0\0";
    vec_hv<const char*> items;
    MakeVectOfSubstrings(block, items);
    ASSERT_EQ(items.num(), 2);
    EXPECT_STREQ(items[1], "two");
    vec_hv<const char*> empty;
    // The block starts with its end mark, so the x after it is not reached.
    MakeVectOfSubstrings("\0x", empty);
    EXPECT_EQ(empty.num(), 0);
}

TEST(StrArray, Joining) {
    // A null entry joins as an empty text but keeps its separator, hence two line feeds in a row.
    const char* arr[] = {"a", nullptr, "b"};
    char* joined = ArrStringsToString_hv(arr, 3);
    EXPECT_STREQ(joined, "a\n\nb");
    delete[] joined;
    // A null array still yields an allocated empty text, whatever the count, and the caller must
    // release it.
    char* empty = ArrStringsToString_hv(nullptr, 4);
    EXPECT_STREQ(empty, "");
    delete[] empty;

    char a[] = "a", b[] = "b";
    vec_hv<char*> v;
    v.add(a);
    v.add(nullptr);
    v.add(b);
    char* quoted = ArrStringsToStringQuoted(v, ';');
    EXPECT_STREQ(quoted, "\"a\";\"\";\"b\"");
    delete[] quoted;
}

TEST(StrArray, ExactLookupWrapsFromStart) {
    const char* arr[] = {"a", "b", "c", "b"};
    // The search starts at index 3, finds "b" there, wraps to 0 and reaches "c" at 2.
    EXPECT_EQ(LookupStr_hv("c", arr, 4, 3), 2);
    EXPECT_EQ(LookupStr_hv("b", arr, 4, 2), 3);
    // A start beyond the four entries is accepted and still finds a match.
    EXPECT_EQ(LookupStr_hv("b", arr, 4, 9), 1);
    EXPECT_EQ(LookupStr_hv("z", arr, 4, 0), -1);

    // Null and empty are different keys: the empty text is found at 2, the null at 1 after
    // wrapping.
    const char* holes[] = {"a", nullptr, ""};
    EXPECT_EQ(LookupStr_hv("", holes, 3, 2), 2);
    EXPECT_EQ(LookupStr_hv(static_cast<const char*>(nullptr), holes, 3, 2), 1);

    // 16-bit texts match only the same 16-bit text.
    const char wideAb[] = "\xFF\xFE" "a\0b\0\0";
    // A separate array with equal bytes, so the match comes from content and not from the address.
    // The literal is split because the hex escape would otherwise swallow the letters a and b as
    // digits.
    const char wideAb2[] = "\xFF\xFE" "a\0b\0\0";
    const char* mixed[] = {"ab", wideAb2};
    EXPECT_EQ(LookupStr_hv(wideAb, mixed, 2, 0), 1);

    strin_hv s("b");
    EXPECT_EQ(LookupStr_hv(s, arr, 4, 2), 3);
}

TEST(StrArray, InsensitiveLookup) {
    const char* arr[] = {"x", "abc"};
    EXPECT_EQ(LookupStrInsens_hv("ABC", arr, 2, true, 0), 1);
    const char wide[] = "\xFF\xFE" "A\0\0";
    EXPECT_EQ(LookupStrInsens_hv(wide, arr, 2, true, 0), -1);
    EXPECT_EQ(LookupStrInsens_hv("abc", nullptr, 2, true, 0), -1);
    strin_hv s("ABC");
    EXPECT_EQ(LookupStrInsens_hv(s, arr, 2, false, 0), 1);
}

TEST(StrArray, ArrayEquality) {
    // For this comparison a null array equals one whose entries are all null or empty;
    // EqualArrStrs_hv below tells the two apart.
    const char* holes[] = {nullptr, ""};
    EXPECT_TRUE(EqlArrStrs_hv(nullptr, holes, 2, true));
    const char* lower[] = {"ab"};
    const char* upper[] = {"AB"};
    EXPECT_FALSE(EqlArrStrs_hv(lower, upper, 1, true));
    EXPECT_TRUE(EqlArrStrs_hv(lower, upper, 1, false));
    EXPECT_TRUE(EqualArrStrs_hv(lower, upper, 1, false));
    EXPECT_FALSE(EqualArrStrs_hv(lower, upper, 1, true));
    const char* empty[] = {""};
    EXPECT_FALSE(EqualArrStrs_hv(nullptr, empty, 1, true));
}

TEST(StrArray, Subsets) {
    const char* aa[] = {"a", "a"};
    const char* ab[] = {"a", "b"};
    const char* a[] = {"a"};
    const char* ba[] = {"b", "a"};
    const char* abc[] = {"a", "b", "c"};
    // Repeats on either side make the unique form answer false, even where each text is present in
    // the other array.
    EXPECT_FALSE(IsSubsetOfUniqueStrs(aa, 2, ab, 2));
    EXPECT_FALSE(IsSubsetOfUniqueStrs(a, 1, aa, 2));
    EXPECT_TRUE(IsSubsetOfUniqueStrs(ba, 2, abc, 3));
    EXPECT_TRUE(IsSubsetOfUniqueStrs(nullptr, 0, nullptr, 0));
    // Repeats are allowed in this form, yet two entries do not fit into one; against the two
    // entries of ab the same array passes.
    EXPECT_FALSE(IsSubsetOfStrs(aa, 2, a, 1));
    EXPECT_TRUE(IsSubsetOfStrs(aa, 2, ab, 2));
    EXPECT_FALSE(IsSubsetOfStrs(abc, 3, ab, 2));
    EXPECT_TRUE(IsSubsetOfStrs(nullptr, 0, ab, 2));
}

TEST(StrArray, NumericEntries) {
    const char* nums[] = {"1", "-2.5", "3e4"};
    const char* mixed[] = {"1", "x"};
    const char* holes[] = {"1", nullptr};
    EXPECT_TRUE(AreAllStringsNumeric(nums, 3));
    EXPECT_FALSE(AreAllStringsNumeric(mixed, 2));
    EXPECT_FALSE(AreAllStringsNumeric(holes, 2));
    // No entries count as all numeric, but a null array with a nonzero count does not.
    EXPECT_TRUE(AreAllStringsNumeric(nullptr, 0));
    EXPECT_FALSE(AreAllStringsNumeric(nullptr, 1));
}

TEST(StrArray, ClassifyDuplicateAndFree) {
    const char* src[] = {"a", nullptr, ""};
    char** arr = DupArrStrings_hv(src, 3);
    EXPECT_EQ(StrsNullEmpty_hv<1>(arr, 3), 3);
    // Three 8-byte pointers, 2 bytes for "a" with its NUL, none for the null and 1 for the empty
    // text make 27. The null and the empty text are both still there, so mode 1 only classified
    // them.
    EXPECT_EQ(GetNumBytesUsed_hv(arr, 3), 3 * 8 + 2 + 0 + 1);

    EXPECT_EQ(StrsNullEmpty_hv<2>(arr, 3), 3);   // the null becomes an empty text
    ASSERT_NE(arr[1], nullptr);
    EXPECT_STREQ(arr[1], "");
    EXPECT_EQ(StrsNullEmpty_hv<4>(arr, 3), 1);   // both empties are freed
    EXPECT_EQ(arr[1], nullptr);
    EXPECT_EQ(arr[2], nullptr);
    FreeArrStrings_hv(arr, 3);

    char* holes[] = {nullptr, const_cast<char*>("")};
    // Code 4 stands for entries that are all null or empty, and 5 for a null array.
    EXPECT_EQ(StrsNullEmpty_hv<1>(holes, 2), 4);
    EXPECT_EQ(StrsNullEmpty_hv<1>(nullptr, 2), 5);

    EXPECT_EQ(DupArrStrings_hv(nullptr, 3), nullptr);
    // These pointer values must be recognised before any entry is read, since the count of 3 would
    // otherwise lead through them.
    FreeArrStrings_hv(static_cast<char**>(UNDEF_PTR), 3);
    FreeArrStrings_hv(static_cast<char**>(NADDR), 3);
}

TEST(StrArray, SortPutsNullsFirstIgnoringCase) {
    const char* src[] = {"b", nullptr, "A", "c"};
    char** arr = DupArrStrings_hv(src, 4);
    SortArrStrings_hv(arr, 4);
    // The null keeps its place in the count and moves to the front.
    EXPECT_EQ(arr[0], nullptr);
    EXPECT_STREQ(arr[1], "A");
    EXPECT_STREQ(arr[2], "b");
    EXPECT_STREQ(arr[3], "c");
    FreeArrStrings_hv(arr, 4);
}

TEST(StrArray, SwapOtherExchangesOddSizes) {
    unsigned char a[24], b[24];
    for (int i = 0; i < 24; ++i) {
        a[i] = (unsigned char)i;
        b[i] = (unsigned char)(100 + i);
    }
    // Thirteen bytes is not a multiple of a machine word, so the last byte, index 12, shows
    // whether the tail is exchanged too.
    SwapOther_hv(a, b, 13);
    EXPECT_EQ(a[12], 112);
    EXPECT_EQ(b[12], 12);
    EXPECT_EQ(a[13], 13);   // beyond the element: untouched
    // Size 0 swaps nothing, so a[0] keeps the 100 it got from the first swap.
    SwapOther_hv(a, b, 0);
    EXPECT_EQ(a[0], 100);
}

class StrArrayStarted : public FilesTest {};

TEST_F(StrArrayStarted, SwapOtherRefusesLargeElements) {
    // Both buffers hold more than 25 bytes, so the refusal is about the element size and not about
    // room.
    unsigned char a[32] = {0}, b[32] = {0};
    EXPECT_THROW(SwapOther_hv(a, b, 25), rept_hv*);
}

TEST(StrArray, VecStringsCopiesAndOwns) {
    vec_strings v;
    StringToArrStrings_hv("x y", v);
    vec_strings w;
    StringToArrStrings_hv("old", w);
    // The copy replaces what w held: the count is 2, not 3, and the differing addresses below show
    // that the texts were duplicated.
    w.copyStrings(v);
    ASSERT_EQ(w.num(), 2);
    EXPECT_STREQ(w[1], "y");
    EXPECT_NE(w[1], v[1]);
}

}  // namespace
