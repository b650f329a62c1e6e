// The examples of docs/netformat.md and docs/casefiles.md read as the pages
// say they do: a user who copies them gets what the text promises.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/numparse.h"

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

// A table cut short, or with entries left over, is refused whole: the node
// is read without it, with a warning naming the fault, and the rest of the
// net is read. A text cut off inside a table gives no net. A bare number
// fills every row of an experience table.
TEST_F(DocsExamplesTest, ACutTableReadsAsThePageSays) {
    const std::string page = DocText("netformat.md");
    const std::string head =
        "// ~->[DNET-1]->~\n\nbnet T {\nnode A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = ();"
        " probs = (0.5, 0.5);};\nnode B {discrete = TRUE; states = (b0, b1, b2); kind = NATURE; parents = ();"
        " probs = (0.2, 0.3, 0.5);};\nnode C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A, B);\n";
    struct Case {
        const char* table;
        int warning;
    } refused[] = {
        {"probs = (0.9, 0.1, 0.8, 0.2);", -3609},
        {"probs = ((0.9, 0.1), (0.6, 0.4));", -2983},
        {"probs = (((0.9, 0.1), (0.8, 0.2), (0.7, 0.3)));", -2983},
        {"probs = (0.9, 0.1, 0.8, 0.2, 0.7, 0.3, 0.6, 0.4, 0.5, 0.5, 0.4);", -2978},
        {"probs = (0.9, 0.1, 0.8, 0.2, 0.7, 0.3, 0.6, 0.4, 0.5, 0.5, 0.4, 0.6, 0.5, 0.5);", -2981},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.table);
        EXPECT_NE(page.find(std::to_string(c.warning)), std::string::npos) << "not on the page";
        ClearErrors_hv(CurEnv_hv, XXX_ERR);
        net_bn* net = ReadText(head + c.table + "\nnumcases = 10;\n};\n};\n");
        ASSERT_NE(net, nullptr) << LastErrorMesg();
        EXPECT_EQ(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
        report_hv* w = GetError_hv(CurEnv_hv, WARNING_ERR, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ErrorNumber_hv(w), -c.warning);
        EXPECT_EQ(ErrorSeverity_hv(w), WARNING_ERR);
        node_bn* C = GetNodeNamed_bn("C", net);
        ASSERT_NE(C, nullptr);
        EXPECT_EQ(GetNodeNumberStates_bn(C), 2);
        EXPECT_FALSE(HasNodeTable_bn(C, nullptr));
        ClearErrors_hv(CurEnv_hv, XXX_ERR);
        DeleteNet_bn(net);
    }
    // Cut off by the end of the text: no net, and an error.
    ClearErrors_hv(CurEnv_hv, XXX_ERR);
    net_bn* net = ReadText(head + "probs = (0.9, 0.1, 0.8, 0.2");
    EXPECT_EQ(net, nullptr);
    EXPECT_NE(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr);
    ClearErrors_hv(CurEnv_hv, XXX_ERR);
}

// The net the case-file page's second example is over: Weather (sun, rain,
// snow) and Temp, continuous, cut at 0, 10, 20 and 30.
class DocsCaseValuesTest : public DocsExamplesTest {
protected:
    net_bn* net = nullptr;
    node_bn *weather = nullptr, *temp = nullptr;
    nodelist_bn* nodes = nullptr;
    std::vector<stream_hv*> streams;
    void SetUp() override {
        DocsExamplesTest::SetUp();
        net = NewNet_bn("Values", CurEnv_hv);
        weather = NewNode_bn("Weather", 3, net);
        SetNodeStateNames_bn(weather, "sun, rain, snow");
        temp = NewNode_bn("Temp", 0, net);
        const double cuts[] = {0, 10, 20, 30};
        SetNodeLevels_bn(temp, 3, cuts);
        nodes = NewNodeList2_bn(0, net);
        AddNodeToList_bn(weather, nodes, -10);
        AddNodeToList_bn(temp, nodes, -10);
        ASSERT_EQ(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
    }
    void TearDown() override {
        for (stream_hv* s : streams) DeleteStream_hv(s);
        DeleteNodeList_bn(nodes);
        DeleteNet_bn(net);
        DocsExamplesTest::TearDown();
    }
    stream_hv* Mem(const std::string& name, const std::string& text) {
        stream_hv* s = NewMemoryStream_hv(name.c_str(), CurEnv_hv, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        streams.push_back(s);
        return s;
    }
    static std::vector<float> Lik(node_bn* nd) {
        const float* p = GetNodeLikelihood_bn(nd);
        return p ? std::vector<float>(p, p + 3) : std::vector<float>{};
    }
    int TakeError(std::string* mesg = nullptr) {
        rept_hv* r = LastError();
        const int n = r ? r->number : 0;
        if (mesg) *mesg = Mesg(r);
        ClearErrors_hv(CurEnv_hv, XXX_ERR);
        return n;
    }
};

// The likelihoods, intervals and the Gaussian of the example, row by row.
// The Gaussian's shares of Temp's states are the normal masses between the
// cuts: nearly all between 10 and 20, about 1e-17 below 10.
TEST_F(DocsCaseValuesTest, TheExampleOfOtherFindingsReadsAsItSays) {
    const std::vector<std::string> blocks = CodeBlocks(DocText("casefiles.md"));
    std::string example;
    for (const std::string& b : blocks)
        if (b.find("Weather\tTemp") != std::string::npos) example = b;
    ASSERT_FALSE(example.empty());
    stream_hv* s = Mem("values.cas", example);
    using F = std::vector<float>;
    long long posn = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, nodes, nullptr, nullptr);
    ASSERT_GE(posn, 0) << LastErrorMesg();
    EXPECT_EQ(Lik(weather), (F{0.2f, 0.8f, 0}));
    EXPECT_EQ(GetNodeFinding_bn(temp), 1);   // [12, 18] lies within 10 to 20
    posn = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, nodes, nullptr, nullptr);
    ASSERT_GE(posn, 0) << LastErrorMesg();
    EXPECT_EQ(Lik(weather), (F{1, 1, 0}));
    EXPECT_EQ(Lik(temp), (F{1, 0, 0}));       // below 10
    posn = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, nodes, nullptr, nullptr);
    ASSERT_GE(posn, 0) << LastErrorMesg();
    EXPECT_EQ(Lik(weather), (F{0.5f, 1, 0.25f}));
    const F g = Lik(temp);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_GT(g[1], 0);
    EXPECT_LT(g[0], 1e-10 * g[1]);
    EXPECT_LT(g[2], 1e-10 * g[1]);
    posn = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, nodes, nullptr, nullptr);
    ASSERT_GE(posn, 0) << LastErrorMesg();
    EXPECT_EQ(Lik(weather), (F{1, 1, 0}));
    EXPECT_EQ(GetNodeFinding_bn(temp), 2);   // above 20
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, nodes, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(TakeError(), 0);
}

