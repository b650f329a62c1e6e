// Console messages and the message log.  Every message passes through
// VPrintf_hv, which appends it to the log while logging is on and writes it
// to standard output only when both of the environment's output switches
// are 1.
#include "core/console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "core/questions.h"
#include "core/varargs.h"
#include "core/wording.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "foundation/stredit.h"

extern "C" {
// While this is on, each message is also offered to the log. The file is opened by the first
// message written, not by turning the flag on.
__attribute__((visibility("default"))) bool LoggingToFileOn_hv = false;
__attribute__((visibility("default"))) bool NoScreenWhenLog_hv = false;
// When true, the file is closed after each message and reopened in append mode for the next. When
// false, it stays open and is flushed instead.
__attribute__((visibility("default"))) bool AlwaysCloseLogFile_hv = true;
__attribute__((visibility("default"))) char* LogFileName_hv = nullptr;
__attribute__((visibility("default"))) int DebugPrintLevel_hv = 0;
__attribute__((visibility("default"))) int NumErrBeepsThisCommand = 0;
}

namespace {

FILE* LogFile = nullptr;                   // guarded by the printing mutex

// The open log file, opening it when needed; null when it can't be opened.
FILE* LogFileForWrite() {
    // Never waits: a log named as a FIFO nobody reads is not opened.
    if (!LogFile && LogFileName_hv && *LogFileName_hv) LogFile = my_fopen(LogFileName_hv, "a");
    return LogFile;
}

void AfterLogWrite() {
    if (AlwaysCloseLogFile_hv && LogFile) {
        std::fclose(LogFile);
        LogFile = nullptr;
    }
}

// With no current environment the screen counts as off, so messages then go at most to the log.
bool ScreenOn() {
    const Enviro_hv* env = CurEnv_hv;
    return env && env->consoleOutputMode == 1 && env->messageOutputMode == 1;
}

// Appends to the log under the printing lock: `write` puts the text to the
// open file.  Returns what it returns, or 0 when the log can't be opened.
template <class Write>
int WriteToLog(Write write) {
    MutexLock_hv lock(GetPrintingMutex_fc(nullptr));
    FILE* f = LogFileForWrite();
    if (!f) return 0;
    PipeSignalGuard_hv noSignal;   // a log that is a FIFO whose reader left
    int n = write(f);
    // The flush is needed only when the file stays open, since fclose writes out the buffer
    // itself.
    if (!AlwaysCloseLogFile_hv) std::fflush(f);
    AfterLogWrite();
    return n;
}

int VPrintfPlain(const char* format, va_list args) {
    return VPrintf_hv(false, format, args, 0);
}

}  // namespace

// Returns the characters written to the screen, or to the log when NoScreenWhenLog_hv keeps the
// screen out. Failures count as 0, and a log that can't be opened doesn't bring the screen back in
// that mode.
int VPrintf_hv(bool /*newline*/, const char* format, va_list args, int /*flag*/) {
    if (!format) return 0;
    if (LoggingToFileOn_hv) {
        int logged = WriteToLog([&](FILE* f) {
            va_list a;
            // The arguments may be needed again for the screen, and a va_list can't be reused once
            // vfprintf has walked it, so each output works on its own copy.
            va_copy(a, args);
            int n = std::vfprintf(f, format, a);
            va_end(a);
            return n;
        });
        if (NoScreenWhenLog_hv) return logged < 0 ? 0 : logged;
    }
    if (!ScreenOn()) return 0;
    va_list a;
    va_copy(a, args);
    int n = std::vprintf(format, a);
    va_end(a);
    std::fflush(stdout);
    return n < 0 ? 0 : n;
}

// Wide text is never formatted: the log gets a placeholder line and the screen nothing. The result
// is 10, the length of that line, only when NoScreenWhenLog_hv is set and the write worked.
int VPrintf_hv(bool /*newline*/, const char16_t* format, va_list /*args*/) {
    if (!format || !LoggingToFileOn_hv) return 0;
    int logged = WriteToLog([](FILE* f) { return std::fprintf(f, "<Unicode>\n"); });
    return NoScreenWhenLog_hv && logged > 0 ? logged : 0;
}

int RawPrintf_hv(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintfPlain(format, ap));
}

int RawPrintfCont_hv(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintfPlain(format, ap));
}

int RawPrintf_hv(const char16_t* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintf_hv(false, format, ap));
}

int RawPrintfCont_hv(const char16_t* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintf_hv(false, format, ap));
}

namespace {
// Formats the whole message first, because the rewording works on finished text, then sends it on
// through RawPrintf_hv. Nothing is printed while rex_hv is -4.
int VPrintfReworded(const char* format, va_list args) {
    if (rex_hv == -4 || !format) return 0;
    va_list a;
    va_copy(a, args);
    int bound = MaxCharsToPrint_hv(format, a);
    va_end(a);
    // A bound of 1000 just fits the stack buffer with its closing zero, and 1001 moves to the
    // heap. Without a bound the text is cut at 1000 characters.
    size_t room = bound >= 0 ? (size_t)bound + 1 : 1001;
    std::vector<char> heap;
    char stackbuf[1001];
    char* buf = stackbuf;
    if (room > sizeof stackbuf) {
        heap.resize(room);
        buf = heap.data();
    }
    va_copy(a, args);
    Vsnprintf8_hv(buf, room, format, a);
    va_end(a);
    size_t len = std::strlen(buf);
    // Rewording may lengthen the text, so the output gets twice its length plus 101: 10 characters
    // get 121 bytes.
    std::vector<char> out(2 * len + 101);
    ModifyMesgForClient_hv(out.data(), out.size(), buf, GUI_CLIENT);
    // The text goes in as an argument, so percent signs in it aren't taken as format directives.
    return RawPrintf_hv("%s", out.data());
}
}  // namespace

