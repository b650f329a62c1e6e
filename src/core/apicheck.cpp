// The frame of the exported functions (name record, reserve check, catch)
// and the shared argument checks.
#include "core/ApiCheck.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/env.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/typed.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "foundation/wipetext.h"
#include "textio/Print.h"
#include "textio/stream.h"

// Keeps a per-thread record of the exported function now running, turns whatever it throws into an
// installed error, and vets the arguments it was given. The record starts with StartingAPIFunc_hv
// and ends with FinishingAPIFunc_hv, and a record that begins with "Callback" stays in place so
// that a listener may call back in. The argument checks throw a report when they refuse a value,
// and the APICaught functions, which let nothing escape, install that report as the error. Most
// checks take a level: below 2 they let the value through, from 2 they test the handle, and from 4
// they add a deeper step.
thread_local const char* CurrentAPIFuncName = nullptr;
// A check given this starting value tests handles, since 3 is at least 2, but skips the deeper
// step that needs 4.
int APICheckingLevel = 3;
const char APIErrRetStr[] = "error";

namespace {
constexpr size_t CALLBACK_TEXT_SIZE = 101;   // the listener caller's buffer

bool StartsWithCallback(const char* s) { return s && std::strncmp(s, "Callback", 8) == 0; }

}  // namespace

// ---- Name record --------------------------------------------------------------

void StartingAPIFunc_hv(const char* name) {
    // The -5 state is lifted once the spare reserve is there again; other values of rex_hv are
    // left alone.
    if (rex_hv == -5 && SpareReserveExists_hv()) rex_hv = 0;
    const char* running = CurrentAPIFuncName;
    if (!running) {
        CurrentAPIFuncName = name;
        return;
    }
    // A second call on the same thread is legal only from a callback. Otherwise the old record
    // stays as it is and the new call is refused by a throw.
    if (!StartsWithCallback(running)) {
        errxxx_hv(-5114, "Thread is calling a >-Jovira API function >-%s before the previous one >-%s is finished.",
                  name, running);
        ThrowRept(XXX_rept_hv ? XXX_rept_hv : EmergencyRept_hv());
    }
    const char* s = std::strchr(running, ':');
    // The write offset is measured from the colon, so a callback text without one can't be used.
    ASSERT_hv(s);
    // The callback text lives in the listener caller's writable buffer; the
    // inner name goes two characters after the colon, cut to fit.
    size_t at = (size_t)(s - running) + 2;
    // The test also keeps the unsigned subtraction from wrapping. With the colon at index 8, the
    // name starts at 10 and has 91 bytes, so at most 90 characters and the closing zero.
    if (at < CALLBACK_TEXT_SIZE)
        Snprintf8_hv(const_cast<char*>(running) + at, CALLBACK_TEXT_SIZE - at, "%s", name);
}

// A callback record survives the end of an inner call, because it belongs to the outer function
// that is still running. Clearing it would make the next inner call look like an outermost one.
void FinishingAPIFunc_hv(const char* /*name*/) {
    if (!StartsWithCallback(CurrentAPIFuncName)) CurrentAPIFuncName = nullptr;
}

bool IsWithinUserCallbackFunction() { return StartsWithCallback(CurrentAPIFuncName); }

// Replaces a record but never starts one: with no function running the text is ignored. The
// pointer is kept, and a callback text must be writable because StartingAPIFunc_hv edits it in
// place.
void SwitchAPIFuncName_hv(const char* text) {
    if (CurrentAPIFuncName) CurrentAPIFuncName = text;
}

// ---- Reserve check, strings for the host, hook ---------------------------------

rept_hv* NewApiMemError(const char* name) {
    // Two causes get two numbers: -5134 when the memory system runs but has nothing left, -5135
    // when it isn't running at all.
    rept_hv* r;
    if (MemorySystemRunning_hv()) {
        r = newerr_mem_hv(-5134, 0, "left to even start function >-%s", name);
    } else {
        r = newerr_hv(-5135, "memory system (or environment) is uninitialized or has been closed");
    }
    // The function name goes only into a report that is neither generic nor the emergency one.
    if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->funcname = name;
    return r;
}

