// Error reports, the per-thread lists of pending reports, the shared
// permanent reports, the emergency report, and the makers, searches and
// throwing of reports.
#include "core/errors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/env.h"
#include "core/liveset.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "core/typed.h"
#include "core/varargs.h"
#include "core/wording.h"
#include "core/settings.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

// ---- Globals ---------------------------------------------------------------

rept_hv* const Okay_rept_hv = nullptr;
// InitError_hv(true, 1, env) makes these eight shared reports, and the close deletes them and sets
// the pointers back to null. Code that may run outside that span tests the pointer and falls back
// to the emergency report.
rept_hv* NoReq_rept_hv = nullptr;
rept_hv* Abort_rept_hv = nullptr;
rept_hv* NoMem_rept_hv = nullptr;
rept_hv* VecOver_rept_hv = nullptr;
rept_hv* Fail_rept_hv = nullptr;
rept_hv* XXX_rept_hv = nullptr;
rept_hv* Warn_rept_hv = nullptr;
rept_hv* Notice_rept_hv = nullptr;

// The root of the calling thread's list, null while it has none. Clearing the last report deletes
// the root, so a pointer to it must not be kept across a clear.
thread_local rept_hv* Errs_TLS = nullptr;
// Reports made and counted by this thread; vnewerror_hv compares this with the flood limit, and a
// report's destructor takes one off.
thread_local int Num_repts_TLS = 0;
// Reports asked for, including those the flood limits turned into a shared report. When it exceeds
// Num_repts_TLS, FlushErrors tells the user that some were filtered.
thread_local int Num_repts_req_TLS = 0;
// How repeats of one number are displayed: 3 shows each, 1 only the first, and 2 the first in full
// and one more as "More ... of the form". Any other value shows nothing.
thread_local unsigned char Err_Disp_TLS = 2;

// These three tables are filled in phase 1 of InitError_hv and are null until then, so readers
// test each entry before using it.
const char* ErrSeverityStr_hv[7] = {nullptr};
const char* ErrDisplayStr_hv[4] = {nullptr};
const char* ErrStatusStr_hv[6] = {nullptr};

extern "C" {
// C linkage and default visibility keep the plain name reachable from outside the library; phase 2
// of InitError_hv fills it from the program settings.
__attribute__((visibility("default"))) unsigned char Dont_send_program_failure_reports_to_Halvek_pref = 0;
}

namespace {

constexpr uint16_t UNDER_CONSTRUCTION_TAG = 38275;
constexpr uint16_t DELETED_TAG = 38276;
// Set in the tag of roots, shared reports and the active emergency report, which clearing must not
// free. The two tags above, 0x9583 and 0x9584, already contain this bit, so isGeneric() means
// something only after the constructor has set the real tag and before the destructor replaces it.
constexpr uint16_t PERMANENT_BIT = 0x100;
// Formatting buffers are one larger, for the ending zero.
constexpr int MESG_MAX = 512;              // characters a message may hold

// The marker is the byte pair FF FE. An empty text stops at its first byte, so the second is not
// read past the end.
bool IsUtf16Text(const char* s) {
    return s && (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE;
}

// Formats into a fixed buffer, cutting the text to fit (cutting is meant).
int CutPrintf(char* buf, size_t size, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, Vsnprintf8_hv(buf, size, format, ap));
}

// An 8-bit view of a message: UTF-16 messages are converted to UTF-8 in
// `buf`, cut to fit.
const char* Mesg8(const char* mesg, char* buf, size_t size) {
    if (!mesg) return "";
    // An 8-bit message is returned itself, not copied: the result may point into the report, and
    // is good only while both the message and `buf` are.
    if (!IsUtf16Text(mesg)) return mesg;
    size_t o = 0;
    const unsigned char* p = (const unsigned char*)mesg + 2;
    for (;;) {
        // The low byte comes first. Putting units together from bytes works on any host byte order
        // and needs no alignment.
        unsigned c = p[0] | (p[1] << 8);
        p += 2;
        if (!c) break;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs the low one after it: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. Without its partner it becomes FFFD, and the unit just looked at is
            // not consumed, so a zero there still ends the text.
            unsigned d = p[0] | (p[1] << 8);
            if (d >= 0xDC00 && d <= 0xDFFF) { c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00); p += 2; }
            else c = 0xFFFD;
        } else if (c >= 0xDC00 && c <= 0xDFFF) c = 0xFFFD;
        char u[4]; int k;
        // Code points become one to four UTF-8 bytes: E9, for one, becomes C3 A9.
        if (c < 0x80) { u[0] = (char)c; k = 1; }
        else if (c < 0x800) { u[0] = (char)(0xC0 | (c >> 6)); u[1] = (char)(0x80 | (c & 0x3F)); k = 2; }
        else if (c < 0x10000) { u[0] = (char)(0xE0 | (c >> 12)); u[1] = (char)(0x80 | ((c >> 6) & 0x3F));
                                u[2] = (char)(0x80 | (c & 0x3F)); k = 3; }
        else { u[0] = (char)(0xF0 | (c >> 18)); u[1] = (char)(0x80 | ((c >> 12) & 0x3F));
               u[2] = (char)(0x80 | ((c >> 6) & 0x3F)); u[3] = (char)(0x80 | (c & 0x3F)); k = 4; }
        // The whole character and the ending zero must fit, so the cut never falls inside a
        // character.
        if (o + k + 1 > size) break;
        std::memcpy(buf + o, u, k);
        o += k;
    }
    buf[o] = 0;
    return buf;
}

// A copy of a formatted (8-bit) message, ended with three zero bytes: a
// message that happens to begin with the bytes of the UTF-16 marker (one
// formatted from a piece of a file name, say) is then ended by a zero unit
// too, whatever the parity of its length, for the readers that take such a
// text in 16-bit units (Mesg8, strin_hv::add).
char* NewMesgCopy(const char* text) {
    size_t n = std::strlen(text);
    // Take the three bytes FF FE 41: a 16-bit reader sees the marker, then 0041, then 0000 made of
    // the second and third zeros.
    char* m = new char[n + 3];
    std::memcpy(m, text, n);
    std::memset(m + n, 0, 3);
    return m;
}

// Bits 0x300 of the tag are ignored in the comparison. Callers ask for stage 1 to read the
// settings, 25 to make reports and 27 to keep them in a list.
bool EnvUsable(const Enviro_hv* env, int stage) {
    return env && (env->tag & 0xFCFF) == 38047 && env->stage >= stage;
}

// The emergency report lives in static storage and is never destroyed, so it
// works when memory is short and at any time in the life of the process.
alignas(rept_hv) unsigned char EmergencyStorage[sizeof(rept_hv)];
// Null until MakeEmergency first runs. The destructor, deleteThis() and clear() compare against
// it, so that this one object is never freed.
rept_hv* EmergencyPtr = nullptr;
bool EmergencyActive = false;
// The shared message text. It is written with AlertEmergencyError_mutx held, and each thread also
// keeps its own copy in ThreadEmergency_TLS.
char EmergencyMesgBuf[514] = "Critical failure";
char Emergency_rept_api_func_buf[101];
// The number and message of the latest emergency this thread raised, copied
// while the emergency lock is held: the shared report may be rewritten by
// another thread's emergency before this thread's frame turns it into an
// error of its own list.
// `unheld`: raised while there was no environment whose list could hold it,
// and not cleared since; the report functions then hand the emergency report
// itself to the host.
struct ThreadEmergency {
    bool made;
    bool unheld;
    int number;
    char mesg[sizeof EmergencyMesgBuf];
};
thread_local ThreadEmergency ThreadEmergency_TLS = {false, false, 0, {0}};
bool InAlertEmergency = false;             // guarded by AlertEmergencyError_mutx
// Atomic because SimpleEmergencyError tests it before taking the lock.
std::atomic<bool> InSimpleEmergency{false};

