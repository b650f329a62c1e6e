// Compiling a net into a junction tree, the clique tables, propagation and
// the sizes of a tree: the internal operations of exact inference.
#pragma once
#include "core/questions.h"
#include "model/bnodes.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
struct Clique_bn;
class strin_hv;

// ---- Compiling ----
// Brings the net to stage 1 (see compile.cpp for the steps); a compiled
// net only has its size checked.
rept_hv* CompileNetCliq(Bnet_bn* net, bool optimize, bool checkSize, bool askEqn, bool report);
// The first reason the nodes can't be compiled; NoReq_rept_hv for none.
// Modes: 2 accepts missing tables, 3 checks structure only.
rept_hv* CanCompileNet(const BndList_bn& nodes, int mode, bool skipNodeChecks);
// Checks an elimination order against its net: NoReq_rept_hv when none is
// set; otherwise a refusal (its text to be completed by the caller).
rept_hv* CheckElimOrder(const BndList_bn& order, Bnet_bn* net);

// ---- Clique tables ----
// With `leaveOnes` a clique that takes no node table may be left at ones
// unwritten (Clique_bn::onesLeft): only for the propagation that follows.
rept_hv* MakeCliquesPotentials(Bnet_bn* net, bool leaveOnes = false);
// The error of a tree whose tables would be vastly too large (above 10^13
// bytes) for exact inference, and of one above the memory limit.
rept_hv* VastTablesRept();
rept_hv* OverMemoryLimitRept(Bnet_bn* net, double bytes);
rept_hv* InitCliquesPotentials(Bnet_bn* net, bool leaveOnes = false);
void DeAllocateCliquePotentials(Bnet_bn* net);
// The first warning about incomplete tables (-2760, -2070, -2360), made
// when `warn`; Okay_rept_hv otherwise.
rept_hv* HasCompleteCPTs(const BndList_bn& nodes, bool warn);

// ---- Propagation ----
rept_hv* UpdateBeliefs(Bnet_bn* net, bool3 mode, bool flag, bool display);
rept_hv* UpdateBeliefsNoImpossCheck(Bnet_bn* net, bool3 mode, bool flag, bool display);
void EvidenceToPotentials(Bnet_bn* net);
// Clique tables of at least this many cells are brought up to date in one
// walk per direction of propagation (the messages in multiplied, the
// marginals out summed in the same walk); smaller ones message by message.
// Both give the same cells bit for bit.  Set only between propagations.
extern int FusedWalkMinCells;
// Whether a propagation from freshly filled tables sends again, instead of
// walking the subtree, a message kept from the last one whose subtree had
// the same fills and held states and no likelihood (on by default).  Both
// give the same bits.  Set only between propagations.
extern bool SendKeptMessages;
// Whether the fill leaves the node tables of a large clique to be
// multiplied in by the clique's first walk instead of writing the table
// first (on by default).  Both give the same bits.  Set only between
// propagations.
extern bool LeaveFillsToWalks;
// Whether the tables' shaping picks the root that leaves the least to walk
// twice (on by default) rather than clique 0.  Decision nets always keep
// clique 0.  Set only before tables are made.
extern bool ChooseTreeRoot;
// Whether the first walk of a table left unwritten multiplies its first
// tables together beforehand where they meet few of its members, taking
// their product as one table (on by default).  Both give the same bits.
// Set only between propagations.
extern bool MultiplyLeadingTablesFirst;
// Whether the table walks take their vector steps four or eight cells wide
// (AVX2; on where the processor has it) rather than two or four: each cell
// gets the same operations either way, so the results are the same bit for
// bit.  Set only between propagations.
extern bool UseAvx2;
// The beliefs (or expected utilities and policy) of one node from the
// smallest clique holding it (the home clique in decision nets); the
// normaliser of the marginal goes to `normaliser`.
void CalcBeliefFromPotential(Bnode_bn& node, double& normaliser);

// ---- Sizes ----
// Sum of clique and separator sizes (static, or under current findings);
// the optional outputs as their names say.
double TotalCliqueSizes(Bnet_bn* net, bool underFindings, double* separators, double* sizeTimesNeighbours,
                        double* twiceSeparators);
double CliqueSizeUnderFindings(const Clique_bn& clique, bool byCalcval);
// Whether a working block of `bytes` that inference is about to take fits
// under the library's memory limit (LimitMemoryUsage_hv).  Small blocks
// always do, as in the allocator; nothing fits once the thread has run out
// of memory.  Checked once per block, never per cell.
bool WorkingMemoryFits(double bytes);
// The clique with the largest size under the findings (by finding states),
// the first on ties, and that size; null and 0 for no cliques.
Clique_bn* FindLargestClique(const vect_hv<Clique_bn*>& cliques, double* size);
void PrintJuncTree(Bnet_bn* net, strin_hv& text, bool withDynSize);
void PrintJuncTreeSize(Bnet_bn* net, strin_hv& text);

// ---- Validity ----
void SetNodeBeliefsValid_(Bnode_bn& node);
void SetNodeBeliefsInvalid(Bnode_bn& node);
bool IsNodeUtilsValid(const Bnode_bn& node);
// Provisional beliefs for a node whose beliefs are invalid: certain at its
// calculated state, else (with the preference below, for a node without
// parents) its own table, else uniform.  With `refresh` false a vector
// already there stays.
void InitBeliefIfNecc(Bnode_bn& node, bool refresh);
// When on, a parentless node with invalid beliefs shows its table.
extern bool If_beliefs_invalid_and_no_parents_then_use_cpt_to_display_beliefs_pref;
