// Every report writer of the net, belief, findings, table, equation,
// relatives and nodeset reports on one fixed net, in text and HTML, both
// layouts, labels on and off, byte for byte against golden files; and no
// raw '<' or '&' of user text anywhere in the HTML.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "analyses/netstats.h"
#include "testing/beliefreport.h"
#include "testing/findingsreport.h"
#include "testing/netreport.h"
#include "testing/reportlabels.h"
#include "testing/report_fixture.h"
#include "testing/structreport.h"
#include "support/net_text.h"

namespace {

// Runs the report writers over one fixed net and gathers what they write into one long string.
// TextSections and HtmlSections make the calls. Section gives each group a new FileStr, lets a
// lambda write into it and appends the result under a title line. Two tests compare the gathered
// string with a golden file, so the order of the sections and their titles are part of the
// expected bytes. The other tests run the same sections for their effects: one compares the
// written net before and after, one first puts in texts that begin with the UTF-16 marker.
class ReportsGoldenTest : public ReportNetTest {
protected:
    // Grows with each Section call and is not cleared by the fixture. Googletest makes a new
    // fixture object for each test, so it starts empty in each of them.
    std::string all;
    // Appends one section: its title line, then what `write` appends.
    void Section(const std::string& title, const std::function<void(FileStr&)>& write, bool html = false) {
        FileStr out;
        // The mode must be set before the writer runs, because escaping happens while text is
        // added: a user's '<' becomes "&#60;" in HTML mode and stays '<' otherwise.
        if (html) out.mode = HTML_FILESTR_MODE;
        // The lambdas capture loop variables and flags by reference. That works because the writer
        // is run here, before Section returns; keeping one to run later would leave it with
        // dangling references.
        write(out);
        all += "==== " + title + " ====\n" + Text(out) + "\n";
    }
    void TextSections();
    void HtmlSections();
};

void ReportsGoldenTest::TextSections() {
    // The three flags give 8 combinations, so the beliefs, utilities and findings titles get 8
    // sections each. Relatives stands outside the tabs loop and gets 4, and FindingsList and
    // Entropy depend on labels alone and get 2. A flag added here multiplies the golden text.
    for (bool labels : {true, false}) {
        for (bool horiz : {false, true}) {
            for (bool tabs : {false, true}) {
                const std::string tag = std::string(labels ? " labels" : " nolabels") + (horiz ? " horiz" : " vert") +
                                        (tabs ? " tabs" : "");
                Section("BeliefsTable" + tag, [&](FileStr& o) {
                    BndList_bn l = All();
                    ReportBeliefsTable(o, l, false, labels, horiz, false, tabs, nullptr);
                });
                Section("UtilitiesTable links" + tag, [&](FileStr& o) {
                    BndList_bn l = All();
                    ReportBeliefsTable(o, l, true, labels, horiz, true, tabs, nullptr);
                    ReportBeliefsTable(o, l, false, labels, horiz, true, tabs, nullptr);
                });
                Section("Findings" + tag, [&](FileStr& o) {
                    BndList_bn l = All();
                    ReportFindings(o, l, labels, horiz, "*", tabs, "(none)", nullptr);
                    ReportFindings(o, l, labels, horiz, nullptr, tabs, "(none)", nullptr);
                });
            }
            // The relatives report takes no labels flag here, so the outer loop's value is passed
            // on as its tabs flag, and the title says " tabs" for it.
            Section(std::string("Relatives") + (horiz ? " horiz" : " vert") + (labels ? " tabs" : ""),
                    [&](FileStr& o) {
                        for (int d = -2; d <= 2; ++d) {
                            ReportRelatives(o, *risk, d, 0, horiz, labels, nullptr, "(none)");
                            // Ends each of the five distances with a bar, so that one with an
                            // empty result still shows in the golden text and can't run into the
                            // next.
                            o.add("|\n");
                        }
                    });
        }
        Section(std::string("FindingsList") + (labels ? " labels" : ""), [&](FileStr& o) {
            BndList_bn l = All();
            ReportFindingsList(o, l, labels, "*", nullptr, nullptr, nullptr);
            o.add("\n");
            ReportFindingsList(o, l, labels, nullptr, "; ", ":=", nullptr);
        });
        Section(std::string("Entropy") + (labels ? " labels" : ""), [&](FileStr& o) {
            BndList_bn l = All();
            ReportEntropyTable(o, l, false, labels, false, false, false, nullptr);
        });
    }
    Section("Single nodes", [&](FileStr& o) {
        // Each node goes through the same row of writers whatever its kind, so the golden text
        // also fixes what a writer gives for a node its measure doesn't suit. The fixed words
        // between the calls show which writer a changed value came from.
        for (Bnode_bn* nd : All()) {
            o.add(nd->getName());
            o.add(": bel ");
            ReportBeliefs(o, *nd, nullptr);
            o.add(" | b1 ");
            ReportBelief(o, *nd, 1);
            o.add(" | eu ");
            ReportExpectedUtilities(o, *nd, ", ");
            o.add(" | eu0 ");
            ReportExpectedUtility(o, *nd, 0);
            o.add(" | best ");
            ReportBestChoice(o, *nd, REPORT_LABEL_DEFAULT, nullptr);
            o.add(" | ev ");
            ReportExpectedValue(o, *nd, true);
            o.add(" | sd ");
            ReportStandardDeviation(o, *nd, false);
            o.add(" | var ");
            ReportStandardDeviation(o, *nd, true);
            o.add(" | med ");
            ReportMedianValue(o, *nd, true);
            o.add(" | p90 ");
            ReportPercentileValue(o, *nd, 0.9);
            o.add(" | ci ");
            ReportCredibleInterval(o, *nd, 0.8, " to <&>\t");
            o.add(" | cw ");
            ReportCredibleWidth(o, *nd, 0.8);
            o.add(" | mi ");
            ReportMedianAndInterval(o, *nd, 0.95, true, true);
            o.add("\n");
        }
        ReportNetGraphic(o, *net, false, nullptr, nullptr);
    });
    Section("CPTs", [&](FileStr& o) {
        for (Bnode_bn* nd : All()) {
            ReportNodeCPT(o, *nd, false, true, false);
            ReportNodeCPT(o, *nd, true, false, true);
        }
    });
    Section("Equations", [&](FileStr& o) {
        BndList_bn l = All();
        // Called once with a text for nodes without an equation and once with null, to fix both
        // forms.
        ReportEquations(o, l, false, "(no equation <&>)");
        ReportEquations(o, l, false, nullptr);
    });
    Section("Nodesets", [&](FileStr& o) {
        ReportNodesets(o, *net, nullptr, true, ", ");
        ReportNodesets(o, *net, nullptr, false, nullptr);
    });
    Section("Overall", [&](FileStr& o) {
        ReportOverallNet(o, *net, false);
        ReportCaseID(o, *net);
        o.add("prob ");
        ReportCaseProbability(o, *net);
        o.add("\neu ");
        ReportCaseExpectedUtility(o, *net);
        o.add("\n");
        ReportElimOrder(o, *net, true, false, nullptr);
        o.add("\n");
        CritiqueBnet(o, *net);
        BndList_bn l = All();
        ExplainBnet(o, l, 0.5);
    });
    // The net is compared with itself, which fixes what the comparison writes when both sides are
    // the same.
    Section("Compare", [&](FileStr& o) { CompareBnets(*net, *net, o); });
}

TEST_F(ReportsGoldenTest, TextWriters) {
    TextSections();
    ExpectGoldenFile(all, "reports.txt");
}

void ReportsGoldenTest::HtmlSections() {
    // Each labeling gives 9 sections: one beliefs table, four findings, two CPTs, one relatives
    // table and one best choice. With the two after the loop that makes 29.
    for (int labeling : {REPORT_LABEL_DEFAULT, REPORT_LABEL_NAME, REPORT_LABEL_TITLE}) {
        const std::string tag = " labeling " + std::to_string(labeling);
        Section("BeliefsTableHTML" + tag, [&](FileStr& o) {
            BndList_bn l = All();
            ReportBeliefsTableHTML(o, l, false, labeling, labeling, nullptr, nullptr);
            // The class name holds '<', '&' and a quote on purpose: it goes into the markup as
            // well, and the scan in HtmlWriters would find it if it were written raw.
            ReportBeliefsTableHTML(o, l, true, labeling, labeling, nullptr, "cls<&\"");
        }, true);
        for (bool labels : {true, false}) {
            for (bool horiz : {false, true}) {
                Section("FindingsHTML" + tag + (labels ? " labels" : "") + (horiz ? " horiz" : " vert"),
                        [&](FileStr& o) {
                            BndList_bn l = All();
                            ReportFindingsHTML(o, l, nullptr, labels, horiz, " ", labeling, labeling, nullptr);
                            ReportFindingsHTML(o, l, "f", labels, horiz, nullptr, labeling, labeling, nullptr);
                            // The separator is a caller's text too, so it gets the same awkward
                            // characters as the titles.
                            ReportFindingsHTML(o, l, "f", labels, horiz, "<&>", labeling, labeling, nullptr);
                        }, true);
            }
            Section("CPT_HTML" + tag + (labels ? " labels" : ""), [&](FileStr& o) {
                for (Bnode_bn* nd : All()) {
                    ReportNodeCPT_HTML(o, *nd, false, nullptr, labels, false, false, labeling, labeling, nullptr);
                    ReportNodeCPT_HTML(o, *nd, true, "c", labels, false, true, labeling, labeling, nullptr);
                }
            }, true);
        }
        Section("RelativesTableHTML" + tag, [&](FileStr& o) {
            ReportRelativesTableHTML(o, *risk, -2, 2, labeling, nullptr, nullptr, 0, false, false);
            ReportRelativesTableHTML(o, *sign, -3, 3, labeling, nullptr, "r", 0, false, true);
        }, true);
        Section("BestChoice" + tag, [&](FileStr& o) { ReportBestChoice(o, *act, labeling, nullptr); }, true);
    }
    Section("NodesetsHTML", [&](FileStr& o) {
        ReportNodesetsHTML(o, *net, nullptr, nullptr, true, false);
        ReportNodesetsHTML(o, *net, nullptr, "n", false, true);
    }, true);
    Section("OverallHTML", [&](FileStr& o) { ReportOverallNetHTML(o, *net, nullptr, false); }, true);
}

TEST_F(ReportsGoldenTest, HtmlWriters) {
    HtmlSections();
    // The empty substr only makes the argument a string expression; what is scanned is the body
    // the lambda returns.
    ExpectNoRawUserText(all.substr(0, 0) + [&] {
        // Section titles are the test's own text: scan only what the writers wrote.
        std::string body;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t nl = all.find('\n', pos);
            // The last line may lack a newline. Then nl is the size of the text, substr stops at
            // the end by itself, and pos becomes size + 1, which ends the loop.
            if (nl == std::string::npos) nl = all.size();
            // Copies a line with its newline, hence the + 1: from "==== A ====\n<b>\n" only
            // "<b>\n" is kept. This relies on Section starting its title lines with "==== ".
            if (all.compare(pos, 5, "==== ") != 0) body += all.substr(pos, nl - pos + 1);
            pos = nl + 1;
        }
        return body;
    }());
    ExpectGoldenFile(all, "reports.html");
}

