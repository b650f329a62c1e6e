// The command layer on a small drawn net: which commands are available,
// stepping findings with the arrow keys, removing tables, setting levels,
// discretizing, randomizing with remembered settings, the undo memory line,
// and the edits of a host's selection, each checked against its undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analyses/randomnets.h"
#include "analyses/sampler.h"
#include "editing/commands.h"
#include "editing/tablefills.h"
#include "editing/undo.h"
#include "foundation/random.h"
#include "model/discretizer.h"
#include "model/inferhooks.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/command_net.h"
#include "visual/vncommands.h"
#include "visual/vnsteps.h"

namespace {

class VnCommandsTest : public CommandNetTest {
protected:
    // Every node gets a uniform table; the net is compiled.
    void Compile() {
        UniformizeNodesProbs(net->nodes);
        CompileNet_bn(net);
        ASSERT_GT(net->junc_step, 0);
    }
    // Questions are put and answered from `answers`.
    void Answer(const std::string& answers) {
        ScreenOn();
        ASSERT_TRUE(feed.feed(answers));
    }
    bool HasReport(int number) { return LatestReport(FALSE_ALERT_ERR, number) != nullptr; }
};

// ---- Which commands are available ----

TEST_F(VnCommandsTest, MenuOptionsFollowTheNetAndSelection) {
    bool3 enabled = -1, marked = -1;
    char* text = nullptr;
    char buffer[8] = "keep";
    EXPECT_FALSE(SetMenuOptionsBN(12345, *vn, enabled, marked, text, buffer));
    EXPECT_EQ(enabled, -1);
    struct Case {
        const char* what;
        int code;
        bool enabled;
    };
    const Case plain[] = {
        {"always", 204, true},         {"has nodes", 3150, true},     {"no finding", 620, false},
        {"nothing selected", 1600, false}, {"no link selected", 1450, false}, {"some table", 2120, false},
        {"uncompiled", 650, true},     {"not compiled", 2170, false}, {"disconnect tool", 1430, true},
    };
    for (const Case& c : plain) {
        enabled = -1;
        ASSERT_TRUE(SetMenuOptionsBN(c.code, *vn, enabled, marked, text, buffer)) << c.what;
        EXPECT_EQ(enabled, c.enabled ? 1 : 0) << c.what;
    }
    EXPECT_EQ(text, nullptr);
    EXPECT_STREQ(buffer, "keep");

    Select({va});
    UniformizeNodesProbs(List({a}));
    Compile();
    EnterFinding_bn((node_bn*)a, 1);
    const Case after[] = {
        {"finding", 620, true},   {"selected", 1600, true},  {"selected link or node", 1450, true},
        {"a table", 2120, true},  {"compiled", 650, false},  {"step above 0", 2170, true},
    };
    for (const Case& c : after) {
        ASSERT_TRUE(SetMenuOptionsBN(c.code, *vn, enabled, marked, text, buffer)) << c.what;
        EXPECT_EQ(enabled, c.enabled ? 1 : 0) << c.what;
    }
    ASSERT_TRUE(SetMenuOptionsBN(600, *vn, enabled, marked, text, buffer));
    EXPECT_EQ(marked, net->autoupdate ? 1 : 0);
}

TEST_F(VnCommandsTest, MenuOptionsOnAnEmptyNetAndWithoutModelNet) {
    Bnet_bn* empty = new Bnet_bn("Empty", env);
    Vnet_hv* evn = AddVnet(empty);
    bool3 enabled = -1, marked = -1;
    char* text = nullptr;
    ASSERT_TRUE(SetMenuOptionsBN(650, *evn, enabled, marked, text, nullptr));
    EXPECT_EQ(enabled, 0);
    ASSERT_TRUE(SetMenuOptionsBN(3150, *evn, enabled, marked, text, nullptr));
    EXPECT_EQ(enabled, 0);
    delete empty;

    Vnet_hv loose(nullptr, NewCopy("Loose"));
    enabled = -1;
    EXPECT_FALSE(SetMenuOptionsBN(204, loose, enabled, marked, text, nullptr));
    EXPECT_EQ(enabled, -1);
}

// ---- Findings stepped by arrow keys ----

TEST_F(VnCommandsTest, BumpFindingStepsAndToggles) {
    Compile();
    ASSERT_EQ(c->getNumStates(), 3);
    EXPECT_FALSE(BumpFinding(*vn, DOWN_ARROW_KEY));   // no finding operation yet
    c->enterFinding(2, false, REGULAR_CHECK);
    ASSERT_TRUE(BumpFinding(*vn, DOWN_ARROW_KEY));
    EXPECT_EQ(c->finding.state, 0);
    ASSERT_TRUE(BumpFinding(*vn, UP_ARROW_KEY));
    EXPECT_EQ(c->finding.state, 2);
    ASSERT_TRUE(BumpFinding(*vn, UP_ARROW_KEY));
    EXPECT_EQ(c->finding.state, 1);
    ASSERT_TRUE(BumpFinding(*vn, LEFT_ARROW_KEY));
    EXPECT_FALSE(c->hasFinding());
    EXPECT_FALSE(BumpFinding(*vn, UP_ARROW_KEY));   // nothing to step
    ASSERT_TRUE(BumpFinding(*vn, RIGHT_ARROW_KEY));
    EXPECT_EQ(c->finding.state, 1);
    EXPECT_FALSE(BumpFinding(*vn, 99));
}

TEST_F(VnCommandsTest, BumpFindingRestoresOnlyOnTheNodeItWasTakenFrom) {
    Compile();
    c->enterFinding(1, false, REGULAR_CHECK);
    ASSERT_TRUE(BumpFinding(*vn, LEFT_ARROW_KEY));   // C's state 1 remembered
    a->enterFinding(0, false, REGULAR_CHECK);
    a->retractFindings();
    EXPECT_FALSE(BumpFinding(*vn, LEFT_ARROW_KEY));   // A has no finding, and the memory is C's
    EXPECT_FALSE(a->hasFinding());
    c->enterFinding(0, false, REGULAR_CHECK);
    c->retractFindings();
    ASSERT_TRUE(BumpFinding(*vn, LEFT_ARROW_KEY));   // C's memory was kept for C
    EXPECT_EQ(c->finding.state, 1);
    c->retractFindings();
    EXPECT_FALSE(BumpFinding(*vn, LEFT_ARROW_KEY));   // and then spent
}

TEST_F(VnCommandsTest, BumpFindingNeedsACompiledNet) {
    UniformizeNodesProbs(net->nodes);
    c->enterFinding(1, false, REGULAR_CHECK);
    EXPECT_FALSE(BumpFinding(*vn, DOWN_ARROW_KEY));
    EXPECT_EQ(c->finding.state, 1);
}

// ---- Tables ----

TEST_F(VnCommandsTest, RemoveRelnWithoutSelectionCountsNodesWithTablesAndUndoes) {
    UniformizeNodesProbs(List({a, c, d}));
    const std::string before = Text();
    ScreenOn();
    StartOutput();
    RemoveRelnRN(*vn);
    EXPECT_EQ(Output(), "The tables of 3 nodes were removed.\n");
    for (Bnode_bn* nd : {a, b, c, d, e}) EXPECT_FALSE(nd->rel.hasCPT()) << nd->getName();
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);

