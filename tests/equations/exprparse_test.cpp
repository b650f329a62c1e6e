// Reading delay and persistence expressions: numbers and booleans with
// their types, and everything else refused without an expression.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/library_fixture.h"
#include "equations/eqncontext.h"
#include "equations/exprparse.h"

namespace {

class ExprParseTest : public StartedLibraryTest {};

TEST_F(ExprParseTest, TypesAndRefusals) {
    struct Case {
        const char* text;
        int type;          // -1: refused
        int number;        // the refusal's number
    } cases[] = {
        {"3", INTEGER_ETYPE, 0},       {" -12 ", INTEGER_ETYPE, 0},  {"2.5", REAL_ETYPE, 0},
        {"1e3", REAL_ETYPE, 0},        {"+infinity", REAL_ETYPE, 0}, {"true", BOOLEAN_ETYPE, 0},
        {"false", BOOLEAN_ETYPE, 0},   {"", -1, -5718},              {"   ", -1, -5718},
        {"3 +", -1, -5718},            {"nan", -1, -5718},           {"0x10", -1, -5718},
        {"TRUE", -1, -5718},           {"1e99999", REAL_ETYPE, 0},   {"\xFF\xFE\x31\x00", -1, -4136},
        {"\xFF", -1, -5718},           {"--1", -1, -5718},           {".", -1, -5718},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ClearErrors_ihv(*env, XXX_ERR, false);
        exprn_hv* e = nullptr;
        int type = 99;
        rept_hv* r = ParseExprn(k.text, nullptr, &e, &type);
        if (k.type < 0) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->number, k.number);
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(type, NONE_ETYPE);
        } else {
            EXPECT_EQ(r, nullptr);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(type, k.type);
            double x = 0;
            EXPECT_EQ(ExprnNumber(e, &x), k.type != BOOLEAN_ETYPE);
        }
        delete e;
    }
    exprn_hv* e = nullptr;
    int type = 0;
    EXPECT_NE(ParseExprn(nullptr, nullptr, &e, &type), nullptr);
    EXPECT_EQ(e, nullptr);
    double x = 0;
    EXPECT_FALSE(ExprnNumber(nullptr, &x));
    EXPECT_STREQ(Etype_Strs_hv[BOOLEAN_ETYPE], "boolean");
}

// What is read prints in full and reads back as the same tree, so a net
// file written, read and written again is the same; booleans are the root's
// constants, or the numbers 1 and 0 where no such constant is registered.
TEST_F(ExprParseTest, PrintedTextsReadBackAsTheSameTree) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"3", "3"},           {" -12 ", "-12"},     {"1e3", "1000"},          {"-1.5e0", "-1.5"},
        {"0.1", "0.1"},       {"1234.5678", "1234.5678"}, {"2.5e-300", "2.5e-300"}, {"1e99999", "INFINITY"},
        {"+infinity", "INFINITY"}, {"-INFINITY", "-INFINITY"}, {"-0", "-0"}, {"123456789012345678", "123456789012345680"},
        {"true", "true"},     {"false", "false"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        exprn_hv* e = nullptr;
        int type = 0;
        ASSERT_EQ(ParseExprn(k.text, nullptr, &e, &type), nullptr);
        char* t = ToNewString(e, nullptr);
        EXPECT_STREQ(t, k.printed);
        exprn_hv* again = nullptr;
        int type2 = 0;
        ASSERT_EQ(ParseExprn(t, nullptr, &again, &type2), nullptr);
        EXPECT_TRUE(again->equals(e));
        if (e->kind == NUMBER_EXPRN) {
            EXPECT_EQ(std::signbit(again->getNum()->value), std::signbit(e->getNum()->value));
        }
        EXPECT_EQ(type2 == BOOLEAN_ETYPE, type == BOOLEAN_ETYPE);
        char* t2 = ToNewString(again, nullptr);
        EXPECT_STREQ(t2, t);
        delete[] t;
        delete[] t2;
        delete e;
        delete again;
    }
    // A number of default digits prints five significant digits.
    exprnn_hv n(1234.5678);
    char* t = ToNewString(&n, nullptr);
    EXPECT_STREQ(t, "1234.6");
    delete[] t;
    // Without registered constants a boolean is a number.
    EqnConx_hv empty(nullptr);
    for (const char* b : {"true", "false"}) {
        exprn_hv* e = nullptr;
        int type = 0;
        ASSERT_EQ(ParseExprn(b, &empty, &e, &type), nullptr);
        EXPECT_EQ(type, BOOLEAN_ETYPE);
        ASSERT_EQ(e->kind, NUMBER_EXPRN);
        EXPECT_EQ(e->getNum()->value, b[0] == 't' ? 1 : 0);
        delete e;
    }
    t = ToNewString(nullptr, nullptr);
    EXPECT_STREQ(t, "");
    delete[] t;
}

}  // namespace