// Returns false when the function must not start, after trying to install the reason as the error.
// Building that report may itself fail, and the failure is swallowed because an exception leaving
// a noexcept function would end the process.
bool APIReserveCheck_hv(const char* name) noexcept {
    if (SpareReserveExists_hv()) return true;
    try {
        rept_hv* r = NewApiMemError(name);
        InstallCaughtError(r, -5624);
    } catch (...) {
    }
    return false;
}

void InitAPIChecking(bool /*start*/, Enviro_hv* /*env*/) {}

// ---- The catch of the frame ---------------------------------------------------------

void APICaughtRept_hv(rept_hv* rept) noexcept {
    try {
        InstallCaughtError(rept, -5624);
    } catch (...) {
        try {
            InstallStandInError_hv(-5624, ERROR_ERR, "Unspecified error");
        } catch (...) {
        }
    }
}

// Works in two separate attempts, so that a throw while the detailed text is built still leads on
// to the second one.
void APICaughtStd_hv(const std::exception& e) noexcept {
    try {
        errxxx_hv(-5623, "unhandled standard library fault: %s", e.what());
    } catch (...) {
    }
    try {
        if (!GetErrJustInstalled(CurEnv_hv)) InstallStandInError_hv(-5623, XXX_ERR, "unhandled standard library fault");
    } catch (...) {
    }
}

void APICaughtOther_hv() noexcept {
    try {
        errxxx_hv(-5621, "unhandled system-level fault");
    } catch (...) {
    }
    try {
        if (!GetErrJustInstalled(CurEnv_hv)) InstallStandInError_hv(-5621, XXX_ERR, "unhandled system-level fault");
    } catch (...) {
    }
}

// ---- Argument checks -------------------------------------------------------------------

[[noreturn]] void APIArgError_hv(int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vnewerr_hv(number, format, ap);
    va_end(ap);
    ThrowRept(r);
}

namespace {
// Environment faults are raised through AlertEmergencyError_hv instead of the ordinary report that
// APIArgError_hv builds. The message is passed as data to "%s", so a percent sign in it is
// harmless.
[[noreturn]] void EnvFault(int number, const char* mesg) {
    ThrowRept(AlertEmergencyError_hv(number, "%s", mesg));
}
}  // namespace

// Returns the environment to use. Below level 2 a null always becomes the current environment,
// even if nullIsCurrent is false, and the result may still be null. From level 2 the same null is
// refused with -5100 unless nullIsCurrent is true.
Enviro_hv* APICheckEnv_hv(Enviro_hv* env, int level, bool nullIsCurrent) {
    if (!env && nullIsCurrent) env = CurEnv_hv;
    if (level < 2) return env ? env : CurEnv_hv;
    if (!env) EnvFault(-5100, "NULL passed for >-Enviro");
    // Validity must come before the stage test, which reads a field of the environment.
    if (!IsValidEnviron_hv(env)) EnvFault(-5139, "deleted or damaged >-Enviro passed");
    if (env->stage != ENV_READY)
        EnvFault(-5101, "This function was called before Jovira finished initialization, or while it was closing");
    if (level >= 4) APICheck_Enviro(env);
    return env;
}

