// Undo records and the lists that hold them.
//
// Every change that an editing operation makes to a net is kept as an undo
// record, which holds the value the change replaced and swaps it with the
// current one when run, so that one record serves undo and redo.  A net keeps
// its records in a ring list (`UndoList`) together with the limits that
// decide how many are kept (`NetUndos_bn`); the records of one compound
// operation are gathered under a group header so that one undo reverses the
// whole operation.
//
// Ownership: a list does not delete its records when it is destroyed; the
// owner of a list empties it with `DeleteAllReverse`.  A record taken off a
// list is deleted with `DeleteUndoRec`, which spares an open group header
// (the operation that opened it still holds it): that header is marked
// aborted instead and deleted by the operation's closing call.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct Bnet_bn;
struct Bnode_bn;
class BndList_bn;
struct rept_hv;
class strin_hv;
class UndoRec_hv;
class NetUndos_bn;

enum UndoGroupStatusEN {
    NOT_UNDO_GROUP = 0,      // a single record
    OPEN_UNDO_GROUP = 1,     // a group header whose operation is still running
    CLOSED_UNDO_GROUP = 2,   // a group header holding its members
    ABORTED_UNDO_GROUP = 3   // an open header whose list was emptied; its closing call deletes it
};

// The memory estimate of a record until its maker sets its own.
inline constexpr int64_t UNDO_REC_DEFAULT_SIZE = 1000;
// The memory estimate of a group header (its members come on top).
inline constexpr int64_t UNDO_GROUP_SIZE = 112;
// The room a net's undo and redo lists are made with.
inline constexpr int NET_UNDO_LIST_ROOM = 200;

// ---- The ring list -----------------------------------------------------------------

// A ring of record pointers from the oldest (front) to the newest (end - 1).
// One position always stays empty, so a list holds at most capacity - 1
// records; it doubles when full.  Memory estimates are summed lazily: the
// records from front up to the count cursor are in the total, those after
// it are added when a total is needed, since a maker sets its estimate only
// after making the record.
class UndoList {
public:
    // An empty list with room for `size` records; nothing is allocated
    // before the first push.
    explicit UndoList(int size);
    // A list with room for n records that takes the n newest records of
    // `other` (popped from it), keeping their order; all are counted.
    UndoList(UndoList& other, int n);
    // Frees the array only; the records stay alive.
    ~UndoList();
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    int num() const { return (end_ - front_ + cap_) % cap_; }
    bool empty() const { return end_ == front_; }
    int capacity() const { return cap_; }
    // The record `age` places back from the newest (0 the newest).
    UndoRec_hv* at(int age) const;
    UndoRec_hv* newest() const { return empty() ? nullptr : at(0); }
    UndoRec_hv* oldest() const { return empty() ? nullptr : recs_[front_]; }

    // Appends at the newest end (growing when full).
    void push(UndoRec_hv* rec);
    // Removes and returns the newest record; null when empty.
    UndoRec_hv* pop();
    // Removes and returns the oldest record; null when empty.
    UndoRec_hv* popBack();
    // Records newer than `rec` (0 for the newest); -1 when it is not in the list.
    int findUndo(const UndoRec_hv* rec) const;
    // The position n records back from end, but not before front.
    int getFrontN(int n) const;
    // Brings the total up to date, then reverses the order of the records.
    void reverseList();
    // Doubles the capacity, keeping the order (the list must be full).
    void doubleSize();
    // How far to cut from the oldest end to free at least `amount` bytes
    // while the `keep` newest records and every open group stay: the number
    // of records newer than the last one to discard, or -1 for no cut.
    int determineDiscards(int64_t amount, int keep);
    // Brings the memory total up to date and returns it.
    int64_t countMemory();

    // Moves every record of src to the newest end of dst, oldest first.
    static void MoveList(UndoList& dst, UndoList& src);
    // Removes the records from the oldest end and deletes each (DeleteUndoRec).
    static void DeleteAllReverse(UndoList& list);

private:
    int step(int pos) const { return pos + 1 == cap_ ? 0 : pos + 1; }
    int back(int pos) const { return pos == 0 ? cap_ - 1 : pos - 1; }

    UndoRec_hv** recs_ = nullptr;
    int end_ = 0;          // one past the newest record
    int front_ = 0;        // the oldest record
    int cap_ = 1;          // positions in the array
    int64_t total_ = 0;    // sum of getMemSize() of the counted records
    int cursor_ = 0;       // records from front up to here are counted
};

// ---- Records -------------------------------------------------------------------

class UndoRec_hv {
public:
    int code;                        // command code of the operation
    int64_t tick;                    // change-ticker value when made; orders all records
    int64_t memsize = UNDO_REC_DEFAULT_SIZE;   // bytes the record accounts for
    int status = NOT_UNDO_GROUP;     // UndoGroupStatusEN
    UndoList* members = nullptr;     // owned: the members of a closed group, oldest first

