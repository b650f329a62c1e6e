// Tree-augmented structure learning: the spanning tree over conditional
// mutual information, its orientation (per tree of a forest), the errors of
// the structure step, and one undo taking a learned structure back.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cases/caseset.h"
#include "foundation/strin.h"
#include "learning/counting.h"
#include "learning/learnrun_fixture.h"
#include "learning/tan.h"
#include "textio/stream.h"

namespace {

using Names = std::vector<std::string>;

class TanTest : public LearnRunTest {
protected:
    // Learns over `nodes` (the class first) from a case file of the text.
    void Learn(Bnode_bn* cls, const BndList_bn& nodes, const std::string& text) {
        const std::string path = File("tan" + std::to_string(++files) + ".cas", text);
        std::unique_ptr<Caseset> cs(NewCasesetFromFile(new FileSpec_hv(NewStrCopy_hv(path.c_str()), env), nodes, 1.0));
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
        StartOutput();
        rept_hv* r = ThrownReport([&] { LearnTAN(*cls, nodes, *cs, nullptr); });
        printed = Output();
        EXPECT_EQ(r, nullptr) << Mesg(r);
    }
    std::string printed;
    int files = 0;
};

// Weighted rows over binary A0, A1, A2 and class C (NumCases): A1 copies A0
// 90% of the time, A2 copies A1 80%; so I(1,0) > I(2,1) > I(2,0) > 0 and
// the tree keeps (1,0) and (2,1).
TEST_F(TanTest, SpanningTreeKeepsTheStrongestLinks) {
    Bnode_bn* C = Node("C", "c0,c1");
    Bnode_bn* A0 = Node("A0", "a,b");
    Bnode_bn* A1 = Node("A1", "a,b");
    Bnode_bn* A2 = Node("A2", "a,b");
    Link(A0, C);   // an old link into the class goes
    std::string text = "NumCases\tC\tA0\tA1\tA2\n";
    const char* st[2] = {"a", "b"};
    for (int c = 0; c < 2; ++c)
        for (int x0 = 0; x0 < 2; ++x0)
            for (int x1 = 0; x1 < 2; ++x1)
                for (int x2 = 0; x2 < 2; ++x2) {
                    const double w = (x0 == c ? 0.7 : 0.3) * (x1 == x0 ? 0.9 : 0.1) * (x2 == x1 ? 0.8 : 0.2) * 1000;
                    text += std::to_string(w) + "\tc" + std::to_string(c) + "\t" + st[x0] + "\t" + st[x1] + "\t" +
                            st[x2] + "\n";
                }
    BndList_bn nodes;
    for (Bnode_bn* nd : {C, A0, A1, A2}) nodes.add(nd);
    const std::string before = Text();
    Learn(C, nodes, text);
    EXPECT_EQ(ParentNames(C), Names{});
    EXPECT_EQ(ParentNames(A0), Names{"C"});
    EXPECT_EQ(ParentNames(A1), (Names{"C", "A0"}));
    EXPECT_EQ(ParentNames(A2), (Names{"C", "A1"}));
    EXPECT_NE(printed.find("Learning TAN structure to classify 'C' based on nodes: A0, A1, A2"), std::string::npos);
    EXPECT_NE(printed.find("Mutual Information"), std::string::npos);
    // One undo takes the whole structure back, to the byte.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(Text(), before);
}

// {A0, A1} and {A2, A3} exactly independent given the class: two trees,
// each oriented from its lowest attribute.
TEST_F(TanTest, ForestIsOrientedPerTree) {
    Bnode_bn* C = Node("C", "c0,c1");
    std::vector<Bnode_bn*> A;
    for (int i = 0; i < 4; ++i) A.push_back(Node(("A" + std::to_string(i)).c_str(), "a,b"));
    std::string text = "NumCases\tC\tA0\tA1\tA2\tA3\n";
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 16; ++m) {
            const int x0 = m & 1, x1 = (m >> 1) & 1, x2 = (m >> 2) & 1, x3 = (m >> 3) & 1;
            // Products of a factor over (A0, A1) and one over (A2, A3).
            const int w = (x0 == x1 ? 9 : 1) * (x2 == x3 ? 4 : 1) * (x0 == c ? 2 : 1);
            text += std::to_string(w) + "\tc" + std::to_string(c);
            for (int x : {x0, x1, x2, x3}) text += x ? "\tb" : "\ta";
            text += "\n";
        }
    BndList_bn nodes;
    nodes.add(C);
    for (Bnode_bn* a : A) nodes.add(a);
    Learn(C, nodes, text);
    EXPECT_EQ(ParentNames(A[0]), Names{"C"});
    EXPECT_EQ(ParentNames(A[1]), (Names{"C", "A0"}));
    EXPECT_EQ(ParentNames(A[2]), Names{"C"});
    EXPECT_EQ(ParentNames(A[3]), (Names{"C", "A2"}));
}

