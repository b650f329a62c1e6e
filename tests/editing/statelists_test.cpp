// State edits from texts over node lists, labelled states, names from
// labels, merging the states of two nodes, and widening a range.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "core/questions.h"
#include "editing/statelists.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "tables/variable.h"

namespace {

std::vector<std::string> Names(const Bnode_bn* nd) {
    std::vector<std::string> out;
    char** names = nd->var.statenames;
    for (int i = 0; i < nd->getNumStates(); ++i)
        out.push_back(names && (void*)names != UNDEF_PTR && names[i] ? names[i] : "");
    return out;
}
std::string Title(const Bnode_bn* nd, int st) {
    char** t = nd->var.statetitles;
    return t && (void*)t != UNDEF_PTR && t[st] ? t[st] : "";
}
std::string NodeTitle(const Bnode_bn* nd) { return nd->docn.title ? nd->docn.title : ""; }

class StateListsTest : public ThreeNodeNetTest {
protected:
    StateListsTest() : ThreeNodeNetTest("Lists") {}
    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        if (HasFatalFailure()) return;
        env->userInputMode = 0;
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
    }
    void Name(Bnode_bn* nd, std::initializer_list<const char*> names) {
        char** arr = new char*[names.size()];
        int i = 0;
        for (const char* s : names) arr[i++] = NewCopy(s);
        ASSERT_EQ(nd->setStateNames(arr, REGULAR_CHECK), Okay_rept_hv);
    }
    // Runs the newest record back; a group runs its members, newest first.
    void UndoNewest() const {
        UndoRec_hv* rec = net->undoer.undos.newest();
        ASSERT_NE(rec, nullptr);
        if (rec->members)
            for (int i = 0; i < rec->members->num(); ++i) rec->members->at(i)->undo();   // at(0) is the newest
        rec->undo();
    }
    template <class F>
    std::string Printed(F&& f) {
        StartOutput();
        f();
        return Output();
    }
    rept_hv* Latest(int number) const { return GetLatestError(0, env, nullptr, 0, 4, number); }
};

// ---- Adding states ----

TEST_F(StateListsTest, AddedStatesGoBeforeOtherInOrderAndOneUndoTakesThemAllBack) {
    Name(a, {"x", "other"});
    const int undos = net->undoer.undos.num();
    const std::string out = Printed([&] { AddStatesToNodes(List({a}), {"p", "q"}, {}, {}); });
    EXPECT_EQ(Names(a), (std::vector<std::string>{"x", "p", "q", "other"}));
    EXPECT_EQ(out, "Added 2 states to node 'A', and replaced 0 values.\n");
    EXPECT_EQ(net->undoer.undos.num(), undos + 1) << "one group for the call";
    UndoNewest();
    EXPECT_EQ(Names(a), (std::vector<std::string>{"x", "other"}));
}

TEST_F(StateListsTest, OneColumnLabelsAndLevelsAndDuplicates) {
    // A label that can't be a name becomes a title under a made-up name;
    // a label already there is a duplicate, reported for a one-node list.
    Name(a, {"x", "y"});
    AddStatesToNodes(List({a}), {"big one", "y", "#0"}, {}, {});
    ASSERT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(Names(a)[2], "big_one");
    EXPECT_EQ(Title(a, 2), "big one");
    // Reported, then removed once shown.
    EXPECT_EQ(Latest(-2873), nullptr);
    // A node with levels and no names takes numbers as levels.
    double lv[] = {1, 2};
    b->var.setLevels(lv, 2);
    const std::string out = Printed([&] { AddStatesToNodes(List({b}), {"5", "2"}, {}, {}); });
    ASSERT_EQ(b->getNumStates(), 3);
    EXPECT_DOUBLE_EQ(b->var.levels[2], 5);
    EXPECT_NE(out.find("Added 1 states to node 'B', and replaced 0 values.\n"), std::string::npos) << out;
}

