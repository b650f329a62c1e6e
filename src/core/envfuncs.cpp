// The environment functions of the interface: the host's user data, the
// argument-checking level, the memory limit, the client language, whether the
// user may be asked, the concurrency mode, and the entry points a windowed
// host would serve (which check their arguments and answer emptily here).
#include <atomic>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/strin.h"

namespace {

// Longest language name kept, not counting the ending zero; the buffers and copies in
// SetLanguage_hv are sized one larger for it.
constexpr int LANGUAGE_CHARS = 48;

// A decimal integer text, whole ("12", "-3"); false for anything else.
bool ParseWholeInt(const char* s, int& out) {
    // `out` is written only on success, so a caller's starting value survives each refusal.
    if (!s || !*s) return false;
    const char* p = s;
    if (*p == '-' || *p == '+') ++p;
    // A lone "-" or "+" ends here; strtol would read it as 0.
    if (!*p) return false;
    // Only digits may follow the sign. strtol alone would skip leading blanks and stop quietly at
    // trailing text, giving 12 for "12x".
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') return false;
    // strtol sets errno on overflow but does not reset it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    long v = std::strtol(s, nullptr, 10);
    // Where long is wider than int, "3000000000" converts without an error and is refused by the
    // INT_MAX test.
    if (errno || v < INT_MIN || v > INT_MAX) return false;
    out = (int)v;
    return true;
}

// Null texts are read as empty ones, which match no command. Names are compared exactly, case
// included, and an unknown command or value leaves a warning and changes no setting.
void ControlConcurrency_ihv(Enviro_hv* /*env*/, const char* command, const char* value) {
    const char* c = command ? command : "";
    const char* v = value ? value : "";
    if (std::strcmp(c, "ExternalThreads") == 0) {
        // The modes run from 0 to 3, so -1 can mark a value that matched none of the names.
        int mode = -1;
        if (std::strcmp(v, "Serialize") == 0) mode = 3;
        else if (std::strcmp(v, "NormalBlocking") == 0) mode = 2;
        else if (std::strcmp(v, "CallerAssuresSafety") == 0) mode = 1;
        else if (std::strcmp(v, "SingleThread") == 0) mode = 0;
        if (mode >= 0) SetAPIConcurrencyMode_hv(mode);
        else newwarn_hv(-5195, "unknown value '%.80s' for concurrency command '%.80s'", v, c);
    } else if (std::strcmp(c, "InternalThreads") == 0) {
        // "SingleThread" and "MultiThread" are other spellings of 1 and 0; a text such as "4" is
        // stored as 4.
        int n = 0;
        if (std::strcmp(v, "SingleThread") == 0) n = 1;
        else if (std::strcmp(v, "MultiThread") == 0) n = 0;
        else if (!ParseWholeInt(v, n)) {
            // Returning here keeps the earlier setting, since the store below would otherwise
            // write the 0 that n started with.
            newwarn_hv(-5196, "unknown value '%.80s' for concurrency command '%.80s'", v, c);
            return;
        }
        // NumThreadsMA is reached through an atomic reference so that a thread reading it the same
        // way meets no data race; relaxed order promises nothing about other data.
        std::atomic_ref<int>(NumThreadsMA).store(n, std::memory_order_relaxed);
    } else {
        newwarn_hv(-5197, "unknown concurrency command '%.80s'", c);
    }
}

}  // namespace

// ---- Concurrency -------------------------------------------------------------------

JOVIRA_API const char* ControlConcurrency_hv(environ_hv* env, const char* command, const char* value) {
    return APIFrame_hv<const char*>("ControlConcurrency_hv", APILOCK_SERIAL3, nullptr, true, APIErrRetStr,
                                    [&]() -> const char* {
        // The level is read once, so all the checks of this call go by the same one even if
        // another thread changes it meanwhile.
        int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        APIText_hv cmd(command, -5182, "in argument 'command', ");
        APIText_hv val(value, -5182, "in argument 'value', ");
        // Below level 2 a null is let through: a null command then ends in warning -5197, and a
        // null value given with "ExternalThreads" in -5195.
        if (level >= 2 && !cmd.get()) APIArgError_hv(-5756, "argument 'command' is NULL");
        if (level >= 2 && !val.get()) APIArgError_hv(-5757, "argument 'value' is NULL");
        ControlConcurrency_ihv(env, cmd, val);
        return "";
    });
}

