// Undoing and redoing a net's operations, the limits set through the
// interface, naming and reporting past operations.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/typed.h"
#include "editing/commands.h"
#include "editing/newnodes.h"
#include "editing/undo.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// What the test records did, in order: "+id" when run forward, "-id" back.
std::vector<std::string> Log;
// Counts the LogRec objects alive: up in the constructor, down in the destructor. TearDown expects
// 0 once the net is gone, and tests read it midway to see when the history deletes its records.
int LiveRecs = 0;

// A record of the net that logs each run; it can throw, and it notes
// whether the net updated automatically while it ran.
class LogRec : public UndoRecBN_bn {
public:
    // Takes the net and passes on both its undoer and its address, so a test can write NewUndoRec
    // with the net, an id and, for a failing record, true.
    LogRec(Bnet_bn& net, int id_, bool throws_ = false)
        : UndoRecBN_bn(4310, net.undoer, &net, nullptr), id(id_), throws(throws_) {
        ++LiveRecs;
    }
    ~LogRec() override { --LiveRecs; }
    void undo() override {
        // The throw comes before the log entry and the flip, so a failing record leaves no trace
        // in Log.
        if (throws) throw std::runtime_error("record failed");
        // The sign is taken before the flip: record 1 logs "-1" on its first run, "+1" on the
        // second and "-1" again on the third.
        Log.push_back((forward ? "+" : "-") + std::to_string(id));
        forward = !forward;
        sawAutoUpdate = net->autoupdate;
    }
    int id;
    bool throws;
    bool forward = false;   // the first run takes the change back
    // Starts true, so a test that finds false knows the record really ran with updating off.
    bool sawAutoUpdate = true;
};

// A net of three nodes made through the interface.
class UndoApiTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    node_bn* c = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // Log and LiveRecs are globals that outlive a single test, so each test resets them.
        Log.clear();
        LiveRecs = 0;
        net = NewNet_bn("U", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 2, net);
        c = NewNode_bn("C", 3, net);
        ASSERT_TRUE(net && a && b && c);
    }
    void TearDown() override {
        // The net goes first because its history owns the records; counting them before that would
        // report those still in use.
        DeleteNet_bn(net);
        EXPECT_EQ(LiveRecs, 0) << "a test record was leaked or deleted twice";
        StartedLibraryTest::TearDown();
    }
    // Title edits of node A, one record each.
    void titles(std::initializer_list<const char*> texts) {
        // Each call makes one record when the net is recording. The check after the loop wants no
        // error at all, so a test that has provoked one must clear it before calling this.
        for (const char* t : texts) SetNodeTitle_bn(a, t);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    std::string title() const { return a->docn.title ? a->docn.title : ""; }
    // The message of the latest error, with the function that made it.
    static std::string FullMessage() {
        rept_hv* r = LastError();
        return r ? ErrorMessage_hv(r) : "";
    }
    // The interface returns 0 when an operation was undone and -1 both for an empty history and
    // for an error. Tests tell these two apart by the last report number.
    int undo() { return UndoNetLastOper_bn(net, -1); }
    int redo() { return RedoNetOper_bn(net, -1); }
};

// ---- Undo and redo through the interface ------------------------------------

