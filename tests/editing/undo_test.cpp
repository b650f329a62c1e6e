// Undo records, the ring list, groups and the limits of a net's history.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"
#include "editing/secret.h"
#include "editing/undo.h"
#include "foundation/utils.h"

namespace {

// The ids of the records deleted, in order.
std::vector<int> Deleted;

// A record of an edit to one int: keeps the value it replaced and swaps it
// back when run.
class IntRec : public UndoRecBN_bn {
public:
    IntRec(NetUndos_bn& u, int id_, int* slot_, int newValue, int64_t size = UNDO_REC_DEFAULT_SIZE)
        : UndoRecBN_bn(4300, u, nullptr, nullptr), id(id_), slot(slot_), kept(newValue) {
        memsize = size;
    }
    ~IntRec() override { Deleted.push_back(id); }
    void undo() override { std::swap(*slot, kept); }
    int id;
    int* slot;
    int kept;
};

// A bare record for list tests.
class BareRec : public UndoRec_hv {
public:
    BareRec(int id_, int64_t size) : UndoRec_hv(0), id(id_) { memsize = size; }
    ~BareRec() override { Deleted.push_back(id); }
    void undo() override {}
    int id;
};

class UndoTest : public StartedLibraryTest {
protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        Deleted.clear();
    }

    // One edit of the value in the setter's way: the record keeps the old
    // value, then the new one is stored.  The record, or null when nothing
    // was recorded.
    IntRec* edit(int newValue, int64_t size = UNDO_REC_DEFAULT_SIZE) {
        IntRec* rec = undos.records() ? NewUndoRec<IntRec>(undos, ++lastId, &value, value, size) : nullptr;
        value = newValue;
        return rec;
    }

    // The ids of the undo records, oldest first (group headers as 0).
    static std::vector<int> Ids(const UndoList& list) {
        std::vector<int> ids;
        for (int age = list.num() - 1; age >= 0; --age) {
            auto* rec = dynamic_cast<IntRec*>(list.at(age));
            ids.push_back(rec ? rec->id : 0);
        }
        return ids;
    }

    NetUndos_bn undos;
    int value = 0;
    int lastId = 0;
};

TEST_F(UndoTest, NewHistoryRecordsNothing) {
    EXPECT_FALSE(undos.records());
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(edit(i), nullptr);
    EXPECT_TRUE(undos.undos.empty());
    EXPECT_EQ(StartUndoGroup(&undos, nullptr, 5000), nullptr);
    EXPECT_EQ(StartUndoGroup(nullptr, nullptr, 5000), nullptr);
    // A record made anyway is not kept.
    EXPECT_EQ(NewUndoRec<IntRec>(undos, 99, &value, 0), nullptr);
    EXPECT_EQ(Deleted, std::vector<int>{99});
}

TEST_F(UndoTest, LimitsDecideWhichRecordsStay) {
    struct Case {
        int count;
        double memory;
        int64_t size;
        int edits;
        std::vector<int> kept;   // ids, oldest first
    };
    const Case cases[] = {
        {3, 0, 1000, 5, {3, 4, 5}},            // exactly the count
        {1, 0, 1000, 4, {4}},
        {0, 2500, 1000, 2, {1, 2}},            // both fit
        {0, 2500, 1000, 3, {2, 3}},            // the third drops the oldest
        {0, 2500, 1000, 6, {5, 6}},
        {0, 500, 1000, 2, {2}},                // a record above the limit still enters
        {2, 1500, 1000, 4, {3, 4}},            // the count is a floor above the memory
        {0, 3500, 1200, 4, {3, 4}},            // 3600 + 1200 drops two to get under
        {10, 1e12, 1000, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        NetUndos_bn u;
        u.setNumUndos(c.count, c.memory);
        Deleted.clear();
        int v = 0;
        for (int i = 1; i <= c.edits; ++i) NewUndoRec<IntRec>(u, i, &v, v, c.size);
        EXPECT_EQ(Ids(u.undos), c.kept) << c.count << " " << c.memory << " " << c.edits;
        // The others went, oldest first.
        std::vector<int> gone;
        for (int i = 1; i <= c.edits - (int)c.kept.size(); ++i) gone.push_back(i);
        EXPECT_EQ(Deleted, gone);
    }
}

TEST_F(UndoTest, RecordsSwapTheirValueBothWays) {
    undos.setNumUndos(10, 0);
    edit(7);
    IntRec* rec = edit(9);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->code, 4300);
    rec->undo();
    EXPECT_EQ(value, 7);
    rec->undo();
    EXPECT_EQ(value, 9);
}