    explicit UndoRec_hv(int code);
    // Deletes the members (each with DeleteUndoRec, oldest first) and their list.
    virtual ~UndoRec_hv();
    UndoRec_hv(const UndoRec_hv&) = delete;
    UndoRec_hv& operator=(const UndoRec_hv&) = delete;

    // Exchanges the kept value with the current one.
    virtual void undo() = 0;
    // Runs the record as a sub-record of another (visual records kept in a
    // model record also exchange their drawing's change stamp).
    virtual void undoSub() { undo(); }
    // The estimate plus the members' total (brought up to date first).
    virtual int64_t getMemSize();

    // Closes this group header on `list`, the list it was pushed on: the
    // records pushed after it become its members and it is again the newest
    // record.  A closed header is left alone; an aborted one is deleted.
    void endUndoGroup(UndoList& list);
};

// Deletes a record that has left its list; an open group header is marked
// aborted and left alive for its closing call.  Null is ignored.
void DeleteUndoRec(UndoRec_hv* rec);

// The record of a change to a net or to one of its nodes.
class UndoRecBN_bn : public UndoRec_hv {
public:
    int64_t savedStamp = 0;          // the net's model-change tick when made; exchanged when run
    Bnet_bn* net;                    // the net changed
    Bnode_bn* node;                  // the node changed, or null for the net itself
    NetUndos_bn* undos;              // the undo lists and limits of that net
    UndoList vnStuff{0};             // visual records of the change (a group's: made while it was open)
    // Who changed the net and the node last, and when, as they were when
    // the record was made; exchanged when run, so that undo gives back the
    // documentation of the changes too.
    int64_t netWhen = 0, nodeWhen = 0;
    const char* netWho = nullptr;
    const char* nodeWho = nullptr;
    // The order of the net's node list before a parents-first sort (when
    // the net is saved or compiled) put it in another after the change
    // (KeepNodeOrderForUndo); running the record exchanges it, so the net
    // is written in the order it had.  Empty when not kept.
    std::vector<Bnode_bn*> nodeOrder;
    // The chance kinds a save settled after the change (KeepChanceForUndo),
    // each node with the kind it had before, oldest first; running the
    // record exchanges them, so that undo gives back the unsettled kinds
    // and redo the settled ones.
    std::vector<std::pair<Bnode_bn*, int>> chanceKinds;
    // The net's node order state (parents-first or not) before the change;
    // exchanged when run, so that a list undo or redo gives back in the
    // order it was written in is not ordered again (grouping would move
    // its nodes).
    int orderState = 0;
    bool ran = false;                // run an odd number of times (undone)

    // Takes the net's model-change tick from `undos`.  Making a record does
    // not enter it in a list: use NewUndoRec.
    UndoRecBN_bn(int code, NetUndos_bn& undos, Bnet_bn* net, Bnode_bn* node);
    // Deletes the visual sub-records (oldest first), then the members.
    ~UndoRecBN_bn() override;

    // The base size plus the visual sub-records' total.
    int64_t getMemSize() override;
    // Puts the net's node list in the kept order (nodes it names that are in
    // the net first, then the others in their present order) and keeps the
    // present one.
    void exchangeNodeOrder();
    // Exchanges what saves settled after the change (the node order and the
    // chance kinds): before the change is taken back (`undoing`), and after
    // it is made again.
    void exchangeSettled(bool undoing);
    // After the record ran: gives the net the order state kept (a list
    // kept as parents-first only when it still is one) and keeps `now`,
    // the state the net had before the run.
    void exchangeOrderState(int now);
    // Runs the record in either direction (editing/undoredo.cpp): a group runs its members and visual
    // sub-records merged by tick (undo newest first), then reverses them; a single record swaps its
    // value and the net's change stamp.  A record naming a node that is no
    // longer a node runs nothing and gives error -2349 (also returned).
    rept_hv* undoBN();
};

// Appends a visual record to the record's visual sub-records; false (and
// nothing taken) when either is null.
bool PushVNStuff(UndoRecBN_bn* rec, UndoRec_hv* vn);
// Moves every record of `list`, oldest first, into the visual sub-records;
// nothing when `rec` is null.
void MoveIntoVNStuff(UndoRecBN_bn* rec, UndoList& list);
// Reverses the order of the visual sub-records; nothing when `rec` is null.
void ReverseVNStuff(UndoRecBN_bn* rec);

// The header of a group.  Its undo() does nothing: the members do the work.
class undo_BnetGroup : public UndoRecBN_bn {
public:
    undo_BnetGroup(int code, NetUndos_bn& undos, Bnet_bn* net);
    void undo() override {}
};

// ---- The undo machinery of a net -------------------------------------------------

