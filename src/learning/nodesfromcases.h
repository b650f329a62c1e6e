// Nodes from case files: a node for every column of a case data file, or
// every variable of a knowledge-base case file, with the states the data
// shows and, for continuous columns, states made by discretization.  The
// add-nodes step of a learning run also fixes the class node when the run
// names the first or last column.
#pragma once
#include "model/bnodes.h"

struct rept_hv;
class LearnWork;
struct Bnet_bn;
struct FileSpec_hv;

// Adds a node for each heading column that names none, reads at most
// maxCases rows (-1 all, 0 none) adding the states and ranges they need,
// and (discretize 1) discretizes the continuous nodes that have no states
// yet, or (2) all continuous nodes read.  One undo group.  Okay, Abort for
// a halted reading, or the error that ended it; never throws.
rept_hv* AddNodesFromCaseFile_bn(Bnet_bn& net, FileSpec_hv& stream, long long maxCases, int discretize,
                                 bool guessHeading, LearnWork* work);

// The same for a knowledge-base case file: every variable its case blocks
// mention becomes a node, and the nodes read are discretized.  Never throws.
rept_hv* AddNodesFromKnowBase(Bnet_bn& net, FileSpec_hv& stream, LearnWork* work);

// A database or spreadsheet source: no connection can be made here, so it
// always fails with -2751.
rept_hv* AddNodesFromDatabaseFile(Bnet_bn& net, FileSpec_hv& stream, LearnWork* work);

// The add-nodes step: the file by the run's choice (or asked for), read by
// the reader its kind needs.  Failures are thrown.
void AddNodesFromCaseFileAsk(Bnet_bn& net, LearnWork* work);
