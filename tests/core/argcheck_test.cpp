// Argument checks of the interface: environments, reports, names, and text
// arguments that arrive in UTF-16.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "cases/cases.h"
#include "core/typed.h"
#include "foundation/numparse.h"
#include "model/bnet.h"

namespace {

// Passes good and bad arguments to the APICheck functions and the UTF-16 text converters, and
// compares the number and wording of the report that results. Checks that throw run through
// ThrownReport, where nullptr means the argument passed; reports that are returned instead go
// through Of, which turns them into one line of text. The first tests need only the started
// library and its env, while those on NetCheckTest add a small net of three nodes. Some tests
// briefly spoil shared state, such as the environment's stage or a node's tag or deleted flag, and
// must put it back before later checks and the teardown use it.
class ArgCheckTest : public StartedLibraryTest {};

// A marked UTF-16 text of `units` (little-endian, ended by a 16-bit zero).
std::vector<char> Utf16(std::u16string units, bool bom = false) {
    // With bom set the text carries the mark twice: the bytes FF FE of the prefix below, then
    // U+FEFF as its first unit, which is stored as FF FE again.
    if (bom) units.insert(units.begin(), u'\uFEFF');
    std::vector<char> v = {(char)0xFF, (char)0xFE};
    for (char16_t u : units) {
        // The low byte goes first whatever the byte order of the machine: U+00E9 becomes E9 00.
        v.push_back((char)(u & 0xFF));
        v.push_back((char)(u >> 8));
    }
    // Two zero bytes are needed, because the high byte of an ASCII unit is already zero and so a
    // single one can't mark the end.
    v.push_back(0);
    v.push_back(0);
    return v;
}

TEST_F(ArgCheckTest, EnvironmentFaultsAreEmergencyErrors) {
    // The first 16 bits, where the checks look for a type number, hold 38276 and the rest are
    // zero. The block is 128 bytes long, which leaves room for a check that reads past the number.
    uint16_t damaged[64] = {38276};
    struct Case { Enviro_hv* env; bool nullIsCurrent; int number; };
    const Case cases[] = {
        {nullptr, false, -5100},
        {reinterpret_cast<Enviro_hv*>(damaged), true, -5139},
    };
    // NULL is refused only because this row passes nullIsCurrent as false; the damaged block is
    // refused although its row passes true.
    for (const Case& c : cases) {
        rept_hv* r = ThrownReport([&] { APICheckEnv_hv(c.env, 2, c.nullIsCurrent); });
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsEmergencyRept_hv(r));
        EXPECT_EQ(r->number, c.number);
    }
    EXPECT_EQ(APICheckEnv_hv(nullptr, 2), env);            // NULL means the current one
    // The same damaged block passes at level 1, so the type number of an environment is not
    // examined there.
    EXPECT_EQ(ThrownReport([&] { APICheckEnv_hv(reinterpret_cast<Enviro_hv*>(damaged), 1); }), nullptr);
    // A stage other than 40.
    env->stage = 30;
    rept_hv* r = ThrownReport([&] { APICheckEnv_hv(env, 2); });
    // The stage is restored before the ASSERT below, which leaves the test at once on failure and
    // would otherwise hand the fixture an environment still at stage 30.
    env->stage = ENV_READY;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5101);
    EXPECT_EQ(Mesg(r), "This function was called before Jovira finished initialization, or while it was closing");
    env->failureText[0] = 0;
}