int Printf_hv(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintfReworded(format, ap));
}

int PrintfCont(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VPrintfReworded(format, ap));
}

int DPrintf_hv(int level, const char* format, ...) {
    // A setting of 3 lets levels up to 3 through. At 0 or below nothing is printed, not even for
    // level 0.
    if (DebugPrintLevel_hv <= 0 || DebugPrintLevel_hv < level) return 0;
    RETURN_WITH_VA_LIST(format, ap, VPrintfPlain(format, ap));
}

int DPrintfCont_hv(int level, const char* format, ...) {
    if (DebugPrintLevel_hv <= 0 || DebugPrintLevel_hv < level) return 0;
    RETURN_WITH_VA_LIST(format, ap, VPrintfPlain(format, ap));
}

// Prints one error or notice and returns -4 if the user chooses to halt, otherwise 0. Text beyond
// 1000 characters is cut.
int VErrPrintf_hv(int number, int severity, int level, int halt, const char* format, va_list args) {
    char numtext[16] = "";
    // Numbers are shown with the sign turned, so -5104 appears as 5104; 0 and 1000 show none.
    if (number != 0 && number != 1000) Snprintf8_hv(numtext, sizeof numtext, "%d", -number);
    char mesg[1001];
    va_list a;
    va_copy(a, args);
    Vsnprintf8_hv(mesg, sizeof mesg, format ? format : "", a);
    va_end(a);
    char reworded[1001];
    ModifyMesgForClient_hv(reworded, sizeof reworded, mesg, GUI_CLIENT);
    if (reworded[0] >= 'a' && reworded[0] <= 'z') reworded[0] = (char)(reworded[0] - 'a' + 'A');
    if (level <= 0) return 0;
    if (severity > NOTICE_ERR) RawPrintf_hv("\n**%s** %s.\n", numtext, reworded);
    else if (numtext[0]) RawPrintf_hv("[%s]  %s.\n", numtext, reworded);
    else RawPrintf_hv("%s.\n", reworded);
    if (level == PRINT_ERR) return 0;
    if (level == BEEP_ERR) {
        int before = std::atomic_ref<int>(NumErrBeepsThisCommand).fetch_add(1, std::memory_order_relaxed);
        // `before` is the count prior to this beep, so 0, 1 and 2 sound and later ones are only
        // counted.
        if (before <= 2) MakeSound_fc_hv(severity > NOTICE_ERR ? 1 : 0);
        return 0;
    }
    const Enviro_hv* env = CurEnv_hv;
    // The question is asked only when the caller allows halting and the environment takes user
    // input; otherwise the program goes on.
    if (env && env->userInputMode == 1 && halt) {
        bool3 dflt = 0;
        if (AskYesOrNo_hv(-9056, 0, dflt, nullptr, "Halt?")) return -4;
    }
    return 0;
}

int ErrPrintf_hv(int number, int severity, int level, int halt, const char* format, ...) {
    int r = -4;
    if (rex_hv != -4) {
        va_list ap;
        va_start(ap, format);
        r = VErrPrintf_hv(number, severity, level, halt, format, ap);
        va_end(ap);
        if (r != -4) return r;
    }
    // Reached when the user chose to halt or rex_hv was already -4, in which case nothing was
    // printed. ASK_HALT_THROW callers get the abort report thrown instead of the -4.
    if (halt == ASK_HALT_THROW) ThrowRept(Abort_rept_hv);
    return -4;
}

int AlertPrintf_hv(const char* format, ...) {
    RETURN_WITH_VA_LIST(format, ap, VErrPrintf_hv(0, NOTICE_ERR, DIALOG_ERR, 0, format, ap));
}

int TellNotDone_hv() {
    const Enviro_hv* env = CurEnv_hv;
    // With user input on, the message is printed; otherwise it becomes an error report and the
    // result is 0.
    if (env && env->userInputMode == 1)
        return AlertPrintf_hv("That feature is not yet available with this version of >-Jovira.");
    newerr_hv(-2195, "that is not yet available with this version of >-Jovira");
    return 0;
}

// Returns 1 only when logging can't start for want of a file name, and 0 otherwise, also when the
// state is already as asked.
int TurnOnMessageLogging_fc_hv(bool on, const char* /*prompt*/) {
    if (on == LoggingToFileOn_hv) return 0;
    if (on) {
        // The console has no file chooser: logging goes to the file already
        // named, and stays off when there is none.
        if (!LogFileName_hv || !*LogFileName_hv) return 1;
        LoggingToFileOn_hv = true;
        return 0;
    }
    CloseMessageLog_hv();
    LoggingToFileOn_hv = false;
    return 0;
}

void ShowMessagesWindow_fc_hv() {}

// Closes the file but leaves logging as it is: while LoggingToFileOn_hv is true, the next message
// reopens the log and appends. Taking the printing mutex keeps the file from being closed under a
// write in progress.
void CloseMessageLog_hv() {
    MutexLock_hv lock(GetPrintingMutex_fc(nullptr));
    if (LogFile) {
        std::fclose(LogFile);
        LogFile = nullptr;
    }
}
