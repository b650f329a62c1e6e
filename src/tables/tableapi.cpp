// The table functions of the interface: a node's CPT, function tables (as
// states or real values) and experience table.  Every change goes through the
// node's table setters, which record undo and note the change on the net.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "tables/tablealloc.h"
#include "model/undo.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/inferhooks.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// Parent states null while the node has parents.
void NeedStates(const Bnode_bn* node, const int* states, int level) {
    if (level >= 2 && !states && node->preds.num() > 0)
        APIArgError_hv(-5112, "NULL passed for the vector of parent states for >-node '%s'", node->getName());
}

// Parent states index the tables directly, so they are range-checked at
// every level (one pass over the parents).
void CheckConfig(const Bnode_bn* node, const int* states, int level, bool allowEvery) {
    (void)level;
    if (states && node->preds.num() > 0)
        ThrowIfError(APICheck_nodestates(states, node->preds, false, false, allowEvery, node));
}

// The cells of the node's table: one row of its states per configuration of
// its parents.  A node whose table would pass the largest table the library
// makes can have no table at all (its counts and indexes would pass the int
// range); it is refused here, before any count or index is formed.
void CheckTableSpace(const Bnode_bn* node) {
    const double configs = NumProductBig(node->preds);
    const int m = node->getNumStates();
    const double cells = configs * (m > 0 ? m : 1);
    if (configs > (double)MaxTableEntries_bn || cells > (double)MaxTableEntries_bn)
        APIArgError_hv(-5855,
                       "can't work with the tables of >-Bnode '%s', because its %d parents have %.0f configurations, "
                       "so its tables would have %.0f cells, more than a table can hold",
                       node->getName(), node->preds.num(), configs, cells);
}

int ConfigIndex(const Bnode_bn* node, const int* states) {
    return states && node->preds.num() > 0 ? MultiArrIndexBN_bn(states, node->preds) : 0;
}

// The CPT in probability form with its scale factor folded in.
void PlainCPT(Reln_bn& rel) {
    if (!rel.probs_norm) rel.normalize_();
    PotTable_bn& t = *rel.probs;
    if (t.factor != 1 && t.data) {
        for (int i = 0; i < t.numEntries; ++i) t.data[i] = (float)(t.data[i] * t.factor);
        t.factor = 1;
    }
}

const float* CPTRow(Bnode_bn* node, const int* states) {
    PlainCPT(node->rel);
    return node->rel.probs->data + (size_t)ConfigIndex(node, states) * node->getNumStates();
}

void SetProbsWhole(Bnode_bn* node, const float* probs) {
    if (!probs) {
        ThrowIfError(node->clearTables());
        return;
    }
    const long long n = (long long)NumProduct(node->preds) * node->getNumStates();
    float* copy = NewFloatTableMayFail(n);
    if (!copy) {
        newerr_hv(-2183, "to make full %d dimensional table", node->preds.num() + 1);
        return;
    }
    std::memcpy(copy, probs, sizeof(float) * (size_t)n);
    // A refused table stays ours to free.
    rept_hv* r = node->setProbsTable(copy, true, REGULAR_CHECK);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) delete[] copy;
    ThrowIfError(r);
}

// One row; a node without a CPT first gets one built from its function table,
// or one of undefined entries.
void SetProbsRow(Bnode_bn* node, const int* states, const float* probs) {
    ThrowIfError(node->setProbsEntry2(states, probs, true, REGULAR_CHECK));
}

void SetProbsW(Bnode_bn* node, const int* states, const float* probs, int level) {
    const int m = node->getNumStates();
    if (level >= 2 && m <= 0)
        APIArgError_hv(-5504, "can't set probability array for >-Bnode '%s' because it is not discrete or discretized",
                       node->getName());
    if (!states) {
        SetProbsWhole(node, probs);
        return;
    }
    CheckConfig(node, states, level, true);
    if (level >= 2 && !probs) APIArgError_hv(-5113, "NULL passed for probability vector");
    if (level >= 3) APICheck_belvec_hv(probs, m);
    SetProbsRow(node, states, probs);
}