    Select({vb, vc});
    StartOutput();
    RemoveRelnRN(*vn);
    EXPECT_EQ(Output(), "The tables of 1 nodes were removed.\n");
    EXPECT_TRUE(a->rel.hasCPT());
}

TEST_F(VnCommandsTest, RandomizeWithoutAskingRepeatsTheLastAnswers) {
    Answer("3\n4\n");   // Sharp, sharpness 4
    net->setRand(NewRandGen("17", env, false), true);
    RandomizeProbsRN(*vn, true);
    int method = -1;
    double param = -1;
    GetRandomizeSettings_vn(method, param);
    EXPECT_EQ(method, 2);
    EXPECT_EQ(param, 4);
    // Each run stamps the nodes it changed with the second it ran in.
    const std::string asked = Unstamped(Text());

    // The same generator state without asking gives the same tables, and
    // so does the table operation called directly with Sharp 4.
    UndoLastOper(net, false);
    net->setRand(NewRandGen("17", env, false), true);
    RandomizeProbsRN(*vn, false);
    EXPECT_EQ(Unstamped(Text()), asked);
    UndoLastOper(net, false);
    net->setRand(NewRandGen("17", env, false), true);
    RandomizeNodesRelns(net->nodes, (RandomizeMethodEN)2, 4, *net->randGen);
    EXPECT_EQ(Unstamped(Text()), asked);
    for (Bnode_bn* nd : net->nodes) {
        const int states = nd->getNumStates(), rows = nd->rel.probs->numEntries / states;
        for (int r = 0; r < rows; ++r) {
            double sum = 0;
            for (int s = 0; s < states; ++s) sum += nd->rel.probs->data[r * states + s];
            EXPECT_NEAR(sum, 1, 1e-6) << nd->getName();
        }
    }
}

