// The frame of the exported functions (name record, reserve check, catch)
// and the shared argument checks.
#include "core/ApiCheck.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "cases/cases.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/typed.h"
#include "editing/checks.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "testing/nettest.h"
#include "textio/Print.h"
#include "textio/stream.h"

thread_local const char* CurrentAPIFuncName = nullptr;
int APICheckingLevel = 3;
const char APIErrRetStr[] = "error";

namespace {
constexpr size_t CALLBACK_TEXT_SIZE = 101;   // the listener caller's buffer

bool StartsWithCallback(const char* s) { return s && std::strncmp(s, "Callback", 8) == 0; }

std::mutex ApiStringMutex;
char* ApiStringReturned = nullptr;
}  // namespace

// ---- Name record --------------------------------------------------------------

void StartingAPIFunc_hv(const char* name) {
    if (rex_hv == -5 && SpareReserveExists_hv()) rex_hv = 0;
    const char* running = CurrentAPIFuncName;
    if (!running) {
        CurrentAPIFuncName = name;
        return;
    }
    if (!StartsWithCallback(running)) {
        errxxx_hv(-5114, "Thread is calling a >-Jovira API function >-%s before the previous one >-%s is finished.",
                  name, running);
        ThrowRept(XXX_rept_hv ? XXX_rept_hv : EmergencyRept_hv());
    }
    const char* s = std::strchr(running, ':');
    ASSERT_hv(s);
    // The callback text lives in the listener caller's writable buffer; the
    // inner name goes two characters after the colon, cut to fit.
    size_t at = (size_t)(s - running) + 2;
    if (at < CALLBACK_TEXT_SIZE)
        std::snprintf(const_cast<char*>(running) + at, CALLBACK_TEXT_SIZE - at, "%s", name);
}

void FinishingAPIFunc_hv(const char* /*name*/) {
    if (!StartsWithCallback(CurrentAPIFuncName)) CurrentAPIFuncName = nullptr;
}

bool IsWithinUserCallbackFunction() { return StartsWithCallback(CurrentAPIFuncName); }

void SwitchAPIFuncName_hv(const char* text) {
    if (CurrentAPIFuncName) CurrentAPIFuncName = text;
}

// ---- Reserve check, strings for the host, hook ---------------------------------

rept_hv* NewApiMemError(const char* name) {
    rept_hv* r;
    if (MemorySystemRunning_hv()) {
        r = newerr_mem_hv(-5134, 0, "left to even start function >-%s", name);
    } else {
        r = newerr_hv(-5135, "memory system (or environment) is uninitialized or has been closed");
    }
    if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->funcname = name;
    return r;
}

bool APIReserveCheck_hv(const char* name) noexcept {
    if (SpareReserveExists_hv()) return true;
    try {
        rept_hv* r = NewApiMemError(name);
        InstallCaughtError(r, -5624);
    } catch (...) {
    }
    return false;
}

const char* SetApiStringReturned(const char* text) {
    std::lock_guard<std::mutex> lock(ApiStringMutex);
    delete[] ApiStringReturned;
    ApiStringReturned = nullptr;
    if (text) {
        size_t n = std::strlen(text) + 1;
        ApiStringReturned = new char[n];
        std::memcpy(ApiStringReturned, text, n);
    }
    return ApiStringReturned;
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
[[noreturn]] void EnvFault(int number, const char* mesg) {
    ThrowRept(AlertEmergencyError_hv(number, "%s", mesg));
}
}  // namespace

Enviro_hv* APICheckEnv_hv(Enviro_hv* env, int level, bool nullIsCurrent) {
    if (!env && nullIsCurrent) env = CurEnv_hv;
    if (level < 2) return env ? env : CurEnv_hv;
    if (!env) EnvFault(-5100, "NULL passed for >-Enviro");
    if (!IsValidEnviron_hv(env)) EnvFault(-5139, "deleted or damaged >-Enviro passed");
    if (env->stage != ENV_READY)
        EnvFault(-5101, "This function was called before Jovira finished initialization, or while it was closing");
    if (level >= 4) APICheck_Enviro(env);
    return env;
}

