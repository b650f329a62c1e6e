// Link delays and persistence (see linkdelays.h).
#include "analyses/linkdelays.h"

#include <climits>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "editing/delays.h"
#include "editing/setters.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/nodecompile.h"
#include "foundation/numparse.h"
#include "model/graphwalk.h"

namespace {

// Turns the delay and persistence equations of nodes into arrays of numbers, and keeps sequences
// of values and nodes indexed by time. Both kinds of array have one entry per net dimension,
// delays for each parent in turn; a net without dimensions gets neither. For a whole net, delays
// are evaluated first, then CalcNodePersists combines stated persistences, cycle lengths and
// values passed down from parents. While it works, the sign carries meaning: positive is stated,
// negative is provisional and may still shrink, and negative infinity is not yet known; the signs
// are dropped at the end. The editing layer reaches the evaluators through hooks that
// InitLinkDelays sets.
int Dims(const Bnode_bn& node) {
    const Bnet_bn* net = node.getNetOrOrigin();
    return net && net->numdimensions > 0 ? net->numdimensions : 0;
}


// Stands for "the equation gave no number" (never installed or shown).
char NoValueMarker;
// Points at a single char and not at a report, so callers must compare against it before they read
// any member.
rept_hv* const NoValue_rept = reinterpret_cast<rept_hv*>(&NoValueMarker);

// The value of a delay or persistence expression in the net's context.
// Plain numbers need no context; anything else sees the constant nodes.
// Returns the evaluator's report of severity error or worse (uninstalled
// and handed to the caller) or null.
rept_hv* EvalNumeric(Bnode_bn& node, const exprn_hv* e, double* x) {
    if (ExprnNumber(e, x)) {
        if (*x >= InfinityDbl_hv) *x = InfinityDbl_hv;
        return nullptr;
    }
    Bnet_bn* net = node.getNetOrOrigin();
    if (net) RegisterConstNodes(*net);
    rept_hv* r = eval_num_eqn(e, net ? net->eqncontext : nullptr, nullptr, x);
    // A report below error severity does not stop the evaluation; the value is used.
    if (r && r->severity >= ERROR_ERR) return r;
    // A NaN compares false here and is caught by the comparison with itself below.
    if (*x >= InfinityDbl_hv) *x = InfinityDbl_hv;
    // An undefined or bad result (a constant without a value, say) is no
    // number: the caller reports it as an evaluation without a value.
    else if (*x <= MinRealDbl_hv || *x != *x) return NoValue_rept;
    return nullptr;
}

// The message of an evaluator's report (shared reports have none of use).
std::string MessageOf(const rept_hv* r) {
    return r && r->mesg ? std::string(r->mesg) : std::string("the equation has no value");
}

// " (dimension d)" for nets of more than one dimension.
std::string DimSuffix(const Bnode_bn& node, int d) {
    if (Dims(node) <= 1) return "";
    return " (dimension " + std::to_string(d) + ")";
}

// Gives the node a persistence array of `n` negative infinities.
void NeedPersistArray(Bnode_bn& node, int n) {
    // An existing array is left as it is, so this can be called ahead of a write without losing
    // values.
    if (node.persist || n <= 0) return;
    node.persist = new double[(size_t)n];
    for (int d = 0; d < n; ++d) node.persist[d] = NegInfinityDbl_hv;
}

// Evaluates the node's own persistence equations into its values:
// stated values positive, none negative infinity.
void EvalOwnPersists(Bnode_bn& node) {
    const int D = Dims(node);
    if (!node.persisteqns) {
        // Values left from an earlier calculation are positive by now and would pass for stated
        // ones, so they are reset.
        if (node.persist)
            for (int d = 0; d < D; ++d) node.persist[d] = NegInfinityDbl_hv;
        return;
    }
    NeedPersistArray(node, D);
    for (int d = 0; d < D; ++d) {
        const exprn_hv* e = node.persisteqns[d];
        if (!e) {
            node.persist[d] = NegInfinityDbl_hv;
            continue;
        }
        double x = 0;
        rept_hv* r = EvalNumeric(node, e, &x);
        const std::string suffix = DimSuffix(node, d);
        // The marker is tested ahead of the general case, which reads the report's message.
        if (r == NoValue_rept) {
            newerr_hv(-5896, "error in persistence equation for >-node '%s'%s:  it gives no value", node.getName(),
                      suffix.c_str());
            continue;
        }
        if (r) {
            // Copies the text first, because the report it belongs to is about to be reworded.
            const std::string why = MessageOf(r);
            RewordRept(r, "error in persistence equation for >-node '%s'%s:  %s", node.getName(), suffix.c_str(),
                       why.c_str());
            continue;
        }
        // Written as a negation so that a NaN is refused too. The loop then goes on with the next
        // dimension.
        if (!(x > 0)) {
            newerr_hv(-2236, "negative or zero value for a persistence: %g for >-node '%s'%s", x, node.getName(),
                      suffix.c_str());
            continue;
        }
        node.persist[d] = x;
    }
}

// The same values as stored after evaluation: negatives become their
// magnitude (so negative infinity becomes infinity).
void FinishPersists(Bnode_bn& node) {
    // Has to come after values have been passed down, since that step tells provisional values by
    // their sign. A provisional -5 becomes 5, and negative infinity ends up as no limit.
    const int D = Dims(node);
    if (!node.persist) return;
    for (int d = 0; d < D; ++d)
        if (node.persist[d] < 0) node.persist[d] = -node.persist[d];
}

}  // namespace

