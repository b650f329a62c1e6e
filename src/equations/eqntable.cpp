// Building tables from equations (see eqntable.h).
#include "equations/eqntable.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "equations/builtins.h"
#include "equations/eqnprog.h"
#include "model/exprn.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/nodeeval.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/dagorder.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

bool Expand_var_bounds_if_required_during_eqn_to_table_pref = true;
int Equations_can_generate_CPTs_with_impossible_conditions_pref = 0;

namespace {

// Defaults of the interactive command's two questions, for the process.
int SamplesPerCellAnswer = 10;
bool SampUncAnswer = false;

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

std::string MesgOf(const rept_hv* r) { return r && r->mesg ? std::string(r->mesg) : std::string(); }

constexpr double MAX_TABLE_BYTES = 8e9;
constexpr int ARGS_ON_STACK = 20;
// A CPT row whose largest cell is below this is scaled in double before it
// is stored as floats (2^-60, far above the float range's bottom, so that
// even the row's small cells keep their precision).
constexpr double SMALL_ROW_TOP = 0x1p-60;
// A discrete node's row with a value below this is looked at again in
// logarithms (values this small have lost digits to the double's range).
constexpr double TINY_STATE_VALUE = 1e-290;
// The value a cell above 0 keeps however small: the least positive double,
// which a float table stores as its least positive float.
const double LEAST_VALUE = std::numeric_limits<double>::denorm_min();

enum TargetEN { TARGET_CPT, TARGET_STATES, TARGET_REALS };

// Switches a net's redrawing and automatic updating off for a conversion,
// restoring both on every way out.
class BatchSettings {
public:
    explicit BatchSettings(Bnet_bn* net) : net_(net), autoUpdate_(net) {
        if (net_ && net_->displayUpdateLevel != 0) {
            saved_ = net_->displayUpdateLevel;
            net_->displayUpdateLevel = 0;
        }
    }
    ~BatchSettings() {
        if (net_ && saved_ != 0) net_->displayUpdateLevel = saved_;
    }
    BatchSettings(const BatchSettings&) = delete;
    BatchSettings& operator=(const BatchSettings&) = delete;

private:
    Bnet_bn* net_;
    int saved_ = 0;
    AutoUpdateSuspension autoUpdate_;
};

// What a conversion puts back when it fails: a copy of the node's tables
// and levels taken before it began.  When the net records undo, one record
// keeps the tables as they were, so that one undo takes the conversion
// back; the conversion itself records nothing more, except thresholds it
// stretches (recorded as usual, so that undo narrows them again).
class TablesKept {
public:
    explicit TablesKept(Bnode_bn& node) : node_(node) {
        Reln_bn& rel = node.rel;
        kept_.init_(&node.preds, &node.preds_self);
        kept_.copyFrom_(rel);
        kept_.complete = rel.complete;
        kept_.ExperBase = rel.ExperBase;
        kept_.EqnDirty = rel.EqnDirty;
        const int nl = node.var.levels ? node.var.numLevels() : 0;
        if (nl > 0) levels_.assign(node.var.levels, node.var.levels + nl);
        nodeWho_ = node.docn.whochanged;
        nodeWhen_ = node.docn.whenchanged;
        if (node.net) {
            netWho_ = node.net->docn.whochanged;
            netWhen_ = node.net->docn.whenchanged;
        }
        if (node.net && node.net->undoer.records()) {
            undos_ = &node.net->undoer;
            UndoRec_hv* before = undos_->undos.newest();
            KeepRelnTables(node, 3120);
            if (undos_->undos.newest() != before) rec_ = undos_->undos.newest();
            wasRecording_ = undos_->setUndoingXXX(false);
        }
    }
    ~TablesKept() {
        if (undos_) undos_->setUndoingXXX(wasRecording_);
        kept_.clear_();
    }
    TablesKept(const TablesKept&) = delete;
    TablesKept& operator=(const TablesKept&) = delete;
    // Recording as it was, for an edit that must be undoable (a stretched
    // threshold), and paused again.
    void resumeRecording() {
        if (undos_) undos_->setUndoingXXX(wasRecording_);
    }
    void pauseRecording() {
        if (undos_) undos_->setUndoingXXX(false);
    }
    // The tables and levels as they were, and no record of the attempt.
    void restore() {
        if (rec_) {
            UndoList& list = undos_->undos;
            while (!list.empty() && list.newest() != rec_) {
                UndoRec_hv* r = list.pop();
                r->undo();
                DeleteUndoRec(r);
            }
            if (list.newest() == rec_) DeleteUndoRec(list.pop());
            rec_ = nullptr;
        }
        Varbl_bn& var = node_.var;
        const int nl = var.levels ? var.numLevels() : 0;
        if (!levels_.empty() && nl == (int)levels_.size() &&
            !std::equal(levels_.begin(), levels_.end(), var.levels))
            var.setLevels(levels_.data(), nl);
        char* text = node_.rel.eqntext;
        node_.rel.swapTables(kept_);
        node_.rel.eqntext = text;
        node_.adjustForRelnChange(true, false);
        // A failed conversion changed nothing, so it leaves no change
        // stamp either (setting the tables stamped the node and the net).
        node_.docn.whochanged = nodeWho_;
        node_.docn.whenchanged = nodeWhen_;
        if (node_.net) {
            node_.net->docn.whochanged = netWho_;
            node_.net->docn.whenchanged = netWhen_;
        }
    }

private:
    Bnode_bn& node_;
    Reln_bn kept_;
    std::vector<double> levels_;
    NetUndos_bn* undos_ = nullptr;
    UndoRec_hv* rec_ = nullptr;
    bool wasRecording_ = false;
    const char* nodeWho_ = nullptr;
    const char* netWho_ = nullptr;
    int64_t nodeWhen_ = 0, netWhen_ = 0;
};

// The generator a conversion draws from: the net's, else its environment's
// default one.
RandGen_hv* GeneratorOf(Bnet_bn* net) {
    if (net && net->randGen) return net->randGen;
    Enviro_hv* env = net && net->env ? net->env : CurEnv_hv;
    return env ? env->randGen : nullptr;
}

// Rows of a CPT whose entries are all zero become uniform; how many did.
int MakeZeroRowsUniform(float* data, long long rows, int n) {
    int changed = 0;
    for (long long r = 0; r < rows; ++r) {
        float* row = data + r * n;
        bool zero = true;
        for (int i = 0; i < n && zero; ++i) zero = row[i] == 0;
        if (!zero) continue;
        for (int i = 0; i < n; ++i) row[i] = 1.0f / (float)n;
        ++changed;
    }
    return changed;
}

bool HasZeroRow(const float* data, long long rows, int n) {
    for (long long r = 0; r < rows; ++r) {
        bool zero = true;
        for (int i = 0; i < n && zero; ++i) zero = data[r * n + i] == 0;
        if (zero) return true;
    }
    return false;
}

// The parents' states of a row as text ("A=a1,B=b0").
std::string ConditionText(const Bnode_bn& node, const int* states) {
    char buf[1000];
    buf[0] = 0;
    PredStatesToStr(node, states, buf, (int)sizeof buf);
    return buf;
}

// One conversion: its inputs, its target and the walk over the rows.
class Converter {
public:
    Converter(Bnode_bn& node, int samplesPerCell, bool sampUnc, RandGen_hv& gen)
        : node_(node), rel_(node.rel), eqn_(node.rel.eqncompiled), sampUnc_(sampUnc), asked_(samplesPerCell),
          gen_(gen) {}