Enviro_hv* APICheckEnvDamaged_hv(Enviro_hv* env, const char* name) {
    if (!env) env = CurEnv_hv;
    if (!IsValidEnviron_hv(env))
        ThrowRept(AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", name ? name : ""));
    return env;
}

void APICheckRept_hv(const rept_hv* rept, int level) {
    if (!rept) return;
    // Looked up by address first: the memory of a cleared report, or of
    // something that never was one, is not read.
    if (!IsLiveReport_hv(rept) || !IsOfType(rept, ERRLOG_TYPE))
        APIArgError_hv(-5140, "deleted or damaged >-rept passed");
    if (level >= 4) APICheck_rept(rept);
}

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
    if (!allowStar) flags |= NAME_STAR_END;
    char mesg[LEGAL_NAME_MESG_LEN + 8] = "";
    if (!CheckLegalName_hv(name, flags, mesg)) return true;
    if (why && whySize > 0) std::snprintf(why, (size_t)whySize, "%s", mesg);
    return false;
}

void APICheck_namestring(const char* name, bool allowStar) {
    char why[120];
    if (!IsLegalName_hv(name, allowStar, why, sizeof why)) APIArgError_hv(-5118, "name string passed is bad because %s", why);
}

void APICheckName_hv(const char* name, bool allowStar) {
    if (!name) APIArgError_hv(-5114, "NULL passed for name");
    if (!*name) APIArgError_hv(-5142, "empty string passed for name");
    APICheck_namestring(name, allowStar);
}

// ---- UTF-16 text arguments ----------------------------------------------------------------

namespace {
inline unsigned Unit(const char* p) { return (unsigned char)p[0] | ((unsigned char)p[1] << 8); }

// Code point of the UTF-16 character at `units[i]`.
char32_t CodeAt(const char16_t* units, int i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    return c;
}

rept_hv* MakeCharError(int number, const char* prefix, char32_t code, int pos0) {
    rept_hv* r = newerr_hv(number, "%sunacceptable character U+%04X (i.e. not ascii) detected at position %d",
                           prefix ? prefix : "", (unsigned)code, pos0 + 1);
    if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->posn = pos0;
    return r;
}
}  // namespace

int CollapseUnicode(char* text) {
    if (!text || (unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return -1;
    const char* p = text + 2;
    int n = 0;
    for (; Unit(p + 2 * n); ++n)
        if (Unit(p + 2 * n) >= 128) return n;
    for (int i = 0; i < n; ++i) text[i] = (char)Unit(p + 2 * i);
    text[n] = 0;
    return -1;
}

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

APIText_hv::APIText_hv(const char* arg, int number, const char* prefix) : text_(arg) {
    if (!arg || (unsigned char)arg[0] != 0xFF || (unsigned char)arg[1] != 0xFE) return;
    // Units after the marker, without a second byte-order mark, read whole
    // up to the zero unit.
    const char* p = arg + 2;
    if (p[0] && Unit(p) == 0xFEFF) p += 2;
    size_t n = Utf16UnitBytes_hv(p, SIZE_MAX) / 2;
    size_t bytes = 2 + 2 * n + 2;
    char* buf = small_;
    if (bytes > sizeof small_) buf = heap_ = new char[bytes];
    buf[0] = (char)0xFF;
    buf[1] = (char)0xFE;
    std::memcpy(buf + 2, p, 2 * n);
    buf[2 + 2 * n] = buf[3 + 2 * n] = 0;
    int bad = CollapseUnicode(buf);
    if (bad >= 0) {
        // Aligned copy of the units for decoding.
        std::u16string units(n, u'\0');
        for (size_t i = 0; i < n; ++i) units[i] = (char16_t)Unit(buf + 2 + 2 * i);
        rept_hv* r = MakeUnicodeErrorV_hv(number, units.c_str(), prefix);
        delete[] heap_;
        heap_ = nullptr;
        ThrowRept(r);
    }
    text_ = buf;
}

APIText_hv::~APIText_hv() { delete[] heap_; }

// ---- Live nets, nodes and node lists ----------------------------------------------------

namespace {
// Made on first use and never destroyed: model objects may be destroyed by
// static destructors at process exit.
LiveSet_hv& ModelObjects() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}
}  // namespace

void RegisterModelObject_hv(const void* object) { ModelObjects().add(object); }
void ForgetModelObject_hv(const void* object) noexcept { ModelObjects().remove(object); }
bool IsLiveModelObject_hv(const void* object) { return object && ModelObjects().contains(object); }

// ---- Locks of the net model's objects --------------------------------------------------

// Only the object rule of mode 2 takes a net's mutex (in mode 1 it is never
// one of the environment's): in the other modes the object is not looked at
// here, before the frame's lock is held, where another thread may be
// deleting it under the serial lock.
Mutex_hv* APINetMutex_hv(const Bnet_bn* net) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    return IsLiveOfType_hv(net, BNET_TYPE) ? net->mutex : nullptr;
}

