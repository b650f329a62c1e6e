// A small fixed net for the report writers, whose titles, state titles,
// comments, findings and file name hold '<', '&', '"', a tab and a
// non-ASCII letter; golden-file comparison (JOVIRA_WRITE_GOLDEN=1 rewrites
// the files) and the scan for raw user text in HTML.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "inference/infer_fixture.h"
#include "model/nodesets.h"
#include "textio/FileStr.h"

// Compares with the golden file of that name under tests/data/testing.
inline void ExpectGoldenFile(const std::string& text, const char* name) {
    const std::string path = std::string(JOVIRA_TEST_DATA_DIR) + "/testing/" + name;
    if (std::getenv("JOVIRA_WRITE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    EXPECT_EQ(text, ReadWholeFile(path)) << name;
}

// Every '<' of the HTML starts one of the writers' tags and every '&' an
// entity; `tags` lists the tag names the writers use.
inline void ExpectNoRawUserText(const std::string& html) {
    static const char* const tags[] = {"table", "tr", "th", "td", "tbody", "b", "br/"};
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            size_t j = i + 1;
            if (j < html.size() && html[j] == '/') ++j;
            size_t k = j;
            while (k < html.size() && (std::isalnum((unsigned char)html[k]) || html[k] == '/')) ++k;
            const std::string name = html.substr(j, k - j);
            bool known = false;
            for (const char* t : tags) known = known || name == t;
            EXPECT_TRUE(known && k < html.size() && (html[k] == '>' || html[k] == ' '))
                << "raw '<' at " << i << ": " << html.substr(i, 20);
        }
        if (html[i] == '&') {
            size_t j = i + 1;
            const bool numeric = j < html.size() && html[j] == '#';
            if (numeric) ++j;
            const size_t start = j;
            while (j < html.size() &&
                   (numeric ? std::isdigit((unsigned char)html[j]) : std::isalpha((unsigned char)html[j])))
                ++j;
            EXPECT_TRUE(j > start && j < html.size() && html[j] == ';') << "raw '&' at " << i << ": "
                                                                         << html.substr(i, 20);
        }
    }
}

// Cause (2) -> Risk (3, levels 0, 10, 50) -> Sign (2); Other (2) alone with
// a finding; Act (decision: go, stay) and Risk -> Gain (utility).  Net
// "Reports" in file "dir/we<ird&\"\tné.dne", last changed at a fixed time.
class ReportNetTest : public InferTest {
protected:
    Bnode_bn *cause = nullptr, *risk = nullptr, *sign = nullptr, *other = nullptr, *act = nullptr,
             *gain = nullptr;
    std::string savedTz;
    bool hadTz = false;

    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        // Times print in local time: UTC keeps the golden files fixed.
        if (const char* tz = std::getenv("TZ")) {
            hadTz = true;
            savedTz = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        cause = Node("Cause", 2);
        risk = Node("Risk", 3);
        sign = Node("Sign", 2);
        other = Node("Other", 2);
        act = Node("Act", 2, DECISION_NODE);
        gain = Node("Gain", 0, UTILITY_NODE);
        Link(cause, risk);
        Link(risk, sign);
        Link(act, gain);
        Link(risk, gain);
        CPT(cause, {0.4f, 0.6f});
        CPT(risk, {0.7f, 0.2f, 0.1f, 0.1f, 0.3f, 0.6f});
        CPT(sign, {0.95f, 0.05f, 0.5f, 0.5f, 0.05f, 0.95f});
        CPT(other, {0.5f, 0.5f});
        Utils(gain, {10, 0, -20, 3, 3, 3});
        ASSERT_TRUE(Entered(risk->setLevels(new double[3]{0, 10, 50}, REGULAR_CHECK)));
        ASSERT_TRUE(Entered(act->setStateNames(new char*[2]{NewCopy("go"), NewCopy("stay")}, REGULAR_CHECK)));
        ASSERT_TRUE(Entered(risk->setTitle(NewCopy("Risk <&\"\t\xC3\x89 level"))));
        ASSERT_TRUE(Entered(cause->setTitle(NewCopy("Cause & <i>effect</i>"))));
        ASSERT_TRUE(Entered(other->setTitle(NewCopy("Other \"q\"\t\xC3\xA9"))));
        ASSERT_TRUE(Entered(sign->setComment(NewCopy("a \"sign\" & <more>"))));
        ASSERT_TRUE(Entered(risk->setStateTitle(0, NewCopy("low <1"), REGULAR_CHECK)));
        ASSERT_TRUE(Entered(other->setStateTitle(1, NewCopy("b&<\"\t\xC3\xA9"), REGULAR_CHECK)));
        ASSERT_TRUE(Entered(act->setStateTitle(1, NewCopy("stay <&\xC3\x89>"), REGULAR_CHECK)));
        ASSERT_TRUE(Entered(other->setStateComment(1, NewCopy("c<&\"\t\xC3\xA9"))));
        sign->rel.setEqnText(NewCopy("P (Sign | Risk) = Risk < 10 ? 0.9 : 0.2"));
        nodeset_bn* ns = new nodeset_bn("Zeta_set", net);
        ns->addNodes(List({risk, cause}), true);
        ns->install();
        nodeset_bn* ns2 = new nodeset_bn("Alpha_set", net);
        ns2->addNodes(List({other}), true);
        ns2->install();
        delete[] net->filename;
        net->filename = NewCopy("dir/we<ird&\"\tn\xC3\xA9.dne");
        Finding(other, 1);
        Finding(act, 0);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        net->docn.whenchanged = 1700000000;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        if (hadTz) setenv("TZ", savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        InferTest::TearDown();
    }
    BndList_bn All() { return List({cause, risk, sign, other, act, gain}); }
};