// The undo and redo lists of one net with the limits that decide how much
// is kept.  A new one records nothing until a limit is set.
class NetUndos_bn {
public:
    UndoList undos{NET_UNDO_LIST_ROOM};
    UndoList redos{NET_UNDO_LIST_ROOM};
    int countLimit = 0;          // records kept at least, when memory is exceeded
    double memoryLimit = 0;      // bytes; a whole number
    bool recording = false;      // set when either limit is nonzero
    bool building = false;       // set while the net is read, copied or expanded
    bool nowUndoing = false;     // set while a single record runs
    // The owner's model-change tick (the tick of its last change other than
    // one of findings); records save it when made.  Null reads as 0.
    int64_t* modelStamp = nullptr;
    // Run first by discardOldUndosAndAllRedos with the same tick, so that the
    // visual nets of the owner drop their records too.
    std::function<void(int64_t)> discardVisual;
    // Adds the undo lists of the owner's visual nets, whose steps share the
    // owner's time line and limits (installed with discardVisual).
    std::function<void(std::vector<UndoList*>&)> visualLists;

    NetUndos_bn() = default;
    // Deletes every record of both lists.
    ~NetUndos_bn();
    NetUndos_bn(const NetUndos_bn&) = delete;
    NetUndos_bn& operator=(const NetUndos_bn&) = delete;

    // Whether a change is recorded now.
    bool records() const { return recording && !building; }
    // Takes over the two limits of another net (a copy of it), recording
    // when either is nonzero.
    void copyLimits(const NetUndos_bn& src);

    // Before a record of `bytes` enters the undo list (the net's or a
    // visual net's): drops every redo record and as many of the oldest steps
    // of the time line (the net's and its visual nets' undo records, by
    // tick) as the limits ask (everything when the net does not record).
    void clearRedosAndExcessUndos(int64_t bytes);
    // Has the visual nets do the same, deletes every redo record, then the
    // undo records from the oldest end while their tick is not later than
    // `tick` (MaxTik: everything; MinTik: the redo records only).
    void discardOldUndosAndAllRedos(int64_t tick);

    // Switches recording; switching off deletes every record; switching on
    // with both limits 0 makes error -3595 and changes nothing.  Returns the
    // previous flag.
    bool setUndoing(bool on);
    // Stores the flag with no check and nothing discarded; returns the
    // previous one (for operations that pause recording).
    bool setUndoingXXX(bool on);
    // Sets the limits (-1 keeps one), switches recording by them, and trims
    // at once when either limit went down.  `memory` must be a whole number.
    void setNumUndos(int count, double memory);
    // Enters a record made for this net: trims the lists for it, then pushes
    // it when the net records.  False (the record not taken) otherwise.
    bool enter(UndoRecBN_bn* rec);
};

// Makes a record of type R from `args` (its constructor takes the net's
// NetUndos_bn and sets the kept value and the estimate) and enters it on its
// net's undo list.  Returns the record, now owned by the list; when the net
// does not record, the record is deleted and null returned.  A failure while
// making or entering it leaves no record behind.
template <class R, class... Args>
R* NewUndoRec(Args&&... args) {
    std::unique_ptr<R> rec(new R(std::forward<Args>(args)...));
    if (!rec->undos->enter(rec.get())) return nullptr;
    return rec.release();
}

// Opens a group under `code`: null when `undos` is null or does not record;
// otherwise the header, pushed on the undo list, after which every record of
// the operation lands.
undo_BnetGroup* StartUndoGroup(NetUndos_bn* undos, Bnet_bn* net, int code);
// Closes a group that StartUndoGroup opened (null is ignored): the records
// made since it opened become its members, oldest first.  A group that was
// aborted (its list emptied while it was open) is deleted here.
void EndUndoGroup(undo_BnetGroup* group);

// Closes the group when the scope ends, on every way out.
class UndoGroupScope {
public:
    UndoGroupScope(NetUndos_bn* undos, Bnet_bn* net, int code) : group_(StartUndoGroup(undos, net, code)) {}
    // A failure to close has already been reported (an internal error).
    ~UndoGroupScope() {
        try {
            EndUndoGroup(group_);
        } catch (...) {
        }
    }
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;
    undo_BnetGroup* group() const { return group_; }

private:
    undo_BnetGroup* group_;
};

// Called before the net's node list is put in a new order `next`: when it
// differs from the present order, the net's newest undo record keeps the
// present one (unless it keeps one already), so that undoing the record
// gives back the order the net had.
void KeepNodeOrderForUndo(Bnet_bn& net, const BndList_bn& next);
// Called before a save settles the chance kind of the node to `next`: when
// it differs, the net's newest undo record keeps the present one, so that
// undoing the record gives back the kind the node had.
void KeepChanceForUndo(Bnet_bn& net, Bnode_bn& node, int next);

// Makes the records of one host call one undo step: when the call left more
// than one record on the net's undo list, or one beside steps of the net's
// drawings (a link it laid anew or took away), they become the members of
// one closed group (under the code of the first of them), the drawings'
// records its visual records, so that one undo takes back the whole call.
// Nothing is made or discarded when the call left one record or none.
class OneUndoStep {
public:
    explicit OneUndoStep(Bnet_bn* net);
    ~OneUndoStep();
    OneUndoStep(const OneUndoStep&) = delete;
    OneUndoStep& operator=(const OneUndoStep&) = delete;

private:
    Bnet_bn* net_;
    int64_t since_;
};
