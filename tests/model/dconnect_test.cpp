// D-connection, Markov blankets, related nodes and their relation texts.
#include <gtest/gtest.h>

#include <string>

#include "graph_fixture.h"
#include "jovira.h"
#include "model/dconnect.h"

namespace {

// Checks which nodes a relation text selects around given nodes, and how evidence, node kinds and
// list options change the selection. Small graphs come from the Chain and Collider helpers or are
// linked in the test; Related then runs a text against them and returns the resulting list, while
// Fault runs a bad text and returns the report it throws. The last test repeats the work through
// the exported functions, where faults are read with LastErrorNumber instead. Findings stay on a
// node between steps, so later expectations in a test depend on what was set earlier.
class DConnectTest : public GraphTest {
protected:
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr;
    static void State(Bnode_bn* nd, int st) { nd->finding.setState(st, nd->var); }
    // Both states keep a likelihood above zero, so this is evidence without an observed state.
    static void Likeli(Bnode_bn* nd) { nd->finding.setLikeli(new float[2]{1, 0.5f}, nd->var); }
    // The list is passed by value and may come filled, which shows whether a text replaces,
    // extends or filters what was there.
    std::vector<Bnode_bn*> Related(const char* text, std::initializer_list<Bnode_bn*> given, BndList_bn out = {}) {
        GetRelatedNodes_ibn(out, text, List(given));
        return V(out);
    }
    // The number and message of the report a relation text raises.
    std::pair<int, std::string> Fault(const char* text) {
        // The list starts with one node so that a relation that fails halfway would be seen to
        // have changed it.
        BndList_bn out = List({a});
        rept_hv* r = ThrownReport([&] { GetRelatedNodes_ibn(out, text, List({a})); });
        EXPECT_EQ(V(out), (std::vector<Bnode_bn*>{a})) << text;   // untouched
        // Number 0 with an empty message means that nothing was thrown.
        return r ? std::make_pair(r->number, Mesg(r)) : std::make_pair(0, std::string());
    }
    void Chain() {
        a = Node("a");
        b = Node("b");
        c = Node("c");
        Link(a, b);
        Link(b, c);
    }
    void Collider() {
        a = Node("a");
        b = Node("b");
        c = Node("c");
        Link(a, c);
        Link(b, c);
    }
    using V_ = std::vector<Bnode_bn*>;
};

TEST_F(DConnectTest, Chain) {
    Chain();
    EXPECT_EQ(Related("d_connected", {a}), (V_{a, b, c}));
    State(b, 0);
    EXPECT_EQ(Related("d_connected", {a}), (V_{a}));
    // The observed b is listed on request, but it still blocks the way to c.
    EXPECT_EQ(Related("d_connected include_evidence_nodes", {a}), (V_{a, b}));
    // Writing -3 takes the observed state away again; the likelihood set next does not block the
    // chain.
    b->finding.state = -3;
    Likeli(b);
    EXPECT_EQ(Related("d_connected", {a}), (V_{a, b, c}));
}

TEST_F(DConnectTest, Collider) {
    Collider();
    // An unobserved common child ends the path: c is reached, b is not.
    EXPECT_EQ(Related("d_connected", {a}), (V_{a, c}));
    State(c, 1);
    // Observing c opens the path to b, while c itself is left out as an evidence node.
    EXPECT_EQ(Related("d_connected", {a}), (V_{a, b}));
    EXPECT_EQ(Related("d_connected, include_evidence_nodes", {a}), (V_{a, c, b}));
    c->finding.state = -3;
    Bnode_bn* d = Node("d");
    Link(c, d);
    // Evidence on a descendant of c opens the collider just as evidence on c does.
    State(d, 0);
    auto got = Related("d_connected", {a});
    // Only membership is checked, so the search may list the nodes in any order.
    EXPECT_NE(std::find(got.begin(), got.end(), b), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), d), got.end());
}

