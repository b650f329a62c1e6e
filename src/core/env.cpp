// The environment: creation, the staged start-up and close, and their entry
// points in the C interface.
#include "core/env.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/stages.h"
#include "core/wording.h"
#include "jovira.h"
// The owners' own declarations of the base's hooks, so that a declaration in
// core/hooks.h that no longer matches fails to compile.
#include "core/fonts.h"
#include "core/settings.h"
#include "core/typed.h"
#include "foundation/ProbUtils.h"
#include "foundation/random.h"
#include "foundation/mathfns.h"
#include "foundation/strin.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"
#include "foundation/stredit.h"

Enviro_hv MainEnv;
Enviro_hv* CurEnv_hv = nullptr;
Enviro_hv* AllEnvs_hv[MAX_NUM_ENVIROS] = {};
int NumEnvs_hv = 0;
extern "C" {
JOVIRA_API unsigned char Started_By_COM_hv = 0;
JOVIRA_API unsigned char QuittingProgram_hv = 0;
}
void (*EnvHookObserver_hv)(const char* hookName) = nullptr;

namespace {
[[maybe_unused]] constexpr uint16_t TAG_UNDER_CONSTRUCTION = 38275;
constexpr uint16_t TAG_DESTROYED = 38276;

// Tells the observer (if any) which hook runs next.
inline void Observe(const char* hook) {
    if (EnvHookObserver_hv) EnvHookObserver_hv(hook);
}
#define RUN_HOOK(call) (Observe(#call), (call))

// Bounded formatting into a message buffer of MESG_LEN_hv characters, from
// position `mp`; returns the new end of the text.
char* AppendMesg(char* mesg, char* mp, const char* format, ...) __attribute__((format(printf, 3, 4)));
char* AppendMesg(char* mesg, char* mp, const char* format, ...) {
    int room = MESG_LEN_hv - (int)(mp - mesg);
    if (room <= 1) return mp;
    va_list args;
    va_start(args, format);
    Vsnprintf8_hv(mp, (size_t)room, format, args);
    va_end(args);
    return mp + strlen(mp);
}

// Called from a catch handler: writes the text of the fault being handled
// into `dst` and returns its code (-2 an error report, -3 a standard library
// exception, -5 anything else).  The entry points that make and close an
// environment hand faults back as such texts.
int DescribeCaughtFault(char* dst, size_t size) {
    try {
        throw;
    } catch (rept_hv* r) {
        if (IsEmergencyRept_hv(r)) {
            // Read from this thread's own copy: another thread may be
            // rewriting the shared emergency report.
            char text[MESG_LEN_hv];
            int number = ThreadEmergencyText_hv(text, sizeof text);
            // The text is cut to what a 600-byte destination holds after the number.
            Snprintf8_hv(dst, size, "Error %d: %.580s", number, text);
        } else if (r) Snprintf8_hv(dst, size, "Error %d: %s", r->number, r->mesg ? r->mesg : "");
        else CopyStrCut_hv(dst, size, "unhandled system-level fault");
        return -2;
    } catch (const std::exception& e) {
        Snprintf8_hv(dst, size, "An unhandled standard library fault occurred:  \n%s", e.what());
        return -3;
    } catch (...) {
        CopyStrCut_hv(dst, size, "unhandled system-level fault");
        return -5;
    }
}

void RemoveFromAllEnvs(Enviro_hv* env) {
    int j = 0;
    for (int i = 0; i < NumEnvs_hv; ++i)
        if (AllEnvs_hv[i] != env) AllEnvs_hv[j++] = AllEnvs_hv[i];
    for (int i = j; i < NumEnvs_hv; ++i) AllEnvs_hv[i] = nullptr;
    NumEnvs_hv = j;
}

// The stages from the ready one down to the created one.
constexpr int StagesDown[] = {ENV_READY, ENV_STAGE_30, ENV_STAGE_27, ENV_STAGE_25, ENV_STAGE_20, ENV_STAGE_10,
                              ENV_CREATED};

// Closes from the stage reached down to the created stage: the steps of each
// stage in reverse table order.  Entering a stage's close records the stage
// below it (the close of stage 27 keeps the stage it finds).
void CloseStages(Enviro_hv* env, char* mesg) {
    const EnvStep_hv* steps = JoviraStartup_hv.steps;
    int s = 0;
    while (StagesDown[s] != env->stage) ++s;
    for (; StagesDown[s] != ENV_CREATED; ++s) {
        const int stage = StagesDown[s];
        if (stage != ENV_STAGE_27) env->stage = StagesDown[s + 1];
        for (int i = JoviraStartup_hv.count - 1; i >= 0; --i) {
            const EnvStep_hv& step = steps[i];
            if (step.stage != stage || !(step.flags & STEP_CLOSE)) continue;
            if (!(step.flags & STEP_QUIET)) Observe(step.closeCall);
            step.run(false, env, mesg);
        }
    }
}
}  // namespace

