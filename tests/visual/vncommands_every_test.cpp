// Every command of the command layer run once on the small drawn net, as a
// host runs it (by its menu code where it has one), against two checks:
// - what it did is what the library's own operation does when called
//   directly on the same nodes (the net written out, and what the command
//   changes beyond the file: beliefs, flags, the selection, reports);
// - one undo gives back the net written before, byte for byte (redo the
//   net after), or, for a command that records no step, the net is as it
//   was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/absorb.h"
#include "analyses/barren.h"
#include "analyses/fading.h"
#include "analyses/forwardsample.h"
#include "analyses/othernet.h"
#include "analyses/randomnets.h"
#include "analyses/reversal.h"
#include "analyses/sampler.h"
#include "cases/casesconsole.h"
#include "crypto/passwordkey.h"
#include "editing/autoupdate.h"
#include "editing/commands.h"
#include "editing/delays.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "editing/nodedelete.h"
#include "editing/tablefills.h"
#include "editing/undo.h"
#include "equations/exprparse.h"
#include "equations/noisymax.h"
#include "formats/askpassword.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/impossible.h"
#include "inference/junctree.h"
#include "learning/learncontrol.h"
#include "learning/learnruns.h"
#include "learning/nodesfromcases.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/discretizer.h"
#include "model/exprn.h"
#include "support/command_net.h"
#include "visual/vncommands.h"
#include "visual/vnedit.h"
#include "visual/vnsteps.h"

namespace {

// Runs a table of commands against a drawn net and compares each with a direct library call. A
// table row holds small steps that take the fixture, so the same row can prepare the net, make the
// selection, run the command and run the direct call. The test body writes the net before and
// after, uses the row's undo kind to choose how the net gets back to its start, then repeats the
// run with the direct step and compares the written nets and the probe's text. Both runs pass
// through one routine that remakes the selection, seed, console answers and report list, so a
// difference comes from the operation. A second test checks that menu codes not on offer change
// nothing.
class EveryCommandTest;
using Step = std::function<void(EveryCommandTest&)>;
using Probe = std::function<std::string(EveryCommandTest&)>;

// Chooses the branch of the test that follows the command's run. With the first and last kinds the
// net is undone to its start before the direct run; with the two kinds that record no step the
// direct run starts from whatever the command left, unless the row has a reset.
enum UndoKind {
    ONE_STEP,    // one undo step takes the whole command back
    NO_STEP,     // records no step; the file may show new beliefs
    UNCHANGED,   // records no step and leaves the net's file as it was
    STEPS,       // a run of several operations, each its own step: undone
                 // one by one back to the net before
};

// One row of the table, filled by position in the order of the fields below, so a new field
// belongs at the end with a default or every row shifts. A null setup, select, probe or reset is
// skipped; command and direct are called without a test for null and must be given.
struct CommandCase {
    const char* name;
    Step setup;          // the net the command needs (not undone)
    Step select;         // the selection, made again before each run
    Step command;        // the command as a host runs it
    Step direct;         // the library's operation doing the same
    UndoKind undo;
    // Each newline ends one answer, so an entry of "20\n0.25\n" answers two questions in that
    // order. An empty string opens no feed at all.
    std::string answers = "";   // console answers, given to both runs
    // Its text is taken before the command, after it and after the direct call. It must differ
    // between the first two when the written net does not, since otherwise the row counts as
    // having done nothing.
    Probe probe = nullptr;      // what the command does beyond the file
    Step reset = nullptr;       // between the runs, for a command without undo
    // A redone reversal may write the nodes in another order (a known
    // limit): then the net redone is compared line by line, in any order.
    bool redoReorders = false;
};

// The steps in the table are lambdas outside the class, so what they touch must be public; the
// using-declarations below republish the inherited members for them. WithParamInterface hands the
// current row to GetParam.
class EveryCommandTest : public CommandNetTest, public testing::WithParamInterface<CommandCase> {
public:
    using DrawnNetTest::a;
    using DrawnNetTest::b;
    using DrawnNetTest::c;
    using DrawnNetTest::d;
    using DrawnNetTest::e;
    using DrawnNetTest::env;
    using DrawnNetTest::net;
    using DrawnNetTest::va;
    using DrawnNetTest::vb;
    using DrawnNetTest::vc;
    using DrawnNetTest::vd;
    using DrawnNetTest::ve;
    using DrawnNetTest::vn;
    using DrawnNetTest::Place;
    using DrawnNetTest::ScreenOn;
    using DrawnNetTest::Text;
    using DrawnNetTest::Vlist;
    using CommandNetTest::Select;

    // Removes the files made through TempFile. A file written by a command itself is not in that
    // list and has to be removed by its own row.
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        CommandNetTest::TearDown();
    }

