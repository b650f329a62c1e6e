// The creation line of written files.
#include "textio/filestamp.h"

#include <ctime>

#include "core/env.h"
#include "foundation/strin.h"

namespace {
time_t SystemClock() { return time(nullptr); }
}  // namespace
time_t (*StampClock_bn)() = SystemClock;

void StampFile(strin_hv& text, const Enviro_hv* env, bool asComment, const char* message) {
    // A null clock pointer counts as no time, just like a clock that returns -1.
    const time_t now = StampClock_bn ? StampClock_bn() : (time_t)-1;
    if (asComment) text.add("// ");
    text.add(message ? message : "");
    text.add(" by ");
    text.add(env && env->userName ? env->userName : "");
    text.add(" using Jovira ");
    text.add(JOVIRA_VERSION_TEXT_hv);
    if (now != (time_t)-1) {
        struct tm tmv;
        char buf[101];
        // strftime returns 0 when the result does not fit and leaves buf unspecified, so the date
        // clause is then dropped whole.
        if (gmtime_r(&now, &tmv) && strftime(buf, sizeof buf, "%x at %X", &tmv) > 0) {
            text.add(" on ");
            text.add(buf);
            text.add(" UTC");
        }
    }
    text.add(".");
    // The first line end closes the // comment, so text appended later is not swallowed by it.
    if (asComment) text.add("\n\n");
}