TEST_F(VnCommandsTest, RandomizeCancelAndMethodChangeResetTheParameter) {
    Answer("3\n4\n5\n");   // Sharp 4, then Cancel
    RandomizeProbsRN(*vn, true);
    const std::string before = Text();
    RandomizeProbsRN(*vn, true);
    EXPECT_EQ(Text(), before);
    int method = -1;
    double param = -1;
    GetRandomizeSettings_vn(method, param);
    EXPECT_EQ(method, 2);
    Answer("2\n\n");   // Diffuse: the parameter starts again from 0
    RandomizeProbsRN(*vn, true);
    GetRandomizeSettings_vn(method, param);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(param, 0);
}

// ---- Levels and discretizing ----

TEST_F(VnCommandsTest, ThresholdsNeedTwoNumbersAndKeepTheStateCount) {
    Bnode_bn* x = net->newNode("X", 0);
    const double initial[] = {0, 1, 2};
    SetNodeLevels_bn((node_bn*)x, 2, initial);
    ASSERT_EQ(x->getNumStates(), 2);
    VnodeList_hv list = Vlist({GetVnodeMake(*x, vn, true)});
    ClearErrors_ihv(*env, XXX_ERR, false);
    Answer("3\n");
    SetNodeLevelsRN(list, false);
    EXPECT_TRUE(HasReport(-2871));
    EXPECT_EQ(x->var.getLevels()[2], 2);

    const std::string before = Text();
    Answer("0, 5, 10\n");
    SetNodeLevelsRN(list, false);
    ASSERT_EQ(x->getNumStates(), 2);
    EXPECT_EQ(x->var.getLevels()[1], 5);
    EXPECT_EQ(x->var.getLevels()[2], 10);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);

    Answer("0, 1, 2, 3\n");   // one more threshold, one more state
    SetNodeLevelsRN(list, false);
    EXPECT_EQ(x->getNumStates(), 3);
}

TEST_F(VnCommandsTest, LevelsRefusedLeaveTheNodesAlone) {
    struct Case {
        const char* what;
        bool discrete;
        std::string answer;
    } cases[] = {
        {"unordered thresholds", false, "3, 1, 2\n"},
        {"not numbers", false, "a, b\n"},
        {"UTF-16 marker", true, "\xFF\xFE" "1, 2\n"},
        {"cancelled", true, ""},
        {"one huge number", false, std::string(60000, '7') + "\n"},
    };
    Bnode_bn* x = net->newNode("X", 0);
    const double initial[] = {0, 1, 2};
    SetNodeLevels_bn((node_bn*)x, 2, initial);
    VnodeList_hv conts = Vlist({GetVnodeMake(*x, vn, true)});
    VnodeList_hv discs = Vlist({va});
    for (const Case& k : cases) {
        const std::string before = Text();
        Answer(k.answer);
        StartOutput();
        SetNodeLevelsRN(k.discrete ? discs : conts, k.discrete);
        Output();
        EXPECT_EQ(Text(), before) << k.what;
    }
}

