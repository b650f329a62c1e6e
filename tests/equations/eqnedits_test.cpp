// Equations through the exported interface where reading, renaming,
// copying and converting them used to go wrong: arguments typed by their
// own place, long operator chains, renames that would change an equation's
// meaning, copies whose parents became stubs, values beyond a continuous
// node's thresholds, and the messages of failed conversions.  A property
// test then renames, copies and undoes random equations, comparing every
// table an equation gives before and after.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <pthread.h>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "support/net_text.h"
#include "core/errors.h"
#include "equations/eqncontext.h"
#include "equations/eqneval.h"
#include "equations/eqntable.h"
#include "equations/nodecompile.h"
#include "model/exprn.h"
#include "equations/exprparse.h"
#include "foundation/strin.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

class EqnEditsTest : public NetTest {
protected:
    EqnEditsTest() : NetTest("E") {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        net->undoer.setNumUndos(1000, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A discrete node with these state names (comma separated).
    node_bn* Discrete(const char* name, int n, const char* states, Bnet_bn* in = nullptr) {
        node_bn* nd = NewNode_bn(name, n, in ? in : net);
        SetNodeStateNames_bn(nd, states);
        return nd;
    }
    // A continuous node, with thresholds when given.
    node_bn* Continuous(const char* name, std::vector<double> levels = {}, Bnet_bn* in = nullptr) {
        node_bn* nd = NewNode_bn(name, 0, in ? in : net);
        if (!levels.empty()) SetNodeLevels_bn(nd, (int)levels.size() - 1, levels.data());
        return nd;
    }
    void Clear() { ClearErrors_ihv(*env, XXX_ERR, false); }
    // Sets an equation and builds its table; the error number (0 when none).
    int EqnTable(node_bn* nd, const std::string& text, int samples = 1) {
        Clear();
        SetNodeEquation_bn(nd, text.c_str());
        if (LastErrorNumber() != 0) return LastErrorNumber();
        EquationToTable_bn(nd, samples, false, false);
        return LastErrorNumber();
    }
    // Every value the node's table holds, row by row: the function table's
    // reals or states when it has one, else its CPT.
    static std::vector<double> Table(node_bn* nd) {
        std::vector<double> out;
        const int np = nd->preds.num();
        std::vector<int> ps((size_t)np + 1, 0);
        long long rows = 1;
        for (int i = 0; i < np; ++i) rows *= nd->preds[i]->getNumStates();
        for (long long r = 0; r < rows; ++r) {
            long long k = r;
            for (int i = np - 1; i >= 0; --i) {
                const int ns = nd->preds[i]->getNumStates();
                ps[(size_t)i] = (int)(k % ns);
                k /= ns;
            }
            if (nd->rel.determinv) {
                out.push_back(GetNodeFuncReal_bn(nd, ps.data()));
            } else if (nd->rel.determin) {
                out.push_back(GetNodeFuncState_bn(nd, ps.data()));
            } else {
                const float* p = GetNodeProbs_bn(nd, ps.data());
                for (int s = 0; p && s < nd->getNumStates(); ++s) out.push_back(p[s]);
            }
        }
        return out;
    }
    static std::string Eqn(const node_bn* nd) { return GetNodeEquation_bn(nd); }
    std::string Text() { return WrittenNetText(env, net); }
    // Undoes until the net writes as `text` (or nothing is left to undo).
    void UndoUntil(const std::string& text) {
        for (int i = 0; i < 20 && Text() != text; ++i)
            if (UndoNetLastOper_bn(net, -1) != 0) break;
    }
};

// Fault: the truth value first in BernoulliDist retyped the real argument
// after it as a truth value, then refused it as "not real".
TEST_F(EqnEditsTest, EachArgumentIsTypedFromItsOwnPlace) {
    node_bn* a = Continuous("A", {0, 0.5, 1});
    node_bn* x = Discrete("X", 2, "false,true");
    node_bn* y = Discrete("Y", 2, "false,true");
    ASSERT_GE(AddLink_bn(a, y), 0);
    // X has no parents: its table is the distribution itself.
    for (const char* text : {"P (X |) = BernoulliDist (X, 0.25)", "P (X |) = BernoulliDist (X, 0.25 + 0)",
                             "P (X |) = BernoulliDist (X, 1 / 4)"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(EqnTable(x, text), 0) << LastErrorMesg();
        const std::vector<double> t = Table(x);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_NEAR(t[0], 0.75, 1e-6);
        EXPECT_NEAR(t[1], 0.25, 1e-6);
    }
    // A parent with two intervals as the probability: each row's chance of
    // true lies in the interval its row stands for.
    ASSERT_EQ(EqnTable(y, "P (Y | A) = BernoulliDist (Y, A)", 200), 0) << LastErrorMesg();
    const std::vector<double> t = Table(y);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_LE(t[1], 0.5);
    EXPECT_GE(t[3], 0.5);
    // What stays refused: a truth value where the probability goes, and a
    // real where the truth value goes.
    struct Bad {
        const char* text;
        int number;
    } bad[] = {{"P (X |) = BernoulliDist (X, true)", -2326}, {"P (X |) = BernoulliDist (X, X > 0.5)", -2326}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        Clear();
        SetNodeEquation_bn(x, b.text);
        EXPECT_EQ(LastErrorNumber(), b.number) << LastErrorMesg();
    }
}

// Fault: a flat chain of more than 128 operands was refused as nested more
// than 256 levels deep.  Chains of an associative operator are one level;
// chains of - and / nest one level per operator up to MAX_EQN_HEIGHT, and
// the evaluator, printer and reader handle that depth.
TEST_F(EqnEditsTest, LongOperatorChainsReadEvaluateAndPrint) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    const double lv[] = {1, 2};
    SetNodeLevels_bn(a, 2, lv);
    node_bn* y = Continuous("Y");
    ASSERT_GE(AddLink_bn(a, y), 0);
    std::string sum = "Y (A) = A";
    for (int i = 1; i < 200; ++i) sum += " + A";
    ASSERT_EQ(EqnTable(y, sum), 0) << LastErrorMesg();
    EXPECT_EQ(Table(y), (std::vector<double>{200, 400}));
    // Through the reader directly: numbers only, in the root context.
    auto chain = [](int terms, const char* op) {
        std::string s = "100000";
        for (int i = 1; i < terms; ++i) (s += ' ') += op, s += " 1";
        return s;
    };
    struct Case {
        std::string text;
        double value;   // NaN: refused with -5971
    } cases[] = {
        {chain(10000, "+"), 109999},
        {chain(5000, "*"), 100000},
        {chain(1000, "-"), 99001},
        {chain(1000, "/"), 100000},
        {chain(MAX_EQN_HEIGHT + 10, "-"), NAN},
        {"sqrt (" + chain(600, "-") + ") * (" + chain(400, "-") + ")", std::sqrt(99401.0) * 99601},
        {"sqrt (" + chain(600, "-") + ") + " + chain(600, "-"), NAN},   // the chain continues the sum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30) + " ... " + std::to_string(c.text.size()) + " characters");
        exprn_hv* tree = nullptr;
        int type = 0;
        rept_hv* r = ParseExprn(c.text.c_str(), nullptr, &tree, &type, false);
        if (std::isnan(c.value)) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->number, -5971);
            EXPECT_EQ(tree, nullptr);
            Clear();
            continue;
        }
        ASSERT_TRUE(r == nullptr || r->severity < ERROR_ERR) << Mesg(r);
        ASSERT_NE(tree, nullptr);
        // Evaluated on a thread with a small stack (what a host's worker
        // thread may have), printed and read back to the same tree.
        struct Job {
            exprn_hv* tree;
            double value = 0;
            std::string printed;
        } job{tree, 0, {}};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 1 << 20);
        pthread_t th;
        ASSERT_EQ(pthread_create(
                      &th, &attr,
                      [](void* p) -> void* {
                          Job& j = *static_cast<Job*>(p);
                          eval_num_eqn(j.tree, GlobalEqnContext_hv, nullptr, &j.value);
                          char* s = ToNewString(j.tree, GlobalEqnContext_hv);
                          j.printed = s;
                          delete[] s;
                          return nullptr;
                      },
                      &job),
                  0);
        pthread_join(th, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_NEAR(job.value, c.value, 1e-6 * std::fabs(c.value));
        exprn_hv* again = nullptr;
        rept_hv* r2 = ParseExprn(job.printed.c_str(), nullptr, &again, &type, false);
        EXPECT_TRUE(r2 == nullptr || r2->severity < ERROR_ERR) << Mesg(r2);
        EXPECT_TRUE(again && tree->equals(again));
        delete again;
        delete tree;
        Clear();
    }
}

