// The error functions of the interface: reading, making and clearing the
// calling thread's error reports, and provoking faults so that a host can
// test its own recovery.
#include <cmath>
#include <cstdio>
#include <new>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/platform.h"
#include "core/typed.h"

namespace {

bool SeverityInRange(int s) { return s >= 1 && s <= 6; }

rept_hv* GetError_ihv(int severity, rept_hv* after) {
    rept_hv* root = Errs_TLS;
    if (root && root->severity >= severity && !IsEmergencyRept_hv(after))
        if (rept_hv* r = root->getNext(after, -1, severity, 0, 4)) return r;
    // With no list to read, a failure is told by the emergency report.
    return after ? nullptr : UnheldEmergency_hv();
}

struct ForeignToLibrary_hv { int unused; };

int TestFaultRecovery_ihv(Enviro_hv* /*env*/, int test) {
    switch (test) {
    case 1: return 0;       // reached only below checking level 2
    case 2: FailAssert_hv("(\"assert deliberately fired to test error recovery\", 0)", "Utils.cpp", 1087);
    case 14: {
        volatile double zero = 0;
        volatile double r = std::log(zero);
        (void)r;
        return 1;
    }
    case 21: ThrowRept(Fail_rept_hv ? Fail_rept_hv : EmergencyRept_hv());
    case 22: throw -666;
    case 23: {
        static ForeignToLibrary_hv foreign{0};
        throw &foreign;
    }
    case 24: throw std::bad_alloc();
    case 26: {
        char* p = new (std::nothrow) char[4000000000000LL];
        if (!p) throw std::bad_alloc();
        delete[] p;         // what the allocation gave is given back
        return 1;
    }
    // Faults the process cannot survive (traps, wild reads and writes,
    // unbounded recursion, an endless loop) are not provoked: the library
    // never ends or hangs its host on purpose.
    case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 31: case 33: case 34: case 35: case 36: case 37: case 41:
        return 1;
    default: return test >= 50 ? 3 : 0;
    }
}

}  // namespace

// ---- Reading reports ----------------------------------------------------------------

JOVIRA_API report_hv* GetError_hv(environ_hv* env, errseverity_hv severity, const report_hv* after) {
    return APIFrame_hv<rept_hv*>("GetError_hv", APILOCK_SERIAL3, nullptr, false, nullptr, [&]() -> rept_hv* {
        if (APICheckLevel_hv() >= 4) {
            // The report of a faulty argument is itself the answer.
            try {
                APICheckEnv_hv(env, 4, false);
                APICheckRept_hv(after, 4);
                if (!SeverityInRange(severity))
                    APIArgError_hv(-5534, "argument 'severity' is %d, but should be between %d and %d inclusive",
                                   severity, 1, 6);
            } catch (rept_hv* r) {
                InstallCaughtError(r, -5624);
                return r;
            }
        }
        return GetError_ihv(severity, const_cast<rept_hv*>(after));
    });
}

JOVIRA_API report_hv* GetLastError_hv(environ_hv* env, errseverity_hv severity, const report_hv* before) {
    return APIFrame_hv<rept_hv*>("GetLastError_hv", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> rept_hv* {
        int level = APICheckLevel_hv();
        if (level >= 2) {
            env = APICheckEnv_hv(env, level, false);
            APICheckRept_hv(before, level);
            if (!SeverityInRange(severity))
                APIArgError_hv(-5536, "argument 'severity' is %d, but should be between %d and %d inclusive",
                               severity, 1, 6);
        }
        return GetLatestError(severity, env, const_cast<rept_hv*>(before), 0, 4, -1);
    });
}

JOVIRA_API int ErrorNumber_hv(const report_hv* error) {
    return APIFrame_hv<int>("ErrorNumber_hv", APILOCK_SERIAL3, nullptr, false, 0, [&]() -> int {
        if (!error) return 0;
        APICheckRept_hv(error, APICheckLevel_hv());
        if (IsEmergencyRept_hv(error)) {
            // Its number changes with each emergency, under this lock.
            MutexLock_hv lock(AlertEmergencyError_mutx);
            return -error->number;
        }
        return -error->number;
    });
}

JOVIRA_API errseverity_hv ErrorSeverity_hv(const report_hv* error) {
    return APIFrame_hv<int>("ErrorSeverity_hv", APILOCK_SERIAL3, nullptr, false, 1, [&]() -> int {
        if (!error) return 1;
        APICheckRept_hv(error, APICheckLevel_hv());
        return error->severity;
    });
}

