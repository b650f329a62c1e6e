// The interface contract over every exported function (contract_table.h):
// each is called with valid arguments and with every bad value of each of its
// parameters, and must keep the header's one rule on failures (see
// contract_driver.h).  A breach fails the test unless contract_exceptions.h
// names it with its reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "contract_exceptions.h"
#include "contract_table.h"
#include "support/library_fixture.h"

namespace {

using namespace contract;

// The names the header exports as functions.
std::set<std::string> HeaderFunctions() {
    std::ifstream in(std::string(JOVIRA_TEST_DATA_DIR) + "/../../include/jovira.h");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::set<std::string> names;
    // Declarations begin a line; exported variables are not functions.
    const std::regex proto(R"(\nJOVIRA_API\s+(?!extern)[^;{()]*?\b(\w+)\s*\()");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), proto); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

class ContractTest : public StartedLibraryTest {};

TEST_F(ContractTest, TheTableHoldsEveryExportedFunctionOnce) {
    const std::set<std::string> header = HeaderFunctions();
    ASSERT_GT(header.size(), 200u);
    std::set<std::string> table;
    for (const Entry& e : Table()) {
        EXPECT_TRUE(table.insert(e.name).second) << e.name << " stands twice in the table";
        EXPECT_TRUE(header.count(e.name)) << e.name << " is not in jovira.h";
    }
    for (const std::string& name : header) EXPECT_TRUE(table.count(name)) << name << " has no entry in the table";
}

// Every exception names a function of the table and gives its reason.
TEST_F(ContractTest, EveryExceptionHasAFunctionAndAReason) {
    std::set<std::string> names;
    for (const Entry& e : Table()) names.insert(e.name);
    for (const Exception& x : Exceptions()) {
        EXPECT_TRUE(names.count(x.function)) << x.function;
        EXPECT_GT(std::strlen(x.reason), 10u) << x.function;
    }
}

// The arguments the sweep found taken without an error, each refused now
// with its own number, the net and the outputs left as they were.
TEST_F(ContractTest, ArgumentsOnceTakenSilentlyAreRefused) {
    Fixture fx;
    ASSERT_TRUE(Build(fx, env, BELIEF));
    net_bn* one = fx.belief;
    node_bn* a = GetNode_bn(one, "A");
    nodelist_bn* foreign = fx.list2;   // P, Q of the compiled net
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
    } cases[] = {
        {"GetNode_bn NULL name", [&] { EXPECT_EQ(GetNode_bn(one, nullptr), nullptr); }, 5114},
        {"GetNodeNamed_bn NULL name", [&] { EXPECT_EQ(GetNodeNamed_bn(nullptr, one), nullptr); }, 5114},
        {"PrintToMessagesWindow_hv NULL message", [&] { PrintToMessagesWindow_hv(env, nullptr, nullptr); }, 5755},
        {"ControlConcurrency_hv NULL command",
         [&] { EXPECT_STREQ(ControlConcurrency_hv(env, nullptr, "NormalBlocking"), "error"); }, 5756},
        {"ControlConcurrency_hv NULL value",
         [&] { EXPECT_STREQ(ControlConcurrency_hv(env, "ExternalThreads", nullptr), "error"); }, 5757},
        {"RemoveNodeFromNodeset_bn NULL nodeset", [&] { RemoveNodeFromNodeset_bn(a, nullptr); }, 5252},
        {"ReorderNodesets_bn NULL order", [&] { ReorderNodesets_bn(one, nullptr, nullptr); }, 5758},
        {"NewNetTester_bn lists of two nets",
         [&] { EXPECT_EQ(NewNetTester_bn(foreign, fx.list, -1), nullptr); }, 5792},
        {"MapStateList_bn lists of two nets",
         [&] { MapStateList_bn(fx.ints.data(), fx.list, fx.ints.data() + 8, foreign); }, 5759},
        {"MapStateList2_bn lists of two nets",
         [&] { MapStateList2_bn(fx.ints.data(), 2, foreign, fx.ints.data() + 8, 2, fx.list); }, 5759},
        {"CreateCustomReport_bn nodes of another net",
         [&] { EXPECT_STREQ(CreateCustomReport_bn(one, foreign, "[[Net.Name]]", nullptr), "error"); }, 5792},
        {"ControlNetCaching_bn nodes of another net",
         [&] { EXPECT_STREQ(ControlNetCaching_bn(one, "set_output_nodes", nullptr, foreign), "error"); }, 5792},
    };
    for (Case& c : cases) {
        const std::string before = Snapshot(fx);
        ClearAll(env);   // the snapshot reads values of nodes that have none
        c.call();
        EXPECT_EQ(PendingErrorText(env).rfind(" (error " + std::to_string(c.number) + ":", 0), 0u)
            << c.what << PendingErrorText(env);
        ClearAll(env);
        EXPECT_EQ(Snapshot(fx), before) << c.what;
    }
    // Refused calls leave their outputs defined.
    double weight = 7;
    EXPECT_EQ(CalcMeanNegLogLikeli_bn(nullptr, fx.cases, nullptr, &weight), -1);
    EXPECT_EQ(weight, 0);
    int config[2], entries = 2;
    MostProbableConfig2_bn(fx.list2, config, &entries, 1);   // nth must be 0
    EXPECT_EQ(entries, -1);
    entries = 2;
    MostProbableConfig2_bn(nullptr, config, &entries, 0);
    EXPECT_EQ(entries, -1);
    ClearAll(env);
    Teardown(fx);
}

