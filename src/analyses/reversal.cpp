// Link reversal (see reversal.h).
#include "analyses/reversal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"
#include "model/graphwalk.h"
#include "tables/pottable.h"
#include "foundation/stredit.h"

namespace {

// Decides whether a link can be turned round and does it by Bayes' rule, so that the two nodes
// keep their joint distribution where their tables allow it. A reversal tests legality, reads both
// tables as numbers, computes the new tables over the merged parents, and only then edits the net
// in one undo group. The list functions repeat this step and come back to links that would close a
// cycle for now. Rollback depends on the undo tick noted before a group opens and runs after that
// group has closed.
void Say(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Say(char* out, int size, const char* format, ...) {
    // Callers that want only the verdict pass null, and no text is made.
    if (!out) return;
    va_list ap;
    va_start(ap, format);
    Vsnprintf8_hv(out, (size_t)size, format, ap);
    va_end(ap);
}

Bnode_bn* RepeatedParent(const Bnode_bn& n) {
    for (int i = 0; i < n.preds.num(); ++i)
        for (int j = i + 1; j < n.preds.num(); ++j)
            if (n.preds[i] == n.preds[j]) return n.preds[i];
    return nullptr;
}

// An index of -1 for except matches no link, so every link is tested.
bool HasDelayLinkInto(const Bnode_bn& n, int except) {
    for (int j = 0; j < n.preds.num(); ++j)
        if (j != except && IsDelayLink(n, j)) return true;
    return false;
}

// Warnings and the "nothing to do" report don't count as failures; only a severity of ERROR_ERR or
// above does.
bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

}  // namespace

// ---- Legality ----------------------------------------------------------------------------

int LinkReversable1(Bnode_bn& AA, Bnode_bn& BB, bool checkCycle, char* reasons) {
    const int REASON = 140;
    const int j = BB.preds.indexOf(&AA);
    if (BB.preds.num() == 0 || j < 0) {
        Say(reasons, REASON, "it doesn't exist");
        return 2;
    }
    ASSERT_hv(!BB.isStub());
    if (AA.isStub()) {
        Say(reasons, REASON, "it is disconnected");
        return 2;
    }
    if (AA.kind != NATURE_NODE) {
        Say(reasons, REASON, "'%s' is not a nature node", AA.getName());
        return 2;
    }
    if (BB.kind != NATURE_NODE && BB.kind != UTILITY_NODE) {
        Say(reasons, REASON, "'%s' is not a nature or utility node", BB.getName());
        return -2;
    }
    // The parent may be linked more than once, so every link from it is looked at, not just the
    // one at j.
    for (int k = 0; k < BB.preds.num(); ++k)
        if (BB.preds[k] == &AA && IsDelayLink(BB, k)) {
            Say(reasons, REASON, "it is a delay link");
            return 2;
        }
    if (HasDelayLinkInto(AA, -1)) {
        Say(reasons, REASON, "'%s' has a delay link", AA.getName());
        return 2;
    }
    if (HasDelayLinkInto(BB, -1)) {
        Say(reasons, REASON, "'%s' has a delay link", BB.getName());
        return -2;
    }
    // A second path from parent to child is what makes the cycle. With A -> C -> B beside A -> B,
    // the reversed link B -> A would close B -> A -> C -> B.
    if (checkCycle && IsNondirectAncestor(&AA, &BB)) {
        Say(reasons, REASON, "it would form a directed cycle");
        return 1;
    }
    if (Bnode_bn* p = RepeatedParent(AA)) {
        Say(reasons, REASON, "'%s' has multiple links from node '%s'", AA.getName(), p->getName());
        return 2;
    }
    if (Bnode_bn* p = RepeatedParent(BB)) {
        Say(reasons, REASON, "'%s' has multiple links from node '%s'", BB.getName(), p->getName());
        return -2;
    }
    if (AA.preds.indexOf(&BB) >= 0) {
        Say(reasons, REASON, "there are links going both ways between nodes '%s' and '%s'", AA.getName(),
            BB.getName());
        return -2;
    }
    return 0;
}

int LinkReversable(Bnode_bn& parent, Bnode_bn& child, char* reasons, bool* childReason) {
    const int r = LinkReversable1(parent, child, true, reasons);
    if (childReason) *childReason = r < 0;
    // Folding the sign leaves 0, 1 or 2, so callers can compare with 1 to find links worth another
    // try.
    return r < 0 ? -r : r;
}

// As in LinkReversable, a true answer means an obstacle: the result is true at the first child
// link that can't be reversed, with its reason, and false when no link has one. Cycles are not
// tested here. A non-null reasons buffer must hold 178 characters.
bool AllLinksReversable(Bnode_bn& node, char* reasons) {
    BndList_bn children(node.succs);
    for (Bnode_bn* c : children) {
        if (!c) continue;
        char why[140] = "";
        const int r = LinkReversable1(node, *c, false, why);
        if (r == 0) continue;
        // Reasons about the link begin with "it ", which would have no subject here. That start is
        // cut off and the child named instead: "it is a delay link" becomes "link to 'X' is a
        // delay link".
        if (std::strncmp(why, "it ", 3) == 0) Say(reasons, 178, "link to '%s' %s", c->getName(), why + 3);
        else if (r < 0) Say(reasons, 178, "child %s", why);
        else Say(reasons, 178, "%s", why);
        return true;
    }
    return false;
}

// ---- Tables ------------------------------------------------------------------------------

namespace {

// A node's table as numbers over its family (or, for a real function,
// over its parents), ready for the product.
struct SourceTable {
    bool present = false;     // some table to read
    bool complete = false;    // every entry given
    bool fromCPT = false;     // read from a probability table (else a function table)
    std::vector<double> v;
};

// The count is a double so that a huge family gives a large number to compare with a limit, not an
// integer overflow. An empty list gives 1, the single row of a node without parents.
double NumConfigs(const BndList_bn& list) {
    double n = 1;
    for (const Bnode_bn* nd : list) n *= nd->getNumStates();
    return n;
}

// The probability table of a node, normalised row by row when it holds
// counts; a state function table gives its 0/1 rows.
SourceTable ReadProbs(Bnode_bn& nd) {
    SourceTable t;
    const Reln_bn& rel = nd.rel;
    const int ns = nd.getNumStates();
    const double rows = NumConfigs(nd.preds);
    if (rel.hasCPT() && rel.probs->data) {
        t.present = t.fromCPT = true;
        const PotTable_bn& p = *rel.probs;
        t.complete = true;
        t.v.resize((size_t)p.numEntries);
        for (int i = 0; i < p.numEntries; ++i) {
            const float e = p.data[i];
            // The e != e test catches NaN. Undefined entries spoil completeness, while markers and
            // negative entries are read as 0 by the next line, so they never enter a sum as
            // numbers.
            if (e == UndefFloat_hv || e != e) t.complete = false;
            t.v[(size_t)i] = IsTableMarker_bn(e) || e < 0 ? 0 : e * p.factor;
        }
        if (t.complete && ns > 0)
            for (size_t r = 0; r + (size_t)ns <= t.v.size(); r += (size_t)ns) {
                double sum = 0;
                for (int s = 0; s < ns; ++s) sum += t.v[r + (size_t)s];
                // Counts become probabilities row by row: 3 and 1 turn into 0.75 and 0.25. A row
                // of zeros stands for an impossible condition and stays as it is, which also
                // avoids dividing by zero.
                if (sum > 0 && (!rel.probs_norm || std::fabs(sum - 1) > 1e-6))
                    for (int s = 0; s < ns; ++s) t.v[r + (size_t)s] /= sum;
            }
        return t;
    }
    if (rel.determin && ns > 0) {
        t.present = true;
        t.complete = true;
        t.v.assign((size_t)(rows * ns), 0.0);
        for (size_t r = 0; r < (size_t)rows; ++r) {
            const int s = rel.determin[r];
            if (s >= 0 && s < ns) t.v[r * (size_t)ns + (size_t)s] = 1;
            else if (s != -4) t.complete = false;   // -4: impossible, a row of zeros
        }
    }
    return t;
}

// The values of a real function are kept as they are, one per parent configuration, with no
// normalising.
SourceTable ReadReals(Bnode_bn& nd) {
    SourceTable t;
    if (!nd.rel.determinv) return t;
    const double rows = NumConfigs(nd.preds);
    t.present = t.complete = true;
    t.v.resize((size_t)rows);
    for (size_t r = 0; r < (size_t)rows; ++r) {
        const float e = nd.rel.determinv[r];
        if (e == UndefFloat_hv || e != e) t.complete = false;
        t.v[r] = e;
    }
    return t;
}

// Strides of `sub`'s nodes within the index of `sub`, laid over `over`:
// for each position of `over`, the step in sub's index (0 when absent).
std::vector<size_t> Strides(const BndList_bn& over, const BndList_bn& sub) {
    std::vector<size_t> st((size_t)over.num(), 0);
    size_t step = 1;
    for (int k = sub.num() - 1; k >= 0; --k) {
        const int at = over.indexOf(sub[k]);
        if (at >= 0) st[(size_t)at] = step;
        step *= (size_t)sub[k]->getNumStates();
    }
    return st;
}

// Drops the dimension at `pos` of a table over `list`, keeping the slice
// at state 0 (the entries do not depend on it).
void DropDim(BndList_bn& list, std::vector<float>& data, int pos) {
    size_t before = 1, after = 1;
    for (int i = 0; i < pos; ++i) before *= (size_t)list[i]->getNumStates();
    for (int i = pos + 1; i < list.num(); ++i) after *= (size_t)list[i]->getNumStates();
    const size_t own = (size_t)list[pos]->getNumStates();
    std::vector<float> out(before * after);
    for (size_t b = 0; b < before; ++b)
        for (size_t a = 0; a < after; ++a) out[b * after + a] = data[(b * own) * after + a];
    data.swap(out);
    list.removeAt(pos);
}

// Removes every dimension before `end` on which the table does not depend.
void DropVacuous(BndList_bn& list, std::vector<float>& data, int end, bool cross) {
    for (int i = 0; i < end && i < list.num();) {
        if (list.num() > 1 && IsVacuousLinkOf(list, i, data.data(), cross)) {
            DropDim(list, data, i);
            --end;
        } else {
            ++i;
        }
    }
}

// Makes the raw array that the table setters expect. An allocation failure comes out as bad_alloc,
// which ReverseLink1 turns into its out-of-memory report.
float* NewFloats(const std::vector<float>& v) {
    float* a = new float[v.size() ? v.size() : 1];
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
}

// Empties a node's relation through the undoable setters: its tables,
// experience table, equation and link names.
void EmptyRelation(Bnode_bn& nd) {
    rept_hv* r = nd.clearTables();
    if (Failed(r)) ThrowRept(r);
    if (nd.rel.numcases) {
        r = nd.setExperTable(nullptr, NO_CHECK);
        if (Failed(r)) ThrowRept(r);
    }
    if (nd.rel.eqntext) {
        r = nd.setEquation(nullptr, nullptr, 0, NO_CHECK);
        if (Failed(r)) ThrowRept(r);
    }
    if (nd.rel.linknames) {
        r = nd.setLinkNames(nullptr, NO_CHECK);
        if (Failed(r)) ThrowRept(r);
    }
}

// Takes back what an operation recorded under the group that `scope`
// opened, when the net records, leaving nothing to redo.
void RollBack(Bnet_bn& net, int64_t tickBefore) {
    if (!net.recordsUndo()) return;
    UndoLastOperIfAfter(&net, tickBefore, false);
    net.undoer.discardOldUndosAndAllRedos(MinTik);
}

int64_t NewestTick(Bnet_bn& net) {
    UndoRec_hv* r = net.undoer.undos.newest();
    // With an empty undo list MinTik is used, so whatever is recorded next counts as newer.
    return r ? r->tick : MinTik;
}

}  // namespace

// ---- One reversal ------------------------------------------------------------------------

rept_hv* ReverseLink1(Bnode_bn& BB, Bnode_bn& AA, bool removeVacuous, bool skipParentTable, int check) {
    if (check != NO_CHECK) {
        char reasons[140] = "";
        if (LinkReversable(AA, BB, reasons))
            return newerr_hv(-3405, "couldn't reverse link from '%s' to '%s' because %s", AA.getName(), BB.getName(),
                             reasons);
    }
    Bnet_bn* net = BB.net;
    // This holds even with NO_CHECK, since the code below relies on one shared net and an existing
    // link.
    if (!net || AA.net != net || BB.preds.indexOf(&AA) < 0)
        return newerr_hv(-3405, "couldn't reverse link from '%s' to '%s' because %s", AA.getName(), BB.getName(),
                         "it doesn't exist");

    // What the two tables say, read without changing either node.
    SourceTable ta = ReadProbs(AA);
    SourceTable tb = ReadProbs(BB);
    bool realB = false;
    // A complete probability or function table wins. The real-valued table is used only when the
    // child has nothing complete of that kind.
    if (!tb.complete && BB.rel.determinv) {
        realB = true;
        tb = ReadReals(BB);
    }
    const bool aHas = ta.present;
    const bool bHas = tb.present;
    const char* lose = "some >-node-s will lose their >-CPTable during link reversal, because";
    if (aHas || bHas) {
        rept_hv* r = nullptr;
        if (!aHas) r = newerr_hv(-2145, "%s no >-CPTable is defined for >-node '%s'", lose, AA.getName());
        else if (!bHas) r = newerr_hv(-2145, "%s no >-CPTable is defined for >-node '%s'", lose, BB.getName());
        else if (!ta.complete)
            r = ta.fromCPT ? newerr_hv(-2145, "%s not all >-CPTable entries of >-node '%s' are defined", lose, AA.getName())
                           : newerr_hv(-2145, "%s not all >-functable entries of >-node '%s' are defined", lose,
                                       AA.getName());
        else if (!tb.complete)
            r = tb.fromCPT ? newerr_hv(-2145, "%s not all >-CPTable entries of >-node '%s' are defined", lose, BB.getName())
                           : newerr_hv(-2145, "%s not all >-functable entries of >-node '%s' are defined", lose,
                                       BB.getName());
        if (r) return r;
    }
    // The checks above have returned for a table that is missing on one side or incomplete, so
    // this is false only when neither node has a table.
    const bool tables = aHas && bHas;

    // New lists: B takes A's parents, then its own others; A takes B's new
    // parents and B (not B when B is a real function).
    BndList_bn newBpreds;
    // If A has parent P and B has parents A and Q, B ends with (P, Q), A with (P, Q, B), and the
    // joint list is (P, Q, B, A). A parent shared by both is entered once.
    for (Bnode_bn* p : AA.preds) newBpreds.add(p);
    for (Bnode_bn* p : BB.preds)
        if (p != &AA && newBpreds.indexOf(p) < 0) newBpreds.add(p);
    BndList_bn newApreds(newBpreds);
    if (!realB) newApreds.add(&BB);
    // The order carries the arithmetic below: with A last, an index divided by A's state count
    // drops A, and with B just before it, each run of B's states in the summed table is one row of
    // B.
    BndList_bn joint(newApreds);   // A's new family: every node of both
    joint.add(&AA);

    std::vector<float> anew, bnew;
    BndList_bn afam(joint), bfam(newBpreds);
    if (!realB) bfam.add(&BB);
    if (tables) {
        // The size is tested as a double, before it is narrowed to size_t and used for allocation.
        const double size = NumConfigs(joint);
        if (size > MaxTableEntries_bn)
            return newerr_mem_hv(-2143, 4.0 * size, "to reverse link from '%s' to '%s'", AA.getName(), BB.getName());
        try {
            BndList_bn asrc(AA.preds), bsrc(BB.preds);
            asrc.add(&AA);
            // A real function is stored over its parents alone, so its own node must not be part
            // of the index.
            if (!realB) bsrc.add(&BB);
            const std::vector<size_t> sa = Strides(joint, asrc), sb = Strides(joint, bsrc);
            const int na = AA.getNumStates();
            const size_t n = (size_t)size;
            std::vector<double> prod(n), marg(n / (size_t)na, 0.0);
            std::vector<int> x((size_t)joint.num(), 0);
            size_t ia = 0, ib = 0;
            for (size_t c = 0; c < n; ++c) {
                // The product is the joint probability of A and B given the other parents, and
                // marg sums it over A. With P(a) = 0.2, P(b | a) = 0.9 and P(b | not a) = 0.1,
                // marg for b is 0.18 + 0.08 = 0.26.
                prod[c] = ta.v[ia] * tb.v[ib];
                marg[c / (size_t)na] += prod[c];
                // Next configuration, last node fastest, with both indexes kept.
                for (int d = joint.num() - 1; d >= 0; --d) {
                    // Both source indexes move along with the digits, which saves recomputing them
                    // for each entry. When a digit runs over, everything it added is taken off
                    // again: 3 states with stride 2 add 6 and then lose 6.
                    ia += sa[(size_t)d];
                    ib += sb[(size_t)d];
                    if (++x[(size_t)d] < joint[d]->getNumStates()) break;
                    ia -= sa[(size_t)d] * (size_t)x[(size_t)d];
                    ib -= sb[(size_t)d] * (size_t)x[(size_t)d];
                    x[(size_t)d] = 0;
                }
            }
            bnew.resize(marg.size());
            if (realB) {
                // The expectation of B's values over A; A keeps its own
                // distribution, now over the wider parent list.
                for (size_t i = 0; i < marg.size(); ++i) bnew[i] = (float)marg[i];
                x.assign((size_t)joint.num(), 0);
                anew.resize(n);
                ia = 0;
                for (size_t c = 0; c < n; ++c) {
                    anew[c] = (float)ta.v[ia];
                    for (int d = joint.num() - 1; d >= 0; --d) {
                        ia += sa[(size_t)d];
                        if (++x[(size_t)d] < joint[d]->getNumStates()) break;
                        ia -= sa[(size_t)d] * (size_t)x[(size_t)d];
                        x[(size_t)d] = 0;
                    }
                }
            } else {
                const int nb = BB.getNumStates();
                bool anyRow = false;
                for (size_t r = 0; r * (size_t)nb < marg.size(); ++r) {
                    double sum = 0;
                    for (int s = 0; s < nb; ++s) {
                        double& e = marg[r * (size_t)nb + (size_t)s];
                        // Rounding can push a sum slightly above 1, so it is cut back before the
                        // row is tested.
                        if (e > 1) e = 1;
                        sum += e;
                    }
                    // A row that falls short of 1 had an impossible condition somewhere in its
                    // sum. It is cleared to the all-zero form, and since marg itself is cleared,
                    // the division for A below sees 0 there as well.
                    if (sum < 0.999998)
                        for (int s = 0; s < nb; ++s) marg[r * (size_t)nb + (size_t)s] = 0;
                    else anyRow = true;
                    for (int s = 0; s < nb; ++s) bnew[r * (size_t)nb + (size_t)s] = (float)marg[r * (size_t)nb + (size_t)s];
                }
                if (!anyRow)
                    return newerr_hv(-2841, "the >-CPTable of some >-node contains erroneous \"impossible condition\" "
                                            "indicators (row of Xs, or vector of all zeros)");
                if (!skipParentTable) {
                    // A given B and the rest: the product over P(B | ...); a
                    // condition of probability 0 gets the uniform row.
                    anew.resize(n);
                    for (size_t c = 0; c < n; c += (size_t)na) {
                        const double m = marg[c / (size_t)na];
                        // This is Bayes' rule: with the numbers 0.18 and 0.26 from before, P(a |
                        // b) is about 0.69. Where the condition has probability 0 there is nothing
                        // to divide by, so three states get 1/3 each.
                        for (int s = 0; s < na; ++s)
                            anew[c + (size_t)s] = m > 0 ? (float)(prod[c + (size_t)s] / m) : 1.0f / (float)na;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            return newerr_mem_hv(-2143, 8.0 * NumConfigs(joint), "to reverse link from '%s' to '%s'", AA.getName(),
                                 BB.getName());
        }
        if (removeVacuous) {
            // An empty anew means the parent's table was skipped, so there is nothing to test and
            // A keeps the full new parent list.
            if (!anew.empty()) DropVacuous(afam, anew, afam.num() - 1, true);
            // A real function's list holds only parents, so all of it may be tested; in the other
            // cases the last entry is the node itself and is left out.
            if (realB) DropVacuous(bfam, bnew, bfam.num(), false);
            else DropVacuous(bfam, bnew, bfam.num() - 1, true);
        }
    }

    // Install, as one undo step; any failure takes back what was done.
    BndList_bn finalB(bfam), finalA(afam);
    // The families end with the node itself, which must not become its own parent. For a real
    // function bfam never held B.
    if (!realB) finalB.removeAt(finalB.num() - 1);
    finalA.removeAt(finalA.num() - 1);
    // The tick has to be read before the group opens, or RollBack couldn't tell this operation
    // from the one before it.
    const int64_t before = NewestTick(*net);
    rept_hv* failure = nullptr;
    {
        UndoGroupScope group(&net->undoer, net, CMD_REVERSE_LINK);
        try {
            ConvertStubPredsToNatureNodes(AA);
            ConvertStubPredsToNatureNodes(BB);
            if (AA.delayeqns || AA.delays) {
                rept_hv* r = AA.setLinkDelays(nullptr, 0);
                if (Failed(r)) ThrowRept(r);
            }
            if (BB.delayeqns || BB.delays) {
                rept_hv* r = BB.setLinkDelays(nullptr, 0);
                if (Failed(r)) ThrowRept(r);
            }
            // The old tables are no longer needed, since their numbers have already been read into
            // ta and tb.
            EmptyRelation(AA);
            EmptyRelation(BB);
            // The child goes first: it loses A before A gains B, so the two nodes never point at
            // each other in between.
            rept_hv* r = BB.changePreds(finalB, nullptr, true, 0, 0, false);
            if (Failed(r)) ThrowRept(r);
            r = AA.changePreds(finalA, nullptr, true, 0, 0, false);
            if (Failed(r)) ThrowRept(r);
            if (tables) {
                // Tables are set after the parents because they are laid out over the new
                // families. For a skipped parent table anew is empty and A stays without one.
                if (!anew.empty()) {
                    r = AA.setProbsTable(NewFloats(anew), true, NO_CHECK);
                    if (Failed(r)) ThrowRept(r);
                }
                r = realB ? BB.setRealTable(NewFloats(bnew), NO_CHECK) : BB.setProbsTable(NewFloats(bnew), true, NO_CHECK);
                if (Failed(r)) ThrowRept(r);
            }
        } catch (rept_hv* r) {
            // Failures are only noted here. The rollback waits until the block has ended and the
            // group is closed.
            failure = r;
        } catch (const std::bad_alloc&) {
            failure = NoMem_rept_hv;
        }
    }
    if (failure) {
        RollBack(*net, before);
        if (failure == NoMem_rept_hv || failure->isInCategory(OUT_OF_MEMORY_COND))
            return newerr_mem_hv(-2143, 0, "to reverse link from '%s' to '%s'", AA.getName(), BB.getName());
        return failure;
    }
    return Okay_rept_hv;
}

// ---- Lists of reversals ------------------------------------------------------------------

rept_hv* ReverseLinks(const BnLinkSpecList_bn& links, bool removeVacuous, bool skipLastParentTable) {
    if (links.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = links[0].child->net;
    if (!net) return newerr_hv(-2060, "can't reverse link (%s -> %s), because %s", "", links[0].child->getName(),
                               "it is in no net");
    const int64_t before = NewestTick(*net);
    rept_hv* result = Okay_rept_hv;
    bool rollBack = false;
    {
        UndoGroupScope group(&net->undoer, net, CMD_REVERSE_LINKS);
        // The links are turned into node pairs at the start, because each reversal rewrites parent
        // lists and would make link positions stale.
        BndList_bn parents, children;
        LinksToNodePairs(links, parents, children);
        const int n = parents.num();
        std::vector<char> pending((size_t)n, 1);
        // A link into a real-valued function (a utility) turns it into its
        // expectation over the parent given the parent's parents as they
        // stand, and the parent takes no link back; a link into a chance
        // child later gives the parent that child as a parent (a finding on
        // the child then conditions it).  So each parent's links into chance
        // children go first: the expectation is then taken under all of
        // them.
        auto realFunction = [](const Bnode_bn& c) {
            return c.kind == UTILITY_NODE || (c.rel.determinv && !c.rel.hasCPT());
        };
        // Only links still pending count, so a real-valued child waits just until its parent's
        // links into chance children are dealt with.
        auto chanceLinkPending = [&](const Bnode_bn& p) {
            for (int j = 0; j < n; ++j)
                if (pending[(size_t)j] && parents[j] == &p && !realFunction(*children[j])) return true;
            return false;
        };
        int left = n;
        // Each pass tries every pending link, and the passes go on while one of them reverses
        // something. Take A -> B and A -> C to be reversed in a net with C -> B: A -> B is blocked
        // at first by the path through C, A -> C is turned, and the second pass can then reverse A
        // -> B.
        while (left > 0) {
            bool progress = false;
            for (int i = 0; i < n; ++i) {
                if (!pending[(size_t)i]) continue;
                Bnode_bn& P = *parents[i];
                Bnode_bn& C = *children[i];
                if (realFunction(C) && chanceLinkPending(P)) continue;
                char why[140] = "";
                const int r = LinkReversable(P, C, why);
                // A cycle may vanish once another link has been turned, so the link stays pending.
                if (r == 1) continue;
                if (r != 0) {
                    result = newerr_hv(-2060, "can't reverse link (%s -> %s), because %s", P.getName(), C.getName(), why);
                    pending[(size_t)i] = 0;
                    --left;
                    if (result->didUserAbort()) return result;
                    continue;
                }
                // Only the last link still to do may leave its parent without a table; an earlier
                // parent's table may be needed by the reversals that follow.
                const bool skip = skipLastParentTable && left == 1;
                rept_hv* rr = ReverseLink1(C, P, removeVacuous, skip, REGULAR_CHECK);
                // Running out of memory or a user's abort ends the whole list and takes it back.
                // Another failure is kept as the result, and the loop goes on with the next link.
                if (Failed(rr) && (rr->isInCategory(OUT_OF_MEMORY_COND) || rr->didUserAbort())) {
                    result = rr;
                    rollBack = true;
                    break;
                }
                if (Failed(rr)) result = rr;
                pending[(size_t)i] = 0;
                --left;
                progress = true;
            }
            if (rollBack || !progress) break;
        }
        if (!rollBack && left > 0) {
            // The links left would each close a cycle.
            int example = -1;
            for (int i = 0; i < n && example < 0; ++i)
                if (pending[(size_t)i]) example = i;
            if (left == 1)
                result = newerr_hv(-2061,
                                   "can't reverse link from >-node '%s' to >-node '%s', because that would result in a "
                                   "cycle",
                                   parents[example]->getName(), children[example]->getName());
            else
                result = newerr_hv(-2062,
                                   "couldn't reverse %d links, because each would result in a cycle (example, from "
                                   ">-node '%s' to >-node '%s')",
                                   left, parents[example]->getName(), children[example]->getName());
            // Leftover links take back the entire list, including the reversals that succeeded.
            rollBack = true;
        }
    }
    if (rollBack) RollBack(*net, before);
    return result;
}

rept_hv* ReverseLinksEntering(Bnode_bn& node) {
    Bnet_bn* net = node.net;
    if (!net || node.preds.num() == 0) return Okay_rept_hv;
    LabelSaver_bn labels(net->nodes);
    const int64_t before = NewestTick(*net);
    rept_hv* result = Okay_rept_hv;
    {
        UndoGroupScope group(&net->undoer, net, CMD_REVERSE_LINKS);
        // The parent list can grow during the loop, as each reversal hands the node its former
        // parent's parents. With P -> A -> N, turning A -> N gives N the parent P, whose link is
        // then reversed as well. So the list is read afresh on every round.
        while (node.preds.num() > 0) {
            Bnode_bn* chosen = nullptr;
            int verdict = 0;
            char why[140] = "";
            for (Bnode_bn* p : node.preds) {
                char w[140] = "";
                const int r = LinkReversable(*p, node, w);
                // A parent blocked only by a cycle is passed over for now. The first one with
                // another verdict is taken, even if that verdict is a lasting obstacle, which then
                // ends the loop.
                if (r == 1) continue;
                chosen = p;
                verdict = r;
                std::memcpy(why, w, sizeof why);
                break;
            }
            if (!chosen) {
                // Every parent closes a cycle: the first one names it.
                chosen = node.preds[0];
                verdict = LinkReversable(*chosen, node, why);
            }
            if (verdict != 0) {
                result = newerr_hv(-2142, "couldn't reverse link from '%s' to '%s' because %s", chosen->getName(),
                                   node.getName(), why);
                break;
            }
            rept_hv* r = ReverseLink1(node, *chosen, true, false, REGULAR_CHECK);
            if (Failed(r)) {
                result = r;
                break;
            }
        }
    }
    // It is all or nothing: a failure at any parent also takes back the reversals made before it.
    if (Failed(result)) RollBack(*net, before);
    return result;
}

rept_hv* ReverseLinksSoHasNoSuccs(const BndList_bn& nodes, bool skipParentTable) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = nodes[0]->net;
    BndList_bn all(net ? net->nodes : nodes);
    LabelSaver_bn labels(all);
    // Marking the given nodes with a fresh label makes the membership test below a single
    // comparison, so links between two nodes of the list are left alone.
    const int64_t L = NewKlabel(nodes);
    for (Bnode_bn* nd : nodes) nd->klabel = L;
    BnLinkSpecList_bn links;
    for (Bnode_bn* nd : nodes)
        for (Bnode_bn* c : nd->succs) {
            if (!c || c->klabel == L) continue;
            // A link is named by child and parent position, so the position is looked up in the
            // child. The first match is taken.
            for (int j = 0; j < c->preds.num(); ++j)
                if (c->preds[j] == nd) {
                    links.add(c, j);
                    break;
                }
        }
    // The labels are needed only while links are collected, so they are put back before any
    // reversal starts.
    labels.restore();
    SortLinks(links);
    return ReverseLinks(links, true, skipParentTable);
}

// ---- The exported function ---------------------------------------------------------------

JOVIRA_API void ReverseLink_bn(node_bn* parent, node_bn* child) {
    APIFrameVoid_hv("ReverseLink_bn", APILOCK_OBJECT, APINodeMutex_hv(parent), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNodeFrom2_hv(parent, level);
            APICheckNodeFrom2_hv(child, level);
        }
        // The higher check level reports an illegal reversal as an argument error. At lower levels
        // ReverseLink1 still makes the same test, because it is called with REGULAR_CHECK.
        if (level >= 3) {
            char reasons[140] = "";
            if (LinkReversable(*parent, *child, reasons))
                APIArgError_hv(-5543, "can't reverse link from >-Bnode '%s' to >-Bnode '%s' because %s",
                               parent->getName(), child->getName(), reasons);
        }
        // Both flags are false, so parents without influence are kept and the parent gets its
        // table too.
        ReverseLink1(*child, *parent, false, false, REGULAR_CHECK);
    });
}
