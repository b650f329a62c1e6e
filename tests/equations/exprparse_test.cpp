// Reading equation text: grouping, errors, names and the rewrites the
// reader makes, deterministic equations, printing back and computing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "../tables/var_fixture.h"
#include "equations/builtins.h"
#include "equations/eqncontext.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/rewrite.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// A variable of the fixture under its own name.
struct NamedVar {
    const char* name;
    VarDiscreteEN kind;
    // 0 for a continuous variable that is not divided into states.
    int n;
    std::vector<const char*> states;
    // A continuous variable has one threshold more than it has states, so T has four for three; a
    // discrete one has a level for each state, as L does.
    std::vector<double> levels;
};

// The position in this list is the variable's index in parsed trees: a is 0, b is 1 and ny is 8.
// The evaluator test fills its array of values by these indexes, so a new variable belongs at the
// end.
const std::vector<NamedVar>& FixtureVars() {
    static const std::vector<NamedVar> vars = {
        {"a", CONTINUOUS_VAR, 0, {}, {}},
        {"b", CONTINUOUS_VAR, 0, {}, {}},
        {"c", CONTINUOUS_VAR, 0, {}, {}},
        {"d", CONTINUOUS_VAR, 0, {}, {}},
        {"e", CONTINUOUS_VAR, 0, {}, {}},
        {"Color", DISCRETE_VAR, 3, {"red", "green", "blue"}, {}},
        {"T", CONTINUOUS_VAR, 3, {}, {0, 2, 5, 10}},
        {"L", DISCRETE_VAR, 3, {"low", "mid", "top"}, {1, 2, 5}},
        {"ny", DISCRETE_VAR, 2, {"no", "yes"}, {}},
        {"yn", DISCRETE_VAR, 2, {"yes", "no"}, {}},
        {"lh", DISCRETE_VAR, 2, {"lo", "hi"}, {}},
        {"three", DISCRETE_VAR, 3, {"x0", "x1", "x2"}, {}},
        {"Shade", DISCRETE_VAR, 3, {"blue", "red", "green"}, {}},
    };
    return vars;
}

class ExprParseTest : public StartedLibraryTest {
protected:
    // models, varNames and eqnVars run in parallel, entry i of each describing variable i.
    std::vector<std::unique_ptr<Var>> models;
    std::vector<std::string> varNames;
    std::vector<EqnVar_hv> eqnVars;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        for (const NamedVar& v : FixtureVars()) {
            models.emplace_back(new Var(v.kind, v.n, v.states, v.levels));
            varNames.push_back(v.name);
        }
        // This is a loop of its own because the entries point into the strings of varNames. Adding
        // another string could move the earlier ones and leave those pointers dangling, so they
        // are taken once the list is complete.
        for (const std::string& n : varNames) eqnVars.push_back(EqnVar_hv{const_cast<char*>(n.c_str()), ANY_ETYPE});
    }

    // A reader that knows the fixture's variables, the last named `output`
    // when given.
    void Declare(EqnReader_hv& rd) {
        std::vector<const Varbl_0_bn*> ms;
        std::vector<const char*> ns;
        for (size_t i = 0; i < models.size(); ++i) {
            ms.push_back(models[i].get());
            ns.push_back(varNames[i].c_str());
            // The reader's list gets a string of its own, while ns only borrows from varNames.
            // Names go in by index, so that a name's position and its variable's record agree.
            rd.names.add(NewStrCopy_hv(varNames[i].c_str()));
        }
        rd.setVars(ms.data(), ns.data(), (int)ms.size());
    }

    struct Result {
        exprn_hv* tree = nullptr;
        int type = 0;
        int number = 0;   // of the report; 0 for success
        std::string mesg;
        // Frees the tree on every way out of a test, also when an ASSERT returns early. Copying a
        // Result that holds a tree would free it twice, which is why Parse fills one in by
        // reference.
        ~Result() { delete tree; }
    };

    // Parses `text` with the fixture's variables (or none).
    // vars: 0 none, 1 the fixture's, 2 their names without records.
    void Parse(const char* text, Result& res, int vars = 1, bool declare = false, EqnConx_hv* cx = nullptr) {
        // Old reports go first, so a test that asks for the latest warning sees only what this
        // text caused.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EqnReader_hv rd;
        if (vars == 1) Declare(rd);
        if (vars == 2)
            for (const std::string& n : varNames) rd.names.add(NewStrCopy_hv(n.c_str()));
        InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "test");
        Parser_CString_hv ps(*EqnParseControl, ch);
        int cv = -1;
        rept_hv* r = rd.parseExprn(ps, cx ? cx : GlobalEqnContext_hv, nullptr, &res.tree, &res.type, &cv, declare);
        // Number and text are copied out of the report, so a Result can still be read after
        // another Parse has cleared the errors.
        res.number = r ? r->number : 0;
        res.mesg = r && r->mesg ? r->mesg : "";
    }

    std::string Print(const exprn_hv* e) {
        strin_hv s;
        PrintExprn(s, e, eqnVars.data(), (int)eqnVars.size(), GlobalEqnContext_hv);
        // The length comes from the buffer's count and not from a terminator, and a buffer that
        // was never filled gives an empty string.
        return std::string(s.start ? s.start : "", (size_t)s.num());
    }

    // The tree printed with explicit grouping, to check how text groups.
    std::string Shape(const exprn_hv* e) {
        // Works down the tree and writes each call as name(arguments), so "a + b * c" becomes
        // plus(a,mult(b,c)) whatever the text looked like. State numbers get a leading #. The node
        // and its arguments must not be null. Numbers show six significant digits, so closer
        // values look the same.
        if (e->kind == NUMBER_EXPRN) {
            const exprnn_hv* n = e->getNum();
            char buf[40];
            std::snprintf(buf, sizeof buf, "%s%g", n->units == StateUnits ? "#" : "", n->value);
            return buf;
        }
        // The index is looked up in varNames, so a test whose trees number their variables
        // otherwise has to exchange that list first.
        if (e->kind == VAR_EXPRN) return varNames[(size_t)static_cast<const exprnv_hv*>(e)->index];
        if (e->kind == CONST_EXPRN) return static_cast<const exprnc_hv*>(e)->constant->getName();
        const exprnf_hv* f = static_cast<const exprnf_hv*>(e);
        std::string s = std::string(f->func->name) + "(";
        for (int i = 0; i < f->args.count; ++i) s += (i ? "," : "") + Shape(f->args[i]);
        return s + ")";
    }
};