TEST_F(StateListsTest, DuplicateQuestionTakesItsDefaultWithoutUserInput) {
    Name(a, {"lo", "hi"});
    Name(c, {"lo", "mid", "hi"});
    // Name and title: a named duplicate's default is to replace, which then
    // stands for the rest of the call.
    const std::string out = Printed([&] {
        AddStatesToNodes(List({a, c}), {"hi", "new"}, {"High", "Newer"}, {});
    });
    EXPECT_EQ(Names(a), (std::vector<std::string>{"lo", "hi", "new"}));
    EXPECT_EQ(Title(a, 1), "High");
    EXPECT_EQ(Title(a, 2), "Newer");
    EXPECT_EQ(Title(c, 2), "High");
    EXPECT_EQ(out,
              "\nNode           States added     Values replaced\n"
              "A                         1                   1\n"
              "C                         1                   1\n"
              "\n");
}

TEST_F(StateListsTest, ThreeColumnsReadTheValueAndDropABadOne) {
    Name(a, {"lo", "hi"});
    double lv[] = {0, 10};
    a->var.setLevels(lv, 2);
    // Shown errors need a screen; the duplicate question then reads Enter,
    // which takes its default.
    ScreenOn();
    char answers[] = "\n\n\n";
    FILE* in = fmemopen(answers, 3, "r");
    ASSERT_NE(in, nullptr);
    SetQuestionInput_hv(in);
    const std::string out = Printed([&] {
        AddStatesToNodes(List({a}), {"20", "oops", "10"}, {"top", "bad", "high"}, {"Top", "Bad", "High"});
    });
    SetQuestionInput_hv(nullptr);
    std::fclose(in);
    // "oops" is no number: dropped; 10 is the level of "hi": numbered
    // duplicate, whose default adds both.
    EXPECT_EQ(Names(a), (std::vector<std::string>{"lo", "hi", "top", "high"}));
    EXPECT_DOUBLE_EQ(a->var.levels[2], 20);
    EXPECT_EQ(Title(a, 2), "Top");
    EXPECT_NE(out.find("could extra tab characters be creating 3 columns?"), std::string::npos) << out;
    EXPECT_NE(out.find("Added 2 states to node 'A', and replaced 0 values.\n"), std::string::npos) << out;
}

TEST_F(StateListsTest, ValueAndLabelColumns) {
    Name(a, {"lo", "hi"});
    double lv[] = {0, 10};
    a->var.setLevels(lv, 2);
    AddStatesToNodes(List({a}), {"10", "30"}, {"Ten", "thirty more"}, {});
    // 10 is a numbered duplicate: added both by default.
    ASSERT_EQ(a->getNumStates(), 4);
    EXPECT_DOUBLE_EQ(a->var.levels[3], 30);
    EXPECT_EQ(Names(a)[2], "Ten");
    EXPECT_EQ(Names(a)[3], "thirty_more");
    EXPECT_EQ(Title(a, 3), "thirty more");
}

// ---- Renaming and removing ----

TEST_F(StateListsTest, RenamingToALabelWithABlankGivesALegalNameAndTheTitle) {
    Name(a, {"a", "b"});
    const int undos = net->undoer.undos.num();
    const std::string out = Printed([&] { RenameStatesOfNodes(List({a}), {"a", "#1"}, {"big one", "Bee"}); });
    // A state named by the old text is labelled; one it only denotes is titled.
    EXPECT_EQ(Names(a), (std::vector<std::string>{"big_one", "b"}));
    EXPECT_EQ(Title(a, 0), "big one");
    EXPECT_EQ(Title(a, 1), "Bee");
    EXPECT_EQ(out, "Renamed 2 states in node 'A'.\n");
    EXPECT_EQ(net->undoer.undos.num(), undos + 1);
    UndoNewest();
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Title(a, 0), "");
    // A text that denotes no state, for one node.
    RenameStatesOfNodes(List({a}), {"zz"}, {"q"});
    EXPECT_NE(Latest(-3401), nullptr);
    // Columns of different lengths.
    RenameStatesOfNodes(List({a}), {"a"}, {});
    EXPECT_NE(Latest(-5795), nullptr);
}

