// Making, naming, renaming and deleting many nodes, and reading and listing
// many nodesets, take time linear in their count: the sizes here run in
// seconds under the address sanitizer, and would pass the test time limit
// many times over were each step to walk or copy the whole net.  The names
// made are checked against a search from 1 over the net as it stands.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/naming.h"

namespace {

class NodeScaleTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Scale", env);
    }
    void TearDown() override {
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    // The name a search from `start` gives: the text and the lowest number
    // n >= start whose name no node has (digits overwriting the end past 30).
    std::string Oracle(const std::string& base, int start) const {
        for (int n = start;; ++n) {
            const std::string digits = std::to_string(n);
            const std::string name = base.size() + digits.size() > 30
                                         ? base.substr(0, 30 - digits.size()) + digits
                                         : base + digits;
            if (!net->findNodeNamed(name.c_str())) return name;
        }
    }
};

TEST_F(NodeScaleTest, ManyNodesMadeNamedRenamedAndDeletedInLinearTime) {
    constexpr int N = 30000;
    std::vector<node_bn*> made;
    made.reserve(N);
    for (int i = 0; i < N; ++i) made.push_back(NewNode_bn("N*", 2, net));
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_STREQ(GetNodeName_bn(made[0]), "N1");
    EXPECT_STREQ(GetNodeName_bn(made[N - 1]), ("N" + std::to_string(N)).c_str());
    for (int i = 0; i < N; i += 2) SetNodeName_bn(made[i], ("R" + std::to_string(i)).c_str());
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // The names freed by renaming are taken again, lowest first.
    EXPECT_STREQ(GetNodeName_bn(NewNode_bn("N*", 2, net)), "N1");
    EXPECT_STREQ(GetNodeName_bn(NewNode_bn("N*", 2, net)), "N3");
    for (node_bn* nd : made) DeleteNode_bn(nd);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(net->nodes.num(), 2);
    EXPECT_STREQ(GetNodeName_bn(NewNode_bn("N*", 2, net)), "N2");
}

// The names made by the numbering methods after any mix of making, renaming
// and deleting are those of a search from the start over the net as it is.
TEST_F(NodeScaleTest, NumberedNamesAreTheLowestFreeAfterAnyEdits) {
    std::mt19937 rng(7);
    const char* const models[] = {"N", "Sensor", "Sensor7", "ABCDEFGHIJKLMNOPQRSTUVWXYZabc", "Node"};
    std::vector<node_bn*> nodes;
    for (int step = 0; step < 3000; ++step) {
        const int what = (int)(rng() % 10);
        if (what < 5 || nodes.empty()) {
            const std::string model = models[rng() % 5];
            const int method = rng() % 2 ? NAME_NUMBERED : NAME_NEXT_NUMBER;
            std::string base = model;
            int start = 1;
            if (method == NAME_NEXT_NUMBER && model == "Sensor7") base = "Sensor", start = 8;
            char* name = NewBnodeName(model.c_str(), net, method);
            // "Node" resumes at the net's counter, which a search from 1 may pass.
            if (model != "Node") {
                EXPECT_EQ(std::string(name), Oracle(base, start)) << "step " << step << " model " << model;
            }
            nodes.push_back(NewNode_bn(name, 2, net));
            delete[] name;
        } else if (what < 8) {
            const size_t i = rng() % nodes.size();
            DeleteNode_bn(nodes[i]);
            nodes.erase(nodes.begin() + (long)i);
        } else {
            char other[40];
            std::snprintf(other, sizeof other, "%s%u", models[rng() % 3], (unsigned)(rng() % 40));
            if (!net->findNodeNamed(other)) SetNodeName_bn(nodes[rng() % nodes.size()], other);
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
}

TEST_F(NodeScaleTest, ManyNodesetsReadAndListedInLinearTime) {
    constexpr int Nodes = 2000, Sets = 20000;
    std::string text = "// ~->[DNET-1]->~\nbnet T {\n";
    for (int i = 0; i < Nodes; ++i)
        text += "node N" + std::to_string(i) + " {discrete = TRUE; states = (a, b); kind = NATURE; parents = ();};\n";
    for (int i = 0; i < Sets; ++i) {
        text += "NodeSet S" + std::to_string(i) + " {Nodes = (";
        for (int j = 0; j < 3; ++j) text += (j ? ",N" : "N") + std::to_string((i * 7 + j) % Nodes);
        text += ");};\n";
    }
    text += "NodeSet S5 {Nodes = (N1);};\n};\n";   // a name given twice is refused
    stream_hv* in = NewMemoryStream_hv("many.dne", env, nullptr);
    SetStreamContents_hv(in, text.data(), (long long)text.size(), 1);
    net_bn* read = ReadNet_bn(in, 0);
    DeleteStream_hv(in);
    ASSERT_NE(read, nullptr) << LastErrorMesg();
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(LatestNumber(WARNING_ERR), -4116) << "the net is read, the refusal a warning";
    EXPECT_EQ(read->nodesets.num(), Sets);
    const std::string all = GetAllNodesets_bn(read, false, nullptr);
    EXPECT_EQ(all.substr(0, 9), "S0,S1,S2,");
    EXPECT_TRUE(IsNodeInNodeset_bn(GetNodeNamed_bn("N7", read), "S1"));
    EXPECT_FALSE(IsNodeInNodeset_bn(GetNodeNamed_bn("N1", read), "S5"));
    DeleteNet_bn(read);
}

}  // namespace
