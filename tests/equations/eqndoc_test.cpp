// The description of the equation language for hosts (docs/equations.md)
// checked against the library: every operator row against the registered
// operator's symbol and precedence, every public function and distribution
// of the root context named on the page (and nothing named that does not
// exist), and the two worked examples computed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "model/exprn.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// The page is found relative to the test data directory. A file that cannot be opened gives an
// empty string, not an error, so callers have to notice that themselves.
std::string DocText() {
    std::ifstream in(std::string(JOVIRA_TEST_DATA_DIR) + "/../../docs/equations.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EqnDocTest : public NetTest {
protected:
    EqnDocTest() : NetTest("Doc") {}
};

TEST_F(EqnDocTest, OperatorTableMatchesTheRegisteredOperators) {
    const std::string doc = DocText();
    ASSERT_FALSE(doc.empty());
    // Rows: | `symbol` | function | precedence | ...
    const std::regex row(R"(\| `([^`]+)` \| (\w+) \| (\d+) \|)");
    int rows = 0;
    std::set<std::string> documented;
    for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it) {
        std::string symbol = (*it)[1];
        const std::string name = (*it)[2];
        const int precedence = std::stoi((*it)[3]);
        SCOPED_TRACE(symbol + " " + name);
        ++rows;
        documented.insert(name);
        int arity = 2;
        // The arity is not a column of the table; it is worked out from how the symbol is written.
        // It has to be known for the lookup, since "-" alone could be the prefix or the two-sided
        // operator.
        if (symbol.size() == 2 && symbol[1] == 'x') {   // prefix: "-x", "!x"
            symbol = symbol.substr(0, 1);
            arity = 1;
        } else if (symbol == "? :") {
            symbol = "?";
            arity = 3;
        } else if (symbol == "\\|\\|") {
            // A pipe inside a Markdown table cell must be escaped, so the page holds \|\| where
            // the operator is ||.
            symbol = "||";
        }
        const func_hv* f = LookupOper_hv(symbol.c_str(), arity, GlobalEqnContext_hv);
        // This one is fatal because the next lines read through f.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, name.c_str());
        EXPECT_EQ(f->precedence, precedence);
    }
    // Every operator of the root context has its row.
    for (int i = 0; i < GlobalEqnContext_hv->functions.count; ++i) {
        const func_hv* f = GlobalEqnContext_hv->functions[i];
        if (f->symbol) {
            // The match is by name, so operators that share a symbol each need a row of their own.
            EXPECT_TRUE(documented.count(f->name)) << f->name;
        }
    }
    EXPECT_GE(rows, 19);
}

TEST_F(EqnDocTest, EveryPublicFunctionIsNamedAndEveryNameExists) {
    const std::string doc = DocText();
    // Calls written on the page: `name (` inside back quotes.
    const std::regex call(R"(`(\w+) \()");
    // Just the name straight after an opening back quote is caught, with one space before the
    // bracket. From `P (Y | A) = UniformDist (Y, ...` that is P, not UniformDist.
    std::set<std::string> named;
    for (std::sregex_iterator it(doc.begin(), doc.end(), call), end; it != end; ++it) named.insert((*it)[1]);
    for (const std::string& n : named) {
        // These names are written like calls on the page but are not looked up as functions of the
        // equation language.
        if (n == "X" || n == "Y" || n == "p" || n == "P" || n == "plus" || n == "if" || n == "EquationToTable_bn")
            continue;
        EXPECT_NE(LookupFunc_hv(n.c_str(), -1, GlobalEqnContext_hv), nullptr) << n;
    }
    for (int i = 0; i < GlobalEqnContext_hv->functions.count; ++i) {
        const func_hv* f = GlobalEqnContext_hv->functions[i];
        // Operators belong to the table test above. The null check on the name has to come before
        // its first character is read.
        if (f->symbol || !f->name || f->name[0] == '_') continue;
        EXPECT_TRUE(named.count(f->name)) << f->name << " is not described";
    }
}

// The worked examples, as the page gives them.
TEST_F(EqnDocTest, WorkedExamplesGiveTheTablesShown) {
    const std::string doc = DocText();
    // Both strings are searched for in the page and then given to the library, so an edit to
    // either example has to be made in both places.
    const char* det = "X (A, B) = (A == a1 ? 10 : 0) + B * 2";
    const char* prob = "P (Y | A) = UniformDist (Y, 0, A == a1 ? 4 : 2)";
    ASSERT_NE(doc.find(det), std::string::npos);
    ASSERT_NE(doc.find(prob), std::string::npos);
    net->undoer.setNumUndos(10, 0);
    node_bn* a = NewNode_bn("A", 2, net);
    SetNodeStateNames_bn(a, "a0,a1");
    node_bn* b = NewNode_bn("B", 3, net);
    SetNodeStateNames_bn(b, "b0,b1,b2");
    // These are the numbers B stands for in the equation, so B * 2 is 2, 4 or 8.
    const double lv[] = {1, 2, 4};
    SetNodeLevels_bn(b, 3, lv);
    node_bn* x = NewNode_bn("X", 0, net);
    node_bn* y = NewNode_bn("Y", 0, net);
    // Four thresholds bound three intervals, of widths 1, 1 and 2; the count passed is of
    // intervals.
    const double th[] = {0, 1, 2, 4};
    SetNodeLevels_bn(y, 3, th);
    // A is linked before B so that the parent order agrees with X (A, B) and with the index pairs
    // used below.
    ASSERT_GE(AddLink_bn(a, x), 0);
    ASSERT_GE(AddLink_bn(b, x), 0);
    ASSERT_GE(AddLink_bn(a, y), 0);
    // Cleared here so that the error checks below speak for the equation steps and not for the
    // building of the net.
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeEquation_bn(x, det);
    EquationToTable_bn(x, 1, false, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // Rows follow A and columns B: a1 with b2 gives 10 + 4 * 2 = 18.
    const double want[2][3] = {{2, 4, 8}, {12, 14, 18}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const int ps[] = {i, j};
            EXPECT_EQ(GetNodeFuncReal_bn(x, ps), want[i][j]);
        }
    SetNodeEquation_bn(y, prob);
    EquationToTable_bn(y, 1, false, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // Under a1 the density is 1/4 over 0 to 4, and times the widths 1, 1, 2 that gives 0.25, 0.25,
    // 0.5. Under a0 it ends at 2, leaving the last interval 0.
    const double rows[2][3] = {{0.5, 0.5, 0}, {0.25, 0.25, 0.5}};
    for (int i = 0; i < 2; ++i) {
        const int ps[] = {i};
        const float* p = GetNodeProbs_bn(y, ps);
        ASSERT_NE(p, nullptr);
        for (int s = 0; s < 3; ++s) EXPECT_NEAR(p[s], rows[i][s], 1e-6);
    }
}

}  // namespace