// Runs the entries of one share of the table (the shares run side by side).
void RunShare(Enviro_hv* env, int share, int shares) {
    std::vector<Breach> breaches;
    auto restart = [] {
        EXPECT_TRUE(StartLibrary());
        return CurEnv_hv;
    };
    const std::vector<Entry>& table = Table();
    // CONTRACT_FUNCTIONS (names separated by commas) runs only those
    // functions; CONTRACT_TRACE names each call on standard error before it
    // is made, so that a crash shows which call it was.
    const char* only = std::getenv("CONTRACT_FUNCTIONS");
    const bool trace = std::getenv("CONTRACT_TRACE") != nullptr;
    // CONTRACT_FRESH builds the fixture anew for every call (slower; it
    // tells whether a breach needs the calls before it on the same fixture).
    const bool fresh = std::getenv("CONTRACT_FRESH") != nullptr;
    for (size_t n = (size_t)share; n < table.size(); n += (size_t)shares) {
        const Entry& e = table[n];
        if (only && ("," + std::string(only) + ",").find("," + std::string(e.name) + ",") == std::string::npos)
            continue;
        if (trace) fprintf(stderr, "contract: %s\n", e.name);
        const auto start = std::chrono::steady_clock::now();
        StartOutput();
        RunEntry(env, e, breaches, restart, Skipped, fresh);
        Output();
        if (trace)
            fprintf(stderr, "contract: %s took %.0f ms\n", e.name,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    for (const Breach& b : breaches)
        if (!Excepted(Exceptions(), b))
            ADD_FAILURE() << b.function << " (" << b.variant << "): " << b.check << ": " << b.detail;
    // An exception no breach needs any longer is stale: it would hide the
    // breach it names if it came back unnoticed, so it goes.  Only a whole
    // sweep of the share can tell.
    if (only) return;
    std::set<std::string> ran;
    for (size_t n = (size_t)share; n < table.size(); n += (size_t)shares) ran.insert(table[n].name);
    for (const Exception& x : Exceptions()) {
        if (!ran.count(x.function) || std::string(x.check) == "skip") continue;
        bool used = false;
        for (const Breach& b : breaches) used = used || Excepted({x}, b);
        EXPECT_TRUE(used) << "the exception for " << x.function << " (" << (*x.variant ? x.variant : "every call")
                          << "): " << x.check << " matches no breach any more";
    }
}

constexpr int Shares = 4;
class ContractShareTest : public StartedLibraryTest, public ::testing::WithParamInterface<int> {};

// Every function once with valid arguments and once with each bad value of
// each parameter (CONTRACT_FUNCTIONS narrows it to some functions,
// CONTRACT_TRACE names each call before it is made and times each function,
// CONTRACT_FRESH builds a fixture for every call).
TEST_P(ContractShareTest, EveryFunctionKeepsTheRuleOnFailures) { RunShare(env, GetParam(), Shares); }

INSTANTIATE_TEST_SUITE_P(Table, ContractShareTest, ::testing::Range(0, Shares));

}  // namespace