// Callers hold AlertEmergencyError_mutx, so the object is built once. It must not install itself:
// without a usable environment, install() would raise an emergency in turn.
rept_hv* MakeEmergency(Enviro_hv* env) {
    if (!EmergencyPtr) {
        // Made once, not installed; the placement keeps it out of the heap.
        EmergencyPtr = new (EmergencyStorage) rept_hv(2600, XXX_ERR, env, true);
    }
    return EmergencyPtr;
}

// The running exported function's name, as reports record it.
const char* RunningApiName() { return CurrentAPIFuncName; }

// Called with AlertEmergencyError_mutx held.
void FillEmergencyCommon(int number) {
    // The callers have already written EmergencyMesgBuf, which is copied below for this thread;
    // calling this first would keep the text of an earlier emergency.
    rept_hv* e = EmergencyPtr;
    e->number = number;
    ThreadEmergency_TLS.made = true;
    // Below stage 27 no list can hold the emergency, so UnheldEmergency_hv will offer the shared
    // report to the host instead.
    ThreadEmergency_TLS.unheld = !EnvUsable(CurEnv_hv, 27);
    ThreadEmergency_TLS.number = number;
    std::memcpy(ThreadEmergency_TLS.mesg, EmergencyMesgBuf, sizeof EmergencyMesgBuf);
    e->thread = GetThreadID_fc();
    const char* fn = RunningApiName();
    if (fn) {
        CopyStrCut_hv(Emergency_rept_api_func_buf, sizeof Emergency_rept_api_func_buf, fn);
        e->funcname = Emergency_rept_api_func_buf;
    } else {
        e->funcname = nullptr;
    }
    Enviro_hv* env = CurEnv_hv;
    // Stage 1 is enough here, so that a start-up that fails early still leaves its reason in the
    // environment, cut to 500 characters.
    if (EnvUsable(env, 1)) {
        char tmp[1600];
        const char* m8 = Mesg8(e->mesg, tmp, sizeof tmp);
        Snprintf8_hv(env->failureText, 501, "%s", m8);
    }
}

// Removes one report from a vector, keeping the order of the others.
bool RemoveFromSubs(vect_hv<rept_hv*>& v, rept_hv* r) {
    for (int i = 0; i < v.N; ++i)
        if (v.arr[i] == r) { v.removeAt(i); return true; }
    return false;
}

// An empty vector gives 0.
int HighestSeverity(const vect_hv<rept_hv*>& v) {
    int s = 0;
    for (int i = 0; i < v.N; ++i)
        if (v.arr[i]->severity > s) s = v.arr[i]->severity;
    return s;
}

// Deletes a root (an emptied list) and forgets it.  The root of another
// thread (its report cleared from here) is left in place, empty, for that
// thread to use again.
void DeleteRoot(rept_hv* group) {
    if (group != Errs_TLS) return;
    // Forgotten before it is deleted, so nothing that runs in the destructor can find the dying
    // root through Errs_TLS.
    Errs_TLS = nullptr;
    delete group;
}

// Takes a report that is being destroyed out of the list that still holds it,
// so that no list keeps a pointer to a freed report.
void DetachDying(rept_hv* r) noexcept {
    rept_hv* g = r->group;
    // A root is its own group, so there is no list to take it out of.
    if (!g || g == r) return;
    r->group = nullptr;
    if (!RemoveFromSubs(g->subs, r)) return;
    // An emptied root goes away with its last report; any other group stays, with severity 0.
    if (g->subs.N == 0) {
        if (g->isRoot()) DeleteRoot(g);
        else g->severity = 0;
    } else if (g->severity == r->severity) {
        // Needed only when the report that left had the group's highest severity: taking the 5 out
        // of {5, 4} lowers the group to 4, while taking out the 4 changes nothing.
        g->severity = HighestSeverity(g->subs);
    }
}

// Keeps the reports that pass the clearing rule, deleting the others.
void FilterLessSevere(vect_hv<rept_hv*>& v, int severity, uint64_t thread, bool anythread) {
    // Keepers are moved down in place; k never passes i, so no slot is overwritten before it is
    // read. With severity 4, the severities 3, 5, 4 leave just the 5, since equal ones go too.
    int k = 0;
    for (int i = 0; i < v.N; ++i) {
        rept_hv* r = v.arr[i];
        bool keep = r->severity > severity || (!anythread && r->thread != thread);
        if (keep) {
            // A kept report still has its own sub-reports filtered by the same rule.
            FilterLessSevere(r->subs, severity, thread, anythread);
            v.arr[k++] = r;
        } else {
            // With the link cut, the destructor does not try to remove the report from this
            // vector, which would shift it under the loop.
            r->group = nullptr;
            r->deleteThis();
        }
    }
    v.N = k;
}

// isInCategory counts a report with one of these numbers as inconsistent even if the category bit
// was never set.
const int InconsistentNumbers[] = {
    -2078, -2327, -2437, -2438, -2487, -2488, -2489, -2490, -2491, -3302, -3303, -3305,
    -3306, -3307, -3310, -3311, -3312, -3313, -3315, -3319, -3320, -3381, -3382, -3588};

// Column of the end of `out`: characters since the last line break, a tab
// counting as 4.
int CurrentColumn(const strin_hv& out) {
    int col = 0;
    const char* e = out.endText;
    const char* p = e;
    while (p > out.start && p[-1] != '\n') --p;
    // Each byte counts as one column, apart from the tab: "ab\tc" is at column 7.
    for (; p < e; ++p) col += (*p == '\t') ? 4 : 1;
    return col;
}

void PadToColumn(strin_hv& out, int column) {
    // Text already at or past the column is left alone: nothing is cut, and no blank is added.
    int c = CurrentColumn(out);
    if (c < column) out.addch(' ', column - c);
}

// Deletes the sub-reports of `r` (the generic ones stay), leaving the list's
// slots as they are.  Each one's group link to r is cut first: the whole list
// goes at once.
void DeleteSubReports(rept_hv* r) {
    for (int i = 0; i < r->subs.N; ++i) {
        rept_hv* s = r->subs.arr[i];
        if (!s) continue;
        // Otherwise the destructor would take the sub-report out of r->subs and move the slots
        // this loop walks. The callers empty or free the list afterwards.
        if (s->group == r) s->group = nullptr;
        if (!s->isGeneric()) delete s;
    }
}

}  // namespace

// ---- Registry of live reports ------------------------------------------------

namespace {
// The addresses of every report that exists, so that a handle from the host
// can be checked without reading the memory it points at.  Made on first use
// and never destroyed: reports may be destroyed as late as the exit of the
// last thread.
LiveSet_hv& Registry() {
    static LiveSet_hv* registry = new LiveSet_hv;
    return *registry;
}

void RegisterReport(const rept_hv* r) { Registry().add(r); }
void ForgetReport(const rept_hv* r) noexcept { Registry().remove(r); }
}  // namespace

bool IsLiveReport_hv(const rept_hv* rept) { return rept && Registry().contains(rept); }

// ---- The report object -----------------------------------------------------

rept_hv::rept_hv(int number_, int severity_, Enviro_hv* env_, bool noinstall)
    : tag(UNDER_CONSTRUCTION_TAG), number(number_), mesg(nullptr), apimesg(nullptr), env(env_),
      group(nullptr), thread(GetThreadID_fc()), severity(severity_), disp(0), categories(0), subs(),
      fixed(ERR_REMAINS), filename(nullptr), posn(-1), fracdone(0), funcname(nullptr),
      funcnameCopy(nullptr), subject(nullptr) {
    const char* fn = CurrentAPIFuncName;
    // Roots and shared reports have number 0 and name no function.
    if (number_ != 0 && fn) {
        // These names are copied and owned by the report. Any other is kept as a bare pointer, so
        // that text must outlive the report.
        if (std::strncmp(fn, "Callback", 8) == 0) {
            funcnameCopy = NewStrCopy_hv(fn);
            funcname = funcnameCopy;
        } else {
            funcname = fn;
        }
    }
    // The real tag is set before the address is registered, so a handle check cannot find a
    // half-made report.
    tag = REPT_TAG_hv;
    RegisterReport(this);
    if (!noinstall) {
        // C++ runs no destructor for an object whose constructor throws, so the registration and
        // the copied name have to be undone by hand.
        try {
            install();
        } catch (...) {
            // The object is not made after all: nothing may find it.
            ForgetReport(this);
            tag = DELETED_TAG;
            delete[] funcnameCopy;
            throw;
        }
    }
}