    // Runs the command of that menu code; it must be available (checked
    // after the run, outside the capture of what it prints).
    void Do(int code) {
        if (!DoCommandRN(code, *vn)) refused = code;
    }
    // For commands that act on a node the host picked: the node goes along with the code, and
    // nothing need be selected.
    void Do(int code, Vnode_hv* node) {
        if (!DoCommandRN(code, *vn, node)) refused = code;
    }
    // Zero means every code was accepted, otherwise it holds the last one refused. The test reads
    // it after the command's run; direct steps call the library without menu codes and leave it
    // alone.
    int refused = 0;
    // A check inside a run, whose output is captured: reported after it.
    void Check(bool ok, const char* what) {
        if (!ok) failed += std::string(what) + "; ";
    }
    std::string failed;
    // A link is named by its child and its position among the child's parents: child C with i = 1
    // is the link from B to C.
    void SelectLink(Vnode_hv* child, int i) {
        VnLinkSpecList_hv links;
        links.add(VnLinkSpec_hv{child, i});
        SelectJustLinks(*vn, links);
    }
    // Run calls this before every step, so a command that draws random numbers and its direct
    // counterpart begin at the same point of the same sequence and can be compared exactly.
    void Seed() { net->setRand(NewRandGen("29", env, false), true); }
    // Gives every node a random table that is the same in each test, because the generator is
    // seeded first. Setting the undo limit to zero drops the recorded steps and the second call
    // lets new ones be recorded, so the counts in the test start from a clean list.
    void Tables() {
        Seed();
        RandomizeNodesRelns(net->nodes, (RandomizeMethodEN)1, 0.5, *net->randGen);
        net->undoer.setNumUndos(0, 0);   // the tables are the start, not a step
        net->undoer.setNumUndos(100, 0);
    }
    // The assertion leaves only this method when it fails; the test stops because it asks for
    // fatal failures once the setup has returned.
    void Compile() {
        CompileNet_bn(net);
        ASSERT_GT(net->junc_step, 0);
    }
    void Names(Bnode_bn* nd, const char* names) { SetNodeStateNames_bn((node_bn*)nd, names); }
    node_bn* N(Bnode_bn* nd) { return (node_bn*)nd; }
    // Builds a library list in the order given. The caller owns it and has to free it with
    // DeleteNodeList_bn, as the direct steps do.
    nodelist_bn* NodeList(std::initializer_list<Bnode_bn*> nodes) {
        nodelist_bn* list = NewNodeList2_bn(0, (net_bn*)net);
        for (Bnode_bn* nd : nodes) AddNodeToList_bn(N(nd), list, -10 /* at the end */);
        return list;
    }
    // The same experience in every row of the node's table.
    void Experience(Bnode_bn* nd, double x) {
        const int rows = nd->rel.numConfigs();
        // One slot more than there are parents, so that a node without parents still passes a
        // valid pointer.
        std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
        for (int r = 0; r < rows; ++r) {
            // Splits the row number into parent states, with the last parent changing fastest. For
            // C with two-state parents A and B, row 2 gives 2 % 2 = 0 for B and leaves 1 for A, so
            // the states are {1, 0}.
            for (int i = nd->preds.num() - 1, rest = r; i >= 0; --i) {
                const int n = nd->preds[i]->getNumStates();
                ps[(size_t)i] = rest % n;
                rest /= n;
            }
            SetNodeExperience_bn(N(nd), ps.data(), x);
        }
    }
    BndList_bn Targets() {
        BndList_bn out;
        GetTargetNodes_vn(*vn, out);
        return out;
    }
    // One line per node in the net's order. A node without beliefs yields just its name, so
    // beliefs appearing or vanishing also show up as a difference.
    std::string Beliefs() {
        std::ostringstream out;
        // More digits than the stream's default six, so that small differences in the numbers are
        // not rounded away.
        out.precision(9);
        for (Bnode_bn* nd : net->nodes) {
            out << nd->getName() << ':';
            for (int s = 0; nd->beliefs && s < nd->getNumStates(); ++s) out << ' ' << nd->beliefs[s];
            out << '\n';
        }
        return out.str();
    }
    // Selected nodes come first as names, then links as child and parent position: C with its
    // second link selected reads "C C/1 ". The order of selecting is kept, so two runs must also
    // select in the same order.
    std::string Selection() {
        std::string out;
        for (Vnode_hv* v : vn->selectnodes) out += std::string(v->node->getName()) + " ";
        for (const VnLinkSpec_hv& l : vn->selectlinks)
            out += std::string(l.node->node->getName()) + "/" + std::to_string(l.index) + " ";
        return out;
    }
    // The numbers of the reports left in the thread's list, oldest first.
    std::string Reports() {
        std::string out;
        // Each call is given the report found last and returns the one after it; null starts the
        // walk and null ends it.
        for (rept_hv* r = nullptr; (r = GetError_hv((environ_hv*)env, FALSE_ALERT_ERR, (report_hv*)r)) != nullptr;)
            out += std::to_string(ErrorNumber_hv((report_hv*)r)) + " ";
        return out;
    }
    std::string TempFile(const char* name, const std::string& contents) {
        const std::string path = testing::TempDir() + name;
        FILE* f = std::fopen(path.c_str(), "w");
        if (f) {
            std::fwrite(contents.data(), 1, contents.size(), f);
            std::fclose(f);
        }
        // Noted even if the file could not be opened; removing a file that does not exist does no
        // harm in TearDown.
        files.push_back(path);
        return path;
    }
    // A file that cannot be opened reads as empty text, which lets a probe run before the command
    // has written anything.
    std::string FileText(const std::string& path) {
        std::string out;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            for (int ch; (ch = std::getc(f)) != EOF;) out += (char)ch;
            std::fclose(f);
        }
        return out;
    }
    // Named states and a file of three cases over the five nodes.
    void LearningCases() {
        // The names have to match the words in the case file, and C needs a third name because it
        // has three states. The undo list is emptied afterwards so that naming does not count as a
        // step of the learning.
        for (Bnode_bn* nd : {a, b, d, e}) Names(nd, "s0,s1");
        Names(c, "s0,s1,s2");
        TempFile("every_cmd_learn.cas", "IDnum A B C D E\n1 s0 s1 s2 s0 s1\n2 s1 s1 s0 s0 s0\n3 s0 s0 s1 s1 s1\n");
        net->undoer.setNumUndos(0, 0);
        net->undoer.setNumUndos(100, 0);
    }
    // A decision net: E decides, U values E and D.
    void DecisionNet() {
        // The tables come first, while E is still a nature node; then E becomes a decision and U a
        // utility node. U has to be linked and valued before it is drawn and the undo list
        // emptied, so all of this belongs to the start.
        Tables();
        SetNodeKind_bn(N(e), DECISION_NODE);
        Bnode_bn* u = net->newNode("U", 0);
        SetNodeKind_bn(N(u), UTILITY_NODE);
        ASSERT_GE(AddLink_bn(N(e), N(u)), 0);
        ASSERT_GE(AddLink_bn(N(d), N(u)), 0);
        // Indexed with E, the first parent of U, as the high digit and D as the low one. Entry 2
        // gives {2 / 2, 2 % 2} = {1, 0}, so E in state 1 with D in state 0 is worth 0, while both
        // in state 0 are worth 10.
        const double utils[] = {10, -5, 0, 3};
        for (int i = 0; i < 4; ++i) {
            const int ps[] = {i / 2, i % 2};
            SetNodeFuncReal_bn(N(u), ps, utils[i]);
        }
        GetVnodeMake(*u, vn, true);
        net->undoer.setNumUndos(0, 0);
        net->undoer.setNumUndos(100, 0);
    }
    std::vector<std::string> files;

    // Runs one step under fixed conditions and keeps what it printed and reported. It is called
    // once for the command and once for the direct call. The order matters: the seed is set after
    // the selection is made, and old reports are cleared just before the step, so neither leaks
    // into the result. It reads the current row, so it works only in a parameterized test.
    void Run(const std::string& answers, const Step& step) {
        vn->deselectAll();
        const CommandCase& k = GetParam();
        if (k.select) k.select(*this);
        Seed();
        if (!answers.empty()) {
            // "%T" stands for the folder of the test's files.
            std::string text = answers;
            for (size_t at; (at = text.find("%T")) != std::string::npos;) text.replace(at, 2, testing::TempDir());
            // Turned on before the answers are fed, for the questions the step will ask. A row
            // without answers whose step prints to the console has to turn the screen on itself.
            ScreenOn();
            ASSERT_TRUE(feed.feed(text));
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        StartOutput();
        step(*this);
        printed = Output();
        // Closed after every run, so answers a step did not read cannot reach the next one. The
        // direct script run, for instance, never asks for the file it is given.
        feed.close();
        said.clear();
        // Kept as number and message, so that a failing row can show what the library said in its
        // trace.
        for (rept_hv* r = nullptr; (r = GetError_hv((environ_hv*)env, FALSE_ALERT_ERR, (report_hv*)r)) != nullptr;)
            said += std::to_string(ErrorNumber_hv((report_hv*)r)) + " " + ErrorMessage_hv((report_hv*)r) + "\n";
    }
    // The undo steps of every drawing of the net.
    int DrawingSteps() {
        // Drawings keep undo lists of their own beside the net's, and a learning run may add to
        // both. Empty places in the net's list of drawings count as nothing.
        int n = 0;
        for (Vnet_hv* v : net->vnets) n += v ? v->undos.num() : 0;
        return n;
    }
    std::string said;      // the reports the last run left
    std::string printed;   // what it printed
};

