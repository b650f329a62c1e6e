// Drawing node values from equations (see eqnsample.h).
#include "equations/eqnsample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "equations/maximiser.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/nodeeval.h"
#include "model/condtext.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"

namespace {

// An entry whose blocks are intervals between thresholds; any other entry's
// blocks are its states.
bool IsContinuousEntry(const Bnode_bn* nd) {
    // The type has to be tested as well as the thresholds, because a discrete variable can have
    // levels too, holding one value per state.
    return !nd->var.isDiscrete() && nd->var.levels && nd->getNumStates() > 0;
}

// The generator of the bound building: the net's own, else the
// environment's default (not the one the draw was given, so that building
// bounds does not shift the caller's sequence of draws).
RandGen_hv* BoundsGen(const Bnode_bn& node) {
    if (node.net && node.net->randGen) return node.net->randGen;
    Enviro_hv* env = node.net && node.net->env ? node.net->env : CurEnv_hv;
    return env ? env->randGen : nullptr;
}

// An end of a range that can't be drawn from uniformly: the library's
// infinities, and the IEEE ones.
bool IsInfinite(double x) { return IsInfinity_hv(x) || std::isnan(x); }

// Rejections in a row after which the user is asked (or the draw fails).
constexpr int MAX_REJECTIONS = 1001;

// The density of the node's equation at a point given in input order.
struct Density {
    // The values come in list order, parents first and the node last, while the equation takes its
    // arguments in an order of its own; order maps between the two.
    const ProbFunc_hv* eqn;
    const int* order;
    int count;
    const EqnConx_hv* context;
    vec_hv<double> scratch;

