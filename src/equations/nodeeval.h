// Evaluating a node's compiled equation: the value of a deterministic node,
// the probability (or density) of one state or value of a chance node, the
// probability of an interval from a cumulative distribution, and two tests
// of an equation's shape.
//
// Input values are one double per parent in link order, then the node's own
// (a discrete node's state index as a double); argument values are the same
// moved into the compiled function's order (ReorderArgs_hv).
#pragma once

#include "tables/variable.h"

struct rept_hv;
class EqnConx_hv;
struct Bnode_bn;
struct ProbFunc_hv;

// Results of the node-level evaluators.
inline constexpr int EQN_EVAL_OK = 0;
inline constexpr int EQN_EVAL_FAILED = -3;    // an error report was made
inline constexpr int EQN_EVAL_NO_VALUE = -11; // the bad value, or an impossible probability

// The compiled equation's body on the argument values.  A deterministic
// equation gives the evaluator's report and value unchanged.  A
// probabilistic one: an error report leaves UndefFloat_hv; the bad value
// becomes ImpossFloat_hv; a negative result other than ImpossFloat_hv is
// error -2114 with UndefFloat_hv.  No compiled equation: -3406.
rept_hv* EvalProbEqn(double& out, const ProbFunc_hv* eqn, const double* args, const EqnConx_hv* context);

// The value of the node's deterministic equation at the input values
// (parents, then the node).  A discrete node's result must be a state index
// (within a relative 1e-5); a continuous node's result outside its
// thresholds is handled by `bounds` (0 fail quietly, 1 or 2 stretch the
// range, 3 error -2116).  0, -3 (report made) or -11 (the bad value).
int EvalEqnDeterminNode(double& out, Bnode_bn& node, const double* inputs, const EqnConx_hv* context,
                        OutBoundsEN bounds);

// The probability (density) the node's probabilistic equation gives at the
// argument values, whose own slot the caller has filled (state `state` is
// named in messages, with the input values).  0 (out may be ImpossFloat_hv
// or UndefFloat_hv), -3 with a report, -11 for the bad value.
int EvalEqnChanceNode(double& out, Bnode_bn& node, const double* inputs, const double* args, int state,
                      const EqnConx_hv* context);

// The probability that the node lies in [low, high) under the equation,
// from its distribution's cumulative form (or the noisy-sum rule).  A
// failure leaves ImpossFloat_hv with error -2584 (or -5866 for a noisy-sum
// table with too many combinations).
void EvalIntervalProbEqn(double& out, const ProbFunc_hv* eqn, const EqnConx_hv* context, const double* args,
                         double low, double high);

// The probabilities of the n intervals between bounds[0..n] at once, each
// cumulative value computed once and the arguments once: false (nothing
// reported) when the equation is neither a distribution with a cumulative
// form nor distributions of the node's value chosen by conditions on the
// parents or weighed and added, or some value is bad; the caller then takes
// the intervals one by one.  Small chances are taken from the
// distributions' tails, where they have them; a row whose every chance lies
// below the double range comes out as its proportions (summing to 1), a
// chance above 0 is never 0, and a row with no mass at all is zeros.
// `scratch` is room for 2n + 1 values the call works in.  With `lnScale`
// the chances are out[k] e^lnScale (0 unless the row is proportions), so
// that rows of several samples add up in one scale.
bool EvalIntervalProbRow(double* out, const ProbFunc_hv* eqn, const EqnConx_hv* context, const double* args,
                         const double* bounds, int n, double* scratch, double* lnScale = nullptr);

// A row of n states as the body gave it in `cells` (the node's own value
// at args[ownSlot]: the state index, or values[i]; each value times
// widths[i] when given, for densities taken over intervals), found again in
// logarithms where it lost values to the double range: a row whose every
// value lies below it becomes its proportions, and a value above 0 that
// came out 0 beside ordinary ones becomes the least positive double.
// False, with the cells unchanged, when nothing was lost or the body has no
// logarithmic form.  `scratch` is room for n values.  With `lnScale` the
// values are cells[i] e^lnScale (0 unless the row became proportions).
// With `bounds` (n + 1 interval ends, values[i] inside interval i), a row
// whose every value was lost is found again only when every interval is
// finite and the body's logarithm changes little across each (at its ends
// and at values[i]): elsewhere one point says nothing of the mass.
bool EvalStateRowInLogs(double* cells, const ProbFunc_hv* eqn, const EqnConx_hv* context, double* args, int ownSlot,
                        int n, double* scratch, const double* values = nullptr, const double* widths = nullptr,
                        double* lnScale = nullptr, const double* bounds = nullptr);

// Whether the rows of a chance node's table can come from exact interval
// probabilities instead of sampling.
bool CanEvalByIntegral(const Bnode_bn& node, const ProbFunc_hv* eqn);

// For a two-state node defined as an equality test of its two inputs: when
// its calculated state is not the one equality gives, the parent other than
// `parent`; else null.  Null for any other equation shape.
Bnode_bn* GetEqualityConstrainedNode(const Bnode_bn& node, const Bnode_bn* parent);

// Lets rows of continuous nodes come from cumulative distributions (on at
// start).
extern bool Calc_eqn_to_table_using_integral_pref_bn;

// Most combinations the noisy-sum rule enumerates for one interval.
inline constexpr double MAX_NOISY_SUM_COMBINATIONS = 1e7;

// Start-up: lets deterministic updating and case sampling evaluate nodes
// that have only an equation.
void RegisterEqnEvaluation_hv();