// Sorting makes two texts equal when they hold the same lines in any order. Repeated lines are
// kept, so a line written twice does not match one written once.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

// The net's file without the stamps, the beliefs and automatic compiling.
std::string Learned(const std::string& text) {
    // Works line by line: a line holding either of the two phrases is dropped whole, and the
    // others keep their order.
    std::istringstream in(Unstamped(text));
    std::string out, line;
    while (std::getline(in, line))
        if (line.find("belief = ") == std::string::npos && line.find("AutoCompile") == std::string::npos)
            out += line + "\n";
    return out;
}

// The lines of one text that the other lacks, both ways.
std::string Apart(const std::string& x, const std::string& y) {
    // Lines returns sorted lists, which set_difference requires. Repeats are counted: a line found
    // twice in one text and once in the other is listed once. The result serves only as a failure
    // message.
    std::vector<std::string> a = Lines(x), b = Lines(y), onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string out = "only in the first:\n";
    for (const std::string& l : onlyA) out += l + "\n";
    out += "only in the second:\n";
    for (const std::string& l : onlyB) out += l + "\n";
    return out;
}

TEST_P(EveryCommandTest, DoesWhatTheLibraryDoesAndUndoes) {
    const CommandCase& k = GetParam();
    if (k.setup) k.setup(*this);
    ASSERT_FALSE(HasFatalFailure());
    // Fixes the stamps before the first writing, so that the net after an undo can be compared
    // with it byte for byte, stamps included.
    StampLongAgo();
    const std::string before = Text();
    // The steps are counted as differences from here, since a setup may leave some behind, as the
    // undo memory row does on purpose.
    const int undos = net->undoer.undos.num();
    const int vnUndos = DrawingSteps();

    // Run clears the reports as well, but the probe is taken first, and one that lists reports
    // must not pick up those of the setup.
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string probeBefore = k.probe ? k.probe(*this) : "";
    Run(k.answers, k.command);
    // Attached to every failure from here to the end of the test, including those of the direct
    // run.
    SCOPED_TRACE("the command said:\n" + said);
    EXPECT_EQ(refused, 0) << "the command of this code was not available";
    EXPECT_EQ(failed, "");
    char label[COMMAND_LABEL_LEN] = "";
    SCOPED_TRACE("newest undo record: " + std::to_string(GetPrevOper(net, 0, label, nullptr)) + " " + label);
    // A run of steps is undone and redone before the net is written: writing
    // a compiled net that updates automatically turns on its automatic
    // compiling, after which each undo past the compile compiles again.
    int made = 0;
    // The steps have to be counted before any undo, because both lists shrink as the loop goes on.
    // Redoing the same number puts the finished result back for the writing below.
    if (k.undo == STEPS) {
        // The steps of the net and of its drawings, undone newest first.
        made = net->undoer.undos.num() - undos + DrawingSteps() - vnUndos;
        ASSERT_GT(net->undoer.undos.num(), undos);
        for (int i = 0; i < made; ++i) ASSERT_TRUE(UndoLastOper(net, false)) << i;
        EXPECT_EQ(net->undoer.undos.num(), undos);
        EXPECT_EQ(Text(), before);
        for (int i = 0; i < made; ++i) ASSERT_TRUE(RedoLastOper(net, false)) << i;
    }
    const std::string byCommand = Text();
    const std::string probeCommand = k.probe ? k.probe(*this) : "";
    if (k.undo == ONE_STEP) {
        // Without this a command that did nothing would pass whenever the direct call did nothing
        // either. The probe counts too, since some changes never reach the file.
        EXPECT_TRUE(byCommand != before || probeCommand != probeBefore) << "the command changed nothing";
        ASSERT_EQ(net->undoer.undos.num(), undos + 1);
        ASSERT_TRUE(UndoLastOper(net, false));
        EXPECT_EQ(Text(), before);
        if (k.probe) {
            EXPECT_EQ(k.probe(*this), probeBefore);
        }
        ASSERT_TRUE(RedoLastOper(net, false));
        if (k.redoReorders) {
            EXPECT_EQ(Lines(Text()), Lines(byCommand));
        } else {
            EXPECT_EQ(Text(), byCommand);
        }
        // A second undo, because the direct run below has to start from the same net as the
        // command did. It also shows that a redone step can be taken back again.
        ASSERT_TRUE(UndoLastOper(net, false));
        EXPECT_EQ(Text(), before);
    } else if (k.undo == STEPS) {
        EXPECT_NE(byCommand, before) << "the command changed nothing";
        // Back to the net before for the direct run; the writing above
        // turned on automatic compiling and put the nodes in the order of
        // the links learned, which undo does not take back.
        net->autocompile = false;
        for (int i = 0; i < made; ++i) ASSERT_TRUE(UndoLastOper(net, false)) << i;
        EXPECT_EQ(Lines(Text()), Lines(before));
    } else {
        EXPECT_TRUE(byCommand != before || probeCommand != probeBefore) << "the command did nothing";
        // Holds the command to recording nothing at all, even if it shows new beliefs or a new
        // selection.
        EXPECT_EQ(net->undoer.undos.num(), undos);
        if (k.undo == UNCHANGED) {
            EXPECT_EQ(byCommand, before);
        }
    }
    // Puts back by hand what undo cannot, so that the direct call has real work to do. Without it
    // the comparison could pass on results left over from the command.
    if (k.reset) k.reset(*this);

    // Only the result of this run is compared. Its undo steps are not counted, so a direct step
    // may take several library calls for what the command must record as one step.
    Run(k.answers, k.direct);
    SCOPED_TRACE("the direct call said:\n" + said);
    if (k.undo == STEPS) {
        // The redone run is not compiled again: its beliefs and automatic
        // compiling are left out, the learned net compared.
        EXPECT_EQ(Lines(Learned(Text())), Lines(Learned(byCommand))) << Apart(Text(), byCommand);
    } else {
        // Stamps are left out here, unlike in the undo checks, because the direct run edits the
        // net anew.
        EXPECT_EQ(Unstamped(Text()), Unstamped(byCommand));
    }
    if (k.probe) {
        EXPECT_EQ(k.probe(*this), probeCommand);
    }
}

