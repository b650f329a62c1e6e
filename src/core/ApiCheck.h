// The frame every exported function runs in, and the argument checks of the
// interface.
//
// An exported function is written as a thin frame around its worker:
//
//   JOVIRA_API int Foo_bn(net_bn* net, int x) {
//       return APIFrame_hv("Foo_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1, [&] {
//           int level = APICheckLevel_hv();
//           if (level >= 2) APICheckNet_hv(net, level);
//           return Foo_ihv(net, x);
//       });
//   }
//
// The frame takes the lock of the concurrency mode, refuses to start when the
// spare memory reserve is gone (when asked), saves the floating-point state,
// records the function's name for the calling thread, runs the checks and the
// worker inside a handler that catches everything, and undoes all of it on
// every way out.  A caught failure is left in the calling thread's error list
// and the function returns its failure value.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "core/liveset.h"
#include "core/typed.h"

struct Enviro_hv;
struct rept_hv;

// ---- Per-thread record of the running exported function ---------------------

// Null while the thread runs no exported function; else its name, or, while
// listener callbacks run, "Callback of <outer>: <inner>".
extern thread_local const char* CurrentAPIFuncName;

// Prologue step: records `name`; refuses (internal error -5114, throwing the
// internal-failure report) a second call on a thread outside a callback.
void StartingAPIFunc_hv(const char* name);
// Epilogue step: clears the record unless it is a callback text.
void FinishingAPIFunc_hv(const char* name);
bool IsWithinUserCallbackFunction();
// Replaces the record while an exported function runs (listener callers).
void SwitchAPIFuncName_hv(const char* text);

// ---- Checking level and failure values -------------------------------------

// The argument-checking level (default 3): 1 none, 2 objects and the stage,
// 3 lists, states and names too, 4 also deep consistency checks.
extern int APICheckingLevel;
inline int APICheckLevel_hv() { return std::atomic_ref<int>(APICheckingLevel).load(std::memory_order_relaxed); }
inline void SetAPICheckLevel_hv(int level) {
    std::atomic_ref<int>(APICheckingLevel).store(level, std::memory_order_relaxed);
}
// The concurrency mode (APIControlMT), read and written as one word.
inline int APIConcurrencyMode_hv() { return std::atomic_ref<int>(APIControlMT).load(std::memory_order_relaxed); }
inline void SetAPIConcurrencyMode_hv(int mode) {
    std::atomic_ref<int>(APIControlMT).store(mode, std::memory_order_relaxed);
}

// The failure value of functions that return text.
extern const char APIErrRetStr[];         // "error"
inline constexpr int APIErrRetStrLen = 5;

// Keeps a copy of the last string built for the host; returns the copy.
const char* SetApiStringReturned(const char* text);

// The refusal when the spare reserve is gone (-5134), or when the memory
// system is not running (-5135).
rept_hv* NewApiMemError(const char* name);

void InitAPIChecking(bool start, Enviro_hv* env);

// ---- The lock of the frame -----------------------------------------------------

enum ApiLockEN {
    APILOCK_OBJECT,      // by the first object argument (the default rule)
    APILOCK_SERIAL3,     // the serial mutex in mode 3 only
    APILOCK_SERIAL23,    // the serial mutex in modes 2 and 3 (environment functions)
    APILOCK_ALWAYS,      // the serial mutex always
    APILOCK_NONE         // never
};

// Whether `m` is one of the environment's two shared mutexes.
inline bool APIIsEnvironMutex_hv(const Mutex_hv* m) { return m && IsMutexForEnviron(m); }

// The mutex the frame takes for a function of lock kind `kind`, whose first
// object argument's mutex (mode 2) is `objectMutex` (null when it has none or
// when that object is null or damaged).
inline Mutex_hv* ChooseAPILock_hv(ApiLockEN kind, Mutex_hv* objectMutex) {
    int mode = APIConcurrencyMode_hv();
    switch (kind) {
    case APILOCK_OBJECT:
        if (mode >= 3) return API_Serial_mutx;
        if (mode == 2) return objectMutex;
        if (mode == 1) return APIIsEnvironMutex_hv(objectMutex) ? objectMutex : nullptr;
        return nullptr;
    case APILOCK_SERIAL3: return mode >= 3 ? API_Serial_mutx : nullptr;
    case APILOCK_SERIAL23: return mode >= 2 ? API_Serial_mutx : nullptr;
    case APILOCK_ALWAYS: return API_Serial_mutx;
    default: return nullptr;
    }
}

