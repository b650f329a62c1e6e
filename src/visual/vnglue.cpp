// What ties visual nets to model nets outside the edit steps: the
// preferences visual net that new visual nets copy, the prototype nodes of
// new nodes, new nets and untitled documents, and freeing a net whose last
// visual net went away.
#include <cstdio>
#include <cstring>

#include "core/env.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/filenames.h"
#include "visual/vnet.h"
#include "visual/vnhooks.h"

// Start-up fills shared globals that the creation calls then read: InitVnBnFace_hv must have run
// with true before a net is made, or the new visual net is given a null preferences net and null
// node models. NewBnetDocument_hv picks a number, has NewVBNet build the model net with one linked
// visual net, sets the file name and exposes the net last. The prototypes stay owned here and are
// only lent out.
Vnet_hv* PrefVnetBN_bn = nullptr;
int Starting_default_node_size_as_text_points_pref = 10;
Vnode_hv* PrefVnodeBN_bn = nullptr;
std::atomic<int> UntitledWindowNum_hv{0};

namespace {

// The nine prototypes of new nodes, in the order they are built.
enum { PROTO_CHANCE, PROTO_BOOL, PROTO_CONTIN, PROTO_CONST, PROTO_DECN, PROTO_DECN_BOOL, PROTO_UTIL, PROTO_TITLE,
       PROTO_NOTE, NUM_PROTOS };
Bnode_bn* Protos[NUM_PROTOS] = {};

// An UNKNOWN_MEASURE or a zero chance leaves what the constructor set. The chance type is also
// left alone when the node already holds a table.
Bnode_bn* MakeProto(const Bnode_bn* from, const char* name, int states, NodeKindEN kind, int chance,
                    VarMeasureEN measure, bool trueFalse) {
    Bnode_bn* nd = new Bnode_bn(from, name, states, kind);
    if (measure != UNKNOWN_MEASURE) nd->var.measure = measure;
    if (trueFalse && TrueFalse_StateNames_bn) nd->var.statenames = TrueFalse_StateNames_bn;
    if (chance && !nd->rel.probs && !nd->rel.determin && !nd->rel.determinv) nd->rel.chance = chance;
    return nd;
}

}  // namespace

// Order matters: the preferences node is built on the preferences net, and the title and note
// prototypes are built from PROTO_CONST. Stopping frees in the reverse order.
void InitVnBnFace_hv(bool start) {
    if (start) {
        PrefVnetBN_bn = new Vnet_hv(nullptr, NewStrCopy_hv("Preferences"));
        // Node labels in the starting text size, link labels one point smaller.
        const int pts = Starting_default_node_size_as_text_points_pref;
        // At 10 points nodes get 10 and links 9. A preference of 1 or less would leave links no
        // positive size, so the constructor's sizes stay.
        if (pts > 1) {
            PrefVnetBN_bn->nodeFont.size = pts;
            PrefVnetBN_bn->linkFont.size = pts - 1;
            PrefVnetBN_bn->max_link_width = (float)(pts * PrefVnetBN_bn->max_link_width10 / 10);
        }
        PrefVnodeBN_bn = new Vnode_hv(PrefVnetBN_bn, nullptr);
        Protos[PROTO_CHANCE] = MakeProto(nullptr, "A", 1, NATURE_NODE, CHANCE_TYPE, UNKNOWN_MEASURE, false);
        Protos[PROTO_BOOL] = MakeProto(nullptr, "B", 2, NATURE_NODE, CHANCE_TYPE, UNKNOWN_MEASURE, true);
        Protos[PROTO_CONTIN] = MakeProto(nullptr, "X", 0, NATURE_NODE, CHANCE_TYPE, ORDINAL_MEASURE, false);
        Protos[PROTO_CONST] = MakeProto(nullptr, "C", 0, CONSTANT_NODE, DETERMIN_TYPE, ORDINAL_MEASURE, false);
        Protos[PROTO_DECN] = MakeProto(nullptr, "D", 1, DECISION_NODE, DETERMIN_TYPE, UNKNOWN_MEASURE, false);
        Protos[PROTO_DECN_BOOL] = MakeProto(nullptr, "D", 2, DECISION_NODE, DETERMIN_TYPE, UNKNOWN_MEASURE, true);
        Protos[PROTO_UTIL] = MakeProto(nullptr, "U", 0, UTILITY_NODE, DETERMIN_TYPE, RATIO_MEASURE, false);
        Protos[PROTO_TITLE] = MakeProto(Protos[PROTO_CONST], "TITLE1", 0, CONSTANT_NODE, 0, UNKNOWN_MEASURE, false);
        Protos[PROTO_NOTE] = MakeProto(Protos[PROTO_CONST], "NOTE1", 0, CONSTANT_NODE, 0, UNKNOWN_MEASURE, false);
        return;
    }
    for (int i = NUM_PROTOS - 1; i >= 0; --i) {
        Bnode_bn* nd = Protos[i];
        Protos[i] = nullptr;
        if (!nd) continue;
        // The shared state names are not the node's to free.
        if (nd->var.statenames == TrueFalse_StateNames_bn) nd->var.statenames = nullptr;
        delete nd;
    }
    delete PrefVnodeBN_bn;
    PrefVnodeBN_bn = nullptr;
    delete PrefVnetBN_bn;
    PrefVnetBN_bn = nullptr;
}