    rept_hv* run(int sampDims, bool clearFirst);
    TablesKept* kept_ = nullptr;

private:
    rept_hv* prepare(int sampDims);
    // Fills the cells; null when all went well, else the failing report
    // (the plain failure report when the specific error is already made).
    rept_hv* walk();
    // The walk of a state function table over discrete parents, with the
    // body compiled (the parents' state counts given).
    rept_hv* walkStates(const std::vector<int>& counts);
    rept_hv* determinCell(long long row, int sample, bool& rowDone);
    // The equation's body at the current arguments, as EvalProbEqn gives it.
    rept_hv* evalBody(double& out);
    rept_hv* chanceCell(long long row, bool& rowDone, int sample);
    // Adds a sample's cells (sample_) to the row's sums (cells_), or adds
    // nothing and answers false when a cell would then pass the largest
    // count a table entry holds.
    bool addSample(long long row);
    // Stores the row's cells (cells_), scaled in double first when they
    // fall below the float range; with `add`, what the table's row held is
    // added to them first.
    void storeRow(long long row, bool add);
    // Ends the conversion: the failing report (tables not yet put back),
    // or null.
    rept_hv* finish();
    rept_hv* failure(rept_hv* caught);

    Bnode_bn& node_;
    Reln_bn& rel_;
    const ProbFunc_hv* eqn_;
    std::unique_ptr<ProbFunc_hv> owned_;
    bool sampUnc_;
    int asked_;
    RandGen_hv& gen_;