rept_hv::~rept_hv() {
    if (this == EmergencyPtr) return;
    // Out of the registry first, so that handles are refused from here on, and then out of its
    // list, while its severity and group can still be read.
    ForgetReport(this);
    DetachDying(this);
    DeleteSubReports(this);
    subs.freeArr();
    bool root = group == this;
    tag = DELETED_TAG;
    // Roots are not counted, and a shared report has its environment set to null before deletion
    // to skip this. The tests keep the counters from going below 0 after FlushErrors or the close
    // has reset them.
    if (env && !root) {
        if (Num_repts_TLS > 0) --Num_repts_TLS;
        if (Num_repts_req_TLS > 0) --Num_repts_req_TLS;
    }
    delete[] funcnameCopy;
    delete[] mesg;
    // Read atomically because getMessageAPI() publishes this text with an atomic exchange.
    delete[] std::atomic_ref<char*>(apimesg).load(std::memory_order_acquire);
    delete[] filename;
    delete[] subject;
    funcnameCopy = mesg = apimesg = filename = subject = nullptr;
}

bool rept_hv::isGeneric() const { return (tag & PERMANENT_BIT) != 0; }

// A permanent report loses only its sub-reports; any other object is gone on return and must not
// be touched again.
void rept_hv::deleteThis() {
    if (this == EmergencyPtr) return;      // static storage, never freed
    DeleteSubReports(this);
    subs.clear();
    if (!isGeneric()) delete this;
}

void rept_hv::install() {
    // A report can be in one list only, and a permanent one, which all threads share, in none.
    ASSERT_hv(group == NULL);
    ASSERT_hv(!isGeneric());
    if (EnvUsable(env, 27)) {
        // The root is made with the thread's first report.
        if (!Errs_TLS) CreateErrorsRoot(Errs_TLS, *env);
        rept_hv* root = Errs_TLS;
        root->subs.addOne(this);
        group = root;
        // A root's severity is the highest in its list; the searches test it first and skip the
        // walk when nothing can match.
        if (severity > root->severity) root->severity = severity;
    } else {
        // No list to go to yet: tell at once through the emergency report.
        const char* text = mesg ? mesg : "report made before the error system was ready";
        char tmp[1600];
        const char* t8 = Mesg8(text, tmp, sizeof tmp);
        if (funcname) AlertEmergencyError_hv(number, "%s: %s", funcname, t8);
        else AlertEmergencyError_hv(number, "%s", t8);
    }
}

// Takes the report out of its group without deleting it, so the caller then has to delete or
// reinstall it. If it was the last one the thread's root is deleted too. False means that it was
// in no list.
bool rept_hv::uninstall() {
    ASSERT_hv(group != this);
    rept_hv* g = group;
    if (!g) return false;
    bool found = RemoveFromSubs(g->subs, this);
    if (found) {
        if (g->subs.N == 0) {
            if (g->isRoot()) DeleteRoot(g);
            else if (g->severity == severity) g->severity = 0;
        } else if (g->severity == severity) {
            g->severity = HighestSeverity(g->subs);
        }
    } else if (g->isRoot() && g->subs.N == 0) {
        DeleteRoot(g);
    }
    group = nullptr;
    return found;
}

void rept_hv::clear() {
    if (this == EmergencyPtr) return;      // not in any list, never freed
    // Clearing a root empties it but keeps the object, so the thread can go on using it.
    if (isRoot()) {
        number = 0;
        severity = 0;
        for (int i = 0; i < subs.N; ++i) {
            rept_hv* r = subs.arr[i];
            // Without this, the destructor of the last report would delete the root while this
            // loop is still using it.
            r->group = nullptr;
            r->deleteThis();
        }
        subs.clear();
        return;
    }
    // The order matters: uninstall() needs the object alive. For a shared report the first call
    // finds no group and the second frees only sub-reports, so the report itself stays.
    uninstall();
    deleteThis();
}

void rept_hv::clearLessSevere(int sev, uint64_t thr, bool anythread) {
    // Reports at or below `sev` go. With anythread set, the list's severity needs no update if
    // some remain, because the highest is then among them.
    FilterLessSevere(subs, sev, thr, anythread);
    // This may delete the object itself, so neither this method nor its caller may use it
    // afterwards.
    if (isRoot() && subs.N == 0) DeleteRoot(this);
}

bool rept_hv::isInCategory(ErrCondEN c) const { return isInCategory((uint32_t)c); }

// Several conditions can be asked about at once, and one match is enough. An inconsistency that is
// not found falls through to the others.
bool rept_hv::isInCategory(uint32_t cond) const {
    if (cond & INCONSIS_FINDINGS_COND) {
        if (categories & INCONSIS_FINDINGS_COND) return true;
        for (int n : InconsistentNumbers)
            if (number == n) return true;
    }
    if (((cond & OUT_OF_MEMORY_COND) && (categories & OUT_OF_MEMORY_COND)) ||
        ((cond & API_MADE_COND) && (categories & API_MADE_COND)))
        return true;
    if (cond & USER_HALTED_COND) return (categories & USER_HALTED_COND) != 0;
    return false;
}

void rept_hv::addCategory(uint32_t c) {
    // Shared reports stay as they were made, because a bit set for one thread's failure would show
    // in all of them.
    if (!isGeneric()) categories |= c;
}

bool IsInCategory_hv(const rept_hv* rept, uint32_t cond) {
    return rept ? rept->isInCategory(cond) : false;
}

int rept_hv::toResCode() const {
    // Tested first, because its severity is below a warning and would otherwise give 0.
    if (this == NoReq_rept_hv) return 1;
    if (severity <= WARNING_ERR) return 0;
    // Lack of memory wins when a report also says that the user halted. XXX_rept_hv carries
    // USER_HALTED_COND, so it gives -4 and not -3.
    if (categories & OUT_OF_MEMORY_COND) return -5;
    if (categories & USER_HALTED_COND) return -4;
    return -3;
}

namespace {
// The display bounds are inclusive, and a number of -1 accepts every report. Reports of other
// threads never match.
bool Matches(const rept_hv* r, uint64_t me, int number, int severity, int mindisp, int maxdisp) {
    return r->thread == me && r->severity >= severity && r->disp >= mindisp && r->disp <= maxdisp &&
           (number == -1 || r->number == number);
}
}  // namespace

rept_hv* rept_hv::getLast(rept_hv* before, int num, int sev, int mindisp, int maxdisp) {
    if (severity < sev) return nullptr;
    int i = subs.N - 1;
    if (before) {
        int k = -1;
        for (int j = 0; j < subs.N; ++j)
            if (subs.arr[j] == before) { k = j; break; }
        // If `before` is not in the list the search gives up, whereas getNext() starts from the
        // beginning in that case.
        if (k < 0) return nullptr;
        i = k - 1;
    }
    uint64_t me = GetThreadID_fc();
    for (; i >= 0; --i)
        if (Matches(subs.arr[i], me, num, sev, mindisp, maxdisp)) return subs.arr[i];
    return nullptr;
}

