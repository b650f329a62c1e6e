// Impossible conditions: a CPT row of all zeros (or of impossible markers)
// declares a parent configuration impossible.  When such a configuration
// can occur anyway, the probability of no findings comes out below 1; the
// check finds the first node and parent condition responsible.  Also the
// row routines that find, fill and convert impossible rows and markers.
#pragma once

struct rept_hv;
class BndList_bn;
class Reln_bn;
struct Bnet_bn;
struct Bnode_bn;

// The float that stands for an impossible entry of a utility table while
// the net is in memory.
inline constexpr float ImpossUtilFloat_bn = 1e-32f;

// Whether one of the rows (n floats each) is all zeros; false for null.
bool HasZeroedBelvec(const float* array, int n, int rows);
// Each all-zero row gets value / n everywhere; the number of rows changed.
int ZeroedBelvecsToUniform_hv(float* array, int n, int rows, double value);
// Each all-zero row gets the impossible marker everywhere (n >= 1).
void MakeZeroedBelvecsImposs(float* array, int n, int rows);
// Every impossible marker becomes 0.
void ImpossToZeroedBelvecs(float* array, int n, int rows);
// Every entry equal to 1e-32 becomes the impossible marker, and back.
void BigNegUtilToImposs(float* array, int count);
void ImpossToBigNegUtil(float* array, int count);

// Whether the relation declares some condition impossible: a state
// function table entry -4; a real function table entry holding the marker
// (or, in a utility table, 1e-32); or a CPT row of zeros or of markers.
bool RelnHasImposs(const Reln_bn& rel, bool utility);
// The net's cached answer over all its relations.
bool NetHasImposs(Bnet_bn& net);
// Reports a parent condition of the node declared impossible that occurs.
// With the parents' values (one double per parent): -2102 listing them;
// else with the parents' states: -2489 for a table, -2487 for an equation.
rept_hv* ImpossViolated(Bnode_bn& node, const double* values, const int* states);
// The check over the listed nodes (null: all); its findings are reports in
// the thread's error list (-2489, -2488, notice -3805).  The net's
// relations are as before afterwards.
void CheckImpossConds(const BndList_bn* nodes, Bnet_bn& net);
