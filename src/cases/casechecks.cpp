// The argument checks of cases: the states of a case.
#include "cases/cases.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "textio/Print.h"
#include "model/modelkinds.h"

namespace {
// The ordinal word of a 0-based position ("first" for 0).
const char* Ordinal(int index, char* buf) { return GetOrdinalStr_0_Based_hv(index + 1, buf); }
}  // namespace

// Checks a case of states position by position and returns a report for the first problem found,
// or Okay_rept_hv when there is none. Both parents and child may be null: without parents neither
// the count nor the identity of the nodes is checked, and child changes only the wording and error
// number of a report, not what is accepted. The three allow flags each admit one negative marker
// in place of a state.
rept_hv* APICheck_casestates(const icase2_bn* cs, const BndList_bn* parents, bool allow_undef, bool allow_imposs,
                             bool allow_wildcard, const Bnode_bn* child) {
    if (!cs) return newerr_hv(-5159, "passed >-icase is NULL");
    const char* cn = child ? child->getName() : "";
    // This must come before the loop, which runs to cs->numVars and indexes parents by the same i;
    // equal counts keep that index within the list.
    if (parents && parents->num() != cs->numVars) {
        if (child)
            return newerr_hv(-5160,
                             "passed >-icase is supposed to be for the parent >-node-s of '%s', but it has %d "
                             ">-node-s, while there are %d parents",
                             cn, cs->numVars, parents->num());
        return newerr_hv(-5161, "passed >-icase is supposed to contain %d >-node-s, but it has %d", parents->num(),
                         cs->numVars);
    }
    char ord[BUF_GetOrdinalStr];
    for (int i = 0; i < cs->numVars; ++i) {
        const Bnode_bn* node = cs->nodes[i];
        // A null entry is passed over before every other check, so neither the parent at that
        // position nor the state stored there is looked at.
        if (!node) continue;
        const char* o = Ordinal(i, ord);
        // Order matters: the same nodes listed in another order are refused, since position i must
        // hold the very node that is parent i.
        if (parents && (*parents)[i] != node) {
            const Bnode_bn* p = (*parents)[i];
            const char* pn = p ? p->getName() : "";
            if (child)
                return newerr_hv(-5162,
                                 "passed >-icase is supposed to be for the parent >-node-s of '%s', but its %s "
                                 ">-node is '%s', while the corresponding parent is '%s'",
                                 cn, o, node->getName(), pn);
            return newerr_hv(-5163, "the %s >-node of the passed >-icase is supposed to be '%s', but it is '%s'", o,
                             pn, node->getName());
        }
        // Needs to precede the state checks, because a state index has meaning only against a
        // positive number of states.
        if (node->getNumStates() <= 0) {
            if (child)
                return newerr_hv(-5164,
                                 "can't use a >-icase of states for parent >-node-s of '%s', because they contain "
                                 ">-node '%s' which is not discrete or discretized",
                                 cn, node->getName());
            return newerr_hv(-5165,
                             "can't use a >-icase of states for these >-node-s, because they contain >-node '%s' "
                             "which is not discrete or discretized",
                             node->getName());
        }
        int st = cs->states[i];
        // Each permitted marker leaves through continue, as it is negative and would otherwise
        // fail the assertions at the end of the loop body.
        if (st == -3) {
            if (allow_undef) continue;
            if (child)
                return newerr_hv(-5166,
                                 "the passed >-icase for the parent >-node-s of '%s' does not have a state value "
                                 "defined for its %s >-node '%s'",
                                 cn, o, node->getName());
            return newerr_hv(-5167, "the passed >-icase does not have a state value defined for its %s >-node '%s'",
                             o, node->getName());
        }
        if (st == -4) {
            if (allow_imposs) continue;
            if (child)
                return newerr_hv(-5168,
                                 "the passed >-icase for the parent >-node-s of '%s' contains an \"impossible "
                                 "condition\" indicator (%d) for the %s >-node '%s'",
                                 cn, st, o, node->getName());
            return newerr_hv(-5169,
                             "the passed >-icase contains an \"impossible condition\" indicator (%d) for the %s "
                             ">-node '%s'",
                             st, o, node->getName());
        }
        if (st == -5) {
            if (allow_wildcard) continue;
            if (child)
                return newerr_hv(-5170,
                                 "the passed >-icase for the parent >-node-s of '%s' contains a \"wildcard\" "
                                 "indicator (%d) for the %s >-node '%s'",
                                 cn, st, o, node->getName());
            return newerr_hv(-5171, "the passed >-icase contains a \"wildcard\" indicator (%d) for the %s >-node '%s'",
                             st, o, node->getName());
        }
        // What remains must be an ordinary state index. A node with 3 states takes 0, 1 or 2; a 3,
        // or a negative other than -3, -4 and -5, is a caller's error that is asserted here and
        // gets no report.
        ASSERT_hv(st >= 0);
        ASSERT_hv(st < node->getNumStates());
    }
    // Also reached by a case with no variables, provided parents is null or empty too.
    return Okay_rept_hv;
}
