// The node-list functions of the interface.
#include <climits>
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/memory.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/typed.h"
#include "model/bnet.h"
#include "model/listnets.h"

namespace {

// The object checks of a list argument from level 2, and the deep list
// check above `deepLevel`.
void CheckList(const BnodesAPI* list, int level, bool mayModify, int deepLevel) {
    // Below level 2 nothing is checked, not even for null. So each caller that would misbehave on
    // a null or constant list tests for it again after this call.
    if (level < 2) return;
    if (!list) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
    if (!IsLiveOfType_hv(list, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
    if (mayModify && list->isConst)
        APIArgError_hv(-5181, "you cannot pass a constant >-Bnodes to this function, since this function may modify "
                              "or delete it (duplicate it first?)");
    // The comparison is strict: callers passing a `deepLevel` of 3 get the walk through the
    // entries from level 4 up, and DupNodeList_bn, passing 2, gets it from level 3.
    if (level > deepLevel) ThrowIfError(APICheck_BndList(&list->nodes, level, true, true));
}

// A null node passes at every level, since null is a legal list entry.
void CheckNodeArg(const Bnode_bn* node, int level) {
    if (node && level >= 2) APICheckNode_hv(node, level);
}

// Whether the list may take the node (a null entry always goes in).
bool AcceptOwner(BnodesAPI* list, Bnode_bn* node) { return !node || TakesNodesOf(list, node->net); }

const char* NetName(const Bnet_bn* net) { return ListNetName(net); }

// Makes a host-owned handle holding `length` null entries. A `net` of null leaves the owner open
// until TakesNodesOf settles it when the first node is put in.
BnodesAPI* NewList(int length, Bnet_bn* net) {
    // The entries are made at once: a length whose array would pass the
    // memory limit is refused before anything is allocated.
    const double bytes = (double)length * sizeof(Bnode_bn*);
    // The size is worked out in double, so a huge `length` cannot overflow it: with 8-byte
    // pointers, 1,000,000 entries come to 8,000,000 bytes. Requests within the small-block
    // allowance skip the limit test.
    if (length > 0 && bytes > (double)SmallBlockAllowance_hv() &&
        (double)MemoryInUse_hv() + bytes > MaxMemoryLimit)
        APIArgError_hv(-5861, "argument 'length' is %d, but a list that long would need %.4g bytes, more than the "
                              "memory limit allows (see LimitMemoryUsage_hv)",
                       length, bytes);
    BnodesAPI* list = new BnodesAPI(net, false);
    // The handle keeps this tag while its array is being built and gets BNODES_API_TAG_bn once the
    // entries are in place.
    list->tag = 38275;
    if (length > 0) {
        list->nodes.realloc_(length);
        // The entries must be zeroed before N makes them visible: readers take a null entry as
        // empty, and a leftover bit pattern would be followed as a node.
        std::memset(static_cast<void*>(list->nodes.arr), 0, sizeof(Bnode_bn*) * (size_t)length);
        list->nodes.N = length;
    }
    list->tag = BNODES_API_TAG_bn;
    return list;
}

}  // namespace

// `env` is merely checked, from level 2 up. The list starts with no owner, so there is no net
// mutex to pass and the call runs under the serial lock.
JOVIRA_API nodelist_bn* NewNodeList_bn(int length, environ_hv* env) {
    return APIFrame_hv<BnodesAPI*>("NewNodeList_bn", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> BnodesAPI* {
        int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckEnv_hv(env, level, false);
            if (length < 0) APIArgError_hv(-5204, "argument 'length' is less than 0");
        }
        // Reached with a negative length below level 2, where the checks above are skipped: the
        // caller gets null and no error.
        if (length < 0) return nullptr;
        return NewList(length, nullptr);
    });
}

// Unlike NewNodeList_bn, this gives the list its owner from the start. While it holds nothing but
// null entries, though, TakesNodesOf still lets another net take it over.
JOVIRA_API nodelist_bn* NewNodeList2_bn(int length, const net_bn* net) {
    return APIFrame_hv<BnodesAPI*>("NewNodeList2_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr,
                                   [&]() -> BnodesAPI* {
        int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNet_hv(net, level);
            if (length < 0) APIArgError_hv(-5204, "argument 'length' is less than 0");
        }
        if (length < 0) return nullptr;
        // The const is cast away because the handle stores its owner as a non-const pointer; the
        // net is not changed here.
        BnodesAPI* list = NewList(length, const_cast<Bnet_bn*>(net));
        if (net) MarkListMadeForNet(list);
        return list;
    });
}