TEST_F(StateListsTest, RemovingStatesByTextSummariesAndUndo) {
    Name(c, {"r", "g", "b"});
    const int undos = net->undoer.undos.num();
    std::string out = Printed([&] { DeleteStatesFromNodes(List({c}), {"r", "#2", "nothing"}); });
    EXPECT_EQ(Names(c), (std::vector<std::string>{"g"}));
    EXPECT_EQ(out, "Removed 2 states from node 'C'.\n");
    rept_hv* r = Latest(-3400);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "Node 'C' does not have state 'nothing'");
    EXPECT_EQ(net->undoer.undos.num(), undos + 1);
    UndoNewest();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"r", "g", "b"}));
    ClearErrors_ihv(*env, XXX_ERR, false);
    out = Printed([&] { DeleteStatesFromNodes(List({a, c}), {"#0"}); });
    EXPECT_EQ(out,
              "\nNode         States removed\n"
              "A                         1\n"
              "C                         1\n"
              "\n");
    EXPECT_EQ(Latest(-3400), nullptr) << "no missing-state error for several nodes";
}

TEST_F(StateListsTest, HostileListsAreRefused) {
    BndList_bn empty;
    AddStatesToNodes(empty, {"p"}, {}, {});
    EXPECT_NE(Latest(-5794), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    BndList_bn withNull = List({a, nullptr});
    DeleteStatesFromNodes(withNull, {"#0"});
    EXPECT_NE(Latest(-5794), nullptr);
    EXPECT_EQ(a->getNumStates(), 2) << "nothing done";
    // Null texts are passed over; a UTF-16 text of ASCII characters is
    // taken as 8-bit text.
    const char utf16[] = "\xFF\xFE" "a\0b\0\0";
    ClearErrors_ihv(*env, XXX_ERR, false);
    AddStatesToNodes(List({c}), {nullptr, utf16}, {}, {});
    ASSERT_EQ(c->getNumStates(), 4);
    EXPECT_EQ(Title(c, 3), "ab");
}

// ---- UTF-16 host texts ----

// A heap copy of exactly these bytes, so that the address sanitizer sees any
// read past them.
std::unique_ptr<char[]> Exact(const char* bytes, size_t n) {
    std::unique_ptr<char[]> out(new char[n]);
    std::memcpy(out.get(), bytes, n);
    return out;
}

// The UTF-16 text stored for a state title: its units after the marker, to
// the zero unit.
std::u16string Units(const char* text) {
    std::u16string out;
    if (!text || (unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return out;
    for (const char* p = text + 2; p[0] || p[1]; p += 2)
        out += (char16_t)((unsigned char)p[0] | ((unsigned char)p[1] << 8));
    return out;
}

TEST_F(StateListsTest, UTF16ListTextsAreReadAsTheirCharacters) {
    Name(a, {"x", "other"});
    // "y" and "wet" in UTF-16 (the second with a second byte-order mark), and
    // a text with a character that is not ASCII ("caf\u00E9").
    const auto y = Exact("\xFF\xFE" "y\0\0\0", 6);
    const auto wet = Exact("\xFF\xFE" "\xFF\xFE" "w\0e\0t\0\0\0", 12);
    const auto cafe = Exact("\xFF\xFE" "c\0a\0f\0\xE9\0\0\0", 12);
    AddStatesToNodes(List({a}), {y.get(), wet.get(), cafe.get()}, {}, {});
    const std::vector<std::string> names = Names(a);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[1], "y");
    EXPECT_EQ(names[2], "wet");
    EXPECT_EQ(names[4], "other");
    // The text that can't be a name gives a legal one and stays UTF-16 as the title.
    EXPECT_EQ(names[3], "caf_");
    EXPECT_EQ(Units(a->var.statetitles[3]), u"caf\u00E9");
    // Renaming and removing find states by UTF-16 texts too.
    RenameStatesOfNodes(List({a}), {y.get()}, {cafe.get()});
    EXPECT_EQ(Names(a)[1], "caf_0");
    EXPECT_EQ(Units(a->var.statetitles[1]), u"caf\u00E9");
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteStatesFromNodes(List({a}), {wet.get()});
    EXPECT_EQ(Names(a), (std::vector<std::string>{"x", "caf_0", "caf_", "other"}));
    EXPECT_EQ(NumPending(), 0);
}

TEST_F(StateListsTest, OddLengthAndMarkerOnlyTextsAreNotReadPastTheirEnd) {
    Name(c, {"r", "g", "b"});
    // A marked text of odd length and the marker alone, each ended by a
    // whole zero unit in a block of exactly its bytes.
    const auto odd = Exact("\xFF\xFE" "ab\0\0", 7);
    const auto bare = Exact("\xFF\xFE\0", 4);
    DeleteStatesFromNodes(List({c}), {odd.get()});
    rept_hv* r = Latest(-3400);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->mesg).find('\xFF'), std::string::npos) << "the text shows as its placeholder";
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteStatesFromNodes(List({c}), {bare.get()});
    r = Latest(-3400);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "Node 'C' does not have state ''");
    EXPECT_EQ(c->getNumStates(), 3);
    // Added: the marker alone is an empty text and adds nothing.
    AddStatesToNodes(List({c}), {bare.get(), odd.get()}, {}, {});
    EXPECT_EQ(c->getNumStates(), 4);
    RenameStatesOfNodes(List({c}), {odd.get(), bare.get()}, {bare.get(), odd.get()});
    bool changed = false;
    EXPECT_EQ(SetStateNamesTitles(bare.get(), *c, 0, false, &changed), 1) << "blank: clears the titles";
    EXPECT_EQ(SetStateNamesTitles(odd.get(), *c, 0, false, &changed), 1);
    EXPECT_EQ(SetStateNamesTitles(odd.get(), *c, 0, true, &changed), 1);
}