// A minus written directly before digits belongs to the number, so "-2 ^ 2" squares -2, while "- 2
// ^ 2" applies the operator neg, which binds tighter than the power. Chains of + become one call
// with many arguments, chains of - nest to the left and chains of ^ to the right. The conditional
// operator takes its type from its branches; the call if (...) stays ANY_ETYPE.
TEST_F(ExprParseTest, OperatorsGroupByPrecedenceAndAssociativity) {
    struct Case {
        const char* text;
        const char* shape;
        int type;
    } cases[] = {
        {"a - b - c", "minus(minus(a,b),c)", INTEGER_ETYPE},
        {"a ^ b ^ c", "power(a,power(b,c))", INTEGER_ETYPE},
        {"ny ? b : ny ? d : e", "if(ny,b,if(ny,d,e))", ANY_ETYPE},
        {"-2 ^ 2", "power(-2,2)", INTEGER_ETYPE},
        {"- 2 ^ 2", "power(neg(2),2)", INTEGER_ETYPE},
        {"-a ^ b", "power(neg(a),b)", INTEGER_ETYPE},
        {"a*-1", "mult(a,-1)", INTEGER_ETYPE},
        {"Color==#2", "equal(Color,#2)", BOOLEAN_ETYPE},
        {"a + b * c", "plus(a,mult(b,c))", INTEGER_ETYPE},
        {"(a + b) * c", "mult(plus(a,b),c)", INTEGER_ETYPE},
        {"a + b + c + d", "plus(a,b,c,d)", INTEGER_ETYPE},
        {"a < b && b < c || !ny", "or(and(less(a,b),less(b,c)),not(ny))", BOOLEAN_ETYPE},
        // A run of signs after an operand: its longest leading operator, then
        // the next operand's prefix operators.
        {"ny&&!ny", "and(ny,not(ny))", BOOLEAN_ETYPE},
        {"ny||!!ny", "or(ny,not(not(ny)))", BOOLEAN_ETYPE},
        {"a-+b", "minus(a,plus(b))", INTEGER_ETYPE},
        {"((a))", "a", ANY_ETYPE},
        {"2.5 / 2 // a comment", "div(2.5,2)", REAL_ETYPE},
        {"1 + 2", "plus(1,2)", INTEGER_ETYPE},
        {"+a", "plus(a)", INTEGER_ETYPE},
        {"max ()", "max()", NUMERIC_ETYPE},
        {"if (ny, 1, 2)", "if(ny,1,2)", ANY_ETYPE},
        {"ny ? 1 : 2", "if(ny,1,2)", INTEGER_ETYPE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Result r;
        Parse(k.text, r);
        ASSERT_EQ(r.number, 0) << r.mesg;
        ASSERT_NE(r.tree, nullptr);
        EXPECT_EQ(Shape(r.tree), k.shape);
        EXPECT_EQ(r.type, k.type);
    }
    // The reader stops before a ')' it did not open and leaves it.
    ClearErrors_ihv(*env, XXX_ERR, false);
    exprn_hv* e = nullptr;
    int64_t end = 0;
    int type = 0;
    ASSERT_EQ(ParseExprn("1 + 2) * 3", GlobalEqnContext_hv, nullptr, &e, &end, &type, nullptr, false), nullptr);
    // "1 + 2" takes up positions 0 to 4, so the parenthesis left unread is at 5.
    EXPECT_EQ(end, 5);
    delete e;
}

// Each text must give exactly the listed number and no tree, even where part of the text had been
// read before the error. Several rows differ in one detail only, such as sqrt with no argument,
// with two, or with two that lack a comma.
TEST_F(ExprParseTest, ErrorsCarryTheirNumbersAndTexts) {
    struct Case {
        const char* text;
        int number;
        const char* mesg;   // null: not checked
    } cases[] = {
        {"(a + b", -2034, "missing close parenthesis"},
        {"()", -2032, "unexpected close parenthesis"},
        {"#2.5", -2477, "state indicator # is followed by a number (2.5) that is not an integer"},
        {"#1e99", -2477, nullptr},
        {"#@inf", -2477, nullptr},
        {"#INFINITY", -2477, nullptr},
        {"zz", -2091, "unknown name 'zz'"},
        {"#zz", -2091, "unknown name 'zz' (was trying to interpret it as a state name, since it is preceded by #)"},
        {"_levels (a)", -2355, "unknown function '_levels'"},
        {"sqrt ()", -2038, "too few arguments for function 'sqrt' (requires 1, but 0 supplied)"},
        {"sqrt (1, 2)", -2325, "too many arguments for function 'sqrt' (requires 1)"},
        {"sqrt (1 2)", -2369, nullptr},
        {"(", -2492, "missing end of equation"},
        {"$", -2033, nullptr},
        {"a +", -2496, "missing second argument of operator +"},
        {"-", -2495, "argument of operator '-' is missing"},
        {"ny ? 1", -2035, "missing ':' for '?' operator"},
        {"-(ny && ny)", -2322, nullptr},
        {"2.5 && ny", -2323, nullptr},
        {"ny && (1 + 2)", -2324, nullptr},
        {"three ? 1 : 2", -2465,
         "attempt to use variable 'three' as a boolean in function 'if', but it doesn't have 2 states (it has 3)"},
        {"#sqrt (2)", -2479, nullptr},
        {"#a", -2480, nullptr},
        {"red--Nope", -2356, "'red--Nope' refers to unknown variable 'Nope'"},
        {"pink--Color", -2464, "'pink--Color' refers to pink, which is not a state of Color"},
        {"Color == pink", -2091, "unknown name 'pink'"},
        {"sqrt (ny == ny)", -2326, nullptr},
        {"NoisyMaxTableDist (ny, 2, 0.3, 0.6, a > 1)", -2509, nullptr},
        {"NoisyMaxTableDist (ny, 2, 0.3, 0.7)", -2512, nullptr},
        {"NoisyMaxTableDist ()", -2512, nullptr},
        {"NoisyMaxTableDist (ny, 3, 0.3, 0.7)", -2505, nullptr},
        {"NoisyMaxTableDist (a, 2)", -2503, nullptr},
        {"NoisyMaxTableDist (ny, 2, 1.5, 0.7, ny)", -2507, nullptr},
        {"NoisySumTableDist (T, 1, ny, 0)", -2711,
         "second argument of function NoisySumTableDist must be zero with this version of >-Jovira, but it is 1"},
        {"NoisySumTableDist (T, 0, ny, 2.5, 0.5, 1)", -2538,
         "fourth argument of function NoisySumTableDist should be a count (a whole number, 0 or more), but it isn't"},
        {"NoisySumTableDist (T, 0, ny, a, 0.5, 1)", -2538, nullptr},
        {"NoisySumTableDist (T, 0, ny, 1, 0.5)", -2545, nullptr},
        {"NoisySumTableDist (Color, 0)", -2535, nullptr},
        {"NoisySumTableDist (T, 0, ny, 2, 0.7, 1, 0.7, 2)", -2543, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Result r;
        Parse(k.text, r);
        EXPECT_EQ(r.number, k.number) << r.mesg;
        EXPECT_EQ(r.tree, nullptr);
        if (k.mesg) {
            EXPECT_EQ(r.mesg, k.mesg);
        }
    }
    // Accepted forms of the same functions.
    for (const char* ok : {"NoisyMaxTableDist (ny, 2, 0.3, 0.7, a > 1)", "NoisySumTableDist (T, 0)",
                           "NoisySumTableDist (T, 0, ny, 1, 0.5, 3)", "NoisySumTableDist (T, 0, ny, 0)"}) {
        // In NoisySumTableDist the number after a parent is a count, and each unit of it takes two
        // more numbers: "ny, 1, 0.5, 3" is complete and "ny, 0" needs none. "ny, 1, 0.5" in the
        // table above is one short.
        SCOPED_TRACE(ok);
        Result r;
        Parse(ok, r);
        EXPECT_EQ(r.number, 0) << r.mesg;
    }
}

// Hostile nesting is refused with a normal error, however it is written.
TEST_F(ExprParseTest, DeepNestingIsRefused) {
    // Repeats open, writes mid once and then repeats close: three rounds of "(", "1" and ")" give
    // "(((1)))". An empty close suits prefix operators and texts that are left unfinished.
    auto nested = [](int n, const std::string& open, const std::string& mid, const std::string& close) {
        std::string s;
        for (int i = 0; i < n; ++i) s += open;
        s += mid;
        for (int i = 0; i < n; ++i) s += close;
        return s;
    };
    // Each text deepens the reading in another way: parentheses, prefix operators, calls, right
    // operands, a right-associative operator and the conditional. The last is never closed, yet it
    // must report the nesting and not the missing end, because the limit is met first.
    const std::vector<std::string> deep = {
        nested(100000, "(", "1", ")"),         nested(100000, "- ", "1", ""),
        nested(100000, "sqrt (", "1", ")"),    nested(5000, "1 - (", "1", ")"),
        nested(100000, "1 ^ ", "1", ""),       nested(100000, "ny ? 1 : ", "1", ""),
        nested(100000, "(", "", ""),
    };
    for (const std::string& t : deep) {
        // Only the beginning is shown, since the whole text can be hundreds of thousands of
        // characters long.
        SCOPED_TRACE(t.substr(0, 20));
        Result r;
        Parse(t.c_str(), r);
        EXPECT_EQ(r.number, -5971) << r.mesg;
        EXPECT_EQ(r.tree, nullptr);
    }
    // The limit must leave room for ordinary texts: 100 parentheses and 60 signs or calls have to
    // be accepted.
    for (const std::string& t : {nested(100, "(", "1", ")"), nested(60, "- ", "1", ""), nested(60, "sqrt (", "1", ")")}) {
        Result r;
        Parse(t.c_str(), r);
        EXPECT_EQ(r.number, 0) << r.mesg;
    }
}

// The nesting limit holds alike for a prefix operator and the call it
// prints as: a long chain under a unary plus either is refused, or prints as
// text that reads back (the round trip of the delay fuzz target found a
// chain read under "+" that its printed "plus (...)" could not).
TEST_F(ExprParseTest, ExpressionsAtTheNestingLimitReadBackInTheFormTheyPrint) {
    for (const char* prefix : {"+", "-", "- + "}) {
        // Every length in this stretch is tried, because a difference of one level between the two
        // written forms could show at a single length only.
        for (int n = 120; n <= 132; ++n) {
            std::string t = prefix;
            // With "-" the sign joins the digits to give the number -9901, so that prefix adds no
            // operator; "+" and "- + " do put operators above the chain.
            t += "9901";
            for (int i = 0; i < n; ++i) t += " / 4";
            SCOPED_TRACE(std::string(prefix) + " and " + std::to_string(n) + " divisions");
            Result first;
            Parse(t.c_str(), first);
            if (first.number != 0) {
                // The nesting limit is the only reason for which a text of this form may be
                // refused.
                EXPECT_EQ(first.number, -5971) << first.mesg;
                continue;
            }
            const std::string printed = Print(first.tree);
            Result again;
            Parse(printed.c_str(), again);
            EXPECT_EQ(again.number, 0) << again.mesg << "\n" << printed;
        }
    }
}

// A flat chain with a one-operand + or * after each operator prints each
// of those as a call ("2 * plus (2 * plus (...))"), which reads one level
// deeper per term than the chain: the chain either is refused, or its
// printed text reads back and prints the same.
TEST_F(ExprParseTest, ChainsOfOneOperandOperatorsReadBackAsPrinted) {
    for (const char* unary : {"+", "*"})
        for (const char* binary : {"*", "+", "-"})
            for (int n : {40, 85, 90, 100, 127, 130}) {
                // With n = 2, "*" and "+" this builds "2 * + 2 * + 2".
                std::string t = "2";
                for (int i = 0; i < n; ++i) t += std::string(" ") + binary + " " + unary + " 2";
                SCOPED_TRACE(std::string(binary) + " " + unary + " x " + std::to_string(n));
                Result first;
                Parse(t.c_str(), first);
                if (first.number != 0) {
                    EXPECT_EQ(first.number, -5971) << first.mesg;
                    // Refusal is accepted only for the longer chains; 40 terms must be read.
                    EXPECT_GT(n, 80);
                    continue;
                }
                const std::string printed = Print(first.tree);
                Result again;
                Parse(printed.c_str(), again);
                // The test must stop here on failure, since the next line prints again.tree, which
                // would be null.
                ASSERT_EQ(again.number, 0) << again.mesg << "\n" << printed.substr(0, 200);
                EXPECT_EQ(Print(again.tree), printed);
            }
}

// The expected shapes show what the reader adds. T compared with a state is divided by its inner
// thresholds 2 and 5 only; L used as a number goes through its levels. yn lists "yes" first, so
// its state 0 means true and needs _not. Shade has Color's states in the order blue, red, green,
// so its states 0, 1 and 2 are mapped to Color's 2, 0 and 1.
TEST_F(ExprParseTest, NamesResolveToStatesAndVariablesAreRewritten) {
    struct Case {
        const char* text;
        const char* shape;
        int warning;   // expected warning number, or 0 for none
    } cases[] = {
        {"Color == red", "equal(Color,#0)", 0},
        {"Color != blue", "not_equal(Color,#2)", 0},
        {"green--Color", "#1", 0},
        {"T == #1", "equal(_discretize(T,2,5),#1)", 0},
        {"T > 3", "greater(T,3)", 0},
        {"#T", "_discretize(T,2,5)", 0},
        {"L + 1", "plus(_levels(L,1,2,5),1)", 0},
        {"L == #2", "equal(L,#2)", 0},
        {"L == top", "equal(L,#2)", 0},
        {"ny ? 1 : 2", "if(ny,1,2)", 0},
        {"yn ? 1 : 2", "if(_not(yn),1,2)", 0},
        {"lh ? 1 : 2", "if(lh,1,2)", -2466},
        {"Color == Shade", "equal(Color,_select0(Shade,2,0,1))", 0},
        {"Color == a", "equal(Color,a)", -2463},
        {"pi * 2", "mult(pi,2)", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Result r;
        Parse(k.text, r);
        ASSERT_EQ(r.number, 0) << r.mesg;
        EXPECT_EQ(Shape(r.tree), k.shape);
        // Parse cleared the earlier reports, so a warning found here belongs to this text. No
        // report counts as 0.
        rept_hv* w = LatestReport(WARNING_ERR);
        EXPECT_EQ(w ? w->number : 0, k.warning) << Mesg(w);
    }
    // Declaring unknown names: refused without, a constant of no value with.
    EqnConx_hv net(GlobalEqnContext_hv);
    Result r1;
    // Read without declaring names, and with none of the fixture's variables, so zz can only be
    // unknown. The check after it shows that a refused text leaves no constant behind in net.
    Parse("zz + 1", r1, 0, false, &net);
    EXPECT_EQ(r1.number, -2091);
    EXPECT_EQ(LookupConst_hv("zz", &net), nullptr);
    Result r2;
    Parse("zz + 1", r2, 0, true, &net);
    ASSERT_EQ(r2.number, 0) << r2.mesg;
    EqnConst_hv* zz = LookupConst_hv("zz", &net);
    ASSERT_NE(zz, nullptr);
    EXPECT_EQ(zz->context, &net);
    // The new constant exists but holds the bad value until someone sets it.
    EXPECT_EQ(zz->value.real, BadDbl_hv);
    Result r3;
    // Declaring is off again, yet the text is read, because the parse before left zz in net. The
    // root must not have received it.
    Parse("zz", r3, 0, false, &net);
    EXPECT_EQ(r3.type, NUMERIC_ETYPE);
    EXPECT_EQ(LookupConst_hv("zz", GlobalEqnContext_hv), nullptr);
    // ReadExprn on a tokenizer of another family reads with the equation
    // classes and gives the family back.
    const char* text = "k * 2, rest";
    InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "t");
    ParseControl other = SlashCommentControl(ListCharProps, 0);
    Parser_CString_hv ps(other, ch);
    exprn_hv* e = nullptr;
    int type = 0;
    ASSERT_EQ(ReadExprn(ps, &net, nullptr, &e, &type, nullptr, true), nullptr);
    EXPECT_EQ(ps.control, &other);
    // Reading stopped at the comma, which is still there for whoever uses the tokenizer next. k
    // was unknown before and became a constant of net.
    EXPECT_EQ(ps.peekChar(), ',');
    delete e;
}

// The body has to yield a state of the output. For L the value a * 2 is looked up among the levels
// 1, 2 and 5 by _find0, while AsState says that it is a state already. For yn a boolean is
// reversed, because "yes" is its state 0. The name written before the parentheses need not be the
// output's.
TEST_F(ExprParseTest, DeterministicEquations) {
    struct Case {
        const char* output;   // the fixture variable that is the output
        const char* text;
        const char* shape;    // null: refused with `number`
        int number;
    } cases[] = {
        {"L", "L (a) = a * 2", "_find0(mult(a,2),1,2,5)", 0},
        {"L", "f (a) = AsState (a)", "a", 0},
        {"yn", "f (a) = a > 1", "_not(greater(a,1))", 0},
        {"ny", "ny (a, b) = a > b", "greater(a,b)", 0},
        {"ny", "q (a) = a", nullptr, -2460},
        {"ny", "f a = a", nullptr, -2026},
        {"ny", "f (a b) = a", nullptr, -2027},
        {"ny", "f (, a) = a", nullptr, -2028},
        {"ny", "f (a, , b) = a", nullptr, -2029},
        {"ny", "f (a, a) = a", nullptr, -2030},
        {"ny", "f (zz) = 1", nullptr, -2459},
        {"ny", "f (a) a", nullptr, -2031},
        {"ny", "f (a) = ", nullptr, -2494},
        {"three", "f (a) = a > 1", nullptr, -2461},
        {"ny", "f (a) = ny + a", nullptr, -2439},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EqnReader_hv rd;
        std::vector<const Varbl_0_bn*> ms;
        std::vector<const char*> ns;
        // The last variable given to setVars is the output, so the first pass skips it and the
        // second adds it alone. For "L" the order becomes a to T, then ny to Shade, then L.
        for (size_t i = 0; i < models.size(); ++i)
            if (varNames[i] != k.output) {
                ms.push_back(models[i].get());
                ns.push_back(varNames[i].c_str());
            }
        for (size_t i = 0; i < models.size(); ++i)
            if (varNames[i] == k.output) {
                ms.push_back(models[i].get());
                ns.push_back(varNames[i].c_str());
            }
        rd.setVars(ms.data(), ns.data(), (int)ms.size());
        InChannel_CString_hv ch(k.text, (int64_t)std::strlen(k.text), "t");
        Parser_CString_hv ps(*EqnParseControl, ch);
        func_hv* f = nullptr;
        rept_hv* r = rd.parseFuncDefn(ps, GlobalEqnContext_hv, &f);
        // A refused definition must leave f null, so there is nothing to free in these rows.
        if (!k.shape) {
            EXPECT_EQ(r ? r->number : 0, k.number) << Mesg(r);
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_EQ(r, nullptr) << Mesg(r);
        ASSERT_NE(f, nullptr);
        // The record is named after the output even where the text says "f".
        EXPECT_STREQ(f->name, k.output);
        // The body's variables are the parameters, then the output.
        std::vector<std::string> saved = varNames;
        // In the body, index 0 is the first parameter and the output follows the last one: for "ny
        // (a, b)" the list is a, b, ny. Shape reads names from varNames, so that list is exchanged
        // for a moment.
        varNames.clear();
        for (int i = 0; i < f->formals.count; ++i) varNames.push_back(f->formals[i].name);
        varNames.push_back(k.output);
        EXPECT_EQ(Shape(f->body.tree), k.shape);
        // The next row looks its variables up by name in this list, so it must be back before the
        // loop goes on. The check in between is an EXPECT, which does not leave the test early.
        varNames = saved;
        EXPECT_TRUE(rd.outputAllowed);
        // The parameters are in scope only while the body is read, so the reader is left with no
        // names from this definition.
        EXPECT_EQ(rd.names.count, 0);
        delete f;
    }
}

TEST_F(ExprParseTest, PrinterWritesWhatReadsBack) {
    // n1 to n4 use the default number of digits, which shows as five: 1234.5678 is rounded to
    // 1234.6 and 12345.678 to 12346. A value with more digits before the point, or a very small
    // one, is written with an exponent.
    exprnn_hv n1(1234.5678), n2(12345.678), n3(123456.7), n4(0.000123456), st(2, DEFAULT_EQN_DIGITS, StateUnits);
    char* t = ToNewString(&n1, nullptr);
    EXPECT_STREQ(t, "1234.6");
    // ToNewString returns a new array that the caller has to free with delete[].
    delete[] t;
    t = ToNewString(&n2, nullptr);
    EXPECT_STREQ(t, "12346");
    delete[] t;
    t = ToNewString(&st, nullptr);
    EXPECT_STREQ(t, "#2");
    delete[] t;
    for (exprnn_hv* n : {&n3, &n4}) {
        t = ToNewString(n, nullptr);
        EXPECT_NE(std::strchr(t, 'e'), nullptr) << t;
        delete[] t;
    }
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"plus (a)", "plus (a)"},
        {"-(a + b)", "-(a + b)"},
        {"a - (b + c)", "a - (b + c)"},
        {"(a - b) - c", "a - b - c"},
        {"a ^ (b ^ c)", "a ^ (b ^ c)"},
        {"(a ^ b) ^ c", "(a ^ b) ^ c"},
        {"a + (b + c)", "a + b + c"},
        {"ny?a:ny?b:c", "ny ? a : (ny ? b : c)"},
        {"(ny ? a : b) + 1", "(ny ? a : b) + 1"},
        // The conditional keeps the form it was written in: the call is
        // typed as the call, the operator by its branches.
        {"if (ny, a, b)", "if (ny, a, b)"},
        {"if (ny, a > 1, 2) + 1", "if (ny, a > 1, 2) + 1"},
        {"!(!ny)", "! !ny"},
        {"!!ny", "! !ny"},
        {"!!!ny", "! ! !ny"},
        {"!!(ny)", "! !ny"},
        {"--a", "- -a"},
        {"--2", "- -2"},
        {"max(a,b)", "max (a, b)"},
        {"Color == red", "Color == #0"},
        {"a*-1", "a * -1"},
        {"0 % - 1.5", "0 % - 1.5"},
        {"&&0&&0", "and (0, 0)"},
        {"-2e4444 * 2", "-1.7958972376246913e+308 * 2"},
        {"- 2 ^ 2", "- 2 ^ 2"},
    };
    // Some printed forms keep more than seems necessary because the text must read back as the
    // same tree. "! !ny" has a space between the signs, "- 2 ^ 2" keeps its space so that the
    // minus does not join the number, and both groupings of a power are written with parentheses.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Result r;
        Parse(k.text, r);
        ASSERT_EQ(r.number, 0) << r.mesg;
        const std::string p = Print(r.tree);
        EXPECT_EQ(p, k.printed);
        Result again;
        Parse(p.c_str(), again);
        ASSERT_EQ(again.number, 0) << again.mesg;
        // Equal text would not be enough: two different trees could print alike, so the trees
        // themselves are compared.
        EXPECT_TRUE(again.tree->equals(r.tree)) << Shape(again.tree) << " vs " << Shape(r.tree);
    }
    // Why: the operator form of the last one is refused.
    Result op;
    Parse("(ny ? a > 1 : 2) + 1", op);
    EXPECT_NE(op.number, 0);
}

