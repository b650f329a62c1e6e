// Legality checks of names and tables.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "tables/legal.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/numparse.h"

namespace {

// Checks report a problem twice over: through the report they return and through the environment's
// error list, which some tests read with LastErrorMesg(). Those reports outlive the check, so each
// test has to drop what it provoked.
class LegalTest : public StartedLibraryTest {
protected:
    void TearDown() override {
        // Clearing comes before the base TearDown because it dereferences CurEnv_hv, which must
        // still be valid here.
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
        StartedLibraryTest::TearDown();
    }
};

// An array of new[] names as the model keeps them; null entries stay null.
struct Names {
    explicit Names(std::vector<const char*> init) : n((int)init.size()) {
        // Each entry gets its own new[] copy because the repairing checks may replace entries in
        // place. The array has one slot more than n; that slot is never set, so nothing may read
        // it.
        arr = new char*[init.size() + 1];
        for (size_t i = 0; i < init.size(); ++i) arr[i] = init[i] ? NewCopy(init[i]) : nullptr;
    }
    ~Names() {
        // UNDEF_PTR is a marker and not an allocation, so it must not be deleted, either as the
        // array or as an entry. The test turns made.arr into this marker by hand, and an early
        // return from a failed ASSERT would reach this destructor with it still in place.
        if (!arr || (void*)arr == UNDEF_PTR) return;
        for (int i = 0; i < n; ++i)
            if (arr[i] && arr[i] != UNDEF_PTR) delete[] arr[i];
        delete[] arr;
    }
    // Gives a null entry a printable text, since building a std::string from a null pointer is
    // undefined. The index isn't checked, and arr must be a real array by now.
    std::string at(int i) const { return arr[i] ? arr[i] : "(null)"; }
    // Public because CheckLinknames can swap the whole array for a new one; the destructor then
    // frees the replacement. n must be kept in step by hand.
    char** arr;
    int n;
};

// ---- Names ----

TEST_F(LegalTest, NetNames) {
    struct Case {
        const char* name;
        bool legal;
        const char* fixed;   // the name after a repair
    };
    // The long name has 36 characters and its repair keeps the first 30. An empty name has nothing
    // to replace, so its text stays empty, yet with fix on it is still reported as ERR_PATCHED.
    const Case cases[] = {
        {"Net1", true, "Net1"},
        {"net 1", false, "net_1"},
        {"a-b.c", false, "a_b_c"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", false, "abcdefghijklmnopqrstuvwxyz0123"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        for (bool fix : {false, true}) {
            // Repairs write into the text itself, so the literal is copied to a writable buffer,
            // afresh for each value of fix. 64 bytes hold the longest case, 36 characters and its
            // terminator.
            char name[64];
            strcpy(name, c.name);
            rept_hv* r = CheckNetName(name, nullptr, fix);
            if (c.legal) {
                EXPECT_EQ(r, nullptr) << c.name;
                continue;
            }
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_EQ(r->number, -3274);
            EXPECT_GT(strlen(r->mesg), 0u);
            EXPECT_EQ(r->fixed, fix ? ERR_PATCHED : ERR_REMAINS);
            // Without fix the text must come back untouched, even though the problem is reported.
            EXPECT_STREQ(name, fix ? c.fixed : c.name);
        }
    }
    // A name that starts badly is repaired into a legal one.
    char digit[16] = "1net";
    // The result is judged by CheckLegalName_hv and not by a fixed spelling, so the repair is free
    // to choose how it deals with the leading digit.
    ASSERT_NE(CheckNetName(digit, nullptr, true), nullptr);
    EXPECT_EQ(CheckLegalName_hv(digit, ALL_NAME_PROBLEMS), 0) << digit;
    // Hostile texts: none, and 16-bit text of odd length.
    EXPECT_EQ(CheckNetName(nullptr, nullptr, true)->number, -3274);
    // The literal is split after \xFE because a hex escape takes as many hex digits as follow, and
    // the letter a is one. FF FE is the byte order mark of little-endian UTF-16.
    char wide[] = "\xFF\xFE" "a\0b\0c\0\0\0";
    EXPECT_NE(CheckNetName(wide, nullptr, false), nullptr);
    // Only one zero byte is written after the last unit here; the literal's own terminator
    // supplies the second one.
    char odd[] = "\xFF\xFE" "a\0b\0\0";
    EXPECT_NE(CheckNetName(odd, nullptr, false), nullptr);
}

TEST_F(LegalTest, NodeNamesMustNotBelongToAnotherNode) {
    // The caller supplies the lookup, so these cases need no net or nodes.
    auto taken = [](const char* name) { return strcmp(name, "Rain") == 0; };
    char buf[LEGAL_NAME_MESG_LEN];
    char name[32] = "Rain";
    EXPECT_EQ(LegalNodeName(name, taken, buf, false), NAME_REPEATED);
    EXPECT_STREQ(buf, "'Rain' is the name of another node");
    strcpy(name, "Wind");
    EXPECT_EQ(LegalNodeName(name, taken, buf, false), 0);
    // Both the lookup and the message buffer may be null; only the name's own form is then judged.
    EXPECT_EQ(LegalNodeName(name, nullptr, nullptr, false), 0);
    // An illegal name that is also taken: both bits, the taken message.
    auto any = [](const char*) { return true; };
    strcpy(name, "a b");
    EXPECT_EQ(LegalNodeName(name, any, buf, false), NAME_ILLEGAL_CHAR | NAME_REPEATED);
    EXPECT_STREQ(buf, "'a b' is the name of another node");
    // Repaired first, then looked up under the repaired name.
    std::string asked;
    strcpy(name, "a b");
    // The lambda records the name it is asked about, which shows that the lookup sees the repaired
    // text and not "a b".
    LegalNodeName(name, [&](const char* n) { asked = n; return false; }, buf, true);
    EXPECT_EQ(asked, "a_b");
    // The lookup would say yes to anything, yet NAME_REPEATED isn't set: a null name gives
    // NAME_MISSING alone.
    EXPECT_EQ(LegalNodeName(nullptr, any, buf, false), NAME_MISSING);
}

TEST_F(LegalTest, LinkAndStateNamesMustBeUnique) {
    const char* inputs[] = {"Rain", "Wind", "Sun"};
    char buf[LEGAL_NAME_MESG_LEN];
    struct Case {
        const char* name;
        int predn;
        bool hasLinkNames;
        int skip;
        int result;
        const char* mesg;
    };
    // predn is the position the name is meant for, and the input at that position is left out of
    // the comparison. So "Wind" clashes at 0 but not at 1, where it already stands. Bits given in
    // skip are neither returned nor described in the message.
    const Case linkCases[] = {
        {"Wind", 0, true, 0, NAME_REPEATED, "is not unique"},
        {"Wind", 1, true, 0, 0, ""},                 // its own input
        {"Wind", 0, false, 0, 0, ""},                // no link names: nothing to compare
        {"Wind", 0, true, NAME_REPEATED, 0, ""},
        {"Other", 2, true, 0, 0, ""},
    };
    for (const Case& c : linkCases) {
        EXPECT_EQ(LegalLinkName(c.name, c.predn, inputs, 3, c.hasLinkNames, c.skip, buf), c.result) << c.name;
        // buf is shared by the whole loop, so an accepted name must empty it; otherwise the second
        // case would still show the first one's message.
        EXPECT_STREQ(buf, c.mesg) << c.name;
    }
    // An earlier problem keeps its message.
    EXPECT_EQ(LegalLinkName("Wind*", 0, inputs, 3, true, 0, buf), NAME_ILLEGAL_CHAR | NAME_STAR_END);
    // For links predn must name an existing input, 0 to 2 here. The count itself is out of range,
    // unlike for states below.
    EXPECT_TRUE(Asserts([&] { LegalLinkName("x", 3, inputs, 3, true, 0, buf); }));
    EXPECT_TRUE(Asserts([&] { LegalLinkName("x", -1, inputs, 3, true, 0, buf); }));

    const char* states[] = {"low", "mid", "high"};
    // For states predn may equal the count, 3 here, which means no entry is left out of the
    // comparison. The hasLinkNames column is only filled to fit the struct; this loop doesn't pass
    // it on.
    const Case stateCases[] = {
        {"mid", 0, true, 0, NAME_REPEATED, "mid is not unique"},
        {"mid", 1, true, 0, 0, ""},
        {"mid", 3, true, 0, NAME_REPEATED, "mid is not unique"},   // a state being added
        {"top", 3, true, 0, 0, ""},
        {"mid", 0, true, NAME_REPEATED, 0, ""},
    };
    for (const Case& c : stateCases) {
        EXPECT_EQ(CheckStateName(c.name, c.predn, states, 3, c.skip, buf), c.result) << c.name;
        EXPECT_STREQ(buf, c.mesg);
    }
    // Without an array there is nothing to clash with. In the next call the skipped NAME_MISSING
    // bit lets even a null name pass.
    EXPECT_EQ(CheckStateName("mid", 0, nullptr, 3, 0, buf), 0);
    EXPECT_EQ(CheckStateName(nullptr, 0, states, 3, NAME_MISSING, buf), 0);
    // 3 is still allowed, as the place of a new state, so 4 is the first position refused.
    EXPECT_TRUE(Asserts([&] { CheckStateName("x", 4, states, 3, 0, buf); }));
}

TEST_F(LegalTest, NameArrays) {
    char buf[LEGAL_NAMES_MESG_LEN];
    // Link names may be missing, as an array or one by one; state names one by one may not.
    EXPECT_EQ(LegalLinknames(nullptr, 3, buf, false), 0);
    Names links({"a", nullptr, "b"});
    EXPECT_EQ(LegalLinknames(links.arr, links.n, buf, false), 0);
    EXPECT_EQ(CheckStateNames(nullptr, 3, buf, false), 0);
    Names states({"a", nullptr, "b"});
    EXPECT_EQ(CheckStateNames(states.arr, states.n, buf, false), NAME_MISSING);
    Names repeated({"a", "b", "a"});
    EXPECT_EQ(CheckStateNames(repeated.arr, repeated.n, buf, false), NAME_REPEATED);
    // The undefined marker is told apart from a null array: null passes as no names at all, while
    // the marker gets its own result.
    EXPECT_EQ(LegalLinknames((char**)UNDEF_PTR, 2, buf, false), NAMES_UNDEFINED);
}

TEST_F(LegalTest, LinkNameArraysAreFilledWithDefaults) {
    // The default holds spaces on purpose. It comes out as "my_parent_1" below, so defaults go
    // through the same name repair as given names.
    auto defaults = [](int i, char* buf) { snprintf(buf, 32, "my parent %d", i); };
    Names names({"a", "", "a b"});
    rept_hv* r = CheckLinknames(names.arr, names.n, defaults, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3276);
    EXPECT_EQ(r->fixed, ERR_REMAINS);
    EXPECT_EQ(names.at(1), "");

    // The same array is checked again, now with repair. Only the bad entries change: the empty one
    // takes the default for its index, "a b" keeps its text in repaired form, and "a" stays.
    r = CheckLinknames(names.arr, names.n, defaults, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fixed, ERR_COVERED);
    EXPECT_EQ(names.at(0), "a");
    EXPECT_EQ(names.at(1), "my_parent_1");
    EXPECT_EQ(names.at(2), "a_b");
    EXPECT_EQ(CheckLinknames(names.arr, names.n, defaults, false), nullptr);

    // An undefined array becomes a whole array of defaults.
    Names made({});
    // The constructor allocated a slot even for an empty list, so it is freed before the marker
    // overwrites the pointer. n becomes 2 so that the destructor later frees both names made by
    // the check.
    delete[] made.arr;
    made.arr = (char**)UNDEF_PTR;
    made.n = 2;
    ASSERT_NE(CheckLinknames(made.arr, 2, defaults, true), nullptr);
    // An ASSERT, because at() would read through the marker if the array hadn't been replaced.
    ASSERT_NE((void*)made.arr, UNDEF_PTR);
    EXPECT_EQ(made.at(0), "my_parent_0");
    EXPECT_EQ(made.at(1), "my_parent_1");

    // By now the names are all legal and no default would be needed; repairing without a source of
    // defaults asserts all the same.
    EXPECT_TRUE(Asserts([&] { CheckLinknames(names.arr, names.n, nullptr, true); }));
}

TEST_F(LegalTest, StateNameArraysGetDefaultNames) {
    Names names({"a", "", "a", nullptr});
    rept_hv* r = CheckStatenames(names.arr, names.n, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3275);
    EXPECT_EQ(r->fixed, ERR_COVERED);
    // Default state names carry the zero-based index, so the empty entry 1 becomes "s1" and the
    // null entry 3 becomes "s3".
    EXPECT_EQ(names.at(1), "s1");
    EXPECT_EQ(names.at(3), "s3");
    EXPECT_NE(names.at(2), "a");   // the repeat was made unique
    char buf[LEGAL_NAMES_MESG_LEN];
    // Checks the array as a whole: the new name at index 2 must be legal and must not clash with
    // "a", "s1" or "s3".
    EXPECT_EQ(CheckStateNames(names.arr, names.n, buf, false), 0) << buf;
    char one[32];
    EXPECT_STREQ(DefaultStateName(25, one), "s25");
}

// ---- Tables ----

// A node A with parents B (2 states) and C (3 states).
struct Shape : TableShape {
    // The base's pointers are aimed at this object's own arrays, so a copied Shape would still
    // point into the original. Tests may redirect them, but the arrays they use must outlive the
    // calls.
    Shape(int states) {
        nodeName = "A";
        numStates = states;
        numParents = 2;
        parentStates = sizes;
        parentNames = names;
    }
    int sizes[2] = {2, 3};
    const char* names[2] = {"B", "C"};
};

TEST_F(LegalTest, RowsAndConditions) {
    Shape s(2);
    EXPECT_EQ(s.numRows(), 6);
    int states[2];
    s.rowToStates(5, states);
    // The last parent varies fastest: row = B * 3 + C, so row 5 is B=1, C=2. The conditions in
    // later messages follow from the same order.
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 2);
    strin_hv text;
    s.conditionText(4, text);
    EXPECT_EQ(Text(text), "B=1,C=1");
    s.parentNames = nullptr;
    text.clear();
    s.conditionText(1, text);
    EXPECT_EQ(Text(text), "Arg0=0,Arg1=1");
    // A condition callback takes over the wording entirely. It gets the parent states of the row,
    // and row 3 is B=1, C=0.
    s.condition = [](const int* st, strin_hv& t) { t.printf("b%d c%d", st[0], st[1]); };
    text.clear();
    s.conditionText(3, text);
    EXPECT_EQ(Text(text), "b1 c0");

