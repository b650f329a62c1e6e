// Client wording of the bound languages: C++, Java, Python and COM.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/wordtables.h"
#include "core/wording.h"
#include "jovira.h"

namespace {

std::string Reworded(const char* text, int kind) {
    char buf[400];
    ModifyMesgForClient_hv(buf, sizeof buf, text, kind);
    return buf;
}

TEST(ClientWording, EachKindUsesItsTableThenFallsBack) {
    struct Case { int kind; const char* text; const char* out; };
    const Case cases[] = {
        {CPP_CLIENT, "a >-Bnet", "a Net"},                  // C++ lacks it: the Java word
        {CPP_CLIENT, ">-bool", "bool"},                      // from the C++ table itself
        {CPP_CLIENT, ">-AddNodesFromDB_bn", "addNodesToNet"},
        {CPP_CLIENT, ">-finding", "finding"},                // neither: the library's own word
        {JAVA_CLIENT, "In function >-GetNodeBeliefs2_bn: x", "In function Node.getBeliefs: x"},
        {JAVA_CLIENT, ">-rept", "JoviraError"},
        {JAVA_CLIENT, ">-cr", "\n"},                         // empty translation: the own word
        {JAVA_CLIENT, ">-NextSetting_bn", "NextSetting_bn"}, // Java has no row for it
        {PYTHON_CLIENT, ">-GetNetName_bn", "Net.name"},
        {PYTHON_CLIENT, ">-Bnodes", "NodeList"},
        {PYTHON_CLIENT, ">-GetNodeLabel_bn", "Node.Label"},
        {PYTHON_CLIENT, ">-SetLanguage_hv", "SetLanguage_hv"},
        {PYTHON_CLIENT, "a >-", "a CasePosn"},              // only an empty word matches those rows
        {PYTHON_CLIENT, ">- x", "x"},
        {COM_CLIENT, ">-Enviro", "Application"},
        {COM_CLIENT, ">-GetNodeBeliefs2_bn", "BNode.GetBelief"},
        {COM_CLIENT, ">-NextSetting_bn", "Condition.Next"},
        {COM_CLIENT, ">-GetNodeLabel_bn", "GetNodeLabel_bn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Reworded(c.text, c.kind), c.out);
    }
    // The product and maker names stay as they are, in every kind.
    for (int kind = 0; kind <= 5; ++kind) {
        EXPECT_EQ(Reworded(">-Jovira-'s >-Halvek", kind), "Jovira's Halvek");
        EXPECT_EQ(Reworded(">-Bnet", kind), kind == 0 ? "Bayes net" : kind == 1 ? "net_bn" : kind == 5 ? "BNet" : "Net");
    }
    EXPECT_EQ(LookupWord("Bnet", CPP_CLIENT), nullptr);
    EXPECT_STREQ(TransWord_hv(">-Bnode", JAVA_CLIENT), "Node");
}

// Every table is filled to its last row.
TEST(ClientWording, TablesAreCompleteToTheEnd) {
    const ClientWordPair_hv* tables[] = {CPP_table, JAVA_table, PYTHON_table, COM_table};
    const int sizes[] = {CPP_TABLE_PAIRS, JAVA_TABLE_PAIRS, PYTHON_TABLE_PAIRS, COM_TABLE_PAIRS};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < sizes[t]; ++i) {
            ASSERT_NE(tables[t][i].word, nullptr) << t << " " << i;
            ASSERT_NE(tables[t][i].trans, nullptr) << t << " " << i;
        }
    EXPECT_STREQ(LookupWord("EnterActionRandomized_bn", JAVA_CLIENT), "Node.finding().enterActionRandomized");
    EXPECT_STREQ(LookupWord("NextSetting_bn", PYTHON_CLIENT), "Condition.next");
}

// Error messages handed to the host use the wording of the language set.
TEST(ClientWording, ErrorMessagesFollowTheLanguage) {
    ASSERT_TRUE(StartLibrary());
    environ_hv* env = CurEnv_hv;
    const char* before = SetLanguage_hv(env, nullptr);
    ASSERT_NE(before, nullptr);
    std::string prior = before;
    struct Case { const char* language; const char* message; };
    const Case cases[] = {
        {"Java", "In function [undef Environ.reportError]: bad Node in Net"},
        {"Python", "In function Environ.ReportError: bad Node in Net"},
        {"C#", "In function Application.ReportError: bad BNode in BNet"},
        {"C++", "In function [undef Environ.reportError]: bad Node in Net"},
        {"C", "In function NewError_hv: bad node_bn in net_bn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetLanguage_hv(env, c.language);
        report_hv* r = NewError_hv(env, 7, 5, "bad >-Bnode in >-Bnet");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(ErrorMessage_hv(r)), c.message);
    }
    SetLanguage_hv(env, prior.c_str());
    ClearErrors_hv(env, 6);
}

}  // namespace