// ---- Delays ------------------------------------------------------------------------------

bool EvalDelayEqn(Bnode_bn& node, int parent, int dim, double* value) {
    // Returns whether the stored delay changed. When the equation fails or gives a negative delay,
    // the old delay stays, is handed back through value, and the result is false. Both arrays must
    // already exist; the callers below see to that.
    ASSERT_hv(node.delays && "nd.delays");
    ASSERT_hv(node.delayeqns && "nd.delayeqns");
    const int D = Dims(node);
    // Entries are grouped by parent: with 3 dimensions, parent 2 in dimension 1 is at 2 * 3 + 1 =
    // 7.
    const size_t at = (size_t)parent * D + dim;
    const double old = node.delays[at];
    const exprn_hv* e = node.delayeqns[at];
    Bnode_bn* p = node.preds[parent];
    // No equation means no delay, which counts as a change if there was one before.
    if (!e) {
        node.delays[at] = 0;
        if (value) *value = 0;
        return old != 0;
    }
    double x = 0;
    rept_hv* r = EvalNumeric(node, e, &x);
    if (r == NoValue_rept) {
        newerr_hv(-5895, "error in delay equation for link %s -> %s:  it gives no value", p ? p->getName() : "",
                  node.getName());
        if (value) *value = old;
        return false;
    }
    if (r) {
        const std::string why = MessageOf(r);
        RewordRept(r, "error in delay equation for link %s -> %s:  %s", p ? p->getName() : "", node.getName(),
                   why.c_str());
        if (value) *value = old;
        return false;
    }
    // Only a warning: the zero delay is still stored.
    if (x == 0 && p == &node)
        newwarn_hv(-2530,
                   "self-loops should not have a link delay of zero, but the link from >-node %s to itself currently "
                   "has no delay",
                   node.getName());
    if (x < 0) {
        newerr_hv(-2531, "link delays must not be negative, but delay for link %s -> %s is %g", p ? p->getName() : "",
                  node.getName(), x);
        if (value) *value = old;
        return false;
    }
    node.delays[at] = x;
    if (value) *value = x;
    return !(x == old);
}

void EvalDelayEqnsOfNode(Bnode_bn& node) {
    const int D = Dims(node);
    const int n = node.preds.num();
    // Delays exist only for a node with equations, parents and dimensions; when one of these is
    // gone the old array is released.
    if (node.delayeqns && n > 0 && D > 0) {
        if (!node.delays) {
            node.delays = new double[(size_t)n * D];
            // EvalDelayEqn reads the old entry before it writes and keeps it on failure, so a new
            // array must start with defined values.
            for (int i = 0; i < n * D; ++i) node.delays[i] = 0;
        }
        for (int d = 0; d < D; ++d)
            for (int j = 0; j < n; ++j) EvalDelayEqn(node, j, d, nullptr);
    } else {
        delete[] node.delays;
        node.delays = nullptr;
    }
    // The node's own statement of persistence; what ancestors pass down is
    // worked out over the whole net by CalcNodePersists.
    if (D == 0 || !node.persisteqns) {
        delete[] node.persist;
        node.persist = nullptr;
        return;
    }
    // With no passing down in between, a dimension without a statement goes straight from negative
    // infinity to infinity, that is, no limit.
    EvalOwnPersists(node);
    FinishPersists(node);
}