// A net of parents A (states a0, a1), C (three states) and a continuous X
// whose equation tests A against its state a1.
class EqnRenameTest : public EqnEditsTest {
protected:
    node_bn* a = nullptr;
    node_bn* c = nullptr;
    node_bn* x = nullptr;
    void SetUp() override {
        EqnEditsTest::SetUp();
        if (HasFatalFailure()) return;
        a = Discrete("A", 2, "a0,a1");
        c = Discrete("C", 3, "c0,c1,c2");
        x = Continuous("X");
        ASSERT_GE(AddLink_bn(a, x), 0);
        ASSERT_GE(AddLink_bn(c, x), 0);
    }
};

// Fault: renaming C to "a1" made the test A == a1 read C, changing the row
// A=a1, C=0 from 110 to 10 with no error.  A rename that would change what
// an equation means is refused, naming the clash, and changes nothing.
TEST_F(EqnRenameTest, RenameThatWouldChangeAnEquationIsRefused) {
    ASSERT_EQ(EqnTable(x, "X (A, C) = (A == a1 ? 100 : 0) + 10 * (C + 1)"), 0) << LastErrorMesg();
    const std::vector<double> table = Table(x);
    EXPECT_EQ(table, (std::vector<double>{10, 20, 30, 110, 120, 130}));
    const std::string before = Text();
    struct Case {
        node_bn* node;
        const char* name;
        bool refused;
    } cases[] = {
        {c, "a1", true},     // a state of A the equation names
        {c, "pi", false},    // a constant the equation does not use
        {x, "a1", true},     // the node itself
        {a, "a1", true},     // A itself: A == a1 would read a1 == a1
        {c, "Cee", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.node->getName()) + " to " + k.name);
        const std::string old = k.node->getName();
        Clear();
        SetNodeName_bn(k.node, k.name);
        if (k.refused) {
            EXPECT_EQ(LastErrorNumber(), -2615);
            EXPECT_NE(LastErrorMesg().find(std::string("'") + k.name + "'"), std::string::npos) << LastErrorMesg();
            EXPECT_EQ(k.node->getName(), old);
            EXPECT_EQ(Text(), before);
            continue;
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(k.node->getName(), std::string(k.name));
        ASSERT_EQ(EqnTable(x, Eqn(x)), 0) << Eqn(x) << ": " << LastErrorMesg();
        EXPECT_EQ(Table(x), table) << Eqn(x);
        UndoUntil(before);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(k.node->getName(), old);
    }
}