// Null when the node has no CPT and none can be built.
const float* GetProbsW(Bnode_bn* node, const int* states) {
    Reln_bn& rel = node->rel;
    if (!rel.hasCPT()) {
        if (!(rel.determin || (rel.determinv && node->var.hasLevels()))) return nullptr;
        ThrowIfError(rel.makeProbsFromDetermin_());
    }
    if (!states) {
        PlainCPT(rel);
        return rel.probs->data;
    }
    return CPTRow(node, states);
}

// The state written as a CPT row: its 0/1 vector; undefined is a row of
// undefined floats, impossible a row of zeros (a negative state never
// indexes the 0/1 vectors).
void SetFuncStateRow(Bnode_bn* node, const int* states, int state) {
    const int m = node->getNumStates();
    std::vector<float> other;
    const float* vec;
    if (state >= 0) vec = GetConstDeterminBelvec_hv(state, m);
    else {
        other.assign((size_t)m, state == IMPOSS_STATE ? 0.0f : UndefFloat_hv);
        vec = other.data();
    }
    ThrowIfError(node->setProbsEntry(states, vec, true, NO_CHECK));
}

// The discrete path of the function setters.
void SetFuncStateW(Bnode_bn* node, const int* states, int state) {
    Reln_bn& rel = node->rel;
    if (!rel.determin && rel.hasCPT()) {
        SetFuncStateRow(node, states, state);
        return;
    }
    if (!rel.determin) {
        const int n = NumProduct(node->preds);
        int* fresh = NewIntTableMayFail(n);
        if (!fresh) ThrowRept(Fail_rept_hv);
        for (int i = 0; i < n; ++i) fresh[i] = UNDEF_STATE;
        rept_hv* r = node->setDeterminTable(fresh, NO_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) delete[] fresh;
        ThrowIfError(r);
    }
    if (!rel.hasCPT()) {
        ThrowIfError(node->setDeterminEntry(states, state, REGULAR_CHECK));
        return;
    }
    // A node with both tables (a CPT row was set beside the function table):
    // the CPT is what inference and GetNodeProbs_bn read, so its rows follow
    // the function's entry, the two writes forming one undo step.  (A whole
    // new function table, as a recorded wildcard write makes, replaces the
    // CPT instead.)
    Bnet_bn* net = node->net;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 4214);
    ThrowIfError(node->setDeterminEntry(states, state, REGULAR_CHECK));
    if (rel.hasCPT()) SetFuncStateRow(node, states, state);
}

void CheckFuncState(Bnode_bn* node, const int* states, int state, int level) {
    NeedStates(node, states, level);
    CheckConfig(node, states, level, true);
    const int m = node->getNumStates();
    if (level >= 2 && m <= 0)
        APIArgError_hv(-5606, "can't use this function on >-Bnode '%s', because that >-node is continuous and has not yet been discretized",
                       node->getName());
    if (level >= 2 && state != UNDEF_STATE && (state < 0 || state >= m))
        APIArgError_hv(-5508, "argument 'state' is %d, but it should be between 0 and %d inclusive, because >-node '%s' is discrete with %d states",
                       state, m - 1, node->getName(), m);
}

