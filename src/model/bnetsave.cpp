// Bnet_bn::prepareForSaving: removes unused input placeholders, orders the
// nodes, settles each relation's chance kind, and checks the net.
#include "model/bnetsave.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/platform.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/edithooks.h"
#include "model/undo.h"
#include "tables/pottable.h"

namespace {

// While it lives, a CPT held as counts reads as the probabilities they stand
// for: the relation holds a normalised copy, and gets its counts back after.
class CountsReadAsProbs {
public:
    explicit CountsReadAsProbs(Reln_bn& rel) : rel_(rel) {
        if (!rel.hasCPT() || rel.probs_norm) return;
        NormalizedView view(rel, false);
        if (!view.isCopy()) return;
        PotTable_bn* probs = view.takeProbs().release();
        counts_ = rel.probs;
        rel.probs = probs;
        rel.probs_norm = true;
    }
    ~CountsReadAsProbs() {
        if (!counts_) return;
        delete rel_.probs;
        rel_.probs = counts_;
        rel_.probs_norm = false;
    }
    CountsReadAsProbs(const CountsReadAsProbs&) = delete;
    CountsReadAsProbs& operator=(const CountsReadAsProbs&) = delete;

private:
    Reln_bn& rel_;
    PotTable_bn* counts_ = nullptr;
};

// An unknown chance kind is settled by the tables (a utility node is
// deterministic), else by the equation; then a deterministic relation
// holding only a CPT gets its state table, or turns out to be chance.
// A CPT of counts is settled as the probabilities it stands for, and keeps
// its counts.  The kind the node had is kept in the net's newest undo
// record (the settling and the queries it makes may change it), so that
// undo and redo give back the kinds the net had at each step.  True when
// the node was given a state table.
bool SettleChanceKind(Bnet_bn& net, Bnode_bn& node) {
    Reln_bn& rel = node.rel;
    const int before = rel.chance;
    const bool hadStateTable = rel.determin != nullptr;
    {
        CountsReadAsProbs asProbs(rel);
        if (rel.chance == UNKNOWN_CHANCE) {
            if (node.kind == UTILITY_NODE) {
                rel.chance = DETERMIN_TYPE;
            } else if (rel.isTableDetermin() < 0) {
                const int eqn = rel.isEqnDetermin();
                if (eqn >= 0) rel.chance = eqn == 1 ? DETERMIN_TYPE : CHANCE_TYPE;
            }
        }
        rel.reconcileDetermin();
    }
    if (rel.chance != before) {
        const int settled = rel.chance;
        rel.chance = before;
        KeepChanceForUndo(net, node, settled);
        rel.chance = settled;
    }
    return !hadStateTable && rel.determin != nullptr;
}

}  // namespace

int CheckNetForSaving(Bnet_bn& net) {
    // Repairs on, small repairs, node checks and visual nets on, node values
    // off; shown as dialogs.
    if (!ModelEditHooks.checkNetFix) return 0;
    return ModelEditHooks.checkNetFix(&net, DIALOG_ERR, true, true, true, false, false, true) ? 0 : -3;
}

int Bnet_bn::prepareForSaving(BndList_bn* stateTablesMade) {
    // 1-2. Disconnected nodes that are nobody's parent are unused
    // placeholders.  A define node's parents count: it names them.
    const int64_t label = newKlabel();
    for (const BndList_bn* list : {&nodes, &definenodes})
        for (Bnode_bn* nd : *list)
            if (nd)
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
    // 4. A settled chance kind.  A CPT held as counts stays so: the file
    // gets it in probability form, which the writer works out on a copy.
    for (Bnode_bn* nd : nodes)
        if (SettleChanceKind(*this, *nd) && stateTablesMade) stateTablesMade->add(nd);
    // 5.
    autocompile = junc_step > JS_NONE && autoupdate;
    // 6.
    return CheckNetForSaving(*this) == 0 ? 0 : -3;
}
