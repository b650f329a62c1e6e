// Noisy-max and noisy-OR relations: a node's distribution as the maximum
// (or the OR) of independent effects of its parents' states, held as an
// ordinary node equation calling NoisyMaxTableDist or NoisyOrDist.
//
// Noisy-max parameter array of a node with S states: rows of S values,
// first the leak row, then one row per state of each parent in link order.
// A row whose first value is 1 puts all weight on the first state: no
// effect.  Noisy-OR parameter array: the leak, then one probability per
// parent in link order.
#pragma once
#include <cstddef>

struct rept_hv;
class strin_hv;
class BndList_bn;
struct Bnode_bn;

// The length of a node's noisy-max parameter array: one row of the node's
// states for the leak and one for each state of each parent,
// (1 + the sum of the parents' state counts) times the node's state count.
long long NumCIParams(const Bnode_bn& node);
// Fills `out` (NumCIParams entries) with rows that have no effect: 1 on
// the first state, 0 elsewhere.
void FillCIParams(const Bnode_bn& node, double* out);
// Combines distribution `a` over the node's states into `b` as the
// distribution of the larger of two independent values.
void MultCIMaxVects(const Bnode_bn& node, const double* a, double* b);

// A byte size enough for the node's noisy-max equation text.
long long MaxSizeNoisyMaxEqn(const Bnode_bn& node);

// The header of a node equation: "P (X | A, B)" for a probabilistic letter,
// else "X (A, B)", parents by their input names.  The buffer form takes p
// and P as probabilistic (writing the letter given), writes at most `size`
// bytes (always terminated when size > 0) and returns the position after
// what it wrote; the string form takes only P and appends.
char* MakeEqnHeader(const Bnode_bn& node, char letter, char* buf, long long size);
void MakeEqnHeader(const Bnode_bn& node, char letter, strin_hv& out);

// Writes the noisy-max equation of `params` into `buf` (`size` bytes,
// terminated).  With `condense`, rows that have no effect are left out
// (their group keeps its empty line).  A text that does not fit is never
// cut: error -5870 is returned and the buffer holds an empty text.
rept_hv* MakeNoisyMaxEqn(const Bnode_bn& node, const double* params, char* buf, long long size, bool header,
                         bool condense);
// Appends the noisy-OR equation of `params` (leak, then one per parent).
void MakeNoisyOrEqn(const Bnode_bn& node, const double* params, strin_hv& out);

// Reads the parameters of a node whose compiled equation is a call of
// NoisyOrDist over its variables: out[0] gets the leak and out[k] the
// probability after the k-th variable of the header (the node is variable
// 0), `out` holding one entry per parent plus one.  False when the
// equation is of another shape.  `marks`, when given (one per entry,
// zeroed by the caller), gets for each variable bit 1 when it appears, 2
// when it appears more than once and 4 when it appears negated.
bool GetNoisyOrParams(Bnode_bn& node, double* out, unsigned char* marks = nullptr);

// Splits a noisy-OR node with more than two parents into a chain of
// two-parent noisy-OR nodes (the node itself last).  A failure half way
// gives the net back as it was.
rept_hv* DecomposeEqn(Bnode_bn& node);
// For tests of the recovery above: when zero or more, the number of edits
// a decomposition makes before the next one fails as if refused (-5871);
// -1 (the default) never.  Per thread.
extern thread_local int DecomposeFailAfter_TLS;
// DecomposeEqn over a list as one undo group (1720); the last report.
rept_hv* DecomposeEqns(const BndList_bn& nodes);
