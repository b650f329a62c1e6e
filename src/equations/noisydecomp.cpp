// Splitting a noisy-OR node with many parents into a chain of two-parent
// noisy-OR nodes, so that no table grows with the number of parents.
#include <cstdio>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/memory.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "editing/undo.h"
#include "equations/nodecompile.h"
#include "equations/noisymax.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/linknames.h"
#include "model/relation.h"
#include "model/visualhooks.h"
#include "foundation/stredit.h"

namespace {

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

rept_hv* NotNoisyOr() {
    return newerr_hv(-2291,
                     "currently only Noisy-Or >-node-s may be decomposed (and each trigger condition must be a parent "
                     ">-node)");
}

// What a decomposition changes of the node, kept so that a failure half way
// can put it back whether or not the net records undo: its parents, link
// names, tables and equation.
struct KeptNode {
    BndList_bn preds;
    BndList_bn family;
    Reln_bn rel;   // over the two lists above
    std::vector<std::string> linknames;
    std::vector<bool> hasLinkname;
    bool anyLinknames = false;
    int eqnDirty = 0;
    // When and by whom the net, the node and its parents were last changed:
    // a decomposition that is taken back changed nothing.
    struct Stamp {
        Docn_hv* docn;
        int64_t when;
        const char* who;
    };
    std::vector<Stamp> stamps;

    explicit KeptNode(Bnode_bn& node) : preds(node.preds), family(node.preds_self) {
        if (node.net) stamps.push_back({&node.net->docn, node.net->docn.whenchanged, node.net->docn.whochanged});
        stamps.push_back({&node.docn, node.docn.whenchanged, node.docn.whochanged});
        for (Bnode_bn* p : node.preds)
            if (p) stamps.push_back({&p->docn, p->docn.whenchanged, p->docn.whochanged});
        rel.init_(&preds, &family);
        rel.copyFrom_(node.rel);
        eqnDirty = node.rel.EqnDirty;
        const char* const* names = node.rel.linknames;
        anyLinknames = names && (const void*)names != UNDEF_PTR;
        for (int i = 0; i < node.preds.num(); ++i) {
            const char* nm = anyLinknames ? names[i] : nullptr;
            hasLinkname.push_back(nm != nullptr);
            linknames.emplace_back(nm ? nm : "");
        }
    }

    // Gives the node back what was kept.  The nodes made by the
    // decomposition (`made`) are removed first, newest first, after the node
    // has its old parents again, so that none of them has a child left.
    void restore(Bnode_bn& node, std::vector<Bnode_bn*>& made) {
        BndList_bn back(preds);
        node.changePreds(back, nullptr, true, 0, 0, false);
        for (size_t i = made.size(); i-- > 0;) {
            Bnode_bn* nd = made[i];
            if (nd->net && nd->succs.num() == 0) RemoveNode1(nd);
        }
        made.clear();
        if (anyLinknames) {
            char** names = new char*[linknames.size() ? linknames.size() : 1]();
            for (size_t i = 0; i < linknames.size(); ++i)
                names[i] = hasLinkname[i] ? NewStrCopy_hv(linknames[i].c_str()) : nullptr;
            node.setLinkNames(names, NO_CHECK);   // takes the names over, or frees them
        }
        node.setEquation(rel.eqntext ? NewStrCopy_hv(rel.eqntext) : nullptr, nullptr, 0, NO_CHECK);
        node.clearTables();
        if (rel.hasMainTable() || rel.numcases) node.setReln(rel, false, NO_CHECK);
        node.rel.EqnDirty = eqnDirty;
        for (const Stamp& st : stamps) {
            st.docn->whenchanged = st.when;
            st.docn->whochanged = st.who;
        }
    }
};

// Counts one edit against DecomposeFailAfter_TLS: the refusal once the
// count is used up, else `r`.
rept_hv* Counted(rept_hv* r) {
    if (DecomposeFailAfter_TLS < 0 || IsError(r)) return r;
    if (DecomposeFailAfter_TLS-- == 0)
        return newerr_hv(-5871, "decomposing was stopped by a test of its recovery");
    return r;
}

}  // namespace

thread_local int DecomposeFailAfter_TLS = -1;