    // Hostile shapes: negative sizes, products past 63 bits.
    int huge[3] = {INT_MAX, INT_MAX, INT_MAX};
    // Three factors are needed: INT_MAX squared is just under 2^62 and still fits in 63 bits,
    // while the cube is near 2^93.
    s.parentStates = huge;
    s.numParents = 3;
    EXPECT_TRUE(Asserts([&] { s.numRows(); }));
    int negative[2] = {2, -1};
    s.parentStates = negative;
    s.numParents = 2;
    EXPECT_TRUE(Asserts([&] { s.numRows(); }));
    // A parent with zero states is no error; the product, and so the number of rows, is simply 0.
    int none[2] = {2, 0};
    s.parentStates = none;
    EXPECT_EQ(s.numRows(), 0);
}

TEST_F(LegalTest, DeterministicTables) {
    Shape s(3);
    int table[6] = {0, 2, -4, -1, 1, 0};   // the special state numbers down to -4 are legal
    EXPECT_EQ(CheckDetermin(table, s, true, false), nullptr);

    // Two faults in one table: row 1 (B=0, C=1) falls below -4, and row 4 (B=1, C=1) is past the
    // highest state, 2. The returned report is about the first, while the last error in the
    // environment is about the second.
    table[1] = -5;
    table[4] = 3;
    rept_hv* r = CheckDetermin(table, s, true, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3265);
    EXPECT_STREQ(r->mesg, "discrete `functable` of node 'A' is negative (-5) for condition [B=0,C=1]");
    EXPECT_EQ(LastErrorMesg(),
              "discrete `functable` of node 'A' contains a 3, which is greater than the highest state (2), for "
              "condition [B=1,C=1]");
    EXPECT_EQ(LastError()->disp, NOTDISP_ERR);

    // With the node name turned off, the wording and the error numbers change too. Repair sets
    // both bad entries to state 0.
    r = CheckDetermin(table, s, false, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3266);
    EXPECT_STREQ(r->mesg, "discrete `functable` entry is negative (-5) for condition [B=0,C=1]");
    EXPECT_EQ(r->fixed, ERR_COVERED);
    EXPECT_EQ(LastErrorNumber(), -3268);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[4], 0);
    EXPECT_EQ(CheckDetermin(table, s, true, false), nullptr);

    EXPECT_STREQ(CheckDetermin(nullptr, s, true, false)->mesg, "discrete `functable` of node 'A' is missing");
    EXPECT_STREQ(CheckDetermin(nullptr, s, false, false)->mesg, "discrete `functable` is missing");
}