    double at(const double* values) {
        const double* args = ReorderArgs_hv(values, order, count, scratch);
        // If the evaluation leaves p unset, the caller sees ImpossFloat_hv and skips the point.
        double p = ImpossFloat_hv;
        EvalProbEqn(p, eqn, args, context);
        return p;
    }
};

// The running sums of one row of `bound`, from interval `from` on.
void FillCumRow(ProbBound& pb, const Bnode_bn& node, int64_t row, int from) {
    // Each sum adds the area width times bound: thresholds 0, 1, 3 with bounds 2 and 0.5 give sums
    // 2 and 3. Sums before from are kept, so after a change to one bound only the rest of the row
    // is redone.
    const int S = pb.numStates;
    const double* th = node.var.levels;
    float* bounds = pb.bounds + row * S;
    float* cums = pb.cums + row * S;
    double sum = from > 0 ? cums[from - 1] : 0;
    for (int i = from; i < S; ++i) {
        // An interval where no density was found adds nothing, so its sum equals the one before
        // it.
        if (bounds[i] != ImpossFloat_hv) sum += (th[i + 1] - th[i]) * (double)bounds[i];
        cums[i] = ToFloatClip_hv(sum);
    }
}

// Works out the node's bounds: the density at every corner raises the
// blocks that touch it; a search inside each block raises it further.
// -3 with a report on failure (the node then has no bounds).
int BuildBounds(Bnode_bn& node, RandGen_hv& gen) {
    // The row arithmetic used here and in the draw needs the node last in preds_self and its
    // interval varying fastest: entry row * S + i is interval i for one combination of parent
    // blocks.
    const BndList_bn& list = node.preds_self;
    const int n = list.num();
    for (const Bnode_bn* nd : list)
        if (!nd || nd->getNumStates() <= 0) {
            newerr_hv(-2119, ">-node '%s' must have discretization intervals for this operation",
                      nd ? nd->getName() : "");
            return -3;
        }
    const int S = node.getNumStates();
    const double* th = node.var.levels;
    // The sums multiply bounds by interval widths, so both ends of the range have to be finite.
    if (S <= 0 || !th || IsInfinite(th[0]) || IsInfinite(th[S])) {
        newerr_hv(-2118, "can't simulate an equation with a range that goes to infinity (>-node '%s')",
                  node.getName());
        return -3;
    }
    const ProbFunc_hv* eqn = node.rel.getEqnCompiled();
    if (!eqn) {
        newerr_hv(-3641, "don't have valid equation for >-node '%s'", node.getName());
        return -3;
    }
    // The product is formed in a double so that it cannot wrap before the comparison with INT_MAX:
    // ten nodes of ten states give 1e10, which skips the allocation and ends in the memory report
    // below.
    double blocks = 1;
    for (const Bnode_bn* nd : list) blocks *= nd->getNumStates();
    // Until release hands the structure to the node, each early return frees it through the
    // deleter.
    std::unique_ptr<ProbBound, void (*)(ProbBound*)> pb(new ProbBound, DeleteProbBound_hv);
    pb->numStates = S;
    if (blocks <= INT_MAX) {
        pb->numBlocks = (int64_t)blocks;
        pb->bounds = NewArrayBig_hv((int)blocks, ImpossFloat_hv);
        if (pb->bounds) pb->cums = (float*)xmallocf_hv((long long)blocks * (long long)sizeof(float));
    }
    if (!pb->bounds || !pb->cums) {
        // Eight bytes per block: a float for the bound and a float for the running sum.
        newerr_mem_hv(-2451, blocks * 8, "to make probability sampling structure");
        return -3;
    }

    EqnConx_hv* cx = GlobalEqnContext_hv;
    if (node.net) {
        RegisterConstNodes(*node.net);
        if (node.net->eqncontext) cx = node.net->eqncontext;
    }
    Density density{eqn, node.rel.argorder, n, cx, {}};
    std::vector<double> values((size_t)n);
    std::vector<int> lowBlock((size_t)n), highBlock((size_t)n), block((size_t)n);

    // Corner pass.
    std::vector<int> corner = NewCornerStates(list, values.data());
    do {
        const double p = density.at(values.data());
        // In a do loop, continue goes on to the loop condition, so the next corner is still
        // reached. The negated test drops NaN along with negative densities.
        if (p == ImpossFloat_hv || !(p >= 0)) continue;
        const float pf = ToFloatClip_hv(p);
        // A corner inside the range touches two intervals of each continuous entry, so with two
        // such entries one density can raise four blocks.
        AdjacentBlocks(corner.data(), list, lowBlock.data(), highBlock.data());
        block = lowBlock;
        do {
            float& b = pb->bounds[MultiArrIndexBN_bn(block.data(), list)];
            if (b == ImpossFloat_hv || pf > b) b = pf;
        } while (!NextMulti_hv(block.data(), lowBlock.data(), highBlock.data(), n));
    } while (!NextCorner(corner.data(), values.data(), list));

    // Maximiser pass: a simplex search inside each block's box, from the
    // corners or from a random point where the density is positive; the
    // bound becomes 1.1 times the best value found when that is larger.
    RandGen_hv* mgen = BoundsGen(node);
    // Only when neither the net nor the environment has a generator does the search use up numbers
    // from the caller's sequence.
    if (!mgen) mgen = &gen;
    PMfuncData pm;
    pm.context = cx;
    pm.eqn = eqn;
    pm.order = node.rel.argorder;
    pm.count = n;
    double** simplex = nullptr;
    double* y = nullptr;
    AllocAmoeba_hv(simplex, y, n);
    // Holds references to the two pointers, so the work arrays are freed however the function is
    // left.
    struct Freer {
        double**& p;
        double*& y;
        int n;
        ~Freer() { FreeAmoeba_hv(p, y, n); }
    } freer{simplex, y, n};
    std::vector<double> lo((size_t)n), hi((size_t)n);
    std::vector<int> box = NewBlockStates(list, lo.data(), hi.data());
    do {
        int nfunc = 0;
        // A block for which no starting simplex is found keeps the bound of its corners.
        if (Prepare2Amoeba_hv(lo.data(), hi.data(), n, PMfunc, 50, nfunc, simplex, y, &pm, *mgen) != 0) continue;
        MaximizeFuncAmoeba_hv(simplex, y, n, 0.1, PMfunc, lo.data(), hi.data(), 200, nfunc, &pm);
        if (!(y[0] > 0)) continue;
        // With a corner bound of 0.5 and a best value of 0.48, the bound becomes 0.528. It remains
        // an estimate, since the search may miss a peak; the draw raises a bound that proves too
        // low.
        const float raised = ToFloatClip_hv(1.1 * y[0]);
        float& b = pb->bounds[MultiArrIndexBN_bn(box.data(), list)];
        if (b == ImpossFloat_hv || raised > b) b = raised;
    } while (!NextBlock(box.data(), lo.data(), hi.data(), list));

    // Cumulative rows.
    for (int64_t row = 0; row < pb->numBlocks / S; ++row) FillCumRow(*pb, node, row, 0);
    node.probbound = pb.release();
    return 0;
}

}  // namespace

// Frees both arrays along with the structure, which owns them; null is accepted.
void DeleteProbBound_hv(ProbBound* bound) {
    if (!bound) return;
    xfree_hv(bound->bounds);
    xfree_hv(bound->cums);
    delete bound;
}

// ---- Odometers -----------------------------------------------------------------------

std::vector<int> NewCornerStates(const BndList_bn& list, double* values) {
    // Sets values to the first corner and returns the matching indices, all 0; NextCorner needs
    // the two to stay in step.
    for (int i = 0; i < list.num(); ++i) values[i] = IsContinuousEntry(list[i]) ? list[i]->var.levels[0] : 0;
    return std::vector<int>((size_t)list.num(), 0);
}