Enviro_hv::~Enviro_hv() {
    tag = TAG_DESTROYED;
    delete[] userName;
    userName = nullptr;
    delete[] streams;
    streams = nullptr;
}

bool IsValidEnviron_hv(const Enviro_hv* env) {
    // The process has one environment: any other address is refused before
    // its memory is read.
    return env == &MainEnv && (env->tag & 0xFCFF) == ENVIRON_TAG_hv;
}

int SetEnvUserName_hv(bool start, Enviro_hv* env) {
    delete[] env->userName;
    env->userName = nullptr;
    if (start) {
        const char* user = GetUserName_fc();
        env->userName = new char[strlen(user) + 1];
        strcpy(env->userName, user);
    }
    return 0;
}

int SetLanguageFromStr(Enviro_hv* env) {
    const char* lang = env->languageName;
    if (!strcmp(lang, "Java")) env->clientType = JAVA_CLIENT;
    else if (!strcmp(lang, "C++")) env->clientType = CPP_CLIENT;
    else if (!strcmp(lang, "C")) env->clientType = C_CLIENT;
    else if (!strcmp(lang, "Python")) env->clientType = PYTHON_CLIENT;
    else if (!strcmp(lang, "COM") || !strcmp(lang, "C#") || !strcmp(lang, "Visual Basic") ||
             !strcmp(lang, ".NET"))
        env->clientType = COM_CLIENT;
    else return -3;
    return 0;
}

int WriteBannerLine_hv(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    int n = Snprintf8_hv(buf, (size_t)size, "%s %s %s (%s), Copyright (C) the %s developers.\n",
                     JOVIRA_PRODUCT_NAME_hv, JOVIRA_VERSION_TEXT_hv, JOVIRA_PLATFORM_hv,
                     JOVIRA_BUILD_CODE_hv, JOVIRA_PRODUCT_NAME_hv);
    return n < size ? n : (int)std::strlen(buf);
}

void PrintVersionJovira_hv(int) {
    char banner[200];
    WriteBannerLine_hv(banner, sizeof banner);
    RawPrintf_hv("%s", banner);
}

Enviro_hv* NewJoviraEnviron_ihv(const char*, bool verbose) {
    MutexLock_hv lock(InitGlobal_mutx);
    auto progress = [verbose](int n) {
        if (verbose) {
            printf("-- %d\n", n);
            fflush(stdout);
        }
    };
    Enviro_hv* env = &MainEnv;
    progress(0);
    if (env->stage != ENV_CLOSED) {
        CurEnv_hv = env;
        return env;
    }
    env->stage = ENV_CREATED;
    env->failureText[0] = 0;
    env->creationFailed = false;
    progress(1);
    CopyStrCut_hv(env->languageName, sizeof env->languageName, Started_By_COM_hv ? "COM" : "C");
    SetLanguageFromStr(env);
    env->floodLimit = 100;
    env->userInputMode = -1;
    env->consoleOutputMode = -1;
    env->messageOutputMode = -1;
    env->HasGUI = 0;
    env->unicodeResults = true;
    MaxMemoryLimit = DEFAULT_MEMORY_LIMIT_hv;
    env->userData = nullptr;
    progress(2);
    Snprintf8_hv(env->versionText, sizeof env->versionText, "%s %s, %s (%s)", JOVIRA_VERSION_TEXT_hv,
             JOVIRA_PLATFORM_hv, JOVIRA_PRODUCT_NAME_hv, JOVIRA_BUILD_CODE_hv);
    delete[] env->userName;
    env->userName = nullptr;
    progress(3);
    InitMemory_hv(true);
    InitAPIChecking(true, env);
    JoviraStartup_hv.connect();
    progress(4);
    env->tag = ENVIRON_TAG_hv;
    CurEnv_hv = env;
    ASSERT_hv(NumEnvs_hv < MAX_NUM_ENVIROS);
    progress(5);
    return env;
}