TEST_F(LegalTest, ContinuousTablesStayWithinTheThresholds) {
    // Built with 0 states because a continuous table holds real values, bounded by the thresholds
    // instead of a state count.
    Shape s(0);
    float table[6] = {0, 1, 2, 0.5f, 1.5f, 2};
    double levels[3] = {0, 1, 2};
    EXPECT_EQ(CheckDeterminv(table, s, true, levels, 3, true, false), nullptr);

    table[2] = 5;
    table[5] = -1;
    // Repair leaves the table alone and changes levels: the ends move out to -1 and 5 and the
    // middle threshold stays.
    rept_hv* r = CheckDeterminv(table, s, true, levels, 3, true, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3272);
    EXPECT_STREQ(r->mesg,
                 "continuous `functable` of node 'A' has entry 5 (which is higher than the highest interval (=2)) "
                 "for condition [B=0,C=2]");
    EXPECT_EQ(r->fixed, ERR_PATCHED);
    EXPECT_EQ(LastErrorMesg(),
              "continuous `functable` of node 'A' has entry -1 (which is lower than the lowest interval (=0)) for "
              "condition [B=1,C=2]");
    // The thresholds widened to the entries.
    EXPECT_EQ(levels[0], -1);
    EXPECT_EQ(levels[2], 5);
    EXPECT_EQ(CheckDeterminv(table, s, true, levels, 3, true, false), nullptr);

    // Descending thresholds: the first holds the highest.
    double down[3] = {2, 1, 0};
    // Row 0 (3) and row 2 (5) both exceed the top threshold, so the first must end at 5 and not
    // stop at the first offender. Row 5 (-1) pulls the last threshold down.
    table[0] = 3;
    r = CheckDeterminv(table, s, true, down, 3, false, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3273);
    EXPECT_EQ(down[0], 5);   // widened to the largest entry met
    EXPECT_EQ(down[2], -1);

    // Without levels any value goes; a node that is not continuous can't have the table.
    EXPECT_EQ(CheckDeterminv(table, s, true, nullptr, 0, true, false), nullptr);
    // Repair is asked for, but a problem is still returned: the fault lies in the kind of node and
    // not in an entry.
    r = CheckDeterminv(table, s, false, levels, 3, true, true);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "node 'A' is not continuous, so it can't have a continuous `functable`");
    EXPECT_EQ(CheckDeterminv(nullptr, s, true, levels, 3, true, false)->number, -3269);
    EXPECT_EQ(CheckDeterminv(nullptr, s, true, levels, 3, false, false)->number, -3270);
}