const CommandCase Cases[] = {
    // ---- Inference ----
    {"UpdateNet",
     [](EveryCommandTest& t) {   // compiled, the beliefs not yet brought up to date
         t.Tables();
         // Automatic updating is switched off before the finding is entered, so the updating is
         // left for the command to do.
         SetNetAutoUpdate_bn((net_bn*)t.net, 0);
         t.Compile();
         EnterFinding_bn(t.N(t.d), 1);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(610); },
     [](EveryCommandTest& t) { UpdateBeliefs(t.net, 1, true, true); }, NO_STEP, "",
     [](EveryCommandTest& t) { return t.Beliefs(); },
     [](EveryCommandTest& t) {   // beliefs left to be worked out again
         RetractNodeFindings_bn(t.N(t.d));
         EnterFinding_bn(t.N(t.d), 1);
     }},
    {"SamplingUpdateNet", [](EveryCommandTest& t) { t.Tables(); }, nullptr, [](EveryCommandTest& t) { t.Do(612); },
     [](EveryCommandTest& t) {
         // The same 1000 samples from the same seed as the command's, so the beliefs agree to the
         // digit and not just roughly.
         InferByForwardSampling(t.Targets(), 1000, nullptr, false, false, true, t.net->randGen);
     },
     NO_STEP, "",
     [](EveryCommandTest& t) {
         // The count of samples is part of the text, with -1 when the net has no sampler, so
         // beliefs reached with another number of samples would not match.
         return t.Beliefs() + std::to_string(t.net->sampler ? GetNumSamples(t.net->sampler) : -1);
     },
     [](EveryCommandTest& t) {   // the samples drawn are dropped with a change of findings
         EnterFinding_bn(t.N(t.a), 0);
         RetractNodeFindings_bn(t.N(t.a));
         ASSERT_EQ(t.net->sampler, nullptr);
     }},
    {"ToggleFindMPE", nullptr, nullptr, [](EveryCommandTest& t) { t.Do(615); },
     [](EveryCommandTest& t) { t.net->setMPEMode(!t.net->mpeMode, REGULAR_CHECK); }, ONE_STEP, "",
     [](EveryCommandTest& t) { return std::to_string(t.net->mpeMode); }},
    {"ToggleAutoUpdate", nullptr, nullptr, [](EveryCommandTest& t) { t.Do(600); },
     [](EveryCommandTest& t) { SetNetAutoUpdate_bn((net_bn*)t.net, t.net->autoupdate ? 0 : 256); }, ONE_STEP, "",
     [](EveryCommandTest& t) { return std::to_string(t.net->autoupdate); }},
    {"OptimizeDecisions", [](EveryCommandTest& t) { t.DecisionNet(); }, nullptr,
     [](EveryCommandTest& t) { t.Do(655); },
     [](EveryCommandTest& t) {
         // Starts empty and takes every node, so the optimizing covers the whole net, including
         // the utility node U added by the setup.
         nodelist_bn* all = t.NodeList({});
         for (Bnode_bn* nd : t.net->nodes) AddNodeToList_bn(t.N(nd), all, -10);
         OptimizeDecisions_bn(all);
         DeleteNodeList_bn(all);
     },
     NO_STEP, "", nullptr},
    {"BumpFinding",
     [](EveryCommandTest& t) {
         t.Tables();
         t.Compile();
         t.c->enterFinding(2, false, REGULAR_CHECK);
     },
     nullptr, [](EveryCommandTest& t) { t.Check(BumpFinding(*t.vn, DOWN_ARROW_KEY), "the finding stepped"); },
     [](EveryCommandTest& t) {
         // C has states 0 to 2 and the setup enters the last one, so a step down goes past the end
         // and comes round to 0.
         RetractNodeFindings_bn(t.N(t.c));
         EnterFinding_bn(t.N(t.c), 0);
     },
     ONE_STEP, "",
     [](EveryCommandTest& t) { return std::to_string(t.c->finding.state); }},

    // ---- Structure ----
    {"AddNoForgetLinks",
     [](EveryCommandTest& t) {   // E is decided before D, which does not see it
         t.Tables();
         SetNodeKind_bn(t.N(t.e), DECISION_NODE);
         SetNodeKind_bn(t.N(t.d), DECISION_NODE);
         // This link makes the order of the decisions: E leads to C, and C is already a parent of
         // D.
         ASSERT_GE(AddLink_bn(t.N(t.e), t.N(t.c)), 0);
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(640); }, [](EveryCommandTest& t) { AddNoForgetLinks(*t.net); },
     ONE_STEP, "", [](EveryCommandTest& t) { return std::to_string(t.d->preds.num()); }},
    {"AddNodesFromCaseFile",
     [](EveryCommandTest& t) { t.TempFile("every_cmd_nodes.cas", "IDnum A F G\n1 state0 3.5 x\n2 state1 4 y\n"); },
     nullptr, [](EveryCommandTest& t) { t.Do(630); },
     [](EveryCommandTest& t) { AddNodesFromCaseFileAsk(*t.net, nullptr); }, ONE_STEP, "%Tevery_cmd_nodes.cas\n",
     [](EveryCommandTest& t) { return std::to_string(t.net->nodes.num()); }},
    {"AbsorbNode", [](EveryCommandTest& t) { t.Tables(); }, nullptr,
     [](EveryCommandTest& t) { t.Do(1610, t.vc); },
     [](EveryCommandTest& t) {
         nodelist_bn* list = t.NodeList({t.c});
         AbsorbNodes_bn(list);
         DeleteNodeList_bn(list);
     },
     ONE_STEP},
    {"AbsorbNodes", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vc, t.vb}); },
     [](EveryCommandTest& t) { t.Do(1600); },
     [](EveryCommandTest& t) {
         nodelist_bn* list = t.NodeList({t.c, t.b});
         AbsorbNodes_bn(list);
         DeleteNodeList_bn(list);
     },
     ONE_STEP},
    {"DeleteNodes", [](EveryCommandTest& t) { t.Tables(); }, nullptr,
     [](EveryCommandTest& t) {
         VnodeList_hv list = t.Vlist({t.vc, t.ve});
         DeleteNodesRN(list);
         // The command takes the list by reference and empties it. The check is held back by Check
         // because the output is being captured at this point.
         t.Check(list.num() == 0, "the list emptied");
     },
     [](EveryCommandTest& t) {
         BndList_bn nodes = List({t.c, t.e});
         RemoveNodes(nodes);
     },
     ONE_STEP},
    {"DelBarrenNodes",
     [](EveryCommandTest& t) {
         t.Tables();
         EnterFinding_bn(t.N(t.c), 0);
     },
     nullptr, [](EveryCommandTest& t) { DelBarrenNodes(*t.vn); },
     [](EveryCommandTest& t) {   // nothing observed lies at or below D and E
         DeleteNode_bn(t.N(t.e));
         DeleteNode_bn(t.N(t.d));
     },
     ONE_STEP},
    {"SetPassword", nullptr, nullptr, [](EveryCommandTest& t) { t.Do(287); },
     [](EveryCommandTest& t) { AskSetBnetPassword(*t.net, false); }, ONE_STEP, "open sesame door\n",
     [](EveryCommandTest& t) { return std::string(t.net->password ? t.net->password->text : "(none)"); }},
    {"SetDelayLinks", nullptr, [](EveryCommandTest& t) { t.SelectLink(t.vc, 1); },
     [](EveryCommandTest& t) { t.Do(1460); },
     [](EveryCommandTest& t) {
         // Does by hand what the command does with the answer: the text "2" is parsed in the net's
         // own equation context and set on the link from B to C. The expression still belongs to
         // this step after the call, so it is deleted here.
         exprn_hv* expr = nullptr;
         int type = 0;
         ParseExprn("2", t.net->eqncontext, &expr, &type);
         BnLinkSpecList_bn links;
         links.add(t.c, 1);
         SetLinksDelays(expr, links, 0, *t.net);
         delete expr;
     },
     ONE_STEP, "2\n"},
    {"ReverseIncomingLinks", [](EveryCommandTest& t) { t.Tables(); }, nullptr,
     [](EveryCommandTest& t) { ReverseIncomingLinksRN(*t.vc); },
     [](EveryCommandTest& t) {   // C's parents in turn
         ReverseLink_bn(t.N(t.a), t.N(t.c));
         ReverseLink_bn(t.N(t.b), t.N(t.c));
     },
     ONE_STEP, "", nullptr, nullptr, true},
    {"ReverseOutgoingLinks", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vc}); },
     [](EveryCommandTest& t) { t.Do(1450); },
     [](EveryCommandTest& t) { ReverseLink_bn(t.N(t.c), t.N(t.d)); }, ONE_STEP},
    {"ReverseLinks", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.SelectLink(t.vc, 0); },
     [](EveryCommandTest& t) { t.Do(1450); },
     [](EveryCommandTest& t) { ReverseLink_bn(t.N(t.a), t.N(t.c)); }, ONE_STEP},
    {"SwitchNodeParent", nullptr, nullptr, [](EveryCommandTest& t) { ReConnectLink_vn(*t.vc, 0, t.ve, nullptr); },
     [](EveryCommandTest& t) { SwitchNodeParent_bn(0, t.N(t.c), t.N(t.e)); }, ONE_STEP},
    {"ReconnectNodes",
     [](EveryCommandTest& t) {
         // The links are cut in the setup and the undo list is emptied, so reconnecting is the one
         // step counted. The same pattern serves the next row.
         DisconnectNodes(List({t.c}));
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     [](EveryCommandTest& t) { t.Select({t.vc}); }, [](EveryCommandTest& t) { t.Do(1432); },
     [](EveryCommandTest& t) { ReconnectNodes(List({t.c})); }, ONE_STEP, "",
     [](EveryCommandTest& t) { return std::string(t.c->preds[0]->getName()); }},
    {"ReconnectLinks",
     [](EveryCommandTest& t) {
         DisconnectNodes(List({t.c}));
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     [](EveryCommandTest& t) { t.SelectLink(t.vc, 1); }, [](EveryCommandTest& t) { t.Do(1432); },
     [](EveryCommandTest& t) {
         BnLinkSpecList_bn links;
         links.add(t.c, 1);
         ReconnectLinks(links);
     },
     ONE_STEP, "",
     [](EveryCommandTest& t) {   // only the link picked comes back
         // Reads "1B" when the command is right: the first parent is still a stub and the second
         // is B again. Reconnecting both links would begin with 0.
         return std::to_string(t.c->preds[0]->isStub()) + std::string(t.c->preds[1]->getName());
     }},
    {"DisconnectNodes", nullptr, [](EveryCommandTest& t) { t.Select({t.vc}); },
     [](EveryCommandTest& t) { t.Do(1430); }, [](EveryCommandTest& t) { DisconnectNodes(List({t.c})); }, ONE_STEP,
     "", [](EveryCommandTest& t) { return std::to_string(t.c->preds[0]->isStub() && t.c->preds[1]->isStub()); }},
    {"DisconnectLinks", nullptr, [](EveryCommandTest& t) { t.SelectLink(t.vd, 0); },
     [](EveryCommandTest& t) { t.Do(1430); },
     [](EveryCommandTest& t) {
         BnLinkSpecList_bn links;
         links.add(t.d, 0);
         DisconnectLinks(links);
     },
     ONE_STEP, "", [](EveryCommandTest& t) { return std::to_string(t.d->preds[0]->isStub()); }},
    {"RemoveLinks", nullptr, [](EveryCommandTest& t) { t.SelectLink(t.vc, 0); },
     [](EveryCommandTest& t) { t.Do(340); }, [](EveryCommandTest& t) { DeleteLink_bn(0, t.N(t.c)); }, ONE_STEP},
    {"AddLink", nullptr, nullptr, [](EveryCommandTest& t) { AddLink_vn(*t.va, *t.ve, false); },
     [](EveryCommandTest& t) { AddLink_bn(t.N(t.a), t.N(t.e)); }, ONE_STEP},
    {"AddLinks", nullptr, [](EveryCommandTest& t) { t.Select({t.va, t.vb}); },
     [](EveryCommandTest& t) { AddLink_vn(*t.va, *t.ve, true); },
     [](EveryCommandTest& t) {
         // The command is handed only A but is told to link the whole selection, so both A and B
         // have to become parents of E. The row before passes false and adds a single link.
         BndList_bn parents = List({t.a, t.b});
         AddNewPreds(parents, *t.e);
     },
     ONE_STEP, "", [](EveryCommandTest& t) { return std::to_string(t.e->preds.num()); }},
    {"AddNewNode", nullptr, nullptr,
     [](EveryCommandTest& t) { t.Check(AddNewNodeRN(coord_hv(500, 300), *t.vn, t.e) != nullptr, "a node drawn"); },
     [](EveryCommandTest& t) {
         // The same place the command is given, since the position of the new node is written with
         // the net.
         const double at[2] = {500, 300};
         AddNewNode(t.net, t.e, "E", at);
     },
     ONE_STEP},
    {"SplitNodes", nullptr, [](EveryCommandTest& t) { t.Select({t.vc}); },
     [](EveryCommandTest& t) { SplitNodesRN(*t.vn); },
     [](EveryCommandTest& t) {
         // The group stays open until the end of the lambda, so everything SplitNode records falls
         // inside it.
         UndoGroupScope group(&t.net->undoer, t.net, 5730);
         SplitNode(t.c);
     },
     ONE_STEP},
    {"ChangeSelectNodesKind", nullptr, [](EveryCommandTest& t) { t.Select({t.va, t.ve}); },
     [](EveryCommandTest& t) { ChangeSelectNodesKind(DECISION_NODE, *t.vn); },
     [](EveryCommandTest& t) {
         SetNodeKind_bn(t.N(t.a), DECISION_NODE);
         SetNodeKind_bn(t.N(t.e), DECISION_NODE);
     },
     ONE_STEP},
    {"SelectBarrens",
     [](EveryCommandTest& t) {
         t.Tables();
         EnterFinding_bn(t.N(t.d), 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(1058); },
     [](EveryCommandTest& t) { SelectNodes(GetBarrenNodes(*t.net), *t.vn, false); }, NO_STEP, "",
     [](EveryCommandTest& t) { return t.Selection(); }},

    // ---- Tables, equations and learning ----
    {"IncorpCase",
     [](EveryCommandTest& t) {
         t.Tables();
         // Every table gets an experience of 10 before learning, which gives the case with weight
         // 3 something definite to be added to.
         for (Bnode_bn* nd : t.net->nodes) t.Experience(nd, 10);
         EnterFinding_bn(t.N(t.a), 1);
         EnterFinding_bn(t.N(t.c), 2);
         t.Compile();
         // Asking for one node's beliefs has them worked out during the setup, so that this is not
         // mixed into what the command changes.
         GetNodeBeliefs_bn(t.N(t.d));
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     [](EveryCommandTest& t) { t.Select({t.va, t.vc}); }, [](EveryCommandTest& t) { t.Do(3315); },
     [](EveryCommandTest& t) {
         nodelist_bn* list = t.NodeList({t.a, t.c});
         // The weight 3 is the answer the command reads from the console. Only A and C are
         // revised, the two nodes selected, and both have findings.
         ReviseCPTsByFindings_bn(list, 0, 3);
         DeleteNodeList_bn(list);
     },
     ONE_STEP, "3\n"},
    {"DecomposeEqn",
     [](EveryCommandTest& t) {
         for (Bnode_bn* nd : {t.a, t.b, t.d, t.e}) t.Names(nd, "false,true");
         for (Bnode_bn* p : {t.a, t.b, t.d}) ASSERT_GE(AddLink_bn(t.N(p), t.N(t.e)), 0);
         // Four numbers for three parents, so the links from A, B and D have to be in place before
         // the call. It returns null when it succeeds.
         const double params[] = {0.01, 0.9, 0.8, 0.7};
         ASSERT_EQ(t.e->makeIntoNoisyOr(params), nullptr);
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(1720); },
     [](EveryCommandTest& t) { DecomposeEqns(List({t.e})); }, ONE_STEP},
    {"EqnsToProbs",
     [](EveryCommandTest& t) {
         t.Names(t.c, "c0,c1,c2");
         t.Names(t.d, "lo,hi");
         SetNodeEquation_bn(t.N(t.d), "P (D | C) = D == hi ? (C == c0 ? 0.125 : 0.625) : (C == c0 ? 0.875 : 0.375)");
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(3120); },
     [](EveryCommandTest& t) { EquationToTable_bn(t.N(t.d), 1, false, false); }, ONE_STEP, "",
     [](EveryCommandTest& t) {
         // The table has three rows of two, one row for each state of C. p[0] is lo given c0,
         // 0.875, and p[5] is hi given c2, 0.625, so the first and last entries show both branches
         // of the equation. These fractions are exact in binary, so no rounding enters the text.
         const float* p = GetNodeProbs_bn(t.N(t.d), nullptr);
         return p ? std::to_string(p[0]) + " " + std::to_string(p[5]) : std::string("none");
     }},
    {"CheckImpossConds",
     [](EveryCommandTest& t) {   // an impossible row of C that nothing rules out
         t.Tables();
         // The row for A in state 1 and B in state 0 is all zeros. A and B have no findings, so
         // the row can still be reached and is reported; the probe compares the report numbers, as
         // the file does not change.
         const int ps[] = {1, 0};
         const float row[] = {0, 0, 0};
         SetNodeProbs_bn(t.N(t.c), ps, row);
         t.Compile();
         GetNodeBeliefs_bn(t.N(t.d));
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(3230); },
     [](EveryCommandTest& t) { CheckImpossConds(nullptr, *t.net); }, UNCHANGED, "",
     [](EveryCommandTest& t) { return t.Reports(); }},
    {"RandomizeProbs", nullptr, nullptr, [](EveryCommandTest& t) { t.Do(3150); },
     [](EveryCommandTest& t) {
         // Tables match although they are random, because Run seeds the generator again before
         // each of the two runs.
         RandomizeNodesRelns(t.net->nodes, (RandomizeMethodEN)0, 0, *t.net->randGen);
     },
     ONE_STEP},
    {"FillMissingCPTs",
     [](EveryCommandTest& t) {   // A's table only, one row of C
         // Leaves every kind of gap: a full table for A, one of the four rows for C, and nothing
         // for the other nodes. The values given must survive the filling, which the comparison
         // with the direct call covers.
         const float pa[] = {0.25f, 0.75f};
         SetNodeProbs_bn(t.N(t.a), nullptr, pa);
         const int ps[] = {1, 1};
         const float row[] = {0.5f, 0.25f, 0.25f};
         SetNodeProbs_bn(t.N(t.c), ps, row);
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     nullptr, [](EveryCommandTest& t) { t.Do(3200); },
     [](EveryCommandTest& t) { FillMissingCPTs(t.net->nodes); }, ONE_STEP},
    {"UniformizeProbs", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vc, t.vd}); },
     [](EveryCommandTest& t) { t.Do(3140); },
     [](EveryCommandTest& t) { UniformizeNodesProbs(List({t.c, t.d})); }, ONE_STEP, "",
     [](EveryCommandTest& t) { return std::to_string(GetNodeProbs_bn(t.N(t.c), nullptr)[4]); }},
    // A target with a function table gets a CPT from it: that is part of
    // the command's one step.
    {"EnterExperOnAFunctionTable",
     [](EveryCommandTest& t) {
         t.Tables();
         DeleteNodeTables_bn(t.N(t.d));
         // D has C as its only parent, so the address of s serves as the whole list of parent
         // states. The table sends C's states 0, 1 and 2 to D's states 0, 1 and 0.
         for (int s = 0; s < 3; ++s) SetNodeFuncState_bn(t.N(t.d), &s, s % 2);
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     [](EveryCommandTest& t) { t.Select({t.vd}); }, [](EveryCommandTest& t) { t.Do(3137); },
     [](EveryCommandTest& t) {
         BndList_bn one;
         one.add(t.d);
         EnterExperAsk(one);
     },
     ONE_STEP, "7.5\n"},
    {"EnterExper", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.va, t.vc}); },
     [](EveryCommandTest& t) { t.Do(3137); },
     [](EveryCommandTest& t) {
         t.Experience(t.a, 7.5);
         t.Experience(t.c, 7.5);
     },
     ONE_STEP, "7.5\n",
     [](EveryCommandTest& t) {
         // Reads one row, A in state 1 and B in state 0, to show the experience as a number; the
         // written net covers the other rows.
         const int ps[] = {1, 0};
         return std::to_string(GetNodeExperience_bn(t.N(t.c), ps));
     }},
    {"FadeCPTs", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.va, t.vc}); },
     [](EveryCommandTest& t) { t.Do(3125); },
     [](EveryCommandTest& t) {   // the experience asked first, then the degree
         for (Bnode_bn* nd : {t.a, t.c}) {
             // The experience has to be set before the fading, in the order of the answers "20"
             // and "0.25". Done the other way round, the experience would be written over the
             // faded table.
             t.Experience(nd, 20);
             FadeCPTable_bn(t.N(nd), 0.25);
         }
     },
     ONE_STEP, "20\n0.25\n"},
    {"SoftenCPTs", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vc}); },
     [](EveryCommandTest& t) { t.Do(3130); },
     [](EveryCommandTest& t) {
         t.Experience(t.c, 20);
         SoftenProbs_ibn(List({t.c}), 2);
     },
     ONE_STEP, "20\n2\n"},
    {"HardenCPTs", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vc}); },
     [](EveryCommandTest& t) { t.Do(3135); },
     [](EveryCommandTest& t) {
         t.Experience(t.c, 20);
         // Hardening uses the softening call with a negative degree: the answer 0.5 goes in as
         // -0.5, while the row above passes its 2 unchanged.
         SoftenProbs_ibn(List({t.c}), -0.5);
     },
     ONE_STEP, "20\n0.5\n"},
    {"RemoveReln", [](EveryCommandTest& t) { t.Tables(); }, [](EveryCommandTest& t) { t.Select({t.vb, t.vc}); },
     [](EveryCommandTest& t) { t.Do(3100); },
     [](EveryCommandTest& t) {
         DeleteNodeTables_bn(t.N(t.b));
         DeleteNodeTables_bn(t.N(t.c));
     },
     ONE_STEP},
    {"SetNodeLevels", nullptr, nullptr,
     [](EveryCommandTest& t) { SetNodeLevelsRN(t.Vlist({t.va, t.vb}), true); },
     [](EveryCommandTest& t) {
         // Two numbers for two states, one level for each state. The row below differs: there four
         // states take five numbers, the bounds of their ranges.
         const double lv[] = {1, 2.5};
         SetNodeLevels_bn(t.N(t.a), 2, lv);
         SetNodeLevels_bn(t.N(t.b), 2, lv);
     },
     ONE_STEP, "1, 2.5\n"},
    {"DiscretizeNodes",
     [](EveryCommandTest& t) {   // X: continuous, with cases 0, 1, ..., 99
         Bnode_bn* x = t.net->newNode("X", 0);
         t.Place(x, coord_hv(500, 100));
         // The discretizer is given the cases directly instead of reading them from a file. X is
         // the sixth node, which is why the steps below reach it as nodes[5].
         x->discretizer = new Discretizer(x->var);
         for (int i = 0; i < 100; ++i) x->discretizer->addEntry(i);
         t.net->undoer.setNumUndos(0, 0);
         t.net->undoer.setNumUndos(100, 0);
     },
     [](EveryCommandTest& t) {
         VnodeList_hv list = t.Vlist({GetVnode(t.net->nodes[5], t.vn)});
         t.vn->selectJustNodes(list);
     },
     [](EveryCommandTest& t) { t.Do(1750); },
     [](EveryCommandTest& t) {   // four states of 25 cases each
         // A hundred cases in four states make 25 for each, so the inner bounds fall at 25, 50 and
         // 75, and the outer ones are the least and greatest case, 0 and 99.
         const double th[] = {0, 25, 50, 75, 99};
         SetNodeLevels_bn(t.N(t.net->nodes[5]), 4, th);
     },
     ONE_STEP, "4\n0\n", [](EveryCommandTest& t) { return std::to_string(t.net->nodes[5]->getNumStates()); }},
    {"BuildTablesUsingOtherNet",
     [](EveryCommandTest& t) {
         t.TempFile("every_cmd_source.dne", "// ~->[DNET-1]->~\nbnet Source {\n node A {\n  kind = NATURE;\n  discrete = TRUE;\n"
                                            "  states = (s0, s1);\n  parents = ();\n  probs = (0.125, 0.875);\n };\n};\n");
     },
     [](EveryCommandTest& t) { t.Select({t.va}); }, [](EveryCommandTest& t) { t.Do(3240); },
     [](EveryCommandTest& t) {
         // The same numbers as in the source file written by the setup, exact in binary, so the
         // table read from text equals the one set here.
         const float pa[] = {0.125f, 0.875f};
         SetNodeProbs_bn(t.N(t.a), nullptr, pa);
     },
     ONE_STEP, "%Tevery_cmd_source.dne\n"},

    {"LearnComplete",   // every phase: nodes from the cases, structure, tables, smoothing, test
     [](EveryCommandTest& t) { t.LearningCases(); }, [](EveryCommandTest& t) { t.Select({t.va, t.vb, t.vd}); },
     [](EveryCommandTest& t) { t.Do(3300); },
     [](EveryCommandTest& t) {
         // The control comes first because the work object is built on it. The direct call asks
         // for its files itself and gets the same three answers as the command.
         LearnControl control;
         LearnWork work(control);
         BndList_bn selected = List({t.a, t.b, t.d});
         LearnComplete(*t.net, work, selected);
     },
     STEPS, "%Tevery_cmd_learn.cas\n%Tevery_cmd_learn.cas\n%Tevery_cmd_learn.cas\n",
     [](EveryCommandTest& t) { return t.printed; }},
    {"RunLearningScript",
     [](EveryCommandTest& t) {
         t.LearningCases();
         const std::string cases = testing::TempDir() + "every_cmd_learn.cas";
         t.TempFile("every_cmd_script.txt", cases + " " + cases + "\n");
     },
     [](EveryCommandTest& t) { t.Select({t.va, t.vb, t.vd}); }, [](EveryCommandTest& t) { t.Do(3302); },
     [](EveryCommandTest& t) {
         strin_hv out;
         // The command asks for the script's file; here its text is read and passed in, and the
         // result is printed in place of the command's own printing so that the two outputs can be
         // compared.
         const std::string script = t.FileText(testing::TempDir() + "every_cmd_script.txt");
         RunLearningScript(t.net, List({t.a, t.b, t.d}), script.c_str(), out);
         std::printf("\n%s\n", out.getCStr());
     },
     STEPS, "%Tevery_cmd_script.txt\n",
     [](EveryCommandTest& t) {   // what the runs printed, after the file question
         // Cuts off whatever comes before the first line starting with "Learning", because only
         // the command prints a question for the file. If no such line is found the whole text is
         // compared, so a failed run stays visible.
         const size_t at = t.printed.find("\nLearning");
         return at == std::string::npos ? t.printed : t.printed.substr(at);
     }},

    // ---- Cases and the rest ----
    {"SaveVnetCase", [](EveryCommandTest& t) { EnterFinding_bn(t.N(t.c), 2); },
     [](EveryCommandTest& t) { t.Select({t.vc}); }, [](EveryCommandTest& t) { t.Do(274); },
     [](EveryCommandTest& t) {
         BndList_bn nodes = List({t.c});
         SaveCaseAsk(t.net, &nodes, true);
     },
     NO_STEP, "%Tevery_cmd_saved.cas\n",
     [](EveryCommandTest& t) {
         const std::string path = testing::TempDir() + "every_cmd_saved.cas";
         const std::string text = t.FileText(path);
         // Removes the file once it is read, so the text found after the direct call can only come
         // from that call. This relies on the probe being taken just once after each run, as it is
         // for a command without undo.
         std::remove(path.c_str());
         return text;
     }},
    {"GetVnetCase",
     [](EveryCommandTest& t) { t.TempFile("every_cmd_case.cas", "IDnum A C\n1 state1 state2\n"); }, nullptr,
     [](EveryCommandTest& t) { t.Do(260); },
     [](EveryCommandTest& t) { ReadCaseAsk(t.net, nullptr, false, false); }, ONE_STEP, "%Tevery_cmd_case.cas\n",
     [](EveryCommandTest& t) { return std::to_string(t.a->finding.state) + std::to_string(t.c->finding.state); }},
    {"DisplayUndoMemory", [](EveryCommandTest& t) { UniformizeNodesProbs(List({t.a})); }, nullptr,
     [](EveryCommandTest& t) {
         // Run turns the screen on only for rows with answers, and this one has none, so both
         // steps do it themselves.
         t.ScreenOn();
         DisplayUndoMemory(*t.vn);
     },
     [](EveryCommandTest& t) {   // the line a host shows, worked out here
         t.ScreenOn();
         // The memory adds up four lists, undo and redo of the net and of the drawing, while the
         // number of actions counts only the net's undo list. The setup makes one change so that
         // there is something to count.
         std::printf("Memory consumed by 'undo' info = %g / %g.   Number actions = %d / %d.\n",
                     (double)(t.net->undoer.undos.countMemory() + t.net->undoer.redos.countMemory() +
                              t.vn->undos.countMemory() + t.vn->redos.countMemory()),
                     t.net->undoMemLimit, t.net->undoer.undos.num(), t.net->undoCountLimit);
     },
     UNCHANGED, "", [](EveryCommandTest& t) { return t.printed; }},
};

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
std::string CaseName(const testing::TestParamInfo<CommandCase>& info) { return info.param.name; }

