// Tables as dense arrays over node lists, knowing only the lists.
//
// A table over nodes with m1, ..., mk states is row-major with the last node
// fastest: the flat index of states i1, ..., ik is
// ((i1 × m2 + i2) × m3 + i3) ... × mk + ik, and an empty list has one cell.
// The first half converts between configurations and flat indexes and
// measures spaces.  The second half are the node-list front ends of the
// iterator kernels: each picks the iterator (the net's own when the chosen
// list's first node has a net, else a temporary), sets it up from the lists,
// adds the offset of the nodes held at their scratch state `state39` to the
// array concerned and runs one kernel.
#pragma once

class BndList_bn;
struct rept_hv;

// ---- Flat indexes and sizes ------------------------------------------------------

// The flat index of one state per node (no range tests); 0 for an empty list.
int MultiArrIndexBN_bn(const int* states, const BndList_bn& nodes);
// Splits a flat index into one state per node; true when it lies in the
// space.  A negative index, or a node without states, writes nothing.
bool MultiArrSceneBN_bn(int* states, const BndList_bn& nodes, int index);
// The same, into the nodes' state39.
bool MultiArrIndexToState39(int index, const BndList_bn& nodes);
// The flat index of the nodes' state39; -1 as soon as one is negative.
int MultiArrState39ToIndex(const BndList_bn& nodes);
// The same from the states of the nodes' calculated values (calcval): the
// cell of a per-configuration table that the known parents pick; -1 as soon
// as one state is unknown.
int MultiArrCalcValToIndex(const BndList_bn& nodes);
// Number of cells; 1 for an empty list, 0 when a node has no states.
int NumProduct(const BndList_bn& nodes);
// The same, 2,147,483,647 where the product would pass the int range.
int NumProductChecked(const BndList_bn& nodes);
// The same in double, saturating at 1.7976931348623156e305.
double NumProductBig(const BndList_bn& nodes);
// How many configurations a state array stands for, -5 meaning every state.
int SizeSubSpace(const int* states, const BndList_bn& nodes);
// The stride of the node at a position: the cells of the nodes after it.
int SpacingMultiArr(int position, const BndList_bn& nodes);
// The table as `before` blocks of `own` sub-blocks of `after` cells for the
// node at a position: block = own × after, total = block × before.  Any
// output may be null.
void GetSizesForStateDecomp(const BndList_bn& nodes, int position, int* total, int* before, int* block,
                            int* own, int* after);

// ---- Front ends of the kernels ------------------------------------------------------

// Writes `element` into every cell of the slice over `slice` (the array's
// other nodes held at state39).
void StoreMultiDimn(void* array, const BndList_bn& nodes, const BndList_bn& slice, const void* element,
                    int elemsize);
// Every destination cell receives the source cell with the same states:
// source nodes the destination lacks are held at state39, destination nodes
// the source lacks repeat the source.  `reorder` maps source positions to
// destination positions (may be null).
void MoveMultiDimn1(void* dest, const BndList_bn& destnodes, const void* source,
                    const BndList_bn& sourcenodes, const int* reorder, int elemsize);
// As MoveMultiDimn1, moving trailing nodes that are already in place as one
// element (a move between identical layouts is one block copy).
void MoveMultiDimn(void* dest, const BndList_bn& destnodes, const void* source,
                   const BndList_bn& sourcenodes, const int* reorder, int elemsize);
// Copies the source's slice into the destination's over the destination's
// nodes other than `fixed`; those and every node outside the walk are held
// at state39.
void MoveMultiDimn3(void* dest, const BndList_bn& destnodes, const void* source,
                    const BndList_bn& sourcenodes, const BndList_bn& fixed, int elemsize);
// The destination list is the source list plus one node: source cell k goes
// to the destination cell where that node is in state states[k].
void PutMultiDimn(void* dest, const BndList_bn& destnodes, const void* source,
                  const BndList_bn& sourcenodes, const int* states, int elemsize);
// The source list is the destination list plus one node: destination cell k
// comes from the source cell where that node is in state states[k].
void PickMultiDimn(void* dest, const BndList_bn& destnodes, const void* source,
                   const BndList_bn& sourcenodes, const int* states, int elemsize);
// Array 1 times (plus, over) array 2 broadcast over list 1's other nodes.
void MultProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2, const BndList_bn& nodes2);
void AddProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2, const BndList_bn& nodes2);
// 0/0 gives 0.  A non-zero entry over a zero divisor gives error -2240 with
// its configuration and leaves array 1 as it was.
rept_hv* DivideProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2,
                           const BndList_bn& nodes2);
// For each configuration of the nodes the lists share, scales the block over
// the array's other nodes to sum 1; *commonsum (may be null) gets the sum
// shared by all blocks, or BadDbl_hv.
void NormalizeConditionals(float* array, const BndList_bn& nodes, const BndList_bn& condnodes,
                           double* commonsum);
// Each destination cell gets the largest source entry over the source nodes
// it lacks, and the arg-max (may be null) as many ints per destination cell,
// the states of those nodes at the first largest entry.  The arg-max takes
// no held-node offset: it is laid out as the destination with its held
// nodes at state 0.
void MaxProbsArray(float* dest, const BndList_bn& destnodes, const float* source,
                   const BndList_bn& sourcenodes, int* argmax);
// The flat index over `slice` of the first cell of the slice at which the
// running sum reaches the target, or -1 (position unwritten); *position gets
// the cell's float index from the array plus the held nodes' offset.
int DrawFromProbs(const float* array, const BndList_bn& nodes, const BndList_bn& slice, double target,
                  int* position);
// Fills the multiplexer table over `nodes` (the address nodes and one data
// node per address configuration): each joint state maps to the state of
// the data node the address selects.
void MuxTable(const BndList_bn& nodes, const BndList_bn& addrs, int* table);
