// Drawing a node's value straight from its equation, given its parents'
// values: a deterministic equation is evaluated, a discrete node's state is
// drawn from the probabilities of its states, and a continuous node's real
// value is drawn by rejection against upper bounds of the equation's
// density, worked out once per node and kept on it.
//
// Blocks are the cells of the product of the node's parents-plus-self list
// (a discrete entry's states, a continuous entry's intervals), the node's
// own intervals fastest; corners are where block edges meet (a discrete
// entry's state indexes, a continuous entry's thresholds).
#pragma once
#include <cstdint>
#include <vector>

#include "tables/variable.h"

class BndList_bn;
class EqnConx_hv;
struct Bnode_bn;
struct RandGen_hv;

// The bounds kept on a node for drawing its value by rejection.
struct ProbBound {
    int64_t numBlocks = 0;
    int numStates = 0;        // of the node: the length of one row
    float* bounds = nullptr;  // per block, an upper bound of the density (ImpossFloat_hv: none known)
    float* cums = nullptr;    // per row, the running sums of interval width times bound
};
// Frees both arrays and the record; null is allowed.
void DeleteProbBound_hv(ProbBound* bound);

// Results of RandomSamplePfunc besides 0, -3 and -11.
inline constexpr int SAMPLE_TOO_MANY_REJECTIONS = -13;
inline constexpr int SAMPLE_HALTED = -4;

// Draws the node's value at the input values (parents in link order, then
// the node's own slot, which is written) into `out`: a state index for a
// discrete node (a deterministic discrete node with state numbers gives its
// state's number), else a real.  0; -3 with a report; -11 when no value is
// possible; -13 after too many rejections inside an exported call; -4 when
// the user halts.
int RandomSamplePfunc(double& out, Bnode_bn& node, double* inputs, const EqnConx_hv* context, OutBoundsEN bounds,
                      RandGen_hv& gen);

// Odometers over the list, the last entry fastest.  Each Next returns true
// when every entry wrapped around (the arrays are then back at the start).
// Corners: values are state indexes (discrete) or thresholds (continuous).
std::vector<int> NewCornerStates(const BndList_bn& list, double* values);
bool NextCorner(int* corner, double* values, const BndList_bn& list);
// Blocks: low and high are the state index twice (discrete) or the
// interval's two thresholds (continuous).
std::vector<int> NewBlockStates(const BndList_bn& list, double* low, double* high);
bool NextBlock(int* block, double* low, double* high, const BndList_bn& list);
// For each entry, the first and last block indexes that touch the corner.
void AdjacentBlocks(const int* corner, const BndList_bn& list, int* lowBlock, int* highBlock);
// Each entry from its low to its high index inclusive.
bool NextMulti_hv(int* current, const int* low, const int* high, int count);
