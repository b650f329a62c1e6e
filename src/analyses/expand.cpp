// Time-slice expansion of time-delay nets (see expand.h).
#include "analyses/expand.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analyses/absorb.h"
#include "analyses/linkdelays.h"
#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/copynodes.h"
#include "editing/delays.h"
#include "editing/newnodes.h"
#include "editing/tablefills.h"
#include "equations/nodecompile.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strsearch.h"
#include "model/dagorder.h"
#include "model/naming.h"
#include "model/netqueries.h"
#include "model/stubs.h"
#include "model/visualhooks.h"
#include "tables/pottable.h"
#include "textio/filenames.h"

const char* const ExpandedFromField_bn = "time_expansion_source";

namespace {

// Whether titles of copies get their time appended (else the labels show
// the name beside the title).
bool Add_time_to_title_when_expand_time_series_net_pref = true;

// The largest coordinate of a drawing.
constexpr double MaxDrawExtent = 16383;

// More copies than this are never attempted (about a gigabyte of nodes).
constexpr double MaxExpandedCopies = 1 << 20;

struct Source {
    Bnode_bn* node;
    double next = 0;
    std::unique_ptr<ValSeq_bn> seq;
};

int Dims(const Bnet_bn& net) { return net.numdimensions > 0 ? net.numdimensions : 0; }

void SetPosition(Bnode_bn& nd, int dims, int dim, double t) {
    if (!nd.position) {
        nd.position = new double[(size_t)dims];
        for (int d = 0; d < dims; ++d) nd.position[d] = UndefDbl_hv;
    }
    nd.position[dim] = t;
}

void RecordSource(Bnode_bn& copy, const Bnode_bn& src) {
    copy.userFields.set(ExpandedFromField_bn, src.getName(), (int)std::strlen(src.getName()));
}

std::string SourceName(const UserValue_bn& v) {
    std::string s(v.arr ? v.arr : "", v.arr && v.N > 0 ? (size_t)v.N : 0);
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

// A drawing offset in whole units, held well inside the int range (the
// drawing itself keeps every node within 0..16383).
int DrawUnits(double x) {
    if (!(x == x)) return 0;
    return (int)std::trunc(std::clamp(x, -4.0 * MaxDrawExtent, 4.0 * MaxDrawExtent));
}

// The net built so far goes; the error stays pending.
Bnet_bn* Abandon(Bnet_bn* built) {
    delete built;
    return nullptr;
}

}  // namespace

Bnet_bn* ExpandTimeNet(Bnet_bn& net, int dimn, double resultTime, double burnTime, bool vertical) {
    const int D = Dims(net);
    // 1. A cycle without delays can't be unrolled.
    {
        Bnode_bn *child = nullptr, *parent = nullptr;
        if (FindNumCycles(net.nodes, false, true, &child, &parent) > 0) {
            newerr_hv(-2660, "there is a directed cycle with no time delays (containing link %s -> %s)",
                      parent ? parent->getName() : "", child ? child->getName() : "");
            return nullptr;
        }
    }
    // 2. The numbers.
    EvalDelayEqnsCalcPersists(net);
    const double H = resultTime + burnTime;
    // 3. The time step: the first quartile of the persistences below H.
    BndList_bn own;
    for (Bnode_bn* nd : net.nodes)
        if (nd && !nd->isDocnNode() && !nd->isStub()) own.add(nd);
    // The nodes copied more than once: a persistence below the horizon, or
    // equal to it (a copy at 0 and one at the horizon).
    std::vector<Bnode_bn*> fast;
    for (Bnode_bn* nd : own) {
        const double p = NodePersist(*nd, dimn);
        if (p < H || (p > 0 && p == H)) fast.push_back(nd);
    }
    std::stable_sort(fast.begin(), fast.end(),
                     [dimn](const Bnode_bn* a, const Bnode_bn* b) { return persist_longer(a, b, dimn) < 0; });
    double delta = 0;
    if (!fast.empty()) {
        const double shortest = NodePersist(*fast.front(), dimn);
        if (!(shortest > 0)) {
            newerr_hv(-2092, ">-node %s has a persistence time of %g, but it should be greater than zero",
                      fast.front()->getName(), shortest);
            return nullptr;
        }
        delta = NodePersist(*fast[(size_t)std::floor(0.25 * (double)fast.size())], dimn);
    }
    // A horizon that would need more copies than any memory holds is
    // refused at once rather than after exhausting the memory.
    {
        double copies = 0;
        for (Bnode_bn* nd : own) {
            const double p = NodePersist(*nd, dimn);
            copies += p >= InfinityDbl_hv ? 1 : std::floor(H / p) + 1;
        }
        if (!(copies <= MaxExpandedCopies)) {
            newerr_mem_hv(-2093, copies * 1000.0, "to do full expansion");
            return nullptr;
        }
    }
    // 4-5. Spacing in drawing units per unit of time: with a drawing, each
    // slice takes the room the fastest nodes take in it (plus a gap of 40
    // across), on the drawing's grid.
    const bool drawn = net.vnets.num() > 0 && net.vnets[0] && VisualHooks.expandedVnet && VisualHooks.nodesExtent &&
                       VisualHooks.gridMove && VisualHooks.enlargeDrawing && VisualHooks.placeCopy &&
                       VisualHooks.moveVnodeBy;
    double spaceX = 60, spaceY = 60;
    rect_hv extent;
    if (drawn) {
        BndList_bn fastest;
        for (Bnode_bn* nd : fast)
            if (NodePersist(*nd, dimn) <= delta) fastest.add(nd);
        if (VisualHooks.nodesExtent(net, fastest, extent)) {
            const coord_hv s = VisualHooks.gridMove(*net.vnets[0], coord_hv(extent.width() + 40, extent.height()));
            spaceX = s.x;
            spaceY = s.y;
        }
    }
    const double u = delta > 0 && !vertical ? std::round(spaceX / delta) : 0;
    const double v = delta > 0 && vertical ? std::round(spaceY / delta) : 0;
    // 6. The new net.
    std::string name = std::string(net.name) + "_exp";
    if (name.size() > (size_t)NAME_MAX_bn) name.resize((size_t)NAME_MAX_bn);
    std::unique_ptr<Bnet_bn> out(new Bnet_bn(name.c_str(), net.env));
    out->building = true;
    out->numdimensions = net.numdimensions;
    if (net.filename && net.filename[0]) {
        delete[] out->filename;
        out->filename = AddToFileName_hv(net.filename, ".exp");
        out->modelTick = out->savedTick + 1;
    }
    // Its drawing: the source's display settings, grown to hold the slices.
    Vnet_hv* drawing = nullptr;
    if (drawn) {
        drawing = VisualHooks.expandedVnet(net, *out, Add_time_to_title_when_expand_time_series_net_pref ? 2 : 4);
        const double slices = delta > 0 ? std::floor(H / delta) + 1 : 1;
        if (drawing && slices > 1) {
            // Room for every slice, the last one whole (the spacing is on
            // the grid, and may fall short of the nodes' extent).
            const double w = vertical ? 0 : std::max(extent.left + slices * spaceX, extent.right + (slices - 1) * spaceX);
            const double h = vertical ? std::max(extent.top + slices * spaceY, extent.bottom + (slices - 1) * spaceY) : 0;
            VisualHooks.enlargeDrawing(*drawing, coord_hv((int)std::min(w, MaxDrawExtent), (int)std::min(h, MaxDrawExtent)));
        }
    }
    // 7. Processing order: constants first, then parents first.
    BndList_bn consts, order;
    PutConstNodesFirst(consts, own);
    SortDagOrder(order, consts);
    std::vector<Source> srcs;
    srcs.reserve((size_t)order.num());
    for (int i = 0; i < order.num(); ++i) {
        order[i]->index = i;
        Source s;
        s.node = order[i];
        s.seq.reset(new ValSeq_bn(order[i], NodePersist(*order[i], dimn)));
        srcs.push_back(std::move(s));
    }
    auto sourceOf = [&](Bnode_bn* p) -> Source* {
        const int i = order.indexOf(p);
        return i >= 0 ? &srcs[(size_t)i] : nullptr;
    };
    // 8. Copies, slice by slice.
    while (true) {
        Source* pick = nullptr;
        for (Source& s : srcs)
            if (s.next <= H && (!pick || s.next < pick->next)) pick = &s;
        if (!pick) break;
        Bnode_bn& N = *pick->node;
        const double T = pick->next;
        if (!SpareReserveExists_hv()) {
            newerr_mem_hv(-2093, 0, "to do full expansion");
            return Abandon(out.release());
        }
        // State names are copied (a built-in set shared): the two nets own their arrays.
        Bnode_bn* copy = DupBnode(&N, out.get(), 0, true, false, true, true, NODESET_XFER_NONE, false, false, 0);
        // The first copy keeps the name; later ones are numbered.
        if (out->findNodeNamed(N.getName())) {
            std::unique_ptr<char[]> fresh(NewBnodeName(N.getName(), out.get(), NAME_SAME_OR_NEXT));
            copy->var.setName(fresh.get());
        }
        RecordSource(*copy, N);
        if (drawing) {
            // Where the source stands, moved along by its slice's time.
            VisualHooks.placeCopy(*copy, N, drawing);
            VisualHooks.moveVnodeBy(*copy, *drawing, coord_hv(DrawUnits(T * u), DrawUnits(T * v)));
        }
        if (D > 0) SetPosition(*copy, D, dimn, T);
        // Parents: the copies current at the delayed times.
        for (int j = 0; j < N.preds.num(); ++j) {
            Bnode_bn* P = N.preds[j];
            const double w = NodeLinkDelay(N, j, dimn);
            double pt = T - w;
            Bnode_bn* np = nullptr;
            if (P->isStub()) {
                np = DupBnode(P, out.get(), 0, false, false, false, false, NODESET_XFER_NONE, false, false, 0);
                np->preds_self.clear();
                np->preds_self.add(np);
                np->syncPreds_();
                if (D > 0) SetPosition(*np, D, dimn, pt);
                if (rept_hv* r = AddNode(np, out.get(), nullptr, false); r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
                    delete copy;
                    return Abandon(out.release());
                }
            } else {
                Source* ps = sourceOf(P);
                if (pt < 0 && -pt < NodePersist(*P, dimn) - H) pt = 0;
                if (ps) np = GetValseqNode(*ps->seq, pt);
                ASSERT_hv(np != NoSuchSlot_bn && "newpred != NADDR");
                if (!np) {
                    // Before the parent's first copy: a stub stands for it.
                    np = P->newStubFor(out.get(), false, true);
                    if (!copy->rel.linknames || !copy->rel.linknames[j]) {
                        if (!copy->rel.linknames) {
                            copy->rel.linknames = new char*[(size_t)N.preds.num()];
                            for (int k = 0; k < N.preds.num(); ++k) copy->rel.linknames[k] = nullptr;
                        }
                        copy->rel.linknames[j] = NewStubLinkName(N, j);
                    }
                }
            }
            copy->preds_self[j] = np;
        }
        copy->syncPreds_();
        for (int j = 0; j < copy->preds.num(); ++j)
            if (copy->rel.probs) copy->rel.probs->switchInput(j, copy->preds[j]);
        NullifyDelayDimn(*copy, dimn);
        SetValseqNode(*pick->seq, T, copy);
        const double p = NodePersist(N, dimn);
        pick->next = p >= InfinityDbl_hv ? InfinityDbl_hv : T + p;
        if (Adjust_eqn_when_name_changes_pref && copy->rel.eqntext) AdjustEqnsForDupNode(N, *copy);
        const double pos[2] = {std::round(T * u), std::round(40.0 * N.index + T * v)};
        if (rept_hv* r = AddNode(copy, out.get(), pos, false); r && r != NoReq_rept_hv && r->severity >= ERROR_ERR)
            return Abandon(out.release());
    }
    // 9. Burn-in: what expired by then is absorbed away.
    if (burnTime > 0) {
        BndList_bn stubs;
        for (Bnode_bn* nd : out->nodes)
            if (nd->isStub()) stubs.add(nd);
        UniformizeNodesProbs(stubs);
        BndList_bn expired;
        GetNodesExpiredAfterTime(expired, *out, dimn, burnTime);
        rept_hv* r = AbsorbNodes_ibn(expired, true);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Abandon(out.release());
        for (Bnode_bn* nd : out->nodes)
            if (nd->position && D > 0 && nd->position[dimn] != UndefDbl_hv) {
                if (drawing && nd->position[dimn] >= burnTime)
                    VisualHooks.moveVnodeBy(*nd, *drawing, coord_hv(DrawUnits(-u * burnTime), DrawUnits(-v * burnTime)));
                nd->position[dimn] = std::max(0.0, nd->position[dimn] - burnTime);
            }
    }
    // The slices' drawn links: the source's bent links, moved along with
    // their slice (after the burn-in, which moves the slices left).
    if (drawing && VisualHooks.carrySliceLinks)
        for (Bnode_bn* nd : out->nodes) {
            const UserValue_bn* from = nd ? nd->userFields.lookup(ExpandedFromField_bn) : nullptr;
            const Bnode_bn* src = from ? net.findNodeNamed(SourceName(*from).c_str()) : nullptr;
            if (src && src->net == &net) VisualHooks.carrySliceLinks(*nd, *src, *drawing);
        }
    // 10. Titles with the times.
    if (Add_time_to_title_when_expand_time_series_net_pref && D > 0)
        for (Bnode_bn* nd : out->nodes) {
            if (!nd->position || nd->position[dimn] == UndefDbl_hv) continue;
            if (NodePersist(*nd, dimn) >= InfinityDbl_hv) continue;
            // The title, else the name of the node the copy stands for.
            const char* t = nd->docn.title;
            const UserValue_bn* from = nd->userFields.lookup(ExpandedFromField_bn);
            std::string base = t && t[0] && !(((unsigned char)t[0] == 0xFF) && ((unsigned char)t[1] == 0xFE))
                                   ? std::string(t)
                               : from ? SourceName(*from)
                                      : std::string(nd->getName());
            char stamp[48];
            Snprintf8_hv(stamp, sizeof stamp, "  [%.4g]", nd->position[dimn]);
            base += stamp;
            char* title = new char[base.size() + 1];
            std::memcpy(title, base.c_str(), base.size() + 1);
            delete[] nd->docn.title;
            nd->docn.title = title;
        }
    // 11. Done: the host's net.
    out->building = false;
    out->exposeToApi();
    return out.release();
}

Bnode_bn* GetNodeAtTime_ibn(Bnet_bn& net, const char* name, double* time) {
    Bnode_bn* best = nullptr;
    double bestGap = 0, bestEnd = 0;
    for (Bnode_bn* nd : net.nodes) {
        // A copy made by expansion names its source; other nodes are
        // matched by their own name up to trailing digits.
        const UserValue_bn* from = nd->userFields.lookup(ExpandedFromField_bn);
        const bool match = from ? SourceName(*from) == name
                                : EqualStrsExceptNumericSuffix_hv(nd->getName(), name);
        if (!match) continue;
        const double s = nd->position && net.numdimensions > 0 && nd->position[0] != UndefDbl_hv ? nd->position[0] : 0;
        const double p = NodePersist(*nd, 0);
        const double e = p >= InfinityDbl_hv ? InfinityDbl_hv : s + p;
        if (!(s <= *time && *time <= e)) continue;
        const double gap = *time - s;
        if (!best || gap < bestGap) {
            best = nd;
            bestGap = gap;
            bestEnd = e;
        }
    }
    if (best) *time = bestEnd;
    return best;
}

// ---- The exported functions --------------------------------------------------------------

JOVIRA_API net_bn* ExpandNet_bn(net_bn* net, int dimn, double result_time, double burn_time, const char* options) {
    return APIFrame_hv<net_bn*>("ExpandNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr, [&]() -> net_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, "in argument 'options', ");
        if (level >= 4 && opts.get() && opts.get()[0])
            APIArgError_hv(-5260, "argument 'options' must be empty or null (0) with this version of >-Jovira, but it is:  %.80s",
                           opts.get());
        if (level >= 2) {
            APICheckNet_hv(net, level);
            if (dimn < 0) APIArgError_hv(-5256, "argument 'dimn' must not be negative (it is %d)", dimn);
            if (dimn >= net->numdimensions)
                APIArgError_hv(-5257, "argument 'dimn' (= %d) must be less than the number of dimensions of the net (= %d)",
                               dimn, net->numdimensions);
            auto whole = [](double t) { return t != t ? 0 : t > INT_MAX ? INT_MAX : t < INT_MIN ? INT_MIN : (int)t; };
            if (!(result_time >= 0))
                APIArgError_hv(-5258, "argument 'result_time' must not be negative (it is %d)", whole(result_time));
            if (!(burn_time >= 0))
                APIArgError_hv(-5259, "argument 'burn_time' must not be negative (it is %d)", whole(burn_time));
        }
        if (!net || dimn < 0 || dimn >= net->numdimensions) return nullptr;
        return ExpandTimeNet(*net, dimn, result_time, burn_time, false);
    });
}

JOVIRA_API node_bn* GetNodeAtTime_bn(net_bn* net, const char* name, double* time) {
    bool answered = false;
    node_bn* found = APIFrame_hv<node_bn*>("GetNodeAtTime_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr,
                                 [&]() -> node_bn* {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            if (!name) APIArgError_hv(-5266, "argument 'name' is null (0)");
            if (!time) APIArgError_hv(-5267, "argument 'time' is null (0)");
        }
        APIText_hv nm(name, -5182, "in argument 'name', ");
        if (level >= 2) APICheckNet_hv(net, level);
        if (!net || !nm.get() || !time) return nullptr;
        node_bn* nd = GetNodeAtTime_ibn(*net, nm.get(), time);
        answered = true;
        return nd;
    });
    // A failure gives the time no end of validity.
    if (!answered && time) *time = UndefDbl_hv;
    return found;
}