rept_hv* rept_hv::getNext(rept_hv* after, int num, int sev, int mindisp, int maxdisp) {
    if (severity < sev) return nullptr;
    int i = 0;
    if (after) {
        // The search resumes just after `after`; if that report is not found, i stays 0 and the
        // whole list is searched.
        for (int j = 0; j < subs.N; ++j)
            if (subs.arr[j] == after) { i = j + 1; break; }
    }
    uint64_t me = GetThreadID_fc();
    for (; i < subs.N; ++i)
        if (Matches(subs.arr[i], me, num, sev, mindisp, maxdisp)) return subs.arr[i];
    return nullptr;
}

rept_hv* rept_hv::setMessageV(int level, int halt, const char* format, va_list args) {
    ASSERT_hv(IsOfType (this, ERRLOG_TYPE));
    // A shared report is displayed with its standing text, and the new message is dropped.
    if (isGeneric()) {
        display(level, halt, false);
        return this;
    }
    char buf[MESG_MAX + 1];
    // The text is formatted before the old message is freed, so an argument may point into that
    // message.
    Vsnprintf8_hv(buf, sizeof buf, format ? format : "", args);
    char* old = mesg;
    mesg = NewMesgCopy(buf);
    delete[] old;
    // The new text has not been shown yet, so the display state starts over.
    disp = 0;
    display(level, halt, false);
    return this;
}

rept_hv* rept_hv::setMessage(int level, int halt, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    setMessageV(level, halt, format, ap);
    va_end(ap);
    return this;
}

rept_hv* rept_hv::setMessage(int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    setMessageV(level, NO_HALT, format, ap);
    va_end(ap);
    return this;
}

rept_hv& rept_hv::operator<<(const strin_hv& text) {
    char tmp[1600];
    // The old text is brought to 8 bits first, since the added bytes could not follow 16-bit
    // units. It may still point into mesg, which is therefore freed only after the copy.
    const char* old8 = Mesg8(mesg, tmp, sizeof tmp);
    size_t a = std::strlen(old8);
    size_t b = (size_t)text.num();
    char* n = new char[a + b + 3];
    std::memcpy(n, old8, a);
    if (b) std::memcpy(n + a, text.start, b);
    std::memset(n + a + b, 0, 3);     // see NewMesgCopy
    delete[] mesg;
    mesg = n;
    return *this;
}

// Returns 1 when no display was asked for, 0 when it was held back, and otherwise the answer of
// ErrPrintf_hv, where -4 means that the user halted.
int rept_hv::display(int level, int halt, bool force) {
    if (level == 0) return 1;
    if (!env || !EnvUsable(env, 1) || env->userInputMode != 1) return 0;
    // At the flood limit only a forced display goes on; FlushErrors uses that for one report.
    if (Num_repts_TLS >= env->floodLimit && !force) return 0;
    bool folded = false;
    switch (Err_Disp_TLS) {
    case 3: break;
    case 1:
        if (GetLatestError(1, env, this, DIALOG_ERR, 4, number)) return 0;
        break;
    case 2: {
        // Looks for an earlier report of the same number that reached the dialog level. With none
        // the text is shown in full, with one it is folded to "More ...", and with two the display
        // ends here: the third in a row is silent.
        rept_hv* prev = GetLatestError(1, env, this, DIALOG_ERR, 4, number);
        if (prev) {
            if (GetLatestError(1, env, prev, DIALOG_ERR, 4, number)) return 0;
            folded = true;
        }
        break;
    }
    default: return 0;
    }
    if (didUserAbort()) return 0;
    char tmp[1600];
    const char* m8 = Mesg8(mesg, tmp, sizeof tmp);
    int r;
    const char* word = ErrSeverityStr_hv[severity >= 0 && severity <= 6 ? severity : 0];
    if (!word) word = "error";
    int h = halt != 0;
    if (folded) {
        if (funcname) r = ErrPrintf_hv(number, severity, level, h, "%s: More %ss of the form: %s", funcname, word, m8);
        else r = ErrPrintf_hv(number, severity, level, h, "More %ss of the form: %s", word, m8);
    } else {
        if (funcname) r = ErrPrintf_hv(number, severity, level, h, "%s: %s", funcname, m8);
        else r = ErrPrintf_hv(number, severity, level, h, "%s", m8);
    }
    // What the user answered is not recorded in a shared report, which other threads use too.
    if (!isGeneric()) {
        if (disp < level) disp = (uint8_t)level;
        if (r == -4) {
            addCategory(USER_HALTED_COND);
            // A halted warning becomes an error, since toResCode() would otherwise return 0 for it
            // instead of -4.
            if (severity <= WARNING_ERR) severity = ERROR_ERR;
        }
    }
    // Comes last, so the report already carries the halt when it is thrown.
    if (halt == ASK_HALT_THROW && r == -4) ThrowRept(this);
    return r;
}

bool rept_hv::displayIfHavent(int halt, bool force) {
    if (disp <= BEEP_ERR) {
        // True tells that a display was tried; the mode, the flood limit or a repeated number may
        // still have held it back.
        display(DIALOG_ERR, halt, force);
        return true;
    }
    return false;
}

void rept_hv::print(strin_hv& out, ErrDisplayEN upto, int detail, int limit, int& count) {
    // Reports already shown at level `upto` or higher are skipped and not counted.
    if (disp >= upto) return;
    ++count;
    const char* word = ErrSeverityStr_hv[severity >= 0 && severity <= 6 ? severity : 0];
    out.add8(word ? word : "");
    out.addch(' ');
    PadToColumn(out, 8);
    // Numbers are kept negative and printed positive: -5195 appears as 5195.
    out.add(-number);
    PadToColumn(out, 12);
    out.add(" - t ");
    out.printf("%llu", (unsigned long long)thread);
    if (detail > 0 && filename) {
        out.add(" in file '");
        out.add8(filename);
        out.add("'");
        if (posn != -1) out.printf(", position %lld", (long long)posn);
    }
    out.add(": ");
    if (funcname) {
        out.add8(funcname);
        out.add(": ");
    }
    if (mesg) {
        out.add(mesg);      // a UTF-16 message is converted as it is appended
        out.add(".");
    }
    if (detail > 1) {
        // Both values index the text tables below, so they are checked first.
        ASSERT_hv(disp >= NOTDISP_ERR && disp < NUM_DISPLAY_ERR);
        ASSERT_hv(fixed >= ERR_OKAY && fixed < NUM_STATUS_ERR);
        out.add("  reason ");
        char hex[9];
        const char* digits = HexToAsciiArr_hv ? HexToAsciiArr_hv : HexToAsciiArrLower_hv;
        // Eight digits, highest first: the shift runs from 28 down to 0, so 0x12 prints as
        // 00000012.
        for (int i = 0; i < 8; ++i) hex[i] = digits[(categories >> (28 - 4 * i)) & 0xF];
        hex[8] = 0;
        out.add8(hex);
        out.add(", ");
        out.add8(ErrDisplayStr_hv[disp] ? ErrDisplayStr_hv[disp] : "");
        out.add(", ");
        out.add8(ErrStatusStr_hv[fixed] ? ErrStatusStr_hv[fixed] : "");
        out.add(".");
    }
    if (detail > 3 && subs.N > 0) {
        out.add("--- Sub Errors ------------------\n");
        // Sub-reports may use only what is left of the limit: with 1000 allowed and 990 printed,
        // 10 remain. They count in `local`, which is then added to the caller's count.
        int budget = limit - count;
        int local = 0;
        int i = 0;
        for (; i < subs.N && local < budget; ++i) subs.arr[i]->print(out, upto, detail, budget, local);
        if (i < subs.N && budget > 1) RawPrintf_hv("...\n\n");
        count += local;
        out.add("---------------------------------\n");
    }
    // Marked only now, so that the line above still gave the state from before this printing.
    if (disp == NOTDISP_ERR) disp = PRINT_ERR;
    out.add("\n");
    if (detail > 2) out.add("\n");
}

