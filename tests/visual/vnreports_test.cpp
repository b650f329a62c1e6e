// Reports of the command layer through the report sink: the selection as
// text, and the case, equation, entropy, belief and elimination-order
// reports checked against golden texts; refusal before inference; no work
// without a destination; a report file on a full disk.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "editing/tablefills.h"
#include "inference/junctree.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/drawn_net.h"
#include "support/report_prefs.h"
#include "testing/reportsink.h"
#include "textio/stream.h"
#include "visual/vncommands.h"
#include "visual/vnedit.h"

namespace {

// Runs the report commands of a drawing and compares what they send to the messages output with
// expected texts, either written in the tests or read from golden files. The fixture sends reports
// to that output alone, in a fixed layout, and puts the global preferences back afterwards. Report
// captures the output of one command and strips its frame. Tests that need beliefs call Compiled
// first, and the refusal test leaves it out on purpose. A golden file that cannot be opened reads
// as an empty string, so callers check for that before comparing.
std::string Golden(const std::string& name) {
    std::ifstream in(std::string(JOVIRA_TEST_DATA_DIR) + "/visual/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class VnReportsTest : public DrawnNetTest {
protected:
    ReportSinkPrefsKept saved;
    bool horiz = false, tabs = false, names = false;
    // The file preference holds a raw pointer to this object, so it has to live until TearDown has
    // put the preference back; a local of the test body would be gone by then.
    std::unique_ptr<FileSpec_hv> target;

    void SetUp() override {
        DrawnNetTest::SetUp();
        if (HasFatalFailure()) return;
        // Taken before the preferences below are changed, so that restore() in TearDown does not
        // give back the test's own settings.
        saved = ReportSinkPrefsKept{};
        horiz = Report_in_horiz_format_pref_bn;
        tabs = Report_uses_tabs_pref_bn;
        names = Report_has_names_pref_bn;
        Send_report_to_Messages_window_pref_bn = true;
        Send_report_to_clipboard_pref_bn = false;
        Send_report_to_file_pref_bn = nullptr;
        Num_report_separator_lines_pref_bn = 1;
        Report_in_horiz_format_pref_bn = false;
        Report_uses_tabs_pref_bn = false;
        Report_has_names_pref_bn = true;
        ScreenOn();
    }
    void TearDown() override {
        // The preferences are globals, so values left behind would change the reports of later
        // tests in the same process.
        saved.restore();
        Report_in_horiz_format_pref_bn = horiz;
        Report_uses_tabs_pref_bn = tabs;
        Report_has_names_pref_bn = names;
        DrawnNetTest::TearDown();
    }
    // What a report sends to the messages output, without the sink's
    // opening and closing new-lines.
    std::string Report(const std::function<void()>& make) {
        StartOutput();
        make();
        std::string out = Output();
        // The length check keeps a lone new-line, which is both first and last character, from
        // passing as an empty report. Only one new-line goes from each end, so a report's own
        // final new-line stays. Anything else comes back marked and cannot match an expected text.
        if (out.size() >= 2 && out.front() == '\n' && out.back() == '\n') return out.substr(1, out.size() - 2);
        return "<not one report: " + out + ">";
    }
    void Compiled() {
        // The order matters: tables are filled before the net is compiled, and the finding on A is
        // entered before beliefs are updated, so that they take it into account.
        UniformizeNodesProbs(net->nodes);
        CompileNet_bn(net);
        a->enterFinding(1, false, REGULAR_CHECK);
        UpdateBeliefs(net, 1, false, false);
    }
    // A link is given by its child and the index of the parent among the child's inputs: {vc, 0}
    // is A -> C, {vc, 1} is B -> C and {vd, 0} is C -> D.
    void SelectLinks(std::initializer_list<VnLinkSpec_hv> links) {
        VnLinkSpecList_hv list;
        for (const VnLinkSpec_hv& l : links) list.add(l);
        SelectJustLinks(*vn, list);
    }
    void Select(std::initializer_list<Vnode_hv*> nodes) {
        VnodeList_hv list = Vlist(nodes);
        vn->selectJustNodes(list);
    }
};

TEST_F(VnReportsTest, SelectionAsText) {
    // Horizontal links that follow one another merge into one chain, where tabs change nothing;
    // separate links are parted by a comma or a tab. Nodes are selected as D, A, C but come out by
    // name. Link texts end in a new-line and node texts do not.
    struct Case {
        const char* what;
        bool horiz, tabs;
        std::function<void()> select;
        const char* text;
    } cases[] = {
        {"chain, horizontal", true, false, [&] { SelectLinks({{vc, 0}, {vd, 0}}); }, "A -> C -> D\n"},
        {"chain, horizontal with tabs", true, true, [&] { SelectLinks({{vc, 0}, {vd, 0}}); }, "A -> C -> D\n"},
        {"chain, vertical", false, false, [&] { SelectLinks({{vc, 0}, {vd, 0}}); }, "A -> C\nC -> D\n"},
        {"no chain, horizontal", true, false, [&] { SelectLinks({{vc, 0}, {vc, 1}}); }, "A -> C, B -> C\n"},
        {"no chain, tabs", true, true, [&] { SelectLinks({{vc, 0}, {vc, 1}}); }, "A -> C\tB -> C\n"},
        {"nodes by name, vertical", false, false, [&] { Select({vd, va, vc}); }, "A\nC\nD"},
        {"nodes by name, horizontal", true, false, [&] { Select({vd, va, vc}); }, "A C D"},
        {"nodes by name, tabs", true, true, [&] { Select({vd, va, vc}); }, "A\tC\tD"},
        {"nothing", false, false, [&] { vn->deselectAll(); }, ""},
    };
    for (const Case& k : cases) {
        Report_in_horiz_format_pref_bn = k.horiz;
        Report_uses_tabs_pref_bn = k.tabs;
        k.select();
        EXPECT_EQ(Report([&] { vn->reportSelection(); }), k.text) << k.what;
    }
}

TEST_F(VnReportsTest, SelectionNamesInputsAndStubs) {
    c->setLinkName(1, NewCopy("in"), 0, REGULAR_CHECK);
    SelectLinks({{vc, 1}});
    EXPECT_EQ(Report([&] { vn->reportSelection(); }), "B (in) -> C\n");
    // With no new parent the input stays as a stub and keeps its link name, which the report then
    // shows in place of the parent's name, with /-> as the arrow.
    SwitchNodeParentRN(*vc, 1, nullptr, nullptr);
    ASSERT_TRUE(c->preds[1]->isStub());
    SelectLinks({{vc, 1}, {vc, 0}});
    EXPECT_EQ(Report([&] { vn->reportSelection(); }), "(in) /-> C\nA -> C\n");
}

TEST_F(VnReportsTest, ReportsMatchTheirGoldenTexts) {
    Compiled();
    // The cases share one compiled net and run in order. Those that select nodes clear the
    // selection again, so that the next report covers the whole net.
    struct Case {
        const char* file;
        std::function<void()> make;
    } cases[] = {
        {"report_case.txt", [&] { vn->reportCase(); }},
        {"report_case_selected.txt", [&] { Select({va, vc}); vn->reportCase(); vn->deselectAll(); }},
        {"report_equations.txt", [&] { vn->reportEquations(); }},
        {"report_equations_selected.txt", [&] { Select({vc}); vn->reportEquations(); vn->deselectAll(); }},
        {"report_entropy.txt", [&] { vn->reportEntropy(); }},
        {"report_beliefs.txt", [&] { vn->reportBeliefs(); }},
        {"report_elim_order.txt", [&] { vn->reportElimOrder(); }},
    };
    for (const Case& k : cases) {
        const std::string golden = Golden(k.file);
        ASSERT_FALSE(golden.empty()) << k.file;
        EXPECT_EQ(Report(k.make), golden) << k.file;
    }
}

TEST_F(VnReportsTest, BeliefsAgreeWithEnumeration) {
    // Independent of the golden text: with uniform tables and A = state1,
    // every other node has uniform beliefs.
    Compiled();
    const std::string text = Report([&] { vn->reportBeliefs(); });
    EXPECT_NE(text.find("0.333"), std::string::npos) << text;
    // A is left out because it has the finding. The rows of a uniform table are all alike, so
    // knowing A changes nothing for the others: two states keep 0.5 each, three keep 0.333.
    for (Bnode_bn* nd : {b, c, d, e}) {
        const float* bel = GetNodeBeliefs_bn((node_bn*)nd);
        for (int s = 0; s < nd->getNumStates(); ++s) EXPECT_NEAR(bel[s], 1.0 / nd->getNumStates(), 1e-6);
    }
}

TEST_F(VnReportsTest, EntropyAndBeliefsNeedInference) {
    // The tables are filled but the net is not compiled, so missing tables cannot be the cause of
    // the refusal.
    UniformizeNodesProbs(net->nodes);
    StartOutput();
    vn->reportEntropy();
    EXPECT_TRUE(LatestReport(FALSE_ALERT_ERR, -2383) != nullptr);
    EXPECT_NE(Mesg(LatestReport(FALSE_ALERT_ERR, -2383)).find("before an entropy report can be made"),
              std::string::npos);
    // Both refusals have the same error number, so the first is cleared to make sure that the next
    // check finds the one from the belief report.
    ClearErrors_ihv(*env, XXX_ERR, false);
    vn->reportBeliefs();
    EXPECT_NE(Mesg(LatestReport(FALSE_ALERT_ERR, -2383)).find("'Drawn' before a belief report can be made"),
              std::string::npos);
    const std::string out = Output();
    EXPECT_EQ(out.find("0.5"), std::string::npos) << out;   // no report was made
}

TEST_F(VnReportsTest, NothingComposedWithoutDestination) {
    Compiled();
    // SetUp has already turned off the clipboard and the file, so this removes the last
    // destination. Having none is no error, which the error number of 0 checks.
    Send_report_to_Messages_window_pref_bn = false;
    StartOutput();
    vn->reportBeliefs();
    vn->reportSelection();
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(VnReportsTest, SpreadsheetLinksAreCollectedOnly) {
    Compiled();
    StartOutput();
    // The text is returned to the caller, who frees it with delete[], and nothing goes to the
    // messages output.
    std::unique_ptr<char[]> text(vn->makeSpreadsheetLinksToBelief());
    EXPECT_EQ(Output(), "");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text.get()).find('\t'), std::string::npos);
    // A drawing constructed with null as its first argument gives null here, not an empty text.
    Vnet_hv loose(nullptr, NewCopy("Loose"));
    EXPECT_EQ(loose.makeSpreadsheetLinksToBelief(), nullptr);
}

TEST_F(VnReportsTest, FullDiskReportFileIsAnError) {
    Compiled();
    Send_report_to_Messages_window_pref_bn = false;
    // On Linux this device opens normally but fails each write as if the disk were full, so the
    // error has to come from writing the report and not from opening the file.
    target.reset(new FileSpec_hv(NewCopy("/dev/full"), env));
    Send_report_to_file_pref_bn = target.get();
    StartOutput();
    vn->reportBeliefs();
    Output();
    EXPECT_TRUE(LatestReport(FALSE_ALERT_ERR, -2235) != nullptr);
}

}  // namespace