TEST_F(VnCommandsTest, LevelsWithoutSuitableNodesWarn) {
    Answer("1, 2\n");
    SetNodeLevelsRN(Vlist({va, vb}), false);   // both discrete: no thresholds to set
    EXPECT_TRUE(HasReport(-2870));
    EXPECT_EQ(feed.rest(), "1, 2\n");   // nothing was asked
}

TEST_F(VnCommandsTest, StateNumbersForSeveralNodesAndTheSummary) {
    const std::string before = Text();
    Answer("1, 2\n");
    StartOutput();
    SetNodeLevelsRN(Vlist({va, vb, vc}), true);
    Output();
    // C had 3 states: the two values give it two.
    for (Bnode_bn* nd : {a, b, c}) {
        ASSERT_EQ(nd->getNumStates(), 2) << nd->getName();
        ASSERT_NE(nd->var.getLevels(), nullptr);
        EXPECT_EQ(nd->var.getLevels()[1], 2) << nd->getName();
    }
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    ASSERT_TRUE(RedoLastOper(net, false));
    StartOutput();
    Answer("1, 2\n");   // the shared values are the default; the same again
    SetNodeLevelsRN(Vlist({va, vb, vc}), true);
    const std::string out = Output();
    EXPECT_NE(out.find("(1, 2)"), std::string::npos) << out;
    EXPECT_NE(out.find("State numeric values were changed in 3 discrete nodes (0 changed number of states), out of 3 "
                       "nodes selected.\n"),
              std::string::npos)
        << out;
}

TEST_F(VnCommandsTest, DiscretizingDiscreteNodes) {
    Select({vc});
    DiscretizeNodesRN(*vn);
    EXPECT_TRUE(HasReport(-2709));
    EXPECT_FALSE(HasReport(-2883));
    ClearErrors_ihv(*env, XXX_ERR, false);
    Select({va, vc});
    DiscretizeNodesRN(*vn);
    EXPECT_TRUE(HasReport(-2709));
    EXPECT_TRUE(HasReport(-2883));
}

// New thresholds, or discretizing, that give a node many states make it
// grow and enlarge the drawing; undo gives the drawing its size back with
// the rest (the net written is the one before, byte for byte), and redo
// the enlarged one.
TEST_F(VnCommandsTest, UndoOfStatesThatGrowTheDrawingGivesItsSizeBack) {
    std::string thresholds = "1";
    for (int i = 0; i < 47; ++i) thresholds += ", *";
    struct Case {
        const char* what;
        std::string answer;
        bool discretize;
    } cases[] = {
        {"thresholds", thresholds + "\n", false},
        {"discretizing", "100\n0\n", true},   // a hundred states, no rounding
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bnode_bn* x = net->newNode(k.discretize ? "Y" : "X", 0);
        const double initial[] = {0, 1, 2};
        SetNodeLevels_bn((node_bn*)x, 2, initial);
        Vnode_hv* vx = GetVnodeMake(*x, vn, true);
        if (k.discretize) {
            x->discretizer = new Discretizer(x->var);
            for (int i = 0; i < 1000; ++i) x->discretizer->addEntry(2.5 * i);
        }
        const std::string before = Text();
        const rect_hv size = vn->bounds;
        Answer(k.answer);
        if (k.discretize) {
            Select({vx});
            DiscretizeNodesRN(*vn);
            vn->deselectAll();
        } else {
            SetNodeLevelsRN(Vlist({vx}), false);
        }
        ASSERT_GT(x->getNumStates(), 40);
        ASSERT_GT(vn->bounds.bottom, size.bottom);
        const std::string changed = Text();
        ASSERT_TRUE(UndoLastOper(net, false));
        EXPECT_EQ(Text(), before);
        ASSERT_TRUE(RedoLastOper(net, false));
        EXPECT_EQ(Text(), changed);
    }
}

// ---- Undo memory ----