TEST_F(UndoApiTest, NothingToUndoOrRedoIsAnAnswerNotAnError) {
    EXPECT_EQ(undo(), -1);
    EXPECT_EQ(redo(), -1);
    // The -1 alone could also mean a failure; no report shows that it was a plain answer.
    EXPECT_EQ(LastReportNumber(), 0);
    // A new net records nothing until a limit is set.
    titles({"t1"});
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(undo(), -1);
    // The edit itself took effect. Only its record is absent, so there is nothing to take back.
    EXPECT_EQ(title(), "t1");
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_F(UndoApiTest, ToWhenMustBeMinusOneFromCheckingLevelTwo) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1"});
    struct Case {
        bool redo;
        int level;
        int number;   // 0: not examined
        const char* name;
    };
    // The order of the cases matters. The first three are refused and leave t1 in place. The
    // fourth runs at level 1 and undoes the title, and the fifth redoes it, so the title is t1
    // again after the loop.
    for (const Case& k : {Case{false, 3, -5680, "UndoNetLastOper_hv"}, Case{true, 3, -5681, "RedoNetOper_hv"},
                          Case{false, 2, -5680, "UndoNetLastOper_hv"}, Case{false, 1, 0, ""},
                          Case{true, 1, 0, ""}}) {
        SCOPED_TRACE(std::string(k.redo ? "redo" : "undo") + " at level " + std::to_string(k.level));
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetAPICheckLevel_hv(k.level);
        const int result = k.redo ? RedoNetOper_bn(net, 5) : UndoNetLastOper_bn(net, 5);
        // The level is a setting that outlasts the call, so it is put back before the results are
        // examined.
        SetAPICheckLevel_hv(3);
        if (k.number) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(LastErrorNumber(), k.number);
            const std::string m = FullMessage();
            // The message names the function with the ending _hv, although the call was made
            // through the _bn name.
            EXPECT_NE(m.find(k.name), std::string::npos) << m;
            EXPECT_NE(m.find("argument 'to_when' must be -1 with this version of"), std::string::npos) << m;
            EXPECT_EQ(title(), "t1");
        } else {
            // Not examined: the call runs (the undo, then its redo).
            EXPECT_EQ(result, 0);
            EXPECT_EQ(LastReportNumber(), 0);
        }
    }
    EXPECT_EQ(title(), "t1");
}

TEST_F(UndoApiTest, UndoneEditsComeBackInOrderUntilANewEdit) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1", "t2", "t3"});
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(title(), "t2");
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(title(), "t1");
    EXPECT_EQ(redo(), 0);
    EXPECT_EQ(title(), "t2");
    EXPECT_EQ(redo(), 0);
    EXPECT_EQ(title(), "t3");
    // All three records are back in the undo list by now, so the redo list is empty.
    EXPECT_EQ(redo(), -1);
    EXPECT_EQ(LastReportNumber(), 0);

    // A new edit after an undo leaves nothing to redo.
    EXPECT_EQ(undo(), 0);
    // The title is t2 here and one record waits to be redone. Making the new record deletes that
    // one.
    titles({"other"});
    EXPECT_EQ(redo(), -1);
    EXPECT_EQ(net->undoer.redos.num(), 0);
    EXPECT_EQ(undo(), 0);
    // The record of "other" kept the title it replaced, which was t2 and not t3.
    EXPECT_EQ(title(), "t2");
}

TEST_F(UndoApiTest, ChangeStampFollowsUndoAndRedo) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    const int64_t before = net->modelTick;
    titles({"t1"});
    const int64_t after = net->modelTick;
    ASSERT_NE(before, after);
    EXPECT_EQ(undo(), 0);
    // Undo puts back the exact stamp the record saved instead of issuing a fresh one, so a net
    // returned to an earlier state carries that state's stamp. Redo likewise restores the later
    // stamp.
    EXPECT_EQ(net->modelTick, before);
    EXPECT_EQ(redo(), 0);
    EXPECT_EQ(net->modelTick, after);
}

TEST_F(UndoApiTest, GroupIsOneStepAndRedoKeepsTheOrderOfMaking) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    const int before = net->nodes.num();
    std::vector<Bnode_bn*> made;
    {
        // While the scope is open its records stand in the undo list one by one. Leaving the block
        // closes the group and folds them into one record, which is why the count of 1 is checked
        // after it.
        UndoGroupScope group(&net->undoer, net, 5000);
        for (const char* name : {"P", "Q", "R"}) made.push_back(AddNewNode(net, nullptr, name, nullptr));
        NewUndoRec<LogRec>(*net, 1);
        NewUndoRec<LogRec>(*net, 2);
    }
    ASSERT_EQ(net->nodes.num(), before + 3);
    ASSERT_EQ(net->undoer.undos.num(), 1);
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(net->nodes.num(), before);
    // Undo runs the members newest first, so that each finds the net as it was just after its own
    // change.
    EXPECT_EQ(Log, (std::vector<std::string>{"-2", "-1"}));
    EXPECT_EQ(redo(), 0);
    ASSERT_EQ(net->nodes.num(), before + 3);
    // The nodes must return to their old places in the node list. The pointers in made are read
    // after an undo and a redo, so this also relies on the records keeping the node objects alive
    // in between.
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(net->nodes[before + i]->getName(), made[(size_t)i]->getName());
    // Redo runs the members in the order they were made, the reverse of the undo.
    EXPECT_EQ(Log, (std::vector<std::string>{"-2", "-1", "+1", "+2"}));
    // And back again the other way.
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(net->nodes.num(), before);
    // The group can be run again and again, with the order turning each time: the last member to
    // go back is once more record 1.
    EXPECT_EQ(Log.back(), "-1");
}