TEST_F(StateListsTest, UTF16NamesThatAreNotASCIIAreRefusedWhereAStateIsNamed) {
    Name(c, {"r", "g", "b"});
    const auto wide = Exact("\xFF\xFE" "x\0\xE9\0\0\0", 8);
    rept_hv* r = InsertNodeState(*c, -1, wide.get(), UndefDbl_hv, UndefFloat_hv, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2231);
    EXPECT_EQ(std::string(r->mesg).find('\xFF'), std::string::npos) << r->mesg;
    EXPECT_NE(std::string(r->mesg).find("cannot be a state name, because it contains a non-ascii character"),
              std::string::npos)
        << r->mesg;
    EXPECT_EQ(c->getNumStates(), 3);
    const auto ascii = Exact("\xFF\xFE" "q\0\0\0", 6);
    rept_hv* added = InsertNodeState(*c, -1, ascii.get(), UndefDbl_hv, UndefFloat_hv, REGULAR_CHECK);
    EXPECT_TRUE(!added || added->severity < ERROR_ERR);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"r", "g", "b", "q"}));
    // In the name column of a list the entry is dropped, and the rest is read.
    ClearErrors_ihv(*env, XXX_ERR, false);
    AddStatesToNodes(List({c}), {wide.get(), "w"}, {"Wide", "Plain"}, {});
    EXPECT_EQ(Names(c), (std::vector<std::string>{"r", "g", "b", "q", "w"}));
    // An 8-bit text of lines whose later line begins with the UTF-16 marker:
    // that line is read whole (exact-size block: no read past its end).
    const auto lines = Exact("r\n\xFF\xFEq", 6);
    bool changed = false;
    EXPECT_EQ(SetStateNamesTitles(lines.get(), *b, 0, false, &changed), 1);
    EXPECT_EQ(Title(b, 0), "r");
    EXPECT_EQ(Title(b, 1), "q");
}

