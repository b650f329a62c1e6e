// The listener, user-data and user-field functions of the interface.
#include <climits>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "model/bnet.h"
#include "model/userfields.h"

namespace {

// Goes in front of the text in every message about a bad name; the four functions that take a
// field name pass it with the same number, -5182.
const char NameArgPrefix[] = "in argument 'name', ";

// Reserved arguments: a setter's "should be", a getter's "must be".
void CheckSetterKind(int kind, int number, int level) {
    // Nothing is reported below level 2. The value of kind changes no result anywhere here, since
    // it is only ever handed to these two checks. The number comes from the caller, so each
    // function reports under its own.
    if (level >= 2 && kind != 0)
        APIArgError_hv(number, "argument 'kind' is %d, but with this version of >-Jovira it should be 0", kind);
}
void CheckGetterKind(int kind, int number, int level) {
    if (level >= 2 && kind != 0)
        APIArgError_hv(number, "argument 'kind' is %d, but with this version of >-Jovira it must be 0", kind);
}
void CheckFilter(int filter, int number, int level) {
    // Unlike kind, the filter is still used after this check: it is handed on when the listener is
    // added.
    if (level >= 2 && filter != -1)
        APIArgError_hv(number, "argument 'filter' is %d, but with this version of >-Jovira it should be -1", filter);
}
// A field name: null and empty from level 2, legality from level 3.
void CheckFieldName(const char* name, int level) {
    // Below level 2 a null name passes here unreported, so each caller tests nm.get() again before
    // using it.
    if (level < 2) return;
    // Null has to be tested before the empty string, because the next test reads the first
    // character.
    if (!name) APIArgError_hv(-5114, "NULL passed for name");
    if (!*name) APIArgError_hv(-5142, "empty string passed for name");
    if (level >= 3) APICheck_namestring(name, false);
}
void CheckLength(const void* data, int length, int level) {
    // Without data the length means nothing, since null data removes the field. Zero with data is
    // allowed and stores an empty value.
    if (level >= 2 && data && length < 0)
        APIArgError_hv(-5175, "argument 'length' is negative (%lld)", (long long)length);
}
void CheckNetArg(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}
void CheckNodeArg(const Bnode_bn* node, int level) {
    if (level >= 2) APICheckNode_hv(node, level);
}

// The undo lists the setters record through: the net's own.
NetUndos_bn* UndosOf(Bnet_bn* net) { return net ? &net->undoer : nullptr; }

// One shared text of static lifetime, which the host can read but must not free.
const char* const EmptyText = "";

// The bytes of a field for the host: "" and -1 when absent.
const char* FieldForHost(const UserFields& fields, const char* name, int* length) {
    // The result points into the field's own storage, not to a copy, so it can go stale once the
    // field is set again or removed. Five stored bytes have a count of 7, with the two closing
    // zeros, and give length 5. An empty value gives "" with 0 and an absent one "" with -1, so
    // only the length tells them apart.
    const char* bytes = UserValueBytes_bn(fields.lookup(name), length);
    return bytes ? bytes : EmptyText;
}

void NthFieldForHost(const UserFields& fields, int index, const char** name, const char** value, int* length) {
    // Only the upper end is tested, so callers must turn negative indexes away first. A name whose
    // value has no storage answers just like an index past the end.
    if (index >= fields.num() || !fields.values[index].arr) {
        if (name) *name = EmptyText;
        if (value) *value = EmptyText;
        if (length) *length = -1;
        return;
    }
    int len = -1;
    const char* bytes = UserValueBytes_bn(&fields.values[index], &len);
    // An index is no lasting handle: removing a field moves the last one into its place, so a, b,
    // c without a becomes c, b.
    if (name) *name = fields.names[index];
    if (value) *value = bytes ? bytes : EmptyText;
    if (length) *length = len;
}

}  // namespace

// ---- Listeners ----------------------------------------------------------------------------

JOVIRA_API void AddNetListener_bn(net_bn* net, listener_bn callback, void* listener_data, int filter) {
    APIFrameVoid_hv("AddNetListener_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        // A null net is a valid request here, meaning a listener for all nets, so the check runs
        // only when a net is given.
        if (net) CheckNetArg(net, level);
        CheckFilter(filter, -5611, level);
        if (net) net->addListener(callback, listener_data, filter);
        else AddGlobalListener_bn(NetListeners, NetListeners_mutx, callback, listener_data, filter, -5262, "Bnet");
    });
}

JOVIRA_API void AddNodeListener_bn(node_bn* node, listener_bn callback, void* listener_data, int filter) {
    APIFrameVoid_hv("AddNodeListener_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        if (node) CheckNodeArg(node, level);
        CheckFilter(filter, -5612, level);
        // As with nets, a null node adds the callback to the global list, under that list's own
        // mutex.
        if (node) node->addListener(callback, listener_data, filter);
        else AddGlobalListener_bn(NodeListeners, NodeListeners_mutx, callback, listener_data, filter, -5263, "Bnode");
    });
}

// ---- User data ----------------------------------------------------------------------------

JOVIRA_API void SetNetUserData_bn(net_bn* net, int kind, void* data) {
    APIFrameVoid_hv("SetNetUserData_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, [&] {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        CheckSetterKind(kind, -5500, level);
        // SetUserData_bn reads the net's slot without testing for null, so the call has to end
        // here.
        if (!net) return;
        // The null node selects the net's own slot. Storing the pointer already there records
        // nothing. Otherwise the undo record keeps the old pointer and swaps it with the slot when
        // run, so it serves redo too. What the pointer refers to is never copied or freed.
        SetUserData_bn(net, nullptr, data, UndosOf(net));
    });
}

