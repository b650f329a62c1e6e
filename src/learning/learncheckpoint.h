// What a learning call may change, kept from before it, so that a call that
// fails leaves the net as it was: usable, writable, and written out byte for
// byte as before.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/bnodes.h"

class PotTable_bn;
class Reln_bn;
struct Bnet_bn;

// Keeps a deep copy of each listed node's relation, the change stamps (who
// and when) of the net and all its nodes, whether the net was compiled, and
// the tick of the net's newest undo record, and its elimination order.  `restore` deletes, without
// running them, the undo records made since (they belong to the call and
// point into the tables it worked on), puts the relations and stamps back
// and uncompiles a net compiled since (a net whose beliefs were up to date
// gets them again).  Older undo records may point into a
// node's CPT (a counted cell): a CPT object still in place gets the values
// it had written back into its own array, so that those records stay sound.
// A checkpoint not restored changes nothing when it goes.  Making one can
// fail with an out-of-memory report, before anything has changed.
class LearnCheckpoint {
public:
    LearnCheckpoint(Bnet_bn& net, const BndList_bn& nodes);
    ~LearnCheckpoint();
    LearnCheckpoint(const LearnCheckpoint&) = delete;
    LearnCheckpoint& operator=(const LearnCheckpoint&) = delete;

    // Only once; the checkpoint is spent after it.
    void restore();

private:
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
    int64_t newestTick_;        // -1 with no undo record
    bool compiled_;             // whether the net had a junction tree
    bool propagated_;           // whether its beliefs were up to date
    bool hadElimOrder_;         // whether it had an elimination order
    BndList_bn elimOrder_;      // that order
    bool spent_ = false;
};