TEST_F(StateListsTest, UTF16TextOfLines) {
    Name(c, {"r", "g", "b"});
    bool changed = false;
    // ASCII lines in UTF-16 reorder the states as 8-bit ones do.
    const char order[] = "\xFF\xFE" "b\0\r\0\n\0r\0\n\0g\0\n\0\0";
    EXPECT_EQ(SetStateNamesTitles(order, *c, 1, false, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
    // A line that is not ASCII can be a title, not a name.
    const char wide[] = "\xFF\xFE" "R\0\n\0G\0\n\0\xE9\0\0";
    EXPECT_EQ(SetStateNamesTitles(wide, *c, 1, false, &changed), 0);
    EXPECT_NE(Latest(-2004), nullptr);
    EXPECT_EQ(SetStateNamesTitles(wide, *c, 0, false, &changed), 1);
    EXPECT_EQ(Title(c, 0), "R");
    EXPECT_EQ(Title(c, 1), "G");
    EXPECT_EQ(Units(c->var.statetitles[2]), u"\u00E9");
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
}

// ---- Labels ----

TEST_F(StateListsTest, NodeLabelRenamesOrMakesANameAndATitle) {
    EXPECT_EQ(SetNodeLabel(*a, "Rain"), Okay_rept_hv);
    EXPECT_STREQ(a->getName(), "Rain");
    EXPECT_EQ(NodeTitle(a), "");
    EXPECT_EQ(SetNodeLabel(*b, "Rain"), Okay_rept_hv);
    EXPECT_STREQ(b->getName(), "Rain1");
    EXPECT_EQ(NodeTitle(b), "Rain");
    EXPECT_EQ(NumPending(), 0) << "the refused name left no report";
    EXPECT_EQ(SetNodeLabel(*c, "3 wet days in a row, or more than that"), Okay_rept_hv);
    EXPECT_STREQ(c->getName(), "N3_wet_days_in_a_row__or_more_");
    EXPECT_EQ(NodeTitle(c), "3 wet days in a row, or more than that");
    EXPECT_EQ(SetNetLabel(*net, "my net"), Okay_rept_hv);
    EXPECT_STREQ(net->name, "my_net");
}

struct LabelCase {
    const char* label;
    const char* name;
    const char* title;
};

TEST_F(StateListsTest, StateLabelsBecomeNamesOrTitles) {
    Name(c, {"a", "b", "c"});
    const LabelCase cases[] = {
        {"dd", "dd", ""},            // a legal free name
        {"b", "b0", "b"},            // taken by another state
        {"two words", "two_words", "two words"},
        {"9lives", "s9lives", "9lives"},
    };
    for (const LabelCase& k : cases) {
        SCOPED_TRACE(k.label);
        rept_hv* r = SetStateLabel(*c, 0, k.label, false);
        ASSERT_TRUE(!r || r->severity < ERROR_ERR);
        EXPECT_EQ(Names(c)[0], k.name);
        EXPECT_EQ(Title(c, 0), k.title);
        c->setStateTitle(0, nullptr, REGULAR_CHECK);
    }
    // A node without names or titles takes a legal label as a name.
    EXPECT_EQ(SetStateLabel(*a, 1, "yes", false), Okay_rept_hv);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"s0", "yes"}));
    // A node with titles and no names: the label is a title unless a name
    // is needed.
    ASSERT_EQ(b->setStateTitle(0, NewCopy("Low"), REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(SetStateLabel(*b, 1, "high", false), Okay_rept_hv);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Title(b, 1), "high");
    EXPECT_EQ(SetStateLabel(*b, 1, "high", true), Okay_rept_hv);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"s0", "high"}));
    // Out of range.
    rept_hv* r = SetStateLabel(*a, 5, "x", false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3091);
}