JOVIRA_API void* GetNetUserData_bn(net_bn* net, int kind) {
    return APIFrame_hv<void*>("GetNetUserData_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, nullptr,
                              [&]() -> void* {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        CheckGetterKind(kind, -5201, level);
        return net ? net->userData : nullptr;
    });
}

JOVIRA_API void SetNodeUserData_bn(node_bn* node, int kind, void* data) {
    APIFrameVoid_hv("SetNodeUserData_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, [&] {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        CheckSetterKind(kind, -5511, level);
        if (!node) return;
        // A node without a net has no undo lists, so its pointer then changes without a record.
        SetUserData_bn(node->net, node, data, UndosOf(node->net));
    });
}

JOVIRA_API void* GetNodeUserData_bn(node_bn* node, int kind) {
    return APIFrame_hv<void*>("GetNodeUserData_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, nullptr,
                              [&]() -> void* {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        CheckGetterKind(kind, -5203, level);
        return node ? node->userData : nullptr;
    });
}

// ---- User fields ----------------------------------------------------------------------------

JOVIRA_API void SetNetUserField_bn(net_bn* net, const char* name, const void* data, int length, int kind) {
    APIFrameVoid_hv("SetNetUserField_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        CheckSetterKind(kind, -5584, level);
        APIText_hv nm(name, -5182, NameArgPrefix);
        CheckFieldName(nm, level);
        CheckLength(data, length, level);
        // Below level 2 the checks above are silent, and this line turns the same bad arguments
        // into a call that changes nothing.
        if (!net || !nm.get() || (data && length < 0)) return;
        // Name and bytes are both copied, so the host may reuse its buffers afterwards. Null data
        // removes the field. With undo on, the old value moves into the record instead of being
        // freed.
        SetUserField_bn(net->userFields, nm, static_cast<const char*>(data), length, UndosOf(net), net, nullptr);
    });
}

JOVIRA_API const char* GetNetUserField_bn(const net_bn* net, const char* name, int* length, int kind) {
    // Set before the frame is entered, so that the length reads -1 however the call ends before
    // the lookup.
    if (length) *length = -1;
    return APIFrame_hv<const char*>("GetNetUserField_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NameArgPrefix);
        CheckFieldName(nm, level);
        CheckNetArg(net, level);
        CheckGetterKind(kind, -5218, level);
        if (!net || !nm.get()) return EmptyText;
        return FieldForHost(net->userFields, nm, length);
    });
}

JOVIRA_API void GetNetNthUserField_bn(const net_bn* net, int index, const char** name, const char** value,
                                      int* length, int kind) {
    // The outputs start as null, while an index past the end gives "". Null therefore means that
    // no lookup took place, as with a null net or a negative index.
    if (name) *name = nullptr;
    if (value) *value = nullptr;
    if (length) *length = -1;
    APIFrameVoid_hv("GetNetNthUserField_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, [&] {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        CheckGetterKind(kind, -5223, level);
        if (level >= 2 && index < 0)
            APIArgError_hv(-5274, "argument 'index' is %d, but it should not be negative", index);
        // NthFieldForHost would use a negative index directly on the arrays.
        if (!net || index < 0) return;
        NthFieldForHost(net->userFields, index, name, value, length);
    });
}

JOVIRA_API void SetNodeUserField_bn(node_bn* node, const char* name, const void* data, int length, int kind) {
    APIFrameVoid_hv("SetNodeUserField_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NameArgPrefix);
        // Here the name is checked before the node, while SetNetUserField_bn checks its net first.
        CheckFieldName(nm, level);
        CheckNodeArg(node, level);
        CheckSetterKind(kind, -5585, level);
        CheckLength(data, length, level);
        if (!node || !nm.get() || (data && length < 0)) return;
        // With a node given, the change is noted on the node and not on its net. The net is passed
        // for the undo record and may be null.
        SetUserField_bn(node->userFields, nm, static_cast<const char*>(data), length, UndosOf(node->net), node->net,
                        node);
    });
}

JOVIRA_API const char* GetNodeUserField_bn(const node_bn* node, const char* name, int* length, int kind) {
    if (length) *length = -1;
    return APIFrame_hv<const char*>("GetNodeUserField_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, APIErrRetStr,
                                    [&]() -> const char* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NameArgPrefix);
        CheckFieldName(nm, level);
        CheckNodeArg(node, level);
        CheckGetterKind(kind, -5219, level);
        // The length is still -1 from the top, so this answer looks the same as that for an absent
        // field.
        if (!node || !nm.get()) return EmptyText;
        return FieldForHost(node->userFields, nm, length);
    });
}

JOVIRA_API void GetNodeNthUserField_bn(const node_bn* node, int index, const char** name, const char** value,
                                       int* length, int kind) {
    if (name) *name = nullptr;
    if (value) *value = nullptr;
    if (length) *length = -1;
    APIFrameVoid_hv("GetNodeNthUserField_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        CheckNodeArg(node, level);
        CheckGetterKind(kind, -5224, level);
        if (level >= 2 && index < 0)
            APIArgError_hv(-5273, "argument 'index' is %d, but it should not be negative", index);
        if (!node || index < 0) return;
        // With three fields, index 2 gives the last one and index 3 gives "", "" and -1.
        NthFieldForHost(node->userFields, index, name, value, length);
    });
}