TEST_F(VnCommandsTest, UndoMemoryPrintedOnlyWhenItChanged) {
    UniformizeNodesProbs(List({a}));
    ScreenOn();
    StartOutput();
    DisplayUndoMemory(*vn);
    DisplayUndoMemory(*vn);
    const std::string twice = Output();
    EXPECT_EQ(twice.find("Memory consumed by 'undo' info = "), 0u) << twice;
    EXPECT_EQ(twice.find("Memory consumed", 1), std::string::npos) << twice;
    EXPECT_NE(twice.find("Number actions = 1 / 100.\n"), std::string::npos) << twice;
    UniformizeNodesProbs(List({b}));
    StartOutput();
    DisplayUndoMemory(*vn);
    EXPECT_NE(Output().find("Number actions = 2 / 100.\n"), std::string::npos);
}

// ---- Edits of the selection, each against its undo ----

TEST_F(VnCommandsTest, SelectionEditsUndoToTheSameNet) {
    struct Case {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"delete nodes", [&] { Select({vc}); vn->deleteSelection(); }},
        {"delete links", [&] {
             VnLinkSpecList_hv links;
             links.add(VnLinkSpec_hv{vc, 1});
             SelectJustLinks(*vn, links);
             vn->deleteSelection();
         }},
        {"reverse selected links", [&] {
             VnLinkSpecList_hv links;
             links.add(VnLinkSpec_hv{vd, 0});
             SelectJustLinks(*vn, links);
             ReverseSelected(*vn);
         }},
        {"reverse from nodes", [&] { Select({va}); ReverseSelected(*vn); }},
        {"disconnect nodes", [&] { Select({vc}); vn->disconnectSelection(); }},
        {"add group links", [&] { Select({va, vb}); AddLink_vn(*va, *ve, true); }},
        {"add links to group", [&] { Select({vd, ve}); AddLink_vn(*va, *vd, true); }},
        {"switch parent", [&] { ReConnectLink_vn(*vc, 0, ve, nullptr); }},
        {"add node", [&] { vn->addNode(1, coord_hv(500, 500), true); }},
        {"kind of selected nodes", [&] { Select({va, vb}); ChangeSelectNodesKind(DECISION_NODE, *vn); }},
        {"split nodes", [&] { Select({vc}); SplitNodesRN(*vn); }},
        {"fade tables", [&] { FadeSoftenHardenCPTsRN(*vn, FADE_CPT_CMND); }},
        {"randomize tables", [&] { RandomizeProbsRN(*vn, false); }},
        {"remove tables", [&] { Select({vd}); RemoveRelnRN(*vn); }},
        {"reverse incoming", [&] { ReverseIncomingLinksRN(*vc); }},
        {"delete barren nodes", [&] { DelBarrenNodes(*vn); }},
        {"absorb selected", [&] { Select({ve}); AbsorbNodesRN(*vn); }},
    };
    UniformizeNodesProbs(net->nodes);
    for (const Case& k : cases) {
        vn->deselectAll();
        const auto written = [&] { return Text(); };
        const std::string before = written();
        const int undos = net->undoer.undos.num();
        k.edit();
        EXPECT_NE(written(), before) << k.what;
        EXPECT_EQ(net->undoer.undos.num(), undos + 1) << k.what;
        ASSERT_TRUE(UndoLastOper(net, false)) << k.what;
        EXPECT_EQ(written(), before) << k.what;
        ASSERT_TRUE(RedoLastOper(net, false)) << k.what;
        ASSERT_TRUE(UndoLastOper(net, false)) << k.what;
        EXPECT_EQ(written(), before) << k.what;
    }
}

// Changing the kind of several selected nodes updates a net that updates
// automatically once, at the end, not after each node on kinds half
// changed; the net is then up to date.
// The update checks that found the net updating automatically, counted
// when called from outside a check (compiling in a check checks again).
int AutoUpdateChecks = 0, AutoUpdateDepth = 0;
rept_hv* (*RealAutoUpdateCheck)(Bnet_bn*, bool3) = nullptr;
rept_hv* CountingAutoUpdateCheck(Bnet_bn* n, bool3 ask) {
    if (n && n->autoupdate && AutoUpdateDepth == 0) ++AutoUpdateChecks;
    ++AutoUpdateDepth;
    rept_hv* r = RealAutoUpdateCheck(n, ask);
    --AutoUpdateDepth;
    return r;
}