// Checks at every level, having no level argument, and doesn't look at the stage, so an
// environment still starting or closing passes.
Enviro_hv* APICheckEnvDamaged_hv(Enviro_hv* env, const char* name) {
    if (!env) env = CurEnv_hv;
    if (!IsValidEnviron_hv(env))
        ThrowRept(AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", name ? name : ""));
    return env;
}

// Null is accepted. The live and type tests run at every level; the level decides only about the
// deeper step.
void APICheckRept_hv(const rept_hv* rept, int level) {
    if (!rept) return;
    // Looked up by address first: the memory of a cleared report, or of
    // something that never was one, is not read.
    if (!IsLiveReport_hv(rept) || !IsOfType(rept, ERRLOG_TYPE))
        APIArgError_hv(-5140, "deleted or damaged >-rept passed");
    if (level >= 4) APICheck_rept(rept);
}

// Null passes and the stage isn't tested; only a non-null environment that fails validation is
// refused.
void APICheckEnvNotDamaged_hv(const Enviro_hv* env, int level) {
    if (level >= 2 && env && !IsValidEnviron_hv(env)) EnvFault(-5139, "deleted or damaged >-Enviro passed");
}

void APICheck_Enviro(const Enviro_hv*) {}
void APICheck_rept(const rept_hv*) {}
void APICheck_FileSpec(const void*) {}
void APICheck_RandGen(const void*) {}
void APICheck_Caseset(const void*) {}
void APICheck_LearnControl(const void*) {}
void APICheck_NetTest(const void*) {}
void APICheck_Sensv(const void*) {}
void APICheck_DBmgr(const void*) {}

// ---- Names ------------------------------------------------------------------------------

bool IsLegalName_hv(const char* name, bool allowStar, char* why, int whySize) {
    int flags = NAME_MISSING | NAME_UNDEFINED | NAME_EMPTY | NAME_TOO_LONG | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START;
    // A star at the end counts as a fault only when the caller doesn't allow it.
    if (!allowStar) flags |= NAME_STAR_END;
    char mesg[LEGAL_NAME_MESG_LEN + 8] = "";
    if (!CheckLegalName_hv(name, flags, mesg)) return true;
    if (why && whySize > 0) Snprintf8_hv(why, (size_t)whySize, "%s", mesg);
    return false;
}

void APICheck_namestring(const char* name, bool allowStar) {
    char why[120];
    // `why` has no initial value and is read only after a failure, when IsLegalName_hv has filled
    // it.
    if (!IsLegalName_hv(name, allowStar, why, sizeof why)) APIArgError_hv(-5118, "name string passed is bad because %s", why);
}

// Null and empty names are caught first so that they get their own numbers, -5114 and -5142, and
// not the general -5118.
void APICheckName_hv(const char* name, bool allowStar) {
    if (!name) APIArgError_hv(-5114, "NULL passed for name");
    if (!*name) APIArgError_hv(-5142, "empty string passed for name");
    APICheck_namestring(name, allowStar);
}

// ---- UTF-16 text arguments ----------------------------------------------------------------

namespace {
// Reads a little-endian unit byte by byte, so `p` needs no alignment. The unsigned casts stop
// bytes from 0x80 up from being sign-extended: FF FE gives 0xFEFF.
inline unsigned Unit(const char* p) { return (unsigned char)p[0] | ((unsigned char)p[1] << 8); }

// Code point of the UTF-16 character at `units[i]`.
char32_t CodeAt(const char16_t* units, int i) {
    char32_t c = units[i];
    // Reading units[i + 1] stays within the text, since a high surrogate isn't the closing zero.
    // For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600; an unpaired surrogate is
    // returned as it stands.
    if (c >= 0xD800 && c <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    return c;
}

rept_hv* MakeCharError(int number, const char* prefix, char32_t code, int pos0) {
    rept_hv* r = newerr_hv(number, "%sunacceptable character U+%04X (i.e. not ascii) detected at position %d",
                           prefix ? prefix : "", (unsigned)code, pos0 + 1);
    // The report field keeps the zero-based position, while the message counts from one.
    if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->posn = pos0;
    return r;
}
}  // namespace

// Narrows marked UTF-16 to ASCII in place. Returns -1 when that worked or there was no marker, or
// else the index of the first unit from 128 up, counted after the marker, with the text unchanged.
int CollapseUnicode(char* text) {
    if (!text || (unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return -1;
    const char* p = text + 2;
    int n = 0;
    for (; Unit(p + 2 * n); ++n)
        if (Unit(p + 2 * n) >= 128) return n;
    // Going forward is safe in place because unit i is read at byte 2 + 2i and written at byte i.
    // FF FE 41 00 42 00 00 00 becomes "AB".
    for (int i = 0; i < n; ++i) text[i] = (char)Unit(p + 2 * i);
    text[n] = 0;
    return -1;
}

// Returns a report about the first byte from 128 up, or the okay report when there is none or the
// text is null. It doesn't throw, and the position counts bytes, where the UTF-16 form counts
// units.
rept_hv* MakeUnicodeError_hv(int number, const char* text, const char* prefix) {
    if (!text) return Okay_rept_hv;
    for (int i = 0; text[i]; ++i) {
        if ((unsigned char)text[i] >= 128) {
            const char* p = text + i;
            char32_t c = GetNextChar_hv(p);
            return MakeCharError(number, prefix, c, i);
        }
    }
    return Okay_rept_hv;
}

rept_hv* MakeUnicodeErrorV_hv(int number, const char16_t* text, const char* prefix) {
    if (!text) return Okay_rept_hv;
    for (int i = 0; text[i]; ++i)
        if (text[i] >= 128) return MakeCharError(number, prefix, CodeAt(text, i), i);
    return Okay_rept_hv;
}

namespace {
// The heap copy of a long text argument keeps its size in its first bytes,
// so that all of it is wiped before it goes.
constexpr size_t HEAP_TEXT_HEAD = sizeof(size_t);

// Wipes a copy of a text argument (it may be a password) and shows it to the
// tests' hook before it goes.
void WipeCopy(char* p, size_t n) {
    // explicit_bzero isn't optimized away as a plain memset before a free could be. The hook runs
    // after it and so sees the wiped bytes.
    explicit_bzero(p, n);
    if (TextBufferFreedHook_hv) TextBufferFreedHook_hv(p, n);
}

void WipeCopies(char* small, size_t smallBytes, char*& heap) {
    WipeCopy(small, smallBytes);
    if (!heap) return;
    size_t n = 0;
    // The size must be fetched before the block is deleted, and it covers the text only, not the
    // head in front of it.
    std::memcpy(&n, heap, sizeof n);
    WipeCopy(heap + HEAP_TEXT_HEAD, n);
    delete[] heap;
    // The pointer is cleared through the reference so that a later call can't free the block
    // again.
    heap = nullptr;
}
}  // namespace

// Text without the marker is used where it lies, so the caller's memory must outlive this object.
// Marked text is copied and narrowed in the copy, leaving the argument unchanged.
APIText_hv::APIText_hv(const char* arg, int number, const char* prefix) : text_(arg) {
    if (!arg || (unsigned char)arg[0] != 0xFF || (unsigned char)arg[1] != 0xFE) return;
    // Units after the marker, without a second byte-order mark, read whole
    // up to the zero unit.
    const char* p = arg + 2;
    if (p[0] && Unit(p) == 0xFEFF) p += 2;
    size_t n = Utf16UnitBytes_hv(p, SIZE_MAX) / 2;
    // Marker, units and zero unit: two characters need 2 + 4 + 2 = 8 bytes.
    size_t bytes = 2 + 2 * n + 2;
    char* buf = small_;
    if (bytes > sizeof small_) {
        heap_ = new char[HEAP_TEXT_HEAD + bytes];
        std::memcpy(heap_, &bytes, sizeof bytes);
        buf = heap_ + HEAP_TEXT_HEAD;
    }
    buf[0] = (char)0xFF;
    buf[1] = (char)0xFE;
    std::memcpy(buf + 2, p, 2 * n);
    buf[2 + 2 * n] = buf[3 + 2 * n] = 0;
    int bad = CollapseUnicode(buf);
    if (bad >= 0) {
        // Aligned copy of the units for decoding, wiped as the others.
        std::u16string units(n, u'\0');
        // CollapseUnicode changes nothing when it fails, so the units can still be read from the
        // copy.
        for (size_t i = 0; i < n; ++i) units[i] = (char16_t)Unit(buf + 2 + 2 * i);
        rept_hv* r = MakeUnicodeErrorV_hv(number, units.c_str(), prefix);
        explicit_bzero(units.data(), n * sizeof(char16_t));
        // The destructor doesn't run for an object whose constructor throws, so the copies are
        // wiped and freed here first.
        WipeCopies(small_, sizeof small_, heap_);
        ThrowRept(r);
    }
    text_ = buf;
}

// Both copies, the inline one and one on the heap, are wiped before they go.
APIText_hv::~APIText_hv() {
    // Neither condition holds when text_ is the caller's own memory, which is left alone.
    if (text_ == small_ || heap_) WipeCopies(small_, sizeof small_, heap_);
}

// ---- Locks of the objects ---------------------------------------------------------------

Mutex_hv* APIStreamMutex_hv(const void* stream) {
    return FindRegisteredStream_hv(stream) ? APIStreamTableMutex_hv(CurEnv_hv) : nullptr;
}

Mutex_hv* APIStreamTableMutex_hv(const Enviro_hv* env) {
    if (!env) env = CurEnv_hv;
    return IsValidEnviron_hv(env) ? env->streamMutex : nullptr;
}

// Takes a second lock without risking deadlock with a thread that holds the two the other way
// round. In the contended case `held` is given up for a while, so anything read under it
// beforehand may have changed.
APISecondNetLock_hv::APISecondNetLock_hv(Mutex_hv* held, Mutex_hv* other) {
    if (!other || other == held) return;
    other_ = other;
    if (TryEnterMutex_fc(other)) return;
    // If this thread didn't hold `held`, there is nothing to give up and plain waiting is enough.
    if (!LeaveMutexIfHeld_fc(held)) {
        EnterMutex_fc(other);
        return;
    }
    // Both are retaken in address order: with held at 0x2000 and other at 0x1000, other comes
    // first whichever thread asks.
    Mutex_hv* first = held < other ? held : other;
    Mutex_hv* second = first == other ? held : other;
    EnterMutex_fc(first);
    EnterMutex_fc(second);
}

// ---- Object checks ---------------------------------------------------------------------

void ThrowIfError(rept_hv* r) {
    // Null, the NoReq report and anything milder than an error pass. DeepCheck is stricter and
    // throws from a warning up.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

void APICheckNodeFrom2_hv(const Bnode_bn* node, int level) {
    if (level >= 2) APICheckNode_hv(node, level);
}

namespace {
// The owner's further checks of a live handle, when it registered any.
void OwnerChecks(const void* object, int type, int level, unsigned options) {
    if (HandleCheck_hv check = HandleKinds_hv[type].check) check(object, level, options);
}

// The level-4 check of a kind: a report of warning or worse is thrown.
rept_hv* DeepCheck(const void* object, int type) {
    HandleDeepCheck_hv deep = HandleKinds_hv[type].deepCheck;
    // A kind without a deep check gives null; a report milder than a warning is handed back to the
    // caller.
    rept_hv* r = deep ? deep(object) : nullptr;
    if (r && r->severity >= WARNING_ERR) ThrowRept(r);
    return r;
}
}  // namespace

void APICheckNet_hv(const Bnet_bn* net, int level) {
    if (level < 2) return;
    if (!net) APIArgError_hv(-5104, "NULL passed for >-Bnet");
    if (!IsLiveOfType_hv(net, BNET_TYPE)) APIArgError_hv(-5143, "deleted or damaged >-Bnet passed");
    // The owner's check runs only after the handle is known to be live and of the right type.
    OwnerChecks(net, BNET_TYPE, level, 0);
    if (level >= 4) APICheck_Bnet(net);
}

void APICheckNode_hv(const Bnode_bn* node, int level) {
    if (level < 2) return;
    if (!node) APIArgError_hv(-5105, "NULL passed for >-Bnode");
    if (!IsLiveOfType_hv(node, BNODE_TYPE)) APIArgError_hv(-5144, "deleted or damaged >-Bnode passed");
    OwnerChecks(node, BNODE_TYPE, level, 0);
    if (level >= 4) APICheck_Bnode(node);
}

void APICheckNodeList_hv(const BnodesAPI* nodes, int level, bool mayModify, bool allowNulls, bool allowDuplicates) {
    if (level < 2) return;
    if (!nodes) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
    if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
    // The three permissions are packed as bits for the owner's check, which alone applies them;
    // nothing here looks at the list's contents.
    unsigned options = (mayModify ? LIST_MAY_MODIFY : 0u) | (allowNulls ? LIST_ALLOW_NULLS : 0u) |
                       (allowDuplicates ? LIST_ALLOW_DUPLICATES : 0u);
    OwnerChecks(nodes, BNODES_TYPE, level, options);
}

void APICheckStream_hv(const void* stream, int level) {
    // At every level: a handle the host deleted (or never had) is looked up
    // by its address in the environment's table, never read, so a stale
    // handle is refused instead of being used.
    if (!stream) APIArgError_hv(-5103, "NULL passed for >-FileSpec");
    const FileSpec_hv* s = FindRegisteredStream_hv(stream);
    if (!s || s->tag != STREAM_TAG_hv) APIArgError_hv(-5141, "deleted or damaged >-FileSpec passed");
    if (level >= 4) APICheck_FileSpec(stream);
}

void APICheckTester_hv(const void* tester, int level) {
    if (level < 2) return;
    if (!tester) APIArgError_hv(-5153, "NULL passed for the tester_bn");
    if (!IsLiveOfTypeNumber_hv(tester, NETTEST_TYPE)) APIArgError_hv(-5154, "deleted or damaged tester_bn passed");
    if (level >= 4) APICheck_NetTest(tester);
}

// The caller picks the error number for a null; a bad handle gets -5156 in all cases.
void APICheckSensv_hv(const void* sensv, int level, int nullNumber) {
    if (level < 2) return;
    if (!sensv) APIArgError_hv(nullNumber, "NULL passed for the >-Sensv");
    if (!IsOfType(sensv, SENSV_TYPE)) APIArgError_hv(-5156, "deleted or damaged >-Sensv passed");
    if (level >= 4) APICheck_Sensv(sensv);
}

void APICheckCase_hv(const void* cs, int level) {
    if (level < 2) return;
    if (!cs) APIArgError_hv(-5157, "NULL passed for the >-icase");
    if (!IsLiveOfType_hv(cs, SETTING_TYPE)) APIArgError_hv(-5172, "deleted or damaged >-icase passed");
}

void APICheckCaseset_hv(const void* cs, int level) {
    if (level < 2) return;
    if (!cs) APIArgError_hv(-5176, "NULL passed for the >-caseset_cs");
    if (!IsLiveOfType_hv(cs, CASESET_TYPE)) APIArgError_hv(-5177, "deleted or damaged >-caseset_cs passed");
    if (level >= 4) APICheck_Caseset(cs);
}

void APICheckLearner_hv(const void* learner, int level) {
    if (level < 2) return;
    if (!learner) APIArgError_hv(-5178, "NULL passed for the >-learner_bn");
    if (!IsLiveOfType_hv(learner, LEARNER_TYPE)) APIArgError_hv(-5179, "deleted or damaged >-learner_bn passed");
    if (level >= 4) APICheck_LearnControl(learner);
}

void APICheckDBmgr_hv(const void* dbmgr, int level) {
    if (level < 2) return;
    if (!dbmgr) APIArgError_hv(-5644, "NULL passed for the dbmgr_cs");
    if (!IsLiveOfType_hv(dbmgr, DBMGR_TYPE)) APIArgError_hv(-5244, "deleted or damaged dbmgr_cs passed");
    if (level >= 4) APICheck_DBmgr(dbmgr);
}

// ---- Shared checks --------------------------------------------------------------------------

void APICheck_belvec_hv(const float* vec, int n) {
    // Three flag bits are tolerated: 0x104 is masked to 0 and passes, while 0x5 leaves 0x1 and is
    // refused.
    int flags = CheckBelvec_hv(vec, n) & ~(0x4 | 0x8 | 0x100);
    if (!flags) return;
    char buf[CheckBelvecMesgLen_hv];
    APIArgError_hv(-5133, "passed probability vector %s", CheckBelvecMesg_hv(flags, false, buf));
}

rept_hv* APICheck_Bnet(const Bnet_bn* net) { return DeepCheck(net, BNET_TYPE); }

rept_hv* APICheck_Bnode(const Bnode_bn* node) { return DeepCheck(node, BNODE_TYPE); }