// Makes one test for each row, for example
// Commands/EveryCommandTest.DoesWhatTheLibraryDoesAndUndoes/UpdateNet, which can be picked by that
// name in a filter.
INSTANTIATE_TEST_SUITE_P(Commands, EveryCommandTest, testing::ValuesIn(Cases), CaseName);

}  // namespace


namespace {

// A host's menu code runs its command only when the menu offers it; any
// other code, a net without a model net, or a node of another drawing runs
// nothing and leaves the net as it was.
TEST_F(EveryCommandTest, CommandCodesNotOfferedRunNothing) {
    // This test is not parameterized, so it must not call Run, which asks for the current row.
    // Tables also empties the undo list, and the count of zero below depends on that.
    Tables();
    Vnet_hv* other = AddVnet(net);
    // Stands for a node that belongs to the same net as vn but is drawn elsewhere, so that only
    // the drawing can be the reason for refusing it.
    Vnode_hv* foreign = GetVnodeMake(*c, other, true);
    // A null select leaves the selection empty, and a null node means that the host picked none.
    struct Case {
        const char* what;
        int code;
        std::function<void()> select;
        Vnode_hv* node;
    } cases[] = {
        {"not a command code", 12345, nullptr, nullptr},
        {"negative code", -3, nullptr, nullptr},
        {"largest code", 0x7fffffff, nullptr, nullptr},
        {"a command that needs a place (add nature node)", 1310, nullptr, nullptr},
        {"absorb with nothing selected", 1600, nullptr, nullptr},
        {"absorb one node, none picked or selected", 1610, nullptr, nullptr},
        {"absorb one node, two selected", 1610, [&] { Select({va, vb}); }, nullptr},
        {"absorb a node of another drawing", 1610, nullptr, foreign},
        {"reverse with nothing selected", 1450, nullptr, nullptr},
        {"uniform tables with nothing selected", 3140, nullptr, nullptr},
        {"learn from the case without findings", 3315, nullptr, nullptr},
    };
    StampLongAgo();
    const std::string before = Text();
    for (const Case& k : cases) {
        // The selection made for one entry must not make a command available to the next.
        vn->deselectAll();
        if (k.select) k.select();
        EXPECT_FALSE(DoCommandRN(k.code, *vn, k.node)) << k.what;
        EXPECT_EQ(Text(), before) << k.what;
        // Checked beside the text, because a step that changes nothing in the file would still
        // show up in the host's undo list.
        EXPECT_EQ(net->undoer.undos.num(), 0) << k.what;
    }
    // A drawing without a net behind it. The code tried is the one that switches automatic
    // updating in the table above, so it is refused because the net is absent and not because the
    // code is unknown.
    Vnet_hv loose(nullptr, NewCopy("Loose"));
    EXPECT_FALSE(DoCommandRN(600, loose));
    EXPECT_EQ(Text(), before);
}

}  // namespace