// A child that reads its parent by a link name (here the parent's own
// name) keeps its text when the parent is renamed, and means the same.
TEST_F(EqnRenameTest, RenameLeavesTextsThatReadByLinkName) {
    char** names = new char*[2]();
    names[0] = NewStrCopy_hv("A");
    names[1] = NewStrCopy_hv("C");
    ASSERT_EQ(x->setLinkNames(names, 3), Okay_rept_hv);
    const std::string text = "X (A, C) = (A == a1 ? 100 : 0) + 10 * (C + 1)";
    ASSERT_EQ(EqnTable(x, text), 0) << LastErrorMesg();
    const std::vector<double> table = Table(x);
    Clear();
    SetNodeName_bn(c, "Cee");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Eqn(x), text);
    ASSERT_EQ(EqnTable(x, Eqn(x)), 0) << LastErrorMesg();
    EXPECT_EQ(Table(x), table);
}

// Fault: a copy without its parents reads its stubs by the link names the
// copy keeps, but its equation was rewritten to the stubs' names and no
// longer compiled.  The copy's equation reads the same values.
TEST_F(EqnRenameTest, CopyWithoutParentsReadsTheSameValues) {
    ASSERT_EQ(EqnTable(x, "X (A, C) = (A == a1 ? 100 : 0) + 10 * (C + 1)"), 0) << LastErrorMesg();
    const std::vector<double> table = Table(x);
    Bnet_bn* other = new Bnet_bn("Other", env);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(x, list, -10);
    Clear();
    nodelist_bn* copies = CopyNodes_bn(list, other, nullptr);
    ASSERT_NE(copies, nullptr) << LastErrorMesg();
    node_bn* copy = NthNode_bn(copies, 0);
    EXPECT_EQ(LatestReport(FALSE_ALERT_ERR, -3385), nullptr);
    ASSERT_EQ(EqnTable(copy, Eqn(copy)), 0) << Eqn(copy) << ": " << LastErrorMesg();
    EXPECT_EQ(Table(copy), table) << Eqn(copy);
    DeleteNodeList_bn(copies);
    DeleteNodeList_bn(list);
    delete other;
}

