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

}  // namespace