TEST_F(ExprParseTest, EvaluatorComputesOnlyWhatLazyCodesAllow) {
    // Variable 0 holds the bad value: any evaluation of it makes the result bad.
    const double values[] = {BadDbl_hv, 3, 0, 1, 5};
    struct Case {
        const char* text;
        double value;   // BadDbl_hv: bad
    } cases[] = {
        {"and (0, a)", 0},  {"or (1, a)", 1},        {"if (1, b, a)", 3},        {"if (0, a, b)", 3},
        {"select0 (1, a, b, a)", 3}, {"select1 (2, a, b, a)", 3}, {"member (b, c, b, a)", 1},
        {"and (1, a)", BadDbl_hv},   {"member (b, a)", BadDbl_hv}, {"b * 2 + d", 7},
        {"true && !false", 1},          {"false", 0},                  {"ny ? 1 : 2", 1},
    };
    EqnVar_hv vars[5] = {{(char*)"a", REAL_ETYPE}, {(char*)"b", REAL_ETYPE}, {(char*)"c", REAL_ETYPE},
                         {(char*)"d", REAL_ETYPE}, {(char*)"e", REAL_ETYPE}};
    (void)vars;
    // A good result shows that a was left alone. "and (0, a)" is settled by its first argument,
    // select0 counts from 0 and select1 from 1, so both pick b, and member finds b before it gets
    // to a. "and (1, a)" and "member (b, a)" cannot be settled without a and turn bad.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Result r;
        // The names are known without records, so the reader adds no conversions for levels or
        // states and the values below are used as plain numbers.
        Parse(k.text, r, 2);
        ASSERT_EQ(r.number, 0) << r.mesg;
        // Entry i is the value of fixture variable i: a is bad, b is 3, c is 0, d is 1, e is 5,
        // and ny at index 8 is 1. So "b * 2 + d" gives 7.
        double fixtureValues[13] = {BadDbl_hv, 3, 0, 1, 5, 0, 0, 0, 1, 0, 0, 0, 0};
        (void)values;
        double x = 0;
        eval_num_eqn(r.tree, GlobalEqnContext_hv, fixtureValues, &x);
        EXPECT_EQ(x, k.value);
    }
    // Division by zero names the function and its arguments.
    Result r;
    Parse("1 / 0", r);
    double x = 0;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The text has no variables, so no array of values is needed.
    rept_hv* rep = eval_num_eqn(r.tree, GlobalEqnContext_hv, nullptr, &x);
    EXPECT_EQ(x, BadDbl_hv);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->number, -2354);
    EXPECT_EQ(Mesg(rep), "error evaluating function:  div (1, 0)");
    // A constant without a value.
    EqnConx_hv net(GlobalEqnContext_hv);
    AddEqnConst_hv(&net, "k", UndefDbl_hv, 2, ContinVarModel);
    Result rk;
    // The reader only needs the name to exist, so a constant without a value is accepted here and
    // reported when the tree is computed.
    Parse("k + 1", rk, 0, false, &net);
    ASSERT_EQ(rk.number, 0) << rk.mesg;
    ClearErrors_ihv(*env, XXX_ERR, false);
    rep = eval_num_eqn(rk.tree, &net, nullptr, &x);
    EXPECT_EQ(x, BadDbl_hv);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->number, -2280);
    EXPECT_EQ(Mesg(rep), "undefined value 'k'");
}