TEST_F(StateListsTest, InsertedLabelledStatesAndMadeNames) {
    // A node without names gets titles only.
    EXPECT_EQ(InsertNodeStateLabelled(*a, -1, "third one", UndefDbl_hv, 1, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(Title(a, 2), "third one");
    // Named: a legal label is the name, another gives a name and a title.
    Name(b, {"x", "y"});
    EXPECT_EQ(InsertNodeStateLabelled(*b, 0, "w", UndefDbl_hv, 1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(InsertNodeStateLabelled(*b, -1, "x", UndefDbl_hv, 1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"w", "x", "y", "x0"}));
    EXPECT_EQ(Title(b, 3), "x");
    // A named state into an unnamed node names the others first.
    EXPECT_EQ(InsertNodeState(*c, 1, "mid", 7, 1, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"s0", "mid", "s1", "s2"}));
    ASSERT_NE(c->var.levels, nullptr);
    EXPECT_DOUBLE_EQ(c->var.levels[1], 7);
    // Names already there: nothing to make.
    EXPECT_EQ(CreateStateNames(*c, "t", 0, "zz", REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(Names(c)[0], "s0");
    EXPECT_EQ(CreateStateNames(*a, "t", 1, "zz", REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"t0", "zz", "t2"}));
}

TEST_F(StateListsTest, StatesFromLabels) {
    auto labels = [](std::initializer_list<const char*> l) {
        char** arr = new char*[l.size()];
        int i = 0;
        for (const char* s : l) arr[i++] = s ? NewCopy(s) : nullptr;
        return arr;
    };
    EXPECT_EQ(SetStatesToLabels(*a, labels({"lo", "mid", "hi"}), 3, true), Okay_rept_hv);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"lo", "mid", "hi"}));
    EXPECT_EQ(Title(a, 0), "");
    SetStatesToLabels(*b, labels({"lo", "lo", "very high"}), 3, true);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"lo", "lo0", "very_high"}));
    EXPECT_EQ(Title(b, 2), "very high");
    SetStatesToLabels(*c, labels({nullptr, ""}), 2, true);
    EXPECT_EQ(c->getNumStates(), 2);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"", ""}));
    // UTF-16 labels: ASCII ones are names like any other; one that is not
    // gives a name made from its ASCII characters, and stays the title; a
    // null label among others gets a made name too.
    char** wide = new char*[3];
    wide[0] = new char[6]{'\xFF', '\xFE', 'u', 0, 0, 0};
    wide[1] = new char[8]{'\xFF', '\xFE', 'v', 0, '\xE9', 0, 0, 0};
    wide[2] = nullptr;
    EXPECT_EQ(SetStatesToLabels(*c, wide, 3, true), Okay_rept_hv);
    const std::vector<std::string> names = Names(c);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "u");
    EXPECT_EQ(names[1], "v_");
    EXPECT_NE(names[2], "");
    EXPECT_EQ(Title(c, 0), "u");
    EXPECT_EQ(std::memcmp(c->var.statetitles[1], "\xFF\xFE" "v\0\xE9\0\0", 8), 0);
}

// ---- Two nodes ----

TEST_F(StateListsTest, EqualizedNodesShareTheStatesInTheSecondsOrder) {
    Name(a, {"a", "b"});
    Name(b, {"b", "c"});
    EXPECT_EQ(EqualizeNodeStates(*a, *b, 1), Okay_rept_hv);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Names(a), Names(b));
    // Nothing more to add.
    EXPECT_EQ(AddStatesFromOtherNode(*a, *b, 1), NoReq_rept_hv);
    Bnode_bn* x = net->newNode("X", 0);
    rept_hv* r = AddStatesFromOtherNode(*x, *a, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3618);
    r = AddStatesFromOtherNode(*a, *x, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3619);
}

TEST_F(StateListsTest, StatesAddedByLevel) {
    double la[] = {1, 2};
    double lc[] = {2, 3, 4};
    a->var.setLevels(la, 2);
    c->var.setLevels(lc, 3);
    EXPECT_EQ(EqualizeNodeStates(*a, *c, 1), Okay_rept_hv);
    ASSERT_EQ(a->getNumStates(), 4);
    ASSERT_EQ(c->getNumStates(), 4);
    EXPECT_EQ(std::vector<double>(c->var.levels, c->var.levels + 4), (std::vector<double>{2, 3, 4, 1}));
    EXPECT_EQ(std::vector<double>(a->var.levels, a->var.levels + 4), (std::vector<double>{2, 3, 4, 1}));
}

