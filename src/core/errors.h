// Error reports, per-thread error lists, and the functions that make, raise
// and throw them.  Internal operations return a rept_hv* (null for success)
// or throw one.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "foundation/vect.h"

struct Enviro_hv;
class strin_hv;

enum ErrSeverityEN {
    NULL_ERR = 0, FALSE_ALERT_ERR = 1, REPORT_ERR = 2, NOTICE_ERR = 3,
    WARNING_ERR = 4, ERROR_ERR = 5, XXX_ERR = 6
};
enum ErrDisplayEN { NOTDISP_ERR = 0, PRINT_ERR = 1, BEEP_ERR = 2, DIALOG_ERR = 3, NUM_DISPLAY_ERR = 4 };
enum ErrStatusEN { ERR_OKAY = 0, ERR_FIXED = 1, ERR_PATCHED = 2, ERR_COVERED = 3, ERR_REMAINS = 4,
                   ERR_UNFIXABLE = 5, NUM_STATUS_ERR = 6 };
enum ErrCondEN { OUT_OF_MEMORY_COND = 0x8, USER_HALTED_COND = 0x20, API_MADE_COND = 0x80,
                 INCONSIS_FINDINGS_COND = 0x200 };
enum UserHaltEN { NO_HALT = 0, ASK_HALT = 1, ASK_HALT_THROW = 2 };

struct rept_hv {
public:
    uint16_t tag;
    int number;
    char* mesg;
    char* apimesg;
    Enviro_hv* env;
    rept_hv* group;
    uint64_t thread;
    int severity;
    uint8_t disp;
    uint32_t categories;
    vect_hv<rept_hv*> subs;
    int fixed;
    char* filename;
    int64_t posn;
    double fracdone;
    const char* funcname;
    char* funcnameCopy;
    char* subject;

    rept_hv(int number, int severity, Enviro_hv* env, bool noinstall);
    ~rept_hv();
    rept_hv(const rept_hv&) = delete;
    rept_hv& operator=(const rept_hv&) = delete;

    bool isGeneric() const;                 // permanent (shared, emergency, root)
    void deleteThis();
    void install();
    bool uninstall();
    void clear();
    void clearLessSevere(int severity, uint64_t thread, bool anythread);
    // Whether the report belongs to a category; inconsistent-findings errors
    // are recognised by their numbers as well as by their bit.
    bool isInCategory(ErrCondEN c) const;
    bool isInCategory(uint32_t c) const;
    void addCategory(ErrCondEN c) { addCategory((uint32_t)c); }
    void addCategory(uint32_t c);
    bool isRoot() const { return group == this; }
    bool didUserAbort() const { return isInCategory(USER_HALTED_COND); }
    int toResCode() const;
    rept_hv* getLast(rept_hv* before, int number, int severity, int mindisp, int maxdisp);
    rept_hv* getNext(rept_hv* after, int number, int severity, int mindisp, int maxdisp);
    rept_hv* setMessageV(int level, int halt, const char* format, va_list args);
    rept_hv* setMessage(int level, int halt, const char* format, ...);
    rept_hv* setMessage(int level, const char* format, ...);
    rept_hv& operator<<(const strin_hv& text);
    int display(int level, int halt, bool force);
    bool displayIfHavent(int halt, bool force);
    void print(strin_hv& out, ErrDisplayEN upto, int detail, int limit, int& count);
    const char* getMessageAPI();
};

// Shared permanent reports (made by InitError_hv; never freed by users).
extern rept_hv* const Okay_rept_hv;         // null: success
extern rept_hv* NoReq_rept_hv;
extern rept_hv* Abort_rept_hv;
extern rept_hv* NoMem_rept_hv;
extern rept_hv* VecOver_rept_hv;
extern rept_hv* Fail_rept_hv;
extern rept_hv* XXX_rept_hv;
extern rept_hv* Warn_rept_hv;
extern rept_hv* Notice_rept_hv;

// Per-thread state.
extern thread_local rept_hv* Errs_TLS;
extern thread_local int Num_repts_TLS;
extern thread_local int Num_repts_req_TLS;
extern thread_local unsigned char Err_Disp_TLS;

// Makers (formats are printf formats; ">-" marks glossary words).
rept_hv* vnewerror_hv(bool noinstall, int level, int severity, int halt, Enviro_hv* env,
                      int number, const char* format, va_list args);
rept_hv* newerr_hv(int number, const char* format, ...);
rept_hv* newerr_hv(int number, int halt, const char* format, ...);
rept_hv* newerr_hv(int number, const strin_hv& text);
rept_hv* vnewerr_hv(int number, const char* format, va_list args);
rept_hv* newerrwait_hv(int number, const char* format, ...);
rept_hv* newerrbeep_hv(int number, const char* format, ...);
rept_hv* newwarn_hv(int number, const char* format, ...);
rept_hv* newwarn_hv(int number, int halt, const char* format, ...);
rept_hv* newwarnbeep_hv(int number, const char* format, ...);
rept_hv* newnotice_hv(int number, const char* format, ...);
rept_hv* priverr_hv(int number, const char* format, ...);
rept_hv* NewError_ihv_hv(bool noinstall, int level, int severity, Enviro_hv* env,
                         int number, const char* format, ...);
