// Bnet_bn::prepareForSaving: removes unused input placeholders, orders the
// nodes, settles each relation's form and chance kind, and checks the net.
#include "model/bnetsave.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/platform.h"
#include "editing/checks.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "tables/pottable.h"

namespace {

// Whether every row of the node's CPT puts all its weight on one state: 1
// when so, 0 when some row does not, -1 when the table cannot tell (none).
int CPTIsDeterministic(const Bnode_bn& node) {
    const Reln_bn& rel = node.rel;
    if (!rel.hasCPT()) return -1;
    const float* p = rel.probs->data;
    const int ns = node.getNumStates();
    const int rows = rel.numConfigs();
    if (!p || ns <= 0 || rows <= 0) return -1;
    for (int r = 0; r < rows; ++r) {
        int ones = 0;
        for (int s = 0; s < ns; ++s) {
            const float v = p[(size_t)r * ns + s];
            if (v == 1) ++ones;
            else if (v != 0) return 0;
        }
        if (ones != 1) return 0;
    }
    return 1;
}

void SettleChanceKind(Bnode_bn& node) {
    Reln_bn& rel = node.rel;
    if (rel.chance != UNKNOWN_CHANCE) return;
    if (node.kind == UTILITY_NODE || rel.determin || rel.determinv) {
        rel.chance = DETERMIN_TYPE;
        return;
    }
    const int det = CPTIsDeterministic(node);
    if (det == 1) rel.chance = DETERMIN_TYPE;
    else if (det == 0) rel.chance = CHANCE_TYPE;
    // Otherwise the equation would decide; equations are not read here yet,
    // so the kind stays unknown.
}

}  // namespace

int CheckNetForSaving(Bnet_bn& net) {
    // Repairs on, small repairs, node checks and visual nets on, node values
    // off; shown as dialogs.
    return CheckBNetFix(&net, DIALOG_ERR, true, true, true, false, false, true) ? 0 : -3;
}

int Bnet_bn::prepareForSaving() {
    // 1-2. Disconnected nodes that are nobody's parent are unused placeholders.
    const int64_t label = newKlabel();
    for (Bnode_bn* nd : nodes)
        for (Bnode_bn* p : nd->preds)
            if (p) p->klabel = label;
    BndList_bn unused;
    for (Bnode_bn* nd : nodes)
        if (nd->kind == DISCONNECTED_NODE && nd->klabel != label) unused.add(nd);
    if (unused.num() > 0) {
        Beep_fc_hv();
        Printf_hv("Removing %d unused input placeholder nodes (eg, '%s').\n", unused.num(), unused[0]->getName());
        removeNodes(unused, nullptr);
        nodeOrderState = 0;
    }
    // 3. Connected groups in parents-first order.
    GroupSubconnected(*this);
    IntoDagOrder(*this);
    // 4. Probability form and a settled chance kind.
    for (Bnode_bn* nd : nodes) {
        if (nd->rel.hasCPT() && !nd->rel.probs_norm) nd->rel.normalize_();
        SettleChanceKind(*nd);
    }
    // 5.
    autocompile = junc_step > JS_NONE && autoupdate;
    // 6.
    return CheckNetForSaving(*this) == 0 ? 0 : -3;
}