Mutex_hv* APINodeMutex_hv(const Bnode_bn* node) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    return IsLiveOfType_hv(node, BNODE_TYPE) ? APINetMutex_hv(node->net) : nullptr;
}

Mutex_hv* APINodeListMutex_hv(const BnodesAPI* nodes) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    return IsLiveOfType_hv(nodes, BNODES_TYPE) ? APINetMutex_hv(nodes->net) : nullptr;
}

namespace {
Mutex_hv* FirstNodeMutex(const BndList_bn& nodes) {
    return nodes.num() > 0 ? APINodeMutex_hv(nodes[0]) : nullptr;
}
}  // namespace

Mutex_hv* APISettingMutex_hv(const icase3_bn* setting) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    return IsOfType(setting, SETTING_TYPE) ? FirstNodeMutex(setting->nodes) : nullptr;
}

Mutex_hv* APITesterMutex_hv(const NetTest_bn* tester) {
    if (APIConcurrencyMode_hv() != 2) return nullptr;
    return IsOfTypeNumber(tester, NETTEST_TYPE) ? FirstNodeMutex(tester->nodes) : nullptr;
}

Mutex_hv* APIStreamMutex_hv(const void* stream) {
    return FindRegisteredStream_hv(stream) ? APIStreamTableMutex_hv(CurEnv_hv) : nullptr;
}

Mutex_hv* APIStreamTableMutex_hv(const Enviro_hv* env) {
    if (!env) env = CurEnv_hv;
    return IsValidEnviron_hv(env) ? env->streamMutex : nullptr;
}

APISecondNetLock_hv::APISecondNetLock_hv(Mutex_hv* held, Mutex_hv* other) {
    if (!other || other == held) return;
    other_ = other;
    if (TryEnterMutex_fc(other)) return;
    if (!LeaveMutexIfHeld_fc(held)) {
        EnterMutex_fc(other);
        return;
    }
    Mutex_hv* first = held < other ? held : other;
    Mutex_hv* second = first == other ? held : other;
    EnterMutex_fc(first);
    EnterMutex_fc(second);
}

// ---- Object checks ---------------------------------------------------------------------

namespace {
// The ordinal word of a 0-based position ("first" for 0).
const char* Ordinal(int index, char* buf) { return GetOrdinalStr_0_Based_hv(index + 1, buf); }

}  // namespace

