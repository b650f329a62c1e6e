// Function tables (one child state per parent configuration) and the
// probability tables of 0/1 rows that stand for them.
//
// Both are laid out over a node list whose last node is the child: the
// function table holds one int per row of the probability table, a state of
// the child, or -3 (undefined) or -4 (impossible configuration).
#pragma once
#include "model/bnet.h"

// Writes the probability rows of a function table: -3 gives an undefined
// row, -4 an impossible row (zeros when impossAsZeros), any other state a
// 0/1 row with the 1 at that state (at state 0 for other negative numbers).
void MapDeterminToProbs(float* probs, const int* determin, const BndList_bn& nodes, bool impossAsZeros);

// Writes the function table of a probability table.  A row of zeros gives
// -4, an undefined or impossible row -3 or -4.  Without mostProbable a row
// must be a 0/1 vector, and one that isn't ends the conversion with false
// (later rows unwritten); with it a row gives its first largest entry.  A
// stray negative value gives false in both modes.
bool MapProbsToDetermin(int* determin, const float* probs, const BndList_bn& nodes, bool mostProbable);
