// The start-up every fuzz target shares: one library environment for the
// whole run, and a scratch file of the process's own for the file readers.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <unistd.h>

#include "jovira.h"
#include "core/env.h"
#include "core/memory.h"
#include "crypto/cryptosettings.h"
#include "model/docn.h"

// The environment every input runs in, started on the first input; null
// (after a message naming `target`) when the library did not start.
inline Enviro_hv* FuzzEnv(const char* target) {
    static Enviro_hv* env = [target] {
        // An exception no harness expects ends the run with its type and
        // text in the log, rather than as a bare abort.
        std::set_terminate([] {
            const char* what = "no exception";
            std::string type;
            if (std::exception_ptr e = std::current_exception()) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& x) {
                    type = typeid(x).name();
                    what = x.what();
                } catch (...) {
                    what = "an exception of an unknown type";
                }
            }
            fprintf(stderr, "==%d== ERROR: uncaught exception %s: %s\n", (int)getpid(), type.c_str(), what);
            abort();
        });
        // Every stamp of change a second after the one before, from the
        // start: a reading that stamps what it read, or a call that should
        // change nothing but stamps the net, shows in every run, not only
        // when the system clock's second turns inside an input.
        ChangeClock_bn = [] {
            static std::atomic<int64_t> next{1700000000};
            return next.fetch_add(1, std::memory_order_relaxed);
        };
        Enviro_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        char mesg[MESG_LEN_hv];
        if (!e || InitJovira2_bn(e, mesg) != 0) {
            fprintf(stderr, "%s: the library did not start: %s\n", target, mesg);
            return static_cast<Enviro_hv*>(nullptr);
        }
        // Strong containers are written with few key-derivation rounds, and
        // an input may ask for few: the cost that slows down guessing would
        // only slow the runs.
        CryptoSettings().strongKeyRounds = 16;
        CryptoSettings().maxStrongKeyRounds = 4096;
        // What the library lets an input take stays well under the run's
        // own memory limit (2 GB, of which the sanitizers take their share):
        // beyond its limit an input is refused with an error, as a host
        // would see it, rather than ending the run.
        MaxMemoryLimit = 256.0 * 1024 * 1024;
        return e;
    }();
    return env;
}

// Writes the bytes to the scratch file of `target` in this process; its
// path, or null when it cannot be written.  The caller removes it.
inline const char* WriteScratchFile(const char* target, const void* data, size_t size) {
    static const std::string path = std::string("/tmp/jovira_") + target + "_" + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    fwrite(data, 1, size, f);
    fclose(f);
    return path.c_str();
}

// Stops the run when a text written from what was read back differs from
// the first writing, showing both.
inline void FuzzRequireSameWriting(const std::string& first, const std::string& second) {
    if (second == first) return;
    fprintf(stderr, "written again differently:\n%s\n----\n%s\n", first.c_str(), second.c_str());
    abort();
}
