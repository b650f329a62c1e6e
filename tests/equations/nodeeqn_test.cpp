// Node equations: the probabilistic header, the two forms read against a
// node's inputs, printing the compiled form back, and rewriting the text
// through the spans of the names read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/net_fixture.h"
#include "../tables/var_fixture.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "jovira.h"
#include "equations/builtins.h"
#include "equations/exprparse.h"
#include "equations/nodeeqn.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/spans.h"

namespace {

// Each test runs on a small net that SetUp builds afresh, with x as the child of a, b, y and ab.
// Most texts go through Parse, which reads one against a node and leaves the compiled form, the
// report's number and message and the printed text in a Parsed for the test to compare. The span
// test also collects the position of each name read and rewrites the text through those positions,
// twice in a row. The last test uses the exported get and set calls instead, where errors are read
// from the environment and edits can be undone.
class NodeEqnTest : public NetTest {
protected:
    Bnode_bn* x = nullptr;    // the node: states false, true
    Bnode_bn* y = nullptr;    // a parent of three states
    Bnode_bn* a = nullptr;    // continuous parents
    Bnode_bn* b = nullptr;
    Bnode_bn* ab = nullptr;

    void SetUp() override {
        NetTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before net is used.
        if (HasFatalFailure()) return;
        a = net->newNode("a", 0);
        a->var.discrete = CONTINUOUS_VAR;
        b = net->newNode("b", 0);
        b->var.discrete = CONTINUOUS_VAR;
        ab = net->newNode("ab", 0);
        ab->var.discrete = CONTINUOUS_VAR;
        y = net->newNode("y", 3);
        y->var.statenames = Texts({"s0", "s1", "s2"});
        x = net->newNode("x", 2);
        x->var.statenames = Texts({"false", "true"});
        // The names are chosen to overlap: ab begins with a and ends with b, so matching part of a
        // name would show up as a wrong rewrite.
        for (Bnode_bn* p : {a, b, y, ab}) ASSERT_EQ(AddLink_ibn(p, x), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }

    // Owns the compiled form and frees it at the end of the scope. Pass it by reference, since a
    // copy would delete the same pointer again.
    struct Parsed {
        ProbFunc_hv* pf = nullptr;
        int number = 0;
        std::string mesg, printed;
        ~Parsed() { delete pf; }
    };
    // Expects a fresh Parsed, because printed is filled only when a form comes back and would
    // otherwise keep its earlier text. A number of 0 means no report was returned; a warning can
    // still have been logged, so tests look for that with LatestReport.
    void Parse(const Bnode_bn* node, const char* text, Parsed& p, vect_hv<Bead>* beads = nullptr) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        rept_hv* r = ParseNodeEqn(*node, text, net->eqncontext, &p.pf, beads);
        p.number = r ? r->number : 0;
        p.mesg = Mesg(r);
        if (p.pf) {
            strin_hv s;
            p.pf->print(s, net->eqncontext);
            // start may be null when nothing was printed, and the length comes from num() rather
            // than from a terminator.
            p.printed.assign(s.start ? s.start : "", (size_t)s.num());
        }
    }
};

TEST_F(NodeEqnTest, ProbabilisticHeaders) {
    struct Case {
        const char* text;
        int number;            // 0: accepted
        const char* printed;   // when accepted
        int left, cdf;
    } cases[] = {
        {"p (x | a, b) = a + b + x", 0, "p (x | a, b) = a + b + x", 1, 0},
        {"P(x|a,b)=a+b+x", 0, "P (x | a, b) = a + b + x", 1, 0},
        {"p (x, y) = x + y", 0, "p (x, y) = x + y", 2, 0},
        {"p (x |) = x", 0, "p (x) = x", 1, 0},
        {"p (<x | a) = x < a", 0, "p (<x | a) = x < a", 1, 1},
        {"p (a, <x) = 1", -2052, nullptr, 0, 0},
        {"p (x | a, <b) = 1", -2051, nullptr, 0, 0},
        {"p (x | <a) = 1", -2050, nullptr, 0, 0},
        {"p (x a) = 1", -2049, nullptr, 0, 0},
        {"p (x, x) = 1", -2054, nullptr, 0, 0},
        {"p x = 1", -2047, nullptr, 0, 0},
        {"p (| x) = 1", -2048, nullptr, 0, 0},
        {"p (x | a | b) = 1", -2010, nullptr, 0, 0},
        {"p (x | zz) = 1", -2370, nullptr, 0, 0},
        {"p (x | a) 1", -2055, nullptr, 0, 0},
        {"p (x | a) = ", -2435, nullptr, 0, 0},
        {"p () = 1", -2357, nullptr, 0, 0},
        {"q (a) = a", -2460, nullptr, 0, 0},
        {"x (a, b) = a > b", 0, "x (a, b) = a > b", 1, 0},
        {"f (b, a) = a > b", 0, "x (b, a) = a > b", 1, 0},
    };
    // Accepted rows may print differently from their source: spacing is evened out, an empty
    // condition as in "p (x |)" loses its bar, and the output written as f comes back under the
    // node's own name, x.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Parsed p;
        Parse(x, k.text, p);
        EXPECT_EQ(p.number, k.number) << p.mesg;
        if (k.number != 0) {
            EXPECT_EQ(p.pf, nullptr);
            continue;
        }
        ASSERT_NE(p.pf, nullptr);
        EXPECT_EQ(p.printed, k.printed);
        // The counts are compared for the probabilistic form only, so left and cdf in the two
        // deterministic rows at the end are not looked at.
        if (!p.pf->deterministic) {
            EXPECT_EQ(p.pf->leftCount, k.left);
            EXPECT_EQ(p.pf->cdfCount, k.cdf);
        }
        // What prints reads back to the same form.
        Parsed again;
        Parse(x, p.printed.c_str(), again);
        ASSERT_EQ(again.number, 0) << again.mesg;
        EXPECT_EQ(again.printed, p.printed);
        EXPECT_TRUE(again.pf->func->body.tree->equals(p.pf->func->body.tree));
        // The copy is deleted here and p.pf by its Parsed, so the two must not share anything that
        // either one frees.
        ProbFunc_hv* copy = DupProbfunc(p.pf);
        strin_hv s;
        copy->print(s, net->eqncontext);
        EXPECT_EQ(std::string(s.start, (size_t)s.num()), p.printed);
        delete copy;
    }
    EXPECT_EQ(DupProbfunc(nullptr), nullptr);
}

