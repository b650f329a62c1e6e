// The link functions of the interface: adding, deleting and switching
// links, reading parents and children, link names, link delays and node
// persistence; and deleting a node.  Each is a thin frame over the editing
// operations, which record undo and note the change on the net.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "editing/delays.h"
#include "editing/linkedits.h"
#include "editing/nodedelete.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/eqnhooks.h"

namespace {

// The refusal of dimensions above 0, which this version does not carry.
void CheckDimension(int dimension, int number, int level) {
    if (level < 2) return;
    if (dimension < 0) APIArgError_hv(number, "argument 'dimension' must be 0 or greater, but it is %d", dimension);
    if (dimension >= 1)
        APIArgError_hv(number, "argument 'dimension' is %d, but with this version of >-Jovira it must be 0",
                       dimension);
}

// The text of one expression of the node's array, or null when there is
// none; the caller owns it until it hands it to the node (KeepReturned).
char* ExprnText(const Bnode_bn* node, exprn_hv* const* eqns, int index) {
    if (!eqns || !eqns[index]) return nullptr;
    if (!EqnModelHooks.exprnToString) return nullptr;
    return EqnModelHooks.exprnToString(eqns[index], node->net ? node->net->eqncontext : nullptr);
}

// The former texts handed to the host, one per expression of a node (each
// link delay and persistence of each dimension): each stays until its own
// expression changes, so reading another expression of the node, asking
// again, or a call on another node (another thread's, on another net) does
// not free it.  Entries of nodes freed since are swept when the table has
// doubled since the last sweep.
struct ReturnedKey {
    const Bnode_bn* node;
    int input;       // the link's input index for a delay, -1 for persistence
    int dimension;
    bool operator==(const ReturnedKey& o) const {
        return node == o.node && input == o.input && dimension == o.dimension;
    }
};
struct ReturnedKeyHash {
    size_t operator()(const ReturnedKey& k) const {
        const unsigned long long which = ((unsigned long long)(unsigned)k.input << 32) | (unsigned)k.dimension;
        return std::hash<const void*>()(k.node) ^ (size_t)(which * 0x9E3779B97F4A7C15ull);
    }
};
struct ReturnedTexts {
    std::mutex mutex;
    std::unordered_map<ReturnedKey, std::unique_ptr<char[]>, ReturnedKeyHash> byExpression;
    size_t sweepAt = 64;
};
ReturnedTexts& Returned() {
    static ReturnedTexts* texts = new ReturnedTexts;   // never destroyed: a host may hold a text at exit
    return *texts;
}

// Hands a former text to its expression's entry and returns it.  Called after
// the edit, since the host's argument may be the text kept before (passed
// back as its own undo).  The same text as the one kept is not replaced: the
// expression did not change, and the host may still hold the earlier one.
const char* KeepReturned(const Bnode_bn& node, int input, int dimension, std::unique_ptr<char[]>& text) {
    if (!text) return nullptr;
    ReturnedTexts& r = Returned();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.byExpression.size() >= r.sweepAt) {
        for (auto it = r.byExpression.begin(); it != r.byExpression.end();)
            it = IsLiveOfType_hv(it->first.node, BNODE_TYPE) ? std::next(it) : r.byExpression.erase(it);
        r.sweepAt = std::max<size_t>(64, 2 * r.byExpression.size());
    }
    std::unique_ptr<char[]>& slot = r.byExpression[ReturnedKey{&node, input, dimension}];
    if (!slot || std::strcmp(slot.get(), text.get()) != 0) slot = std::move(text);
    return slot.get();
}

const nodelist_bn* RefreshList(BnodesAPI& api, const BndList_bn& nodes, Bnet_bn* net) {
    api.net = net;
    api.nodes.clear();
    api.nodes.add(nodes.arr, nodes.num());
    return &api;
}

bool IsQueryOnly(const char* text) {
    return text && std::strcmp(text, "~query_only~") == 0;
}

}  // namespace

JOVIRA_API int AddLink_bn(node_bn* parent, node_bn* child) {
    return APIFrame_hv<int>("AddLink_bn", APILOCK_OBJECT, APINodeMutex_hv(child), true, -1, [&]() -> int {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(parent, level);
        APICheckNodeFrom2_hv(child, level);
        OneUndoStep step(child->net);
        if (level >= 2 && parent->kind == DISCONNECTED_NODE)
            APIArgError_hv(-5694,
                           "passed >-Bnode '%s' for argument 'pred' is a DISCONNECTED_NODE, so a link cannot be made "
                           "from it to another node (use >-SwitchNodeParent_bn instead?)",
                           parent->getName());
        if (level >= 2 && child->kind == DISCONNECTED_NODE)
            APIArgError_hv(-5695,
                           "passed >-Bnode '%s' for argument 'succ' is a DISCONNECTED_NODE, so a link cannot be made "
                           "to it from another node",
                           child->getName());
        const int before = child->preds.num();
        rept_hv* r = AddLink_ibn(parent, child);
        ThrowIfError(r);
        // Only a link made now has an index to give.
        return child->preds.num() > before ? child->preds.num() - 1 : -1;
    });
}

JOVIRA_API void DeleteLink_bn(int parent_index, node_bn* child) {
    APIFrameVoid_hv("DeleteLink_bn", APILOCK_OBJECT, APINodeMutex_hv(child), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(child, level);
        OneUndoStep step(child->net);
        if (level >= 2) APICheckParentIndex_hv(parent_index, child, child->preds.num());
        ThrowIfError(DeleteLink_ibn(parent_index, child));
    });
}