TEST_F(ArgCheckTest, ReportTagIsCheckedFromLevelTwo) {
    uint16_t notARept[64] = {38053};
    rept_hv* fake = reinterpret_cast<rept_hv*>(notARept);
    // Unlike the environment and net checks, this one refuses a bad report at level 1 too; only
    // the fact that it throws is tested, as the number and text are pinned for level 2 below.
    EXPECT_NE(ThrownReport([&] { APICheckRept_hv(fake, 1); }), nullptr);   // looked up at every level
    rept_hv* r = ThrownReport([&] { APICheckRept_hv(fake, 2); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5140);
    EXPECT_EQ(Mesg(r), "deleted or damaged >-rept passed");
    EXPECT_EQ(ThrownReport([&] { APICheckRept_hv(Fail_rept_hv, 4); }), nullptr);   // permanent reports pass
}

// A number of 0 marks a legal name. The star flag decides about a trailing '*': 'tail*' is refused
// without it and passes with it. The long name has 31 characters, one over the limit, and its
// message shows the name followed by dots.
TEST_F(ArgCheckTest, NamesAreCheckedAgainstTheLegalNameRules) {
    struct Case { const char* name; bool star; int number; const char* mesg; };
    const Case cases[] = {
        {nullptr, false, -5114, "NULL passed for name"},
        {"", false, -5142, "empty string passed for name"},
        {"a b", false, -5118, "name string passed is bad because 'a b' contains a space"},
        {"a-b", false, -5118, "name string passed is bad because 'a-b' contains the illegal character '-'"},
        {"9lives", false, -5118, "name string passed is bad because '9lives' starts with non-alphabetic character '9'"},
        {"abcdefghijklmnopqrstuvwxyz12345", false, -5118,
         "name string passed is bad because 'abcdefghijklmnopqrstuvwxyz12345...' is too long (31 characters, maximum "
         "is 30)"},
        {"tail*", false, -5118, "name string passed is bad because 'tail*' contains the illegal character '*'"},
        {"tail*", true, 0, nullptr},
        {"_ok_Name30", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        rept_hv* r = ThrownReport([&] { APICheckName_hv(c.name, c.star); });
        if (!c.number) {
            EXPECT_EQ(r, nullptr) << c.name;
            // Legal rows must stop here: they have no report to read, and their mesg is nullptr,
            // which can't be compared with a string.
            continue;
        }
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->number, c.number);
        EXPECT_EQ(Mesg(r), c.mesg);
    }
}

// The wrapper has three paths: marked UTF-16 is turned into 8-bit text, plain text is handed
// through, and NULL stays NULL. The second mark in the bom case is dropped and doesn't count as a
// character, so the result is just 'abc'.
TEST_F(ArgCheckTest, AsciiUtf16TextCollapsesToEightBits) {
    std::vector<char> name = Utf16(u"Node_1");
    APIText_hv t(name.data(), -5183, "in argument 'name', ");
    EXPECT_STREQ(t.get(), "Node_1");
    std::vector<char> withBom = Utf16(u"abc", true);
    APIText_hv b(withBom.data(), -5183, "in argument 'name', ");
    EXPECT_STREQ(b.get(), "abc");
    // Long texts go to the heap.
    std::u16string longText(500, u'q');
    std::vector<char> big = Utf16(longText);
    APIText_hv l(big.data(), -5182, "in argument 'value', ");
    EXPECT_EQ(std::strlen(l.get()), 500u);
    // Plain texts are used as they are.
    const char* plain = "plain";
    APIText_hv p(plain, -5182, "");
    // Compares the pointers, not the characters: plain text is not copied, so the caller's buffer
    // must outlive the wrapper.
    EXPECT_EQ(p.get(), plain);
    APIText_hv n(nullptr, -5182, "");
    EXPECT_EQ(n.get(), nullptr);
}

TEST_F(ArgCheckTest, NonAsciiCharacterIsRefusedWithItsCodeAndPosition) {
    std::vector<char> name = Utf16(u"ab\u00E9c");
    rept_hv* r = ThrownReport([&] { APIText_hv t(name.data(), -5183, "in argument 'name', "); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5183);
    EXPECT_EQ(Mesg(r), "in argument 'name', unacceptable character U+00E9 (i.e. not ascii) detected at position 3");
    EXPECT_EQ(r->posn, 2);
    // A character beyond the 16-bit range is named by its code point.
    std::vector<char> astral = Utf16(u"x\U0001F600");
    r = ThrownReport([&] { APIText_hv t(astral.data(), -5182, ""); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "unacceptable character U+1F600 (i.e. not ascii) detected at position 2");
    // The 8-bit form decodes UTF-8.
    rept_hv* u = MakeUnicodeError_hv(-5182, "na\xC3\xAFve", "in argument 'x', ");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(Mesg(u), "in argument 'x', unacceptable character U+00EF (i.e. not ascii) detected at position 3");
    EXPECT_EQ(MakeUnicodeError_hv(-5182, "naive", ""), nullptr);
}

// CollapseUnicode rewrites the buffer in place and returns -1 when the result is usable 8-bit
// text, which includes text that had no mark to begin with. Otherwise it returns the index of the
// first character it can't convert, counted from 0 without the mark.
TEST_F(ArgCheckTest, CollapseLeavesNonAsciiTextAlone) {
    std::vector<char> t = Utf16(u"ok");
    EXPECT_EQ(CollapseUnicode(t.data()), -1);
    EXPECT_STREQ(t.data(), "ok");
    // The low byte of U+0100 is 0, so only its high byte shows that it isn't ASCII. The 'o' before
    // it could be converted, yet the buffer must stay byte for byte as it was: a half-converted
    // text would be unreadable in either form.
    std::vector<char> w = Utf16(u"o\u0100k");
    std::vector<char> before = w;
    EXPECT_EQ(CollapseUnicode(w.data()), 1);
    EXPECT_EQ(w, before);
    char plain[] = "plain";
    EXPECT_EQ(CollapseUnicode(plain), -1);
    EXPECT_STREQ(plain, "plain");
}

// ---- Objects of the net model ---------------------------------------------------

class NetCheckTest : public ArgCheckTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn *a = nullptr, *b = nullptr, *cont = nullptr;
    void SetUp() override {
        // Has to come first, since the net is built on the env that the base fixture provides.
        ArgCheckTest::SetUp();
        net = new Bnet_bn("Checked", env);
        a = net->newNode("A", 2);
        b = net->newNode("B", 3);
        cont = net->newNode("Level", 0);     // continuous, not discretized
    }
    void TearDown() override {
        // The net goes before the base teardown, because it was created in the environment of the
        // started library.
        delete net;
        ArgCheckTest::TearDown();
    }
    // Makes no check of its own, so that tests can put in NULL entries and nodes of different
    // nets.
    static BndList_bn List(std::initializer_list<Bnode_bn*> nodes) {
        BndList_bn l;
        for (Bnode_bn* n : nodes) l.add(n);
        return l;
    }
    // Drops the minus sign of the number, so a report numbered -5120 reads '5120 ...' in the
    // expected texts, and a missing report reads 'okay'.
    static std::string Of(rept_hv* r) { return r ? std::to_string(-r->number) + " " + Mesg(r) : "okay"; }
};

// For most kinds NULL and a wrong type number give two different errors, and the table pins both.
// The index rows sit just outside the range: A has two states, so 2 is one too many, and a parent
// index of -1 is one too few.
TEST_F(NetCheckTest, ObjectChecksByKind) {
    uint16_t wrong[64] = {38276};
    struct Case { std::function<void()> check; int number; };
    const Case cases[] = {
        {[&] { APICheckNet_hv(nullptr, 2); }, -5104},
        {[&] { APICheckNet_hv(reinterpret_cast<Bnet_bn*>(wrong), 2); }, -5143},
        {[&] { APICheckNode_hv(nullptr, 2); }, -5105},
        {[&] { APICheckNode_hv(reinterpret_cast<Bnode_bn*>(wrong), 2); }, -5144},
        {[&] { APICheckNodeList_hv(nullptr, 2, false); }, -5110},
        {[&] { APICheckNodeList_hv(reinterpret_cast<BnodesAPI*>(wrong), 2, false); }, -5180},
        {[&] { APICheckStream_hv(nullptr, 2); }, -5103},
        {[&] { APICheckStream_hv(wrong, 2); }, -5141},
        {[&] { APICheckTester_hv(nullptr, 2); }, -5153},
        {[&] { APICheckTester_hv(wrong, 2); }, -5154},
        {[&] { APICheckSensv_hv(nullptr, 2, -5300); }, -5300},
        {[&] { APICheckSensv_hv(wrong, 2, -5300); }, -5156},
        {[&] { APICheckCase_hv(nullptr, 2); }, -5157},
        {[&] { APICheckCase_hv(wrong, 2); }, -5172},
        {[&] { APICheckCaseset_hv(nullptr, 2); }, -5176},
        {[&] { APICheckCaseset_hv(wrong, 2); }, -5177},
        {[&] { APICheckLearner_hv(nullptr, 2); }, -5178},
        {[&] { APICheckLearner_hv(wrong, 2); }, -5179},
        {[&] { APICheckDBmgr_hv(nullptr, 2); }, -5644},
        {[&] { APICheckDBmgr_hv(wrong, 2); }, -5244},
        {[&] { APICheckStateIndex_hv(2, a); }, -5106},
        {[&] { APICheckParentIndex_hv(-1, a, 0); }, -5109},
    };
    for (const Case& c : cases) {
        rept_hv* r = ThrownReport(c.check);
        ASSERT_NE(r, nullptr) << c.number;
        EXPECT_EQ(r->number, c.number);
    }
    // Below level 2 nothing is checked; sound objects pass.
    EXPECT_EQ(ThrownReport([&] { APICheckNet_hv(nullptr, 1); }), nullptr);
    // State 2 passes for B but was refused for A in the table, as the limit comes from the node
    // that is passed.
    EXPECT_EQ(ThrownReport([&] { APICheckNet_hv(net, 3); APICheckNode_hv(b, 3); APICheckStateIndex_hv(2, b); }), nullptr);
    // A tester is known by the library's set of live testers, not by its
    // type number alone: a block that only carries the number is refused.
    uint16_t tester = 38069 | 0x200;
    EXPECT_EQ(ThrownReport([&] { APICheckTester_hv(&tester, 2); })->number, -5154);
    rept_hv* r = ThrownReport([&] { APICheckStateIndex_hv(3, b); });
    EXPECT_EQ(Mesg(r), "passed >-int_state (=3) for >-Bnode 'B' is out of bounds (it must be between 0 and 2 inclusive)");
    // The type number is still right here, so the flag alone causes the refusal, with -5184 where
    // a wrong number gives -5144.
    b->deleted = 1;
    EXPECT_EQ(ThrownReport([&] { APICheckNode_hv(b, 2); })->number, -5184);
    // B is used again by the net's teardown, so the flag must not stay set.
    b->deleted = 0;
}

// Covers the check on the interface's list object, which throws, and then APICheck_BndList on the
// plain list, which returns its report. Duplicates are looked for at level 3 but not at level 2,
// and a true fifth argument lets them pass at level 3 as well.
TEST_F(NetCheckTest, NodeListChecks) {
    BnodesAPI list(net, false);
    list.nodes.add(a);
    list.nodes.add(b);
    list.nodes.add(a);
    EXPECT_EQ(ThrownReport([&] { APICheckNodeList_hv(&list, 2, false); }), nullptr);     // duplicates pass at level 2
    rept_hv* r = ThrownReport([&] { APICheckNodeList_hv(&list, 3, false); });
    EXPECT_EQ(Of(r), "5122 >-Bnodes passed contains duplicate 'A'");
    EXPECT_EQ(ThrownReport([&] { APICheckNodeList_hv(&list, 3, false, false, true); }), nullptr);
    // The check can run again: a fresh label each time.
    EXPECT_EQ(ThrownReport([&] { APICheckNodeList_hv(&list, 3, false); })->number, -5122);

    BnodesAPI constant(net, true);
    // A list built with true is refused only when the third argument of the check is true as well;
    // the next line passes the same list with false.
    EXPECT_EQ(ThrownReport([&] { APICheckNodeList_hv(&constant, 2, true); })->number, -5181);
    EXPECT_EQ(ThrownReport([&] { APICheckNodeList_hv(&constant, 2, false); }), nullptr);

    // A second net in the same environment, needed to get a node that is sound in itself but
    // doesn't belong with A.
    Bnet_bn other("Other", env);
    Bnode_bn* c = other.newNode("C", 2);
    struct Case { BndList_bn list; bool nulls; const char* out; };
    Case cases[] = {
        {List({a, nullptr}), false, "5120 >-Bnodes passed contains a NULL (entry 1)"},
        {List({a, nullptr, b}), true, "okay"},
        {List({a, c}), false, "5121 >-Bnodes passed contains >-Bnode-s from 2 different >-Bnet-s ('Checked' and 'Other')"},
    };
    // The NULL at index 1 is reported as 'entry 1', counted from 0, whereas a deleted node at the
    // same index is called 'the second one' further down.
    for (Case& k : cases) EXPECT_EQ(Of(APICheck_BndList(&k.list, 3, k.nulls, false)), k.out);
    uint16_t* tag = &b->tag;
    *tag = 38276;
    BndList_bn withDeleted = List({a, b});
    EXPECT_EQ(Of(APICheck_BndList(&withDeleted, 3, false, false)),
              "5145 >-Bnodes passed contains a deleted or damaged >-Bnode (the second one)");
    *tag = 38054;
    b->deleted = 1;
    EXPECT_EQ(Of(APICheck_BndList(&withDeleted, 3, false, false)),
              "5145 >-Bnodes passed contains a deleted >-Bnode (the second one)");
    b->deleted = 0;
}

// The vector runs parallel to the node list, so states[1] belongs to B. The flags undef, imposs
// and every concern the special values -3, -4 and -5 in turn; -7 is none of these and is refused
// even with all three set. A child only changes the wording, which then speaks of its parent
// nodes. For B, state 2 passes and 3 is refused.
TEST_F(NetCheckTest, StateVectors) {
    BndList_bn nodes = List({a, b});
    struct Case { int s0, s1; bool undef, imposs, every; const Bnode_bn* child; const char* out; };
    const Case cases[] = {
        {0, 2, false, false, false, nullptr, "okay"},
        {-5, 0, false, false, false, nullptr,
         "5137 vector of states passed contains an >-every_state_indicator (-5 or *) for >-node 'A' as the first entry"},
        {0, -5, false, false, false, nullptr,
         "5137 vector of states passed contains an >-every_state_indicator (-5 or *) for >-node 'B' as the second "
         "entry"},
        {0, -5, false, false, false, cont,
         "5136 vector of states (for parent >-node-s of 'Level') contains an >-every_state_indicator (-5 or *) for "
         ">-node 'B' as the second entry"},
        {0, -5, false, false, true, nullptr, "okay"},
        {-3, 0, false, false, false, nullptr,
         "5126 vector of states passed contains an >-undef_state_indicator (-3) for >-node 'A' as the first entry"},
        {-4, 0, false, false, false, a,
         "5127 vector of states (for parent >-node-s of 'A') contains an >-imposs_cond_indicator (-4 or x) for "
         ">-node 'A' as the first entry"},
        {-7, 0, true, true, true, nullptr,
         "5130 vector of states passed contains a negative entry (-7) for >-node 'A' at as the first entry"},
        {0, 3, false, false, false, nullptr,
         "5132 vector of states passed contains entry 3 (at index 1), which is too large (>-node 'B' has only 3 "
         "states, and first state is 0)"},
    };
    for (const Case& c : cases) {
        int states[2] = {c.s0, c.s1};
        EXPECT_EQ(Of(APICheck_nodestates(states, nodes, c.undef, c.imposs, c.every, c.child)), c.out);
    }
    // State 0 would be in range for a discrete node; here it is the node that is refused, since
    // Level has neither states nor a discretization.
    BndList_bn withCont = List({cont});
    int st[1] = {0};
    EXPECT_EQ(Of(APICheck_nodestates(st, withCont, false, false, false, nullptr)),
              "5124 can't use a vector of states for these >-node-s, because they contain >-node 'Level' which is not "
              "discrete or discretized");
}

TEST_F(NetCheckTest, CaseStates) {
    Bnode_bn* caseNodes[2] = {a, b};
    int states[2] = {1, -5};
    icase2_bn cs;
    // The case points at the two local arrays and holds no copies, so the later writes to
    // states[1] change what the checks see.
    cs.numVars = 2;
    cs.nodes = caseNodes;
    cs.states = states;
    BndList_bn parents = List({a, b});
    EXPECT_EQ(Of(APICheck_casestates(&cs, &parents, false, false, true, nullptr)), "okay");
    EXPECT_EQ(Of(APICheck_casestates(&cs, &parents, false, false, false, cont)),
              "5170 the passed >-icase for the parent >-node-s of 'Level' contains a \"wildcard\" indicator (-5) for "
              "the second >-node 'B'");
    states[1] = -3;
    // With no list to compare against, the nodes of the case are taken as they come and only the
    // states are judged.
    EXPECT_EQ(Of(APICheck_casestates(&cs, nullptr, false, false, false, nullptr)),
              "5167 the passed >-icase does not have a state value defined for its second >-node 'B'");
    // The same nodes in another order are refused: a case must match the list position by
    // position, not just as a set.
    BndList_bn swapped = List({b, a});
    EXPECT_EQ(Of(APICheck_casestates(&cs, &swapped, true, true, true, nullptr)),
              "5163 the first >-node of the passed >-icase is supposed to be 'B', but it is 'A'");
    BndList_bn one = List({a});
    EXPECT_EQ(Of(APICheck_casestates(&cs, &one, true, true, true, cont)),
              "5160 passed >-icase is supposed to be for the parent >-node-s of 'Level', but it has 2 >-node-s, while "
              "there are 1 parents");
    EXPECT_EQ(Of(APICheck_casestates(nullptr, nullptr, true, true, true, nullptr)), "5159 passed >-icase is NULL");
    // A state the case object could not hold is an internal failure.
    states[1] = 7;
    // B has only states 0 to 2. Unlike the faults above, this one is thrown and not returned, and
    // it is recognized by the address of the shared report XXX_rept_hv, not by a number.
    EXPECT_EQ(ThrownReport([&] { APICheck_casestates(&cs, nullptr, true, true, true, nullptr); }), XXX_rept_hv);
}

// Undefined entries and a vector of zeros both pass, so a sum other than 1 is not in itself
// refused here. The negative vector does add up to 1 (1.5 - 0.5), which shows that entries are
// judged one by one.
TEST_F(NetCheckTest, ProbabilityVectors) {
    float undefEntry[3] = {0.5f, UndefFloat_hv, 0.5f};
    EXPECT_EQ(ThrownReport([&] { APICheck_belvec_hv(undefEntry, 3); }), nullptr);
    float zeros[2] = {0, 0};
    EXPECT_EQ(ThrownReport([&] { APICheck_belvec_hv(zeros, 2); }), nullptr);
    float negative[2] = {1.5f, -0.5f};
    rept_hv* r = ThrownReport([&] { APICheck_belvec_hv(negative, 2); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5133);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(Mesg(r).rfind("passed probability vector ", 0), 0u);
}

}  // namespace