TEST_F(TanTest, SmallAndOddNodeLists) {
    Bnode_bn* C = Node("C", "c0,c1");
    Bnode_bn* A = Node("A", "a,b");
    Bnode_bn* B = Node("B", "a,b");
    Link(B, A);
    // A class and one attribute: its parent is the class alone.
    BndList_bn two;
    two.add(C);
    two.add(A);
    Learn(C, two, "C\tA\nc0\ta\nc1\tb\n");
    EXPECT_EQ(ParentNames(A), Names{"C"});
    // The class listed twice loses only its first occurrence.
    BndList_bn twice;
    for (Bnode_bn* nd : {C, A, C}) twice.add(nd);
    Learn(C, twice, "C\tA\nc0\ta\nc1\tb\n");
    EXPECT_NE(printed.find("based on nodes: A, C\n"), std::string::npos) << printed;
}

TEST_F(TanTest, StructureStepErrors) {
    Bnode_bn* C = Node("C", "c0,c1");
    Bnode_bn* A = Node("A", "a,b");
    Bnode_bn* K = Node("K", "k");
    K->setKind(CONSTANT_NODE, 3);
    LearnControl control;
    LearnWork work(control);
    struct Case {
        const char* what;
        std::vector<Bnode_bn*> nodes, targets;
        std::string fileChoice;
        int number;
        const char* mesg;
    };
    const std::vector<Case> cases = {
        {"only constants", {K}, {C}, "[learning]", -3555, "no >-node-s selected to learn structure of"},
        {"two classes", {C, A}, {C, A}, "[learning]", -3572,
         "you must select a single node to classify, or there must be a node-set named 'target' containing only it"},
        {"no class", {C, A}, {}, "[learning]", -3572, nullptr},
        {"bad file choice", {C, A}, {C}, "[bogus]", -3573, "missing file name for data to learn structure"},
        {"no user input to ask", {C, A}, {C}, "[ask]", -3573, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control.structFileChoice = c.fileChoice;
        BndList_bn nodes, targets;
        for (Bnode_bn* nd : c.nodes) nodes.add(nd);
        for (Bnode_bn* nd : c.targets) targets.add(nd);
        rept_hv* r = ThrownReport([&] { LearnStructAsk(nodes, targets, &work); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, c.number);
        if (c.mesg) {
            EXPECT_EQ(Mesg(r), c.mesg);
        }
    }
    EXPECT_EQ(ParentNames(A), Names{});
}

// The building blocks on their own: relabelling a component, orienting.
TEST_F(TanTest, LabelsAndOrientation) {
    vec_hv<vec_hv<int>> adj;
    for (int i = 0; i < 5; ++i) adj.add(vec_hv<int>());
    auto link = [&](int a, int b) {
        adj[a].add(b);
        adj[b].add(a);
    };
    link(0, 1);
    link(1, 2);
    link(3, 4);
    vec_hv<int> labels;
    for (int l : {1, 1, 1, 2, 2}) labels.add(l);
    PropagateLabel(1, 3, adj, labels);
    EXPECT_EQ(std::vector<int>(labels.begin(), labels.end()), (std::vector<int>{1, 1, 1, 1, 1}));
    vec_hv<char> visited;
    for (int i = 0; i < 5; ++i) visited.add(0);
    RemoveForwardLinks(2, adj, visited);
    EXPECT_EQ(std::vector<int>(adj[2].begin(), adj[2].end()), std::vector<int>{});
    EXPECT_EQ(std::vector<int>(adj[1].begin(), adj[1].end()), std::vector<int>{2});
    EXPECT_EQ(std::vector<int>(adj[0].begin(), adj[0].end()), std::vector<int>{1});
    EXPECT_FALSE(visited[3]);
    for (auto& v : adj) v.freeArr();
    LinkWeighted big{0.3, 1, 0}, small{0.1, 2, 0};
    EXPECT_EQ(CompareLinksWeighted(&big, &small), -1);
    EXPECT_EQ(CompareLinksWeighted(&small, &big), 1);
    EXPECT_EQ(CompareLinksWeighted(&big, &big), 0);
}

}  // namespace