// Random type-correct trees print, read back as the same tree, and print
// the same again.
TEST_F(ExprParseTest, RandomTreesPrintAndReadBackTheSame) {
    // The fixed seed repeats the same draws on each run, so a failing trial can be run again.
    std::mt19937 rng(20261215);
    // Gives 0 to n - 1.
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    // A text of the given type, built from the public operators and functions.
    std::function<std::string(int, bool)> gen = [&](int depth, bool boolean) -> std::string {
        if (boolean) {
            // At depth 0 only the first two cases can be drawn, and they do not call gen again.
            // Every other case passes on depth - 1, so the text stays finite.
            const int k = depth <= 0 ? pick(2) : pick(7);
            switch (k) {
                case 0: return "ny";
                case 6: return "if (" + gen(depth - 1, true) + ", " + gen(depth - 1, true) + ", " + gen(depth - 1, true) + ")";
                case 1: return pick(2) ? "true" : "Color == " + std::string(pick(2) ? "green" : "#2");
                case 2: return "(" + gen(depth - 1, false) + ") < (" + gen(depth - 1, false) + ")";
                case 3: return "(" + gen(depth - 1, true) + ") && (" + gen(depth - 1, true) + ")";
                case 4: return "!(" + gen(depth - 1, true) + ")";
                default: return "or (" + gen(depth - 1, true) + ", " + gen(depth - 1, true) + ")";
            }
        }
        // As above, only cases 0 to 2, a number or a name, are left when the depth is used up.
        const int k = depth <= 0 ? pick(3) : pick(10);
        switch (k) {
            case 9: return "if (" + gen(depth - 1, true) + ", " + gen(depth - 1, false) + ", " + gen(depth - 1, false) + ")";
            case 0: {
                char buf[32];
                // The value lies between -999.99 and 999.99 and is written with one to five
                // significant digits, so 123.45 with two digits becomes 1.2e+02 and forms with an
                // exponent occur too.
                std::snprintf(buf, sizeof buf, "%.*g", 1 + pick(5), (pick(2) ? -1 : 1) * (double)(rng() % 100000) / 100);
                return buf;
            }
            // One of a to e, the first five variables of the fixture.
            case 1: return std::string(1, (char)('a' + pick(5)));
            case 2: return pick(2) ? "pi" : "e";
            case 3: return "(" + gen(depth - 1, false) + ") + (" + gen(depth - 1, false) + ")";
            case 4: return "(" + gen(depth - 1, false) + ") - (" + gen(depth - 1, false) + ")";
            case 5: return "(" + gen(depth - 1, false) + ") ^ (" + gen(depth - 1, false) + ")";
            case 6: return "-(" + gen(depth - 1, false) + ")";
            case 7: return "max (" + gen(depth - 1, false) + ", " + gen(depth - 1, false) + ")";
            // Operands are put in parentheses, so the text fixes the grouping and it is left to
            // the printer to find out which parentheses it may drop.
            default: return "(" + gen(depth - 1, true) + ") ? (" + gen(depth - 1, false) + ") : (" + gen(depth - 1, false) + ")";
        }
    };
    // Folds a prefix minus of a number literal into the literal.
    std::function<void(exprn_hv**)> fold = [&](exprn_hv** e) {
        // Takes the address of the slot, so that it can put another node there. Arguments are
        // folded first, which lets signs collapse from the inside: -(-(2)) becomes neg(-2) and
        // then 2.
        if (!(*e)->isFuncExpr()) return;
        exprnf_hv* f = static_cast<exprnf_hv*>(*e);
        for (int i = 0; i < f->args.count; ++i) fold(&f->args.items[i]);
        // State numbers have units and are left alone; only a plain number takes the sign into its
        // value.
        if (f->func->symbol && std::strcmp(f->func->name, "neg") == 0 && f->args.count == 1 &&
            f->args[0]->kind == NUMBER_EXPRN && f->args[0]->getNum()->units == nullptr) {
            exprn_hv* n = f->args[0];
            n->getNum()->value = -n->getNum()->value;
            // The number is taken out of the call before the call is deleted, as it would
            // otherwise be freed along with it.
            f->args.items[0] = nullptr;
            delete f;
            *e = n;
        }
    };
    for (int trial = 0; trial < 400; ++trial) {
        // Depth 1 to 4, with one text in four boolean.
        const std::string text = gen(1 + pick(4), pick(4) == 0);
        SCOPED_TRACE(text);
        Result r;
        Parse(text.c_str(), r);
        ASSERT_EQ(r.number, 0) << r.mesg;
        const std::string printed = Print(r.tree);
        Result again;
        Parse(printed.c_str(), again);
        ASSERT_EQ(again.number, 0) << printed << ": " << again.mesg;
        EXPECT_EQ(Print(again.tree), printed);
        // A sign may stand as an operator in one tree and inside the number in the other, and sums
        // may be nested or flat. Both trees are brought to the same form before they are compared,
        // after the printed texts have been checked.
        fold(&r.tree);
        fold(&again.tree);
        AssocFlattenEqn(r.tree);
        AssocFlattenEqn(again.tree);
        EXPECT_TRUE(again.tree->equals(r.tree)) << printed << "\n" << Shape(r.tree) << "\n" << Shape(again.tree);
    }
}