TEST_F(DConnectTest, SearchFormsAndLentStack) {
    // x -> s -> y, w -> y: from s with fromparent only s and its descendants.
    Bnode_bn* x = Node("x");
    Bnode_bn* s = Node("s");
    Bnode_bn* y = Node("y");
    Bnode_bn* w = Node("w");
    Link(x, s);
    Link(s, y);
    Link(w, y);
    BndList_bn out, stack;
    // The stack is lent as working space and must come back empty, so that one list can serve many
    // searches.
    GetD_ConnectedNodes(out, List({s}), true, false, &stack);
    EXPECT_EQ(V(out), (V_{s, y}));
    EXPECT_EQ(stack.num(), 0);
    out.clear();
    // A null stack is allowed. Both sides are sorted by pointer because the visiting order is not
    // part of the rule.
    GetD_ConnectedNodes(out, List({s}), false, false, nullptr);
    std::sort(out.begin(), out.end());
    V_ want{x, s, y};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(V(out), want);
    // An observed source: listed only on request by the first form, always
    // by the second, which also passes the ball on from it.
    State(s, 0);
    out.clear();
    GetD_ConnectedNodes(out, List({s}), false, false, &stack);
    EXPECT_EQ(V(out), V_{});
    out.clear();
    GetD_ConnectedNodes(out, List({s}), false, true, &stack);
    EXPECT_EQ(V(out), (V_{s}));
    out.clear();
    // The null entry is skipped and the repeated source is listed once, in front.
    GetD_ConnectedNodes2(out, List({nullptr, s, s}), false, false, &stack);
    EXPECT_EQ(std::count(out.begin(), out.end(), s), 1);
    EXPECT_EQ(out[0], s);
    EXPECT_EQ(out.num(), 3);   // s, then x and y; y without evidence stops at w
    out.clear();
    GetD_ConnectedNodes(out, EmptyBNodes, false, false, &stack);
    EXPECT_EQ(out.num(), 0);
}

TEST_F(DConnectTest, MarkovBlankets) {
    Bnode_bn* p = Node("p");
    Bnode_bn* x = Node("x");
    Bnode_bn* ch = Node("ch");
    Bnode_bn* q = Node("q");
    Bnode_bn* u = Node("u");
    Bnode_bn* r = Node("r");
    Link(p, x);
    Link(x, ch);
    Link(q, ch);
    Link(x, u);
    Link(r, u);
    u->kind = UTILITY_NODE;
    // The blanket is the parent p, the child ch, and the other parents q and r. The utility node u
    // is not listed, though its other parent r is.
    EXPECT_EQ(Related("markov_blanket", {x}), (V_{p, ch, q, r}));
    State(x, 0);
    // An observed node has an empty blanket unless evidence nodes are asked for.
    EXPECT_EQ(Related("markov_blanket", {x}), V_{});
    EXPECT_EQ(Related("markov_blankets, include_evidence_nodes", {x}), (V_{p, ch, q, r}));
    x->finding.state = -3;
    State(q, 1);
    EXPECT_EQ(Related("markov_blanket", {x}), (V_{p, ch, r}));
    x->kind = DECISION_NODE;
    // A decision node's parents do not count, so p drops out; q is missing because it is still
    // observed.
    EXPECT_EQ(Related("markov_blanket", {x}), (V_{ch, r}));
    x->kind = CONSTANT_NODE;
    EXPECT_EQ(Related("markov_blanket", {x}), V_{});
    x->kind = NATURE_NODE;
    // For several nodes the blankets are joined and the given nodes themselves removed, which
    // takes out ch.
    EXPECT_EQ(Related("markov_blanket", {x, ch}), (V_{p, r}));
    FillMarkovBlanketFields(List({x, p}), true);
    // q still has its finding and yet appears, so this call with true keeps evidence nodes in the
    // field.
    EXPECT_EQ(V(x->mblanket), (V_{p, ch, q, r}));
    EXPECT_EQ(V(p->mblanket), (V_{x}));
    // Bounds the spare room: four nodes may take space for at most ten.
    EXPECT_LE(x->mblanket.capacity(), 2 * x->mblanket.num() + 2);
}