// ---- The frame -------------------------------------------------------------------

// What the catch of the frame does with each kind of exception (never throws).
void APICaughtRept_hv(rept_hv* rept) noexcept;
void APICaughtStd_hv(const std::exception& e) noexcept;
void APICaughtOther_hv() noexcept;
// The reserve check: true when the function may start (else the -5134 or
// -5135 report has been made).
bool APIReserveCheck_hv(const char* name) noexcept;

// Holds the lock, the floating-point state and the name record of one call,
// and releases them in reverse order on every way out.
class APIFrameGuard_hv {
    Mutex_hv* lock_;
    int fp_ = 0;
    bool fpSaved_ = false;
    bool started_ = false;
    const char* name_;
public:
    APIFrameGuard_hv(const char* name, Mutex_hv* lock) : lock_(lock), name_(name) { EnterMutex_fc(lock_); }
    void saveFloatState() { fp_ = InitFloatControl_fc(); fpSaved_ = true; }
    void start() { StartingAPIFunc_hv(name_); started_ = true; }
    ~APIFrameGuard_hv() {
        if (started_) FinishingAPIFunc_hv(name_);
        if (fpSaved_) SetFloatControl_fc(fp_);
        LeaveMutex_fc(lock_);
    }
    APIFrameGuard_hv(const APIFrameGuard_hv&) = delete;
    APIFrameGuard_hv& operator=(const APIFrameGuard_hv&) = delete;
};

// Runs `body` (argument checks, then the worker) in the frame; returns its
// result, or `fail` when anything was caught or the reserve check refused.
template <class R, class Body>
inline R APIFrame_hv(const char* name, ApiLockEN lockKind, Mutex_hv* objectMutex, bool reserveCheck,
                     R fail, Body&& body) noexcept {
    APIFrameGuard_hv guard(name, ChooseAPILock_hv(lockKind, objectMutex));
    if (reserveCheck && !SpareReserveExists_hv() && !APIReserveCheck_hv(name)) return fail;
    guard.saveFloatState();
    try {
        guard.start();
        return static_cast<R>(body());
    } catch (rept_hv* r) {
        APICaughtRept_hv(r);
    } catch (const std::exception& e) {
        APICaughtStd_hv(e);
    } catch (...) {
        APICaughtOther_hv();
    }
    return fail;
}

// The same for functions without a result.
template <class Body>
inline void APIFrameVoid_hv(const char* name, ApiLockEN lockKind, Mutex_hv* objectMutex, bool reserveCheck,
                            Body&& body) noexcept {
    APIFrame_hv<int>(name, lockKind, objectMutex, reserveCheck, 0, [&] {
        body();
        return 0;
    });
}

// ---- Argument checks ------------------------------------------------------------