// Fault: with one sample, a value beyond a continuous node's thresholds
// went into its function table silently, and the net then failed its check
// when saved.  The thresholds stretch, as they do for the node's states.
TEST_F(EqnEditsTest, FunctionTableValuesBeyondTheThresholdsStretchThem) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    const double lv[] = {1, 2};
    SetNodeLevels_bn(a, 2, lv);
    node_bn* x = Continuous("X", {0, 5, 10});
    ASSERT_GE(AddLink_bn(a, x), 0);
    SetNodeEquation_bn(x, "X (A) = A * 100 - 150");
    net->docn.whenchanged = 1000;
    for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000;
    const std::string before = Text();
    EquationToTable_bn(x, 1, false, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Table(x), (std::vector<double>{-50, 50}));
    const double* levels = GetNodeLevels_bn(x);
    EXPECT_EQ(levels[0], -50);
    EXPECT_EQ(levels[2], 50);
    // The net saves without a complaint, and one undo takes the table and
    // the thresholds back.
    Clear();
    const std::string saved = Text();
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NE(saved, before);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
    // Undo gives back the change stamps too, of the node and of a child
    // whose table the stretch touches: the whole text, stamps and all, is
    // what it was before the conversion.
    node_bn* y = Discrete("Y", 2, "y0,y1");
    ASSERT_GE(AddLink_bn(x, y), 0);
    const float py[] = {0.25f, 0.75f, 0.5f, 0.5f};
    SetNodeProbs_bn(y, nullptr, py);
    net->docn.whenchanged = 1000;
    for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000;
    const std::string stamped = Text();
    Clear();
    EquationToTable_bn(x, 1, false, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NE(Text(), stamped);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), stamped);
    // Redo makes the conversion again, and a second undo still gives back
    // the same text.
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(Table(x), (std::vector<double>{-50, 50}));
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), stamped);
    // With stretching off the conversion is refused and changes nothing.
    Expand_var_bounds_if_required_during_eqn_to_table_pref = false;
    Clear();
    EquationToTable_bn(x, 1, false, false);
    Expand_var_bounds_if_required_during_eqn_to_table_pref = true;
    EXPECT_NE(LastErrorNumber(), 0);
    EXPECT_EQ(Text(), stamped);
}

// Fault: a value beyond the thresholds in a function table made the save
// report -3272 (an error) while it wrote the file with the threshold the
// check moved.  A save that writes reports success, the repair as a
// warning, and the file reads back whole.
TEST_F(EqnEditsTest, SavedFileOfARepairedNetReadsBack) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    node_bn* x = Continuous("X", {0, 5, 10});
    ASSERT_GE(AddLink_bn(a, x), 0);
    const int rows[2][1] = {{0}, {1}};
    SetNodeFuncReal_bn(x, rows[0], 3);
    SetNodeFuncReal_bn(x, rows[1], 4);
    x->rel.determinv[1] = 99;   // beyond the last threshold, as a file may hold it
    char path[] = "/tmp/eqnedits_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Clear();
    stream_hv* out = NewFileStream_hv(path, env, nullptr);
    WriteNet_bn(net, out);
    DeleteStream_hv(out);
    // The save succeeded, so it reports no failure; the repair is a warning.
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NE(LatestReport(WARNING_ERR, -3272), nullptr);
    Clear();
    stream_hv* in = NewFileStream_hv(path, env, nullptr);
    net_bn* back = ReadNet_bn(in, 0);
    DeleteStream_hv(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    node_bn* bx = GetNodeNamed_bn("X", back);
    ASSERT_NE(bx, nullptr);
    EXPECT_EQ(GetNodeFuncReal_bn(bx, rows[1]), 99);
    EXPECT_GE(GetNodeLevels_bn(bx)[2], 99);
    DeleteNet_bn(back);
    std::remove(path);
}