TEST_F(DConnectTest, RelationsAndOptions) {
    Chain();
    Bnode_bn* d = Node("d");
    Link(a, d);
    EXPECT_EQ(Related("parents", {b}), (V_{a}));
    EXPECT_EQ(Related("children", {a}), (V_{b, d}));
    EXPECT_EQ(Related("child", {a}), (V_{b, d}));
    // Ancestors and descendents include the starting node itself unless exclude_self is given.
    EXPECT_EQ(Related("ancestors", {c}), (V_{c, b, a}));
    EXPECT_EQ(Related("ancestors, exclude_self", {c}), (V_{b, a}));
    EXPECT_EQ(Related("descendents", {b}), (V_{b, c}));
    EXPECT_EQ(Related("connected", {c}).size(), 4u);
    EXPECT_EQ(Related("connecteds", {c}).size(), 4u);
    EXPECT_EQ(Related("children", {a}, List({c})), (V_{b, d}));   // replaces
    // Union adds only what is missing, so a is not repeated, whereas append in the next case lets
    // b occur twice.
    EXPECT_EQ(Related("append union parents", {b}, List({c, a})), (V_{c, a}));
    EXPECT_EQ(Related("append children", {a}, List({b})), (V_{b, b, d}));
    EXPECT_EQ(Related("children, intersection", {a}, List({c, d, b})), (V_{b, d}));
    EXPECT_EQ(Related("children, subtract", {a}, List({c, d, b})), (V_{c}));
    EXPECT_EQ(Related("append, ancestors, remove_duplicates", {c}, List({a, c})), (V_{a, c, b}));
    // exclude_self also removes the b that was in the list beforehand, not just results of the
    // relation.
    EXPECT_EQ(Related("append, parents, exclude_self", {b}, List({b, c})), (V_{c, a}));
    // A host's output list may hold null entries.
    EXPECT_EQ(Related("children, intersection", {a}, List({nullptr, d, b})), (V_{b, d}));
    // Subtract keeps a null entry in its place, while intersection above drops it.
    EXPECT_EQ(Related("children, subtract", {a}, List({nullptr, d, c})), (V_{nullptr, c}));
    EXPECT_EQ(Related("union, parents", {b}, List({nullptr, a, nullptr})), (V_{nullptr, a, nullptr}));
    EXPECT_EQ(Related("append, parents, exclude_self", {b}, List({nullptr, b})), (V_{nullptr, a}));
}

