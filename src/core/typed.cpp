// The type registry (a name, an element size and the kind of handle for each
// type number) and the base of named library objects.
#include "core/typed.h"

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/strin.h"

const char* TypeNames_hv[NUM_TYPES_hv];
int TypeSizes_hv[NUM_TYPES_hv];

namespace {
void SetRow(int type, const char* name, int size) {
    TypeNames_hv[type] = name;
    TypeSizes_hv[type] = size;
}
}  // namespace

void InitTyped_hv() {
    for (int i = 0; i < NUM_TYPES_hv; ++i) SetRow(i, "???", -1);
    SetRow(BAD_TYPE, "<bad>", -1);
    SetRow(UNKNOWN_TYPE, "<unknown>", -1);
    SetRow(NULL_TYPE, "<null>", -1);
    SetRow(UNINIT_TYPE, "<uninitialized>", -1);
    SetRow(DELETED_TYPE, "<deleted>", -1);
    SetRow(BOOL_TYPE, "bool", 1);
    SetRow(CHAR_TYPE, "char", 1);
    SetRow(CHARU_TYPE, "charu", 2);
    SetRow(INT16_TYPE, "short", 2);
    SetRow(INT_TYPE, "int", 4);
    SetRow(INT64_TYPE, "int64", 8);
    SetRow(FLOAT_TYPE, "float", 4);
    SetRow(DOUBLE_TYPE, "double", 8);
}

void FillTypeRegistry_hv() {
    // Names of the library's object kinds.  Sizes of the object kinds are
    // recorded by their modules (SetTypeSize_hv); a size already recorded is
    // kept.
    struct Row { int type; const char* name; };
    static const Row rows[] = {
        {FILESPEC_TYPE, "FileSpec"}, {RANDGEN_TYPE, "RandomGenerator"}, {FONT_TYPE, "font"},
        {WINDOWOBJ_TYPE, "WindowObj"}, {DIALOGOBJ_TYPE, "DialogObj"}, {TEXTEDITOR_TYPE, "TextEditor"},
        {GRAPH2D_TYPE, "Graph2D"}, {GRAPHPOINTS_TYPE, "GraphPoints"}, {ENVIRON_TYPE, "environ"},
        {GISPROJ_TYPE, "GISProj"}, {VNET_TYPE, "Vnet"}, {VNODE_TYPE, "Vnode"}, {VNODEPART_TYPE, "VnodePart"},
        {BNET_TYPE, "Bnet"}, {BNODE_TYPE, "Bnode"}, {BNODES_TYPE, "nodes_bn"}, {NODEEDITOR_TYPE, "NodeEditor"},
        {SETTING_TYPE, "icase3"}, {SENSV_TYPE, "Sensv"}, {NETTEST_TYPE, "NetTest"},
        {DBMGR_TYPE, "DB_manager"}, {PROJECT_TYPE, "ZVQ_Project"}};
    for (const Row& r : rows) TypeNames_hv[r.type] = r.name;
}

void SetTypeSize_hv(int type, int size) {
    if (type >= 0 && type < NUM_TYPES_hv) TypeSizes_hv[type] = size;
}

// ---- Kinds of handle ----------------------------------------------------------

HandleKind_hv HandleKinds_hv[NUM_TYPES_hv];

namespace {
// Stores a registered function only when it differs: a second registration
// brings the same ones, and frames on other threads may be reading them.
template <class T>
void Keep(T& field, T value) {
    if (value && field != value) field = value;
}
}  // namespace

void RegisterHandleKind_hv(int type, const LiveSet_hv* live, HandleCheck_hv check, HandleMutex_hv mutexOf) {
    ASSERT_hv(type >= 0 && type < NUM_TYPES_hv);
    HandleKind_hv& kind = HandleKinds_hv[type];
    Keep(kind.live, live);
    Keep(kind.check, check);
    Keep(kind.mutexOf, mutexOf);
}

void RegisterDeepCheck_hv(int type, HandleDeepCheck_hv deepCheck) {
    ASSERT_hv(type >= 0 && type < NUM_TYPES_hv);
    Keep(HandleKinds_hv[type].deepCheck, deepCheck);
}

// ---- Names ---------------------------------------------------------------------

const char* GetTypeName_hv(uint16_t tag) {
    int t = tag & 0x7F;
    if (t >= NUM_TYPES_hv) return "InvalidType";
    const char* n = TypeNames_hv[t];
    return n ? n : "???";
}

const char* GetTypeName_hv(uint16_t tag, char* /*buf*/) { return GetTypeName_hv(tag); }

const char* GetTypeName_hv(const void* object) {
    if (!object) return "NULL";
    return GetTypeName_hv(ObjectTag_hv(object));
}

const char* GetTypeName_hv(const void* object, char* /*buf*/) { return GetTypeName_hv(object); }

// ---- Named objects -------------------------------------------------------------

BaseObj_hv::BaseObj_hv(int type, const char* nm) : tag(UNINIT_TAG_hv), name(NewStrCopy_hv(nm ? nm : "")) {
    tag = (uint16_t)(TYPE_TAG_BASE_hv | type);
}

BaseObj_hv::~BaseObj_hv() {
    delete[] name;
    name = nullptr;
}

rept_hv* BaseObj_hv::setName(const char* newname, bool check) {
    if (check) {
        char why[120];
        if (!IsLegalName_hv(newname, false, why, sizeof why))
            return newerrwait_hv(-2728, "can't change the name of %s to '%.80s', because that %s",
                                 name ? name : "", newname ? newname : "", why);
    }
    char* c = NewStrCopy_hv(newname ? newname : "");
    delete[] name;
    name = c;
    return Okay_rept_hv;
}
