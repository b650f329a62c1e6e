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

[[noreturn]] inline void FuzzFail(const char* target, const char* what, const std::string& text,
                                  Enviro_hv* env) {
    rept_hv* why = GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1);
    // The first line is in the form the fuzz script picks out of the log.
    fprintf(stderr, "==%d== ERROR: %s: %s (%d: %s):\n%s\n", (int)getpid(), target, what, why ? why->number : 0,
            why && why->mesg ? why->mesg : "", text.c_str());
    abort();
}

// Checks `net` (read by `target`, errors of that read cleared) and leaves it
// to the caller to free.
//
// `visualMayFailAgain`: a known fault, not yet mended: in a visual block
// whose first reading failed, a failed statement that swallowed later ones
// (an unclosed list running over a nodeset style) is cut, and the statements
// it hid are read for the first time when the written net is read back, where
// one of them may fail, and be cut then.  With this set (for inputs whose
// first reading reported errors), a read-back failure inside a visual block
// ends the check, and a second writing that differs from the first must be
// written a third time identically.
inline void FuzzCheckRoundTrip(Enviro_hv* env, Bnet_bn* net, const char* target, bool visualMayFailAgain = false) {
    // The creation line carries no date, so that two writings can agree.
    StampClock_bn = [] { return (time_t)-1; };
    if (const char* bad = FirstNodeHoldingNaN(*net)) FuzzFail(target, "a table read holds a NaN", bad, env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string first = WrittenNetText(env, net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnet_bn* back = FuzzReadNet(env, first, 16);
    if (!back || GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1)) {
        const rept_hv* why = GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (back && visualMayFailAgain && why && why->mesg && strstr(why->mesg, "while reading visual")) {
            CloseBnetAndFree(back);
            ClearErrors_ihv(*env, XXX_ERR, false);
            return;
        }
        FuzzFail(target, "the written net did not read back cleanly", first, env);
    }
    if (FirstNodeHoldingNaN(*back)) FuzzFail(target, "the net read back holds a NaN", first, env);
    const std::string second = WrittenNetText(env, back);
    CloseBnetAndFree(back);
    if (second != first && visualMayFailAgain) {
        // The cuts of a faulty visual block settle after one more pass.
        ClearErrors_ihv(*env, XXX_ERR, false);
        Bnet_bn* again = FuzzReadNet(env, second, 16);
        if (!again || GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1))
            FuzzFail(target, "the net written twice did not read back cleanly", second, env);
        const std::string third = WrittenNetText(env, again);
        CloseBnetAndFree(again);
        if (third != second) {
            size_t i = 0;
            while (i < second.size() && i < third.size() && second[i] == third[i]) ++i;
            FuzzFail(target,
                     ("written a third time, the net differs at byte " + std::to_string(i) + ":\n" + third).c_str(),
                     second, env);
        }
    } else if (second != first) {
        size_t i = 0;
        while (i < first.size() && i < second.size() && first[i] == second[i]) ++i;
        FuzzFail(target, ("written again, the net differs at byte " + std::to_string(i) + ":\n" + second).c_str(),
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