// ---- Widening a range ----

struct RangeCase {
    std::vector<double> thresholds;
    double value;
    std::vector<double> expected;
    int notice;   // 0 for none
};

TEST_F(StateListsTest, ValuesBeyondAnEndMoveThatThreshold) {
    const RangeCase cases[] = {
        {{0, 1, 2}, 2.0001, {0, 1, 2.0001}, -2468},
        {{0, 1, 2}, -3, {-3, 1, 2}, -2469},
        {{0, 1, 2}, 1.5, {0, 1, 2}, 0},
        {{2, 1, 0}, 5, {5, 1, 0}, -2468},     // falling: the first is the highest
        {{2, 1, 0}, -1, {2, 1, -1}, -2469},
    };
    for (const RangeCase& k : cases) {
        SCOPED_TRACE(k.value);
        ClearErrors_ihv(*env, XXX_ERR, false);
        Bnode_bn* x = net->newNode("X", 2);
        x->var.discrete = CONTINUOUS_VAR;
        x->var.setLevels(k.thresholds.data(), 3);
        const int undos = net->undoer.undos.num();
        x->var.expandRangeToInclude(k.value, true);
        EXPECT_EQ(std::vector<double>(x->var.levels, x->var.levels + 3), k.expected);
        if (k.notice) {
            EXPECT_NE(Latest(k.notice), nullptr);
            EXPECT_EQ(net->undoer.undos.num(), undos + 1) << "undoable";
        } else {
            EXPECT_EQ(NumPending(), 0);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        x->var.expandRangeToInclude(k.value + (k.notice == -2469 ? -1 : 1), false);
        EXPECT_EQ(NumPending(), 0) << "quiet without the flag";
    }
}

}  // namespace

namespace {

TEST_F(StateListsTest, StatesFromATextOfLines) {
    Name(c, {"r", "g", "b"});
    bool changed = true;
    EXPECT_EQ(SetStateNamesTitles("r\ng\nb\n\n", *c, 1, false, &changed), 1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(SetStateNamesTitles("b\nr\ng", *c, -1, false, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
    EXPECT_EQ(SetStateNamesTitles("Blue one\nRed\nGreen", *c, -1, false, &changed), 1);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
    EXPECT_EQ(Title(c, 0), "Blue one");
    EXPECT_EQ(SetStateNamesTitles("Blue one\nRed", *c, 1, false, &changed), 0);
    EXPECT_NE(Latest(-2004), nullptr);
    EXPECT_EQ(SetStateNamesTitles("\n\n", *a, 1, false, &changed), 1);
    EXPECT_EQ(SetStateNamesTitles("x\ny\nz\nw", *a, 1, false, &changed), 1);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"x", "y", "z", "w"}));
}

}  // namespace

namespace {

void Link(Bnode_bn* parent, Bnode_bn* child) {
    child->addParent_(parent);
    parent->succs.add(child);
}

void SetCPT(Bnode_bn* nd, std::vector<float> v) {
    float* t = new float[v.size()];
    std::copy(v.begin(), v.end(), t);
    ASSERT_EQ(nd->setProbsTable(t, true, NO_CHECK), Okay_rept_hv);
}

TEST_F(StateListsTest, DirectTextOfLinesWritesTheVariableWithoutUndo) {
    // c (r, g, b, with comments and a table) -> a (with a table).
    Name(c, {"r", "g", "b"});
    Link(c, a);
    SetCPT(c, {0.2f, 0.3f, 0.5f});
    SetCPT(a, {0.5f, 0.5f, 0.1f, 0.9f, 1, 0});
    c->var.statecomments = new char*[3]{NewCopy("red"), nullptr, NewCopy("blue")};
    c->beliefs = new float[3]{0.2f, 0.3f, 0.5f};
    c->beliefsValid = 1;
    const int undos = net->undoer.undos.num();
    bool changed = false;

    // The same number of states: the lines become the names in the order
    // given (no reordering), the comments go, the node's table goes, the
    // child's stays.
    EXPECT_EQ(SetStateNamesTitles("b\nr\ng", *c, 1, true, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
    EXPECT_EQ(c->var.statecomments, nullptr);
    EXPECT_FALSE(c->rel.hasTables());
    EXPECT_TRUE(a->rel.hasTables());
    EXPECT_EQ(c->beliefs, nullptr);
    EXPECT_EQ(c->beliefsValid, 0);
    EXPECT_EQ(net->undoer.undos.num(), undos) << "no undo record";

    // Lines that can't all be names become titles, even in names mode
    // when they are legal one by one but repeat.
    EXPECT_EQ(SetStateNamesTitles("p\np\nq", *c, -1, true, &changed), 1);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "r", "g"}));
    EXPECT_EQ(Title(c, 1), "p");

