// The enumeration checker and the model nodes made at start-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/checks.h"
#include "model/bnet.h"

namespace {

class ChecksTest : public OwnLibraryTest {};

TEST_F(ChecksTest, EnumerationOutOfRange) {
    struct Case {
        int nbytes;
        long long value;
        int min, count;
        const char* message;    // null when the value is valid
    };
    const Case cases[] = {
        {1, 200, 0, 14, "`kind` of node 'A' is too large (= 200, but maximum is 13)"},
        {1, 13, 0, 14, nullptr},
        {2, -5, 0, 4, "`kind` of node 'A' is too small (= -5, but minimum is 0)"},
        {2, 0, 0, 4, nullptr},
        {4, 5, 3, 4, "`kind` of node 'A' is 5, but it should be 3"},
        {4, -2147483647LL - 1, -3, 3, "`kind` of node 'A' is too small (= -2147483648, but minimum is -3)"},
    };
    Checker checker{false, "node", "A"};
    for (const Case& c : cases) {
        uint8_t b = (uint8_t)c.value;
        int16_t s = (int16_t)c.value;
        int32_t i = (int32_t)c.value;
        void* p = c.nbytes == 1 ? (void*)&b : c.nbytes == 2 ? (void*)&s : (void*)&i;
        rept_hv* r = CheckEnum_hv(p, c.nbytes, c.min, c.count, 1, -3223, "kind", checker);
        if (!c.message) {
            EXPECT_EQ(r, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.value;
        EXPECT_EQ(r->number, -3223);
        EXPECT_EQ(r->severity, ERROR_ERR);
        EXPECT_STREQ(r->mesg, c.message);
        EXPECT_EQ(r->fixed, ERR_REMAINS) << "no repair without the fix flag";
    }
}

TEST_F(ChecksTest, FixStoresTheDefaultInTheSameWidth) {
    Checker fix{true, "font", "Arial"};
    uint8_t b = 200;
    int16_t s = -1;
    int32_t i = 99;
    rept_hv* rb = CheckEnum_hv(&b, 1, 0, 7, 0, -1, "style", fix);
    rept_hv* rs = CheckEnum_hv(&s, 2, 0, 7, 6, -1, "style", fix);
    rept_hv* ri = CheckEnum_hv(&i, 4, 0, 7, 3, -1, "style", fix);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(i, 3);
    for (rept_hv* r : {rb, rs, ri}) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fixed, ERR_PATCHED);
    }
}

TEST_F(ChecksTest, EmptyRangeOrWidthIsAnInternalFault) {
    Checker checker;
    int v = 0;
    EXPECT_THROW(CheckEnum_hv(&v, 4, 5, 5, 0, -1, "f", checker), rept_hv*);
    EXPECT_THROW(CheckEnum_hv(&v, 3, 0, 5, 0, -1, "f", checker), rept_hv*);
}

TEST_F(ChecksTest, ModelNodesLiveFromStartUpToClose) {
    ASSERT_NE(NewNodeModel_bn, nullptr);
    EXPECT_STREQ(NewNodeModel_bn->getName(), "NewNode");
    EXPECT_STREQ(CasesNodeModel_bn->getName(), "CasesNodeModel");
    EXPECT_EQ(CheckBnet(nullptr, 0), nullptr);
    char mesg[MESG_LEN_hv];
    CloseJovira_bn(&MainEnv, mesg);
    EXPECT_EQ(NewNodeModel_bn, nullptr);
    EXPECT_EQ(CasesNodeModel_bn, nullptr);
}

}  // namespace
