// Platform layer for Linux (POSIX).
#include "core/platform.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "jovira.h"

uint64_t GetThreadID_fc() {
    return (uint64_t)pthread_self();
}

int64_t GetCurTimePosix() {
    return (int64_t)time(nullptr);
}

double GetTimeAccurate() {
    return (double)GetCurTimePosix();
}

int64_t GetMillisecTicks_fc_hv() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t GetSystemTicks_fc() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double SystemTicksToSeconds_fc(int64_t ticks) {
    return (double)ticks * 1e-9;
}

int My_gmtime(int64_t t, struct tm* tm) {
    if (!tm) return -3;
    time_t tt = (time_t)t;
    return gmtime_r(&tt, tm) ? 0 : -3;
}

int My_localtime(int64_t t, struct tm* tm) {
    if (!tm) return -3;
    time_t tt = (time_t)t;
    return localtime_r(&tt, tm) ? 0 : -3;
}

int64_t My_mktime(struct tm* tm) {
    return (int64_t)mktime(tm);
}

size_t My_strftime(char* buf, size_t size, const char* format, const struct tm* tm) {
    return strftime(buf, size, format, tm);
}

// Sleeps the whole interval, resuming after signals interrupt it.
static void SleepTimespec(struct timespec req) {
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void DelaySeconds_fc_hv(double seconds) {
    if (!(seconds > 0)) return;
    struct timespec ts;
    double whole = std::floor(seconds);
    ts.tv_sec = (time_t)whole;
    ts.tv_nsec = (long)((seconds - whole) * 1e9);
    if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
    SleepTimespec(ts);
}

void SleepMillisecs_fc(int ms) {
    if (ms < 0) return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    SleepTimespec(ts);
}

void Sleep_fc(int millisecs) {
    SleepMillisecs_fc(millisecs);
}

void WasteSeconds_fc(double seconds) {
    int64_t start = GetMillisecTicks_fc_hv();
    int64_t until = start + (int64_t)(seconds * 1000);
    while (GetMillisecTicks_fc_hv() < until) {
    }
}

int GetProcessID_fc() {
    return (int)getpid();
}

int GetNumCores_fc() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n >= 1 ? (int)n : 1;
}

int NumberOfCores_fc() {
    return GetNumCores_fc();
}

const char* GetProcessorType_fc(char* buf, int flag) {
    if (flag && buf) buf[0] = 0;
    return "Unknown";
}

// The user's name is not looked up on this platform.
const char* GetUserName_fc(char*, int) {
    return "";
}

const char* GetUserName_fc() {
    return "";
}

int Check_Machine_Sufficient_fc_hv(Enviro_hv*, char* text) {
    if (text) text[0] = 0;
    return 0;
}

int GetRandomBytesFromOS_fc(void* buf, size_t n) {
    if (n == 0) return 0;
    if (!buf) return -3;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -3;
    unsigned char* p = static_cast<unsigned char*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, p + got, n - got);
        if (r > 0) { got += (size_t)r; continue; }
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        close(fd);
        return -3;
    }
    close(fd);
    return 0;
}

bool GetOSRandomBytes_fc(void* buf, size_t n) {
    return GetRandomBytesFromOS_fc(buf, n) == 0;
}

int getchar__fc_hv() {
    return getchar();
}

extern "C" JOVIRA_API int getchar_debug__fc(void) {
    return getchar();
}

bool IsKeyPressed_fc_hv(int) {
    return false;
}

void Beep_fc_hv() {}

void MakeSound_fc_hv(int) {
    Beep_fc_hv();
}

void SingleStep_fc_hv() {}

int InitFloatControl_fc() { return 0; }
void SetFloatControl_fc(int) {}
int GetFloatControl_fc() { return 0; }
int GetSetFloatControl_fc(int) { return 0; }
int C_Exceptions_fc() { return 0; }
int C_ExceptionsFast_fc() { return 0; }
int C_ExceptionsMakeRept_fc() { return 0; }
void Restore_C_Exceptions_fc(int) {}

const char* ExceptionMessage_fc(int, int, char*) {
    return "unknown exception";
}

int PrinterInfo_fc(PrinterInfo_fc_hv* settings, int) {
    if (!settings) return 0;
    settings->dpiX = 600;
    settings->dpiY = 600;
    settings->screenDpiX = 150;
    settings->screenDpiY = 150;
    settings->printableWidth = 4650;
    settings->printableHeight = 6150;
    return 0;
}