void ThrowIfError(rept_hv* r) {
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

void APICheckNodeFrom2_hv(const Bnode_bn* node, int level) {
    if (level >= 2) APICheckNode_hv(node, level);
}

void APICheckNet_hv(const Bnet_bn* net, int level) {
    if (level < 2) return;
    if (!net) APIArgError_hv(-5104, "NULL passed for >-Bnet");
    if (!IsLiveOfType_hv(net, BNET_TYPE)) APIArgError_hv(-5143, "deleted or damaged >-Bnet passed");
    if (level >= 4) APICheck_Bnet(net);
}

void APICheckNode_hv(const Bnode_bn* node, int level) {
    if (level < 2) return;
    if (!node) APIArgError_hv(-5105, "NULL passed for >-Bnode");
    if (!IsLiveOfType_hv(node, BNODE_TYPE)) APIArgError_hv(-5144, "deleted or damaged >-Bnode passed");
    if (node->deleted) APIArgError_hv(-5184, "deleted >-Bnode passed");
    if (level >= 4) APICheck_Bnode(node);
}

void APICheckNodeList_hv(const BnodesAPI* nodes, int level, bool mayModify, bool allowNulls, bool allowDuplicates) {
    if (level < 2) return;
    if (!nodes) APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
    if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
    if (mayModify && nodes->isConst)
        APIArgError_hv(-5181, "you cannot pass a constant >-Bnodes to this function, since this function may modify "
                              "or delete it (duplicate it first?)");
    if (level >= 3) ThrowIfError(APICheck_BndList(&nodes->nodes, level, allowNulls, allowDuplicates));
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
    if (!IsOfTypeNumber(tester, NETTEST_TYPE)) APIArgError_hv(-5154, "deleted or damaged tester_bn passed");
    if (level >= 4) APICheck_NetTest(tester);
}

void APICheckSensv_hv(const void* sensv, int level, int nullNumber) {
    if (level < 2) return;
    if (!sensv) APIArgError_hv(nullNumber, "NULL passed for the >-Sensv");
    if (!IsOfType(sensv, SENSV_TYPE)) APIArgError_hv(-5156, "deleted or damaged >-Sensv passed");
    if (level >= 4) APICheck_Sensv(sensv);
}

void APICheckCase_hv(const void* cs, int level) {
    if (level < 2) return;
    if (!cs) APIArgError_hv(-5157, "NULL passed for the >-icase");
    if (!IsOfType(cs, SETTING_TYPE)) APIArgError_hv(-5172, "deleted or damaged >-icase passed");
}

void APICheckCaseset_hv(const void* cs, int level) {
    if (level < 2) return;
    if (!cs) APIArgError_hv(-5176, "NULL passed for the >-caseset_cs");
    if (!IsOfType(cs, CASESET_TYPE)) APIArgError_hv(-5177, "deleted or damaged >-caseset_cs passed");
    if (level >= 4) APICheck_Caseset(cs);
}

void APICheckLearner_hv(const void* learner, int level) {
    if (level < 2) return;
    if (!learner) APIArgError_hv(-5178, "NULL passed for the >-learner_bn");
    if (!IsOfType(learner, LEARNER_TYPE)) APIArgError_hv(-5179, "deleted or damaged >-learner_bn passed");
    if (level >= 4) APICheck_LearnControl(learner);
}

void APICheckDBmgr_hv(const void* dbmgr, int level) {
    if (level < 2) return;
    if (!dbmgr) APIArgError_hv(-5644, "NULL passed for the dbmgr_cs");
    if (!IsOfTypeNumber(dbmgr, DBMGR_TYPE)) APIArgError_hv(-5244, "deleted or damaged dbmgr_cs passed");
    if (level >= 4) APICheck_DBmgr(dbmgr);
}

void APICheckStateIndex_hv(int state, const Bnode_bn* node) {
    if (state < 0 || state >= node->getNumStates())
        APIArgError_hv(-5106,
                       "passed >-int_state (=%d) for >-Bnode '%s' is out of bounds (it must be between 0 and %d "
                       "inclusive)",
                       state, node->getName(), node->getNumStates() - 1);
}

void APICheckParentIndex_hv(int index, const Bnode_bn* node, int numParents) {
    if (index < 0 || index >= numParents)
        APIArgError_hv(-5109,
                       "passed parent_index (=%d) for >-Bnode '%s' is out of bounds (>-Bnode has %d parents, so it "
                       "must be between 0 and %d inclusive)",
                       index, node->getName(), numParents, numParents - 1);
}

// ---- Shared checks --------------------------------------------------------------------------

rept_hv* APICheck_BndList(const BndList_bn* list, int level, bool allow_nulls, bool allow_duplicates) {
    if (level <= 2 || !list) return Okay_rept_hv;
    int n = list->num();
    if (n < 0) return newerr_hv(-5119, ">-Bnodes passed has a negative number of >-Bnode-s (%d)", n);
    char ord[BUF_GetOrdinalStr];
    Bnet_bn* net = nullptr;
    for (int i = 0; i < n; ++i) {
        const Bnode_bn* node = (*list)[i];
        if (!node) {
            if (allow_nulls) continue;
            return newerr_hv(-5120, ">-Bnodes passed contains a NULL (entry %d)", i);
        }
        if (!IsLiveOfType_hv(node, BNODE_TYPE))
            return newerr_hv(-5145, ">-Bnodes passed contains a deleted or damaged >-Bnode (the %s one)",
                             Ordinal(i, ord));
        if (node->deleted)
            return newerr_hv(-5145, ">-Bnodes passed contains a deleted >-Bnode (the %s one)", Ordinal(i, ord));
        if (!net) net = node->net;
        else if (node->net != net)
            return newerr_hv(-5121, ">-Bnodes passed contains >-Bnode-s from 2 different >-Bnet-s ('%s' and '%s')",
                             net->name, node->net ? node->net->name : "");
    }
    if (!allow_duplicates && n >= 2) {
        int64_t label = net ? net->newKlabel() : New_BN_Klabel();
        for (int i = 0; i < n; ++i) {
            Bnode_bn* node = (*list)[i];
            if (!node) continue;
            if (node->klabel == label) return newerr_hv(-5122, ">-Bnodes passed contains duplicate '%s'", node->getName());
            node->klabel = label;
        }
    }
    if (level >= 4) {
        for (int i = 0; i < n; ++i) {
            const Bnode_bn* node = (*list)[i];
            if (!node) continue;
            rept_hv* r = CheckBnode(node, 0);
            if (r && r->severity >= WARNING_ERR) return r;
        }
    }
    return Okay_rept_hv;
}

rept_hv* APICheck_nodestates(const int* states, const BndList_bn& nodes, bool allow_undef, bool allow_imposs,
                             bool allow_every, const Bnode_bn* child) {
    char ord[BUF_GetOrdinalStr];
    const char* cn = child ? child->getName() : "";
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* node = nodes[i];
        if (!node) continue;
        int st = states[i];
        const char* o = Ordinal(i, ord);
        if (node->getNumStates() <= 0) {
            if (child)
                return newerr_hv(-5123,
                                 "can't use a vector of states for parent >-node-s of '%s', because they contain "
                                 ">-node '%s' which is not discrete or discretized",
                                 cn, node->getName());
            return newerr_hv(-5124,
                             "can't use a vector of states for these >-node-s, because they contain >-node '%s' "
                             "which is not discrete or discretized",
                             node->getName());
        }
        if (st == -3 && !allow_undef) {
            if (child)
                return newerr_hv(-5125,
                                 "vector of states (for parent >-node-s of '%s') contains an >-undef_state_indicator "
                                 "(%d) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5126,
                             "vector of states passed contains an >-undef_state_indicator (%d) for >-node '%s' as "
                             "the %s entry",
                             st, node->getName(), o);
        }
        if (st == -4 && !allow_imposs) {
            if (child)
                return newerr_hv(-5127,
                                 "vector of states (for parent >-node-s of '%s') contains an >-imposs_cond_indicator "
                                 "(%d or x) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5128,
                             "vector of states passed contains an >-imposs_cond_indicator (%d or x) for >-node '%s' "
                             "as the %s entry",
                             st, node->getName(), o);
        }
        if (st == -5 && !allow_every) {
            if (child)
                return newerr_hv(-5136,
                                 "vector of states (for parent >-node-s of '%s') contains an >-every_state_indicator "
                                 "(%d or *) for >-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5137,
                             "vector of states passed contains an >-every_state_indicator (%d or *) for >-node '%s' "
                             "as the %s entry",
                             st, node->getName(), o);
        }
        bool special = (st == -3 && allow_undef) || (st == -4 && allow_imposs) || (st == -5 && allow_every);
        if (st < 0 && !special) {
            if (child)
                return newerr_hv(-5129,
                                 "vector of states (for parent >-node-s of '%s') contains a negative entry (%d) for "
                                 ">-node '%s' as the %s entry",
                                 cn, st, node->getName(), o);
            return newerr_hv(-5130,
                             "vector of states passed contains a negative entry (%d) for >-node '%s' at as the %s "
                             "entry",
                             st, node->getName(), o);
        }
        if (st >= node->getNumStates()) {
            if (child)
                return newerr_hv(-5131,
                                 "vector of states (for parent >-node-s of '%s') contains entry %d (at index %d), "
                                 "which is too large (>-node '%s' has only %d states, and first state is 0)",
                                 cn, st, i, node->getName(), node->getNumStates());
            return newerr_hv(-5132,
                             "vector of states passed contains entry %d (at index %d), which is too large (>-node "
                             "'%s' has only %d states, and first state is 0)",
                             st, i, node->getName(), node->getNumStates());
        }
    }
    return Okay_rept_hv;
}

