// Case data files of cases simulated from a net: random cases by forward
// sampling with rejection or by junction-tree sampling, an exhaustive file
// of every configuration of the unobserved nodes with its expected count,
// and the console command that asks which.
#pragma once
#include <cstdint>

#include "model/bnodes.h"

struct rept_hv;
struct FileSpec_hv;
struct RandGen_hv;

// Writes `numCases` cases drawn by forward sampling over the columns: IDs
// from `firstID` upwards (no IDnum column when it is negative), each value
// left out with probability `missing`; appended without a heading with
// `append`.  After 1000 × n tries (and 4 times as many on each "no") it asks
// whether to cancel.  0 done; -3 failed or cancelled (report pending); 1
// for an empty list.
int MakeCaseFileByForwardSampling(const BndList_bn& nodes, int numCases, FileSpec_hv& stream, long long firstID,
                                  double missing, bool append, RandGen_hv& gen);
// The same by junction-tree sampling (the net must be compiled): the
// failure of the belief update or of a draw, else Okay_rept_hv;
// NoReq_rept_hv for an empty list.
rept_hv* SimulateMakeCaseFile(const BndList_bn& nodes, int numCases, FileSpec_hv& stream, long long firstID,
                              double missing, bool append, RandGen_hv& gen);
// One line per configuration of the listed nodes without findings, with
// its expected count out of `total` as NumCases (configurations of
// probability 0 left out).  NoReq_rept_hv for an empty list.
rept_hv* MakeCompleteCaseFile(const BndList_bn& nodes, double total, FileSpec_hv& stream, bool append);

// The console command: asks how many cases, the file, the share missing,
// whether to compile and whether to make an exhaustive file, then writes.
// The error that ended it, or Okay_rept_hv.
rept_hv* GenerateRandomCasesAsk_bn(const BndList_bn& nodes);