    TargetEN target_ = TARGET_CPT;
    int S_ = 0;
    int np_ = 0;
    int samples_ = 1;
    int sampDims_ = 0;
    long long rows_ = 1;
    bool byIntegral_ = false;
    bool noisyMax_ = false;
    int ownSlot_ = -1;
    int nargs_ = 0;
    const EqnConx_hv* cx_ = nullptr;
    double* args_ = nullptr;
    std::vector<int> slots_;     // argument slot of each parent, -1 when none
    std::vector<int> states_;    // the row's parent states
    std::vector<double> row_;    // a row's interval probabilities
    std::vector<double> ends_;   // room for a row's interval ends and one more row, as the rows by integral take them
    std::vector<double> cells_;  // a row's cells before they are stored (sampled rows: their sums)
    std::vector<double> sample_; // one sample's cells of a sampled row
    double realSum_ = 0;         // a real function table row's sum over its samples
    // The cells of a sample are sample_[i] e^sampleScale_, and the row's sums
    // cells_[i] e^cellsScale_: both 0 unless the values lie below the double
    // range, where they are proportions kept in a scale of their own.
    double sampleScale_ = 0;
    double cellsScale_ = 0;
    int failedState_ = -1;       // the state being computed when a cell failed
    rept_hv* errorsBefore_ = nullptr;   // the newest error pending when the walk began
    // The body compiled once for the walk (when its shape allows), with the
    // parts that depend only on outer parents kept between rows.
    EqnProgram_hv prog_;
    bool useProg_ = false;
};

rept_hv* Converter::prepare(int sampDims) {
    // A private copy of the compiled equation: stretching a threshold drops
    // the node's compiled form while the walk still evaluates it.
    owned_.reset(DupProbfunc(rel_.eqncompiled));
    eqn_ = owned_.get();
    if (!eqn_) return Fail_rept_hv;
    sampDims_ = sampDims;
    np_ = node_.preds.num();
    S_ = node_.getNumStates();
    const double P = NumProductBig(node_.preds);
    const bool det = eqn_->deterministic;
    if (!det) target_ = TARGET_CPT;
    else if (!node_.var.isDiscrete() && (asked_ == 1 || S_ == 0 || node_.kind == UTILITY_NODE)) target_ = TARGET_REALS;
    else if (node_.kind == UTILITY_NODE) target_ = TARGET_REALS;
    else if (sampDims > 0) target_ = TARGET_CPT;
    else target_ = TARGET_STATES;
    const double bytes = target_ == TARGET_CPT ? P * (double)S_ * 4 : P * 4;
    if (bytes > MAX_TABLE_BYTES)
        return newerr_hv(-3811, "cannot create table for >- node %s because the table would be too large",
                         node_.getName());
    if (CurrentAPIFuncName && bytes > MaxMemoryLimit)
        return newerr_mem_hv(-3812, bytes, "to build table for >-node '%s' (see >-LimitMemoryUsage_hv)",
                             node_.getName());
    rows_ = (long long)P;
    samples_ = sampDims > 0 ? asked_ : 1;
    switch (target_) {
        case TARGET_REALS: {
            if (!rel_.determinv) {
                float* t = rel_.newDeterminvTable(12);
                if (!t) return NoMem_rept_hv;
                rel_.setRealTable(t);
            }
            if (samples_ > 1)
                for (long long i = 0; i < rows_; ++i) rel_.determinv[i] = 0;
            rel_.chance = DETERMIN_TYPE;
            break;
        }
        case TARGET_STATES: rel_.makeDeterminTable(12); break;
        case TARGET_CPT: {
            BndList_bn one;
            one.add(&node_);
            StartReviseCPTs(one, sampUnc_ ? FILL_BASE_EXPERIENCE : FILL_ZEROS);
            if (one.num() == 0 || !rel_.probs || !rel_.probs->data)
                return newerr_hv(-2284,
                                 "can't build >-CPTable from equation for >-node %s, because can't form/revise its "
                                 ">-CPTable",
                                 node_.getName());
            break;
        }
    }
    // Where each input goes among the arguments.
    nargs_ = eqn_->func ? eqn_->func->formals.count : 0;
    const int* order = rel_.argorder;
    slots_.assign((size_t)np_, -1);
    for (int i = 0; i < np_; ++i) {
        const int a = order ? order[i] : i;
        slots_[(size_t)i] = a >= 0 && a < nargs_ ? a : -1;
    }
    ownSlot_ = order ? order[np_] : np_;
    if (ownSlot_ >= nargs_) ownSlot_ = -1;
    byIntegral_ = !det && CanEvalByIntegral(node_, eqn_);
    row_.assign((size_t)(S_ > 0 ? S_ : 1), 0.0);
    ends_.assign((size_t)(S_ > 0 ? 2 * S_ + 1 : 1), 0.0);
    cells_.assign((size_t)(S_ > 0 ? S_ : 1), 0.0);
    sample_.assign((size_t)(S_ > 0 ? S_ : 1), 0.0);
    const exprn_hv* body = eqn_->func && eqn_->func->bodyIsTree ? eqn_->func->body.tree : nullptr;
    noisyMax_ = body && body->isFuncExpr() &&
                static_cast<const exprnf_hv*>(body)->func == NoisyMaxTableDist_eqnfunc;
    Bnet_bn* net = node_.net;
    if (net) RegisterConstNodes(*net);
    cx_ = net && net->eqncontext ? net->eqncontext : GlobalEqnContext_hv;
    // The body compiled for the cells that evaluate it.  A discrete
    // parent's argument changes only when the walk's odometer reaches it, so
    // its level is its position; continuous parents (sampled) and the node's
    // own value change with every evaluation.
    useProg_ = false;
    if (body && (det || !byIntegral_ || noisyMax_)) {
        const int innermost = det && samples_ == 1 ? np_ - 1 : np_;
        std::vector<int> levels((size_t)(nargs_ > 0 ? nargs_ : 1), innermost);
        for (int i = 0; i < np_; ++i)
            if (slots_[(size_t)i] >= 0 && node_.preds[i]->var.isDiscrete()) levels[(size_t)slots_[(size_t)i]] = i;
        useProg_ = prog_.compile(body, levels.data(), nargs_, innermost);
    }
    return Okay_rept_hv;
}

rept_hv* Converter::evalBody(double& out) {
    double v = 0;
    // The compiled body gives the tree's value unless a bad value or a
    // negative probability arises: those cells are computed by the tree
    // evaluator again, for its reports.
    if (useProg_ && prog_.evaluate(args_, v) && (eqn_->deterministic || !(v < 0) || v == (double)ImpossFloat_hv)) {
        out = v;
        return nullptr;
    }
    return EvalProbEqn(out, eqn_, args_, cx_);
}

rept_hv* Converter::determinCell(long long row, int sample, bool& rowDone) {
    double value = BadDbl_hv;
    rept_hv* r = evalBody(value);
    if (IsError(r)) return r;
    if (value == UndefDbl_hv || value == BadDbl_hv || std::isnan(value)) return Fail_rept_hv;
    if (target_ == TARGET_REALS) {
        // A value beyond the thresholds of a continuous node stretches them,
        // as it does when the node's states are computed: a function table
        // holds no value its thresholds do not cover.  With stretching off
        // the value is refused.
        if (!node_.var.isDiscrete() && node_.var.levels && S_ > 0) {
            if (kept_) kept_->resumeRecording();
            const int state = node_.var.toStateFromRealModify(
                value, Expand_var_bounds_if_required_during_eqn_to_table_pref ? OUTBOUNDS_STRETCH_NOTE : OUTBOUNDS_ERROR);
            if (kept_) kept_->pauseRecording();
            if (state < 0) return Fail_rept_hv;
        }
        if (samples_ == 1) rel_.determinv[row] = ToFloatClip_hv(value);
        else realSum_ += value;
        return nullptr;
    }
    int state;
    if (value >= 0 && value < S_ && value == (double)(int)value && node_.var.isDiscrete()) {
        // A whole state index, the common case, needs no rounding.
        state = (int)value;
    } else if (node_.var.isDiscrete()) {
        const char* numbered = node_.var.levels ? "" : " without state-numbers";
        const int rounded = RoundToIntClipped_hv(value);
        if (!eqf_hv((double)rounded, value, 1e-5)) {
            newerr_hv(-2558, "value for >-node '%s' is %g, but it should be an integer, since this is a >-discrete >-node%s",
                      node_.getName(), value, numbered);
            return Fail_rept_hv;
        }
        if (rounded < 0) {
            newerr_hv(-2022,
                      "value for >-node '%s' is %d, which is not a valid state index, because it is negative (and this "
                      ">-node is >-discrete%s)",
                      node_.getName(), rounded, numbered);
            return Fail_rept_hv;
        }
        if (rounded >= S_) {
            newerr_hv(-2024,
                      "value for >-node '%s' is %d, which is greater than its highest allowed state %d (they start at "
                      "0), since this >-node is >-discrete%s",
                      node_.getName(), rounded, S_ - 1, numbered);
            return Fail_rept_hv;
        }
        state = rounded;
    } else {
        if (kept_) kept_->resumeRecording();
        state = node_.var.toStateFromRealModify(
            value, Expand_var_bounds_if_required_during_eqn_to_table_pref ? OUTBOUNDS_STRETCH_NOTE : OUTBOUNDS_ERROR);
        if (kept_) kept_->pauseRecording();
        if (state < 0) return Fail_rept_hv;
    }
    if (target_ == TARGET_STATES) {
        rel_.determin[row] = state;
        return nullptr;
    }
    // One more case in the state's cell of the row's sums.
    const double was = (double)rel_.probs->data[row * S_ + state] * rel_.probs->factor;
    if (was + (cells_[(size_t)state] + 1) <= (double)LargestCount_bn) {
        cells_[(size_t)state] += 1;
    } else {
        newwarn_hv(-2851, "only doing %d samples (instead of %d) for a table row of node %s, because otherwise would overflow",
                   sample, samples_, node_.getName());
        rowDone = true;
    }
    return nullptr;
}

rept_hv* Converter::chanceCell(long long row, bool& rowDone, int sample) {
    const double* lv = node_.var.levels;
    const bool discrete = node_.var.isDiscrete();
    // A whole row is its one sample; a sampled row sums its samples.
    double* cells = sampDims_ == 0 ? cells_.data() : sample_.data();
    // A whole row from one pass over the thresholds, when it can be had.
    sampleScale_ = 0;
    const bool byRow = byIntegral_ && !noisyMax_ && !discrete && lv &&
                       EvalIntervalProbRow(row_.data(), eqn_, cx_, args_, lv, S_, ends_.data(), &sampleScale_);
    for (int i = 0; i < S_; ++i) {
        failedState_ = i;
        double p = UndefDbl_hv, width = 1;
        if (byIntegral_ && noisyMax_) {
            if (ownSlot_ >= 0) args_[ownSlot_] = i;
            rept_hv* r = evalBody(p);
            if (IsError(r)) return r;
        } else if (byRow) {
            p = row_[(size_t)i];
        } else if (byIntegral_) {
            double lo, hi;
            if (discrete) {
                // A discrete node has one level per state: the interval
                // around it holds the whole sums equal to it.
                const double v = lv ? lv[i] : (double)i;
                lo = v - 0.5;
                hi = v + 0.5;
            } else {
                lo = lv[i];
                hi = lv[i + 1];
            }
            EvalIntervalProbEqn(p, eqn_, cx_, args_, lo, hi);
        } else {
            if (ownSlot_ >= 0)
                args_[ownSlot_] = discrete ? (double)i : RandomSampleArray_hv(lv, i, S_, &width, gen_);
            rept_hv* r = evalBody(p);
            if (IsError(r)) return r;
            if (!discrete && ownSlot_ >= 0) {
                // Where the density was taken, and the interval's width, in
                // case the row is found again in logarithms.
                row_[(size_t)i] = args_[ownSlot_];
                ends_[(size_t)i] = width;
            }
        }
        if (p == (double)UndefFloat_hv || p == (double)ImpossFloat_hv || p == UndefDbl_hv || std::isnan(p))
            return Fail_rept_hv;
        if (!discrete) p *= width;
        cells[i] = p;
    }
    failedState_ = -1;
    if (!byIntegral_ && ownSlot_ >= 0) {
        // Values below the double range (a count's mass far from its mean, a
        // density far out) are found again in logarithms, at the same
        // points: a row of them keeps its proportions, and one beside
        // ordinary values stays possible.  A continuous row is found again
        // only where each point can stand for its interval's mass (finite
        // intervals, a density nearly flat across each); others stay zeros,
        // reported as sampling finding nothing.
        bool lost = false;
        for (int i = 0; i < S_ && !lost; ++i) lost = cells[i] < TINY_STATE_VALUE;
        if (lost && discrete)
            (void)EvalStateRowInLogs(cells, eqn_, cx_, args_, ownSlot_, S_, row_.data(), nullptr, nullptr,
                                     &sampleScale_);
        else if (lost)
            (void)EvalStateRowInLogs(cells, eqn_, cx_, args_, ownSlot_, S_, ends_.data() + S_, row_.data(),
                                     ends_.data(), &sampleScale_, lv);
    }
    if (sampDims_ > 0 && !addSample(row)) {
        newwarn_hv(-2852,
                   "only doing %d samples (instead of %d) for a cell (#%d) of node %s, because otherwise would overflow",
                   sample, samples_, (int)(row * S_), node_.getName());
        rowDone = true;
    }
    return nullptr;
}

bool Converter::addSample(long long row) {
    // The row's sums stay in double until the row is stored, so that a
    // sample's cells below the float range still count, and every cell
    // keeps its precision however many samples the row adds.
    if (sampleScale_ != 0 || cellsScale_ != 0) {
        // Values below the double range, as proportions in a scale: the
        // sums are kept in the larger of the two scales (no count can
        // overflow, each sample adding at most 1 a cell).
        bool sampleZero = true, cellsZero = true;
        for (int i = 0; i < S_; ++i) {
            sampleZero = sampleZero && sample_[(size_t)i] == 0;
            cellsZero = cellsZero && cells_[(size_t)i] == 0;
        }
        if (sampleZero) return true;
        if (cellsZero) {
            cells_ = sample_;
            cellsScale_ = sampleScale_;
            return true;
        }
        double own = 1, added = 1;
        if (sampleScale_ > cellsScale_) {
            own = std::exp(cellsScale_ - sampleScale_);
            cellsScale_ = sampleScale_;
        } else {
            added = std::exp(sampleScale_ - cellsScale_);
        }
        // A cell above 0 stays above 0, however small beside the others.
        auto kept = [](double v, double f) { return v > 0 ? std::max(v * f, LEAST_VALUE) : 0.0; };
        for (int i = 0; i < S_; ++i)
            cells_[(size_t)i] = kept(cells_[(size_t)i], own) + kept(sample_[(size_t)i], added);
        return true;
    }
    const float* was = rel_.probs->data + row * S_;
    const double factor = rel_.probs->factor;
    for (int i = 0; i < S_; ++i)
        if (!((double)was[i] * factor + (cells_[(size_t)i] + sample_[(size_t)i]) <= (double)LargestCount_bn))
            return false;
    for (int i = 0; i < S_; ++i) cells_[(size_t)i] += sample_[(size_t)i];
    return true;
}

void Converter::storeRow(long long row, bool add) {
    // The row goes to floats only after it is scaled in double: a row whose
    // masses all lie below the float range (a distribution far outside the
    // thresholds) would otherwise have each cell raised to the smallest
    // float and come out flat.  Such a row is divided by its total, so that
    // its largest cells keep their proportions; rows of ordinary size are
    // stored as the equation gave them.  A sampled row adds its sums to
    // what the row held (base experience, or the table it adds to), and is
    // scaled only when the whole of it is that small.
    const double factor = rel_.probs->factor;
    if (add) {
        const float* was = rel_.probs->data + row * S_;
        bool held = false;
        for (int i = 0; i < S_; ++i) held = held || was[i] != 0;
        if (held && cellsScale_ != 0) {
            // Sums below the double range beside counts the row held: they
            // add nothing but their possibility.
            for (int i = 0; i < S_; ++i) {
                const double v = cells_[(size_t)i];
                cells_[(size_t)i] = v > 0 ? std::max(std::exp(std::log(v) + cellsScale_), LEAST_VALUE) : 0;
            }
            cellsScale_ = 0;
        }
        for (int i = 0; i < S_; ++i) cells_[(size_t)i] += (double)was[i] * factor;
    }
    double top = 0, total = 0;
    for (int i = 0; i < S_; ++i) {
        const double p = cells_[(size_t)i];
        if (p >= (double)InfinityFloat_hv) {
            top = 1;   // an infinite cell: no scaling
            break;
        }
        if (p > 0) {
            top = std::max(top, p);
            total += p;
        }
    }
    const double scale = top > 0 && top < SMALL_ROW_TOP ? 1 / total : 1;
    float* out = rel_.probs->data + row * S_;
    for (int i = 0; i < S_; ++i) {
        double p = cells_[(size_t)i];
        if (p > 0 && p < (double)InfinityFloat_hv) p *= scale;
        const double stored =
            p < (double)MinRealFloat_hv || p >= (double)InfinityFloat_hv || factor == 0 ? p : p / factor;
        out[i] = ToFloatClip_hv(stored);
    }
}

rept_hv* Converter::walk() {
    double local[ARGS_ON_STACK];
    std::vector<double> heap;
    args_ = local;
    if (nargs_ > ARGS_ON_STACK) {
        heap.assign((size_t)nargs_, 0.0);
        args_ = heap.data();
    }
    for (int i = 0; i < nargs_ && i < ARGS_ON_STACK; ++i) args_[i] = 0;
    states_.assign((size_t)np_, 0);
    std::vector<const double*> levels((size_t)np_, nullptr);
    std::vector<int> counts((size_t)np_, 0);
    std::vector<char> continuous((size_t)np_, 0);
    for (int i = 0; i < np_; ++i) {
        const Bnode_bn* p = node_.preds[i];
        counts[(size_t)i] = p->getNumStates();
        levels[(size_t)i] = p->var.levels;
        continuous[(size_t)i] = !p->var.isDiscrete();
    }
    const bool det = eqn_->deterministic;
    const bool cpt = target_ == TARGET_CPT;
    if (det && useProg_ && target_ == TARGET_STATES && sampDims_ == 0 && np_ > 0 && node_.var.isDiscrete())
        return walkStates(counts);
    int changed = 0;   // the first parent whose state changed with the row
    for (long long row = 0; row < rows_; ++row) {
        // Discrete parents' arguments change only with the row, and only
        // from the first parent the odometer moved.
        for (int i = changed; i < np_; ++i)
            if (slots_[(size_t)i] >= 0 && !continuous[(size_t)i]) args_[slots_[(size_t)i]] = states_[(size_t)i];
        if (useProg_) prog_.refresh(row == 0 ? -1 : changed, args_);
        if (cpt) std::fill(cells_.begin(), cells_.end(), 0.0);
        cellsScale_ = 0;
        realSum_ = 0;
        bool rowDone = false;
        for (int s = 0; s < samples_ && !rowDone; ++s) {
            for (int i = 0; i < np_; ++i)
                if (slots_[(size_t)i] >= 0 && continuous[(size_t)i])
                    args_[slots_[(size_t)i]] = RandomSampleArray_hv(levels[(size_t)i], states_[(size_t)i],
                                                                    counts[(size_t)i], nullptr, gen_);
            rept_hv* r = det ? determinCell(row, s, rowDone) : chanceCell(row, rowDone, s);
            if (r) return r;
        }
        if (cpt) storeRow(row, sampDims_ > 0);
        else if (target_ == TARGET_REALS && samples_ > 1) rel_.determinv[row] = ToFloatClip_hv(realSum_ / samples_);
        // The odometer: the last parent fastest.
        for (int i = np_ - 1; i >= 0; --i) {
            changed = i;
            if (++states_[(size_t)i] < counts[(size_t)i]) break;
            states_[(size_t)i] = 0;
        }
    }
    return nullptr;
}

rept_hv* Converter::walkStates(const std::vector<int>& counts) {
    // The rows in runs over the last parent's states: the outer parents'
    // arguments and the kept parts of the body change only between runs,
    // and within a run a cell is one evaluation of the compiled body and a
    // store.  A value that is no whole state index takes the general cell,
    // which evaluates again (the body is pure) and makes the reports.
    const int last = np_ - 1;
    const int run = counts[(size_t)last];
    const int slot = slots_[(size_t)last];
    int* table = rel_.determin;
    const double top = S_;
    int changed = 0;
    for (long long row = 0; row < rows_; row += run) {
        for (int i = changed; i < last; ++i)
            if (slots_[(size_t)i] >= 0) args_[slots_[(size_t)i]] = states_[(size_t)i];
        prog_.refresh(row == 0 ? -1 : changed, args_);
        for (int k = 0; k < run; ++k) {
            if (slot >= 0) args_[slot] = k;
            double v;
            if (prog_.evaluate(args_, v) && v >= 0 && v < top && v == (double)(int)v) {
                table[row + k] = (int)v;
                continue;
            }
            states_[(size_t)last] = k;
            bool rowDone = false;
            if (rept_hv* r = determinCell(row + k, 0, rowDone)) return r;
        }
        states_[(size_t)last] = 0;
        // The odometer over the outer parents, the last of them fastest.
        changed = 0;
        for (int i = last - 1; i >= 0; --i) {
            changed = i;
            if (++states_[(size_t)i] < counts[(size_t)i]) break;
            states_[(size_t)i] = 0;
        }
    }
    return nullptr;
}

rept_hv* Converter::finish() {
    if (target_ == TARGET_CPT && !sampUnc_ && rel_.probs && rel_.probs->data && S_ > 0) {
        float* data = rel_.probs->data;
        int& answer = Equations_can_generate_CPTs_with_impossible_conditions_pref;
        bool uniform = false;
        if (sampDims_ > 0) {
            uniform = true;
        } else if (answer != 3 && HasZeroRow(data, rows_, S_)) {
            if (answer == 1 || np_ == 0) {
                uniform = true;
            } else {
                strin_hv* choice = AskChoice_hv(
                    -9109, 0, "Uniform,Always Uniform,Impossible,Always Impossible", "Always Uniform",
                    "In equation of >-node %s, there are parent settings (i.e. conditions) for which the equation "
                    "indicates only probabilities of zero for all the states of that >-node.  Do you want to give each "
                    "of those conditions a uniform distribution, or indicate each of those conditions are impossible",
                    node_.getName());
                const std::string picked = choice && choice->start ? std::string(choice->start, (size_t)choice->num())
                                                                    : std::string("Always Uniform");
                delete choice;
                if (picked == "Uniform") {
                    answer = 0;
                    uniform = true;
                } else if (picked == "Always Uniform") {
                    answer = 1;
                    uniform = true;
                } else if (picked == "Impossible") {
                    answer = 2;
                } else {
                    answer = 3;
                }
            }
        }
        if (uniform) {
            const char* why = sampDims_ > 0 ? "no nonzero probability was discovered by sampling"
                                            : "its equation specified zero for all its states";
            // A node without parents has one row: all zero, the equation
            // fails, and the caller puts the tables back as they were.
            if (np_ == 0 && HasZeroRow(data, rows_, S_))
                return newerr_hv(-3810,
                                 "In equation of >-node %s, %s, which is not allowed for a node with no parents. (Its "
                                 "tables were left as they were)",
                                 node_.getName(), why);
            const int changed = MakeZeroRowsUniform(data, rows_, S_);
            if (changed > 0) {
                Printf_hv("In equation of >-node %s, for %d out of %lld parent settings (i.e. conditions), %s, so "
                          "they were given uniform distributions\n",
                          node_.getName(), changed, rows_, why);
                // The host sees it too: a uniform row stands where the
                // equation gave none.
                newwarn_hv(-3809,
                           "In equation of >-node %s, for %d out of %lld parent settings (i.e. conditions), %s, so "
                           "they were given uniform distributions",
                           node_.getName(), changed, rows_, why);
            }
        }
    }
    BndList_bn one;
    one.add(&node_);
    if (target_ == TARGET_CPT) EndReviseCPTs(one);
    else EndChangeTables(one);
    rel_.EqnDirty = 0;
    rel_.chance = UNKNOWN_CHANCE;
    return nullptr;
}

rept_hv* Converter::failure(rept_hv* caught) {
    const bool plain = !caught || caught->isGeneric();
    std::string mesg = plain ? std::string() : MesgOf(caught);
    // The plain failure report stands for an error the evaluation made
    // before it (left pending): its message says what went wrong.
    if (plain)
        if (rept_hv* made = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1))
            if (made != errorsBefore_ && !made->isGeneric()) mesg = MesgOf(made);
    if (mesg.empty()) mesg = "the equation gave no value";
    std::string cond;
    if (np_ > 0) cond = "  >-cr-Condition was: " + ConditionText(node_, states_.data());
    if (!plain) caught->clear();
    if (eqn_->deterministic)
        return newerr_hv(-2352, "error evaluating equation of >-node '%s':  %s.%s", node_.getName(), mesg.c_str(),
                         cond.c_str());
    char buf[200];
    const char* label = statetostr1(failedState_ >= 0 ? failedState_ : 0, &node_.var, buf);
    return newerr_hv(-2353, "error evaluating equation for state %s of >-node '%s':  %s.%s", label ? label : "",
                     node_.getName(), mesg.c_str(), cond.c_str());
}

