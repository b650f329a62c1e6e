// Console messages and the message log.  The library has no window: every
// message goes to standard output (only when both of the environment's output
// switches are 1) and, while logging is on, to the log file.
#pragma once
#include <cstdarg>

// Process-wide settings of the message output.
extern "C" bool LoggingToFileOn_hv;          // messages are appended to the log file
extern "C" bool NoScreenWhenLog_hv;          // while logging, messages go to the log only
extern "C" bool AlwaysCloseLogFile_hv;       // the log file is closed after each message
extern "C" char* LogFileName_hv;             // path of the log file: the host's text, never freed here
extern "C" int DebugPrintLevel_hv;           // debug messages up to this level; 0 none
extern "C" int NumErrBeepsThisCommand;       // beeps sounded for error messages

// The output routine: all message text passes through here.  Returns the
// number of characters written to standard output, or to the log when the
// screen is skipped.  `newline` and `flag` change nothing on a console.
int VPrintf_hv(bool newline, const char* format, va_list args, int flag = 0);
int VPrintf_hv(bool newline, const char16_t* format, va_list args);

int RawPrintf_hv(const char* format, ...) __attribute__((format(printf, 1, 2)));
int RawPrintfCont_hv(const char* format, ...) __attribute__((format(printf, 1, 2)));
int RawPrintf_hv(const char16_t* format, ...);
int RawPrintfCont_hv(const char16_t* format, ...);
// Reworded for the library's own wording (">-" marked words) before output.
int Printf_hv(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintfCont(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Debug output, printed only while DebugPrintLevel_hv is at least `level`.
int DPrintf_hv(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int DPrintfCont_hv(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An error message with its number.  At level 3 it may ask "Halt?"; the answer
// -4 means the user halted (with halt mode 2, Abort_rept_hv is thrown instead).
int ErrPrintf_hv(int number, int severity, int level, int halt, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int VErrPrintf_hv(int number, int severity, int level, int halt, const char* format, va_list args);
int AlertPrintf_hv(const char* format, ...) __attribute__((format(printf, 1, 2)));
int TellNotDone_hv();
// Starts or stops the message log.  Turning it on needs a file: the current
// LogFileName_hv (no file chooser exists on the console).
int TurnOnMessageLogging_fc_hv(bool on, const char* prompt);
void ShowMessagesWindow_fc_hv();
// Closes the log file if it is open (used when the library closes).
void CloseMessageLog_hv();