// Fault: -2353 carried an empty inner message, -2584 quoted the end of the
// interval tried last, a message named the hidden _find0, and -2468 read
// "delared".
TEST_F(EqnEditsTest, FailedConversionsSayWhatFailed) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    node_bn* x = Continuous("X", {0, 1, 2, 1e300});
    ASSERT_GE(AddLink_bn(a, x), 0);
    EXPECT_NE(EqnTable(x, "P (X | A) = NormalDist (X, 1, A - 1)"), 0);
    rept_hv* outer = LatestReport(ERROR_ERR, -2353);
    ASSERT_NE(outer, nullptr) << LastErrorMesg();
    const std::string m = Mesg(outer);
    EXPECT_EQ(m.find(":  ."), std::string::npos) << m;
    EXPECT_NE(m.find("NormalDist"), std::string::npos) << m;
    rept_hv* inner = LatestReport(ERROR_ERR, -2584);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(Mesg(inner).find("interval 0 to 1,"), std::string::npos) << Mesg(inner);
    // A discrete node with levels: a computed value that is no level.
    node_bn* d = Discrete("D", 3, "d0,d1,d2");
    const double lv[] = {1, 2, 3};
    SetNodeLevels_bn(d, 3, lv);
    ASSERT_GE(AddLink_bn(a, d), 0);
    EXPECT_NE(EqnTable(d, "D (A) = A + 0.5"), 0);
    for (rept_hv* r = LatestReport(FALSE_ALERT_ERR); r; r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -1))
        EXPECT_EQ(Mesg(r).find("_find0"), std::string::npos) << Mesg(r);
    EXPECT_NE(LastErrorMesg().find("not one of the levels"), std::string::npos) << LastErrorMesg();
    // The notice of a stretched threshold.
    node_bn* y = Continuous("Y", {0, 1});
    ASSERT_GE(AddLink_bn(a, y), 0);
    Clear();
    SetNodeEquation_bn(y, "Y (A) = 5");
    EquationToTable_bn(y, 1, false, false);
    rept_hv* note = LatestReport(FALSE_ALERT_ERR, -2468);
    ASSERT_NE(note, nullptr);
    EXPECT_NE(Mesg(note).find("highest declared value"), std::string::npos) << Mesg(note);
}

// ---- Random equations renamed, copied and undone ------------------------------------------

// A random deterministic equation over A (a0, a1), B (levels 1, 2, 4) and
// C (c0, c1, c2): states named, levels, the conditional, chains, calls.
std::string RandomExpr(std::mt19937& gen, int depth) {
    auto pick = [&](int n) { return (int)(gen() % (unsigned)n); };
    if (depth <= 0 || pick(4) == 0) {
        switch (pick(6)) {
            case 0: return "A";
            case 1: return "B";
            case 2: return "C";
            case 3: return std::to_string(pick(9));
            case 4: return "#" + std::to_string(pick(2));
            default: return "pi";
        }
    }
    const std::string l = RandomExpr(gen, depth - 1), r = RandomExpr(gen, depth - 1);
    switch (pick(9)) {
        case 0: return "(A == a1 ? " + l + " : " + r + ")";
        case 1: return "(C == c2 ? " + l + " : " + r + ")";
        case 2: return "(" + l + " + " + r + " - " + l + ")";
        case 3: return l + " * " + r;
        case 4: return "max (" + l + ", " + r + ", B)";
        case 5: return "(B > 1 && A == a0 ? " + l + " : " + r + ")";
        case 6: return "(" + l + " - " + r + ")";
        case 7: return "abs (" + l + ")";
        default: return "(C != c0 || A == a1 ? " + l + " : B)";
    }
}