TEST_F(UndoTest, AnyNewRecordEmptiesTheRedoList) {
    undos.setNumUndos(10, 0);
    for (int i = 1; i <= 3; ++i) edit(i);
    // Undo the two newest the way the net does: run, then move to redo.
    for (int k = 0; k < 2; ++k) {
        UndoRec_hv* rec = undos.undos.pop();
        rec->undo();
        undos.redos.push(rec);
    }
    EXPECT_EQ(value, 1);
    EXPECT_EQ(undos.redos.num(), 2);
    EXPECT_TRUE(Deleted.empty());
    edit(5);   // nothing needs trimming
    EXPECT_TRUE(undos.redos.empty());
    EXPECT_EQ(Deleted, (std::vector<int>{3, 2}));   // from the oldest end of the redo list
    EXPECT_EQ(Ids(undos.undos), (std::vector<int>{1, 4}));
}

TEST_F(UndoTest, RecordsSaveTheModelStampAndTickInOrder) {
    int64_t stamp = 77;
    undos.modelStamp = &stamp;
    undos.setNumUndos(5, 0);
    IntRec* a = edit(1);
    stamp = 78;
    IntRec* b = edit(2);
    EXPECT_EQ(a->savedStamp, 77);
    EXPECT_EQ(b->savedStamp, 78);
    EXPECT_LT(a->tick, b->tick);
    EXPECT_GE(a->tick, 1);
}

TEST_F(UndoTest, ClosedGroupIsOneRecordWithItsMembersOldestFirst) {
    undos.setNumUndos(10, 0);
    edit(1);
    undo_BnetGroup* group = StartUndoGroup(&undos, nullptr, 5000);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->status, OPEN_UNDO_GROUP);
    EXPECT_EQ(group->memsize, UNDO_GROUP_SIZE);
    edit(2, 10);
    edit(3, 20);
    edit(4, 30);
    EXPECT_EQ(undos.undos.num(), 5);
    EndUndoGroup(group);
    ASSERT_EQ(undos.undos.num(), 2);
    EXPECT_EQ(undos.undos.newest(), group);
    EXPECT_EQ(group->status, CLOSED_UNDO_GROUP);
    ASSERT_NE(group->members, nullptr);
    EXPECT_EQ(Ids(*group->members), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(group->getMemSize(), 112 + 10 + 20 + 30);
    EXPECT_EQ(undos.undos.countMemory(), 1000 + 112 + 60);
    // Running the members newest first takes the whole operation back.
    for (int age = 0; age < group->members->num(); ++age) group->members->at(age)->undo();
    EXPECT_EQ(value, 1);
    // Closing again changes nothing.
    EndUndoGroup(group);
    EXPECT_EQ(undos.undos.num(), 2);
    EndUndoGroup(nullptr);
}

TEST_F(UndoTest, GroupsNestAndEmptyGroupsStay) {
    undos.setNumUndos(10, 0);
    {
        UndoGroupScope outer(&undos, nullptr, 5010);
        edit(1);
        {
            UndoGroupScope inner(&undos, nullptr, 5000);
            edit(2);
            edit(3);
        }
        edit(4);
        ASSERT_EQ(undos.undos.num(), 4);   // outer, 1, inner, 4
    }
    ASSERT_EQ(undos.undos.num(), 1);
    UndoRec_hv* outer = undos.undos.newest();
    EXPECT_EQ(outer->code, 5010);
    ASSERT_EQ(outer->members->num(), 3);
    UndoRec_hv* inner = outer->members->at(1);
    EXPECT_EQ(inner->code, 5000);
    EXPECT_EQ(Ids(*inner->members), (std::vector<int>{2, 3}));
    EXPECT_EQ(outer->getMemSize(), 112 + 1000 + (112 + 2000) + 1000);

    undo_BnetGroup* empty = StartUndoGroup(&undos, nullptr, 9000);
    EndUndoGroup(empty);
    EXPECT_EQ(undos.undos.num(), 2);
    EXPECT_EQ(empty->members->num(), 0);
    EXPECT_EQ(empty->getMemSize(), 112);
}