void EvalDelayEqns(Bnet_bn& net) {
    for (Bnode_bn* node : net.nodes) {
        if (!node || node->kind == CONSTANT_NODE || node->kind == DISCONNECTED_NODE) continue;
        // Without equations there is nothing to evaluate and without an array nothing to release.
        // A node that has just the array goes on, so that it is freed below.
        if (!node->delayeqns && !node->delays) continue;
        const int D = Dims(*node);
        const int n = node->preds.num();
        if (node->delayeqns && n > 0 && D > 0) {
            if (!node->delays) {
                node->delays = new double[(size_t)n * D];
                // Zeroed for the same reason as in EvalDelayEqnsOfNode: the entries are read
                // before they are first written.
                for (int i = 0; i < n * D; ++i) node->delays[i] = 0;
            }
            for (int d = 0; d < D; ++d)
                for (int j = 0; j < n; ++j) EvalDelayEqn(*node, j, d, nullptr);
        } else {
            delete[] node->delays;
            node->delays = nullptr;
        }
    }
}

// ---- Persistence -------------------------------------------------------------------------

double PropagatePersist(Bnode_bn& node, double value, int dim) {
    // Lowers the provisional values of the descendants to the given one and returns the last value
    // it set, or the given one if nothing changed.
    const int D = Dims(node);
    double last = value;
    for (Bnode_bn* child : node.succs) {
        if (!child || child->isDocnNode()) continue;
        // A new array holds negative infinity, whose magnitude exceeds that of any finite value,
        // so the child takes over what is passed down.
        NeedPersistArray(*child, D);
        if (!child->persist) continue;
        double& cv = child->persist[dim];
        if (cv > 0) continue;   // stated by the child, or passed down as final
        // The strict comparison also ends the recursion on a directed cycle: coming round again,
        // the value meets its own magnitude and goes no further.
        if (std::fabs(cv) > std::fabs(value)) {
            // Keeping the child's sign leaves the value provisional, so another parent can still
            // lower it. From negative infinity, 8 gives -8 and a later 5 gives -5, while a later 7
            // would change nothing.
            cv = std::copysign(std::fabs(value), cv);
            last = PropagatePersist(*child, cv, dim);
        }
    }
    return last;
}

void CalcNodePersists(Bnet_bn& net) {
    const int D = net.numdimensions > 0 ? net.numdimensions : 0;
    if (D == 0) return;
    BndList_bn nodes;
    for (Bnode_bn* node : net.nodes)
        if (node && !node->isDocnNode()) nodes.add(node);
    // 1. What each node states itself.
    for (Bnode_bn* node : nodes) EvalOwnPersists(*node);
    // 2. A delayed cycle through a node limits its persistence to the
    // cycle's length; a cycle without delay is an error that leaves it.
    for (int d = 0; d < D; ++d)
        for (Bnode_bn* node : nodes) {
            const double c = FastestDelayedCycle(node, d);
            // A length of zero is a cycle without delay, while infinity, tested below, means that
            // there is no delayed cycle through the node.
            if (c == 0) {
                const std::string suffix = DimSuffix(*node, d);
                newerr_hv(-2850, ">-node '%s' is in a directed cycle with no time delays%s", node->getName(),
                          suffix.c_str());
                continue;
            }
            if (!(c < InfinityDbl_hv)) continue;
            NeedPersistArray(*node, D);
            // Stored as negative so that the next step can still lower it: a cycle of length 4
            // gives -4, and a parent with 3 turns that into -3.
            node->persist[d] = -c;
        }
    // 3. Pass values down, in the net's order.
    for (int d = 0; d < D; ++d)
        for (Bnode_bn* node : nodes)
            if (node->persist && node->persist[d] != NegInfinityDbl_hv)
                PropagatePersist(*node, node->persist[d], d);
    // 4. Magnitudes.
    for (Bnode_bn* node : nodes) FinishPersists(*node);
}

