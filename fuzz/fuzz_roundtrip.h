// The check every net reader's target makes of a net it read: no table
// holds a NaN; the net written as a text net file reads back with no error
// and is written again identically (with visual blocks read, as a window
// would read them); and a small net compiles without a NaN in its beliefs.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "../tests/support/net_text.h"
#include "core/errors.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "tables/pottable.h"

inline Bnet_bn* FuzzReadNet(Enviro_hv* env, const std::string& text, int options) {
    stream_hv* s = NewMemoryStream_hv("fuzz.dne", env, nullptr);
    if (!s) return nullptr;
    SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
    net_bn* net = ReadNet_bn(s, options);
    DeleteStream_hv(s);
    return static_cast<Bnet_bn*>(net);
}

// The reports pending, for the message of a failed check.
inline void FuzzPrintReports(Enviro_hv* env) {
    for (rept_hv* r = GetNextError(FALSE_ALERT_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1); r;
         r = GetNextError(FALSE_ALERT_ERR, env, r, 0, NUM_DISPLAY_ERR, -1))
        fprintf(stderr, "report %d: %s\n", r->number, r->mesg ? r->mesg : "");
}

// A net written as `text` (after learning or another change) reads back
// and is written the same again.
inline void FuzzRequireReadsBack(Enviro_hv* env, const std::string& text) {
    Bnet_bn* again = FuzzReadNet(env, text, 0);
    if (!again) {
        fprintf(stderr, "the changed net did not read back:\n%s\n", text.c_str());
        FuzzPrintReports(env);
        abort();
    }
    FuzzRequireSameWriting(text, WrittenNetText(env, again));
    DeleteNet_bn(again);
}

// One undo of `net` gives back the net written as `before`, byte for byte;
// `what` names the change undone.
inline void FuzzRequireUndoGivesBack(Enviro_hv* env, net_bn* net, const std::string& before, const char* what) {
    if (UndoNetLastOper_bn(net, -1) != 0) {
        fprintf(stderr, "%s could not be undone\n", what);
        FuzzPrintReports(env);
        abort();
    }
    FuzzRequireSameWriting(before, WrittenNetText(env, net));
}

// Whether a reading left a report of warning or more other than the
// notice that the text is not plain ASCII (-3930 UTF-8, -3899 other).
inline bool FuzzFaultAfterReading(Enviro_hv* env) {
    for (rept_hv* r = GetNextError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1); r;
         r = GetNextError(WARNING_ERR, env, r, 0, NUM_DISPLAY_ERR, -1))
        if (std::abs(r->number) != 3899 && std::abs(r->number) != 3930) return true;
    return false;
}

[[noreturn]] inline void FuzzFail(const char* target, const char* what, const std::string& text,
                                  Enviro_hv* env) {
    rept_hv* why = GetLatestError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1);
    // The first line is in the form the fuzz script picks out of the log.
    fprintf(stderr, "==%d== ERROR: %s: %s (%d: %s):\n%s\n", (int)getpid(), target, what, why ? why->number : 0,
            why && why->mesg ? why->mesg : "", text.c_str());
    abort();
}

// Checks `net` (read by `target`, errors of that read cleared) and leaves it
// to the caller to free.  Whatever was read, faulty input too, is written so
// that it reads back with no error and is written again identically: the
// visual blocks are written from the values read, never from the text.
inline void FuzzCheckRoundTrip(Enviro_hv* env, Bnet_bn* net, const char* target) {
    // The creation line carries no date, so that two writings can agree.
    StampClock_bn = [] { return (time_t)-1; };
    // What a new net and node are written against: no reading or writing may change it.
    const int64_t emptyNetWhen = EmptyNet_bn ? EmptyNet_bn->docn.whenchanged : 0;
    const int64_t emptyNodeWhen = EmptyNode_bn ? EmptyNode_bn->docn.whenchanged : 0;
    if (const char* bad = FirstNodeHoldingNaN(*net)) FuzzFail(target, "a table read holds a NaN", bad, env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string first = WrittenNetText(env, net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnet_bn* back = FuzzReadNet(env, first, 16);
    // The reader reports the faults it reads past as warnings and still
    // returns the net, so a clean reading is one with no warning either,
    // but for the notice that the text holds letters beyond ASCII, which a
    // net's own texts may.
    if (!back || FuzzFaultAfterReading(env))
        FuzzFail(target, "the written net did not read back cleanly", first, env);
    if (FirstNodeHoldingNaN(*back)) FuzzFail(target, "the net read back holds a NaN", first, env);
    const std::string second = WrittenNetText(env, back);
    CloseBnetAndFree(back);
    if ((EmptyNet_bn ? EmptyNet_bn->docn.whenchanged : 0) != emptyNetWhen ||
        (EmptyNode_bn ? EmptyNode_bn->docn.whenchanged : 0) != emptyNodeWhen)
        FuzzFail(target, "reading or writing stamped the new net's or node's time of change", first, env);
    if (second != first) {
        size_t i = 0;
        while (i < first.size() && i < second.size() && first[i] == second[i]) ++i;
        // Both texts around the first difference, then the second whole.
        const size_t from = i > 200 ? i - 200 : 0;
        FuzzFail(target,
                 ("written again, the net differs at byte " + std::to_string(i) + "; first there:\n" +
                  first.substr(from, 400) + "\n-- second there:\n" + second.substr(std::min(from, second.size()), 400) +
                  "\n-- second whole:\n" + second)
                     .c_str(),
                 first, env);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A small net compiles (or refuses to, cleanly) and its beliefs hold no NaN.
    if (net->nodes.num() <= 8) {
        double cells = 0;
        for (const Bnode_bn* n : net->nodes) cells += (double)n->rel.numConfigs() * (n->getNumStates() + 1);
        if (cells < 4096) {
            CompileNet_bn(net);
            for (Bnode_bn* n : net->nodes) {
                int count = 0;
                const float* b = GetNodeBeliefs2_bn(n, &count);
                for (int i = 0; b && i < count; ++i)
                    if (std::isnan(b[i])) FuzzFail(target, "beliefs after compiling hold a NaN", first, env);
            }
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}