// Writing every report changes nothing of the net that its file shows,
// but for the order of the nodesets, which the text nodeset report leaves
// sorted by name.
TEST_F(ReportsGoldenTest, ReportsLeaveTheNetAsItWas) {
    // Sorts the nodesets before the first snapshot is taken. Otherwise the text report would
    // reorder them between the two snapshots, and the comparison could fail for the one change
    // that is allowed.
    FileStr sorted;
    ReportNodesets(sorted, *net, nullptr, true, nullptr);
    const std::string before = WrittenNetText(env, net);
    // The gathered text is not compared here; the sections run only for what they might do to the
    // net.
    TextSections();
    HtmlSections();
    EXPECT_EQ(WrittenNetText(env, net), before);
}

}  // namespace

namespace {

// Copies by length, since UTF-16 text has zero bytes inside it and a copy that stops at the first
// zero would cut it. The () zeroes the array, so the two extra bytes form a 16-bit terminator: 8
// bytes of text give an array of 10. The caller gets memory from new[].
char* NewBytes(const std::string& s) {
    char* p = new char[s.size() + 2]();
    std::memcpy(p, s.data(), s.size());
    return p;
}

// UTF-16 titles, state titles, separators and missing texts (texts that
// begin FF FE), and an 8-bit file name that merely begins with those bytes:
// every writer runs through them (under the address checker), no marker
// bytes reach an HTML text and no raw '<' or '&' either.
TEST_F(ReportsGoldenTest, TextsBeginningWithTheUtf16Marker) {
    const std::string title = Utf16(u"T<&\u00E9\u4E2D");
    ASSERT_TRUE(Entered(risk->setTitle(NewBytes(title))));
    ASSERT_TRUE(Entered(other->setStateTitle(1, NewBytes(Utf16(u"s<&\u00E9")), REGULAR_CHECK)));
    // The net holds its file name as a plain new[] array, so the old one is freed before the
    // pointer is replaced.
    delete[] net->filename;
    net->filename = NewCopy("\xFF\xFE<odd>&.dne");
    const std::string sep = Utf16(u" | ");
    // No golden comparison follows, as the changed titles would not match the files. These two
    // calls only have to run through; the checks below use small reports of their own.
    TextSections();
    HtmlSections();
    FileStr h;
    h.mode = HTML_FILESTR_MODE;
    BndList_bn l = All();
    ReportFindingsHTML(h, l, nullptr, true, true, sep.c_str(), 0, 0, nullptr);
    ReportBeliefsTableHTML(h, l, false, 0, 0, nullptr, nullptr);
    const std::string html = Text(h);
    EXPECT_EQ(html.find("\xFF\xFE"), std::string::npos);
    ExpectNoRawUserText(html);
    // Left in text mode: here the marker at the front of each separator must be dropped when it is
    // joined into the 8-bit text.
    FileStr t;
    ReportFindingsList(t, l, true, sep.c_str(), sep.c_str(), sep.c_str(), nullptr);
    ReportStateLabels(t, *other, sep.c_str(), REPORT_LABEL_TITLE, nullptr);
    EXPECT_EQ(Text(t).find("\xFF\xFE"), std::string::npos) << Text(t);
}

}  // namespace