void SetFuncRealW(Bnode_bn* node, const int* states, double value, int level) {
    NeedStates(node, states, level);
    CheckConfig(node, states, level, true);
    // The library's own infinity and undefined value are finite; a NaN or a
    // true infinity from the host would poison every sum over the table, and
    // the float table can't tell it from the library's own marks.
    if (!std::isfinite(value))
        APIArgError_hv(-5856, "argument 'value' passed for >-Bnode '%s' is %g, but it must be a finite number (use "
                              "GetInfinityDbl_hv or GetUndefDbl_hv for an unbounded or missing value)",
                       node->getName(), value);
    if (level >= 2 && node->var.discrete != CONTINUOUS_VAR && !node->var.hasLevels())
        APIArgError_hv(-5607, "can't use this function on >-Bnode '%s', because that >-node is discrete and has no output levels defined",
                       node->getName());
    if (node->var.isDiscrete()) {
        const int state = node->var.toStateFromRealChecked(value);
        if (state < 0 && state != IMPOSS_STATE) return;  // the reason is reported already
        SetFuncStateW(node, states, state);
        return;
    }
    if (!node->rel.determinv) {
        const int n = NumProduct(node->preds);
        float* fresh = NewFloatTableMayFail(n);
        if (!fresh) ThrowRept(NoMem_rept_hv);
        for (int i = 0; i < n; ++i) fresh[i] = UndefFloat_hv;
        rept_hv* r = node->setRealTable(fresh, NO_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) delete[] fresh;
        ThrowIfError(r);
    }
    // Stored as the float table holds doubles: the special values become
    // their float marks, and values past the float range are clipped.
    ThrowIfError(node->setRealEntry(states, (double)ToFloatClip_hv(value), REGULAR_CHECK));
}

double LevelOf(const Bnode_bn* node, int state) {
    if (state < 0 || state >= node->getNumStates() || !node->var.levels) return UndefDbl_hv;
    return node->var.levels[state];
}

// A real table entry as the host passed it: the float marks of the library's
// infinities and of the impossible value go back to their doubles.
double FromFloatMark(float v) {
    if (v == InfinityFloat_hv) return InfinityDbl_hv;
    if (v == NegInfinityFloat_hv) return NegInfinityDbl_hv;
    if (v == ImpossFloat_hv) return ImpossDbl_hv;
    if (v == UndefFloat_hv) return UndefDbl_hv;
    return v;
}

// A compiled decision net fills its policies with its first update after
// compiling: reading a decision's function table brings the net up to date
// first, as a belief query does, and fails with the update's reason rather
// than answer "undecided".
void FillPolicy(Bnode_bn* node) {
    if (node->kind != DECISION_NODE || !node->net || !InferHooks.fillPolicies) return;
    ThrowIfError(InferHooks.fillPolicies(node->net));
}

double GetFuncRealW(Bnode_bn* node, const int* states, bool& found) {
    Reln_bn& rel = node->rel;
    found = true;
    const int c = ConfigIndex(node, states);
    if (rel.determinv && rel.determinv[c] != UndefFloat_hv) return FromFloatMark(rel.determinv[c]);
    if (node->var.isDiscrete() && node->var.hasLevels()) {
        double v = UndefDbl_hv;
        if (rel.determin) v = LevelOf(node, rel.determin[c]);
        if (v == UndefDbl_hv && rel.hasCPT()) {
            const float* row = CPTRow(node, states);
            if (IsDeterminBelvec_hv(row, node->getNumStates()))
                v = LevelOf(node, GetStateFromBelvec(row, node->getNumStates()));
        }
        if (rel.determin || v != UndefDbl_hv) return v;
    }
    found = rel.determinv != nullptr;
    return UndefDbl_hv;
}

// step: whether the state came from any table.
int GetFuncStateW(Bnode_bn* node, const int* states, bool& found) {
    Reln_bn& rel = node->rel;
    const int c = ConfigIndex(node, states);
    found = true;
    if (rel.determin && rel.determin[c] != UNDEF_STATE) return rel.determin[c];
    if (rel.determinv) {
        const float v = rel.determinv[c];
        if (v == ImpossFloat_hv) return IMPOSS_STATE;
        const int s = node->var.levels ? node->var.toStateFromReal(v) : BAD_STATE;
        if (s >= 0) return s;
    }
    if (rel.hasCPT()) return GetStateFromBelvec(CPTRow(node, states), node->getNumStates());
    found = rel.determin != nullptr || rel.determinv != nullptr;
    return UNDEF_STATE;
}