// ---- Limits ----------------------------------------------------------------------

TEST_F(UndoApiTest, LoweringTheCountLimitKeepsTheNewestAndRaisingBringsNothingBack) {
    // A memory limit of 0 drops nothing here, because the count limit is a floor: up to 10 records
    // stay whatever their size.
    SetNetNumUndos_bn(net, 10, 0, nullptr);
    for (int i = 1; i <= 10; ++i) SetNodeTitle_bn(a, ("t" + std::to_string(i)).c_str());
    ASSERT_EQ(net->undoer.undos.num(), 10);
    SetNetNumUndos_bn(net, 2, -1, nullptr);
    // Lowering the limit keeps one record fewer than the new count, 2 - 1 = 1, and so leaves room
    // for the next edit.
    EXPECT_EQ(net->undoer.undos.num(), 1);
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    EXPECT_EQ(net->undoer.undos.num(), 1);
    EXPECT_EQ(undo(), 0);
    // The record that stayed is that of the tenth edit, which replaced t9.
    EXPECT_EQ(title(), "t9");
    EXPECT_EQ(undo(), -1);
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_F(UndoApiTest, ZeroLimitsDeleteEverythingAndStopRecording) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1", "t2", "t3"});
    // One undo puts a record in the redo list, so the call below has both lists to empty: two
    // records to undo and one to redo.
    EXPECT_EQ(undo(), 0);
    SetNetNumUndos_bn(net, 0, 0, nullptr);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(net->undoer.redos.num(), 0);
    // With both limits at zero the net stops recording. The edit that follows still changes the
    // title but leaves no record.
    EXPECT_FALSE(net->recordsUndo());
    titles({"t4"});
    EXPECT_EQ(net->undoer.undos.num(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Recording can't be switched on while no limit allows a record. The call reports the reason,
    // returns false and leaves the switch off.
    EXPECT_FALSE(net->undoer.setUndoing(true));
    EXPECT_EQ(LastErrorNumber(), -3595);
    EXPECT_NE(LastErrorMesg().find("can't turn on undoing, because both the number of undos and the amount of "
                                   "undo memory are set to zero"),
              std::string::npos);
    EXPECT_FALSE(net->recordsUndo());
}

TEST_F(UndoApiTest, MemoryLimitIsStoredInWholeBytes) {
    struct Case {
        double given, stored;
    };
    // The fraction is cut off, not rounded: 1000.7 becomes 1000 and 0.5 becomes 0. The value 3e15
    // + 0.5 still has an exact half as a double. 1e300 and infinity lie beyond every 64-bit
    // integer, so the limit has to stay a double throughout.
    for (const Case& k : {Case{1000.7, 1000}, Case{0.5, 0}, Case{3e15 + 0.5, 3e15}, Case{1e300, 1e300},
                          Case{INFINITY, INFINITY}}) {
        SCOPED_TRACE(k.given);
        SetNetNumUndos_bn(net, 3, k.given, nullptr);
        EXPECT_EQ(LastErrorNumber(), 0) << FullMessage();
        EXPECT_EQ(net->undoer.memoryLimit, k.stored);
        EXPECT_EQ(net->undoer.countLimit, 3);
    }
    // -1 keeps each limit.
    SetNetNumUndos_bn(net, -1, -1, nullptr);
    EXPECT_EQ(net->undoer.countLimit, 3);
    EXPECT_EQ(net->undoer.memoryLimit, INFINITY);
    // Any limit still trims: with an unbounded memory limit nothing goes.
    titles({"t1", "t2", "t3", "t4", "t5"});
    // Five records stay although the count limit is 3. Records above the count go only when memory
    // runs over its limit, which infinity never lets happen.
    EXPECT_EQ(net->undoer.undos.num(), 5);
}

TEST_F(UndoApiTest, BadLimitArgumentsAreRefusedAndChangeNothing) {
    static const char utf16NonAscii[] = {(char)0xFF, (char)0xFE, 'a', 0, (char)0xE9, 0, 0, 0};
    static const char utf16Ascii[] = {(char)0xFF, (char)0xFE, 'o', 0, 'k', 0, 0, 0};
    static const char oneChar[] = {(char)0xFF, (char)0xFE, 'x', 0, 0, 0};
    struct Case {
        int level;
        int count;
        double memory;
        const char* options;
        int number;              // 0: accepted
        const char* text;        // part of the message
    };
    // Only exactly -1 means "keep"; other negative values are refused. NaN needs its own care,
    // since a test for less than zero is false for it. Plain options text is refused at level 4
    // but accepted at level 3, while the non-ASCII text is refused at level 1 as well.
    const Case cases[] = {
        {3, -2, 100, nullptr, -5702, "argument 'count_limit' must not be negative (unless it is -1), but it is -2"},
        {3, 5, -0.5, nullptr, -5711, "argument 'memory_limit' must not be negative (unless it is -1), but it is -0.5"},
        {3, 5, -2, nullptr, -5711, "but it is -2"},
        {3, 5, NAN, nullptr, -5711, "but it is nan"},
        {3, 5, -INFINITY, nullptr, -5711, "but it is -inf"},
        {4, 5, 100, "abc", -5703,
         "argument 'options' must be empty or null (0) with this version of Jovira, but it is:  abc"},
        {4, 5, 100, utf16Ascii, -5703, "but it is:  ok"},
        {3, 5, 100, "abc", 0, ""},
        {3, 5, 100, utf16Ascii, 0, ""},
        {4, 5, 100, "", 0, ""},
        {1, 5, 100, utf16NonAscii, -5182, "in argument 'options', "},
        {3, 5, 100, utf16NonAscii, -5182, "in argument 'options', "},
        {4, 5, 100, oneChar, -5703, "but it is:  x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("level ") + std::to_string(k.level) + ": " + k.text);
        // Every case starts from 7 and 7000, values that no case passes in, so a refused call that
        // stored even one of its arguments would show.
        SetNetNumUndos_bn(net, 7, 7000, nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetAPICheckLevel_hv(k.level);
        SetNetNumUndos_bn(net, k.count, k.memory, k.options);
        SetAPICheckLevel_hv(3);
        EXPECT_EQ(LastErrorNumber(), k.number) << FullMessage();
        if (k.number) {
            // The message must name the interface function as well as the argument.
            EXPECT_NE(FullMessage().find("SetNetNumUndos_bn"), std::string::npos) << FullMessage();
            EXPECT_NE(FullMessage().find(k.text), std::string::npos) << FullMessage();
            EXPECT_EQ(net->undoer.countLimit, 7);
            EXPECT_EQ(net->undoer.memoryLimit, 7000);
        } else {
            EXPECT_EQ(net->undoer.countLimit, k.count);
        }
    }
}

TEST_F(UndoApiTest, NullOrDeletedNetIsRefused) {
    // The -1 equals the answer for an empty history, so the error number is what shows the
    // refusal.
    EXPECT_EQ(UndoNetLastOper_bn(nullptr, -1), -1);
    EXPECT_EQ(LastErrorNumber(), -5104);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A node's address is live memory holding the wrong kind of object, and it gets an error
    // number different from the one for null.
    EXPECT_EQ(RedoNetOper_bn(reinterpret_cast<net_bn*>(a), -1), -1);
    EXPECT_EQ(LastErrorNumber(), -5143);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNetNumUndos_bn(nullptr, 1, 1, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5104);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The function returns text even on failure, so a caller gets "error" and not a null pointer.
    EXPECT_STREQ(GetNetOper_bn(nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5104);
}

// Not offered: an error that says so for every net, not an internal error.
TEST_F(UndoApiTest, GetNetOperIsRefusedAsNotOfferedForEveryNet) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    // The first pass asks with an empty history and the second with one recorded edit; the answer
    // must be the same.
    for (int edits = 0; edits < 2; ++edits) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_STREQ(GetNetOper_bn(net), "error");
        EXPECT_EQ(LastErrorNumber(), -2195);
        EXPECT_EQ(LastErrorMesg(), "that is not yet available with this version of >-Jovira");
        EXPECT_EQ(LatestReport(XXX_ERR), nullptr);
        // titles expects a clean error list, and the refusal above has just left an error in it.
        ClearErrors_ihv(*env, XXX_ERR, false);
        titles({"t"});
    }
}

// ---- Running records --------------------------------------------------------------

TEST_F(UndoApiTest, GarbledRecordIsReportedAndStillMoves) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1"});
    const uint16_t tag = a->tag;
    // The record refers to node A, so marking A as deleted makes the record look garbled when it
    // is about to run. The true tag is put back right after the call, before anything else uses
    // the node.
    a->tag = DELETED_TAG_hv;
    ClearErrors_ihv(*env, XXX_ERR, false);
    const bool undone = UndoLastOper(net, false);
    a->tag = tag;
    // The call returns true although nothing ran: the record is reported, skipped and still moved
    // to the redo list, so it can't block the older records behind it.
    EXPECT_TRUE(undone);
    EXPECT_EQ(LastErrorNumber(), -2349);
    EXPECT_NE(LastErrorMesg().find("can't undo/redo because of garbled record (4300)"), std::string::npos);
    EXPECT_EQ(title(), "t1");   // nothing ran
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(net->undoer.redos.num(), 1);
    // A permanent-flag bit in the tag is no garbling.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The check has to ignore this bit, or a node marked permanent would make its good records
    // unusable.
    a->tag = tag | PERMANENT_TAG_BIT_hv;
    EXPECT_TRUE(RedoLastOper(net, false));
    a->tag = tag;
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(UndoApiTest, RecordThatThrowsIsDeletedWithTheWholeHistory) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    NewUndoRec<LogRec>(*net, 1);
    NewUndoRec<LogRec>(*net, 2);
    EXPECT_EQ(undo(), 0);
    // The comment on this line covers record 2 only; records 1 and 3 are now the ones to undo.
    NewUndoRec<LogRec>(*net, 3, true);   // drops the redo of 2
    NewUndoRec<LogRec>(*net, 4);
    EXPECT_EQ(undo(), 0);
    // Record 4 waits in the redo list, and 1 and 3 are still to be undone, with 3 the next to run.
    ASSERT_EQ(LiveRecs, 3);
    // The exception does not cross the interface: it becomes an error that carries the exception's
    // text, and the call returns -1.
    EXPECT_EQ(undo(), -1);
    EXPECT_NE(FullMessage().find("record failed"), std::string::npos) << FullMessage();
    // Records 1 and 4 go as well, not just the failing one. After a change that stopped partway,
    // the remaining records can no longer count on the state they were made for.
    EXPECT_EQ(LiveRecs, 0);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(net->undoer.redos.num(), 0);
    EXPECT_FALSE(net->undoer.nowUndoing);
    // Recording goes on with the same limits, and nowUndoing is off again, so later edits can be
    // undone as usual.
    EXPECT_TRUE(net->recordsUndo());
    // The history starts afresh.
    ClearErrors_ihv(*env, XXX_ERR, false);
    titles({"t1"});
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_F(UndoApiTest, GroupRunSwitchesAutoUpdateOffAlsoWhenAMemberThrows) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    ASSERT_EQ(SetNetAutoUpdate_bn(net, 256), 0);
    ASSERT_TRUE(net->autoupdate);
    // Declared outside the block because it is read after the group has run. The pointer is still
    // good then, since the undone group sits in the redo list.
    LogRec* first;
    {
        UndoGroupScope group(&net->undoer, net, 5000);
        first = NewUndoRec<LogRec>(*net, 1);
        NewUndoRec<LogRec>(*net, 2);
    }
    EXPECT_EQ(undo(), 0);
    // Updating is off while the members run and back on once the group is done, so the net is not
    // updated between half-finished steps.
    EXPECT_FALSE(first->sawAutoUpdate);
    EXPECT_TRUE(net->autoupdate);
    {
        UndoGroupScope group(&net->undoer, net, 5000);
        NewUndoRec<LogRec>(*net, 3);
        // The newest member runs first, so record 4 throws before record 3 has run. The setting
        // must come back on this path too.
        NewUndoRec<LogRec>(*net, 4, true);
    }
    EXPECT_EQ(undo(), -1);
    EXPECT_TRUE(net->autoupdate);
    EXPECT_FALSE(net->undoer.nowUndoing);
    EXPECT_EQ(LiveRecs, 0);
    // With automatic updating off it stays off.
    net->autoupdate = false;
    {
        UndoGroupScope group(&net->undoer, net, 5000);
        NewUndoRec<LogRec>(*net, 5);
    }
    EXPECT_EQ(undo(), 0);
    // The run restores the value it found instead of switching updating on.
    EXPECT_FALSE(net->autoupdate);
}

TEST_F(UndoApiTest, GroupCompilesTheNetWhenAutoCompileIsOn) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    net->autocompile = true;
    {
        UndoGroupScope group(&net->undoer, net, 5000);
        // LogRec changes nothing in the net, so a tree found after the undo comes from the group
        // run itself.
        NewUndoRec<LogRec>(*net, 1);
    }
    ASSERT_LT(net->junc_step, JS_TREE);
    EXPECT_EQ(undo(), 0);
    EXPECT_GE(net->junc_step, JS_TREE);
    // A single record does not compile by itself.
    net->removeJuncTree();
    NewUndoRec<LogRec>(*net, 2);
    // Updating is switched off so that it can't be a reason to build the tree; autocompile is
    // still on.
    net->autoupdate = false;
    EXPECT_EQ(undo(), 0);
    EXPECT_LT(net->junc_step, JS_TREE);
}

TEST_F(UndoApiTest, RecordThatUndoesAnotherOfTheSameNetIsRefused) {
    class Nested : public UndoRecBN_bn {
    public:
        explicit Nested(Bnet_bn& n) : UndoRecBN_bn(4310, n.undoer, &n, nullptr) {}
        // This asks for a second undo while the net is already running one. The net's nowUndoing
        // flag is set at that point, and the inner call is refused.
        void undo() override { (void)undoBN(); }
    };
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    NewUndoRec<Nested>(*net);
    EXPECT_EQ(undo(), -1);
    rept_hv* r = LatestReport(XXX_ERR, 1000);
    ASSERT_NE(r, nullptr);
    // The report quotes the condition that failed, which shows that this guard stopped the call
    // and not some other error.
    EXPECT_NE(Mesg(r).find("!bn.now_undoing"), std::string::npos) << Mesg(r);
    // If the flag stayed set after the failure, every later undo of this net would be refused too.
    EXPECT_FALSE(net->undoer.nowUndoing);
}

// ---- Dropping, naming and reporting -----------------------------------------------

TEST_F(UndoApiTest, RemoveLastUndoDropsTheRecordAndItsStamp) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1"});
    const int64_t before = net->modelTick;
    titles({"t2"});
    RemoveLastUndo(net);
    // The record is deleted without being run, yet the stamp it saved is put back. The net
    // therefore carries the stamp from before t2 while its title stays t2.
    EXPECT_EQ(net->modelTick, before);
    EXPECT_EQ(title(), "t2");   // not run
    EXPECT_EQ(net->undoer.undos.num(), 1);
    RemoveLastUndo(net);
    // The two calls before this one have used up both records.
    RemoveLastUndo(net);   // empty: nothing
    RemoveLastUndo(nullptr);
    EXPECT_EQ(net->undoer.undos.num(), 0);
}