class EqnPropertyTest : public EqnEditsTest {
protected:
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    node_bn* c = nullptr;
    node_bn* x = nullptr;
    void SetUp() override {
        EqnEditsTest::SetUp();
        if (HasFatalFailure()) return;
        a = Discrete("A", 2, "a0,a1");
        b = Discrete("B", 3, "b0,b1,b2");
        const double lv[] = {1, 2, 4};
        SetNodeLevels_bn(b, 3, lv);
        c = Discrete("C", 3, "c0,c1,c2");
        x = Continuous("X");
        for (node_bn* p : {a, b, c}) ASSERT_GE(AddLink_bn(p, x), 0);
    }
    // The table X's equation gives now (empty when it gives none).
    std::vector<double> TableOf(node_bn* nd) {
        if (EqnTable(nd, Eqn(nd)) != 0) return {};
        return Table(nd);
    }
};

TEST_F(EqnPropertyTest, RenamesCopiesAndUndoKeepEveryTable) {
    std::mt19937 gen(20261217);
    const char* names[] = {"a1", "a0", "c2", "b1", "pi", "Q", "A2", "max", "B", "X1", "A1"};
    int refused = 0, done = 0, copied = 0, usable = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string eqn = "X (A, B, C) = " + RandomExpr(gen, 3);
        SCOPED_TRACE(eqn);
        Clear();
        SetNodeEquation_bn(x, eqn.c_str());
        // Some random texts mix types the reader refuses (a state index
        // against a number in the branches of a conditional).
        if (LastErrorNumber() != 0) continue;
        const std::vector<double> table = TableOf(x);
        if (table.empty()) continue;
        ++usable;
        const std::string before = Text();
        switch (round % 3) {
            case 0:
            case 1: {
                // A rename of a parent or of X itself.
                node_bn* nodes[] = {a, b, c, x};
                node_bn* nd = nodes[gen() % 4];
                const char* name = names[gen() % (sizeof names / sizeof names[0])];
                const std::string old = nd->getName();
                SCOPED_TRACE(old + " to " + name);
                Clear();
                SetNodeName_bn(nd, name);
                if (LastErrorNumber() != 0) {
                    ++refused;
                    EXPECT_EQ(nd->getName(), old);
                    EXPECT_EQ(Text(), before) << LastErrorMesg();
                    break;
                }
                ++done;
                EXPECT_EQ(TableOf(x), table) << Eqn(x);
                // Undo the table built and the rename: the net as it was.
                UndoUntil(before);
                EXPECT_EQ(Text(), before);
                EXPECT_EQ(nd->getName(), old);
                break;
            }
            default: {
                // A copy with its parents into this net, and one without
                // them into another.
                nodelist_bn* list = NewNodeList2_bn(0, net);
                for (node_bn* nd : {a, b, c, x}) AddNodeToList_bn(nd, list, -10);
                Clear();
                nodelist_bn* copies = CopyNodes_bn(list, net, nullptr);
                ASSERT_NE(copies, nullptr) << LastErrorMesg();
                node_bn* cx = NthNode_bn(copies, 3);
                EXPECT_EQ(TableOf(cx), table) << Eqn(cx);
                DeleteNodeList_bn(copies);
                UndoUntil(before);
                EXPECT_EQ(Text(), before);
                DeleteNodeList_bn(list);
                Bnet_bn* other = new Bnet_bn("Other", env);
                list = NewNodeList2_bn(0, net);
                AddNodeToList_bn(x, list, -10);
                copies = CopyNodes_bn(list, other, nullptr);
                ASSERT_NE(copies, nullptr) << LastErrorMesg();
                cx = NthNode_bn(copies, 0);
                EXPECT_EQ(TableOf(cx), table) << Eqn(cx);
                DeleteNodeList_bn(copies);
                DeleteNodeList_bn(list);
                delete other;
                EXPECT_EQ(Text(), before);
                ++copied;
                break;
            }
        }
        if (HasFailure()) break;
    }
    // The random names both clash and pass.
    EXPECT_GT(refused, 0);
    EXPECT_GT(done, 0);
    EXPECT_GT(copied, 0);
    EXPECT_GT(usable, 30);
}

}  // namespace