namespace {
// Builds the host's text of a report into `out` (at least 1100 bytes).
void BuildMessageAPI(const rept_hv* r, char* out, size_t size) {
    char tmp[1600];
    const char* m8 = r->mesg ? Mesg8(r->mesg, tmp, sizeof tmp) : nullptr;
    // A report without a message is told by the word for its severity.
    if (!m8) {
        const char* w = ErrSeverityStr_hv[r->severity >= 0 && r->severity <= 6 ? r->severity : 0];
        m8 = w ? w : "";
    }
    char raw[528];
    if (r->funcname) Snprintf8_hv(raw, sizeof raw, "In function >-%.100s: %s", r->funcname, m8);
    else Snprintf8_hv(raw, sizeof raw, "%s", m8);
    // The wording follows the report's own environment if that is usable, then the current one,
    // and the C form if there is none.
    const Enviro_hv* env = EnvUsable(r->env, 1) ? r->env : CurEnv_hv;
    int kind = env ? env->clientType.load(std::memory_order_relaxed) : (int)C_CLIENT;
    ModifyMesgForClient_hv(out, size, raw, kind);
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = (char)(out[0] - 'a' + 'A');
}
// One buffer per thread: the text returned for the emergency report stays until the same thread
// asks again, whatever other threads raise meanwhile.
thread_local char EmergencyApiText[1100];
}  // namespace

const char* rept_hv::getMessageAPI() {
    if (this == EmergencyPtr) {
        // Its message changes with every emergency: built afresh each time,
        // under the lock its writers hold.
        MutexLock_hv lock(AlertEmergencyError_mutx);
        BuildMessageAPI(this, EmergencyApiText, sizeof EmergencyApiText);
        return EmergencyApiText;
    }
    // Built on the first request and kept until the report is destroyed, which is also how long
    // the host may use the pointer.
    std::atomic_ref<char*> cached(apimesg);
    if (char* c = cached.load(std::memory_order_acquire)) return c;
    char out[1100];
    BuildMessageAPI(this, out, sizeof out);
    char* made = NewStrCopy_hv(out);
    char* expected = nullptr;
    // Two threads may both build the text; the exchange lets one win and the loser returns the
    // winner's, so every caller gets the same pointer.
    if (!cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        delete[] made;      // another thread built it first
        return expected;
    }
    return made;
}


// ---- Roots and lists -------------------------------------------------------

namespace {
// Frees a thread's list when the thread ends, so that a host thread that
// never calls CleanupThreadEnding_hv leaks nothing.  Armed when the thread's
// first root is made.
struct ThreadListOwner {
    // The value is never read. Writing it makes the thread's object come into being, and only then
    // does its destructor run when the thread ends.
    bool armed = false;
    ~ThreadListOwner() { FreeThreadErrors_hv(); }
};
thread_local ThreadListOwner ThreadListOwner_TLS;
}  // namespace

void FreeThreadErrors_hv() noexcept {
    if (rept_hv* root = Errs_TLS) {
        // Cleared before the delete, so no code run by the destructors finds the old root or
        // deletes it twice.
        Errs_TLS = nullptr;
        delete root;               // with every report it still holds
    }
    // Set after the delete, because the destructors count these down as they run.
    Num_repts_TLS = 0;
    Num_repts_req_TLS = 0;
}

void CreateErrorsRoot(rept_hv*& root, Enviro_hv& env) {
    // Armed before the root exists, so that there is never a list without an owner to free it.
    ThreadListOwner_TLS.armed = true;
    rept_hv* r = new rept_hv(0, NULL_ERR, &env, true);
    // The permanent bit keeps deleteThis() from freeing the root, and being its own group is what
    // the destructor recognises a root by.
    r->tag |= PERMANENT_BIT;
    r->group = r;
    r->funcname = nullptr;
    delete[] r->funcnameCopy;
    r->funcnameCopy = nullptr;
    root = r;
}

// Works on the calling thread's list alone; the other two arguments change nothing. Num_repts_TLS
// is not reset here but goes down as reports are destroyed.
void ClearErrors_ihv(Enviro_hv& /*env*/, int severity, bool /*allthreads*/) {
    if (Errs_TLS) Errs_TLS->clearLessSevere(severity, 0, true);
    Num_repts_req_TLS = 0;
}

void PrintErrorsReport(strin_hv& out, Enviro_hv* /*env*/) {
    rept_hv* root = Errs_TLS;
    if (!root) return;
    int count = 0;
    int i = 0;
    // Detail 0 leaves out files, categories and sub-reports. NUM_DISPLAY_ERR as the bound lets
    // reports through even if they were already shown in a dialog.
    for (; i < root->subs.N && count < 1000; ++i)
        root->subs.arr[i]->print(out, NUM_DISPLAY_ERR, 0, 1000, count);
    if (i < root->subs.N) RawPrintf_hv("...\n\n");
}

void FlushErrors(Enviro_hv& env, bool /*flag*/) {
    rept_hv* root = Errs_TLS;
    if (root) {
        int shown = 0;
        bool forced = false;
        // The root is compared on every turn because a display could replace the list, and the old
        // pointer would then be dead.
        for (int i = 0; root == Errs_TLS && i < root->subs.N; ++i) {
            rept_hv* r = root->subs.arr[i];
            // After four tries one closing line stands for all the rest.
            if (shown == 4) {
                ErrPrintf_hv(-2202, r->severity, 3, 0, "There are more errors, but they won't be displayed");
                break;
            }
            // Picks errors that are still unfixed and have not yet been beeped or shown in a
            // dialog.
            if (r->disp < BEEP_ERR && r->severity >= ERROR_ERR && r->fixed > ERR_FIXED) {
                // One report, the first never displayed in any way, may pass the flood limit, so
                // that a flood does not hide every error.
                bool force = !forced && r->disp == NOTDISP_ERR;
                if (force) forced = true;
                r->display(DIALOG_ERR, ASK_HALT, force);
                ++shown;
                if (r->didUserAbort()) break;
            }
        }
    }
    // Has to come before the counters are reset below. The number told is all the requests, not
    // only the filtered ones.
    if (Num_repts_TLS < Num_repts_req_TLS)
        ErrPrintf_hv(-2457, 4, 3, 0,
                     "There were %d times a message could have been displayed (notice, warning or error), "
                     "but they were filtered for expediency",
                     Num_repts_req_TLS);
    // The highest severity is given, and equal ones go too, so the whole list is cleared.
    ClearErrors_ihv(env, XXX_ERR, false);
    Num_repts_TLS = 0;
    Num_repts_req_TLS = 0;
    rex_hv = 0;
}

// ---- Emergency errors ------------------------------------------------------

rept_hv* EmergencyRept_hv() {
    MutexLock_hv lock(AlertEmergencyError_mutx);
    return MakeEmergency(CurEnv_hv);
}

bool IsEmergencyRept_hv(const rept_hv* rept) { return rept && rept == EmergencyPtr; }

rept_hv* UnheldEmergency_hv() {
    const ThreadEmergency& mine = ThreadEmergency_TLS;
    // Once an environment can hold lists, the emergency report is no longer handed out, even if
    // the mark is still set.
    if (!mine.unheld || EnvUsable(CurEnv_hv, 27)) return nullptr;
    MutexLock_hv lock(AlertEmergencyError_mutx);
    rept_hv* e = MakeEmergency(CurEnv_hv);
    // The shared report tells of this thread's emergency, which another
    // thread's may have overwritten since.
    std::memcpy(EmergencyMesgBuf, mine.mesg, sizeof EmergencyMesgBuf);
    e->mesg = EmergencyMesgBuf;
    e->number = mine.number;
    return e;
}

void ClearUnheldEmergency_hv() { ThreadEmergency_TLS.unheld = false; }