TEST_F(UndoTest, TrimmingStopsAtAnOpenGroup) {
    undos.setNumUndos(0, 1500);
    edit(1);                                           // id 1, before the group
    undo_BnetGroup* group = StartUndoGroup(&undos, nullptr, 5000);
    for (int i = 0; i < 4; ++i) edit(10 + i);          // ids 2 to 5
    // The record before the group went; nothing after it could.
    EXPECT_EQ(Deleted, std::vector<int>{1});
    EXPECT_EQ(Ids(undos.undos), (std::vector<int>{0, 2, 3, 4, 5}));
    EXPECT_GT(undos.undos.countMemory(), 1500);
    EndUndoGroup(group);
    // Closed, the group is one record that a new one may drop.
    edit(20);
    EXPECT_EQ(Ids(undos.undos), std::vector<int>{6});
    EXPECT_EQ(Deleted, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(UndoTest, AbortedGroupIsDeletedByItsClosingCall) {
    for (bool recordingAtClose : {false, true}) {
        NetUndos_bn u;
        u.setNumUndos(5, 0);
        int v = 0;
        undo_BnetGroup* group = StartUndoGroup(&u, nullptr, 5000);
        NewUndoRec<IntRec>(u, 1, &v, v);
        Deleted.clear();
        u.setUndoing(false);   // empties both lists while the group is open
        EXPECT_TRUE(u.undos.empty());
        EXPECT_EQ(Deleted, std::vector<int>{1});
        EXPECT_EQ(group->status, ABORTED_UNDO_GROUP);   // alive: its opener holds it
        if (recordingAtClose) u.setUndoing(true);
        EndUndoGroup(group);   // deletes it; the leak checker sees any miss
        EXPECT_TRUE(u.undos.empty());
    }
}

TEST_F(UndoTest, GroupOpenWhenTheHistoryGoesAway) {
    auto* u = new NetUndos_bn;
    u->setNumUndos(5, 0);
    undo_BnetGroup* group = StartUndoGroup(u, nullptr, 5000);
    delete u;   // the net is deleted inside the operation
    EXPECT_EQ(group->status, ABORTED_UNDO_GROUP);
    EndUndoGroup(group);
}

TEST_F(UndoTest, LimitsSwitchRecordingAndTrimAtOnce) {
    undos.setNumUndos(10, 0);
    for (int i = 1; i <= 10; ++i) edit(i);
    undos.setNumUndos(2, -1);   // lowering keeps count - 1 records
    EXPECT_EQ(Ids(undos.undos), std::vector<int>{10});
    undos.setNumUndos(10, -1);  // raising brings nothing back
    EXPECT_EQ(undos.undos.num(), 1);
    EXPECT_EQ(undos.countLimit, 10);

    undos.setNumUndos(-1, 5000);   // -1 keeps the count
    EXPECT_EQ(undos.countLimit, 10);
    EXPECT_EQ(undos.memoryLimit, 5000);

    std::vector<int64_t> visualCuts;
    undos.discardVisual = [&](int64_t tick) { visualCuts.push_back(tick); };
    undos.setNumUndos(0, 0);
    EXPECT_FALSE(undos.recording);
    EXPECT_TRUE(undos.undos.empty());
    ASSERT_FALSE(visualCuts.empty());
    EXPECT_EQ(visualCuts.front(), MaxTik);

    EXPECT_FALSE(undos.setUndoing(true));
    EXPECT_EQ(LastErrorNumber(), -3595);
    EXPECT_EQ(LastErrorMesg(),
              "can't turn on undoing, because both the number of undos and the amount of undo memory are set to zero");
    EXPECT_FALSE(undos.recording);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);

    // Pausing keeps the records.
    undos.setNumUndos(5, 0);
    edit(1);
    EXPECT_TRUE(undos.setUndoingXXX(false));
    EXPECT_EQ(undos.undos.num(), 1);
    EXPECT_FALSE(undos.setUndoingXXX(true));

    // A memory limit must be whole, a count not below -1.
    EXPECT_TRUE(Asserts([&] { undos.setNumUndos(5, 1000.5); }));
    EXPECT_TRUE(Asserts([&] { undos.setNumUndos(5, std::nan("")); }));
    EXPECT_TRUE(Asserts([&] { undos.setNumUndos(-2, 0); }));
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(UndoTest, BuildingNetRecordsNothingAndCopiesTakeTheLimits) {
    undos.setNumUndos(4, 100);
    undos.building = true;
    EXPECT_FALSE(undos.records());
    undos.building = false;
    NetUndos_bn copy;
    copy.copyLimits(undos);
    EXPECT_EQ(copy.countLimit, 4);
    EXPECT_EQ(copy.memoryLimit, 100);
    EXPECT_TRUE(copy.records());
}

TEST_F(UndoTest, EstimatesAreCountedWhenFinal) {
    // The maker sets its estimate after the record entered the list.
    undos.setNumUndos(0, 5500);
    IntRec* big = edit(1);
    big->memsize = 5000;
    edit(2);   // 5000 + 1000 passes 5500: the big one goes
    EXPECT_EQ(Ids(undos.undos), std::vector<int>{2});
}

TEST_F(UndoTest, DiscardingByTick) {
    undos.setNumUndos(10, 0);
    edit(1);
    IntRec* b = edit(2);
    edit(3);
    undos.redos.push(undos.undos.pop());
    undos.discardOldUndosAndAllRedos(MinTik);   // only the redo records
    EXPECT_EQ(Ids(undos.undos), (std::vector<int>{1, 2}));
    EXPECT_TRUE(undos.redos.empty());
    undos.discardOldUndosAndAllRedos(b->tick);  // up to and including b
    EXPECT_TRUE(undos.undos.empty());
}

TEST_F(UndoTest, PasswordKeyHeldByARecordIsWipedOnDelete) {
    // A record that keeps the key a change replaced.
    class KeyRec : public UndoRecBN_bn {
    public:
        KeyRec(NetUndos_bn& u, PasswordKey*& slot_) : UndoRecBN_bn(4830, u, nullptr, nullptr), slot(slot_) {}
        void undo() override { key.exchange(slot); }
        PasswordKey*& slot;
        WipedPtr<PasswordKey> key;
    };
    static std::vector<std::pair<size_t, bool>> wiped;   // size, all zero
    wiped.clear();
    WipedBlockObserver_hv = [](const void* block, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(block);
        bool zero = true;
        for (size_t i = 0; i < n; ++i) zero = zero && p[i] == 0;
        wiped.emplace_back(n, zero);
    };

    undos.setNumUndos(1, 0);
    PasswordKey* current = nullptr;
    ASSERT_EQ(NewPasswordKey(&current, "first secret", false), nullptr);
    {
        // Replace the key: the record takes the old one, the net a new one.
        KeyRec* rec = NewUndoRec<KeyRec>(undos, current);
        ASSERT_NE(rec, nullptr);
        PasswordKey* next = nullptr;
        ASSERT_EQ(NewPasswordKey(&next, "second secret", false), nullptr);
        rec->key = WipedPtr<PasswordKey>(current);
        current = next;
        rec->undo();
        EXPECT_STREQ(current->text, "first secret");
        rec->undo();
        EXPECT_STREQ(current->text, "second secret");
    }
    EXPECT_TRUE(wiped.empty());
    edit(1);   // count limit 1: the key record is dropped
    ASSERT_EQ(wiped.size(), 1u);
    EXPECT_EQ(wiped[0].first, sizeof(PasswordKey));
    EXPECT_TRUE(wiped[0].second);
    WipedBlockObserver_hv = nullptr;
    delete current;
}

TEST_F(UndoTest, FailedMakerLeavesNoRecordBehind) {
    class Throws : public UndoRecBN_bn {
    public:
        explicit Throws(NetUndos_bn& u) : UndoRecBN_bn(1, u, nullptr, nullptr) { throw std::runtime_error("full"); }
        void undo() override {}
    };
    undos.setNumUndos(5, 0);
    edit(1);
    EXPECT_THROW(NewUndoRec<Throws>(undos), std::runtime_error);
    EXPECT_EQ(Ids(undos.undos), std::vector<int>{1});
}

TEST_F(UndoTest, VisualSubRecordsCountAndGoWithTheirRecord) {
    undos.setNumUndos(5, 0);
    IntRec* rec = edit(1);
    BareRec loose(0, 0);
    EXPECT_FALSE(PushVNStuff(nullptr, &loose));
    EXPECT_TRUE(PushVNStuff(rec, new BareRec(101, 7)));
    EXPECT_FALSE(PushVNStuff(rec, nullptr));
    UndoList more(0);
    more.push(new BareRec(102, 8));
    more.push(new BareRec(103, 9));
    MoveIntoVNStuff(rec, more);
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(rec->getMemSize(), 1000 + 7 + 8 + 9);
    ReverseVNStuff(rec);
    EXPECT_EQ(static_cast<BareRec*>(rec->vnStuff.at(0))->id, 101);
    MoveIntoVNStuff(nullptr, more);
    ReverseVNStuff(nullptr);
    undos.setUndoing(false);
    EXPECT_EQ(Deleted, (std::vector<int>{1, 103, 102, 101}));
}

// ---- The ring list ---------------------------------------------------------------

TEST_F(UndoTest, RingGrowsByDoublingAndKeepsOrder) {
    UndoList list(NET_UNDO_LIST_ROOM);
    EXPECT_EQ(list.capacity(), 201);
    std::vector<BareRec*> recs;
    for (int i = 0; i < 201; ++i) {
        recs.push_back(new BareRec(i, 1));
        list.push(recs.back());
        EXPECT_EQ(list.capacity(), i < 200 ? 201 : 402) << i;
    }
    ASSERT_EQ(list.num(), 201);
    for (int i = 0; i < 201; ++i) EXPECT_EQ(list.at(200 - i), recs[i]);
    EXPECT_EQ(list.findUndo(recs[200]), 0);
    EXPECT_EQ(list.findUndo(recs[0]), 200);
    BareRec stranger(-1, 0);
    EXPECT_EQ(list.findUndo(&stranger), -1);
    EXPECT_EQ(list.countMemory(), 201);

    UndoList small(0);
    for (int i = 0, want = 1; i < 9; ++i) {
        EXPECT_EQ(small.capacity(), want);
        small.push(recs[i]);
        if (small.num() == want) want *= 2;
    }
    while (small.popBack()) {
    }
    UndoList::DeleteAllReverse(list);
    Deleted.clear();
}

TEST_F(UndoTest, RingMatchesAModelUnderMixedUse) {
    // Pushes, pops from both ends, reversals, moves and lazy counting,
    // checked against a plain deque; wrap-around and growth happen often.
    std::mt19937 gen(14);
    UndoList list(3);
    std::deque<BareRec*> model;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        int op = (int)(gen() % 10);
        if (op < 4) {
            auto* rec = new BareRec(next++, (int64_t)(gen() % 50));
            list.push(rec);
            model.push_back(rec);
        } else if (op < 6) {
            UndoRec_hv* got = list.pop();
            EXPECT_EQ(got, model.empty() ? nullptr : model.back());
            if (!model.empty()) model.pop_back();
            delete got;
        } else if (op < 8) {
            UndoRec_hv* got = list.popBack();
            EXPECT_EQ(got, model.empty() ? nullptr : model.front());
            if (!model.empty()) model.pop_front();
            delete got;
        } else if (op == 8) {
            list.reverseList();
            std::reverse(model.begin(), model.end());
        } else {
            int64_t sum = 0;
            for (BareRec* r : model) sum += r->memsize;
            ASSERT_EQ(list.countMemory(), sum) << step;
        }
        ASSERT_EQ(list.num(), (int)model.size());
        if (!model.empty()) {
            ASSERT_EQ(list.oldest(), model.front());
            ASSERT_EQ(list.newest(), model.back());
        }
    }
    UndoList taken(list, list.num() / 2);
    int64_t takenSum = 0;
    for (size_t i = model.size() - (size_t)taken.num(); i < model.size(); ++i) {
        EXPECT_EQ(taken.at((int)(model.size() - 1 - i)), model[i]);
        takenSum += model[i]->memsize;
    }
    EXPECT_EQ(taken.countMemory(), takenSum);
    UndoList::MoveList(list, taken);
    EXPECT_EQ(list.num(), (int)model.size());
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(list.at((int)(model.size() - 1 - i)), model[i]);
    UndoList::DeleteAllReverse(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.countMemory(), 0);
}

TEST_F(UndoTest, DetermineDiscards) {
    UndoList list(10);
    for (int i = 0; i < 5; ++i) list.push(new BareRec(i, 100));
    struct Case {
        int64_t amount;
        int keep;
        int result;
    };
    const Case cases[] = {
        {0, 0, -1},        // nothing to free
        {1, 0, 4},         // the oldest alone (4 records newer)
        {150, 0, 3},       // two
        {10000, 0, 0},     // all of them
        {10000, 2, 2},     // all but the two newest
        {10000, 5, -1},    // everything kept
        {10000, 99, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(list.determineDiscards(c.amount, c.keep), c.result) << c.amount;
    EXPECT_TRUE(Asserts([&] { list.determineDiscards(-1, 0); }));
    list.at(2)->status = OPEN_UNDO_GROUP;
    EXPECT_EQ(list.determineDiscards(10000, 0), 3);   // stops before the open group
    list.at(4)->status = OPEN_UNDO_GROUP;
    EXPECT_EQ(list.determineDiscards(10000, 0), -1);  // the oldest is open
    list.at(2)->status = list.at(4)->status = NOT_UNDO_GROUP;
    UndoList::DeleteAllReverse(list);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(UndoTest, HostileSizesAreRefused) {
    EXPECT_TRUE(Asserts([] { UndoList l(-1); }));
    EXPECT_TRUE(Asserts([] { UndoList l(INT_MAX); }));
    UndoList l(2);
    EXPECT_TRUE(Asserts([&] { UndoList t(l, 1); }));
    EXPECT_TRUE(Asserts([&] { UndoList t(l, -1); }));
    EXPECT_TRUE(Asserts([&] { l.at(0); }));
    EXPECT_EQ(l.pop(), nullptr);
    EXPECT_EQ(l.popBack(), nullptr);
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

}  // namespace
