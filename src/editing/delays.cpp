// Link delays and persistence (see delays.h).
#include "editing/delays.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/errors.h"
#include "editing/eqnhooks.h"
#include "foundation/numparse.h"
#include "model/exprn.h"
#include "model/netqueries.h"

namespace {

// A node of its own, never in a tree: only its address is used.  Its value
// equals nothing, so no rewrite takes it for a default delay or persistence.
exprnn_hv KeepMarker(std::numeric_limits<double>::quiet_NaN());

// Compares the address alone, so null is simply not the marker and the marker's NaN plays no part.
bool IsKeep(const exprn_hv* e) { return e == KeepExprn_bn; }

// The marker has static storage and must never be deleted, so it is only dropped from its slot.
// The slot is nulled either way, and a second pass over the array then finds nothing to free.
void DeleteEntry(exprn_hv*& e) {
    if (!IsKeep(e)) delete e;
    e = nullptr;
}

// Frees an array of n entries (markers skipped).
void FreeExprns(exprn_hv** arr, int n) {
    if (!arr) return;
    for (int i = 0; i < n; ++i) DeleteEntry(arr[i]);
    delete[] arr;
}

// Entries that mean the default (a delay of 0, an infinite persistence)
// become null; an array left with nothing is freed and null returned.
exprn_hv** CleanExprns(exprn_hv** arr, int n, bool persist) {
    if (persist) DeleteIfFullOfNullOrInfinity(&arr, n);
    else DeleteIfFullOfNullOrZero(&arr, n);
    // The helper got the address of arr and may have freed the array, so callers must go on with
    // the returned pointer and forget the one they passed.
    return arr;
}

// Whether installing `arr` (C columns) over `cur` (D columns) changes nothing.
bool SameExprns(exprn_hv* const* arr, exprn_hv* const* cur, int rows, int C, int D) {
    // With both arrays missing, the column counts do not matter. A single missing array is read
    // below as one full of null entries.
    if (!arr && !cur) return true;
    if (C != D) return false;
    for (int i = 0; i < rows * C; ++i) {
        const exprn_hv* a = arr ? arr[i] : nullptr;
        const exprn_hv* b = cur ? cur[i] : nullptr;
        // A marker asks for the current entry to stay, so it counts as equal whatever cur holds;
        // the pointer test also covers two nulls. After it, a null on one side only is a real
        // change.
        if (IsKeep(a) || a == b) continue;
        if (!a || !a->equals(b)) return false;
    }
    return true;
}

std::string Trim30(const char* text) {
    return std::string(text ? text : "");
}

}  // namespace

exprn_hv* const KeepExprn_bn = &KeepMarker;

// ---- The record ------------------------------------------------------------------------------

undo_BnodeDelays::undo_BnodeDelays(Bnode_bn& nd, bool persist_)
    : NodeUndoRec(persist_ ? CMD_NODE_PERSIST : CMD_NODE_DELAYS, nd), persist(persist_) {}

// Frees the arrays of whichever state the node does not hold. This needs rows * dims to be the
// size of eqns, which is why undo() exchanges dims together with the arrays.
undo_BnodeDelays::~undo_BnodeDelays() {
    delete[] values;
    FreeExprns(eqns, rows * dims);
}

// Running the record exchanges the two states, so a second run brings back the first. Values,
// expressions and dimension count must move together, because the count gives the layout of both
// arrays.
void undo_BnodeDelays::undo() {
    Bnode_bn& nd = *node;
    double*& myValues = persist ? nd.persist : nd.delays;
    exprn_hv**& myEqns = persist ? nd.persisteqns : nd.delayeqns;
    if (net) std::swap(net->numdimensions, dims);
    std::swap(myValues, values);
    std::swap(myEqns, eqns);
    // A kept expression lives in whichever array the node holds.
    for (int i : taken)
        if (myEqns && eqns && (!myEqns[i] || IsKeep(myEqns[i]))) {
            // The expression was moved, not copied, into the other array when the change was made.
            // If entry 1 was kept, the array just swapped in has null there, and the pointer comes
            // over from eqns, leaving a single owner for the destructor.
            myEqns[i] = eqns[i];
            eqns[i] = nullptr;
        }
    if (net) net->nodeOrderState = 0;
    UndoChangeShape(*this);
    nd.noteChange(CHANGE_STRUCTURE, 0);
}

// ---- Whole arrays ------------------------------------------------------------------------------

