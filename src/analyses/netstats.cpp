// Net statistics, the comparison report of two nets and the critique heading.
#include "analyses/netstats.h"

#include <cstring>
#include <ctime>

#include "analyses/labelhooks.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/dagorder.h"
#include "model/netqueries.h"
#include "tables/pottable.h"
#include "tables/variable.h"
#include "textio/FileStr.h"

namespace {

// Totals stop growing here rather than overflow.
constexpr double TotalCap = 1.8e305;

// The test compares against TotalCap - x, so the sum is never formed when it would pass the cap.
// With total 1.7e305 and x 2e304 the difference is 1.6e305, total is above it, and the result is
// TotalCap. Callers keep x at or below TotalCap, so the difference cannot go negative.
void AddCapped(double& total, double x) {
    total = total > TotalCap - x ? TotalCap : total + x;
}

// The product of the parents' state counts (0 when a parent has none), in
// double so that a huge table cannot wrap.
double ParentConfigs(const Bnode_bn& node) {
    // Starting at 1 gives a node without parents one configuration; parents with 2 and 3 states
    // give 6.
    double n = 1;
    for (const Bnode_bn* p : node.preds) {
        const int k = p ? p->getNumStates() : 0;
        // A null parent, or one without states, makes the whole product 0, which TotalProbs reads
        // as a node to skip.
        if (k <= 0) return 0;
        n *= k;
        if (n > TotalCap) return TotalCap;
    }
    return n;
}

// Writes the time in the local time zone. When the conversion fails, buf is still the empty
// string, so nothing is added between the surrounding texts.
void AddTime(FileStr& out, int64_t when, const char* format) {
    const time_t t = (time_t)when;
    struct tm tmv;
    char buf[64] = "";
    if (localtime_r(&t, &tmv)) std::strftime(buf, sizeof buf, format, &tmv);
    out.add(buf);
}

void NetLine(FileStr& out, const Bnet_bn& net) {
    const int start = out.num();
    out.add("Net:  ");
    out.add(net.name);
    // Measured from start because out already holds earlier report text. "Net:  " takes 6 columns,
    // so a 3-letter name gives 9 and gets 3 spaces; names of 6 or more letters get no padding,
    // only the fixed gap that follows.
    const int col = out.num() - start;
    if (col < 12) out.addch(' ', 12 - col);
    out.add("    ");
    out.add8(net.filename ? net.filename : "");
    out.add("      (last changed ");
    AddTime(out, net.docn.whenchanged, "%y-%m-%d %H:%M:%S");
    out.add(")\n");
}

// The state names of a variable, null when it has none.
char** StateNames(const Varbl_bn& var) {
    // UNDEF_PTR is a marker and not an array, so it is treated like null; callers may index the
    // result only after finding it non-null.
    return var.statenames && (void*)var.statenames != UNDEF_PTR ? var.statenames : nullptr;
}

bool Has(const BndList_bn& list, const Bnode_bn* node) {
    for (const Bnode_bn* nd : list)
        if (nd == node) return true;
    return false;
}

// Whether two relations hold the same main table, entry for entry.  The
// tables are compared as they stand (state function, real function, else
// the probability table with its scale factor): the comparison leaves both
// nets unchanged.
bool SameTables(const Reln_bn& a, const Reln_bn& b) {
    // Equal configuration counts are settled first, because the memcmp calls on the function
    // arrays below use n as the length for both sides.
    const int n = a.numConfigs();
    if (n != b.numConfigs()) return false;
    if (a.determin || b.determin) {
        // A state function on one side only counts as a difference, whatever kind of table the
        // other relation holds.
        if (!a.determin || !b.determin) return false;
        return a.determin == b.determin || std::memcmp(a.determin, b.determin, sizeof(int) * (size_t)n) == 0;
    }
    // Reached only when neither side has a state function. The floats are compared as bytes, so
    // even a tiny rounding difference makes the tables differ.
    if (a.determinv || b.determinv) {
        if (!a.determinv || !b.determinv) return false;
        return a.determinv == b.determinv ||
               std::memcmp(a.determinv, b.determinv, sizeof(float) * (size_t)n) == 0;
    }
    const bool ha = a.hasCPT(), hb = b.hasCPT();
    // Without two probability tables there are no entries to compare: the relations match when
    // both lack one and differ when just one does.
    if (!ha || !hb) return ha == hb;
    const PotTable_bn& pa = *a.probs;
    const PotTable_bn& pb = *b.probs;
    if (pa.data == pb.data) return true;
    // Entries are compared raw, so the scale factor and the normalization field must agree too. A
    // table with doubled entries and half the factor is therefore reported as different.
    if (pa.numEntries != pb.numEntries || pa.numEntries < 0 || pa.factor != pb.factor ||
        a.probs_norm != b.probs_norm)
        return false;
    return std::memcmp(pa.data, pb.data, sizeof(float) * (size_t)pa.numEntries) == 0;
}

}  // namespace

