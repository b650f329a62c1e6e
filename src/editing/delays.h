// Link delays and persistence of nodes in time-delay nets: the node methods
// that replace a node's whole array with undo, the entry-wise setters that
// parse a text, and the records that undo them.
#pragma once
#include "editing/setters.h"
#include "model/bnet.h"
#include "model/links.h"

struct exprn_hv;

inline constexpr int CMD_NODE_PERSIST = 4250, CMD_NODE_DELAYS = 4260, CMD_SET_LINK_DELAY = 1460;

// Stands in a new array passed to setLinkDelays or setPersist: the current
// entry of that position stays.  Never a real expression.
extern exprn_hv* const KeepExprn_bn;

// The record of setLinkDelays (and, with `persist`, of setPersist): the
// other numeric values and expressions, and the net's other number of
// dimensions.  Running it exchanges them with the node's and the net's.
class undo_BnodeDelays : public NodeUndoRec {
public:
    bool persist;                  // persistence rather than link delays
    double* values = nullptr;      // the other numeric values
    exprn_hv** eqns = nullptr;     // the other expressions
    int rows = 1;                  // parents for delays, 1 for persistence
    int dims = 0;                  // the net's other number of dimensions
    vec_hv<int> taken;             // positions whose expression the change kept

    undo_BnodeDelays(Bnode_bn& node, bool persist);
    ~undo_BnodeDelays() override;
    void undo() override;
};

// Parses `text` and installs it as the delay of link `input` in `dimension`.
// A text that does not parse, or is not numeric (-3613), is thrown.
void SetLinkDelay(Bnode_bn& node, int input, int dimension, const char* text);
// The same for the node's persistence (-3620 when not numeric); the report
// of setPersist is returned (-3616, -3617 are also in the error list).
rept_hv* SetNodePersist(Bnode_bn& node, int dimension, const char* text);
// Gives every listed link a copy of `expr` in `dimension`, as one undo group
// (the links of one child next to each other in rising parent index).
void SetLinksDelays(const exprn_hv* expr, const BnLinkSpecList_bn& links, int dimension, Bnet_bn& net);
// Works out the numeric delays and persistences of a node from its
// expressions: a number, 0 (delay) or infinity (persistence) for none, and
// the undefined double for an expression without a number.
// Least form of the time-delay service until the analyses land.
void EvalDelayEqns(Bnode_bn& node);
// For a net with delay dimensions: the numeric link delays of every node,
// then their persistences; nothing for an ordinary net.
void EvalDelayEqnsCalcPersists(Bnet_bn& net);
// The evaluators with reports and persistence passed down from ancestors,
// registered by the analyses at start-up; the least forms above serve
// while they are not set.
extern void (*EvalDelayEqnsHook_bn)(Bnode_bn& node);
extern void (*CalcDelaysPersistsHook_bn)(Bnet_bn& net);