TEST_F(VnCommandsTest, KindOfSelectedNodesUpdatesOnceAtTheEnd) {
    Compile();
    net->autocompile = true;
    ASSERT_EQ(SetNetAutoUpdate_bn(net, 256), 256);
    Select({va, vb, vd});
    RealAutoUpdateCheck = InferHooks.checkAutoUpdating;
    InferHooks.checkAutoUpdating = &CountingAutoUpdateCheck;
    AutoUpdateChecks = 0;
    ChangeSelectNodesKind(DECISION_NODE, *vn);
    const int toDecisions = AutoUpdateChecks;
    AutoUpdateChecks = 0;
    ChangeSelectNodesKind(NATURE_NODE, *vn);
    const int back = AutoUpdateChecks;
    InferHooks.checkAutoUpdating = RealAutoUpdateCheck;
    EXPECT_EQ(toDecisions, 1);
    EXPECT_EQ(back, 1);
    for (Bnode_bn* nd : {a, b, d}) EXPECT_EQ(nd->kind, NATURE_NODE) << nd->getName();
    EXPECT_TRUE(net->autoupdate);
    EXPECT_GE(net->junc_step, JS_EVIDENCE) << "compiled and updated at the end";
    EXPECT_TRUE(c->beliefsValid) << LastErrorMesg();
}

TEST_F(VnCommandsTest, DeletingNodesKeepsTheirOutgoingLinksSelectedAsStubs) {
    Select({vc});
    EXPECT_EQ(vn->deleteSelection(), 0);
    EXPECT_EQ(vn->selectnodes.num(), 0);
    ASSERT_EQ(vn->selectlinks.num(), 1);
    EXPECT_EQ(vn->selectlinks[0].node, vd);
    EXPECT_TRUE(d->preds[0]->isStub());
}

TEST_F(VnCommandsTest, ReconnectingUndoesADisconnection) {
    const std::string before = Text();
    Select({vc, vd});
    vn->disconnectSelection();
    EXPECT_EQ(vn->selectnodes.num(), 2);   // the selection stays
    EXPECT_TRUE(c->preds[0]->isStub());
    vn->reconnectSelection();
    EXPECT_EQ(c->preds[0], a);
    EXPECT_EQ(d->preds[0], c);
}

TEST_F(VnCommandsTest, AddNodeChecksTheKindAndSelects) {
    EXPECT_NE(FailureText([&] { vn->addNode(10, coord_hv(50, 50), false); }).find("0 <= vkind"), std::string::npos);
    Select({va});
    Vnode_hv* v = vn->addNode(1, coord_hv(600, 300), true);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(vn->selectnodes.num(), 1);
    EXPECT_EQ(vn->selectnodes[0], v);
    EXPECT_EQ(v->centre.x, 600);
    EXPECT_EQ(v->centre.y, 300);
}

TEST_F(VnCommandsTest, DeleteLinksRefusesWhileNodesAreSelected) {
    Select({va});
    VnLinkSpecList_hv links;
    links.add(VnLinkSpec_hv{vc, 0});
    EXPECT_NE(FailureText([&] { DeleteVLinks(links); }).find("vn.getSelectedNodes().isEmpty()"), std::string::npos);
    EXPECT_EQ(c->preds.num(), 2);
    VnodeList_hv none;
    DeleteVnodes(none);   // nothing for an empty list
    EXPECT_EQ(net->nodes.num(), 5);
}

// ---- Link delays ----

TEST_F(VnCommandsTest, DelayQuestionNeedsANumberAndKeepsTheDelayWithoutInput) {
    VnLinkSpecList_hv links;
    links.add(VnLinkSpec_hv{vc, 0});
    SelectJustLinks(*vn, links);
    const std::string before = Text();
    EXPECT_EQ(DelaySelectLinks_vn(*vn), 0);   // no user input: the delay stays
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(vn->selectlinks.num(), 0);
    links.add(VnLinkSpec_hv{vc, 0});
    SelectJustLinks(*vn, links);
    Answer("1 < 2\n");   // a truth value
    StartOutput();
    const int r = DelaySelectLinks_vn(*vn);
    Output();
    EXPECT_EQ(r, -3);
    EXPECT_NE(Mesg(LatestReport(FALSE_ALERT_ERR, -2321)).find("but this gives a"), std::string::npos);
    EXPECT_EQ(vn->selectlinks.num(), 1);   // kept after a failure
    EXPECT_EQ(Text(), before);
}

