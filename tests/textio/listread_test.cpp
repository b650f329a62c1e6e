// List and array readers: fixed-size arrays, lists of any length, strings,
// points, thresholds with ranges, pasted tables and split texts.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "tokenizer_fixture.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "textio/listread.h"

namespace {

using ListReadTest = TokenizerTest;

// Feeds short texts to the readers of arrays, lists, thresholds, pasted tables and split strings,
// then checks the values, the counts and the report left behind. The token readers work on a
// parser made by Open, whose position moves on with each read and whose kept report tells what
// went wrong. The readers of whole texts take the text itself; those for thresholds and tables
// return a report, null meaning success. Clear runs between cases that look at reports, so that
// one case does not show up in the next.
std::vector<double> Thresholds(const char* text, rept_hv** rept) {
    double* values = nullptr;
    int n = -1;
    *rept = ReadListThresholds_hv(&values, &n, text);
    std::vector<double> out;
    // On a report the reader leaves n as it was, here -1, so values + n may only be formed when no
    // report came back.
    if (!*rept) out.assign(values, values + n);
    // The array belongs to the caller. After a failed read the pointer may still be null, which
    // delete[] accepts.
    delete[] values;
    return out;
}

// The result counts the elements in the text, not the slots filled: (1, 2, 3, 4) gives 4 but
// stores three. An empty element counts and is stored as 0, even after a trailing comma, so (1, )
// gives 2 and the slots 1, 0, 9. A missing opening bracket is reported, yet the numbers are still
// read.
TEST_F(ListReadTest, StrictIntArray) {
    struct Case {
        const char* text;
        int count;
        std::vector<int> stored;   // the three slots afterwards (preset to 9)
        int number;                // the report kept, 0 none
    } cases[] = {
        {"(1, 2, 3)", 3, {1, 2, 3}, 0},
        {" ( 1 ,2,3 ) ", 3, {1, 2, 3}, 0},
        {"(1, 2)", 2, {1, 2, 9}, -3448},
        {"(1, 2, 3, 4)", 4, {1, 2, 3}, -3598},
        {"(1, , 3)", 3, {1, 0, 3}, -3610},
        {"()", 0, {9, 9, 9}, -3448},
        {"(1, )", 2, {1, 0, 9}, -3610},
        {"(1, /* two */ 2, // three\n 3)", 3, {1, 2, 3}, 0},
        {"1, 2, 3)", 3, {1, 2, 3}, -3601},
    };
    for (const Case& c : cases) {
        // The memory and the file form of the parser must agree on count, slots and report.
        for (bool inFile : {false, true}) {
            Clear();
            OpenParser op = Open(c.text, comments, inFile);
            // Presetting to 9 tells a slot that was never written from one that was set to 0.
            int v[3] = {9, 9, 9};
            int n = ReadArray<Parser_hv, int, true, false, false, false>(*op, v, 3);
            EXPECT_EQ(n, c.count) << c.text;
            EXPECT_EQ(std::vector<int>(v, v + 3), c.stored) << c.text;
            EXPECT_EQ(op->kept ? op->kept->number : 0, c.number) << c.text << (inFile ? " (file)" : "");
        }
    }
    OpenParser empty = Open("(1, , 3)", comments);
    int v[3] = {9, 9, 9};
    ReadArray<Parser_hv, int, true, false, false, false>(*empty, v, 3);
    // Searching backwards from index 0 can only match at the start, so this is a prefix test that
    // leaves the context and position after it open.
    EXPECT_EQ(Mesg(empty->kept).rfind("list of int is missing its second element", 0), 0u);
}

TEST_F(ListReadTest, MissingCloseIsReportedAtTheOpening) {
    OpenParser op = Open("  (1, 2", comments);
    int v[3] = {0, 0, 0};
    // The outer parentheses keep the preprocessor from splitting the template arguments at their
    // commas.
    EXPECT_EQ((ReadArray<Parser_hv, int, true, false, false, false>(*op, v, 3)), 2);
    ASSERT_NE(op->kept, nullptr);
    EXPECT_EQ(op->kept->number, -3599);
    // Positions count from 0 and the bracket stands at 2, so 3 is the place just after it, not the
    // end of the text at 7.
    EXPECT_EQ(op->kept->posn, 3);
}

TEST_F(ListReadTest, StrictnessDecidesAboutMissingCommas) {
    for (int strictness : {0, 1, 2}) {
        Clear();
        ParseControl ctl = comments;
        ctl.listStrictness = strictness;
        OpenParser op = Open("(1 2 3)", ctl);
        int v[3] = {0, 0, 0};
        EXPECT_EQ((ReadArray<Parser_hv, int, true, false, false, false>(*op, v, 3)), 3);
        EXPECT_EQ(v[2], 3);
        // The text lacks two commas and each is reported at strictness 2. Below that they pass
        // silently, and the three numbers are read either way.
        EXPECT_EQ(Count(-3447), strictness == 2 ? 2 : 0) << strictness;
    }
    // Stray punctuation: an error from strictness 1 on, dropped at 0.
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    // The control holds only a pointer to this table, so the table is made outside the loop and
    // outlives both parsers.
    AddCharProp_hv(classes.get(), "(),;", PUNC_CHAR_PROP);
    for (int strictness : {0, 1}) {
        Clear();
        ParseControl ctl;
        ctl.classes = classes.get();
        ctl.listStrictness = strictness;
        OpenParser op = Open("(1; 2)", ctl);
        int v[2] = {0, 0};
        EXPECT_EQ((ReadArray<Parser_hv, int, true, false, false, false>(*op, v, 2)), 2);
        EXPECT_EQ(v[1], 2);
        // The expected count equals the strictness: no report at 0, one at 1. The 2 after the
        // semicolon is stored in both cases.
        EXPECT_EQ(Count(-3604), strictness) << strictness;
    }
}

// One text serves three readers in turn, each starting where the one before stopped, so their
// order must follow the text. The empty second element leaves the preset 9 in the rectangle, where
// ReadArray above stores 0.
TEST_F(ListReadTest, PointAndRectangleReadersSkipEmptyElements) {
    OpenParser op = Open("(1, , 3, 4) (7, 8) (2.5, -1)", list);
    rect_hv r(9, 9, 9, 9);
    ReadRect(op.mem(), r);
    EXPECT_EQ(r, rect_hv(1, 9, 3, 4));
    coord_hv c;
    ReadCoord(*op, c);
    EXPECT_EQ(c, coord_hv(7, 8));
    dcoord_hv d;
    ReadCoordD(op.mem(), d);
    EXPECT_EQ(d, dcoord_hv(2.5, -1));
    EXPECT_EQ(op->kept, nullptr);
}

TEST_F(ListReadTest, UnbracketedFloatsStopAtN) {
    OpenParser op = Open("0.3, 0.7) rest", list);
    float v[2] = {0, 0};
    EXPECT_EQ((ReadArray<Parser_hv, float, false, false, false, true>(*op, v, 2)), 2);
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FLOAT_EQ(v[1], 0.7f);
    // Without brackets the reader stops after n values and leaves the closing bracket for its
    // caller.
    EXPECT_EQ(op->readPunc(), ')');

    OpenParser few = Open("0.5", list);
    float w[3] = {0, 0, 0};
    // With the fifth template argument true, fewer than n values are accepted without a report.
    // The same text read with false below also returns 1 but keeps -3448.
    EXPECT_EQ((ReadArray<Parser_hv, float, false, false, true, true>(*few, w, 3)), 1);
    EXPECT_EQ(few->kept, nullptr);
    OpenParser strict = Open("0.5", list);
    EXPECT_EQ((ReadArray<Parser_hv, float, false, false, false, true>(*strict, w, 3)), 1);
    EXPECT_EQ(strict->kept ? strict->kept->number : 0, -3448);

    OpenParser bracketed = Open("(1, 2, 3)", list, true);
    // With the last argument true, reading stops at n even inside brackets. The closing bracket is
    // then expected where the third element stands, hence -3599 and a count of 2, not the full
    // count with -3598 as in StrictIntArray.
    EXPECT_EQ((ReadArray<Parser_hv, float, true, false, true, true>(*bracketed, w, 2)), 2);
    EXPECT_EQ(bracketed->kept ? bracketed->kept->number : 0, -3599);
}

TEST_F(ListReadTest, StringLists) {
    for (bool inFile : {false, true}) {
        OpenParser op = Open("(a, , \"\", \"two words\")", list, inFile);
        int n = 0;
        // With 1 as the fourth argument an empty element becomes a null pointer, while a quoted
        // empty string stays an empty string, so the two can be told apart.
        char** s = inFile ? ReadListStrings<Parser_hv, true, true, 1, false>(*op, &n)
                          : ReadListStrings<Parser_CString_hv, true, true, 1, false>(op.mem(), &n);
        ASSERT_EQ(n, 4);
        EXPECT_STREQ(s[0], "a");
        EXPECT_EQ(s[1], nullptr);
        EXPECT_STREQ(s[2], "");
        EXPECT_STREQ(s[3], "two words");
        // The caller owns both the array and its strings, and this call frees them together.
        FreeArrStrings_hv(s, n);
    }
    OpenParser two = Open("(a, , \"\")", list);
    int n = 0;
    // With 2 as the fourth argument an empty element is read as an empty string, so the difference
    // from a quoted one is lost.
    char** s = ReadListStrings<Parser_CString_hv, true, true, 2, false>(two.mem(), &n);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(s[1], "");
    EXPECT_STREQ(s[2], "");
    FreeArrStrings_hv(s, n);

    OpenParser trailing = Open("(a, )", list);
    vec_hv<char*> v;
    // The comma before the closing bracket opens one more element, which arrives as a null entry.
    ReadList<Parser_CString_hv, char*, true, true>(trailing.mem(), v);
    ASSERT_EQ(v.num(), 2);
    EXPECT_STREQ(v[0], "a");
    EXPECT_EQ(v[1], nullptr);
    FreeArrStrings_hv(v.arr, v.num());
    // The array was freed along with its strings, so the vector must be made to forget it;
    // otherwise it would go on pointing at freed memory.
    v.arr = nullptr;
    v.N = v.cap = 0;

    OpenParser none = Open("()", list);
    // An empty list gives a null array and a count of 0, so callers must go by the count before
    // they index.
    EXPECT_EQ((ReadListStrings<Parser_CString_hv, true, true, 1, false>(none.mem(), &n)), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(ListReadTest, NumberListsOfAnyLength) {
    OpenParser op = Open("(1, 2.5, -INFINITY, ?)", list);
    int n = 0;
    double* d = ReadListDoubles<Parser_CString_hv, true, false>(op.mem(), &n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(d[1], 2.5);
    // The words -INFINITY and ? are read as numbers and map to the library's own constants.
    EXPECT_EQ(d[2], NegInfinityDbl_hv);
    EXPECT_EQ(d[3], UndefDbl_hv);
    delete[] d;

    OpenParser gap = Open("(1, , 3", list);
    float* f = ReadListFloats<Parser_CString_hv, true, false>(gap.mem(), &n);
    ASSERT_EQ(n, 2);   // the empty element appends nothing
    EXPECT_EQ(f[1], 3.0f);
    delete[] f;
    // The text has two faults, an empty element and no closing bracket, and the list read up to
    // there is still returned.
    EXPECT_EQ(Count(-3602), 1);
    EXPECT_EQ(Count(-3015), 1);

    OpenParser bare = Open("4 5, 6) tail", list);
    vec_hv<float> v;
    // Without brackets the list runs up to a closing bracket it did not open, which stays unread.
    // The blank between 4 and 5 separates as well as a comma.
    ReadList<Parser_CString_hv, float, false, false>(bare.mem(), v);
    ASSERT_EQ(v.num(), 3);
    EXPECT_EQ(v[2], 6.0f);
    EXPECT_EQ(bare->readPunc(), ')');
}

// An empty element becomes the point (0, 0), so later points keep their index, while a list of
// numbers drops it. A missing comma or closing bracket is reported, but the points around it are
// kept.
TEST_F(ListReadTest, ListsOfPoints) {
    struct Case {
        const char* text;
        bool bracketed;
        std::vector<coord_hv> points;
        int number;
    } cases[] = {
        {"((1, 2), , (3, 4))", true, {{1, 2}, {0, 0}, {3, 4}}, 0},
        {"()", true, {}, 0},
        {"((1, 2) (3, 4))", true, {{1, 2}, {3, 4}}, -3324},
        {"((1, 2), (3, 4)", true, {{1, 2}, {3, 4}}, -3326},
        {"x", true, {}, -3322},
        {"(5, 6), (7, 8)) more", false, {{5, 6}, {7, 8}}, 0},
    };
    for (const Case& c : cases) {
        Clear();
        OpenParser op = Open(c.text, list);
        vec_hv<coord_hv> v;
        ReadListCoords(*op, v, c.bracketed);
        EXPECT_EQ(std::vector<coord_hv>(v.begin(), v.end()), c.points) << c.text;
        EXPECT_EQ(op->kept ? op->kept->number : 0, c.number) << c.text;
    }
}

TEST_F(ListReadTest, Thresholds) {
    const double U = UndefDbl_hv;
    struct Case {
        const char* text;
        std::vector<double> values;
    } cases[] = {
        {"1, 2,, 5", {1, 2, U, 5}},
        {"1, 2, ", {1, 2, U}},
        {" 3 4 ", {3, 4}},
        {"(1, 2]+0.5", {1.5, 2}},
        {"[0, 10]/5", {0, 2, 4, 6, 8, 10}},
        {"(0, 10)/5", {2, 4, 6, 8}},
        {"[1, 1000]/L3", {1, 10, 100, 1000}},
        {"[0, 1)+0.25", {0, 0.25, 0.5, 0.75}},
        {"[10, 0] - 5", {10, 5, 0}},
        {"[-1000, -1]/L3", {-1000, -100, -10, -1}},
        {"[100, 130)+%10", {100, 110, 121}},
        {"0, [1, 2]/2, 9", {0, 1, 1.5, 2, 9}},
        {"", {}},
    };
    for (const Case& c : cases) {
        rept_hv* r = nullptr;
        std::vector<double> got = Thresholds(c.text, &r);
        EXPECT_EQ(r, nullptr) << c.text;
        // The sizes must match before the loop runs, because it indexes the expected values by the
        // length of the result.
        ASSERT_EQ(got.size(), c.values.size()) << c.text;
        // The tolerance grows with the value, about 1e-6 at 1000, and the added 1 keeps it above
        // zero when 0 is expected.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.values[i], 1e-9 * (1 + std::fabs(c.values[i]))) << c.text;
    }
}

TEST_F(ListReadTest, ThresholdErrors) {
    struct Case {
        const char* text;
        int number;
        const char* mesg;
    } cases[] = {
        {"[-1, 1]/L2", -3333, "logarithmic ranges must not straddle 0 (in range '[-1, 1]/L2')"},
        {"[0, 1]/20000", -3337, "must not have more than 10000 divisions per range (in range '[0, 1]/20000')"},
        {"[0, 5]/L2", -3332, "must not have a logarithmic range that includes 0"},
        {"[0, 1]+0", -3334, "there is a zero sized increment"},
        {"[0, 1]/2.5", -3335, "the number of divisions must be an integer"},
        {"[0, 1]/0", -3336, "must not have less than one division"},
        {"[0, 1]/y", -3327, "bad divisions number 'y' in range '[0, 1]/'"},
        {"[0, 1]*2", -3329, "the divisions characters, directly after the ], should be one of:"},
        {"[a, 1]/2", -3329, "bad first number of range '[a, 1]/2'"},
        {"[0 1]/2", -3329, "missing comma after initial number of range"},
        {"[0, ?]/2", -3329, "bad second number of range"},
        {"[0, 1/2", -3329, "missing closing bracket after second number, of range"},
        {"1, two", -3329, "illegal number 'two'"},
    };
    for (const Case& c : cases) {
        rept_hv* r = nullptr;
        // The values are dropped here, since only the report matters.
        Thresholds(c.text, &r);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.number) << c.text;
        EXPECT_EQ(Mesg(r).rfind(c.mesg, 0), 0u) << Mesg(r);
    }
    // Spelled out byte by byte because a UTF-16 text has zero bytes inside: the mark, the letter
    // a, the character 0xE9 and a two-byte terminator.
    const char marked[] = {(char)0xFF, (char)0xFE, 'a', 0, (char)0xE9, 0, 0, 0};
    double* values = nullptr;
    int n = 7;
    rept_hv* r = ReadListThresholds_hv(&values, &n, marked);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -4135);
    // A refused text leaves the caller's count untouched.
    EXPECT_EQ(n, 7);
}

// Each range is bounded, and so is the whole list: a short text cannot ask
// for hundreds of megabytes of values.
TEST_F(ListReadTest, ThresholdListsAreBoundedInTotal) {
    std::string many;
    for (int i = 0; i < 1001; ++i) many += "[0, 1]/10000 ";   // 10,011,001 values from 13 KB
    rept_hv* r = nullptr;
    Thresholds(many.c_str(), &r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3338);
    EXPECT_EQ(Mesg(r), "too many values in list of thresholds (more than 10000000)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Up to the bound, ranges add up as before.
    std::string some;
    // Both ends are included, so each range gives 10,001 values and nine give 90,009. The last
    // comma adds the undefined entry that makes 90,010.
    for (int i = 0; i < 9; ++i) some += "[0, 1]/10000, ";
    std::vector<double> got = Thresholds(some.c_str(), &r);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(got.size(), 9u * 10001u + 1u);   // and the empty last entry
}

TEST_F(ListReadTest, PastedTables) {
    vec_hv<float> v;
    coord_hv dims;
    // When entries are not separated one by one, blanks around a comma count with it, \r\n is one
    // line end and the last newline starts no further row.
    EXPECT_EQ(Read2DArrayFloats(v, dims, "1 2 3\r\n4, 5 ,6\n", false), nullptr);
    // The dimensions are columns first, then rows.
    EXPECT_EQ(dims, coord_hv(3, 2));
    ASSERT_EQ(v.num(), 6);
    // Values are stored row by row: index 4 is row 1, column 1 of a table three wide.
    EXPECT_EQ(v[4], 5.0f);

    struct Case {
        const char* text;
        bool separated;
        int number;
        const char* mesg;
    } cases[] = {
        {"1 2\n3", false, -2748, "not enough entries in the second row (only 1, but there were 2 in the preceeding row)"},
        {"1\t2\n3", true, -2745, "not enough entries in the second row"},
        {"\n1 2", false, -2167, "too many entries in the second row (more than the 0 in the preceeding row)"},
        {"1 x2", false, -2164, "can't paste because the clipboard contains unreadable number 'x2' as the second number of the first row"},
        {"1e39", false, -2294, "can't paste because the clipboard contains a number which is too large (1e39, the first number of the first row)"},
        {"0.1234567890123456789012345678901234567890123456789012345678901234567", false, -2164, "can't paste"},
    };
    // Each row is held against the one before it, so a leading empty line makes 0 the expected
    // width. A number that is too long is refused as unreadable rather than cut short.
    for (const Case& c : cases) {
        vec_hv<float> w;
        rept_hv* r = Read2DArrayFloats(w, dims, c.text, c.separated);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.number) << c.text;
        EXPECT_EQ(Mesg(r).rfind(c.mesg, 0), 0u) << Mesg(r);
    }

    // Separated: one character between entries, empty entries undefined.
    vec_hv<float> s;
    // Every tab ends an entry here, so both rows have three. The 1e-40 is too small for a normal
    // float and is raised to FLT_MIN; this is listed as report -2206, although the call itself
    // returns null.
    EXPECT_EQ(Read2DArrayFloats(s, dims, "1\t\t1e-40\n?\t\t\n", true), nullptr);
    EXPECT_EQ(dims, coord_hv(3, 2));
    EXPECT_EQ(std::vector<float>(s.begin(), s.end()),
              (std::vector<float>{1, UndefFloat_hv, FLT_MIN, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv}));
    EXPECT_NE(Find(-2206), nullptr);
    vec_hv<float> col;
    EXPECT_EQ(Read2DArrayFloats(col, dims, "1\n\n3", true), nullptr);   // an empty line is one entry
    EXPECT_EQ(dims, coord_hv(1, 3));
    EXPECT_EQ(std::vector<float>(col.begin(), col.end()), (std::vector<float>{1, UndefFloat_hv, 3}));
}

TEST_F(ListReadTest, PastingIntoADestination) {
    vec_hv<float> v;
    int cols = 0;
    // The destination is four columns by two rows, so the single row 1 2 is repeated across and
    // down to fill all eight places.
    EXPECT_EQ(Paste2DArrayFloats(v, cols, "1 2", coord_hv(4, 2), false, false), nullptr);
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(std::vector<float>(v.begin(), v.end()), (std::vector<float>{1, 2, 1, 2, 1, 2, 1, 2}));

    vec_hv<float> cut;
    cut.add(7.0f);
    for (int i = 0; i < 5; ++i) cut.add(9.0f);
    // The 3 by 3 table is cut to its upper left 2 by 2 part. The four values overwrite the start
    // of the vector, and the two old entries behind them stay.
    EXPECT_EQ(Paste2DArrayFloats(cut, cols, "1 2 3\n4 5 6\n7 8 9", coord_hv(2, 2), false, false), nullptr);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(std::vector<float>(cut.begin(), cut.end()), (std::vector<float>{1, 2, 4, 5, 9, 9}));

    vec_hv<float> w;
    // Three rows of one column are refused for a 2 by 2 destination, although the larger table
    // above was cut to fit.
    rept_hv* r = Paste2DArrayFloats(w, cols, "1\n2\n3", coord_hv(2, 2), false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2166);
    r = Paste2DArrayFloats(w, cols, "", coord_hv(2, 2), false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2163);
}

TEST_F(ListReadTest, PastingAVector) {
    struct Case {
        const char* text;
        int n;
        bool noRepeat;
        std::vector<float> values;
    } cases[] = {
        {"1, 2", 4, false, {1, 2, 1, 2}},
        {"1, 2", 3, false, {1, 2, 1}},      // asks first; yes without a console
        {"1, 2", 4, true, {1, 2}},
        {"1 2 3 4", 2, false, {1, 2}},      // asks; keeps the part that fits
        {"1,,3", 3, false, {1, UndefFloat_hv, 3}},
    };
    for (const Case& c : cases) {
        vec_hv<float> v;
        EXPECT_EQ(PasteVectorFloats(v, c.text, c.n, c.noRepeat), nullptr) << c.text;
        EXPECT_EQ(std::vector<float>(v.begin(), v.end()), c.values) << c.text << " into " << c.n;
    }
    vec_hv<float> v;
    // A blank text and an unreadable number have reports of their own, -2168 and -2169.
    rept_hv* r = PasteVectorFloats(v, "  ", 3, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2168);
    r = PasteVectorFloats(v, "1 y", 3, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2169);
}

TEST_F(ListReadTest, SplitTexts) {
    for (bool asNull : {false, true}) {
        vec_hv<char*> v;
        // The empty line between a and b keeps its place in the result, as null or as an empty
        // string depending on the last argument.
        ReadLinesOfStrings(v, "a\n\nb", '\n', asNull);
        ASSERT_EQ(v.num(), 3);
        EXPECT_STREQ(v[0], "a");
        if (asNull) EXPECT_EQ(v[1], nullptr);
        else EXPECT_STREQ(v[1], "");
        EXPECT_STREQ(v[2], "b");
        FreeArrStrings_hv(v.arr, v.num());
        v.arr = nullptr;
        v.N = v.cap = 0;
    }
    int n = 0;
    // A separator at the very end is followed by one more segment, which is empty.
    char** ends = ReadLinesOfStrings(&n, "x,", ',', false);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(ends[1], "");
    FreeArrStrings_hv(ends, n);

    // A UTF-16 text: ASCII segments become 8-bit, others stay UTF-16.
    const char marked[] = {(char)0xFF, (char)0xFE, 'a', 0, ';', 0, (char)0xE9, 0, 0, 0};
    char** segments = ReadLinesOfStrings(&n, marked, ';', false);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(segments[0], "a");
    // Compared by length, since a string comparison would stop at the first zero byte. The six
    // bytes are the mark, the character and its two-byte terminator, so each UTF-16 segment
    // carries its own mark.
    EXPECT_EQ(std::string(segments[1], 6), std::string("\xFF\xFE\xE9\0\0\0", 6));
    FreeArrStrings_hv(segments, n);

    vec_hv<char*> list;
    // Cutting at :: leaves one with its newline, two, and an empty tail. The byte order mark and
    // the newline are dropped, and the tail becomes null.
    ReadListOfStrings(list, u"\uFEFFone\n::two::", u"::", true, true);
    ASSERT_EQ(list.num(), 3);
    EXPECT_STREQ(list[0], "one");
    EXPECT_STREQ(list[1], "two");
    EXPECT_EQ(list[2], nullptr);
    FreeArrStrings_hv(list.arr, list.num());
    list.arr = nullptr;
    list.N = list.cap = 0;
}

TEST_F(ListReadTest, SplittingLinesInPlace) {
    std::u16string text = u"a\tb\tc\td\r\n\r\ne\n\tf\ng\t\th";
    vec_hv<char16_t*> first, second, third;
    // The vectors hold pointers into the text itself, so the buffer must be writable and must
    // outlive them.
    EXPECT_EQ((ReadLinesOfStringsInPlace<true>(text.data(), u'\t', first, second, third)), nullptr);
    // Makes a null field comparable, because building a string from a null pointer is undefined.
    auto str = [](const char16_t* p) { return p ? std::u16string(p) : std::u16string(u"<null>"); };
    // The blank line is skipped in all three vectors, so index i means the same line in each.
    ASSERT_EQ(first.num(), 4);
    EXPECT_EQ(str(first[0]), u"a");
    EXPECT_EQ(str(first[1]), u"e");
    EXPECT_EQ(str(first[2]), u"<null>");
    EXPECT_EQ(str(first[3]), u"g");
    ASSERT_EQ(second.num(), 4);
    EXPECT_EQ(str(second[0]), u"b");
    EXPECT_EQ(str(second[1]), u"<null>");
    EXPECT_EQ(str(second[2]), u"f");
    EXPECT_EQ(str(second[3]), u"<null>");
    ASSERT_EQ(third.num(), 4);
    EXPECT_EQ(str(third[0]), u"c");
    EXPECT_EQ(str(third[3]), u"h");
    // Only the first line has a fourth field, d, which has no vector to go to and is reported.
    EXPECT_EQ(Count(-3393), 1);
}

}  // namespace