double NodePersist(const Bnode_bn& node, int dim) {
    // Without an array or such a dimension there is no limit, which callers see as infinity.
    if (!node.persist || dim < 0 || dim >= Dims(node)) return InfinityDbl_hv;
    const double p = node.persist[dim];
    // The magnitude is taken so that a value still in its provisional form reads the same as a
    // finished one.
    return p >= InfinityDbl_hv || p != p ? InfinityDbl_hv : std::fabs(p);
}

double NodeLinkDelay(const Bnode_bn& node, int j, int dim) {
    const int D = Dims(node);
    // A missing array or an index out of range reads as no delay.
    if (!node.delays || dim < 0 || dim >= D || j < 0 || j >= node.preds.num()) return 0;
    return node.delays[(size_t)j * D + dim];
}

int persist_longer(const Bnode_bn* a, const Bnode_bn* b, int dim) {
    const double pa = NodePersist(*a, dim), pb = NodePersist(*b, dim);
    // A node without a limit counts as infinite, so it compares as longer than one with a finite
    // persistence, and two such nodes as equal.
    return pa < pb ? -1 : pb < pa ? 1 : 0;
}

void NullifyDelayDimn(Bnode_bn& node, int dim) {
    const int D = Dims(node);
    const int n = node.preds.num();
    if (dim < 0 || dim >= D) return;
    if (node.delays) {
        bool any = false;
        for (int j = 0; j < n; ++j) node.delays[(size_t)j * D + dim] = 0;
        // The array goes once no dimension holds a delay. For two parents and two dimensions, {1,
        // 0, 2, 0} becomes all zero when dimension 0 is cleared, and is freed.
        for (int i = 0; i < n * D; ++i) any = any || node.delays[i] != 0;
        if (!any) {
            delete[] node.delays;
            node.delays = nullptr;
        }
    }
    if (node.delayeqns) {
        bool any = false;
        for (int j = 0; j < n; ++j) {
            // The node owns its expressions, so each is deleted before its pointer is cleared; the
            // array of pointers is released separately.
            delete node.delayeqns[(size_t)j * D + dim];
            node.delayeqns[(size_t)j * D + dim] = nullptr;
        }
        for (int i = 0; i < n * D; ++i) any = any || node.delayeqns[i];
        if (!any) {
            delete[] node.delayeqns;
            node.delayeqns = nullptr;
        }
    }
}

void NullifyPersistDimn(Bnode_bn& node, int dim) {
    const int D = Dims(node);
    if (dim < 0 || dim >= D) return;
    if (node.persist) {
        node.persist[dim] = 0;
        bool any = false;
        // An entry of infinity counts as nonzero here, so it keeps the array alive.
        for (int d = 0; d < D; ++d) any = any || node.persist[d] != 0;
        if (!any) {
            delete[] node.persist;
            node.persist = nullptr;
        }
    }
    if (node.persisteqns) {
        // Deleting a null pointer does nothing, so a dimension without an equation needs no test.
        delete node.persisteqns[dim];
        node.persisteqns[dim] = nullptr;
        bool any = false;
        for (int d = 0; d < D; ++d) any = any || node.persisteqns[d];
        if (!any) {
            delete[] node.persisteqns;
            node.persisteqns = nullptr;
        }
    }
}

void GetNodesExpiredAfterTime(BndList_bn& list, Bnet_bn& net, int dim, double time) {
    for (Bnode_bn* node : net.nodes) {
        if (!node || node->isDocnNode()) continue;
        const double p = NodePersist(*node, dim);
        // Nodes without a limit do not expire, whatever the time.
        if (p >= InfinityDbl_hv) continue;
        // A node without a defined position in this dimension is taken to start at 0.
        double pos = 0;
        if (node->position && dim >= 0 && dim < Dims(*node) && node->position[dim] != UndefDbl_hv)
            pos = node->position[dim];
        // The end point is included: a node at position 2 with a persistence of 3 is listed from
        // time 5 on.
        if (pos + p <= time) list.add(node);
    }
}