// Each likelihood form the page describes, as it describes it; the form
// the page refuses is refused with the item named.
TEST_F(DocsCaseValuesTest, TheLikelihoodFormsReadAsThePageSays) {
    const std::string page = DocText("casefiles.md");
    using F = std::vector<float>;
    struct Case {
        const char* text;
        F want;   // empty: refused with -2819
    } cases[] = {
        {"{sun 0.2, rain 0.8}", {0.2f, 0.8f, 0}}, {"{sun, rain}", {1, 1, 0}},
        {"{0 0.2, 1 0.8}", {0.2f, 0.8f, 0}},      {"~{snow}", {1, 1, 0}},
        {"~{snow 0.1}", {1, 1, 0.1f}},            {"{0, 1}", {1, 1, 0}},
        {"{#0 0, #1 1}", {0, 1, 0}},              {"{[sun, rain] 0.5, snow}", {0.5f, 0.5f, 1}},
        {"{0.2, 0.8}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(page.find(std::string("`") + c.text + "`"), std::string::npos) << "not on the page";
        for (const char* ext : {".cas", ".csv"}) {
            SCOPED_TRACE(ext);
            RetractNetFindings_bn(net);
            stream_hv* s = Mem(std::string("l") + ext, std::string("Weather\n") + c.text + "\n");
            const long long posn = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, nodes, nullptr, nullptr);
            std::string mesg;
            const int err = TakeError(&mesg);
            if (c.want.empty()) {
                EXPECT_EQ(err, -2819);
                EXPECT_NE(mesg.find("'0.2'"), std::string::npos) << mesg;
                EXPECT_EQ(GetNodeFinding_bn(weather), -3);   // no finding
            } else {
                EXPECT_GE(posn, 0);
                EXPECT_EQ(err, 0) << mesg;
                const F got = Lik(weather);
                // A likelihood of one state at 1 reads as that state.
                EXPECT_EQ(got, c.want);
            }
        }
    }
    // A state named twice keeps its larger weight; in the complement, its last.
    EnterUvfFinding_bn(weather, "{sun 0.2, sun 0.5, rain}", nullptr, "retract_existing");
    EXPECT_EQ(Lik(weather), (F{0.5f, 1, 0}));
    EnterUvfFinding_bn(weather, "~{sun 0.5, sun 0.2}", nullptr, "retract_existing");
    EXPECT_EQ(Lik(weather), (F{0.2f, 1, 1}));
    EXPECT_EQ(TakeError(), 0);
}

// The Gaussian in each kind of file: without blanks it reads everywhere;
// with blanks around "+-" it is a value with text after it where blanks do
// not separate fields, and elsewhere the row has too many fields.
TEST_F(DocsCaseValuesTest, TheGaussianFormsInEachKindOfFile) {
    const std::string page = DocText("casefiles.md");
    ASSERT_NE(page.find("`12.5+-0.3`"), std::string::npos);
    ASSERT_NE(page.find("`12.5 +- 0.3`"), std::string::npos);
    struct Case {
        const char* ext;
        const char* value;
        int error;   // 0: the Gaussian is read
    } cases[] = {
        {".cas", "12.5+-0.3", 0},    {".txt", "12.5+-0.3", 0},        {".csv", "12.5+-0.3", 0},
        {".tsv", "12.5+-0.3", 0},    {".csv", "12.5 +- 0.3", -2787},  {".tsv", "12.5 +- 0.3", -2787},
        {".cas", "12.5 +- 0.3", -2087}, {".txt", "12.5 +- 0.3", -2087}, {".csv", "12.5+-0.3 x", -2787},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.value);
        RetractNetFindings_bn(net);
        stream_hv* s = Mem(std::string("g") + c.ext, std::string("Temp\n") + c.value + "\n");
        const long long posn = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, nodes, nullptr, nullptr);
        std::string mesg;
        EXPECT_EQ(TakeError(&mesg), c.error) << mesg;
        if (c.error) continue;
        EXPECT_GE(posn, 0);
        const std::vector<float> g = Lik(temp);
        ASSERT_EQ(g.size(), 3u);
        EXPECT_GT(g[1], 0);
        EXPECT_LT(g[0], 1e-10 * g[1]);
        EXPECT_LT(g[2], 1e-10 * g[1]);
    }
}

}  // namespace