JOVIRA_API bool_hv ErrorCategory_hv(errcond_hv cond, const report_hv* error) {
    return APIFrame_hv<int>("ErrorCategory_hv", APILOCK_SERIAL3, nullptr, false, 0, [&]() -> int {
        if (!error) return 0;
        APICheckRept_hv(error, APICheckLevel_hv());
        return error->isInCategory((uint32_t)cond) ? 1 : 0;
    });
}

JOVIRA_API const char* ErrorMessage_hv(const report_hv* error) {
    return APIFrame_hv<const char*>("ErrorMessage_hv", APILOCK_SERIAL3, nullptr, false, "", [&]() -> const char* {
        if (!error) return "";
        APICheckRept_hv(error, APICheckLevel_hv());
        return const_cast<rept_hv*>(error)->getMessageAPI();
    });
}

// ---- Making and clearing reports ------------------------------------------------------

JOVIRA_API report_hv* NewError_hv(environ_hv* env, int number, errseverity_hv severity, const char* mesg) {
    return APIFrame_hv<rept_hv*>("NewError_hv", APILOCK_SERIAL3, nullptr, false, nullptr, [&]() -> rept_hv* {
        APIText_hv text(mesg, -5182, "in argument 'mesg', ");
        int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        if (level >= 2 && !SeverityInRange(severity))
            APIArgError_hv(-5563, "argument 'severity' is %d, but it should be between %d and %d inclusive",
                           severity, 1, 6);
        // The number is checked at every level: the report keeps its negation.
        if (number < 1 || number > 999)
            APIArgError_hv(-5563, "argument 'number' is %d, but it should be between 1 and 999 inclusive", number);
        rept_hv* r = NewError_ihv_hv(false, 3, severity, env, -number, "%s", text.get() ? text.get() : "");
        if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->addCategory(API_MADE_COND);
        return r;
    });
}

JOVIRA_API void ClearError_hv(report_hv* error) {
    APIFrameVoid_hv("ClearError_hv", APILOCK_SERIAL3, nullptr, false, [&] {
        if (!error) return;
        APICheckRept_hv(error, APICheckLevel_hv());
        // The emergency report lives in static storage and belongs to no list;
        // clearing it ends the calling thread's emergency.
        if (IsEmergencyRept_hv(error)) {
            ClearUnheldEmergency_hv();
            return;
        }
        // A report is cleared by the thread that made it: another thread's
        // list and counters are that thread's alone, so the report stays and
        // the caller gets an error of its own.
        if (!error->isGeneric() && error->thread != GetThreadID_fc())
            APIArgError_hv(-5715,
                           "the report passed was made by another thread (thread %llu), and a thread can clear only "
                           "its own reports",
                           (unsigned long long)error->thread);
        error->clear();
    });
}

JOVIRA_API void ClearErrors_hv(environ_hv* env, errseverity_hv severity) {
    APIFrameVoid_hv("ClearErrors_hv", APILOCK_SERIAL3, nullptr, false, [&] {
        ClearUnheldEmergency_hv();
        int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        bool all = (severity & ALL_THREADS_hv) != 0;
        int sev = all ? severity - ALL_THREADS_hv : severity;
        if (level >= 2 && !SeverityInRange(sev)) {
            if (all)
                APIArgError_hv(-5714,
                               "argument 'severity' is %d after removing %d for ALL_THREADS, but should be between "
                               "%d and %d inclusive",
                               sev, ALL_THREADS_hv, 1, 6);
            APIArgError_hv(-5535, "argument 'severity' is %d, but should be between %d and %d inclusive", sev, 1, 6);
        }
        if (env) ClearErrors_ihv(*env, sev, all);
        else if (Errs_TLS) Errs_TLS->clearLessSevere(sev, 0, true);
    });
}

// ---- Fault provocation -------------------------------------------------------------------

JOVIRA_API int TestFaultRecovery_hv(environ_hv* env, int test) {
    return APIFrame_hv<int>("TestFaultRecovery_hv", APILOCK_SERIAL23, nullptr, true, 1, [&]() -> int {
        int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        if (level >= 2 && test == 1)
            APIArgError_hv(-5245, "this is test # %d, an API param error generated deliberately to check recovery",
                           test);
        return TestFaultRecovery_ihv(env, test);
    });
}