int InitJovira_ibn(Enviro_hv* env, char* mesg) {
    MutexLock_hv lock(InitGlobal_mutx);
    ASSERT_hv(mesg);
    mesg[0] = 0;
    const char* product = JOVIRA_PRODUCT_NAME_hv;
    if (env->stage == ENV_READY) {
        AppendMesg(mesg, mesg, "%s environment is already initialized", product);
        return 0;
    }
    if (env->stage == ENV_CLOSED) {
        AppendMesg(mesg, mesg,
                   "Attempt to initialize %s environment (which was closed), without first calling NewJoviraEnviron_hv",
                   product);
        return -1;
    }
    if (env->stage != ENV_CREATED) {
        AppendMesg(mesg, mesg, "Attempt to initialize %s environment which is already partially initialized",
                   product);
        return -1;
    }
    rex_hv = 0;
    InitFloatControl_fc();

    char* mp = mesg + WriteBannerLine_hv(mesg, MESG_LEN_hv);
    // Hooks that report in the message buffer write after the text so far.
    auto advance = [&mp]() { mp += strlen(mp); };

    // The steps of each stage in table order; the stage is recorded once
    // they are all done.  A step that stops start-up leaves the stage below.
    const EnvStep_hv* steps = JoviraStartup_hv.steps;
    const int count = JoviraStartup_hv.count;
    for (int i = 0; i < count;) {
        const int stage = steps[i].stage;
        for (; i < count && steps[i].stage == stage; ++i) {
            const EnvStep_hv& step = steps[i];
            if (!(step.flags & STEP_START)) continue;
            if (!(step.flags & STEP_QUIET)) Observe(step.startCall);
            int res = step.run(true, env, mp);
            advance();
            if ((step.flags & STEP_STOPS) && res < 0) return -1;
        }
        if (stage != ENV_READY) env->stage = stage;
    }

    if (env->userInputMode == -1) env->userInputMode = 0;
    if (env->consoleOutputMode == -1) env->consoleOutputMode = 0;
    if (env->messageOutputMode == -1) env->messageOutputMode = 0;
    if (env->HasGUI == -1) env->HasGUI = 0;
    env->stage = ENV_READY;

    advance();
    if (rept_hv* pending = GetNextError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1)) {
        AppendMesg(mesg, mp, "\nHad Error: %s\n", pending->mesg ? pending->mesg : "");
        return -1;
    }
    ASSERT_hv(mp - mesg < MESG_LEN_hv);
    ASSERT_hv(NumEnvs_hv < MAX_NUM_ENVIROS);
    if (env == &MainEnv) AllEnvs_hv[NumEnvs_hv++] = env;
    return 0;
}

