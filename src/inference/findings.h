// Findings of nodes: entering states, reals and likelihood vectors by
// replacing or adding to what a node already has, retracting them, the
// undo record of a change, negative and value-text findings, and reading
// the finding and calculated value back.
//
// The operations themselves are members of Bnode_bn (model/bnode.h):
// enterFinding, enterReal, enterLikeli, enterLikeliConst, enterValue,
// retractFindings and the bracket adjustForEvidBefore_/adjustForEvidAfter_.
// Each returns null (success), NoReq_rept_hv (nothing had to change) or an
// installed error report; a refused finding leaves the node, the net and
// the undo list as they were.
#pragma once

#include "model/nodeops.h"
#include "editing/setters.h"
#include "tables/variable.h"

struct rept_hv;
struct Bnode_bn;

// When on, entering a finding is checked against the model (zero prior,
// calculated values, zero beliefs) even while the net's automatic updating
// is off.
extern bool Inconsistency_errors_possible_when_autoupdate_is_off_pref;

// The vector that enterFinding and enterReal pass on to the potentials:
// it stands for "use the node's calculated state", not for a likelihood.
extern const float* const UseCalcStateMarker_bn;

// The record of a change of a node's finding: the old state, real and a
// copy of the old likelihood vector, swapped with the node's on undo/redo.
class undo_BnodeEnterFinding : public NodeUndoRec {
public:
    int state;
    double real;
    float* likeli = nullptr;   // owned copy (a number for interval and Gaussian values)
    int numstates;
    undo_BnodeEnterFinding(int code, Bnode_bn& node);
    ~undo_BnodeEnterFinding() override;
    void undo() override;
};

// Whether the findings of the compiled net, with the likelihood `weights`
// (one per state) added on `node`, have a probability above 0, worked out
// in double from the node tables: 1 yes, 0 no, 2 one below the double
// range (or a product fell below it, so that 0 is not proven), -1 it can't
// be worked out here (no shaped tree, or no memory for it).  Float beliefs read 0 for
// probabilities below the float range; a finding is refused as
// inconsistent only when this says 0 (propagate_double.cpp).
struct Bnet_bn;
int FindingPossibleInDouble(Bnet_bn* net, const Bnode_bn& node, const double* weights);

// The names of node kinds in messages, indexed by NodeKindEN.
const char* NodeKindName_bn(int kind);

// The negative finding that the node is not in `state`.
rept_hv* EnterFindingNot_ibn(Bnode_bn& node, int state);
// Reads the value text (to its NUL) and enters it; failures stand in the
// thread's error list.  *end (when given) receives where reading stopped.
void EnterUvfFinding_ibn(Bnode_bn& node, const char* text, const char** end, bool add, OutBoundsEN bounds,
                         CheckEN check);
// The finding's state: the state, -3 none, -6 a likelihood finding, -7 a
// negative finding (-1 for a node without states holding a vector).
int GetNodeFinding_ibn(const Bnode_bn& node);
// The calculated state and real, after deterministic updating of the node.
int CalcNodeState_ibn(Bnode_bn& node);
double CalcNodeValue_ibn(Bnode_bn& node);
// Retracts the findings of every listed node that is not a constant, as one
// undoable operation; the net's case index becomes -2.
rept_hv* RemoveEvid(const BndList_bn& nodes);