TEST_F(UndoApiTest, PrevOperNamesTheRecordsFromTheNewest) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    SetNodeName_bn(a, "X");
    titles({"t1"});
    char label[COMMAND_LABEL_LEN];
    Bnode_bn* node = nullptr;
    // Age 0 is the newest record, the title change; the renaming made before it has age 1.
    EXPECT_EQ(GetPrevOper(net, 0, label, &node), 4300);
    EXPECT_STREQ(label, "change node title");
    EXPECT_EQ(node, a);
    // Both output pointers may be null when only the code is wanted.
    EXPECT_EQ(GetPrevOper(net, 1, nullptr, nullptr), 4100);
    // Past the oldest record the result is 0, and the outputs are cleared, so no label or node
    // from the earlier call remains in them.
    EXPECT_EQ(GetPrevOper(net, 2, label, &node), 0);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(GetPrevOper(nullptr, 0, label, nullptr), 0);
    // An age beyond the end is an ordinary question, but a negative one is a caller's mistake and
    // asserts.
    EXPECT_TRUE(Asserts([&] { GetPrevOper(net, -1, nullptr, nullptr); }));
}

TEST_F(UndoApiTest, ReportListsUndoneThenDoneOperations) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    SetNodeName_bn(a, "X");
    titles({"t1"});
    EXPECT_EQ(undo(), 0);
    struct Case {
        int max;
        const char* sep;
        bool brief;
        const char* text;
    };
    // The title change is undone and gets the prefix u; the renaming is still done and has none. A
    // null separator puts nothing between the items. The maximum applies to each of the two lists
    // by itself, so a maximum of 1 still shows one item from each.
    for (const Case& k : {Case{5, " ", false, "u4300 4100"}, Case{5, nullptr, false, "u43004100"},
                          Case{1, ",", false, "u4300,4100"}, Case{5, " ", true, "u.UNNAMED_4300 UNNAMED_4100"}}) {
        strin_hv text;
        EXPECT_TRUE(ReportUndos(text, net, k.max, k.sep, k.brief));
        EXPECT_EQ(Text(text), k.text);
    }
    // Undone operations left out are marked, and the done ones still show.
    EXPECT_EQ(undo(), 0);
    strin_hv cut;
    EXPECT_TRUE(ReportUndos(cut, net, 1, ",", false));
    // Both operations are undone now. The renaming was undone last and is listed first, and the
    // two dots stand for the title change that the maximum of 1 left out.
    EXPECT_EQ(Text(cut), "u4100,..");
    titles({"t2"});
    strin_hv done;
    EXPECT_TRUE(ReportUndos(done, net, 1, ",", false));
    // The new title emptied the redo list, so this edit is the only operation left and no dots
    // follow it.
    EXPECT_EQ(Text(done), "4300");
    strin_hv none;
    EXPECT_FALSE(ReportUndos(none, nullptr, 5, " ", false));
}

TEST_F(UndoApiTest, KillUndoInfoEmptiesTheHistoryUnlessTheUserDeclines) {
    SetNetNumUndos_bn(net, 10, -1, nullptr);
    titles({"t1", "t2"});
    // Leaves one record in each list, so the sum checked below covers both.
    EXPECT_EQ(undo(), 0);
    // True means the caller may go ahead with an operation that can't be undone. The old records
    // are gone by then, but the net keeps recording new edits.
    EXPECT_TRUE(KillUndoInfoCozCantUndo(net, 1600));
    EXPECT_EQ(net->undoer.undos.num() + net->undoer.redos.num(), 0);
    EXPECT_TRUE(net->recordsUndo());
    // Without a net there is no history to lose, so the answer is also to go ahead.
    EXPECT_TRUE(KillUndoInfoCozCantUndo(nullptr, 1600));
}

}  // namespace