void SetExperW(Bnode_bn* node, const int* states, double experience, int level) {
    NeedStates(node, states, level);
    CheckConfig(node, states, level, true);
    if (level >= 2 && ((experience < 0 && experience != -1) || std::isnan(experience)))
        APIArgError_hv(-5506, "argument 'experience' passed for >-Bnode '%s', is negative (%g)", node->getName(), experience);
    // The experience table holds floats: an infinite experience, or one past
    // the float range (which would become infinite), is refused.
    if (!(experience <= FLT_MAX))
        APIArgError_hv(-5857, "argument 'experience' passed for >-Bnode '%s' is %g, but it must be finite and at most %g",
                       node->getName(), experience, (double)FLT_MAX);
    if (!node->rel.numcases) {
        const int n = NumProduct(node->preds);
        float* fresh = NewFloatTableMayFail(n);
        if (!fresh)
            ThrowRept(newerr_hv(-5507, "to create >-expertable for >-Bnode '%s' (%lld bytes)", node->getName(),
                                4LL * n));
        for (int i = 0; i < n; ++i) fresh[i] = -1;
        rept_hv* r = node->setExperTable(fresh, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) delete[] fresh;
        ThrowIfError(r);
    }
    ThrowIfError(node->setExperEntry(states, experience, REGULAR_CHECK));
}

// The experience entry of a configuration, or null.
const float* ExperEntry(Bnode_bn* node, const int* states) {
    Reln_bn& rel = node->rel;
    if (rel.hasCPT() && !rel.probs_norm) rel.normalize_();
    if (!rel.numcases) return nullptr;
    const float* e = rel.numcases + ConfigIndex(node, states);
    return *e == -1 ? nullptr : e;
}

enum WhichTable { WT_CPT, WT_EXPER, WT_STATE, WT_REAL, WT_NONE };

WhichTable LookupTable(const char* word) {
    static const char* const words[4] = {"cpt", "exper", "function.state", "function"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(word, words[i]) == 0) return (WhichTable)i;
    return WT_NONE;
}

thread_local int StateCell_TLS;
thread_local float RealCell_TLS;

void SetTableW(Bnode_bn* node, const char* whichArg, const int* states, int sizeStates, const float* table,
               int sizeTable) {
    const int level = APICheckLevel_hv();
    APIText_hv which(whichArg, -5182, "in argument 'which_table', ");
    APICheckNodeFrom2_hv(node, level);
    OneUndoStep step(node->net);
    CheckTableSpace(node);
    if (level >= 2 && !which.get()) APIArgError_hv(-5287, "argument 'which_table' is NULL");
    if (!which.get()) return;
    const WhichTable wt = LookupTable(which);
    if (wt == WT_NONE) {
        if (level >= 2)
            APIArgError_hv(-5280, "argument 'which_table' must be one of \"cpt\", \"exper\", \"function.state\" or \"function\", but it is \"%.100s\"",
                           which.get());
        return;
    }
    const int m = node->getNumStates();
    if (level >= 2) {
        if (wt != WT_REAL && m <= 0)
            APIArgError_hv(-5275, "can't set %s table for >-Bnode '%s' because it is not discrete or discretized",
                           which.get(), node->getName());
        if (!states && sizeStates != 0)
            APIArgError_hv(-5276, "argument 'parent_states' is NULL, so 'size_parent_states' should be 0, but it is %d",
                           sizeStates);
        if (states && sizeStates != node->preds.num())
            APIArgError_hv(-5277, "size_parent_states is %d, but it should be the number of parents of >-Bnode '%s', which is %d",
                           sizeStates, node->getName(), node->preds.num());
    }
    switch (wt) {
    case WT_CPT:
        if (states) {
            CheckConfig(node, states, level, true);
            if (level >= 2 && !table) APIArgError_hv(-5113, "NULL passed for probability vector");
            if (level >= 2 && sizeTable != m)
                APIArgError_hv(-5278, "argument 'size_table' is %d, but it should be the number of states of >-Bnode '%s', which is %d",
                               sizeTable, node->getName(), m);
            if (level >= 3) APICheck_belvec_hv(table, m);
            SetProbsRow(node, states, table);
        } else {
            const long long full = (long long)NumProduct(node->preds) * m;
            if (table && level >= 2 && sizeTable != full)
                APIArgError_hv(-5279, "argument 'size_table' is %d, but since 'parent_states' is NULL, it should be the full size of the table of >-Bnode '%s', which is %lld",
                               sizeTable, node->getName(), full);
            SetProbsWhole(node, table);
        }
        return;
    case WT_STATE: {
        const int state = table ? *reinterpret_cast<const int*>(table) : UNDEF_STATE;
        CheckFuncState(node, states, state, level);
        SetFuncStateW(node, states, state);
        return;
    }
    case WT_REAL:
        SetFuncRealW(node, states, table ? table[0] : UndefDbl_hv, level);
        return;
    case WT_EXPER:
        SetExperW(node, states, table ? table[0] : -1, level);
        return;
    default:
        return;
    }
}

