// Writing nets as text: the stamp and creation lines, which fields a net
// and a node write, tables, and a golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "netfile_fixture.h"
#include "core/env.h"
#include "tables/tableprint.h"

namespace {

// Binary mode keeps the line endings as stored. If the file can't be opened the result is an empty
// string, so a missing golden file shows up as a text mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NetWriteTest : public NetFileTest {};

TEST_F(NetWriteTest, DefaultNetWritesOnlyAutoupdateAndStamp) {
    const std::string text = Text(*net);
    const std::string user = env->userName ? env->userName : "";
    // No " on <date>" follows the version here, unlike in the next test, where the clock gives a
    // time.
    EXPECT_EQ(text, "// ~->[DNET-1]->~\n\n// File created by " + user +
                        " using Jovira 6.07.\n\nbnet Weather {\nautoupdate = TRUE;\n};\n");
}

TEST_F(NetWriteTest, CreationLineCarriesUtcTimeWhenClockGivesOne) {
    // 365 days of 86400 seconds after the start of 1970, which is not a leap year, is midnight on
    // 1 January 1971.
    StampClock_bn = [] { return (time_t)86400 * 365; };
    strin_hv line;
    StampFile(line, env, true, "File created");
    const std::string s(line.start, (size_t)line.num());
    EXPECT_EQ(s.rfind("// File created by ", 0), 0u) << s;
    EXPECT_NE(s.find(" using Jovira 6.07 on "), std::string::npos) << s;
    EXPECT_NE(s.find("01/01/71 at 00:00:00 UTC.\n\n"), std::string::npos) << s;
}

TEST_F(NetWriteTest, NodeFieldsFollowTheirConditions) {
    Bnode_bn* a = net->newNode("A", 2);
    Names(a, {"lo", "hi"});
    // Takes over the default node's change time, so that the moment of the test run can't show in
    // the text.
    a->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    Bnode_bn* c = net->newNode("C", 3);   // no names: numstates is written
    c->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    Bnode_bn* t = net->newNode("T", 0);   // continuous, ordinal: no measure line
    t->var.measure = ORDINAL_MEASURE;
    t->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    const std::string text = Text(*net);
    // Cuts out what lies between the two headers, which relies on A being written before C. A
    // missing header makes find return npos, and substr then throws.
    const std::string blockA = text.substr(text.find("node A {"), text.find("node C {") - text.find("node A {"));
    EXPECT_EQ(blockA.find("numstates"), std::string::npos) << blockA;
    EXPECT_NE(blockA.find("\tstates = (lo, hi);\n"), std::string::npos) << blockA;
    EXPECT_NE(text.find("node C {\n\tdiscrete = TRUE;\n\tnumstates = 3;\n"), std::string::npos) << text;
    const std::string blockT = text.substr(text.find("node T {"));
    EXPECT_EQ(blockT.find("measure"), std::string::npos) << blockT;
    EXPECT_NE(blockT.find("\tdiscrete = FALSE;\n"), std::string::npos) << blockT;
}

// Written from a normalised copy: the node keeps its counts.
TEST_F(NetWriteTest, CountTableIsWrittenAsProbabilitiesWithExperience) {
    Bnode_bn* a = net->newNode("A", 2);
    a->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    // Raw counts with a sum of 4: 3/4 gives the 0.75 and 1/4 the 0.25, and the sum itself becomes
    // numcases.
    Probs(a, {3, 1}, false);
    const std::string text = Text(*net);
    EXPECT_NE(text.find("(0.75,        0.25);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tnumcases = 4;\n"), std::string::npos) << text;
    EXPECT_EQ(a->rel.numcases, nullptr);
    EXPECT_FALSE(a->rel.probs_norm);
    EXPECT_EQ(a->rel.probs->data[0], 3.0f);
    EXPECT_EQ(a->rel.probs->data[1], 1.0f);
    // Normalising the node in place must give the same text as writing its counts did.
    a->rel.normalize_();
    EXPECT_EQ(Text(*net), text);
}

TEST_F(NetWriteTest, TinyUtilityIsWrittenImpossibleAndKept) {
    BuildWeather();
    const std::string text = Text(*net);
    EXPECT_NE(text.find("@imposs"), std::string::npos) << text;
    Bnode_bn* cost = nullptr;
    for (Bnode_bn* n : net->nodes)
        if (std::string(n->getName()) == "Cost") cost = n;
    ASSERT_NE(cost, nullptr);
    // The replacement by @imposs happens in the text alone; the stored value stays as it was.
    EXPECT_EQ(cost->rel.determinv[1], 1e-32f);
}

TEST_F(NetWriteTest, SmallNetMatchesGoldenFile) {
    BuildWeather();
    // Adding nodes stamps the net with the time of the change.
    for (Bnode_bn* n : net->nodes) n->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    net->docn.whenchanged = EmptyNet_bn->docn.whenchanged;
    std::string text = Text(*net);
    // The user name varies between machines: the golden file says USER.
    const std::string user = env->userName ? env->userName : "";
    const size_t at = text.find(" by " + user + " using");
    ASSERT_NE(at, std::string::npos);
    // The offset 4 skips " by ". With an empty user name nothing is removed and USER is just
    // inserted.
    text.replace(at + 4, user.size(), "USER");
    const std::string golden = ReadFile(std::string(JOVIRA_TEST_DATA_DIR) + "/formats/weather.dne");
    EXPECT_EQ(text, golden);
    // Runs after the comparison, so the run that rewrites the golden file still reports the
    // difference, and the next one compares with the new text.
    if (getenv("JOVIRA_WRITE_GOLDEN")) {
        std::ofstream out(std::string(JOVIRA_TEST_DATA_DIR) + "/formats/weather.dne", std::ios::binary);
        out << text;
    }
}

}  // namespace