rept_hv* DecomposeEqn(Bnode_bn& node) {
    const int n = node.preds.num();
    if (n <= 2) return NoReq_rept_hv;
    ASSERT_hv(node.net);
    Bnet_bn& net = *node.net;
    // The parameters by equation variable, then by link position: the
    // header may list the parents in another order than the links.
    std::vector<double> byVar((size_t)n + 1, 0.0);
    std::vector<unsigned char> marks((size_t)n + 1, 0);
    if (!GetNoisyOrParams(node, byVar.data(), marks.data())) return NotNoisyOr();
    const ProbFunc_hv* pf = node.rel.getEqnCompiled();
    if (!pf) return NotNoisyOr();
    // A negated or repeated trigger, or the node as its own trigger, cannot
    // be written as a chain over the parents.
    if (marks[0] & ~1) return NotNoisyOr();
    for (int v = 1; v <= n; ++v)
        if (marks[(size_t)v] & ~1) return NotNoisyOr();
    std::vector<double> q((size_t)n + 1, 0.0);
    q[0] = byVar[0];
    for (int k = 0; k < n; ++k) {
        const int arg = node.rel.argorder ? node.rel.argorder[k] : k;
        q[(size_t)k + 1] = arg > 0 && arg <= n ? byVar[(size_t)arg] : 0.0;
    }

    char stem[40];
    Snprintf8_hv(stem, sizeof stem, "%.*s_", 19, node.getName());
    const BndList_bn parents(node.preds);
    KeptNode kept(node);
    std::vector<Bnode_bn*> made;
    auto fail = [&](rept_hv* r) {
        kept.restore(node, made);
        return r ? r : Fail_rept_hv;
    };

    if (rept_hv* r = Counted(node.clearTables()); IsError(r)) return fail(r);
    if (net.eqncontext) RegisterConstNodes(net);
    if (rept_hv* r = Counted(node.setEquation(nullptr, nullptr, 0, NO_CHECK)); IsError(r)) return fail(r);

    const Vnode_hv* shown = node.vns.num() > 0 ? node.vns[0] : nullptr;
    Bnode_bn* prev = parents[0];
    double arr[3] = {0, q[1], 0};
    for (int k = 2; k <= n; ++k) {
        Bnode_bn* target = nullptr;
        if (k < n) {
            char name[64];
            Snprintf8_hv(name, sizeof name, "%s%ds", stem, k - 1);
            // Above the node, spread sideways about its middle: the addition
            // draws it there.
            const int dx = (int)(35.0 * ((k - 1) - (n - 1) / 2.0));
            const coord_hv centre = shown && VisualHooks.vnodeCentre ? VisualHooks.vnodeCentre(*shown) : coord_hv();
            const double at[2] = {shown ? (double)centre.x + dx : 0.0, shown ? centre.y - 30.0 : 0.0};
            target = AddNewNode(&net, &node, name, shown ? at : nullptr);
            if (!target) return fail(GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1));
            made.push_back(target);
            if (rept_hv* r = Counted(nullptr); IsError(r)) return fail(r);
            if (shown && VisualHooks.showAsShape) VisualHooks.showAsShape(*target, *shown);
        } else {
            target = &node;
            BndList_bn none;
            rept_hv* r = Counted(node.changePreds(none, nullptr, true, 0, 0, false));
            if (IsError(r)) return fail(r);
            arr[0] = q[0];
        }
        rept_hv* r = Counted(AddLink_ibn(prev, target));
        if (IsError(r)) return fail(r);
        r = Counted(AddLink_ibn(parents[k - 1], target));
        if (IsError(r)) return fail(r);
        arr[2] = q[(size_t)k];
        r = Counted(target->makeIntoNoisyOr(arr));
        if (IsError(r)) return fail(r);
        arr[1] = 1;
        prev = target;
    }
    return Okay_rept_hv;
}

rept_hv* DecomposeEqns(const BndList_bn& nodes) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = nodes[0] ? nodes[0]->net : nullptr;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 1720);
    rept_hv* r = NoReq_rept_hv;
    for (Bnode_bn* nd : nodes) {
        if (rex_hv == -4) break;
        if (!nd) continue;
        r = DecomposeEqn(*nd);
        if (IsError(r)) break;
    }
    return r;
}