void InitEmergencyError(bool start, Enviro_hv* env) {
    MutexLock_hv lock(AlertEmergencyError_mutx);
    rept_hv* e = MakeEmergency(env);
    if (start) {
        // A repeated start leaves the message and environment of the running emergency alone.
        if (EmergencyActive) return;
        e->tag |= PERMANENT_BIT;
        e->mesg = EmergencyMesgBuf;
        e->env = env;
        EmergencyActive = true;
    } else {
        // Only the message is taken away: the object stays in static storage, and the next
        // emergency starts it again.
        e->mesg = nullptr;
        e->tag &= (uint16_t)~PERMANENT_BIT;
        EmergencyActive = false;
    }
}

rept_hv* AlertEmergencyError_hv(int number, const char* format, ...) {
    MutexLock_hv lock(AlertEmergencyError_mutx);
    // Other threads wait at the lock, so this is the same thread coming back during its own
    // emergency; it gets a standing report instead of recursing.
    if (InAlertEmergency) return XXX_rept_hv ? XXX_rept_hv : MakeEmergency(CurEnv_hv);
    InAlertEmergency = true;
    // Takes the mutex already held here, so that mutex must let its owner lock it again.
    InitEmergencyError(true, CurEnv_hv);
    rept_hv* e = EmergencyPtr;
    va_list ap;
    va_start(ap, format);
    Vsnprintf8_hv(EmergencyMesgBuf, MESG_MAX + 1, format ? format : "", ap);
    va_end(ap);
    e->mesg = EmergencyMesgBuf;
    // Must follow the formatting, because it copies the finished text for this thread.
    FillEmergencyCommon(number);
    Enviro_hv* env = CurEnv_hv;
    // The stderr text appears only while the user may be asked. The number is turned positive:
    // -5527 is printed as 5527.
    if (env && env->userInputMode == 1) {
        char tmp[1600];
        std::fprintf(stderr, "\n*********\n%s Error %d:\n%s\n*********\n", "Jovira", -number,
                     Mesg8(EmergencyMesgBuf, tmp, sizeof tmp));
    }
    InAlertEmergency = false;
    return e;
}

rept_hv* SimpleEmergencyError(int number, const char* message) {
    bool expected = false;
    // A second call that overlaps the first returns at once without waiting. EmergencyPtr can
    // still be null here if no emergency report has been made yet.
    if (!InSimpleEmergency.compare_exchange_strong(expected, true))
        return XXX_rept_hv ? XXX_rept_hv : EmergencyPtr;
    MutexLock_hv lock(AlertEmergencyError_mutx);
    Beep_fc_hv();
    InitEmergencyError(true, CurEnv_hv);
    // The message is copied, not formatted, so percent signs in it have no meaning.
    CopyStrCut_hv(EmergencyMesgBuf, sizeof EmergencyMesgBuf, message ? message : "<no message>");
    EmergencyPtr->mesg = EmergencyMesgBuf;
    FillEmergencyCommon(number);
    InSimpleEmergency = false;
    return EmergencyPtr;
}

// ---- Start-up and close ----------------------------------------------------

int InitError_hv(bool start, int phase, Enviro_hv* env) {
    // In the same order as the rows below, which are matched to these pointers by index.
    static rept_hv** const shared[] = {&NoReq_rept_hv, &Abort_rept_hv, &NoMem_rept_hv, &VecOver_rept_hv,
                                       &Fail_rept_hv, &XXX_rept_hv, &Warn_rept_hv, &Notice_rept_hv};
    if (start && phase == 1) {
        static const char* const sev[7] = {"null-error", "false alert", "report", "notice",
                                           "warning", "error", "internal error"};
        static const char* const dis[4] = {"not displayed", "printed to Messages window",
                                           "made warning sound and printed to Messages window",
                                           "displayed in dialog box"};
        static const char* const sta[6] = {"doesn't need fixing", "was fixed", "was patched",
                                           "was covered up", "still remains", "can't be fixed"};
        for (int i = 0; i < 7; ++i) ErrSeverityStr_hv[i] = sev[i];
        for (int i = 0; i < 4; ++i) ErrDisplayStr_hv[i] = dis[i];
        for (int i = 0; i < 6; ++i) ErrStatusStr_hv[i] = sta[i];
        // Made before the shared reports, so a failure while making them can already be told.
        InitEmergencyError(true, env);
        struct Row { const char* mesg; int severity; uint32_t cats; };
        static const Row rows[] = {
            {"No action required", REPORT_ERR, 0},
            {"Action halted by user", ERROR_ERR, USER_HALTED_COND},
            {"Out of memory", ERROR_ERR, OUT_OF_MEMORY_COND},
            {"List too long", ERROR_ERR, OUT_OF_MEMORY_COND},
            {"Unspecified error", ERROR_ERR, 0},
            {"Internal failure", XXX_ERR, USER_HALTED_COND},
            {"General warning", WARNING_ERR, 0},
            {"Just some unspecified notice", NOTICE_ERR, 0}};
        for (int i = 0; i < 8; ++i) {
            // A repeated start keeps the reports that exist, since their addresses may be in use.
            if (*shared[i]) continue;
            // Made directly (not through the flood limits), not installed.
            rept_hv* r = new rept_hv(0, ERROR_ERR, env, true);
            r->mesg = NewStrCopy_hv(rows[i].mesg);
            r->severity = rows[i].severity;
            r->categories = rows[i].cats;
            r->tag |= PERMANENT_BIT;
            *shared[i] = r;
        }
        Num_repts_TLS = 0;
        Num_repts_req_TLS = 0;
    } else if (start && phase == 2) {
        Dont_send_program_failure_reports_to_Halvek_pref =
            GetBoolProgramSetting_hv("Dont_send_program_failure_reports_to_Halvek") ? 1 : 0;
    } else if (!start) {
        for (rept_hv** p : shared) {
            rept_hv* r = *p;
            if (!r || r == EmergencyPtr) continue;
            *p = nullptr;
            // No longer permanent, and no longer tied to an environment, the report can be deleted
            // like an ordinary one.
            r->tag &= (uint16_t)~PERMANENT_BIT;
            r->env = nullptr;          // leaves the thread's counters alone
            delete r;
        }
        InitEmergencyError(false, env);
        // Frees the closing thread's list only; other threads' lists go when those threads end or
        // ask for it.
        FreeThreadErrors_hv();
    }
    return 0;
}

// ---- Makers ------------------------------------------------------------------

rept_hv* vnewerror_hv(bool noinstall, int level, int severity, int halt, Enviro_hv* env, int number,
                      const char* format, va_list args) {
    char buf[MESG_MAX + 1];
    // Before stage 25 the formatted text goes to the emergency report, through "%s" so that it is
    // not formatted twice.
    if (!EnvUsable(env, 25)) {
        Vsnprintf8_hv(buf, sizeof buf, format ? format : "", args);
        return AlertEmergencyError_hv(number, "%s", buf);
    }
    // Counted before the limits, so that requests which come to nothing are known to FlushErrors.
    ++Num_repts_req_TLS;
    int L = env->floodLimit;
    int n = Num_repts_TLS;
    // Milder reports are cut off sooner: with a limit of 100, errors stop at 100 pending, warnings
    // at 75 and notices at 50. Internal errors meet none of these limits.
    if (severity == ERROR_ERR && n >= L) return Fail_rept_hv;
    if (severity == WARNING_ERR && n >= (3 * L) / 4) return Warn_rept_hv;
    if (severity <= NOTICE_ERR && n >= L / 2) return Notice_rept_hv;
    ++Num_repts_TLS;
    Vsnprintf8_hv(buf, sizeof buf, format ? format : "", args);
    rept_hv* r = new rept_hv(number, severity, env, noinstall);
    r->mesg = NewMesgCopy(buf);
    // Only now is the message in place; the constructor had already installed the report without
    // one.
    r->display(level, halt, false);
    return r;
}

namespace {
rept_hv* MakeV(bool noinstall, int level, int severity, int halt, int number, const char* format, va_list ap) {
    return vnewerror_hv(noinstall, level, severity, halt, CurEnv_hv, number, format, ap);
}
}  // namespace