    // Another number of states, with no table left (so nothing is asked).
    a->rel.clearTables();
    c->var.levels = new double[3]{1, 2, 3};
    c->finding.setState(2, c->var);
    EXPECT_EQ(SetStateNamesTitles("s\nt\nu\nv\nw", *c, 1, true, &changed), 1);
    ASSERT_EQ(c->getNumStates(), 5);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"s", "t", "u", "v", "w"}));
    EXPECT_EQ(Title(c, 1), "p") << "titles kept for the states that stay";
    EXPECT_EQ(Title(c, 4), "");
    EXPECT_EQ(c->var.levels[2], 3);
    EXPECT_EQ(c->var.levels[4], UndefDbl_hv);
    EXPECT_EQ(c->finding.state, UNDEF_STATE);
    // Fewer states: the texts past the end are freed (the address sanitizer
    // checks that nothing leaks or is freed twice).
    // The child has a table: the question is answered yes.
    SetCPT(a, std::vector<float>(10, 0.5f));
    const int undosWithTable = net->undoer.undos.num();
    env->userInputMode = 1;
    env->HasGUI = 0;
    char yes[] = "y\n";
    FILE* in = fmemopen(yes, 2, "r");
    ASSERT_NE(in, nullptr);
    SetQuestionInput_hv(in);
    const std::string out = Printed([&] { EXPECT_EQ(SetStateNamesTitles("only", *c, 0, true, &changed), 1); });
    SetQuestionInput_hv(nullptr);
    std::fclose(in);
    EXPECT_NE(out.find("Do you want to change the number of states to 1?"), std::string::npos) << out;
    EXPECT_EQ(c->getNumStates(), 1);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"s"}));
    EXPECT_EQ(Title(c, 0), "only");
    EXPECT_FALSE(a->rel.hasTables()) << "the child's table was laid out by the old states";
    // Blank text clears the names, and says whether there were any.
    EXPECT_EQ(SetStateNamesTitles(" \n", *c, 1, true, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Names(c), (std::vector<std::string>{""}));
    EXPECT_EQ(SetStateNamesTitles("", *c, 1, true, &changed), 1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(net->undoer.undos.num(), undosWithTable);
}

TEST_F(StateListsTest, DirectTextOfLinesOnBuiltInNames) {
    // A node with a built-in (shared) set of names: resizing copies it
    // rather than freeing the shared texts.
    c->var.statenames = nullptr;
    ASSERT_EQ(b->setStateNames(TrueFalse_StateNames_bn, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_TRUE(IsCommonStateNames(b->var.statenames));
    bool changed = false;
    EXPECT_EQ(SetStateNamesTitles("F\nT\nmaybe", *b, 0, true, &changed), 1);
    EXPECT_EQ(b->getNumStates(), 3);
    EXPECT_FALSE(IsCommonStateNames(b->var.statenames));
    EXPECT_EQ(Title(b, 2), "maybe");
    EXPECT_EQ(b->var.statenames[2], nullptr);
    EXPECT_TRUE(IsCommonStateNames(TrueFalse_StateNames_bn));
}

}  // namespace