JOVIRA_API void DeleteNodeList_bn(nodelist_bn* nodes) {
    if (!nodes) return;
    APIFrameVoid_hv("DeleteNodeList_bn", APILOCK_SERIAL3, nullptr, false, [&] {
        int level = APICheckLevel_hv();
        if (level >= 2) {
            if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5226, "deleted or damaged >-Bnodes passed");
            if (nodes->isConst)
                APIArgError_hv(-5227, "you must not delete this >-Bnodes since it is a constant list returned by "
                                      ">-Jovira (>-Jovira will manage it)");
        }
        // Below level 2 a constant list is quietly left alone, as its owner is the library.
        if (nodes->isConst) return;
        nodes->tag = DELETED_TAG_hv;
        // Frees the handle and its array. The nodes themselves are borrowed and live on.
        delete nodes;
    });
}

JOVIRA_API void ClearNodeList_bn(nodelist_bn* nodes) {
    if (!nodes) return;
    APIFrameVoid_hv("ClearNodeList_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, [&] {
        CheckList(nodes, APICheckLevel_hv(), true, 3);
        if (nodes->isConst) return;
        // The owner field is not reset here. An empty list holds no node of any net, so the next
        // node added may still bring in a different owner.
        nodes->nodes.clear();
    });
}

// The copy is host-owned even when the source is constant, which makes this the way to get a
// modifiable version of a library list. It shares the nodes and keeps the same owner net.
JOVIRA_API nodelist_bn* DupNodeList_bn(const nodelist_bn* nodes) {
    if (!nodes) return nullptr;
    return APIFrame_hv<BnodesAPI*>("DupNodeList_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, nullptr,
                                   [&]() -> BnodesAPI* {
        CheckList(nodes, APICheckLevel_hv(), false, 2);
        BnodesAPI* copy = new BnodesAPI(nodes->net, false);
        copy->nodes.copy(nodes->nodes);
        return copy;
    });
}

JOVIRA_API int LengthNodeList_bn(const nodelist_bn* nodes) {
    // A null list counts as length 0, whereas -1 is the result handed to the frame for a call that
    // fails.
    if (!nodes) return 0;
    return APIFrame_hv<int>("LengthNodeList_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, -1, [&] {
        CheckList(nodes, APICheckLevel_hv(), false, 3);
        return nodes->nodes.num();
    });
}

JOVIRA_API node_bn* NthNode_bn(const nodelist_bn* nodes, int index) {
    return APIFrame_hv<Bnode_bn*>("NthNode_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, nullptr,
                                  [&]() -> Bnode_bn* {
        int level = APICheckLevel_hv();
        CheckList(nodes, level, false, 3);
        if (!nodes) return nullptr;
        const int n = nodes->nodes.num();
        // An index of -10 means the last entry: with 4 entries it becomes 3. On an empty list it
        // becomes -1, which the range tests below then turn away.
        if (index == -10) index = n - 1;
        if (level >= 2) {
            if (index < 0) APIArgError_hv(-5211, "argument 'index' is less than 0 (it is %d)", index);
            if (index >= n) APIArgError_hv(-5212, "argument 'index' (%d) is >= the number of >-node-s (%d)", index, n);
        }
        // Repeats the range test for levels below 2. There a null result may mean a bad index or a
        // null entry, and the caller cannot tell which.
        if (index < 0 || index >= n) return nullptr;
        return nodes->nodes[index];
    });
}

JOVIRA_API void SetNthNode_bn(nodelist_bn* nodes, int index, node_bn* node) {
    APIFrameVoid_hv("SetNthNode_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, [&] {
        int level = APICheckLevel_hv();
        CheckList(nodes, level, true, 3);
        if (!nodes || nodes->isConst) return;
        const int n = nodes->nodes.num();
        if (index == -10) index = n - 1;
        if (level >= 2) {
            if (index < 0) APIArgError_hv(-5213, "argument 'index' is less than 0 (it is %d)", index);
            if (index >= n) APIArgError_hv(-5214, "argument 'index' is >= the number of >-node-s (it is %d)", index);
        }
        CheckNodeArg(node, level);
        // This has to come before AcceptOwner, which may make the node's net the owner of the
        // list; a call that stores nothing must not change the owner.
        if (index < 0 || index >= n) return;
        // Tested at every level, because the list is guarded by its owner's lock and so must never
        // mix the nodes of two nets. The entry is overwritten after the test, so a refusal leaves
        // it as it was.
        if (!AcceptOwner(nodes, node))
            APIArgError_hv(-5265,
                           "can't add node '%s' of net named '%s' to list, because list has nodes from a different "
                           "net (named '%s')",
                           node->getName(), NetName(node->net), NetName(nodes->net));
        nodes->nodes[index] = node;
    });
}