// Relies on the function around it having parameters named exactly `number` and `format`.
#define MAKER_BODY(noinstall, level, severity, halt) \
    RETURN_WITH_VA_LIST(format, ap, MakeV(noinstall, level, severity, halt, number, format, ap));

// Like the other makers below, this records the report and returns it; it does not throw, so the
// caller decides how to go on.
rept_hv* newerr_hv(int number, const char* format, ...) { MAKER_BODY(false, 3, ERROR_ERR, ASK_HALT) }
rept_hv* newerr_hv(int number, int halt, const char* format, ...) { MAKER_BODY(false, 3, ERROR_ERR, halt) }
// Level 0 displays nothing yet; the report waits in the list for FlushErrors or displayIfHavent().
rept_hv* newerrwait_hv(int number, const char* format, ...) { MAKER_BODY(false, 0, ERROR_ERR, ASK_HALT) }
rept_hv* newerrbeep_hv(int number, const char* format, ...) { MAKER_BODY(false, 2, ERROR_ERR, ASK_HALT) }
rept_hv* newwarn_hv(int number, const char* format, ...) { MAKER_BODY(false, 3, WARNING_ERR, ASK_HALT) }
rept_hv* newwarn_hv(int number, int halt, const char* format, ...) { MAKER_BODY(false, 3, WARNING_ERR, halt) }
rept_hv* newwarnbeep_hv(int number, const char* format, ...) { MAKER_BODY(false, 2, WARNING_ERR, ASK_HALT) }
rept_hv* newnotice_hv(int number, const char* format, ...) { MAKER_BODY(false, 2, NOTICE_ERR, ASK_HALT) }
// In no list, so whoever gets it owns it. If it is thrown, InstallCaughtError puts it in the list.
rept_hv* priverr_hv(int number, const char* format, ...) { MAKER_BODY(true, 0, ERROR_ERR, ASK_HALT) }

rept_hv* vnewerr_hv(int number, const char* format, va_list args) {
    return MakeV(false, 3, ERROR_ERR, ASK_HALT, number, format, args);
}

rept_hv* NewError_ihv_hv(bool noinstall, int level, int severity, Enviro_hv* env, int number,
                         const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, vnewerror_hv(noinstall, level, severity, ASK_HALT, env, number, format, ap));
}

rept_hv* newerr_hv(int number, const strin_hv& text) {
    const char* s = text.start;
    if (!s || text.num() == 0) return newerr_hv(number, "%s", "");
    if (text.num() >= 2 && IsUtf16Text(s)) {
        // Made with an empty message, then given the UTF-16 text itself (cut
        // to the message size), so it stays UTF-16.
        rept_hv* r = newerrwait_hv(number, "%s", "");
        // A shared or emergency report can come back here, and its message must not be replaced.
        if (r && !r->isGeneric()) {
            // Whole 16-bit units only: 7 bytes become 6. The cut at 1026 bytes is the marker and
            // 512 units.
            int n = text.num() & ~1;
            if (n > 2 * MESG_MAX + 2) n = 2 * MESG_MAX + 2;
            char* m = new char[n + 2];
            std::memcpy(m, s, n);
            m[n] = m[n + 1] = 0;
            delete[] r->mesg;
            r->mesg = m;
            // newerrwait_hv showed nothing, so the display happens here, with the real text.
            r->display(3, ASK_HALT, false);
        }
        return r;
    }
    char buf[MESG_MAX + 1];
    // Copied by length and then ended with a zero, so the source needs no terminator.
    int n = text.num() < MESG_MAX ? text.num() : MESG_MAX;
    std::memcpy(buf, s, n);
    buf[n] = 0;
    return newerr_hv(number, "%s", buf);
}

rept_hv* newerr_mem_hv(int number, double amount, const char* what, ...) {
    rept_hv* last = GetErrJustInstalled(CurEnv_hv);
    // A pending report -3364 is removed, so that the fuller one made here stands in its place.
    if (last && last->number == -3364) last->clear();
    char fmt[140];
    if (amount != 0) {
        char amt[64];
        PrintMemAmount(amount, amt);
        // `what` is itself a format: it is pasted in here, and its own placeholders are filled
        // from the remaining arguments by vnewerror_hv.
        Snprintf8_hv(fmt, sizeof fmt, "not enough memory %s \n(%s needed)", what ? what : "", amt);
    } else {
        Snprintf8_hv(fmt, sizeof fmt, "not enough memory %s", what ? what : "");
    }
    va_list ap;
    va_start(ap, what);
    rept_hv* r = vnewerror_hv(false, 3, ERROR_ERR, ASK_HALT, CurEnv_hv, number, fmt, ap);
    va_end(ap);
    if (r && !r->isGeneric()) r->addCategory(OUT_OF_MEMORY_COND);
    return r;
}

rept_hv* newerr_abort(int number, double frac_done, int /*flag*/, rept_hv* rept, const char* what, ...) {
    const double UNDEF_DBL = UndefDbl_hv;
    bool undef = frac_done == UNDEF_DBL;
    ASSERT_hv(frac_done == UNDEF_DBL || (-1.0 <= frac_done && frac_done <= 1.0));
    // An existing report is marked as halted and keeps its own message; a new one is made only
    // when no error is pending.
    rept_hv* r = rept ? rept : GetErrJustInstalled(CurEnv_hv);
    if (r && r->isGeneric()) return r;
    if (!r) {
        const char* w = what ? what : "operation";
        char fmt[600];
        // The sign chooses the wording: -0.4 says that an operation 40% done was canceled, 0.4
        // that work continues with 40% completed. The text is formatted twice, so "%%%%" becomes
        // "%%" here and "%" in the message.
        if (undef) Snprintf8_hv(fmt, sizeof fmt, "user halted %s", w);
        else if (frac_done < 0)
            Snprintf8_hv(fmt, sizeof fmt, "user halted %s \n(so canceling operation that was %.0f%%%% done)", w,
                          -frac_done * 100);
        else
            Snprintf8_hv(fmt, sizeof fmt, "user stopped %s \n(continuing with the %.0f%%%% completed)", w,
                          frac_done * 100);
        va_list ap;
        va_start(ap, what);
        r = vnewerror_hv(false, 3, ERROR_ERR, ASK_HALT, CurEnv_hv, number, fmt, ap);
        va_end(ap);
        // The flood limits may have given a shared report, which must not be marked.
        if (r->isGeneric()) return r;
    }
    r->addCategory(USER_HALTED_COND);
    if (!undef) r->fracdone = frac_done;
    return r;
}

void FinalizeAbortRept(rept_hv& err) {
    ASSERT_hv(err.didUserAbort());
    delete[] err.subject;
    err.subject = nullptr;
    // Only the halt code is reset; any other value stays.
    if (rex_hv == -4) rex_hv = 0;
}

// ---- Internal errors and assertions ------------------------------------------

namespace {
bool handling_error = false;               // guarded by InternalError_mutx
}

// No dialog is shown: the answer 1 is what errxxx_hv returns.
int AlertUserXXX_hv(int /*number*/, const char* /*text*/) { return 1; }
int DisplayErrorAlert_hv(const char*, const char*, int, int) { return 0; }
void DisplayToughAlert(const char*) {}