TEST_F(VnCommandsTest, DelaySetOnSelectedLinksWithOneUndo) {
    const std::string before = Text();
    VnLinkSpecList_hv links;
    links.add(VnLinkSpec_hv{vc, 0});
    links.add(VnLinkSpec_hv{vc, 1});
    SelectJustLinks(*vn, links);
    Answer("3\n");
    StartOutput();
    EXPECT_EQ(DelaySelectLinks_vn(*vn), 0);
    Output();
    EXPECT_EQ(vn->selectlinks.num(), 0);
    ASSERT_NE(c->delays, nullptr);
    EXPECT_EQ(c->delays[0], 3);
    EXPECT_EQ(c->delays[1], 3);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(DelaySelectLinks_vn(*vn), 0);   // no links selected
}

}  // namespace

namespace {

TEST_F(VnCommandsTest, PasswordAskedSetAndRemoved) {
    SetVnetPasswordAsk(*vn);   // no user input: nothing changes
    EXPECT_EQ(net->password, nullptr);
    Answer("correct horse battery\n");
    StartOutput();
    SetVnetPasswordAsk(*vn);
    Output();
    EXPECT_NE(net->password, nullptr);
    Answer("");   // cancelled: the password stays
    StartOutput();
    SetVnetPasswordAsk(*vn);
    Output();
    EXPECT_NE(net->password, nullptr);
    Answer("x\b\n");   // the default row of 'o's rubbed out: an empty text
    StartOutput();
    SetVnetPasswordAsk(*vn);
    Output();
    EXPECT_EQ(net->password, nullptr);
}

}  // namespace

