// The multi-dimensional iterator and the kernels that walk it.
//
// Every table is a dense array over an ordered node list, row-major with the
// last node fastest.  An operation that combines two or three such arrays over
// different node lists sets up a Maiter_hv from the lists (one dimension per
// walked node, and per array a byte step and a step back per dimension) and
// then runs one kernel, which walks the arrays together like an odometer.
// The iterator holds no table data: it is scratch state that each net owns
// one of (operations on one net's tables never overlap) and that grows but
// never shrinks, so a walk on a net allocates nothing once the net's iterator
// has seen as many dimensions.
//
// Positions are byte offsets from each array's base pointer.  Nodes that an
// array has but the walk does not are held at their scratch state `state39`;
// the setups return the byte offset they contribute, which the caller adds
// to that array's base pointer before calling a kernel.
#pragma once
#include "foundation/vect.h"

struct Bnode_bn;
class BndList_bn;

struct Maiter_hv {
    int allocdimns = 0;   // room of the per-dimension arrays; only grows
    int numdimns = 0;     // dimensions of the walk now set up (-1 while destroyed)
    int elemsize = 4;     // bytes per element of the arrays walked
    int* sizes = nullptr;
    int* steps1 = nullptr;
    int* backs1 = nullptr;   // step × (size − 1): from the last index back to 0
    int* steps2 = nullptr;
    int* backs2 = nullptr;
    vec_hv<int*> counters;   // one odometer per thread; kernels use the first
    int* steps3 = nullptr;   // set by the caller that walks a third array
    int* backs3 = nullptr;
    vec_hv<int> reorder1;    // reorder of list 1 computed when none is given
    vec_hv<int> dimof2;      // after setupInner: each list-2 node's dimension, or -1

    Maiter_hv() = default;
    ~Maiter_hv();
    Maiter_hv(const Maiter_hv&) = delete;
    Maiter_hv& operator=(const Maiter_hv&) = delete;

    // Room for n dimensions (growth discards the extra counter arrays);
    // -1 frees everything but the reorder vectors.
    void setNumDimns(int n);
    // At least n counter arrays.
    void setNumThreads(int n);

    // Dimensions: list 1's nodes.  Array 1 is dense over list 1, array 2 over
    // list 2.  The common nodes come first in list 2's order, then list 1's
    // other nodes (the inner block, their count in *numinner).  `reorder`
    // (list 1 against list 2, as MakeReorder gives; may be null) is rewritten
    // in place to each list-1 node's dimension.  Returns array 2's offset from
    // its nodes held at state39 (0 when only1).
    int setupInner(const BndList_bn& nds1, const BndList_bn& nds2, int* reorder, int elemsize,
                   int* numinner, bool only1);
    int setupInner(Bnode_bn* const* nds1, int num1, Bnode_bn* const* nds2, int num2, int* reorder,
                   int elemsize, int* numinner, bool only1);
    // Dimensions: list 2's nodes.  Array 2 is dense over list 2 and walked in
    // its memory order; array 1 over list 1 is broadcast along the nodes it
    // lacks.  Returns array 1's offset from its nodes held at state39.
    int setupTwo(const BndList_bn& nds1, const BndList_bn& nds2, const int* reorder, int elemsize);
    int setupTwo(Bnode_bn* const* nds1, int num1, Bnode_bn* const* nds2, int num2,
                 const int* reorder, int elemsize);
    // Dimensions: the nodes of list 2 that list 3 lacks.  Arrays 1 and 2 over
    // lists 1 and 2; `reorder1`/`reorder2` map them against those dimensions
    // (may be null).  Writes both arrays' offsets.
    void setupGeneral(const BndList_bn& nds1, const BndList_bn& nds2, const BndList_bn& nds3,
                      int elemsize, const int* reorder1, const int* reorder2, int* offset1,
                      int* offset2);

    // Byte offset of a cell in the dense space of the dimensions.
    int calcTableIndex(const int* indexes) const;
    // Byte offset of a cell in array 1 (resp. 2) from its walking base.
    int calcTableIndex1(const int* indexes) const;
    int calcTableIndex2(const int* indexes) const;
    // Splits a byte offset of the dense space into indexes; true when the
    // offset lies exactly one whole space past the start.
    bool calcVarIndexesFromTableIndex(int* indexes, int offset) const;
    // Byte span of array 1 (2, 3) over dimensions 0 to n−1 (n −1: all).
    int calcSizeSpace1(int n = -1) const;
    int calcSizeSpace2(int n = -1) const;
    int calcSizeSpace3(int n = -1) const;
    // How many of its smallest steps array 2 spans over dimensions 0 to n−1.
    int calcNumOps2(int n = -1) const;

private:
    int layoutHeld(Bnode_bn* const* nds, int num, const int* reorder, int* steps, int* backs);
};