JOVIRA_API void SwitchNodeParent_bn(int parent_index, node_bn* child, node_bn* newpred) {
    APIFrameVoid_hv("SwitchNodeParent_bn", APILOCK_OBJECT, APINodeMutex_hv(child), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(child, level);
        OneUndoStep step(child->net);
        if (level >= 2) APICheckParentIndex_hv(parent_index, child, child->preds.num());
        if (newpred) {
            APICheckNodeFrom2_hv(newpred, level);
            if (level >= 2 && newpred->kind == DISCONNECTED_NODE)
                APIArgError_hv(-5696,
                               "passed >-Bnode '%s' for argument 'newpred' is a DISCONNECTED_NODE, so a link cannot "
                               "be made from it to another node (pass NULL instead to disconnect a link)",
                               newpred->getName());
        }
        ThrowIfError(SwitchNodeParent_ibn(child, parent_index, newpred));
    });
}

JOVIRA_API const nodelist_bn* GetNodeParents_bn(const node_bn* node) {
    return APIFrame_hv<const nodelist_bn*>("GetNodeParents_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                           nullptr, [&]() -> const nodelist_bn* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        Bnode_bn* nd = const_cast<Bnode_bn*>(node);
        return RefreshList(nd->parentsAPI, nd->preds, nd->net);
    });
}

JOVIRA_API const nodelist_bn* GetNodeChildren_bn(const node_bn* node) {
    return APIFrame_hv<const nodelist_bn*>("GetNodeChildren_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                           nullptr, [&]() -> const nodelist_bn* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        Bnode_bn* nd = const_cast<Bnode_bn*>(node);
        return RefreshList(nd->childrenAPI, nd->succs, nd->net);
    });
}

JOVIRA_API const char* GetNodeInputName_bn(const node_bn* node, int input_index) {
    return APIFrame_hv<const char*>("GetNodeInputName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2) APICheckParentIndex_hv(input_index, node, node->preds.num());
        char** names = node->rel.linknames;
        if (!names || (void*)names == UNDEF_PTR || !names[input_index]) return "";
        return names[input_index];
    });
}

JOVIRA_API void SetNodeInputName_bn(node_bn* node, int input_index, const char* name) {
    APIFrameVoid_hv("SetNodeInputName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APIText_hv text(name, -5183, "in argument 'name', ");
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2) APICheckParentIndex_hv(input_index, node, node->preds.num());
        if (level >= 2 && name && !text.get()[0]) APIArgError_hv(-5142, "empty string passed for name");
        if (level >= 3 && name) APICheck_namestring(text, false);
        char* copy = name ? NewStrCopy_hv(text) : nullptr;
        rept_hv* r = node->setLinkName(input_index, copy, 0, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            ThrowRept(r);
        }
    });
}

JOVIRA_API int GetInputNamed_bn(const char* name, const node_bn* node) {
    return APIFrame_hv<int>("GetInputNamed_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, -1, [&]() -> int {
        APIText_hv text(name, -5182, "in argument 'name', ");
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        char** names = node->rel.linknames;
        if (!name || !text.get()[0] || !names || (void*)names == UNDEF_PTR) return -1;
        for (int i = 0; i < node->preds.num(); ++i)
            if (names[i] && std::strcmp(names[i], text) == 0) return i;
        return -1;
    });
}

JOVIRA_API const char* SetNodeInputDelay_bn(node_bn* node, int input_index, int dimension, const char* delay) {
    return APIFrame_hv<const char*>("SetNodeInputDelay_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        if (level >= 2) APICheckParentIndex_hv(input_index, node, node->preds.num());
        APIText_hv text(delay, -5182, "in argument 'delay', ");
        const bool query = IsQueryOnly(text);
        if (!(query && dimension >= 1)) CheckDimension(dimension, -5283, level);
        const int D = node->net ? node->net->numdimensions : 0;
        std::unique_ptr<char[]> old;
        if (node->net && dimension >= 0 && dimension < D && node->delayeqns)
            old.reset(ExprnText(node, node->delayeqns, input_index * D + dimension));
        if (!query) SetLinkDelay(*node, input_index, dimension, text);
        return KeepReturned(*node, input_index, dimension, old);
    });
}

JOVIRA_API const char* SetNodePersistence_bn(node_bn* node, int dimension, const char* persistence) {
    return APIFrame_hv<const char*>("SetNodePersistence_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true,
                                    APIErrRetStr, [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        APIText_hv text(persistence, -5182, "in argument 'persistence', ");
        const bool query = IsQueryOnly(text);
        if (!(query && dimension >= 1)) CheckDimension(dimension, -5284, level);
        const int D = node->net ? node->net->numdimensions : 0;
        std::unique_ptr<char[]> old;
        if (node->net && dimension >= 0 && dimension < D && node->persisteqns)
            old.reset(ExprnText(node, node->persisteqns, dimension));
        if (!query) ThrowIfError(SetNodePersist(*node, dimension, text));
        return KeepReturned(*node, -1, dimension, old);
    });
}

JOVIRA_API void SetNodePersistance_bn(node_bn* node, int dimension, const char* persistance) {
    APIFrameVoid_hv("SetNodePersistance_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        APIText_hv text(persistance, -5182, "in argument 'persistance', ");
        CheckDimension(dimension, -5284, level);
        if (dimension < 0) APIArgError_hv(-5284, "argument 'dimension' must be 0 or greater, but it is %d", dimension);
        ThrowIfError(SetNodePersist(*node, dimension, text));
    });
}

JOVIRA_API void DeleteNode_bn(node_bn* node) {
    APIFrameVoid_hv("DeleteNode_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        OneUndoStep step(node->net);
        Bnode_bn* nd = node;
        DeleteNode_ibn(nd);
    });
}