int CloseJovira_ibn(Enviro_hv* env, char* mesg, int level, const char*) {
    MutexLock_hv lock(InitGlobal_mutx);
    mesg[0] = 0;
    const char* product = JOVIRA_PRODUCT_NAME_hv;
    switch (env->stage) {
    case ENV_CLOSED:
        return 0;
    case ENV_READY:
        if (!JoviraStartup_hv.closeAllNets()) {
            AppendMesg(mesg, mesg, "Not closing %s because user-claimed object won't close.\n", product);
            // A close that did not happen is a failure: it leaves an error,
            // so that a host polling errors hears the library is still up.
            newerr_hv(-5717, "%s was not closed, because a listener refused the deletion of a >-net", product);
            QuittingProgram_hv = 0;
            return -2;
        }
        RUN_HOOK(InitStream_hv(false, 2, env));
        if (level == ENV_READY) {
            AppendMesg(mesg, mesg, "Leaving %s.\n", product);
            return 0;
        }
        [[fallthrough]];
    case ENV_STAGE_30:
    case ENV_STAGE_27:
    case ENV_STAGE_25:
    case ENV_STAGE_20:
    case ENV_STAGE_10:
        CloseStages(env, mesg);
        [[fallthrough]];
    case ENV_CREATED:
        env->stage = ENV_CLOSED;
        RemoveFromAllEnvs(env);
        RUN_HOOK(InitAPIChecking(false, env));
        RUN_HOOK(InitMemory_hv(false));
        if (env != &MainEnv) delete env;
        CurEnv_hv = nullptr;
        break;
    default:
        AppendMesg(mesg, mesg, "Attempt to close %s with an ill formed environ_hv.\n", product);
        return -1;
    }
    mesg[0] = 0;
    AppendMesg(mesg, mesg, "Leaving %s.\n", product);
    return 0;
}

// ---- Entry points ------------------------------------------------------------

extern "C" JOVIRA_API environ_hv* NewJoviraEnviron_hv(const char* text, environ_hv* env, const char* locn) {
    static const char* const name = "NewJoviraEnviron_hv";
    APIFrameGuard_hv frame(name, API_Serial_mutx);
    frame.saveFloatState();
    Enviro_hv* result = nullptr;
    Enviro_hv* target = &MainEnv;
    try {
        frame.start();
        if (!locn) {
            if (env)
                newerr_hv(-5616,
                    "NewJoviraEnviron_hv: 'env' argument is non-NULL, but it must be NULL (ie, 0) if 'locn' argument is NULL");
            else
                result = NewJoviraEnviron_ihv(text, false);
        } else if (!env) {
            ThrowRept(newerr_hv(-5617,
                "NewJoviraEnviron_hv: 'env' argument is NULL (0), but it must be supplied if 'locn' argument is supplied (i.e. nonNULL)"));
        } else if (!IsValidEnviron_hv(env)) {
            AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", name);
        } else if (env != CurEnv_hv) {
            ThrowRept(newerr_hv(-5555,
                "NewJoviraEnviron_hv: Must pass the API system environment for the 'env' argument (or NULL)"));
        } else if (env->stage != ENV_READY) {
            ThrowRept(newerr_hv(-5101, "NewJoviraEnviron_hv: %s",
                "This function was called before Jovira finished initialization, or while it was closing"));
        } else {
            // A location names an environment elsewhere, which this version
            // does not reach: the NULL it returns comes with the reason
            // (made, not thrown, so the running environment stays good).
            newerr_hv(-2195, "that is not yet available with this version of >-Jovira");
        }
    } catch (...) {
        DescribeCaughtFault(target->failureText, sizeof target->failureText);
        target->creationFailed = true;
        result = nullptr;
    }
    return result;
}

namespace {
// Tells of a NULL or damaged environment given to start-up or close beside
// the message, so that a host polling for errors hears of the -1: in the
// running environment's list when there is one, else as the shared
// emergency report (there is no list to hold it).
void ReportBadEnviron(const char* function) {
    if (CurEnv_hv && CurEnv_hv->stage == ENV_READY)
        newerr_hv(-5527, "%s: NULL or damaged environ_hv passed", function);
    else
        AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", function);
}
}  // namespace

