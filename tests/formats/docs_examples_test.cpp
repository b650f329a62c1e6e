// The examples of docs/netformat.md and docs/casefiles.md read as the pages
// say they do: a user who copies them gets what the text promises.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace {

std::string DocText(const std::string& name) {
    std::ifstream in(std::string(JOVIRA_TEST_DATA_DIR) + "/../../docs/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's code blocks (lines indented four blanks, or more within a
// list), each with the common indent removed.
std::vector<std::string> CodeBlocks(const std::string& page) {
    std::vector<std::string> blocks;
    std::istringstream in(page);
    std::string line, block;
    size_t indent = std::string::npos;
    bool prevBlank = true;
    auto flush = [&] {
        if (!block.empty()) blocks.push_back(block);
        block.clear();
        indent = std::string::npos;
    };
    while (std::getline(in, line)) {
        const size_t lead = line.find_first_not_of(' ');
        if (lead == std::string::npos) {
            if (!block.empty()) block += "\n";
            prevBlank = true;
            continue;
        }
        if (indent == std::string::npos && prevBlank && lead >= 4 && line[lead] != '-') indent = lead;
        if (indent != std::string::npos && lead >= indent) block += line.substr(indent) + "\n";
        else flush();
        prevBlank = false;
    }
    flush();
    return blocks;
}

class DocsExamplesTest : public StartedLibraryTest {
protected:
    net_bn* ReadText(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("doc.dne", CurEnv_hv, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        net_bn* net = ReadNet_bn(s, 16 /* NO_WINDOW */);
        DeleteStream_hv(s);
        return net;
    }
};

TEST_F(DocsExamplesTest, TheNetFormatPagesExampleReadsAsItSays) {
    const std::vector<std::string> blocks = CodeBlocks(DocText("netformat.md"));
    ASSERT_FALSE(blocks.empty());
    const std::string& file = blocks[0];
    ASSERT_EQ(file.rfind("// ~->[DNET-1]->~", 0), 0u) << file;
    net_bn* net = ReadText(file);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    EXPECT_EQ(GetError_hv(CurEnv_hv, WARNING_ERR, nullptr), nullptr);
    node_bn* rain = GetNodeNamed_bn("Rain", net);
    ASSERT_NE(rain, nullptr);
    const int cloudyNo[] = {1};
    const float* row = GetNodeProbs_bn(rain, cloudyNo);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row[0], 0.2f);
    EXPECT_FLOAT_EQ(row[1], 0.8f);
    DeleteNet_bn(net);

    // The nested table over two parents reads as the same table flat, and
    // a single number fills every row's experience.
    std::string nested;
    for (const std::string& b : blocks)
        if (b.find("probs = (((") != std::string::npos) nested = b;
    ASSERT_FALSE(nested.empty());
    const std::string head =
        "// ~->[DNET-1]->~\n\nbnet T {\nnode A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = ();"
        " probs = (0.5, 0.5);};\nnode B {discrete = TRUE; states = (b0, b1, b2); kind = NATURE; parents = ();"
        " probs = (0.2, 0.3, 0.5);};\nnode C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A, B);\n";
    net = ReadText(head + nested + "numcases = 10;\n};\n};\n");
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    node_bn* c = GetNodeNamed_bn("C", net);
    const float want[] = {0.9f, 0.1f, 0.8f, 0.2f, 0.7f, 0.3f, 0.6f, 0.4f, 0.5f, 0.5f, 0.4f, 0.6f};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b) {
            const int states[] = {a, b};
            const float* p = GetNodeProbs_bn(c, states);
            ASSERT_NE(p, nullptr);
            EXPECT_FLOAT_EQ(p[0], want[(a * 3 + b) * 2]);
            EXPECT_FLOAT_EQ(p[1], want[(a * 3 + b) * 2 + 1]);
            EXPECT_DOUBLE_EQ(GetNodeExperience_bn(c, states), 10);
        }
    DeleteNet_bn(net);
    ClearErrors_hv(CurEnv_hv, XXX_ERR);
}

TEST_F(DocsExamplesTest, TheCaseFilePagesExampleReadsAsItSays) {
    const std::vector<std::string> blocks = CodeBlocks(DocText("casefiles.md"));
    ASSERT_FALSE(blocks.empty());
    const std::string& cases = blocks[0];
    net_bn* net = NewNet_bn("Sprinkler", CurEnv_hv);
    node_bn* cloudy = NewNode_bn("Cloudy", 2, net);
    node_bn* rain = NewNode_bn("Rain", 2, net);
    node_bn* wet = NewNode_bn("WetGrass", 3, net);
    SetNodeStateNames_bn(cloudy, "yes, no");
    SetNodeStateNames_bn(rain, "rain, dry");
    SetNodeStateNames_bn(wet, "soaked, damp, dry");
    nodelist_bn* nodes = NewNodeList2_bn(0, net);
    for (node_bn* n : {cloudy, rain, wet}) AddNodeToList_bn(n, nodes, -10);   // at the end
    stream_hv* s = NewMemoryStream_hv("doc.cas", CurEnv_hv, nullptr);
    SetStreamContents_hv(s, cases.data(), (long long)cases.size(), 1);
    struct Want {
        long long id;
        double freq;
        int cloudy, rain, wet;
    } want[] = {{1, 1, 0, 0, 0}, {2, 3, 1, -3, 2}, {3, 1, 0, 1, 1}};
    long long posn = CASE_POSN_FIRST;
    for (const Want& w : want) {
        long long id = -1;
        double freq = 0;
        posn = ReadNetFindings3_bn(posn, s, 0, nodes, &id, &freq);
        ASSERT_GE(posn, 0) << LastErrorMesg();
        EXPECT_EQ(id, w.id);
        EXPECT_EQ(freq, w.freq);
        EXPECT_EQ(GetNodeFinding_bn(cloudy), w.cloudy);
        EXPECT_EQ(GetNodeFinding_bn(rain), w.rain);
        EXPECT_EQ(GetNodeFinding_bn(wet), w.wet);
        posn = CASE_POSN_NEXT;
    }
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, nodes, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
    DeleteStream_hv(s);
    DeleteNodeList_bn(nodes);
    DeleteNet_bn(net);
}

}  // namespace