TEST_F(LegalTest, ProbabilityTables) {
    Shape s(2);
    s.numParents = 1;   // parent B only: two rows
    float probs[4] = {0.5f, 0.4f, 0.3f, 0.7f};
    // The flags in order: rows must sum to 1, name the node, repair, repair small errors too,
    // accept all-zero rows, accept undefined entries. Row B=0 sums to 0.9 and is refused; row B=1
    // sums to 1.
    rept_hv* r = CheckProbabs(probs, s, true, true, false, false, false, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3261);
    EXPECT_STREQ(r->mesg, "`probs` of node 'A' is bad (sum of probabilities isn't 1 (100%)) for P[A|B=0]");
    // The same rows as counts pass.
    EXPECT_EQ(CheckProbabs(probs, s, false, true, false, false, false, false, nullptr), nullptr);
    r = CheckProbabs(probs, s, true, false, false, false, false, false, nullptr);
    EXPECT_STREQ(r->mesg, "`probs` is bad (sum of probabilities isn't 1 (100%)) for P[A|B=0]");
    // Repaired: normalised.
    r = CheckProbabs(probs, s, true, true, true, false, false, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fixed, ERR_COVERED);
    // Dividing by the row's sum of 0.9 turns 0.5 into about 0.556 and 0.4 into about 0.444.
    EXPECT_NEAR(probs[0], 0.5 / 0.9, 1e-6);
    EXPECT_EQ(CheckProbabs(probs, s, true, true, false, false, false, false, nullptr), nullptr);
    // Rows of counts are repaired entry by entry but keep their totals (their
    // experience): a NaN count becomes undefined, the other counts stay, and
    // a good row is left as it is, small repairs asked for or not.
    for (const bool fixSmall : {false, true}) {
        SCOPED_TRACE(fixSmall);
        float counts[4] = {3, std::nanf(""), 2.5f, 4};
        r = CheckProbabs(counts, s, false, true, true, fixSmall, false, true, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fixed, ERR_COVERED);
        EXPECT_EQ(counts[0], 3);
        EXPECT_EQ(counts[1], UndefFloat_hv);
        EXPECT_EQ(counts[2], 2.5f);
        EXPECT_EQ(counts[3], 4);
    }

    struct Case {
        float row[2];
        bool zeroOk, undefOk;
        bool bad, hadUndef;
    };
    // Short names keep the case table readable; both are marker values and not probabilities.
    const float U = UndefFloat_hv, X = ImpossFloat_hv;
    // A row of zeros needs zeroOk and undefined entries need undefOk, even when only part of the
    // row is undefined. {-0.5, 1.5} sums to 1 but is still bad, and an impossible marker may not
    // be mixed with an ordinary probability.
    const Case cases[] = {
        {{0, 0}, false, false, true, false},
        {{0, 0}, true, false, false, false},
        {{X, X}, true, false, false, false},   // impossible condition, said with markers
        {{U, U}, false, true, false, true},
        {{U, U}, false, false, true, true},
        {{0.3f, U}, false, true, false, true},
        {{-0.5f, 1.5f}, true, true, true, false},
        {{X, 0.5f}, true, true, true, false},
    };
    for (const Case& c : cases) {
        // The second row, {1, 0}, is good in each case, so the verdict depends on the first row
        // alone.
        float table[4] = {c.row[0], c.row[1], 1, 0};
        // Starts as the opposite of what is expected, so the case fails if the check doesn't write
        // the flag.
        bool hadUndef = !c.hadUndef;
        r = CheckProbabs(table, s, true, true, false, false, c.zeroOk, c.undefOk, &hadUndef);
        EXPECT_EQ(r != nullptr, c.bad) << c.row[0] << "," << c.row[1];
        EXPECT_EQ(hadUndef, c.hadUndef) << c.row[0] << "," << c.row[1];
    }
    EXPECT_STREQ(CheckProbabs(nullptr, s, true, true, false, false, false, false, nullptr)->mesg,
                 "`probs` of node 'A' are missing");
    EXPECT_EQ(CheckProbabs(nullptr, s, true, false, false, false, false, false, nullptr)->number, -3260);
}

}  // namespace