namespace {

// Owns arr from the call on: it is freed on refusal or when nothing changes, and otherwise becomes
// the node's array. The order is resolve markers, clean, check, compare, then record and install,
// so a refused or needless call leaves the node and the undo list untouched. C may be 1, or 0 with
// a null arr to remove everything.
rept_hv* InstallExprns(Bnode_bn& nd, exprn_hv** arr, int C, bool persist) {
    Bnet_bn* net = nd.net;
    // Persistence belongs to the node and has one row; delays have one row per parent. The entry
    // for parent i in dimension d is at i * C + d.
    const int rows = persist ? 1 : nd.preds.num();
    if (!net || C < 0 || C > 1 || (C == 0 && arr)) {
        FreeExprns(arr, rows * C);
        ASSERT_hv(net && (C == 1 || (C == 0 && !arr)) && "delay dimensions");
        return Fail_rept_hv;
    }
    const int D0 = net->numdimensions > 0 ? net->numdimensions : 0;
    exprn_hv** cur = persist ? nd.persisteqns : nd.delayeqns;
    // A keep marker over nothing is nothing.
    if (arr)
        for (int i = 0; i < rows * C; ++i)
            if (IsKeep(arr[i]) && (!cur || C != D0 || !cur[i])) arr[i] = nullptr;
    // Cleaning follows the marker step, so that markers over nothing cannot keep an array alive.
    // Two delays of 0 end as a null array, and a net without dimensions then gains none.
    arr = CleanExprns(arr, rows * C, persist);
    if (persist && arr) {
        for (int d = 0; d < C; ++d) {
            double x = 0;
            // Only an entry that is a plain number can be judged here; null, kept and computed
            // entries pass unchecked.
            if (!arr[d] || IsKeep(arr[d]) || !ExprnNumber(arr[d], &x)) continue;
            rept_hv* r = nullptr;
            if (x == 0)
                r = newerr_hv(-3616, "invalid node persistence of zero, for node '%s', dimension %d", nd.getName(),
                              d);
            else if (x < 0)
                r = newerr_hv(-3617, "invalid node persistence %g (negative not allowed), for node '%s', dimension %d",
                              x, nd.getName(), d);
            if (r) {
                FreeExprns(arr, rows * C);
                return r;
            }
        }
    }
    const int D = net->numdimensions > 0 ? net->numdimensions : 0;
    exprn_hv**& myEqns = persist ? nd.persisteqns : nd.delayeqns;
    double*& myValues = persist ? nd.persist : nd.delays;
    // Compared before the record is made, so setting what is already there leaves no undo step and
    // no change note.
    if (SameExprns(arr, myEqns, rows, C, D)) {
        FreeExprns(arr, rows * C);
        return NoReq_rept_hv;
    }
    // Until the undo list accepts the record, this pointer owns it; if it is never entered, the
    // record is deleted on return together with the old arrays it took.
    std::unique_ptr<undo_BnodeDelays> rec(new undo_BnodeDelays(nd, persist));
    rec->rows = rows;
    rec->dims = D;
    rec->values = myValues;
    rec->eqns = myEqns;
    // The old arrays now belong to the record. The node's pointers must be cleared, since
    // EvalDelayEqns deletes the numeric arrays it finds in the node and would free what the record
    // still holds.
    myValues = nullptr;
    myEqns = nullptr;
    net->nodeOrderState = 0;
    if (arr) {
        // Runs after rec->dims has stored the old count, so that undo can take the net back, for
        // example from 1 dimension to 0.
        if (D < C) (void)ChangeNumDimns(*net, C);   // C is 1 here: the first delay dimension
        for (int i = 0; i < rows * C; ++i) {
            if (!IsKeep(arr[i])) continue;
            arr[i] = nullptr;
            // A kept expression moves from the old array to the new one and its position goes into
            // taken, by which undo() finds it again. Leaving the pointer in both arrays would free
            // it twice.
            if (rec->eqns && C == D) {
                arr[i] = rec->eqns[i];
                rec->eqns[i] = nullptr;
                if (arr[i]) rec->taken.add(i);
            }
        }
        myEqns = CleanExprns(arr, rows * C, persist);
    }
    // A delay whose new equation gives no acceptable value keeps the value
    // it had, so the numbers start from the old ones when the shape stays.
    if (!persist && myEqns && rec->values && rows > 0 && net->numdimensions == D && D > 0) {
        // The least form of EvalDelayEqns frees this array without reading it; a registered
        // evaluator finds the old numbers in the node.
        myValues = new double[(size_t)rows * D];
        for (int i = 0; i < rows * D; ++i) myValues[i] = rec->values[i];
    }
    EvalDelayEqns(nd);
    // An estimate of the memory held: 136 bytes, plus 8 per number and 40 per expression slot. Two
    // parents in one dimension with both arrays give 136 + 16 + 80 = 232.
    rec->memsize = 136 + (rec->values ? 8LL * rows * D : 0) + (rec->eqns ? 40LL * rows * D : 0);
    ChangeShape(nd, rec.get(), 0);
    // Entered before the change is noted, so that the records of an automatic
    // compile come after it.
    if (nd.recordsUndo() && rec->undos->enter(rec.get())) rec.release();
    nd.noteChange(CHANGE_STRUCTURE, 0);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* Bnode_bn::setLinkDelays(exprn_hv** arr, int numDims) {
    return InstallExprns(*this, arr, numDims, false);
}

rept_hv* Bnode_bn::setPersist(exprn_hv** arr, int numDims) {
    return InstallExprns(*this, arr, numDims, true);
}

void (*EvalDelayEqnsHook_bn)(Bnode_bn& node) = nullptr;
void (*CalcDelaysPersistsHook_bn)(Bnet_bn& net) = nullptr;

// Rebuilds both numeric arrays from the expressions, unless a registered evaluator takes over the
// whole job. The old arrays are freed first, so with no dimensions both end as null.
void EvalDelayEqns(Bnode_bn& nd) {
    if (EvalDelayEqnsHook_bn) {
        EvalDelayEqnsHook_bn(nd);
        return;
    }
    const int D = nd.net && nd.net->numdimensions > 0 ? nd.net->numdimensions : 0;
    const int n = nd.preds.num();
    delete[] nd.delays;
    nd.delays = nullptr;
    delete[] nd.persist;
    nd.persist = nullptr;
    if (D == 0) return;
    // Gives the number for one entry: `none` for a null entry, the number itself for a plain one,
    // else the result of evaluating the expression.
    auto value = [&nd](const exprn_hv* e, double none) {
        double x = none;
        if (e && !ExprnNumber(e, &x)) {
            // An expression of constants: its value now.
            // An expression with no value is undefined here, without a report.
            rept_hv* r = nullptr;
            if (EqnEditHooks.evalNumEqn)
                r = EqnEditHooks.evalNumEqn(e, nd.net ? nd.net->eqncontext : nullptr, nullptr, &x);
            else x = UndefDbl_hv;
            // The outcome is already in x, so a report made for this evaluation is uninstalled and
            // deleted; generic reports are left alone.
            if (r && !r->isGeneric()) {
                r->uninstall();
                r->deleteThis();
            }
            // A bad result is folded into the undefined double, so that readers have one value to
            // test for an expression without a number.
            if (x == BadDbl_hv) x = UndefDbl_hv;
        }
        // The library's infinity value in an expression is infinity here.
        else if (x >= InfinityDbl_hv) x = INFINITY;
        else if (x <= NegInfinityDbl_hv) x = -INFINITY;
        return x;
    };
    // Without delay expressions or parents the numeric array stays null rather than being filled
    // with zeros. In an existing array, null entries become 0 here and infinity for persistence
    // below.
    if (nd.delayeqns && n > 0) {
        nd.delays = new double[(size_t)n * D];
        for (int i = 0; i < n * D; ++i) nd.delays[i] = value(nd.delayeqns[i], 0);
    }
    if (nd.persisteqns) {
        nd.persist = new double[(size_t)D];
        for (int d = 0; d < D; ++d) nd.persist[d] = value(nd.persisteqns[d], INFINITY);
    }
}

// ---- Entry-wise setters ------------------------------------------------------------------------

namespace {

// Parses a delay or persistence text, throwing what it refuses.
exprn_hv* ParseNumericExprn(Bnode_bn& nd, const char* text, int number, const char* what) {
    // Tested first because parsing needs the net's equation context.
    if (!nd.net) ThrowRept(newerr_hv(number, "can't set the %s of >-node '%s', because it is in no >-net", what,
                                     nd.getName()));
    exprn_hv* e = nullptr;
    int type = NONE_ETYPE;
    rept_hv* r = EqnEditHooks.parseExprn ? EqnEditHooks.parseExprn(text, nd.net->eqncontext, &e, &type) : nullptr;
    if (e) KeepNumbersExact(e);
    if (r && r->severity >= ERROR_ERR) {
        r->displayIfHavent(0, false);
        ThrowRept(r);
    }
    // The type starts as NONE_ETYPE, so a parser that is absent or yields nothing ends here as
    // well.
    if (type < INTEGER_ETYPE || type > ANY_ETYPE) {
        delete e;
        const std::string t = Trim30(text);
        // A type outside the name table falls back to its entry 0, and at most 30 characters of
        // the text are shown.
        ThrowRept(newerr_hv(number, "equation for %s should give a numeric value, but this gives a %s value in '%.30s'",
                            number == -3613 ? "DELAY" : "PERSISTENCE",
                            Etype_Strs_hv[type >= 0 && type < 7 ? type : 0], t.c_str()));
    }
    return e;
}

// NoReq_rept_hv passes, so setting a delay to what it already is raises no error; reports below
// ERROR_ERR pass too.
void ThrowIfSevere(rept_hv* r) {
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

}  // namespace

// Builds a whole array of markers with one real entry, so that setLinkDelays changes that link
// alone. With 3 parents and one dimension, input 2 in dimension 0 fills arr[2], and entries 0 and
// 1 stay as they are.
void SetLinkDelay(Bnode_bn& nd, int input, int dimension, const char* text) {
    const int n = nd.preds.num();
    ASSERT_hv(0 <= input && input < n && dimension >= 0);
    // Repeats the assertion as a test, so an index out of range is thrown before anything is
    // parsed or allocated.
    if (input < 0 || input >= n || dimension < 0) ThrowRept(XXX_rept_hv);
    exprn_hv* e = ParseNumericExprn(nd, text, -3613, "delay");
    const int D = nd.net->numdimensions > 0 ? nd.net->numdimensions : 0;
    const int C = D > dimension + 1 ? D : dimension + 1;
    exprn_hv** arr = new exprn_hv*[(size_t)n * C];
    for (int i = 0; i < n * C; ++i) arr[i] = KeepExprn_bn;
    arr[input * C + dimension] = e;
    ThrowIfSevere(nd.setLinkDelays(arr, C));
}

// Works like SetLinkDelay with a single row. Errors in the text are thrown, while the report of
// setPersist goes back to the caller, who must look at it.
rept_hv* SetNodePersist(Bnode_bn& nd, int dimension, const char* text) {
    ASSERT_hv(dimension >= 0);
    if (dimension < 0) ThrowRept(XXX_rept_hv);
    exprn_hv* e = ParseNumericExprn(nd, text, -3620, "persistence");
    const int D = nd.net->numdimensions > 0 ? nd.net->numdimensions : 0;
    const int C = D > dimension + 1 ? D : dimension + 1;
    exprn_hv** arr = new exprn_hv*[(size_t)C];
    for (int i = 0; i < C; ++i) arr[i] = KeepExprn_bn;
    arr[dimension] = e;
    return nd.setPersist(arr, C);
}

// Handles each run of links with the same child in one setLinkDelays call. For links (B,0), (B,2),
// (C,1) it builds B's array once with two entries filled, then C's. If a child's links were not
// adjacent, it would be installed once per run.
void SetLinksDelays(const exprn_hv* expr, const BnLinkSpecList_bn& links, int dimension, Bnet_bn& net) {
    if (links.num() == 0) return;
    UndoGroupScope group(&net.undoer, &net, CMD_SET_LINK_DELAY);
    for (int i = 0; i < links.num();) {
        Bnode_bn* child = links[i].child;
        const int n = child->preds.num();
        // Read anew for each child, because installing the first delays can raise the net's number
        // of dimensions.
        const int D = net.numdimensions > 0 ? net.numdimensions : 0;
        const int C = D > dimension + 1 ? D : dimension + 1;
        exprn_hv** arr = new exprn_hv*[(size_t)n * C];
        for (int k = 0; k < n * C; ++k) arr[k] = KeepExprn_bn;
        // Advances the outer loop's own i, so the next round starts at the next child. Indices
        // outside the child's parents are skipped.
        for (; i < links.num() && links[i].child == child; ++i)
            if (links[i].index >= 0 && links[i].index < n) {
                exprn_hv*& slot = arr[links[i].index * C + dimension];
                // A link listed twice already has a copy in its slot, which would leak if it were
                // overwritten.
                if (!IsKeep(slot)) delete slot;
                // Each slot needs a copy of its own because the arrays free their entries; expr
                // stays with the caller.
                slot = DupExprn_hv(expr);
            }
        ThrowIfSevere(child->setLinkDelays(arr, C));
    }
}

// Leaves a net without delay dimensions alone. A registered calculator gets the whole net, since
// persistence may come down from ancestors; otherwise each node is worked out from its own
// expressions.
void EvalDelayEqnsCalcPersists(Bnet_bn& net) {
    if (net.numdimensions <= 0) return;
    if (CalcDelaysPersistsHook_bn) {
        CalcDelaysPersistsHook_bn(net);
        return;
    }
    for (Bnode_bn* node : net.nodes)
        if (node) EvalDelayEqns(*node);
}
