// Platform layer: threads, clocks, sleeping, floating-point control, user and
// machine queries, random bytes from the operating system.  This is the only
// part of the library that talks to the operating system for these facts.
#pragma once
#include <cstdint>
#include <cstddef>
#include <ctime>

struct Enviro_hv;

uint64_t GetThreadID_fc();                  // the calling thread's id
int64_t  GetMillisecTicks_fc_hv();          // real-time clock in milliseconds
void     Sleep_fc(int millisecs);           // same as SleepMillisecs_fc
int      NumberOfCores_fc();                // always >= 1
const char* GetUserName_fc();               // the platform user name (static text)
// Fills `buf` with `n` random bytes from the operating system; false on failure.
bool     GetOSRandomBytes_fc(void* buf, size_t n);
void     Beep_fc_hv();

// Clocks and calendar time.
int64_t  GetCurTimePosix();                 // whole seconds since 1970
double   GetTimeAccurate();                 // the same, as a double
int64_t  GetSystemTicks_fc();               // nanoseconds of the system clock
double   SystemTicksToSeconds_fc(int64_t ticks);
// Broken-down UTC or local time of `t` into `tm`; 0, or -3 when it fails.
int      My_gmtime(int64_t t, struct tm* tm);
int      My_localtime(int64_t t, struct tm* tm);
int64_t  My_mktime(struct tm* tm);
size_t   My_strftime(char* buf, size_t size, const char* format, const struct tm* tm);

// Waiting.
void     DelaySeconds_fc_hv(double seconds);   // sleeps; nothing for <= 0
void     SleepMillisecs_fc(int ms);            // sleeps; nothing for < 0
void     WasteSeconds_fc(double seconds);      // busy-waits on the millisecond clock

// Process, processor and user.
int      GetProcessID_fc();
int      GetNumCores_fc();                     // processors online, at least 1
const char* GetProcessorType_fc(char* buf, int flag);
const char* GetUserName_fc(char* buf, int size);
int      Check_Machine_Sufficient_fc_hv(Enviro_hv* env, char* text);
// Reads `n` bytes from /dev/urandom into `buf`; 0, or -3 on failure.
int      GetRandomBytesFromOS_fc(void* buf, size_t n);

// Console input and keys.
int      getchar__fc_hv();
extern "C" int getchar_debug__fc(void);
bool     IsKeyPressed_fc_hv(int key);
void     MakeSound_fc_hv(int sound);
void     SingleStep_fc_hv();

// Floating-point control and system exceptions: nothing to control on this
// platform, so the saved state is always 0.
int      InitFloatControl_fc();
void     SetFloatControl_fc(int state);
int      GetFloatControl_fc();
int      GetSetFloatControl_fc(int state);
int      C_Exceptions_fc();
int      C_ExceptionsFast_fc();
int      C_ExceptionsMakeRept_fc();
void     Restore_C_Exceptions_fc(int saved);
const char* ExceptionMessage_fc(int code, int flag, char* buf);

// Printer facts of a page setup: fixed values of a 600 dpi printer.
struct PrinterInfo_fc_hv {
    int dpiX = 0, dpiY = 0;           // device resolution
    int screenDpiX = 0, screenDpiY = 0;
    int printableWidth = 0, printableHeight = 0;  // in device dots
};
int      PrinterInfo_fc(PrinterInfo_fc_hv* settings, int flag);
