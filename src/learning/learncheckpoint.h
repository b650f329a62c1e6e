// What a learning call may change, kept from before it, so that a call that
// fails leaves the net as it was: usable, writable, and written out byte for
// byte as before.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/bnodes.h"

class PotTable_bn;
class Reln_bn;
class UndoList;
struct Bnet_bn;

// Keeps a deep copy of each listed node's relation, the change stamps (who
// and when) of the net and all its nodes, whether the net was compiled, its
// elimination order, and a tick earlier than every record the call makes.
// `restore` runs back the undo records made since, of the net and its
// visual nets, newest first, and deletes them (they belong to the call; a
// record dropped unrun would leave its change, and may own a node it took
// out), puts the relations and stamps back
// and uncompiles a net compiled since (a net whose beliefs were up to date
// gets them again).  Older undo records may point into a
// node's CPT (a counted cell): a CPT object still in place gets the values
// it had written back into its own array, so that those records stay sound.
// The redo steps are set aside for the call and come back when it fails or
// records nothing.  A checkpoint not restored changes nothing else when it
// goes.  Making one can
// fail with an out-of-memory report, before anything has changed.
class LearnCheckpoint {
public:
    LearnCheckpoint(Bnet_bn& net, const BndList_bn& nodes);
    ~LearnCheckpoint();
    LearnCheckpoint(const LearnCheckpoint&) = delete;
    LearnCheckpoint& operator=(const LearnCheckpoint&) = delete;

    // Only once; the checkpoint is spent after it.
    void restore();

    // The records made from now on revise the tables: restore deletes them
    // unrun (the relations come back from the copies); the call's records
    // made before now (a compile's) run back.  Until called, every record of
    // the call is deleted unrun.
    void tablesFromNow();

private:
    int64_t tablesSince_ = 0;   // records after this tick are dropped unrun
    struct Kept {
        Bnode_bn* node;
        std::unique_ptr<Reln_bn> rel;   // for the listed nodes only
        PotTable_bn* probs;             // the CPT object the node had (not owned)
        const char* who;
        int64_t when;
    };
    Bnet_bn& net_;
    std::vector<Kept> nodes_;   // every node of the net
    const char* netWho_;
    int64_t netWhen_;
    int64_t since_;             // earlier than every record the call makes
    bool compiled_;             // whether the net had a junction tree
    bool propagated_;           // whether its beliefs were up to date
    bool hadElimOrder_;         // whether it had an elimination order
    BndList_bn elimOrder_;      // that order
    bool spent_ = false;
    // The redo steps of the net and its visual nets, set aside for the call
    // (a record it makes would delete them): given back when the call fails
    // or records nothing, deleted when it made a step.
    std::vector<std::pair<UndoList*, std::unique_ptr<UndoList>>> redos_;
    void giveBackRedos();
};