// Counts from the child's side, so a link appears once, under the node it enters. A null parent
// entry is counted as an ordinary link, not as a stub.
void NumLinks_bn(const BndList_bn& nodes, int* links, int* stubLinks) {
    int n = 0, stubs = 0;
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        for (const Bnode_bn* p : nd->preds) {
            if (p && p->kind == DISCONNECTED_NODE) ++stubs;
            else ++n;
        }
    }
    if (links) *links = n;
    if (stubLinks) *stubLinks = stubs;
}

void CountFindingsNodes(const BndList_bn& nodes, int* findings, int* likelihoods) {
    int f = 0, l = 0;
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        const Valu2_bn& v = nd->finding;
        // The likelihood test is reached only when there is no state or real finding, so a node
        // adds to at most one of the two counts.
        if (v.state >= 0 || v.isValuU() || v.real != UndefDbl_hv) ++f;
        else if (v.hasLikeli()) ++l;
    }
    if (findings) *findings = f;
    if (likelihoods) *likelihoods = l;
}

// A nature node with 3 states and parents of 2 and 4 states adds 8 * 3 = 24 to the table total; a
// decision node with the same parents adds just 8. Other kinds are ignored.
void TotalProbs(const BndList_bn& nodes, double* cptTotal, double* decisionTotal) {
    double cpt = 0, decn = 0;
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (nd->kind != NATURE_NODE && nd->kind != DECISION_NODE) continue;
        const double configs = ParentConfigs(*nd);
        if (configs == 0) continue;
        if (nd->kind == NATURE_NODE) {
            const double x = configs * nd->getNumStates();
            // configs may already be at the cap, and multiplying by the states can pass it, so x
            // is clamped before AddCapped subtracts it from TotalCap.
            AddCapped(cpt, x > TotalCap ? TotalCap : x);
        } else {
            AddCapped(decn, configs);
        }
    }
    if (cptTotal) *cptTotal = cpt;
    if (decisionTotal) *decisionTotal = decn;
}

void AnalyzeBnet(Bnet_bn& net) {
    // Cleared first and set again only as the last step, so the numbers are marked as not valid
    // while they are being replaced.
    net.statsValid = false;
    GroupSubconnected(net);
    IntoDagOrder(net);
    const BndList_bn& nodes = net.nodes;
    // Read after GroupSubconnected, which must have run for the group count to be current.
    net.statsInts[STATS_GROUPS_bn] = net.conngroups.num();
    CountFindingsNodes(nodes, &net.statsInts[STATS_FINDINGS_bn], &net.statsInts[STATS_LIKELI_FINDINGS_bn]);
    net.statsInts[STATS_LOOPS_bn] = FindNumLoops(nodes);
    NumLinks_bn(nodes, &net.statsInts[STATS_LINKS_bn], nullptr);
    net.statsInts[STATS_DELAY_LINKS_bn] = NumDelayLinks_bn(nodes);
    TotalProbs(net.theNodes<4>(), &net.statsDbls[STATS_CPT_TOTAL_bn], &net.statsDbls[STATS_DECISION_TOTAL_bn]);
    int lone = 0;
    for (const Bnode_bn* nd : net.theNodes<3>())
        if (nd->preds.num() == 0 && nd->succs.num() == 0) ++lone;
    net.statsInts[STATS_LONE_CONSTANTS_bn] = lone;
    net.statsValid = true;
}

// ReportNodes tests stateLabel before calling it, so the hook may be unset.
NetListingHooks_bn NetListingHooks;

void ReportNodes(const BndList_bn& nodes, const char* prefix, int maxStates, const Vnet_hv* vnet, FileStr& out) {
    for (const Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (prefix) out.add(prefix);
        out.add(nd->getName());
        if (maxStates != 0) {
            const int n = nd->getNumStates();
            if (n > 0) {
                out.add(" (");
                // A negative maxStates, or one above the node's count, shows all states. With a
                // limit of 10, a node of 12 states gets ten labels followed by ", ...".
                const int shown = maxStates < 0 || maxStates > n ? n : maxStates;
                for (int s = 0; s < shown; ++s) {
                    if (s) out.add(", ");
                    if (NetListingHooks.stateLabel) NetListingHooks.stateLabel(out, *nd, s, vnet);
                }
                if (shown < n) out.add(", ...");
                out.add(")");
            } else {
                out.add(" (continuous only)");
            }
        }
        out.add("\n");
    }
}