JOVIRA_API void CleanupThreadEnding_hv(environ_hv* env) {
    APIFrameVoid_hv("CleanupThreadEnding_hv", APILOCK_SERIAL3, nullptr, false, [&] {
        // A thread may end before start-up, during it or after the close: its
        // list is freed whatever the stage; only a damaged environment is
        // refused.
        APICheckEnvNotDamaged_hv(env, APICheckLevel_hv());
        // Deletes the calling thread's list and sets its two counters to 0. A second call finds no
        // list and only resets the counters.
        FreeThreadErrors_hv();
    });
}

// ---- Switches of the environment ---------------------------------------------------

JOVIRA_API void* GetEnvironUserData_hv(environ_hv* env, int kind) {
    return APIFrame_hv<void*>("GetEnvironUserData_hv", APILOCK_SERIAL3, nullptr, false, nullptr, [&]() -> void* {
        // The read below goes through the environment that the check returns, not through the
        // argument as it was passed.
        env = APICheckEnvDamaged_hv(env, "GetEnvironUserData_hv");
        if (kind != 0)
            APIArgError_hv(-5631, "argument 'kind' is %d bytes, but it must be 0 with this version of >-Jovira", kind);
        // Acquire pairs with the release store in SetEnvironUserData_hv: a thread that gets the
        // pointer also sees what the storing thread wrote behind it beforehand.
        return std::atomic_ref<void*>(env->userData).load(std::memory_order_acquire);
    });
}

JOVIRA_API void SetEnvironUserData_hv(environ_hv* env, int kind, void* data) {
    APIFrameVoid_hv("SetEnvironUserData_hv", APILOCK_SERIAL3, nullptr, false, [&] {
        Enviro_hv* e = env ? env : CurEnv_hv;
        if (!IsValidEnviron_hv(e)) {
            AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", "SetEnvironUserData_hv");
            // Fail_rept_hv is null before start-up and after the close; the emergency report then
            // takes its place, so a null pointer is not thrown.
            ThrowRept(Fail_rept_hv ? Fail_rept_hv : EmergencyRept_hv());
        }
        // Checked at every checking level, and before the store, so a refused call leaves the old
        // pointer in place.
        if (kind != 0)
            APIArgError_hv(-5630, "argument 'kind' is %d bytes, but it must be 0 with this version of >-Jovira", kind);
        std::atomic_ref<void*>(e->userData).store(data, std::memory_order_release);
    });
}

// Gives back the level in force before the call. A setting of -1 only asks, and 1 to 4 replace the
// level; 0 and 5 are refused whatever the current level is.
JOVIRA_API int ArgumentChecking_hv(checking_hv setting, environ_hv* env) {
    return APIFrame_hv<int>("ArgumentChecking_hv", APILOCK_SERIAL23, nullptr, false, -1, [&]() -> int {
        APICheckEnvDamaged_hv(env, "ArgumentChecking_hv");
        if (setting != -1 && (setting < 1 || setting > 4))
            APIArgError_hv(-5529, "argument 'setting' is %d, but it should be %d or between %d and %d inclusive",
                           setting, -1, 1, 4);
        // Read before the change, so that the host can pass the result back later to restore the
        // old level.
        int previous = APICheckLevel_hv();
        if (setting != -1) SetAPICheckLevel_hv(setting);
        return previous;
    });
}

// Returns the earlier mode; -1 only asks, while 0 or 1 replaces it. rept_hv::display and the
// stderr text of AlertEmergencyError_hv both depend on this mode being 1.
JOVIRA_API int UserAllowed_hv(environ_hv* env, int setting) {
    return APIFrame_hv<int>("UserAllowed_hv", APILOCK_SERIAL23, nullptr, false, -1, [&]() -> int {
        Enviro_hv* e = env ? env : CurEnv_hv;
        if (!IsValidEnviron_hv(e))
            ThrowRept(AlertEmergencyError_hv(-5619, "NULL or damaged environ_hv passed"));
        if (setting < -1 || setting > 1)
            APIArgError_hv(-5528, "argument 'setting' is %d, but it should be %d or between %d and %d inclusive",
                           setting, -1, 0, 1);
        std::atomic_ref<int> mode(e->userInputMode);
        int previous = mode.load(std::memory_order_relaxed);
        if (setting != -1) mode.store(setting, std::memory_order_relaxed);
        return previous;
    });
}