// The iterator for an operation on node lists: the net's own when the first
// node belongs to a net, otherwise a temporary that lives as long as the
// holder (so it is freed on every exit).
class MakeMaiter {
public:
    explicit MakeMaiter(const Bnode_bn* first);
    explicit MakeMaiter(const BndList_bn& nodes);   // its first non-null node
    MakeMaiter(const MakeMaiter&) = delete;
    MakeMaiter& operator=(const MakeMaiter&) = delete;

    Maiter_hv& operator*() { return *iter_; }
    Maiter_hv* operator->() { return iter_; }
    Maiter_hv* get() { return iter_; }
    bool isTemporary() const { return iter_ == &temp_; }

private:
    Maiter_hv temp_;
    Maiter_hv* iter_;
};

// The first non-null node of a list, or null.
Bnode_bn* FirstNode_hv(const BndList_bn& nodes);

// ---- Element copies (any element size; size 0 does nothing) -----------------

// Array 1 at its position plus scale × offsets[k] bytes receives array 2's
// element, k being the step's number.
void PutMulti_ar(Maiter_hv& it, void* array1, const void* array2, const int* offsets, int scale);
// Array 2 receives array 1's element at its position plus scale × offsets[k].
void PickMulti_ar(Maiter_hv& it, const void* array1, void* array2, const int* offsets, int scale);
// Every position of array 1 receives the element `value`.
void StoreMulti_hv(Maiter_hv& it, void* array1, const void* value);
// Array 2 receives array 1's element at every step.
void MoveMulti_hv(Maiter_hv& it, const void* array1, void* array2);

// ---- Blocked float kernels ----------------------------------------------------
// The last `numinner` dimensions form the inner block: for each configuration
// of the others the kernel works on the whole block of array 1 and one element
// of array 2 (and of array 3).  Sums, products and quotients are taken in
// double.  A negative numinner is an internal failure before anything is
// written.

// Array 2's element = the block's sum, in walk order from its first element.
void SumFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int numinner);
void SumFloatMultiST_ar(Maiter_hv& it, const float* array1, float* array2, int numinner);
// The block's largest element (the first of equal ones, in walk order).
void MaxValFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int numinner);
// numinner ints per element of array 3 (walked with steps3/backs3): the
// inner indexes of the block's first largest element.
void MaxAtFloatMulti_hv(Maiter_hv& it, const float* array1, int* array3, int numinner);
// Both in one pass; either output may be null.
void MaxFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int* array3, int numinner);
// Divides the block by array 2's element.  A zero divisor turns a block of
// zeros into +0; at a non-zero element over it the walk stops and the first
// counter array, holding that element's index per dimension, is returned.
// Null when the walk finishes.
int* DivFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner);
// Read-only pass of the same walk: the counters of the first non-zero element
// of a block whose divisor is 0 (as DivFloatMulti_hv would stop there), or
// null; nothing is written to the arrays.
int* FindNonzeroOverZeroMulti_hv(Maiter_hv& it, const float* array1, const float* array2,
                                 int numinner);
// Multiplies the block by array 2's element (0 writes zeros, 1 skips).
void MultFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner);
// Adds array 2's element to every element of the block (0 skips).
void AddFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner);
// Scales each block to sum 1 (blocks summing to 0 or within 1e-6 of 1 are
// left); *commonsum gets the sum shared by all blocks, or BadDbl_hv.
void NormalizeFloatMulti_hv(Maiter_hv& it, float* array1, int numinner, double* commonsum);

// ---- Whole walks --------------------------------------------------------------

// The step at which the running sum of array 1 reaches the target, as array
// 2's position / 4 (the dense index over list 2 under setupTwo); *position
// gets array 1's float index of that cell.  -1 when it is never reached.
int DrawFromFloatsMulti_ar_hv(Maiter_hv& it, const float* array1, double target, int* position);
// Multiplexer table: in the k-th outer configuration every element gets the
// index of inner dimension k.
void MakeMuxTable_hv(Maiter_hv& it, int* array1, int numinner);