rept_hv* newerr_mem_hv(int number, double amount, const char* what, ...);
rept_hv* newerr_abort(int number, double frac_done, int flag, rept_hv* rept, const char* what, ...);
void FinalizeAbortRept(rept_hv& rept);
int errxxx_hv(int number, const char* format, ...);
[[noreturn]] void FailAssert_hv(const char* expression, const char* file, int line);
rept_hv* AlertEmergencyError_hv(int number, const char* format, ...);
rept_hv* SimpleEmergencyError(int number, const char* message);

[[noreturn]] void ThrowRept(rept_hv* rept);
[[noreturn]] void ThrowLastError();
rept_hv* ThrowIfLastError();
rept_hv* GetLatestError(int severity, Enviro_hv* env, rept_hv* before, int mindisp, int maxdisp, int number);
rept_hv* GetNextError(int severity, Enviro_hv* env, rept_hv* after, int mindisp, int maxdisp, int number);
rept_hv* GetErrJustInstalled(Enviro_hv* env);
void InstallCaughtError(rept_hv* rept, int number);
void ClearErrors_ihv(Enviro_hv& env, int severity, bool allthreads);
int InitError_hv(bool start, int phase, Enviro_hv* env);

// Object tag of a ready report, and the flag bit of permanent objects.
inline constexpr uint16_t REPT_TAG_hv = 38032;
inline constexpr int ERRLOG_TYPE = 16;
inline constexpr int ALL_THREADS_hv = 0x20;

// Words for severities, display levels and fix states (filled at start-up).
extern const char* ErrSeverityStr_hv[7];
extern const char* ErrDisplayStr_hv[4];
extern const char* ErrStatusStr_hv[6];

// Whether `rept` is the address of a report that exists now: made and not
// yet destroyed (the shared and emergency reports included).  The report
// functions of the interface look a handle up here before reading it, so a
// cleared report or a foreign pointer is refused instead of read.
bool IsLiveReport_hv(const rept_hv* rept);

// The process-wide emergency report, which stands in for every report asked
// for while the error system is not up or is failing.
rept_hv* EmergencyRept_hv();
bool IsEmergencyRept_hv(const rept_hv* rept);
// The number of the latest emergency the calling thread raised, and its
// message (as 8-bit or marked UTF-16 text, cut to `size` bytes) in `text`;
// when the thread has raised none, those of the emergency report as it
// stands.  Other threads' emergencies never show through.
int ThreadEmergencyText_hv(char* text, size_t size);
// The emergency report, telling of the calling thread's latest emergency,
// when that emergency was raised with no environment to hold a report (the
// library not started, or closed) and none is usable still, and the thread
// has not cleared it; else null.  A failure always leaves a report the host
// can read: where no list can hold it, it is this one.
rept_hv* UnheldEmergency_hv();
void ClearUnheldEmergency_hv();
void InitEmergencyError(bool start, Enviro_hv* env);

// Makes a root report (the head of a thread's pending list) into `root`.
void CreateErrorsRoot(rept_hv*& root, Enviro_hv& env);
// Prints the calling thread's pending reports, one per line.
void PrintErrorsReport(strin_hv& out, Enviro_hv* env);
// Shows what the thread still has to show, then clears its list and counters.
void FlushErrors(Enviro_hv& env, bool flag);
// Frees the calling thread's list with every report in it and resets its
// counters, whatever the stage of the library.  Runs by itself when a thread
// that had a list ends.
void FreeThreadErrors_hv() noexcept;

// Category test that accepts a null report (in no category).
bool IsInCategory_hv(const rept_hv* rept, uint32_t cond);
// The error made by the frame from a report that stands for no thread (a
// shared or emergency report): installs a real report so that the calling
// thread's list tells of the failure.
rept_hv* InstallStandInError_hv(int number, int severity, const char* mesg);

// Windowless alerts: they only answer.
int AlertUserXXX_hv(int number, const char* text);
int DisplayErrorAlert_hv(const char* title, const char* text, int number, int halt);
void DisplayToughAlert(const char* text);

// Set from the program settings at start-up; read by nothing else.
extern "C" unsigned char Dont_send_program_failure_reports_to_Halvek_pref;

// Internal check: a failed condition records internal error 1000 and throws
// the shared internal-failure report, ending the operation.
#define ASSERT_hv(cond) \
    do { if (!(cond)) FailAssert_hv(#cond, __FILE__, __LINE__); } while (0)