// Texts handed in as a hostile host would.
TEST_F(ExprParseTest, HostileTexts) {
    exprn_hv* e = nullptr;
    int type = 0;
    ClearErrors_ihv(*env, XXX_ERR, false);
    rept_hv* r = ParseExprn("\xFF\xFE\x31\x00", GlobalEqnContext_hv, &e, &type);
    EXPECT_EQ(r ? r->number : 0, -4136);
    EXPECT_EQ(e, nullptr);
    // A null text must give a report and not be read.
    r = ParseExprn(nullptr, GlobalEqnContext_hv, &e, &type);
    EXPECT_NE(r, nullptr);
    r = ParseExprn(" ) ", GlobalEqnContext_hv, &e, &type);
    EXPECT_EQ(r ? r->number : 0, -2032);
    // This form of ParseExprn has no way to say where it stopped, so text left after a complete
    // expression is an error and no tree is returned.
    r = ParseExprn("1 2", GlobalEqnContext_hv, &e, &type);
    EXPECT_EQ(r ? r->number : 0, -5972);
    EXPECT_EQ(e, nullptr);
    // Whether these are accepted is not checked, only that reading them ends normally and that
    // whatever comes back can be deleted.
    for (const char* t : {"\xFF", "1e99999", "@inf", "\x80\x81", "a\x01", "#", "##1", "1 +* 2", "sqrt (,)"}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        r = ParseExprn(t, GlobalEqnContext_hv, &e, &type);
        delete e;
        // Cleared so that the next round cannot free the same tree again if the call leaves e as
        // it was.
        e = nullptr;
    }
    r = ParseExprn("1e99999", GlobalEqnContext_hv, &e, &type);
    ASSERT_EQ(r, nullptr) << r->number << " " << Mesg(r);
    // A number too large for a double is not refused: it becomes infinity, which is printed as a
    // word.
    EXPECT_EQ(e->getNum()->value, InfinityDbl_hv);
    char* t = ToNewString(e, nullptr);
    EXPECT_STREQ(t, "INFINITY");
    delete[] t;
    delete e;
}

}  // namespace