rept_hv* Converter::run(int sampDims, bool clearFirst) {
    // One undo step: the tables kept, and any threshold stretched.
    Bnet_bn* net = node_.net;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 3120);
    TablesKept kept(node_);
    kept_ = &kept;
    // A failed attempt leaves no empty group behind.
    auto dropGroup = [&] {
        undo_BnetGroup* g = group.group();
        if (g && net->undoer.undos.newest() == g) DeleteUndoRec(net->undoer.undos.pop());
    };
    try {
        if (clearFirst) node_.clearTables();
        rept_hv* r = prepare(sampDims);
        if (IsError(r) || r == NoMem_rept_hv) {
            kept.restore();
            dropGroup();
            return r;
        }
        errorsBefore_ = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        rept_hv* failed = walk();
        if (failed) {
            rept_hv* result = failure(failed);
            kept.restore();
            dropGroup();
            rel_.chance = UNKNOWN_CHANCE;
            return result;
        }
        if (rept_hv* refused = finish()) {
            kept.restore();
            dropGroup();
            rel_.chance = UNKNOWN_CHANCE;
            return refused;
        }
        return Okay_rept_hv;
    } catch (...) {
        kept.restore();
        dropGroup();
        throw;
    }
}

}  // namespace

// ---- One node ----------------------------------------------------------------------------