TEST_F(NodeEqnTest, NodesAbsentFromTheirBody) {
    // A boolean node: its probability, without a warning.
    Parsed p;
    Parse(x, "p (x | a) = a > 3", p);
    ASSERT_EQ(p.number, 0) << p.mesg;
    EXPECT_EQ(LatestReport(WARNING_ERR), nullptr);
    const exprn_hv* body = p.pf->func->body.tree;
    ASSERT_TRUE(body->isFuncExpr());
    // The source has no distribution in it: a > 3 became the argument of a Bernoulli call because
    // x has the states false and true and is missing from the body. The cast relies on the
    // isFuncExpr check just before.
    EXPECT_EQ(static_cast<const exprnf_hv*>(body)->func, _BernoulliDist_eqnfunc);
    // A three-state node: a warning, and the body as written.
    Bnode_bn* z = net->newNode("z", 3);
    ASSERT_EQ(AddLink_ibn(a, z), nullptr);
    Parsed q;
    Parse(z, "p (z | a) = a > 3", q);
    // The warning does not fail the parse: the number stays 0 and a form is still returned.
    ASSERT_EQ(q.number, 0) << q.mesg;
    rept_hv* w = LatestReport(WARNING_ERR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -3818);
    EXPECT_EQ(q.printed, "p (z | a) = a > 3");
}

TEST_F(NodeEqnTest, LeftoverTextIsRefusedQuotingAtMost80Characters) {
    const std::string tail(200, 'k');
    Parsed p;
    // The expression is already complete at 0.7, so the 200 letters after the blank are leftover,
    // and only the first 80 may appear in the message.
    Parse(x, ("p (x | a) = a > 3 ? 0.2 : 0.7 " + tail).c_str(), p);
    EXPECT_EQ(p.number, -2272);
    EXPECT_EQ(p.pf, nullptr);
    EXPECT_EQ(p.mesg, "it is a complete equation, followed by '" + tail.substr(0, 80) + "'");
}