JOVIRA_API node_bn* RemoveNthNode_bn(nodelist_bn* nodes, int index) {
    return APIFrame_hv<Bnode_bn*>("RemoveNthNode_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, nullptr,
                                  [&]() -> Bnode_bn* {
        int level = APICheckLevel_hv();
        CheckList(nodes, level, true, 3);
        if (!nodes || nodes->isConst) return nullptr;
        BndList_bn& list = nodes->nodes;
        const int k = list.num();
        // INT_MAX also means the last entry here, which SetNthNode_bn and NthNode_bn do not
        // accept.
        if (index == -10 || index == INT_MAX) index = k - 1;
        if (level >= 2) {
            if (index < 0) APIArgError_hv(-5209, "argument 'index' is less than 0 (it is %d)", index);
            if (index >= k) APIArgError_hv(-5210, "argument 'index' is >= the number of >-node-s (it is %d)", index);
        }
        if (index < 0 || index >= k) return nullptr;
        // Read out before the removal, which gives up the slot. The caller gets the node itself,
        // still belonging to its net.
        Bnode_bn* removed = list[index];
        list.removeAt(index);
        const int c = list.capacity();
        // Gives memory back when the array is far too large; `k` is still the count before the
        // removal. With k = 10 the limit is 3 * 10 + 93 = 123, so a capacity of 200 shrinks to the
        // 9 entries left, while one of 120 stays.
        if (c > 48 && c > 3 * k + 93 && (k == 1 || c > 2 * k)) list.realloc_(k - 1);
        return removed;
    });
}

JOVIRA_API int IndexOfNodeInList_bn(const node_bn* node, const nodelist_bn* nodes, int start_index) {
    if (!nodes) return -1;
    return APIFrame_hv<int>("IndexOfNodeInList_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, -1, [&] {
        int level = APICheckLevel_hv();
        CheckList(nodes, level, false, 3);
        const int n = nodes->nodes.num();
        if (level >= 2) {
            if (start_index < 0)
                APIArgError_hv(-5253, "argument 'start_index' is less than 0 (it is %d)", start_index);
            // A start equal to the count is allowed, so a host can step through repeated entries
            // by passing the last hit plus 1: a hit at 2 in a list of 3 gives 3, which is no
            // error.
            if (start_index > n)
                APIArgError_hv(-5254, "argument 'start_index' (%d) is > the number of >-node-s (%d)", start_index, n);
        }
        CheckNodeArg(node, level);
        if (start_index < 0 || start_index > n) return -1;
        return nodes->nodes.indexOf(node, start_index);
    });
}

JOVIRA_API void AddNodeToList_bn(node_bn* node, nodelist_bn* nodes, int index) {
    APIFrameVoid_hv("AddNodeToList_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, [&] {
        int level = APICheckLevel_hv();
        CheckList(nodes, level, true, 3);
        if (!nodes || nodes->isConst) return;
        CheckNodeArg(node, level);
        BndList_bn& list = nodes->nodes;
        const int n = list.num();
        // Here -10 and INT_MAX mean the position after the last entry, not the last entry itself:
        // with 3 entries the index becomes 3 and the node is appended.
        if (index == -10 || index == INT_MAX) index = n;
        else if (level >= 2) {
            if (index < 0) APIArgError_hv(-5206, "argument 'index' is less than 0 (it is %d)", index);
            if (index > n) APIArgError_hv(-5207, "argument 'index' is more than the number of >-node-s (it is %d)", index);
        }
        // An index equal to the count is valid and appends. As in SetNthNode_bn, the range is
        // settled before AcceptOwner can change the owner.
        if (index < 0 || index > n) return;
        if (!AcceptOwner(nodes, node))
            APIArgError_hv(-5264,
                           "can't add node '%s' of net named '%s' to list, because list has nodes from a different "
                           "net named '%s'",
                           node->getName(), NetName(node->net), NetName(nodes->net));
        // Room is made before the insert moves entries up. Growing to twice the count plus 32
        // keeps repeated appends cheap: a full list of 32 asks for 96, and a full one of 96 for
        // 224.
        if (n >= list.capacity()) list.realloc_(2 * n + 32);
        list.insert(index, node);
    });
}