// Advances like an odometer with the last entry fastest. Returns true once all combinations are
// used up, with everything back at the first corner.
bool NextCorner(int* corner, double* values, const BndList_bn& list) {
    for (int i = list.num() - 1; i >= 0; --i) {
        const Bnode_bn* nd = list[i];
        const bool cont = IsContinuousEntry(nd);
        // A continuous entry has one corner more than it has intervals: three intervals have
        // corners 0 to 3. Any other entry has one per state.
        const int last = cont ? nd->getNumStates() : nd->getNumStates() - 1;
        if (corner[i] < last) {
            ++corner[i];
            values[i] = cont ? nd->var.levels[corner[i]] : corner[i];
            return false;
        }
        corner[i] = 0;
        values[i] = cont ? nd->var.levels[0] : 0;
    }
    return true;
}

// For an entry that is not continuous low equals high, so the search box has no width there and
// the state stays fixed.
std::vector<int> NewBlockStates(const BndList_bn& list, double* low, double* high) {
    for (int i = 0; i < list.num(); ++i) {
        const bool cont = IsContinuousEntry(list[i]);
        low[i] = cont ? list[i]->var.levels[0] : 0;
        high[i] = cont ? list[i]->var.levels[1] : 0;
    }
    return std::vector<int>((size_t)list.num(), 0);
}

bool NextBlock(int* block, double* low, double* high, const BndList_bn& list) {
    for (int i = list.num() - 1; i >= 0; --i) {
        const Bnode_bn* nd = list[i];
        const bool cont = IsContinuousEntry(nd);
        // Wrapping to 0 means a carry into the entry before, and an entry with a single state
        // carries each time. As k stays below the number of states, the threshold at k + 1 exists.
        const int k = block[i] + 1 < nd->getNumStates() ? block[i] + 1 : 0;
        block[i] = k;
        low[i] = cont ? nd->var.levels[k] : k;
        high[i] = cont ? nd->var.levels[k + 1] : k;
        if (k != 0) return false;
    }
    return true;
}

// With three intervals, corner 0 touches block 0, corner 1 touches blocks 0 and 1, and corner 3
// touches only block 2. A state touches only itself.
void AdjacentBlocks(const int* corner, const BndList_bn& list, int* lowBlock, int* highBlock) {
    for (int i = 0; i < list.num(); ++i) {
        const int c = corner[i];
        if (!IsContinuousEntry(list[i]) || c == 0) {
            lowBlock[i] = highBlock[i] = c;
        } else if (c >= list[i]->getNumStates()) {
            lowBlock[i] = highBlock[i] = list[i]->getNumStates() - 1;
        } else {
            lowBlock[i] = c - 1;
            highBlock[i] = c;
        }
    }
}

// Each position runs from its low to its high, both included, with the last fastest. True means
// that current has wrapped back to low; with a count of 0 that happens at once, so a do loop
// around it runs once.
bool NextMulti_hv(int* current, const int* low, const int* high, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (current[i] < high[i]) {
            ++current[i];
            return false;
        }
        current[i] = low[i];
    }
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------

