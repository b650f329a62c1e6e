// Host texts of multi-byte UTF-8 characters, longer than every buffer a
// report, a label or a message passes them through, come out as whole
// characters: wherever a buffer ends inside a character, the cut falls
// before it.  The texts run a lead of ASCII letters of every length from 0
// to 11 before a run of one character of 2, 3 or 4 bytes, so that each
// buffer's end meets every byte of a character; an independent check of the
// UTF-8 encoding reads every output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jovira.h"
#include "support/drawn_net.h"
#include "visual/vnlabels.h"

namespace {

// Where the text stops being a sequence of whole UTF-8 characters (a lead
// byte without all its continuation bytes, or a continuation byte without
// its lead), or npos when it doesn't.
size_t BrokenUtf8At(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = (unsigned char)s[i];
        size_t k = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (k == 0 || i + k > s.size()) return i;
        for (size_t j = 1; j < k; ++j)
            if (((unsigned char)s[i + j] & 0xC0) != 0x80) return i;
        i += k;
    }
    return std::string::npos;
}

#define EXPECT_WHOLE_UTF8(text, what)                                                                   \
    do {                                                                                                \
        const std::string t_ = (text);                                                                  \
        const size_t at_ = BrokenUtf8At(t_);                                                            \
        EXPECT_EQ(at_, std::string::npos) << (what) << ": broken at byte " << at_ << " of " << t_.size(); \
    } while (0)

// A 2-, a 3- and a 4-byte character.
const char* const Wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};

// `lead` letters, then the character repeated to about 2,400 bytes: longer
// than any buffer of the library.
std::string LongText(size_t lead, const std::string& ch) {
    std::string t(lead, 'a');
    while (t.size() < 2400) t += ch;
    return t;
}

class Utf8CutTest : public DrawnNetTest {
protected:
    // Every text of the host a report may show.
    void SetTexts(const std::string& t) {
        SetNetTitle_bn(net, t.c_str());
        SetNetComment_bn(net, t.c_str());
        for (Bnode_bn* nd : {a, c}) {
            SetNodeTitle_bn(nd, t.c_str());
            SetNodeComment_bn(nd, ("[*" + t + "*]").c_str());
            SetNodeStateTitle_bn(nd, 0, t.c_str());
            SetNodeStateTitle_bn(nd, 1, t.c_str());
            SetNodeStateComment_bn(nd, 0, t.c_str());
            SetNodeUserField_bn(nd, "F", t.c_str(), (int)t.size(), 0);
        }
        ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
    }
    // Each message left, checked and cleared.
    void CheckMessages(const std::string& what) {
        for (const report_hv* r = GetError_hv(env, FALSE_ALERT_ERR, nullptr); r; r = GetError_hv(env, FALSE_ALERT_ERR, r))
            EXPECT_WHOLE_UTF8(ErrorMessage_hv(r), what + ", message " + std::to_string(ErrorNumber_hv(r)));
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
};

TEST_F(Utf8CutTest, ReportsLabelsAndMessagesKeepWholeCharacters) {
    // Every item of a report that shows a text of the host, as text and as
    // HTML, labelled by name and by title.
    std::string items;
    for (const std::string labeling : {"", "NodeLabeling=ByTitle, StateLabeling=ByTitle"}) {
        // The item with the labeling among its arguments.
        auto with = [&](const std::string& item) {
            if (labeling.empty()) return item;
            const size_t open = item.find('(');
            if (open == std::string::npos) return item + "(" + labeling + ")";
            return item.substr(0, item.size() - 1) + ", " + labeling + ")";
        };
        for (const char* item : {"Title", "Comment", "Label", "FindingsList", "FindingsTable", "BeliefsTable",
                                 "NodesetTable", "OverallTable", "User(Field=F)"})
            items += "[[Net." + with(item) + "]]\n";
        items += "[[foreach V of Nodes]]";
        for (const char* item : {"Label", "Title", "Comment", "HoverComment", "StateLabelsList", "StateTitle(State=0)",
                                 "StateComment(State=0)", "StateLabel(State=1)", "Finding", "BeliefsList",
                                 "User(Field=F)", "CPTable", "SensitivityTable", "RelativesList(Generation=1)"})
            items += "[[Node(V)." + with(item) + "]]\n";
        items += "[[/foreach]]";
    }
    nodelist_bn* selected = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, selected, -10);
    AddNodeToNodeset_bn(a, "Group");
    AddNodeToNodeset_bn(c, "Group");
    for (const char* ch : Wide)
        for (size_t lead = 0; lead < 12; ++lead) {
            const std::string t = LongText(lead, ch);
            const std::string what = std::to_string(std::string(ch).size()) + "-byte, lead " + std::to_string(lead);
            SCOPED_TRACE(what);
            SetTexts(t);
            RetractNetFindings_bn(net);
            EnterFinding_bn(a, 1);
            EnterFinding_bn(c, 0);
            CompileNet_bn(net);
            ASSERT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
            for (const char* options : {"", "HtmlFile"}) {
                const char* report = CreateCustomReport_bn(net, selected, items.c_str(), options);
                ASSERT_NE(report, nullptr);
                EXPECT_STRNE(report, "error") << LastErrorMesg();
                EXPECT_WHOLE_UTF8(report, std::string("report ") + options);
            }
            CheckMessages("report");
            // Node and state labels under each labeling, as shown and printable.
            char buf[NODE_LABEL_BUF];
            for (int labeling : {LABEL_DEFAULT, LABEL_NAME, LABEL_TITLE, LABEL_NAME_TITLE, LABEL_TITLE_NAME}) {
                vn->labeling = labeling;
                for (bool printable : {false, true})
                    EXPECT_WHOLE_UTF8(GetNodeLabel(*a, vn, printable, UNICODE_NO, buf),
                                      "node label " + std::to_string(labeling));
                char sbuf[STATE_LABEL_BUF];
                EXPECT_WHOLE_UTF8(GetStateLabel(*a, 0, vn, UNICODE_NO, sbuf), "state label " + std::to_string(labeling));
            }
            // Calls the text makes fail: their messages quote it.  Each
            // call's messages are read before the next call clears them.
            const std::pair<const char*, std::function<void()>> calls[] = {
                {"state names", [&] { SetNodeStateNames_bn(a, t.c_str()); }},
                {"equation", [&] { SetNodeEquation_bn(a, ("P(A | ) = " + t).c_str()); }},
                {"equation's tail", [&] { SetNodeEquation_bn(a, ("P(A | ) = 0.5 " + t).c_str()); }},
                {"nodeset", [&] { AddNodeToNodeset_bn(a, t.c_str()); }},
                {"new node", [&] { NewNode_bn(t.c_str(), 2, net); }},
                {"node named", [&] { GetNodeNamed_bn(t.c_str(), net); }},
                {"likelihood", [&] { EnterUvfFinding_bn(c, t.c_str(), nullptr, nullptr); }},
                {"state index", [&] { EnterFinding_bn(a, 5); }},
            };
            for (const auto& [name, call] : calls) {
                call();
                CheckMessages(name);
            }
        }
    DeleteNodeList_bn(selected);
}

}  // namespace