const void* GetTableW(Bnode_bn* node, const char* whichArg, const int* states) {
    const int level = APICheckLevel_hv();
    APIText_hv which(whichArg, -5182, "in argument 'which_table', ");
    APICheckNodeFrom2_hv(node, level);
    CheckTableSpace(node);
    if (level >= 2 && !which.get()) APIArgError_hv(-5285, "argument 'which_table' is NULL");
    if (!which.get()) return nullptr;
    const WhichTable wt = LookupTable(which);
    if (wt == WT_NONE) {
        if (level >= 2)
            APIArgError_hv(-5286, "argument 'which_table' must be one of \"cpt\", \"exper\", \"function.state\" or \"function\", but it is \"%.100s\"",
                           which.get());
        return nullptr;
    }
    if (wt == WT_CPT) {
        CheckConfig(node, states, level, false);
        return GetProbsW(node, states);
    }
    NeedStates(node, states, level);
    CheckConfig(node, states, level, false);
    if (wt == WT_STATE || wt == WT_REAL) FillPolicy(node);
    Reln_bn& rel = node->rel;
    const int c = ConfigIndex(node, states);
    switch (wt) {
    case WT_EXPER:
        return ExperEntry(node, states);
    case WT_STATE: {
        if (rel.determin) return rel.determin + c;
        if (rel.determinv) {
            const float v = rel.determinv[c];
            int s = v == ImpossFloat_hv ? IMPOSS_STATE : (node->var.levels ? node->var.toStateFromReal(v) : BAD_STATE);
            StateCell_TLS = s >= 0 || s == IMPOSS_STATE ? s : UNDEF_STATE;
            return &StateCell_TLS;
        }
        if (rel.hasCPT()) {
            StateCell_TLS = GetStateFromBelvec(CPTRow(node, states), node->getNumStates());
            return &StateCell_TLS;
        }
        return nullptr;
    }
    case WT_REAL: {
        if (rel.determinv) return rel.determinv + c;
        if (!(node->var.isDiscrete() && node->var.hasLevels())) return nullptr;
        if (rel.determin) {
            const double v = LevelOf(node, rel.determin[c]);
            RealCell_TLS = v == UndefDbl_hv ? UndefFloat_hv : (float)v;
            return &RealCell_TLS;
        }
        if (rel.hasCPT()) {
            const float* row = CPTRow(node, states);
            if (IsDeterminBelvec_hv(row, node->getNumStates())) {
                RealCell_TLS = (float)LevelOf(node, GetStateFromBelvec(row, node->getNumStates()));
                return &RealCell_TLS;
            }
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

}  // namespace

JOVIRA_API void SetNodeProbs_bn(node_bn* node, const int* parent_states, const float* probs) {
    APIFrameVoid_hv("SetNodeProbs_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        OneUndoStep step(node->net);
        SetProbsW(node, parent_states, probs, level);
    });
}

// A failure gives NULL with its error, as for a node without a table: a
// vector of zeros would pass for a table's entries with a host that does
// not poll for errors.
JOVIRA_API const float* GetNodeProbs_bn(node_bn* node, const int* parent_states) {
    return APIFrame_hv<const float*>("GetNodeProbs_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, nullptr,
                                     [&]() -> const float* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        CheckConfig(node, parent_states, level, false);
        return GetProbsW(node, parent_states);
    });
}

JOVIRA_API void SetNodeExperience_bn(node_bn* node, const int* parent_states, double experience) {
    APIFrameVoid_hv("SetNodeExperience_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        OneUndoStep step(node->net);
        SetExperW(node, parent_states, experience, level);
    });
}