TEST_F(NodeEqnTest, SpansRewriteOneNameAndNothingElse) {
    const char* text = "p (x | a, ab) = a > 3 ? 0.2 + ab : pi * a";
    vec_hv<Bead> beads;
    Parsed p;
    Parse(x, text, p, &beads);
    ASSERT_EQ(p.number, 0) << p.mesg;
    int flagged = 0;
    for (Bead& bd : beads) {
        const std::string name(text + bd.start, (size_t)bd.length);
        // The whole span is compared, so ab is not taken for a. Three spans qualify: the one in
        // the header, the one in a > 3 and the one in pi * a.
        if ((bd.role == 3 || bd.role == 4) && name == "a") {
            bd.replace = true;
            ++flagged;
        }
        if (name == "pi") {
            EXPECT_EQ(bd.role, -1);
        }
        if (name == "x") {
            EXPECT_EQ(bd.role, 2);
        }
    }
    EXPECT_EQ(flagged, 3);
    strin_hv out;
    // Besides writing the new text, this moves the spans along. The ab in the header starts at 10
    // in the old text and at 14 in the new one, as alpha is four characters longer than a.
    ReplaceBeadText(out, text, "alpha", beads, true);
    const std::string renamed(out.start, (size_t)out.num());
    EXPECT_EQ(renamed, "p (x | alpha, ab) = alpha > 3 ? 0.2 + ab : pi * alpha");
    // The spans now describe the new text, so a second rename follows.
    for (Bead& bd : beads) {
        const std::string name(renamed.c_str() + bd.start, (size_t)bd.length);
        // Assigned for every span, not just set on matches, so that no flag from the first rename
        // is left on the alpha spans.
        bd.replace = name == "ab";
    }
    strin_hv out2;
    ReplaceBeadText(out2, renamed.c_str(), "b2", beads, true);
    EXPECT_EQ(std::string(out2.start, (size_t)out2.num()), "p (x | alpha, b2) = alpha > 3 ? 0.2 + b2 : pi * alpha");
    // The deterministic form marks its output and arguments.
    vec_hv<Bead> dbeads;
    Parsed d;
    Parse(x, "x (a, b) = a > b", d, &dbeads);
    ASSERT_EQ(d.number, 0) << d.mesg;
    // The names in text order are x, a, b, a, b, so index 3 is the first name of the body. The
    // size is asserted first because the lines below index into the list.
    ASSERT_GE(dbeads.num(), 5);
    EXPECT_EQ(dbeads[0].role, 0);
    EXPECT_EQ(dbeads[1].role, 1);
    EXPECT_EQ(dbeads[3].role, 4);
    strin_hv listing;
    PrintBeads(dbeads, listing);
    EXPECT_NE(std::string(listing.start, (size_t)listing.num()).find("Token   start=0   len=1   0"), std::string::npos);
}

// The exported pair, through the frame.
TEST_F(NodeEqnTest, GetAndSetThroughTheInterface) {
    // The record counts and the undo below depend on this; SetUp does not do it.
    net->undoer.setNumUndos(100, 0);
    EXPECT_STREQ(GetNodeEquation_bn(x), "");
    const char* eqn = "p (x | a) = a > 3 ? 0.2 : 0.7";
    SetNodeEquation_bn(x, eqn);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_STREQ(GetNodeEquation_bn(x), eqn);
    // Kept as a baseline, since the test does not fix how many records one edit makes.
    const int records = net->undoer.undos.num();
    EXPECT_GT(records, 0);
    // The same text again changes nothing and records nothing.
    SetNodeEquation_bn(x, eqn);
    EXPECT_EQ(net->undoer.undos.num(), records);
    // A text that does not parse is refused and the equation stays.
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeEquation_bn(x, "p (x | a) = a > 3 ? 0.2 : 0.7 tail");
    EXPECT_EQ(LastErrorNumber(), -2272);
    EXPECT_NE(LastErrorMesg().find("couldn't set the equation of >-node 'x', because it is a complete equation, followed by 'tail'"),
              std::string::npos)
        << LastErrorMesg();
    EXPECT_STREQ(GetNodeEquation_bn(x), eqn);
    // Undo brings back no equation, byte for byte the text before.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A single undo must reach the state without an equation, so neither the repeated text nor the
    // refused one may have left a step of its own.
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_STREQ(GetNodeEquation_bn(x), "");
    // Set again so that the blank text has something to remove.
    SetNodeEquation_bn(x, eqn);
    // Only blanks remove it.
    SetNodeEquation_bn(x, "   ");
    EXPECT_STREQ(GetNodeEquation_bn(x), "");
    // Hostile callers: a null node, a UTF-16 text that is not ASCII.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_STREQ(GetNodeEquation_bn(nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5105);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A little-endian byte order mark, then p, then U+00E9, which is outside ASCII, then a
    // two-byte terminator. The casts are needed because 0xFF does not fit a signed char in a
    // braced list.
    const char utf16[] = {(char)0xFF, (char)0xFE, 'p', 0, (char)0xE9, 0, 0, 0};
    SetNodeEquation_bn(x, utf16);
    EXPECT_EQ(LastErrorNumber(), -5183);
    EXPECT_NE(LastErrorMesg().find("in argument 'eqn', "), std::string::npos) << LastErrorMesg();
    EXPECT_STREQ(GetNodeEquation_bn(x), "");
}

}  // namespace