// Returns the limit in force before the call, and -1 leaves it as it was. The smallest limit
// accepted is 200000: 199999 is refused, and so is infinity.
JOVIRA_API double LimitMemoryUsage_hv(double max_mem, environ_hv* env) {
    return APIFrame_hv<double>("LimitMemoryUsage_hv", APILOCK_SERIAL23, nullptr, false, -1.0, [&]() -> double {
        APICheckEnvDamaged_hv(env, "LimitMemoryUsage_hv");
        // NaN fails every comparison, so the test is for what is accepted.
        if (max_mem != -1 && !(std::isfinite(max_mem) && max_mem >= 200000))
            APIArgError_hv(-5620,
                           "argument 'max_mem' is %g bytes, but it must be %g or greater (or %g to just query) "
                           "with this version of >-Jovira",
                           max_mem, 200000.0, -1.0);
        std::atomic_ref<double> limit(MaxMemoryLimit);
        double previous = limit.load(std::memory_order_relaxed);
        if (max_mem != -1) limit.store(max_mem, std::memory_order_relaxed);
        return previous;
    });
}

JOVIRA_API const char* SetLanguage_hv(environ_hv* env, const char* language) {
    return APIFrame_hv<const char*>("SetLanguage_hv", APILOCK_SERIAL23, nullptr, false, APIErrRetStr,
                                    [&]() -> const char* {
        // From here on only `e`, the environment the check returned, is used.
        Enviro_hv* e = APICheckEnvDamaged_hv(env, "SetLanguage_hv");
        APIText_hv lang(language, -5182, "in argument 'language', ");
        // The host may pass back the text an earlier call returned, which is
        // the buffer about to take the current language: read it first.
        char asked[LANGUAGE_CHARS + 1];
        if (lang.get()) CopyStrCut_hv(asked, sizeof asked, lang.get());
        // Done on every call, also with a null language, so such a call simply returns the current
        // name. The text belongs to the environment and is overwritten by the next call on it.
        CopyStrCut_hv(e->priorLanguage, LANGUAGE_CHARS + 1, e->languageName);
        if (lang.get()) {
            // The whole field is saved byte for byte, so a refused language can be undone exactly.
            char previous[sizeof e->languageName];
            std::memcpy(previous, e->languageName, sizeof previous);
            // SetLanguageFromStr is given only the environment, so the new name has to be in place
            // before it can be judged.
            CopyStrCut_hv(e->languageName, LANGUAGE_CHARS + 1, asked);
            if (SetLanguageFromStr(e) == -3) {
                // The refused name is taken for the message before the old one is put back, and
                // both happen before the error is raised, because raising it leaves the function.
                std::memcpy(asked, e->languageName, sizeof asked);
                std::memcpy(e->languageName, previous, sizeof previous);
                APIArgError_hv(-5228,
                               "argument 'language' is '%s', but it should be 'Python', 'Java', 'C++', 'C', 'C#', "
                               "'Visual Basic' or 'COM'",
                               asked);
            }
        }
        return e->priorLanguage;
    });
}

// ---- Entry points of a windowed host ------------------------------------------------

JOVIRA_API void PrintToMessagesWindow_hv(environ_hv* env, const char* mesg, const char* options) {
    APIFrameVoid_hv("PrintToMessagesWindow_hv", APILOCK_SERIAL23, nullptr, false, [&] {
        APIText_hv opts(options, -5182, "in argument 'options', ");
        APIText_hv text(mesg, -5182, "in argument 'mesg', ");
        int level = APICheckLevel_hv();
        APICheckEnv_hv(env, level);
        // An empty options text passes at every level. A text that is not empty is refused at
        // level 4 and ignored below that.
        if (level >= 4 && opts.get() && *opts.get())
            APIArgError_hv(-5198, "argument 'options' must be empty or null (0) with this version of >-Jovira, "
                                  "but it is:  %.80s",
                           opts.get());
        if (level >= 2 && !text.get()) APIArgError_hv(-5755, "argument 'mesg' is NULL");
        // Printed through "%s", so percent signs in the host's text come out as they are. A null
        // that passed below level 2 prints nothing.
        if (text.get()) RawPrintfCont_hv("%s", text.get());
    });
}

