// Counting learning: revising conditional probability tables from cases.
// Each case whose values fix the states of a node and all its parents adds
// its weight to one entry of that node's table, kept meanwhile as counts;
// afterwards each row is the normalised count and its total the row's
// experience.  Learned from the current findings (one case) or from every
// case of a case file, knowledge-base case file or caseset.
#pragma once
#include <cstdint>

#include "cases/casefile.h"
#include "foundation/vect.h"
#include "model/bnodes.h"

struct rept_hv;
class PotTable_bn;
struct Bnet_bn;
struct Caseset;
struct FileSpec_hv;

// What a pass over a case file read and used.
struct IncorpStats {
    int64_t casesRead = -1;   // rows read, skipped ones included; -1: not filled
    int64_t casesUsed = 0;    // rows read without being skipped
    double totalWeight = 0;   // sum of the frequencies of the used rows
    int32_t nodes = 0;        // nodes learned (found learnable, for DoCaseFile)
};

// Deterministic nodes get their states from their parents while cases are
// counted, so that a node whose parent is a function of file columns can
// be learned.
extern bool Propagate_determin_during_learning_CPTs_pref;
// What the reader does with states a variable lacks and values beyond its
// bounds while cases are counted.
extern AddCaseNewEN Add_newly_seen_states_during_learning_CPTs_pref;
extern AddCaseNewEN Expand_var_bounds_if_required_during_learning_CPTs_pref;

// Learns the one case that the current findings (and certain beliefs) form,
// each node counted with `degree`, as one undoable operation.  0, or the
// first failure's negative number (-2190 when a count would fall below 0,
// INCR_PAST_RANGE when a count or a row's total would pass what a table
// entry holds); a failure leaves every table as it was.
int IncorpCase_bn(const BndList_bn& nodes, double degree);

// Learns every case of the file (a case data file or, by its extension, a
// knowledge-base case file) into the tables of `nodes`, as one undoable
// operation.  A stream that was closed is closed again.  Null (success),
// NoReq_rept_hv when there is nothing to learn, or the failure met (-5930
// for a count or a row's total past what a table entry holds).  A failure
// leaves every table as it was, except a halt, which keeps what was counted.
rept_hv* IncorpCaseFile(Bnet_bn& net, const BndList_bn& nodes, FileSpec_hv& stream, double degree,
                        IncorpStats* stats);
// The same over a caseset's first file, each case counting degree times the
// file's weight; NoReq_rept_hv when the caseset has no file.
rept_hv* IncorpCaseFile(Bnet_bn& net, const BndList_bn& nodes, Caseset& caseset, double degree,
                        IncorpStats* stats);

// Which of `requested` can be learned from the columns `fileNodes` offers
// (their families in the file, or, with the preference on, functions of
// file columns), into `learnable`; the nodes whose values follow from the
// columns into `computable` (in the net's order); columns no learnable
// family needs become null in `fileNodes`.  `detOrder` (may be null) gets
// the deterministic nodes to compute, parents before children.
void GetRelvNodesForCountingLearning(BndList_bn* learnable, BndList_bn* computable, BndList_bn& fileNodes,
                                     const BndList_bn& requested, Bnet_bn& net, BndList_bn* detOrder = nullptr);

// Counts the cases of the file into free-standing tables (each over at most
// three nodes) for the rows where all of a table's nodes have states: each
// adds the row's frequency.  `nodes` only decides which columns count.
rept_hv* DoCaseFile(Bnet_bn& net, const BndList_bn& nodes, FileSpec_hv& stream, vec_hv<PotTable_bn*>& tables,
                    IncorpStats* stats);
rept_hv* DoCaseFile(Bnet_bn& net, const BndList_bn& nodes, Caseset& caseset, vec_hv<PotTable_bn*>& tables,
                    IncorpStats* stats);