extern "C" JOVIRA_API int InitJovira2_bn(environ_hv* env, char* mesg) {
    char privateMesg[MESG_LEN_hv];
    if (!mesg) mesg = privateMesg;
    mesg[0] = 0;
    const char* product = JOVIRA_PRODUCT_NAME_hv;
    if (!env) env = CurEnv_hv;
    if (!env) {
        if (MainEnv.creationFailed)
            Snprintf8_hv(mesg, MESG_LEN_hv, "Initialization failure: %.560s in %s", MainEnv.failureText, product);
        else {
            Snprintf8_hv(mesg, MESG_LEN_hv, "Attempt to start %s with a NULL environment", product);
            ReportBadEnviron("InitJovira2_bn");
        }
        return -1;
    }
    if (!IsValidEnviron_hv(env)) {
        Snprintf8_hv(mesg, MESG_LEN_hv, "Attempt to start %s with the wrong type of environment (or a damaged one)",
                 product);
        ReportBadEnviron("InitJovira2_bn");
        return -1;
    }
    if (env->creationFailed) {
        // Emergencies on other threads write the text under this lock.
        MutexLock_hv lock(AlertEmergencyError_mutx);
        CopyStrCut_hv(mesg, MESG_LEN_hv, env->failureText);
        return -1;
    }
    return APIFrame_hv<int>("InitJovira2_bn", APILOCK_SERIAL23, nullptr, false, -1,
                            [&] { return InitJovira_ibn(env, mesg); });
}

extern "C" JOVIRA_API int InitJovira_bn(environ_hv** env_address, char* mesg) {
    if (!env_address) {
        if (mesg) Snprintf8_hv(mesg, MESG_LEN_hv, "NULL passed for address of environment variable");
        ReportBadEnviron("InitJovira_bn");
        return -1;
    }
    return InitJovira2_bn(*env_address, mesg);
}

namespace {
// The frame shared by the full and the partial close.
int CloseFrame(Enviro_hv* env, char* mesg, int level, bool partial) {
    char privateMesg[MESG_LEN_hv];
    if (!mesg) mesg = privateMesg;
    mesg[0] = 0;
    if (!env) env = CurEnv_hv;
    APIFrameGuard_hv frame("CloseJovira_bn", API_Serial_mutx);
    frame.saveFloatState();
    if (rex_hv == -5 && SpareReserveExists_hv()) rex_hv = 0;
    const char* product = JOVIRA_PRODUCT_NAME_hv;
    int result;
    try {
        frame.start();
        if (!env) {
            Snprintf8_hv(mesg, MESG_LEN_hv, "Attempt to close %s with a NULL environment", product);
            ReportBadEnviron("CloseJovira_bn");
            return -1;
        }
        if (!IsValidEnviron_hv(env)) {
            Snprintf8_hv(mesg, MESG_LEN_hv, "Attempt to close %s with the wrong type of environment (or a damaged one)",
                     product);
            ReportBadEnviron("CloseJovira_bn");
            return -1;
        }
        if (partial) ASSERT_hv(level == 40);
        // A second close is a call after the close: it fails as they do,
        // with the shared emergency report, so that a host polling errors
        // hears that nothing was closed.
        if (env->stage == ENV_CLOSED) {
            Snprintf8_hv(mesg, MESG_LEN_hv, "%s is closed already", product);
            AlertEmergencyError_hv(-5101, "CloseJovira_bn: %s is closed already", product);
            return -1;
        }
        // A listener runs inside a call that is still working on its nets.
        if (IsWithinUserCallbackFunction()) {
            Snprintf8_hv(mesg, MESG_LEN_hv, "Not closing %s from inside a listener callback.\n", product);
            return -2;
        }
        result = CloseJovira_ibn(env, mesg, level, "CloseJovira_bn");
    } catch (...) {
        result = DescribeCaughtFault(mesg, MESG_LEN_hv);
    }
    return result;
}
}  // namespace

extern "C" JOVIRA_API int CloseJovira_bn(environ_hv* env, char* mesg) {
    return CloseFrame(env, mesg, 0, false);
}

int CloseJoviraPartial_bn(Enviro_hv* env, char* mesg, int level) {
    return CloseFrame(env, mesg, level, true);
}

extern "C" JOVIRA_API int GetJoviraVersion_bn(environ_hv* env, const char** version) {
    if (!env) env = CurEnv_hv;
    APIFrameVoid_hv("GetJoviraVersion_bn", APILOCK_SERIAL3, nullptr, false, [&] {
        if (!IsValidEnviron_hv(env))
            AlertEmergencyError_hv(-5527, "%s: NULL or damaged environ_hv passed", "GetJoviraVersion_bn");
        else if (version)
            *version = env->versionText;
    });
    return JOVIRA_VERSION_NUMBER_hv;
}