int errxxx_hv(int number, const char* format, ...) {
    MutexLock_hv lock(InternalError_mutx);
    // The flag can be seen set only by the thread that holds the lock, so this is an internal
    // error met while telling another one. It is dropped to stop the recursion.
    if (handling_error) return 1;
    handling_error = true;
    (void)GetMasterTicks();
    int answer = 1;
    try {
        va_list ap, ap2;
        va_start(ap, format);
        // Formatting uses up an argument list, and the same arguments are needed again for the
        // report below.
        va_copy(ap2, ap);
        char mesg[1001];
        Vsnprintf8_hv(mesg, sizeof mesg, format ? format : "", ap);
        va_end(ap);
        char reworded[1001];
        ModifyMesgForClient_hv(reworded, sizeof reworded, mesg, GUI_CLIENT);
        if (reworded[0] >= 'a' && reworded[0] <= 'z') reworded[0] = (char)(reworded[0] - 'a' + 'A');
        const char* source = IsWithinUserCallbackFunction() ? "Callback Function" : "Jovira";
        char text[1001];
        // 0 and 1000, the number FailAssert_hv uses, stand for no number, so the text leaves them
        // out.
        if (number != 0 && number != 1000)
            CutPrintf(text, sizeof text, "%s Internal Error (%d): \n%s", source, -number, reworded);
        else
            CutPrintf(text, sizeof text, "%s Internal Error: \n%s", source, reworded);
        RawPrintf_hv("\n%s\n", text);
        answer = AlertUserXXX_hv(number, text);
        vnewerror_hv(false, 2, XXX_ERR, ASK_HALT, CurEnv_hv, number, format, ap2);
        va_end(ap2);
    } catch (...) {
        // Left set, the flag would make every later internal error return silently.
        handling_error = false;
        throw;
    }
    handling_error = false;
    return answer;
}

[[noreturn]] void FailAssert_hv(const char* expression, const char* file, int line) {
    char name[260];
    const char* f = file ? file : "";
    const char* slash = std::strrchr(f, '/');
    Snprintf8_hv(name, sizeof name, "%s", slash ? slash + 1 : f);
    if (char* dot = std::strrchr(name, '.')) *dot = 0;
    errxxx_hv(1000, "%s-%d (%s).", name, line, expression ? expression : "");
    // The detailed report is already in the list; what is thrown is the shared one, or the
    // emergency report outside start-up and close.
    rept_hv* r = XXX_rept_hv;
    if (!r) r = EmergencyRept_hv();
    throw r;
}

// ---- Throwing and searching --------------------------------------------------

[[noreturn]] void ThrowRept(rept_hv* rept) { throw rept; }

[[noreturn]] void ThrowLastError() {
    // The newest pending error is thrown, or else a shared failure, so this function always throws
    // something that is not null.
    rept_hv* r = GetErrJustInstalled(CurEnv_hv);
    throw r ? r : (Fail_rept_hv ? Fail_rept_hv : EmergencyRept_hv());
}

rept_hv* ThrowIfLastError() {
    // Pending warnings do not count: with nothing of error severity the function returns null.
    rept_hv* r = GetErrJustInstalled(CurEnv_hv);
    if (r) throw r;
    return nullptr;
}

rept_hv* GetLatestError(int severity, Enviro_hv* /*env*/, rept_hv* before, int mindisp, int maxdisp, int number) {
    rept_hv* root = Errs_TLS;
    // Spares the walk when even the most severe report is too mild.
    if (!root || root->severity < severity) return nullptr;
    return root->getLast(before, number, severity, mindisp, maxdisp);
}

rept_hv* GetNextError(int severity, Enviro_hv* /*env*/, rept_hv* after, int mindisp, int maxdisp, int number) {
    rept_hv* root = Errs_TLS;
    if (!root || root->severity < severity) return nullptr;
    return root->getNext(after, number, severity, mindisp, maxdisp);
}

// Finds the newest report of error severity or above, with any number and display state. It may
// have been pending for some time before this call.
rept_hv* GetErrJustInstalled(Enviro_hv* env) { return GetLatestError(ERROR_ERR, env, nullptr, 0, 4, -1); }

rept_hv* InstallStandInError_hv(int number, int severity, const char* mesg) {
    Enviro_hv* env = CurEnv_hv;
    // Null tells the caller that there is no list that could hold the failure.
    if (!EnvUsable(env, 27)) return nullptr;
    // Made directly so that the flood limits cannot turn it into a shared
    // report: a failure must always leave an error in the thread's list.
    // Stand-ins count against the same limits, though: past the limit an
    // error already pending stands for this failure, so a host that keeps
    // failing cannot grow its list without bound.
    ++Num_repts_req_TLS;
    if (Num_repts_TLS >= env->floodLimit)
        if (rept_hv* pending = GetErrJustInstalled(env)) return pending;
    ++Num_repts_TLS;
    rept_hv* r = new rept_hv(number, severity, env, false);
    char tmp[1600];
    // Kept in 8 bits whatever the source was. Unlike the makers above, this function displays
    // nothing.
    r->mesg = NewMesgCopy(Mesg8(mesg, tmp, sizeof tmp));
    return r;
}

int ThreadEmergencyText_hv(char* text, size_t size) {
    // With no room, nothing is written, not even the ending zero.
    if (!size) return 0;
    const ThreadEmergency& mine = ThreadEmergency_TLS;
    // The thread's own copy is read without the lock, since no other thread writes it. Only a
    // thread that never raised an emergency reads the shared one.
    if (mine.made) {
        CopyStrCut_hv(text, size, mine.mesg);
        return mine.number;
    }
    MutexLock_hv lock(AlertEmergencyError_mutx);
    rept_hv* e = EmergencyPtr;
    CopyStrCut_hv(text, size, e && e->mesg ? e->mesg : "Critical failure");
    return e ? e->number : 0;
}

// Turns whatever was thrown into an error in the calling thread's list, provided that there is a
// list. `number` is used where the thrown report brings none of its own.
void InstallCaughtError(rept_hv* rept, int number) {
    Enviro_hv* env = CurEnv_hv;
    if (IsEmergencyRept_hv(rept)) {
        // Environment faults are told through the emergency report; the
        // calling thread's list gets a copy whenever there is a list to hold
        // it, made from this thread's own copy of the emergency.
        char text[sizeof EmergencyMesgBuf];
        int emergencyNumber = ThreadEmergencyText_hv(text, sizeof text);
        // The mark goes only when the list really holds a copy; until then UnheldEmergency_hv must
        // still offer the emergency.
        if (InstallStandInError_hv(emergencyNumber, ERROR_ERR, text)) ThreadEmergency_TLS.unheld = false;
        return;
    }
    // A report that already has a group is in a list, and warnings are left to the last check
    // below.
    if (rept && rept->severity > WARNING_ERR && !rept->group) {
        if (!rept->isGeneric()) {
            // A private report, as priverr_hv makes them, enters the list as it is, with its
            // number and message.
            rept->install();
        } else {
            // A shared report cannot enter a list. Anything pending from a warning up is taken to
            // tell the cause already; otherwise a new error is made from the shared text.
            rept_hv* pending = GetNextError(WARNING_ERR, env, nullptr, 0, 4, -1);
            bool make = !pending;
            if (rept->isInCategory(USER_HALTED_COND)) {
                // Outside an exported function a halt makes no new report in this branch.
                if (!CurrentAPIFuncName) make = false;
                else if (pending && !pending->isInCategory(USER_HALTED_COND)) {
                    pending->addCategory(USER_HALTED_COND);
                    char tmp[1600];
                    // The old text is copied before setMessage() replaces it; level 0 changes the
                    // message without displaying it.
                    char old[600];
                    Snprintf8_hv(old, sizeof old, "%s", Mesg8(pending->mesg, tmp, sizeof tmp));
                    pending->setMessage(0, "User halted: %s", old);
                }
            }
            if (make) newerr_hv(number, "%s", rept->mesg ? rept->mesg : "");
        }
    }
    // A failure always leaves an error in the calling thread's list, also
    // where the rules above add none (a thrown warning, a pending warning that
    // stands in for a shared report, a report the flood limits swallowed).
    if (!GetErrJustInstalled(env)) {
        // The thrown report's text is used when it has one, so the reason is kept even where the
        // report itself was not.
        const char* m = rept && rept->mesg ? rept->mesg : "Unspecified error";
        InstallStandInError_hv(number, ERROR_ERR, m);
    }
}