// Makes an argument error (displayed as usual) and throws it.
[[noreturn]] void APIArgError_hv(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The standard environment checks: a NULL `env` means the current one (when
// `nullIsCurrent`); from level 2 NULL (-5100), damaged (-5139) and a stage
// other than 40 (-5101), raised as emergency errors and thrown.  Returns the
// environment to use.
Enviro_hv* APICheckEnv_hv(Enviro_hv* env, int level, bool nullIsCurrent = true);
// The check of the environment functions that only set or read switches: a
// NULL `env` means the current one; NULL or damaged raises emergency error
// -5527 "%s: NULL or damaged environ_hv passed" at any level, and throws it.
Enviro_hv* APICheckEnvDamaged_hv(Enviro_hv* env, const char* name);
// Only the damaged-environment check of APICheckEnv_hv: from level 2 a
// non-null `env` with the wrong tag gives -5139; NULL and the stage are not
// checked.
void APICheckEnvNotDamaged_hv(const Enviro_hv* env, int level);
// The report check, at every level: a report that does not exist (cleared,
// freed with its thread, or never made) or has the wrong tag gives -5140.  A
// NULL report passes (the callers answer it themselves).
void APICheckRept_hv(const rept_hv* rept, int level);

// Level-4 hooks of the kinds without a deep check.
void APICheck_Enviro(const Enviro_hv* env);
void APICheck_rept(const rept_hv* rept);
void APICheck_FileSpec(const void* stream);
void APICheck_RandGen(const void* gen);
void APICheck_Caseset(const void* cs);
void APICheck_LearnControl(const void* learner);
void APICheck_NetTest(const void* tester);
void APICheck_Sensv(const void* sensv);
void APICheck_DBmgr(const void* dbmgr);

// Names: NULL -5114, empty -5142, illegal -5118 "name string passed is bad
// because %s"; with `allowStar` one trailing '*' is accepted.
void APICheckName_hv(const char* name, bool allowStar);
void APICheck_namestring(const char* name, bool allowStar);
// Whether `name` is a legal name (1 to 30 letters, digits or '_', not
// beginning with a digit); when not, `why` gets the reason ("contains a space").
bool IsLegalName_hv(const char* name, bool allowStar, char* why, int whySize);

// ---- Text arguments that may arrive in UTF-16 ----------------------------------

// Collapses a marked UTF-16 text (0xFF 0xFE, then little-endian units, ended
// by a 16-bit zero) in place to 8-bit text when every character is ASCII.
// Returns the 0-based position of the first character of 128 or more, or -1
// when it collapsed.
int CollapseUnicode(char* text);
// The error for the first non-ASCII character of an 8-bit (UTF-8) text, or
// null when there is none.
rept_hv* MakeUnicodeError_hv(int number, const char* text, const char* prefix);
// The error for the first non-ASCII character of a UTF-16 text (no marker).
rept_hv* MakeUnicodeErrorV_hv(int number, const char16_t* text, const char* prefix);

// A text argument in 8-bit form: a marked UTF-16 text is copied and collapsed
// (its first non-ASCII character is error `number` with `prefix`, thrown);
// any other text is used as it is.  A marked text is read in whole units up
// to its zero unit (Utf16UnitBytes_hv, foundation/strin.h).  Every copy is
// wiped when it goes, and shown to TextBufferFreedHook_hv: a text argument
// may be a password.
class APIText_hv {
    char small_[101];
    char* heap_ = nullptr;
    const char* text_;
public:
    APIText_hv(const char* arg, int number, const char* prefix);
    ~APIText_hv();
    APIText_hv(const APIText_hv&) = delete;
    APIText_hv& operator=(const APIText_hv&) = delete;
    const char* get() const { return text_; }
    operator const char*() const { return text_; }
};

// ---- Internal entry points of the environment ------------------------------------

// Whether user input, console output and HasGUI are all 1.  -1 only asks; 0
// clears HasGUI; 2 or more sets all three (1 is refused by an assertion).
bool HasGUI_ihv(int setting, Enviro_hv* env);
// Marks the program as quitting; returns 0.
int QuitProgram_hv();
const char* GetAtlVersion_hv();
void InitScripter(bool start, Enviro_hv* env);

// ---- Kinds of handle ---------------------------------------------------------------

// The kinds of handle are rows of the type registry (core/typed.h): the
// owner of each kind registers its live set, checks and mutex there.

// Whether a handle of a kind with a live set is live and of the kind.
inline bool IsLiveOfType_hv(const void* object, int type) {
    const LiveSet_hv* live = HandleKinds_hv[type].live;
    return object && live && live->contains(object) && IsOfType(object, type);
}

// The same for a kind whose tag is compared by its type number only (net
// testers carry a flag bit in their tag that IsOfType would not mask off).
inline bool IsLiveOfTypeNumber_hv(const void* object, int type) {
    const LiveSet_hv* live = HandleKinds_hv[type].live;
    return object && live && live->contains(object) && IsOfTypeNumber(object, type);
}

// The mutex of the object rule in mode 2 for a live handle of the kind; null
// when the object is null, gone or wrongly tagged (the argument checks then
// report the fault), and in every other mode (the object is then not read
// before the frame's lock is held).
inline Mutex_hv* APIObjectMutex_hv(const void* object, int type) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    HandleMutex_hv mutexOf = HandleKinds_hv[type].mutexOf;
    return mutexOf && IsLiveOfType_hv(object, type) ? mutexOf(object) : nullptr;
}

// ---- Objects of the net model ---------------------------------------------------

struct Bnet_bn;
struct Bnode_bn;
struct BnodesAPI;

// The mutex of the object rule in mode 2: the net's own mutex, found from
// the object (see APIObjectMutex_hv).
inline Mutex_hv* APINetMutex_hv(const Bnet_bn* net) { return APIObjectMutex_hv(net, BNET_TYPE); }
inline Mutex_hv* APINodeMutex_hv(const Bnode_bn* node) { return APIObjectMutex_hv(node, BNODE_TYPE); }
inline Mutex_hv* APINodeListMutex_hv(const BnodesAPI* nodes) { return APIObjectMutex_hv(nodes, BNODES_TYPE); }

// Streams and the stream constructors lock the environment's stream table.
Mutex_hv* APIStreamMutex_hv(const void* stream);
Mutex_hv* APIStreamTableMutex_hv(const Enviro_hv* env);

// Inside a frame that holds the mutex of one net (`held`, may be null), also
// holds the mutex of a second net the function changes (mode 2 only; null
// and the same mutex are nothing to do).  When the second is busy, the first
// is let go and both are taken in address order, so two threads working
// across the same two nets in opposite directions can't deadlock.  (A
// `held` the thread does not hold, as after a change of mode, is left alone.)
class APISecondNetLock_hv {
    Mutex_hv* other_ = nullptr;
public:
    APISecondNetLock_hv(Mutex_hv* held, Mutex_hv* other);
    ~APISecondNetLock_hv() { LeaveMutex_fc(other_); }
    APISecondNetLock_hv(const APISecondNetLock_hv&) = delete;
    APISecondNetLock_hv& operator=(const APISecondNetLock_hv&) = delete;
};

// Object checks, from level 2 (the callers test the level): NULL, wrong tag
// and deleted objects; the deep checks at level 4; a node list's entries by
// the owner's check (registered with the kind) from level 2, as one node is,
// its further list checks from level 3.  Each fault is thrown.
void APICheckNet_hv(const Bnet_bn* net, int level);
void APICheckNode_hv(const Bnode_bn* node, int level);
// The node checks of the frame, from checking level 2.
void APICheckNodeFrom2_hv(const Bnode_bn* node, int level);
// Throws a report of error severity to the frame; no-request and milder
// reports pass.
void ThrowIfError(rept_hv* r);
// `mayModify`: the function may change or delete the list, so a library-owned
// constant list is refused (-5181).  The options the owner's check of a node
// list is given:
enum NodeListCheckEN : unsigned { LIST_MAY_MODIFY = 1, LIST_ALLOW_NULLS = 2, LIST_ALLOW_DUPLICATES = 4 };
void APICheckNodeList_hv(const BnodesAPI* nodes, int level, bool mayModify, bool allowNulls = false,
                         bool allowDuplicates = false);
// A stream handle is checked at every level: null, or not a live stream the
// host made, is refused (the handle is never read).
void APICheckStream_hv(const void* stream, int level);
void APICheckTester_hv(const void* tester, int level);
// Sensitivity objects: NULL is refused under the function's own number.
void APICheckSensv_hv(const void* sensv, int level, int nullNumber);
void APICheckCase_hv(const void* cs, int level);
void APICheckCaseset_hv(const void* cs, int level);
void APICheckLearner_hv(const void* learner, int level);
void APICheckDBmgr_hv(const void* dbmgr, int level);
// Throws -5133 for a vector with any problem other than undefined entries
// and an all-zero or empty vector.
void APICheck_belvec_hv(const float* vec, int n);
// Level-4 consistency checks of a net or node (the deep checks registered
// with their kinds): a report of warning or worse is thrown, a lesser one
// returned.
rept_hv* APICheck_Bnet(const Bnet_bn* net);
rept_hv* APICheck_Bnode(const Bnode_bn* node);