rept_hv* GetEqnSampDimns(Bnode_bn& node, int& count) {
    int n = 0;
    for (Bnode_bn* p : node.preds) {
        if (!p || p->var.isDiscrete()) continue;
        if (p->getNumStates() <= 0 || !p->var.levels)
            return newerr_hv(-2020,
                             "can't convert equation to table for >-node '%s' because it has a parent >-node (%s) with no "
                             "discretization intervals set (it needs them because it is continuous)",
                             node.getName(), p->getName());
        ++n;
    }
    const ProbFunc_hv* eqn = node.rel.eqncompiled;
    if (!node.var.isDiscrete() && eqn && !eqn->deterministic && !CanEvalByIntegral(node, eqn)) {
        if (node.getNumStates() <= 0 || !node.var.levels)
            return newerr_hv(-2313,
                             "can't convert equation to table for >-node '%s' because it has no discretization "
                             "intervals set (it needs them because it is continuous and nondeterministic)",
                             node.getName());
        ++n;
    }
    count = n;
    return Okay_rept_hv;
}

rept_hv* EqnToTable(Bnode_bn& node, int samplesPerCell, bool sampUnc, bool clearFirst, RandGen_hv* gen) {
    rept_hv* r = node.rel.compileEqn();
    int dims = 0;
    if (!IsError(r)) r = GetEqnSampDimns(node, dims);
    if (IsError(r)) {
        if (!r->isGeneric()) r->displayIfHavent(NO_HALT, false);
        return r;
    }
    if (!node.rel.eqncompiled) return Fail_rept_hv;
    if (!gen) gen = GeneratorOf(node.net);
    if (!gen) return Fail_rept_hv;
    // A continuous chance node by integral needs its thresholds.
    if (!node.rel.eqncompiled->deterministic && !node.var.isDiscrete() &&
        (node.getNumStates() <= 0 || !node.var.levels))
        return newerr_hv(-2313,
                         "can't convert equation to table for >-node '%s' because it has no discretization intervals "
                         "set (it needs them because it is continuous and nondeterministic)",
                         node.getName());
    BatchSettings settings(node.net);
    Converter conv(node, samplesPerCell < 1 ? 1 : samplesPerCell, sampUnc, *gen);
    return conv.run(dims, clearFirst);
}