// Nodes are matched by name, then the pairs are checked for states, links, equations and tables,
// in that order. The order matters: the state and link steps fill changed, which the table step
// reads, and any collects whether something differed. Neither net is modified.
void CompareBnets(Bnet_bn& newer, Bnet_bn& older, FileStr& out) {
    static const char Dashes[] = "----------------------------------------------------";
    const Vnet_hv* vnet = newer.vnets.num() > 0 ? newer.vnets[0] : nullptr;
    out.add("\n");
    out.add(Dashes);
    out.add("\n");
    NetLine(out, newer);
    out.add("Compared To\n");
    NetLine(out, older);
    bool any = false;

    // Pairs by name, in the newer net's order.
    BndList_bn added, removed, pairedNew, pairedOld;
    for (Bnode_bn* nd : newer.nodes) {
        Bnode_bn* o = older.findNodeNamed(nd->getName());
        // The match must belong to the older net and not be marked deleted; otherwise the node
        // counts as added. A renamed node thus shows up as one addition and one removal.
        if (o && o->net == &older && !o->deleted) {
            pairedNew.add(nd);
            pairedOld.add(o);
        } else {
            added.add(nd);
        }
    }
    for (Bnode_bn* o : older.nodes)
        if (!Has(pairedOld, o)) removed.add(o);
    // Relies on pairedNew and pairedOld being filled together, so that equal indexes name the same
    // node in the two nets. Gives null for a node that was added or removed.
    auto partnerOf = [&](const Bnode_bn* nd, bool fromNew) -> Bnode_bn* {
        const BndList_bn& from = fromNew ? pairedNew : pairedOld;
        const BndList_bn& to = fromNew ? pairedOld : pairedNew;
        for (int i = 0; i < from.num(); ++i)
            if (from[i] == nd) return to[i];
        return nullptr;
    };
    if (added.num() > 0) {
        out.add("\nNodes Added:  ");
        out.add(added.num());
        out.add("\n");
        ReportNodes(added, "    ", 10, vnet, out);
        any = true;
    }
    if (removed.num() > 0) {
        out.add("\nNodes Removed:  ");
        out.add(removed.num());
        out.add("\n");
        ReportNodes(removed, "    ", 10, vnet, out);
        any = true;
    }

    const int P = pairedNew.num();
    // One flag per pair, set by differing state names or parents. Flagged pairs are left out of
    // the table comparison, since their tables would be expected to differ anyway.
    vec_hv<char> changed;
    for (int i = 0; i < P; ++i) changed.add(0);

    // States.
    for (int i = 0; i < P; ++i) {
        const Bnode_bn& N = *pairedNew[i];
        const Bnode_bn& O = *pairedOld[i];
        char** nNamesArr = StateNames(N.var);
        char** oNamesArr = StateNames(O.var);
        const bool nNames = nNamesArr != nullptr, oNames = oNamesArr != nullptr;
        if (nNames && oNames) {
            // Pass 0 lists names the newer node has and the older lacks; pass 1 swaps the roles.
            // Renaming a state "hi" to "high" therefore prints "high" as added and "hi" as
            // removed. The match is by name, so a mere change of order prints nothing here.
            for (int pass = 0; pass < 2; ++pass) {
                const Bnode_bn& a = pass == 0 ? N : O;
                const Bnode_bn& b = pass == 0 ? O : N;
                bool first = true;
                for (int s = 0; s < a.getNumStates(); ++s) {
                    const char* name = StateNames(a.var)[s];
                    if (!name || FindStateNamed(name, b.var) >= 0) continue;
                    if (first) {
                        out.add(pass == 0 ? "\nStates Added, node " : "\nStates Removed, node ");
                        out.add(N.getName());
                        out.add(": \n");
                        // The heading is written only when a first differing name turns up, so a
                        // pass without differences leaves no text.
                        first = false;
                    }
                    out.add(name);
                    out.add("\n");
                    changed[i] = 1;
                    any = true;
                }
            }
        } else {
            // With names on one side at most, states cannot be matched by name, so only the
            // presence of names and the counts are compared.
            if (nNames) {
                out.add("\nState Names Added, for node ");
                out.add(N.getName());
                out.add("\n");
                any = true;
            } else if (oNames) {
                out.add("\nState Names Removed, for node ");
                out.add(N.getName());
                out.add("\n");
                any = true;
            }
            if (N.getNumStates() != O.getNumStates()) {
                out.add("\nStates ");
                out.add(N.getNumStates() > O.getNumStates() ? "Added" : "Removed");
                out.add(", in node ");
                out.add(N.getName());
                out.add(": ");
                out.add(O.getNumStates());
                out.add(" -> ");
                out.add(N.getNumStates());
                out.add(" states\n");
                any = true;
            }
        }
    }

    // Links.
    struct Link {
        // Both ends are nodes of the newer net, so the list prints current names.
        const Bnode_bn* parent;
        const Bnode_bn* child;
    };
    vec_hv<Link> addedLinks;
    for (int i = 0; i < P; ++i) {
        const Bnode_bn& N = *pairedNew[i];
        const Bnode_bn& O = *pairedOld[i];
        for (const Bnode_bn* p : N.preds) {
            const Bnode_bn* q = p ? partnerOf(p, true) : nullptr;
            // q is null when the parent itself is new, so a link from an added node is not listed
            // here; only links between nodes present in both nets are.
            if (q && !Has(O.preds, q)) {
                addedLinks.add(Link{p, &N});
                changed[i] = 1;
            }
        }
        // The reverse check: a parent that the newer node has lost marks the pair, which keeps its
        // table out of the comparison below.
        for (const Bnode_bn* q : O.preds) {
            const Bnode_bn* p = q ? partnerOf(q, false) : nullptr;
            if (p && !Has(N.preds, p)) changed[i] = 1;
        }
        if (changed[i] == 1) any = true;
    }
    if (addedLinks.num() > 0) {
        out.add("\nLinks Added:  ");
        out.add(addedLinks.num());
        out.add("\n");
        for (const Link& l : addedLinks) {
            out.add("    ");
            out.add(l.parent->getName());
            out.add(" -> ");
            out.add(l.child->getName());
            out.add("\n");
        }
    }

    // Equations.
    BndList_bn eqAdded, eqRemoved, eqModified;
    for (int i = 0; i < P; ++i) {
        // A null text means no equation, and two nulls put the pair in none of the lists. Removed
        // equations are also listed under the newer node, and changed is left alone, so these
        // pairs can still have their tables compared.
        const char* a = pairedNew[i]->rel.eqntext;
        const char* b = pairedOld[i]->rel.eqntext;
        if (a && !b) eqAdded.add(pairedNew[i]);
        else if (!a && b) eqRemoved.add(pairedNew[i]);
        else if (a && b && !EqlStr_hv(a, b)) eqModified.add(pairedNew[i]);
    }
    // The three conditions exclude each other, so the sum counts a node once.
    const int eqTotal = eqAdded.num() + eqRemoved.num() + eqModified.num();
    if (eqTotal > 0) {
        out.add("\nNodes with changed Equations:  ");
        out.add(eqTotal);
        out.add("\n");
        // The gaps make up for the word lengths: word and gap together take 11 characters in all
        // three rows, so the first names line up when the counts have equally many digits.
        const struct {
            const BndList_bn* list;
            const char* word;
            const char* gap;
        } kinds[] = {{&eqAdded, "Added ", ":    "}, {&eqRemoved, "Removed ", ":  "}, {&eqModified, "Modified ", ": "}};
        for (const auto& k : kinds) {
            if (k.list->num() == 0) continue;
            out.add("    ");
            out.add(k.word);
            out.add(k.list->num());
            out.add(k.gap);
            ReportNodes(*k.list, nullptr, 0, vnet, out);
            out.add("\n");
        }
        any = true;
    }

    // Tables of the pairs not changed otherwise.
    BndList_bn tableChanged;
    // Counts the pairs actually compared, which is the "out of" figure in the heading.
    int unchanged = 0;
    for (int i = 0; i < P; ++i) {
        if (changed[i]) continue;
        ++unchanged;
        if (!SameTables(pairedNew[i]->rel, pairedOld[i]->rel)) tableChanged.add(pairedNew[i]);
    }
    if (tableChanged.num() > 0) {
        out.add("\nNodes with changed CPTs:  ");
        out.add(tableChanged.num());
        out.add("  (out of ");
        out.add(unchanged);
        out.add(" nodes not changed otherwise)\n    ");
        for (int i = 0; i < tableChanged.num(); ++i) {
            if (i) out.add(", ");
            out.add(tableChanged[i]->getName());
        }
        out.add("\n");
        any = true;
    }
    if (!any) out.add("\nNo changes to report.\n");
    out.add(Dashes);
    out.add("\n\n");
}

void CritiqueBnet(strin_hv& out, const Bnet_bn& net) {
    out.add("Critique of net '");
    out.add(net.name);
    out.add("'\n\n");
}