namespace {

TEST_F(VnCommandsTest, EquationCommandsWithoutEquationsSayWhich) {
    struct Case {
        const char* what;
        bool selected;
        void (*command)(Vnet_hv&);
        int number;
    } cases[] = {
        {"decompose, all", false, DecomposeEqnRN, -2306},
        {"decompose, selected", true, DecomposeEqnRN, -2305},
        {"tables, all", false, EqnsToProbsRN, -2304},
        {"tables, selected", true, EqnsToProbsRN, -2303},
    };
    for (const Case& k : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (k.selected) Select({va});
        else vn->deselectAll();
        const std::string before = Text();
        k.command(*vn);
        EXPECT_TRUE(HasReport(k.number)) << k.what;
        EXPECT_EQ(Text(), before) << k.what;
    }
    EXPECT_EQ(Mesg(LatestReport(FALSE_ALERT_ERR, -2303)), "none of the selected >-node-s have equations");
}

TEST_F(VnCommandsTest, FileQuestionsWithoutAnAnswer) {
    const std::string before = Text();
    EXPECT_EQ(ThrownReport([&] { RunLearningScriptRN(*vn); }), Abort_rept_hv);
    BuildTablesUsingOtherNetRN(*vn);   // no net named: nothing happens
    EXPECT_EQ(Text(), before);
    // A directory named as the script is refused by the reading, not run.
    Answer("/tmp\n");
    StartOutput();
    EXPECT_NE(ThrownReport([&] { RunLearningScriptRN(*vn); }), nullptr);
    Output();
    EXPECT_EQ(Text(), before);
}

// The net named in answer is read from its file and gives the selected node
// its table; the reading reaches the file formats through the hook they
// register at start-up.
TEST_F(VnCommandsTest, TablesBuiltFromANetReadFromAFile) {
    const std::string path = testing::TempDir() + "vncommands_source.dne";
    {
        Bnet_bn* source = new Bnet_bn("Source", env);
        Bnode_bn* sa = source->newNode("A", 2);
        const float probs[2] = {0.25f, 0.75f};
        SetNodeProbs_bn(sa, nullptr, probs);
        stream_hv* file = NewFileStream_hv(path.c_str(), env, nullptr);
        WriteNet_bn(source, file);
        DeleteStream_hv(file);
        delete source;
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    UniformizeNodesProbs(List({a}));
    const std::string before = Text();
    Select({va});
    Answer(path + "\n");
    StartOutput();
    BuildTablesUsingOtherNetRN(*vn);
    Output();
    const float* got = GetNodeProbs_bn(a, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_NEAR(got[0], 0.25f, 1e-6);
    EXPECT_NEAR(got[1], 0.75f, 1e-6);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    std::remove(path.c_str());
}

TEST_F(VnCommandsTest, SamplingUpdateDrawsAThousandAtFirst) {
    UniformizeNodesProbs(net->nodes);
    EXPECT_EQ(net->sampler, nullptr);
    SamplingUpdateNetRN(*vn);
    ASSERT_NE(net->sampler, nullptr);
    EXPECT_EQ(GetNumSamples(net->sampler), 1000);
    // Uniform tables: every belief is 1 / states; a thousand samples come
    // within a few deviations of it.
    for (Bnode_bn* nd : net->nodes) {
        ASSERT_NE(nd->beliefs, nullptr) << nd->getName();
        for (int s = 0; s < nd->getNumStates(); ++s)
            EXPECT_NEAR(nd->beliefs[s], 1.0 / nd->getNumStates(), 0.08) << nd->getName();
    }
}

}  // namespace

namespace {

TEST_F(VnCommandsTest, SelectBarrensReplacesTheSelection) {
    UniformizeNodesProbs(net->nodes);
    d->enterFinding(0, false, REGULAR_CHECK);
    // A, B and C lead to the finding at D; only E is barren.
    SelectBarrens(*vn);
    ASSERT_EQ(vn->selectnodes.num(), 1);
    EXPECT_EQ(vn->selectnodes[0], ve);
    // With a selection, only its nodes are looked at.
    Select({va, vb});
    SelectBarrens(*vn);
    EXPECT_EQ(vn->selectnodes.num(), 0);
    Select({vc, ve, va});
    SelectBarrens(*vn);
    ASSERT_EQ(vn->selectnodes.num(), 1);
    EXPECT_EQ(vn->selectnodes[0], ve);
}

}  // namespace

namespace {

TEST_F(VnCommandsTest, LearningAndCaseCommandsWithoutUserInputChangeNothing) {
    UniformizeNodesProbs(net->nodes);
    const std::string before = Text();
    struct Case {
        const char* what;
        std::function<void()> command;
    } cases[] = {
        {"complete learning", [&] { LearnCompleteRN(*vn); }},
        {"nodes from a case file", [&] { AddNodesFromCaseFileRN(*vn); }},
        {"read a case", [&] { GetVnetCase(*vn, false, false); }},
        {"discretize", [&] { Select({va}); DiscretizeNodesRN(*vn); vn->deselectAll(); }},
    };
    for (const Case& k : cases) {
        ThrownReport(k.command);
        EXPECT_EQ(Text(), before) << k.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

TEST_F(VnCommandsTest, LearningFromTheCaseAsksTheDegree) {
    // Compiled with beliefs brought up to date: learning updates them, and
    // undo of the learning gives the tables back, not the belief state.
    Compile();
    a->enterFinding(1, false, REGULAR_CHECK);
    UpdateNetRN(*vn);
    Select({va});
    const std::string before = Text();
    Answer("");   // the degree question cancelled: nothing is learned
    StartOutput();
    IncorpCaseRN(*vn);
    Output();
    EXPECT_EQ(Text(), before);
    // A's CPT has no experience: the confidence in it is asked too.  Left
    // unanswered, the call fails and changes nothing.
    Answer("2\n");
    StartOutput();
    IncorpCaseRN(*vn);
    Output();
    EXPECT_EQ(Text(), before);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Answer("2\n1\n");
    StartOutput();
    IncorpCaseRN(*vn);
    Output();
    EXPECT_NE(Text(), before);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
}

}  // namespace