// Fault: a constant node named pi shadowed the built-in for its net, and
// renaming it (to q), deleting it or making it a nature node left the old
// named constant in place: an equation naming pi went on reading the
// node's 3, and after the rename q was unknown.  A net read from a file
// registered none of its constant nodes.  After each edit (and its undo)
// the tables equal those of a fresh net read from the edited net's own
// text.
TEST_F(EqnEditsTest, ConstantNodeShadowsABuiltInOnlyWhileItStands) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    node_bn* k = Continuous("pi");
    SetNodeKind_bn(k, CONSTANT_NODE);
    EnterNodeValue_bn(k, 3);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    node_bn* x = Continuous("X");
    ASSERT_GE(AddLink_bn(a, x), 0);
    const double PI = 3.141592653589793;
    // The table of X for an equation, as floats (what the table holds).
    auto tableOf = [&](node_bn* nd, const std::string& text) {
        const int number = EqnTable(nd, text);
        return number ? std::vector<double>{(double)number} : Table(nd);
    };
    auto want = [](double c) { return std::vector<double>{(double)(float)c, (double)(float)(1 + c)}; };
    // The same equations in a net read from `text`: each gives its table.
    auto readBack = [&](const std::string& text, const std::vector<std::string>& eqns) {
        std::vector<std::vector<double>> out;
        stream_hv* in = NewMemoryStream_hv("back.dne", env, nullptr);
        SetStreamContents_hv(in, text.data(), (long long)text.size(), true);
        net_bn* back = ReadNet_bn(in, 0);
        DeleteStream_hv(in);
        EXPECT_NE(back, nullptr) << LastErrorMesg();
        if (!back) return out;
        for (const std::string& e : eqns) out.push_back(tableOf(GetNodeNamed_bn("X", back), e));
        DeleteNet_bn(back);
        return out;
    };
    const std::string readsPi = "X (A) = A + pi", readsQ = "X (A) = A + q";
    ASSERT_EQ(tableOf(x, readsPi), want(3));
    const std::string start = Text();

    struct Step {
        const char* what;
        std::function<void()> edit;
        std::vector<double> pi, q;   // the tables of the two equations after the edit
    } steps[] = {
        {"rename to q", [&] { SetNodeName_bn(k, "q"); }, want(PI), want(3)},
        {"delete", [&] { DeleteNode_bn(k); }, want(PI), {-2091}},
        {"kind to nature", [&] { SetNodeKind_bn(k, NATURE_NODE); }, want(PI), {-2091}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Clear();
        s.edit();
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(tableOf(x, readsPi), s.pi);
        EXPECT_EQ(tableOf(x, readsQ), s.q);
        const std::string edited = Text();
        EXPECT_EQ(readBack(edited, {readsPi, readsQ}), (std::vector<std::vector<double>>{s.pi, s.q}));
        // Undone, the node's constant shadows the built-in again.
        UndoUntil(start);
        ASSERT_EQ(Text(), start);
        EXPECT_EQ(tableOf(x, readsPi), want(3));
        EXPECT_EQ(tableOf(x, readsQ)[0], -2091);
        EXPECT_EQ(readBack(start, {readsPi})[0], want(3));
        UndoUntil(start);
        ASSERT_EQ(Text(), start);
    }
}

// A tree read while constant node k stood (here a link's delay) keeps the
// constant it read after k is renamed: the constant leaves the net's
// lookups but lives as long as the net, so the delay still prints as k.
TEST_F(EqnEditsTest, ATreeReadBeforeARenameKeepsItsConstant) {
    node_bn* a = Discrete("A", 2, "a0,a1");
    node_bn* k = Continuous("k");
    SetNodeKind_bn(k, CONSTANT_NODE);
    EnterNodeValue_bn(k, 2);
    node_bn* x = Discrete("X", 2, "x0,x1");
    ASSERT_GE(AddLink_bn(a, x), 0);
    RegisterConstNodes(*net);
    Clear();
    SetNodeInputDelay_bn(x, 0, 0, "k");
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (const char* name : {"k2", "k"}) {
        SetNodeName_bn(k, name);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        RegisterConstNodes(*net);
        EXPECT_STREQ(SetNodeInputDelay_bn(x, 0, 0, "~query_only~"), "k");
    }
}