// ---- Value sequences ---------------------------------------------------------------------

namespace {
Bnode_bn* NoSuchSlotMarker() {
    // The address of this static differs from that of any real node. It is for comparison and must
    // not be dereferenced as a node.
    static char marker[1];
    return reinterpret_cast<Bnode_bn*>(marker);
}
}  // namespace

Bnode_bn* const NoSuchSlot_bn = NoSuchSlotMarker();

long long ValSeq_bn::slotOf(double t) const {
    // Without a positive width there is a single slot, 0, for all times from start on.
    if (!(width > 0)) return t - start < 0 ? -1 : 0;
    // With start 10 and width 5, time 17 falls in slot 1 and time 9 gives -1.
    const double s = std::floor((t - start) / width);
    if (s != s) return -1;
    // The range checks come before the cast, because converting a double that does not fit is
    // undefined. The cap of INT_MAX is what the asserts of the setters refuse.
    if (s >= (double)INT_MAX) return INT_MAX;
    if (s < 0) return -1;
    return (long long)s;
}

void ValSeq_bn::getVal(double t, double* value) const {
    const long long s = slotOf(t);
    *value = s >= 0 && s < numslots && s < vals.num() ? vals[(int)s] : UndefDbl_hv;
}

void ValSeq_bn::setVal(double t, double value) {
    const long long s = slotOf(t);
    ASSERT_hv(s >= 0 && s < INT_MAX && "index >= 0");
    const int i = (int)s;
    // Takes the share of a replaced value out of the totals first. Putting 5 in place of 3 changes
    // sum by 2 and sumsq by -9 + 25 = 16.
    if (i < vals.num() && i < numslots && vals[i] != UndefDbl_hv) {
        sum -= vals[i];
        sumsq -= vals[i] * vals[i];
    }
    while (vals.num() <= i) vals.add(UndefDbl_hv);
    vals[i] = value;
    // Writing to an earlier slot does not shorten the sequence.
    if (numslots < i + 1) numslots = i + 1;
    sum += value;
    sumsq += value * value;
}

Bnode_bn* GetValseqNode(const ValSeq_bn& seq, double t) {
    // Null stands for a time before the start, NoSuchSlot_bn for one past the end. A slot inside
    // the sequence can also give null, where SetValseqNode filled a gap.
    const long long s = seq.slotOf(t);
    if (s < 0) return nullptr;
    // Both limits are needed: setVal can raise numslots without adding nodes.
    if (s >= seq.numslots || s >= seq.nodes.num()) return NoSuchSlot_bn;
    return seq.nodes[(int)s];
}

void SetValseqNode(ValSeq_bn& seq, double t, Bnode_bn* node) {
    const long long s = seq.slotOf(t);
    ASSERT_hv(s >= 0 && s < INT_MAX && "index >= 0");
    const int i = (int)s;
    while (seq.nodes.num() <= i) seq.nodes.add(nullptr);
    seq.nodes[i] = node;
    seq.numslots = i + 1;
}

// ---- Registration ------------------------------------------------------------------------

namespace {
void CalcAllDelaysAndPersists(Bnet_bn& net) {
    if (net.numdimensions <= 0) return;
    // Delays come first because the persistence step works with the lengths of delayed cycles.
    EvalDelayEqns(net);
    CalcNodePersists(net);
}
}  // namespace

void InitLinkDelays(bool start) {
    // Passing false clears both hooks, which detaches these evaluators from the editing layer.
    EvalDelayEqnsHook_bn = start ? &EvalDelayEqnsOfNode : nullptr;
    CalcDelaysPersistsHook_bn = start ? &CalcAllDelaysAndPersists : nullptr;
}

namespace {
// The evaluators serve from the moment the library is loaded: the editing
// layer's hooks are plain pointers, set before any net can exist.
struct RegisterLinkDelays {
    RegisterLinkDelays() { InitLinkDelays(true); }
} RegisterLinkDelaysAtLoad;
}  // namespace
