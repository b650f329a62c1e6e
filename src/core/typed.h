// Object type tags and base objects.  Every object the interface hands out
// begins with a 16-bit tag, 0x9480 plus its type number; bits 8 and 9 are
// flags (0x100 marks a permanent object the library owns) and are masked off
// when kinds are compared.
#pragma once
#include <cstdint>

struct rept_hv;
class LiveSet_hv;
struct Mutex_hv;

inline constexpr uint16_t TYPE_TAG_BASE_hv = 0x9480;
inline constexpr uint16_t TAG_FLAG_MASK_hv = 0xFCFF;
inline constexpr uint16_t PERMANENT_TAG_BIT_hv = 0x100;
inline constexpr uint16_t UNINIT_TAG_hv = 38275;     // being constructed
inline constexpr uint16_t DELETED_TAG_hv = 38276;    // destroyed
inline constexpr int NUM_TYPES_hv = 56;

// Type numbers of the kinds the interface checks.
enum TypeNumEN {
    BAD_TYPE = 0, UNKNOWN_TYPE = 1, NULL_TYPE = 2, UNINIT_TYPE = 3, DELETED_TYPE = 4,
    BOOL_TYPE = 6, CHAR_TYPE = 7, CHARU_TYPE = 8, INT16_TYPE = 9, INT_TYPE = 10, INT64_TYPE = 11,
    FLOAT_TYPE = 12, DOUBLE_TYPE = 13, MUTEX_TYPE = 15, /* ERRLOG_TYPE = 16 (errors.h) */
    FILESPEC_TYPE = 17, RANDGEN_TYPE = 18, FONT_TYPE = 19, WINDOWOBJ_TYPE = 21, DIALOGOBJ_TYPE = 22,
    TEXTEDITOR_TYPE = 23, GRAPH2D_TYPE = 27, GRAPHPOINTS_TYPE = 28, ENVIRON_TYPE = 31, GISPROJ_TYPE = 33,
    VNET_TYPE = 34, VNODE_TYPE = 35, VNODEPART_TYPE = 36, BNET_TYPE = 37, BNODE_TYPE = 38,
    BNODES_TYPE = 39, NODESET_TYPE = 40, CASESET_TYPE = 42, NODEEDITOR_TYPE = 43, SETTING_TYPE = 50,
    SENSV_TYPE = 51, LEARNER_TYPE = 52, NETTEST_TYPE = 53, DBMGR_TYPE = 54, PROJECT_TYPE = 55
};

// The tag of a kind: 0x9480 + type number.
constexpr uint16_t TypeTag_hv(int type) { return (uint16_t)(TYPE_TAG_BASE_hv + type); }

// Names and element sizes of the type numbers ("???" and -1 when unset).
extern const char* TypeNames_hv[NUM_TYPES_hv];
extern int TypeSizes_hv[NUM_TYPES_hv];

// Fills every name with "???" and size with -1, then the fixed rows (0-4, 6-13).
void InitTyped_hv();
// Fills the rows of the library's object kinds (start-up, after the settings).
void FillTypeRegistry_hv();
// Records the size of a kind's object (its module calls this when it knows it).
void SetTypeSize_hv(int type, int size);

// ---- Kinds of handle ----------------------------------------------------------

// What the frame of the exported functions knows of a kind of handle the
// host passes back, told by the subsystem that owns the kind when the
// environment is made.  The frame checks handles by their tags and through
// these, without knowing the objects behind them.
using HandleCheck_hv = void (*)(const void* object, int level, unsigned options);
using HandleMutex_hv = Mutex_hv* (*)(const void* object);
using HandleDeepCheck_hv = rept_hv* (*)(const void* object);
struct HandleKind_hv {
    // The handles of the kind that exist, by address: a handle is known live
    // or gone before its memory is read.  Null until the owner registers it;
    // a kind checked through a live set refuses every handle until then.
    const LiveSet_hv* live = nullptr;
    // The owner's further checks of a live handle (an object taken out of its
    // net, a list the function may not change, ...); each fault is thrown.
    HandleCheck_hv check = nullptr;
    // The mutex of the object rule in mode 2: the owning net's.
    HandleMutex_hv mutexOf = nullptr;
    // The consistency check of checking level 4: a report, or null.
    HandleDeepCheck_hv deepCheck = nullptr;
};
// One row for each type number (all empty until registered).
extern HandleKind_hv HandleKinds_hv[NUM_TYPES_hv];

// The owner of a kind registers its live set, checks and mutex; the deep
// check may come from another subsystem.  Registering again with the same
// functions changes nothing.
void RegisterHandleKind_hv(int type, const LiveSet_hv* live, HandleCheck_hv check, HandleMutex_hv mutexOf);
void RegisterDeepCheck_hv(int type, HandleDeepCheck_hv deepCheck);

// The name of the type number in the low 7 bits of `tag`; "InvalidType" past 55.
const char* GetTypeName_hv(uint16_t tag);
const char* GetTypeName_hv(uint16_t tag, char* buf);
// The name of the kind of an object (its first 16 bits); "NULL" for null.
const char* GetTypeName_hv(const void* object);
const char* GetTypeName_hv(const void* object, char* buf);

// Whether a tag (or an object's tag) is of a kind, flag bits masked.
inline bool TagIsType_hv(uint16_t tag, int type) {
    return (uint16_t)(tag & TAG_FLAG_MASK_hv) == TypeTag_hv(type);
}
inline uint16_t ObjectTag_hv(const void* object) { return *static_cast<const uint16_t*>(object); }
inline bool IsOfType(const void* object, int type) {
    return object && TagIsType_hv(ObjectTag_hv(object), type);
}
// Compares only the type number (the low 7 bits), as for testers and managers.
inline bool IsOfTypeNumber(const void* object, int type) {
    return object && (ObjectTag_hv(object) & 0x7F) == type;
}

// Base of named library objects: the tag, then the name.
class BaseObj_hv {
public:
    uint16_t tag;
    char* name;

    BaseObj_hv(int type, const char* name);
    ~BaseObj_hv();
    BaseObj_hv(const BaseObj_hv&) = delete;
    BaseObj_hv& operator=(const BaseObj_hv&) = delete;
    // Renames the object; with `check`, an illegal name gives error -2728 and
    // leaves the name.
    rept_hv* setName(const char* newname, bool check);
};