int RandomSamplePfunc(double& out, Bnode_bn& node, double* inputs, const EqnConx_hv* context, OutBoundsEN bounds,
                      RandGen_hv& gen) {
    // The inputs need one place more than there are parents: the last, inputs[np], is for the
    // node's own value and is overwritten by the draws below. The result is 0 with out set, -3
    // when bounds can't be built, -11 when a parent's value fits no state or there is nothing to
    // draw from, or the code of a failed evaluation.
    const ProbFunc_hv* eqn = node.rel.getEqnCompiled();
    ASSERT_hv(eqn && "a compiled equation to draw from");
    const int np = node.preds.num();
    const int n = np + 1;
    if (eqn->deterministic) {
        const int r = EvalEqnDeterminNode(out, node, inputs, context, bounds);
        if (r == 0 && node.var.isDiscrete() && node.var.levels) out = node.var.levels[(int)out];
        return r;
    }
    vec_hv<double> scratch;
    double* args = const_cast<double*>(ReorderArgs_hv(inputs, node.rel.argorder, n, scratch));
    // The node's own place among the equation's arguments. Each candidate value is written there,
    // so the parents' values need reordering only once.
    const int self = node.rel.argorder ? node.rel.argorder[np] : np;
    ASSERT_hv(self >= 0 && self < n);

    if (node.var.isDiscrete()) {
        const int S = node.getNumStates();
        std::vector<double> cum((size_t)(S > 0 ? S : 1));
        double sum = 0;
        for (int i = 0; i < S; ++i) {
            args[self] = i;
            double p = 0;
            const int r = EvalEqnChanceNode(p, node, inputs, args, i, context);
            if (r < 0) return r;
            // One state without a probability fails the whole draw; it is not counted as 0.
            if (p == ImpossFloat_hv) return -11;
            sum += p;
            cum[(size_t)i] = sum;
        }
        if (!(sum > 0)) return -11;
        // The sums are passed as they are, not scaled to 1, so the equation need not be
        // normalised, but their total has to be positive.
        const int st = RandomSampleCumvec_hv(cum.data(), S, gen);
        if (st < 0) return -11;
        out = st;
        inputs[np] = st;
        return 0;
    }

    // The bounds are built at the first draw and kept in the node for later ones. They fit only
    // the equation and thresholds they were built from.
    if (!node.probbound && BuildBounds(node, gen) < 0) return -3;
    ProbBound& pb = *node.probbound;
    const int S = pb.numStates;
    const double* th = node.var.levels;
    std::vector<int> states((size_t)(np > 0 ? np : 1));
    // A discrete parent's input is its state index; a continuous one's is a
    // real, which falls in one of its intervals.
    for (int i = 0; i < np; ++i) {
        Bnode_bn* p = node.preds[i];
        const double v = inputs[i];
        int st = -3;
        if (p->var.isDiscrete()) {
            // An index that is not whole, such as 2.5, or is out of range leaves st at -3 and
            // fails the draw below.
            if (v >= 0 && v < p->getNumStates() && v == std::floor(v)) st = (int)v;
        } else {
            st = p->var.toStateFromRealModify(v, OUTBOUNDS_QUIET);
        }
        if (st < 0 || st >= p->getNumStates()) return -11;
        states[(size_t)i] = st;
    }
    // The parents' states choose the row; a node without parents has just row 0.
    const int64_t row = np > 0 ? (int64_t)(unsigned)MultiArrIndexBN_bn(states.data(), node.preds) : 0;
    ASSERT_hv(row >= 0 && row < pb.numBlocks / S);
    float* bound = pb.bounds + row * S;
    const float* cums = pb.cums + row * S;
    // With no area in the row there is no interval to pick, so this has to be settled before the
    // loop.
    if (!(cums[S - 1] > 0)) return -11;
    int rejections = 0;
    for (;;) {
        // Rejection sampling: an interval is picked by its area under the bounds, then a point
        // evenly within it. Accepting the point with chance p / bound makes accepted points follow
        // the density; with a bound of 2 and p = 0.5, one in four is kept.
        const int st = RandomSampleCumvec_hv(cums, S, gen);
        ASSERT_hv(st >= 0 && st < S);
        const double x = NewRandomFloat_hv(th[st], th[st + 1], gen);
        // Rejected points are written here too, so after a failed draw inputs[np] holds the last
        // one tried.
        inputs[np] = x;
        args[self] = x;
        double p = 0;
        const int r = EvalEqnChanceNode(p, node, inputs, args, st, context);
        if (r < 0) return r;
        if (p == ImpossFloat_hv) return -11;
        // Sums before st do not depend on this bound and are left alone. cums points into the same
        // row, so the next pass of the loop already picks by the new areas.
        if (p > bound[st]) {
            // The bound was too low here: raise it, and the row's sums with it.
            bound[st] = ToFloatClip_hv(p);
            FillCumRow(pb, node, row, st);
        }
        if (NewRandomFrac_hv(gen) * bound[st] <= p) {
            out = x;
            return 0;
        }
        // The count restarts with each draw and each time the user chooses to continue.
        if (++rejections < MAX_REJECTIONS) continue;
        strin_hv text;
        PredValsToStr1(inputs, node, false, text);
        // When an API function name is set, the draw fails with a report instead of stopping to
        // ask a question.
        if (CurrentAPIFuncName) {
            newerr_hv(-2117,
                      "adjust discretization intervals or equation, because it is requiring an excessive number of "
                      "samples to find value of '%s' with input %s",
                      node.getName(), text.getCStr());
            return SAMPLE_TOO_MANY_REJECTIONS;
        }
        std::unique_ptr<strin_hv> answer(AskChoice_hv(
            -9092, 0, "Halt,Continue", "Halt",
            "perhaps you should halt operation, and adjust discretization intervals or equation, because it is "
            "requiring an excessive number of samples to find value of '%s' with input %s",
            node.getName(), text.getCStr()));
        // No answer counts as Halt; any other answer than Halt goes on drawing.
        if (!answer || std::string(answer->getCStr()) == "Halt") return SAMPLE_HALTED;
        rejections = 0;
    }
}