rept_hv* APICheck_casestates(const icase2_bn* cs, const BndList_bn* parents, bool allow_undef, bool allow_imposs,
                             bool allow_wildcard, const Bnode_bn* child) {
    if (!cs) return newerr_hv(-5159, "passed >-icase is NULL");
    const char* cn = child ? child->getName() : "";
    if (parents && parents->num() != cs->numVars) {
        if (child)
            return newerr_hv(-5160,
                             "passed >-icase is supposed to be for the parent >-node-s of '%s', but it has %d "
                             ">-node-s, while there are %d parents",
                             cn, cs->numVars, parents->num());
        return newerr_hv(-5161, "passed >-icase is supposed to contain %d >-node-s, but it has %d", parents->num(),
                         cs->numVars);
    }
    char ord[BUF_GetOrdinalStr];
    for (int i = 0; i < cs->numVars; ++i) {
        const Bnode_bn* node = cs->nodes[i];
        if (!node) continue;
        const char* o = Ordinal(i, ord);
        if (parents && (*parents)[i] != node) {
            const Bnode_bn* p = (*parents)[i];
            const char* pn = p ? p->getName() : "";
            if (child)
                return newerr_hv(-5162,
                                 "passed >-icase is supposed to be for the parent >-node-s of '%s', but its %s "
                                 ">-node is '%s', while the corresponding parent is '%s'",
                                 cn, o, node->getName(), pn);
            return newerr_hv(-5163, "the %s >-node of the passed >-icase is supposed to be '%s', but it is '%s'", o,
                             pn, node->getName());
        }
        if (node->getNumStates() <= 0) {
            if (child)
                return newerr_hv(-5164,
                                 "can't use a >-icase of states for parent >-node-s of '%s', because they contain "
                                 ">-node '%s' which is not discrete or discretized",
                                 cn, node->getName());
            return newerr_hv(-5165,
                             "can't use a >-icase of states for these >-node-s, because they contain >-node '%s' "
                             "which is not discrete or discretized",
                             node->getName());
        }
        int st = cs->states[i];
        if (st == -3) {
            if (allow_undef) continue;
            if (child)
                return newerr_hv(-5166,
                                 "the passed >-icase for the parent >-node-s of '%s' does not have a state value "
                                 "defined for its %s >-node '%s'",
                                 cn, o, node->getName());
            return newerr_hv(-5167, "the passed >-icase does not have a state value defined for its %s >-node '%s'",
                             o, node->getName());
        }
        if (st == -4) {
            if (allow_imposs) continue;
            if (child)
                return newerr_hv(-5168,
                                 "the passed >-icase for the parent >-node-s of '%s' contains an \"impossible "
                                 "condition\" indicator (%d) for the %s >-node '%s'",
                                 cn, st, o, node->getName());
            return newerr_hv(-5169,
                             "the passed >-icase contains an \"impossible condition\" indicator (%d) for the %s "
                             ">-node '%s'",
                             st, o, node->getName());
        }
        if (st == -5) {
            if (allow_wildcard) continue;
            if (child)
                return newerr_hv(-5170,
                                 "the passed >-icase for the parent >-node-s of '%s' contains a \"wildcard\" "
                                 "indicator (%d) for the %s >-node '%s'",
                                 cn, st, o, node->getName());
            return newerr_hv(-5171, "the passed >-icase contains a \"wildcard\" indicator (%d) for the %s >-node '%s'",
                             st, o, node->getName());
        }
        ASSERT_hv(st >= 0);
        ASSERT_hv(st < node->getNumStates());
    }
    return Okay_rept_hv;
}

void APICheck_belvec_hv(const float* vec, int n) {
    int flags = CheckBelvec_hv(vec, n) & ~(0x4 | 0x8 | 0x100);
    if (!flags) return;
    char buf[CheckBelvecMesgLen_hv];
    APIArgError_hv(-5133, "passed probability vector %s", CheckBelvecMesg_hv(flags, false, buf));
}

rept_hv* APICheck_Bnet(const Bnet_bn* net) {
    rept_hv* r = CheckBnet(net, 0);
    if (r && r->severity >= WARNING_ERR) ThrowRept(r);
    return r;
}

rept_hv* APICheck_Bnode(const Bnode_bn* node) {
    rept_hv* r = CheckBnode(node, 0);
    if (r && r->severity >= WARNING_ERR) ThrowRept(r);
    return r;
}