JOVIRA_API void SetAppWindowPosition_hv(environ_hv* env, int left, int top, int width, int height,
                                        const char* status) {
    // The positions are checked and then dropped: nothing is stored, and GetAppWindowPosition_hv
    // goes on giving zeros. Below level 2 any value is accepted.
    APIFrameVoid_hv("SetAppWindowPosition_hv", APILOCK_SERIAL23, nullptr, true, [&] {
        APIText_hv st(status, -5182, "in argument 'status', ");
        int level = APICheckLevel_hv();
        APICheckEnv_hv(env, level);
        if (level >= 2) {
            struct Arg { int value; int number; const char* name; };
            // Each value travels with its own error number, and the first bad one in this order is
            // told. With left and width both 40000, the host hears of left, as -5664.
            const Arg args[] = {{left, -5664, "left"}, {top, -5665, "top"}, {width, -5666, "width"}, {height, -5667, "height"}};
            for (const Arg& a : args)
                if (a.value != -1 && (a.value < 0 || a.value > 32000))
                    APIArgError_hv(a.number, "argument '%s' is %d, but it should be between 0 and 32000 inclusive (or -1)",
                                   a.name, a.value);
        }
    });
}

JOVIRA_API const char* GetAppWindowPosition_hv(environ_hv* env, int* left, int* top, int* width, int* height) {
    // There is no window: every position is 0, also when the call fails.
    for (int* p : {left, top, width, height})
        if (p) *p = 0;
    return APIFrame_hv<const char*>("GetAppWindowPosition_hv", APILOCK_SERIAL23, nullptr, true, APIErrRetStr,
                                    [&]() -> const char* {
        // This can still refuse the environment; the zeros were written before the frame was
        // entered, so they hold in that case too.
        APICheckEnv_hv(env, APICheckLevel_hv());
        return "None";
    });
}

JOVIRA_API const char* SupportQad_hv(const char* command, const char* value, const char* data1, int len1,
                                     void* data2, int len2, net_bn* net, nodelist_bn* nodes) {
    (void)data2;
    (void)len2;
    return APIFrame_hv<const char*>("SupportQad_hv", APILOCK_SERIAL23, nullptr, true, APIErrRetStr,
                                    [&]() -> const char* {
        int level = APICheckLevel_hv();
        // These checks come first and leave by throwing, so a faulty argument is told under its
        // own number instead of -2195.
        if (level >= 2) {
            if (data1 && len1 != -1) APIArgError_hv(-5689, "argument 'len1' must be -1 when passing a string for 'data1'");
            if (net) APICheckNet_hv(net, level);
            if (nodes) APICheckNodeList_hv(nodes, level, false, true, true);
        }
        APIText_hv cmd(command, -5182, "in argument 'command', ");
        APIText_hv val(value, -5182, "in argument 'value', ");
        APIText_hv d1(data1, -5182, "in argument 'data1', ");
        // No client application is served here: the call always fails, and
        // says so in the calling thread's list.
        newerr_hv(-2195, "that is not yet available with this version of >-Jovira");
        // newerr_hv records the report but does not throw, so the failure has to be returned as a
        // value too.
        return APIErrRetStr;
    });
}

JOVIRA_API const char* ExecuteScript_hv(environ_hv* env, const char* language, const char* script) {
    (void)env;
    (void)language;
    (void)script;
    // An empty text comes back for any script, without looking at the arguments; nothing is run
    // and no error is made here.
    return APIFrame_hv<const char*>("ExecuteScript_hv", APILOCK_SERIAL3, nullptr, true, APIErrRetStr,
                                    []() -> const char* { return ""; });
}

// These three use no frame: they take no API lock, check nothing and touch no error list.
JOVIRA_API const char* GetThreadInfoReport(void) { return ""; }
JOVIRA_API const char* UpdateThreadInfoReport(void) { return ""; }
JOVIRA_API void PrintThreadInfo(void) {}

// ---- Internal entry points ------------------------------------------------------------

bool HasGUI_ihv(int setting, Enviro_hv* env) {
    ASSERT_hv(setting != 1);
    if (!env) env = CurEnv_hv;
    if (!env) return false;
    // Only HasGUI is cleared here: the input and output modes keep their values, whereas the
    // branch below overwrites all three.
    if (setting == 0) env->HasGUI = 0;
    else if (setting >= 2) env->userInputMode = env->consoleOutputMode = env->HasGUI = 1;
    // All three must be 1, so a host that has called UserAllowed_hv with 0 gets false even while
    // HasGUI is 1.
    return env->userInputMode == 1 && env->consoleOutputMode == 1 && env->HasGUI == 1;
}

// Sets two globals and returns; the process is not ended here.
int QuitProgram_hv() {
    rex_hv = 0;
    QuittingProgram_hv = 1;
    return 0;
}

const char* GetAtlVersion_hv() { return "NONE"; }

// Does nothing, at start and at close alike.
void InitScripter(bool /*start*/, Enviro_hv* /*env*/) {}