TEST_F(DConnectTest, RelationTextFaults) {
    Chain();
    struct Case {
        const char* text;
        int number;
        const char* mesg;
    };
    // One character over the limit of 30; the message quotes the first 30. The string must outlive
    // the table, which keeps only a pointer to its text.
    const std::string long31(31, 'x');
    // A final s is dropped before the lookup, so "kids" is reported as 'kid'. Positions count from
    // 0: the semicolon in "parents;" is at 7, and "kids" starts at 8. Where the message is null,
    // only the number is checked.
    const Case cases[] = {
        {"parents, children", -2756, "more than one relation specified"},
        {"parents subtract union", -2825,
         "cannot choose more than one option from: 'append', 'union', 'intersection' and 'subtract'"},
        {"intersection append parent", -2825, nullptr},
        {"parents;", -2754, "unexpected character ';' at position 7 in relation string"},
        {"Parents", -2755, "invalid relation 'Parent' starting at character position 0"},
        {"append, kids", -2755, "invalid relation 'kid' starting at character position 8"},
        {long31.c_str(), -2753, "relation token too long, starting with 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
        {"", -2757, "no relation specified"},
        {" , union", -2757, "no relation specified"},
        {"parent\xff", -2754, nullptr},
        {"parent-child", -2754, nullptr},
        {"descendant", -2755, nullptr},
    };
    for (const Case& k : cases) {
        auto [number, mesg] = Fault(k.text);
        EXPECT_EQ(number, k.number) << k.text;
        if (k.mesg) {
            EXPECT_EQ(mesg, k.mesg) << k.text;
        }
    }
    // A token of exactly 30 characters is read (and is no relation).
    EXPECT_EQ(Fault(std::string(30, 'y').c_str()).first, -2755);
}

TEST_F(DConnectTest, DirectlyRelatedAndIsRelated) {
    Chain();
    BndList_bn list;
    // The number is a count of generations: 2 for grandchildren, -1 for parents, 0 for the node
    // itself.
    GetDirectlyRelatedNodes(list, a, 2);
    EXPECT_EQ(V(list), (V_{c}));
    EXPECT_FALSE(IsNodeRelated_ibn(a, "parent", c));   // a grandparent
    Link(a, c);
    list.clear();
    // With the direct link a -> c, c is one step away and no longer counts as two steps away.
    GetDirectlyRelatedNodes(list, a, 2);
    EXPECT_EQ(V(list), V_{});
    list.clear();
    GetDirectlyRelatedNodes(list, c, -1);
    EXPECT_EQ(V(list), (V_{b, a}));
    list.clear();
    GetDirectlyRelatedNodes(list, c, 0);
    EXPECT_EQ(V(list), (V_{c}));
    // Reads from left to right: b is a parent of c.
    EXPECT_TRUE(IsNodeRelated_ibn(b, "parent", c));
    EXPECT_TRUE(IsNodeRelated_ibn(a, "ancestors", c));
    EXPECT_TRUE(IsNodeRelated_ibn(b, "descendents", b));
    EXPECT_FALSE(IsNodeRelated_ibn(c, "parent", a));
}

TEST_F(DConnectTest, ExportedFunctions) {
    Chain();
    nodelist_bn* out = NewNodeList2_bn(0, net);
    GetRelatedNodes_bn(out, "descendents", a);
    EXPECT_EQ(LengthNodeList_bn(out), 3);
    EXPECT_EQ(out->net, net);
    nodelist_bn* in = NewNodeList2_bn(0, net);
    AddNodeToList_bn(c, in, -10);
    // Without a combining option the three earlier entries are replaced by the single parent b.
    GetRelatedNodesMult_bn(out, "parents", in);
    ASSERT_EQ(LengthNodeList_bn(out), 1);
    EXPECT_EQ(NthNode_bn(out, 0), b);
    // Output and input the same list.
    GetRelatedNodesMult_bn(in, "ancestors, exclude_self", in);
    // The list held c when the call began; its ancestors replace it without being mixed into the
    // input.
    EXPECT_EQ(V(in->nodes), (V_{b, a}));
    EXPECT_TRUE(IsNodeRelated_bn(a, "ancestor", c));
    EXPECT_FALSE(IsNodeRelated_bn(c, "ancestor", a));
    // Faults leave the list as it was.
    GetRelatedNodes_bn(out, "parents;", a);
    EXPECT_EQ(LastErrorNumber(), -2754);
    EXPECT_EQ(LengthNodeList_bn(out), 1);
    // Errors are not cleared between these calls. Each check reads the newest one, so every call
    // has to raise its own number.
    GetRelatedNodes_bn(out, nullptr, a);
    EXPECT_EQ(LastErrorNumber(), -5234);
    GetRelatedNodesMult_bn(out, nullptr, in);
    EXPECT_EQ(LastErrorNumber(), -5235);
    EXPECT_FALSE(IsNodeRelated_bn(a, nullptr, c));
    EXPECT_EQ(LastErrorNumber(), -5236);
    GetRelatedNodes_bn(nullptr, "parents", a);
    EXPECT_EQ(LastErrorNumber(), -5110);
    {
        // Without argument checks a null relation is no relation.
        const int level = ArgumentChecking_hv(1, env);
        GetRelatedNodes_bn(out, nullptr, a);
        EXPECT_EQ(LastErrorNumber(), -2757);
        EXPECT_EQ(LengthNodeList_bn(out), 1);
        // Puts the former level back, because the remaining checks run under it.
        ArgumentChecking_hv(level, env);
    }
    // A UTF-16 relation text of ASCII characters is read.
    const char wide[] = "\xff\xfe" "p\0a\0r\0e\0n\0t\0\0";
    // The written zero and the literal's own terminator together form the 16-bit zero that ends
    // the text.
    EXPECT_TRUE(IsNodeRelated_bn(b, wide, c));
    const char nonascii[] = "\xff\xfe" "p\0\xe9\0\0";
    EXPECT_FALSE(IsNodeRelated_bn(b, nonascii, c));
    EXPECT_EQ(LastErrorNumber(), -5182);
    // A marked text of one unit (U+7170) and its zero unit, in a block of
    // exactly its bytes.
    char* marked = new char[6]{'\xff', '\xfe', 'p', 'q', 0, 0};
    // Without this the -5182 from the previous call would satisfy the nonzero check below.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(IsNodeRelated_bn(b, marked, c));
    EXPECT_NE(LastErrorNumber(), 0);
    delete[] marked;
    // Deleted and damaged lists are refused.
    BnodesAPI* fake = reinterpret_cast<BnodesAPI*>(new char[sizeof(BnodesAPI)]());
    // The block is all zero bytes and no constructor has run on it, so the call must refuse it as
    // a list.
    GetRelatedNodes_bn(fake, "parents", a);
    EXPECT_EQ(LastErrorNumber(), -5180);
    // Freed as the character array it was allocated as, not through DeleteNodeList_bn.
    delete[] reinterpret_cast<char*>(fake);
    DeleteNodeList_bn(in);
    DeleteNodeList_bn(out);
}

}  // namespace
