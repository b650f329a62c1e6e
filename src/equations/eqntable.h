// Building a node's table from its equation: a CPT, a state function table
// or a real function table, over every configuration of the node's parents
// (continuous parents by their intervals, sampled where a cell depends on
// where inside an interval a parent lies).
#pragma once

struct rept_hv;
class BndList_bn;
struct Bnode_bn;
struct RandGen_hv;

// A deterministic result outside a continuous node's thresholds stretches
// the range with a notice (true, the default) or is an error.
extern bool Expand_var_bounds_if_required_during_eqn_to_table_pref;
// What CPT rows that come out all zero become, remembered for the process:
// 0 ask, 1 always uniform, 2 leave them this time, 3 always leave them.
extern int Equations_can_generate_CPTs_with_impossible_conditions_pref;

// The number of the node's dimensions that are sampled: its continuous
// parents, and the node itself when it is continuous with a probabilistic
// equation not evaluable by integral.  -2020 for a continuous parent without
// intervals, -2313 for such a node without intervals.
rept_hv* GetEqnSampDimns(Bnode_bn& node, int& count);

// Converts one node's equation into its table.  On failure the node keeps
// the tables it had before the call, and no undo record of the attempt
// stays.  The net's automatic updating and redrawing level are restored on
// every way out.  The okay report (or null) on success.
rept_hv* EqnToTable(Bnode_bn& node, int samplesPerCell, bool sampUnc, bool clearFirst, RandGen_hv* gen);
// A list, parents first, as one undoable operation (code 3120): the report
// of the last node converted; stops at the first error or a halt.
rept_hv* EqnsToTables(const BndList_bn& nodes, int samplesPerCell, bool sampUnc, bool clearFirst, RandGen_hv* gen);
// The interactive form: recompiles, keeps non-constant nodes with an
// equation (with `onlyOutOfDate`, only those whose table is out of date),
// asks for the samples per cell when something is sampled, and converts,
// clearing tables first.  Throws a halt, the abort report or a
// sampled-dimension error.
void EqnsToTablesQuery(BndList_bn& nodes, bool onlyOutOfDate);

// The worker of EquationToTable_bn and EquationToTable2_bn: the no-action
// report for a constant node or one without equation; else recompiles and
// converts with the generator given, the net's, or the environment's.
rept_hv* EquationToTable_ibn(Bnode_bn* node, int numSamples, bool sampUnc, bool addToExisting, RandGen_hv* gen);