JOVIRA_API double GetNodeExperience_bn(node_bn* node, const int* parent_states) {
    return APIFrame_hv<double>("GetNodeExperience_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv,
                               [&]() -> double {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        NeedStates(node, parent_states, level);
        CheckConfig(node, parent_states, level, false);
        const float* e = ExperEntry(node, parent_states);
        return e ? (double)*e : UndefDbl_hv;
    });
}

JOVIRA_API void SetNodeFuncState_bn(node_bn* node, const int* parent_states, int state) {
    APIFrameVoid_hv("SetNodeFuncState_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        CheckFuncState(node, parent_states, state, level);
        OneUndoStep step(node->net);
        SetFuncStateW(node, parent_states, state);
    });
}

JOVIRA_API int GetNodeFuncState_bn(node_bn* node, const int* parent_states) {
    return APIFrame_hv<int>("GetNodeFuncState_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UNDEF_STATE,
                            [&]() -> int {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        NeedStates(node, parent_states, level);
        CheckConfig(node, parent_states, level, false);
        FillPolicy(node);
        bool found = false;
        return GetFuncStateW(node, parent_states, found);
    });
}

JOVIRA_API void SetNodeFuncReal_bn(node_bn* node, const int* parent_states, double value) {
    APIFrameVoid_hv("SetNodeFuncReal_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        OneUndoStep step(node->net);
        SetFuncRealW(node, parent_states, value, level);
    });
}

JOVIRA_API double GetNodeFuncReal_bn(node_bn* node, const int* parent_states) {
    return APIFrame_hv<double>("GetNodeFuncReal_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, UndefDbl_hv,
                               [&]() -> double {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        CheckTableSpace(node);
        NeedStates(node, parent_states, level);
        CheckConfig(node, parent_states, level, false);
        FillPolicy(node);
        bool found = false;
        return GetFuncRealW(node, parent_states, found);
    });
}

JOVIRA_API void SetNodeTable_bn(node_bn* node, const char* which_table, const int* parent_states,
                                int size_parent_states, const float* table, int size_table) {
    APIFrameVoid_hv("SetNodeTable_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        SetTableW(node, which_table, parent_states, size_parent_states, table, size_table);
    });
}

JOVIRA_API const void* GetNodeTable_bn(node_bn* node, const char* which_table, const int* parent_states) {
    return APIFrame_hv<const void*>("GetNodeTable_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, nullptr,
                                    [&]() -> const void* { return GetTableW(node, which_table, parent_states); });
}

JOVIRA_API void DeleteNodeTables_bn(node_bn* node) {
    APIFrameVoid_hv("DeleteNodeTables_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        OneUndoStep step(node->net);
        ThrowIfError(node->clearTables());
    });
}

JOVIRA_API bool IsNodeDeterministic_bn(const node_bn* node) {
    return APIFrame_hv<bool>("IsNodeDeterministic_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, false,
                             [&]() -> bool {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // The query settles the cached chance kind; the frame holds the node.
        return const_cast<Bnode_bn*>(node)->rel.isDetermin();
    });
}

JOVIRA_API bool HasNodeTable_bn(const node_bn* node, bool* complete) {
    // A failure answers "no table", so not a complete one either.
    bool whole = false;
    const bool has = APIFrame_hv<bool>("HasNodeTable_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, false,
                                       [&]() -> bool {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        const bool found = node->rel.hasMainTable();
        whole = found && node->rel.isTableAllPresent();
        return found;
    });
    if (complete) *complete = whole;
    return has;
}
