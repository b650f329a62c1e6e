// A net file whose state names are not legal: the net is read with the
// names repaired, and the report names each bad name as the file wrote it
// and what it became, not a half-repaired name.
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "support/library_fixture.h"

namespace {

class StateNameRepairTest : public StartedLibraryTest {
protected:
    net_bn* Read(const std::string& states) {
        const std::string text = "// ~->[DNET-1]->~\n\nbnet Named {\nnode X {\n\tdiscrete = TRUE;\n\tstates = " +
                                 states + ";\n\tkind = NATURE;\n\tparents = ();\n\t};\n};\n";
        stream_hv* s = NewMemoryStream_hv("named.dne", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        net_bn* net = ReadNet_bn(s, 0);
        DeleteStream_hv(s);
        return net;
    }
};

TEST_F(StateNameRepairTest, TheReportNamesTheNameAsWrittenAndWhatItBecame) {
    struct Case {
        const char* states;
        const char* said;    // in the report
        const char* second;  // the second state's name read
    } cases[] = {
        {"(lo, \"a b-c d\")", "second name 'a b-c d' contains a space (made 'a_b_c_d')", "a_b_c_d"},
        {"(lo, \"9 to 5\")", "second name '9 to 5' contains a space (made 'x_to_5')", "x_to_5"},
        {"(lo, lo)", "name 'lo' is repeated (made 'lo1')", "lo1"},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* net = Read(c.states);
        ASSERT_NE(net, nullptr) << c.states << ": " << LastErrorMesg();
        rept_hv* r = LatestReport(FALSE_ALERT_ERR, -3275);
        ASSERT_NE(r, nullptr) << c.states;
        EXPECT_NE(Mesg(r).find(c.said), std::string::npos) << Mesg(r);
        node_bn* x = GetNodeNamed_bn("X", net);
        ASSERT_NE(x, nullptr);
        EXPECT_STREQ(GetNodeStateName_bn(x, 1), c.second);
        DeleteNet_bn(net);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