Bnode_bn* DefaultNewBVNode_hv(int kind) {
    ASSERT_hv(0 <= kind && kind < NUM_VNODE_KINDS);
    // Indexed by visual kind, whose order is not that of the prototypes: kind 2 gives PROTO_DECN,
    // which is 4. Kind 0 has no prototype and gives null.
    static const int map[NUM_VNODE_KINDS] = {-1, PROTO_CHANCE, PROTO_DECN, PROTO_UTIL, PROTO_CONST,
                                             PROTO_BOOL, PROTO_CONTIN, PROTO_DECN_BOOL, PROTO_TITLE, PROTO_NOTE};
    return map[kind] < 0 ? nullptr : Protos[map[kind]];
}

Bnet_bn* NewVBNet(const char* name, bool, bool expose) {
    Bnet_bn* net = new Bnet_bn(name ? name : "", CurEnv_hv);
    try {
        Vnet_hv* vn = new Vnet_hv(PrefVnetBN_bn, nullptr);
        vn->tick = vn->latestTick = NextTik_hv();
        try {
            // Until this link succeeds nothing else owns the visual net, so a throw deletes it
            // here before the outer handler deletes the model net. After it, a failure deletes the
            // model net alone.
            vn->linkWithReal(nullptr, *net);
        } catch (...) {
            delete vn;
            throw;
        }
        for (int k = 0; k < NUM_VNODE_KINDS; ++k) vn->newnodemodel[k] = DefaultNewBVNode_hv(k);
    } catch (...) {
        delete net;
        throw;
    }
    if (expose) net->exposeToApi();
    return net;
}

Vnet_hv* NewBnetDocument_hv(bool expose) {
    // One number per document: the name and the path carry the same one.
    int num = UntitledWindowNum_hv.load();
    // A failed exchange reloads num and tries again. On success num keeps the old value: with the
    // counter at 99 this document is number 99 and the next one is 0.
    while (!UntitledWindowNum_hv.compare_exchange_weak(num, num >= 99 ? 0 : num + 1)) {
    }
    char name[21];
    Snprintf8_hv(name, sizeof name, "Untitled_%d", num);
    Bnet_bn* net = NewVBNet(name, false, false);
    CurNet = net;
    char dir[260] = {0};
    GetCurDirUser_hv(CurEnv_hv, dir);
    char path[300];
    // No separator is added, so the directory text has to end with its own.
    Snprintf8_hv(path, sizeof path, "%sUntitled-%d%s", dir, num, ".jova");
    delete[] net->filename;
    net->filename = NewStrCopy_hv(path);
    net->savedTick = MinTik;
    if (expose) net->exposeToApi();
    return net->vnets.num() > 0 ? net->vnets[0] : nullptr;
}

// Call this once the visual net has left the net's list. If the list is empty the net is freed,
// and the reference must not be used again.
void CheckFreeRLNet(Bnet_bn& net) {
    if (net.vnets.num() == 0) CloseBnetAndFree(&net);
}

Bnode_bn* FindRlNodeByName(const char* name, Bnet_bn& net) { return name ? net.findNodeNamed(name) : nullptr; }