// ---- Lists -------------------------------------------------------------------------------

rept_hv* EqnsToTables(const BndList_bn& nodes, int samplesPerCell, bool sampUnc, bool clearFirst, RandGen_hv* gen) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    BndList_bn sorted;
    SortDagOrder(sorted, nodes);
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 3120);
    rept_hv* last = Okay_rept_hv;
    for (Bnode_bn* nd : sorted) {
        if (!nd) continue;
        if (rex_hv == -4) break;
        last = EqnToTable(*nd, samplesPerCell, sampUnc, clearFirst, gen);
        if (IsError(last)) break;
    }
    return last;
}

void EqnsToTablesQuery(BndList_bn& nodes, bool onlyOutOfDate) {
    if (onlyOutOfDate) {
        int kept = 0;
        for (int i = 0; i < nodes.num(); ++i)
            if (nodes[i] && nodes[i]->rel.EqnDirty) nodes[kept++] = nodes[i];
        nodes.N = kept;
    }
    rept_hv* r = RefreshEqns(nodes);
    if (r && r->isInCategory(USER_HALTED_COND)) ThrowRept(r);
    GetNodesWithEqns(nodes, nodes, false, true);
    if (nodes.num() == 0) return;
    RandGen_hv* gen = GeneratorOf(nodes[0]->net);
    bool sampled = false;
    for (Bnode_bn* nd : nodes) {
        int dims = 0;
        rept_hv* e = GetEqnSampDimns(*nd, dims);
        if (IsError(e)) ThrowRept(e);
        sampled = sampled || dims > 0;
    }
    int samples = 1;
    if (sampled) {
        int value = SamplesPerCellAnswer;
        if (AskInteger_hv(value, nullptr, 1, 2147483647, false, "Enter number of samples per cell:"))
            ThrowRept(Abort_rept_hv);
        SamplesPerCellAnswer = value;
        samples = value;
        SampUncAnswer = AskYesOrNoCancelThrowsC(-9023, 0, SampUncAnswer ? 1 : 0,
                                                "Include uncertainty due to the sampling process?");
    }
    (void)EqnsToTables(nodes, samples, SampUncAnswer, true, gen);
}

// ---- The exported functions' worker ------------------------------------------------------

rept_hv* EquationToTable_ibn(Bnode_bn* node, int numSamples, bool sampUnc, bool addToExisting, RandGen_hv* gen) {
    if (!node || node->kind == CONSTANT_NODE || !node->rel.eqntext || !node->rel.eqntext[0]) return NoReq_rept_hv;
    rept_hv* r = RefreshEqn(*node);
    if (IsError(r)) return r;
    if (!gen) gen = GeneratorOf(node->net);
    return EqnToTable(*node, numSamples, sampUnc, !addToExisting, gen);
}
