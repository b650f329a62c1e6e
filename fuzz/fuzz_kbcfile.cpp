// Reads any bytes as a knowledge-base case file against a small net (named
// states, states with levels, a continuous node, unnamed states), writes
// the cases it read back out as case blocks and reads that text again:
// every case must come back with the same nodes, states and numbers, and
// writing the second reading must give the same text.  The input is read
// until the net it grows stops changing, which must happen within a few
// readings.  The first byte picks the policy for what the net lacks
// (adding, or skipping).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "cases/kbcfile.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/inchannel.h"

namespace {

bool Defined(double x) { return x != UndefDbl_hv && std::isfinite(x); }

std::string WriteAll(const std::vector<KbcCase>& cases) {
    std::string out = "// ~->[KBCA-1]->~\n";
    char buf[64];
    for (const KbcCase& c : cases) {
        out += "case {";
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            out += ' ';
            out += c.nodes[i]->getName();
            out += " = ";
            if (Defined(c.reals[i])) std::snprintf(buf, sizeof buf, "%.17g", c.reals[i]);
            else if (c.states[i] >= 0) std::snprintf(buf, sizeof buf, "#%d", c.states[i]);
            else std::snprintf(buf, sizeof buf, "?");
            out += buf;
            out += ';';
        }
        out += " }\n";
    }
    return out;
}

// What the net holds that a reading can change: its nodes, their states
// and levels.
std::string Shape(const Bnet_bn& net) {
    std::string out;
    char buf[40];
    for (const Bnode_bn* n : net.nodes) {
        out += n->getName();
        std::snprintf(buf, sizeof buf, " %d %d:", n->var.numstates, (int)n->var.discrete);
        out += buf;
        const int levels = n->var.levels ? n->var.numstates + (n->var.discrete == CONTINUOUS_VAR ? 1 : 0) : 0;
        for (int i = 0; i < levels; ++i) {
            std::snprintf(buf, sizeof buf, " %.17g", n->var.levels[i]);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

std::vector<KbcCase> ReadAll(const std::string& text, Bnet_bn* net, AddCaseNewEN policy, bool mustRead) {
    std::vector<KbcCase> cases;
    try {
        // A text marked as UTF-16 (FF FE) is refused by the channel itself.
        InChannel_CString_hv chan(text.c_str(), "fuzz.kbc");
        ReadKnowBaseCases(chan, net, policy, cases);
    } catch (rept_hv*) {
        if (mustRead) {
            fprintf(stderr, "the written text could not be read:\n%s\n", text.c_str());
            abort();
        }
    }
    return cases;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_kbcfile");
    if (!env || size == 0 || size > 65536) return 0;
    env->userInputMode = 0;
    env->consoleOutputMode = 0;
    // '#n' adds n + 1 states within the memory limit: kept well inside the
    // fuzzer's own limit.
    MaxMemoryLimit = 16.0 * 1024 * 1024;
    const AddCaseNewEN policies[4] = {DONT_ADD_NEW, QUIETLY_ADD_NEW, REPORT_NEW, PRINT_AND_ADD_NEW};
    const AddCaseNewEN policy = policies[data[0] & 3];

    Bnet_bn* net = new Bnet_bn("Fuzz", env);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 3);
    Bnode_bn* c = net->newNode("C", 0);
    (void)net->newNode("D", 2);
    (void)a->setStateNames(new char*[2]{NewStrCopy_hv("yes"), NewStrCopy_hv("no")}, NO_CHECK);
    (void)b->setStateNames(new char*[3]{NewStrCopy_hv("lo"), NewStrCopy_hv("mid"), NewStrCopy_hv("hi")}, NO_CHECK);
    const double levels[3] = {1, 2, 5};
    b->var.setLevels(levels, 3);
    const double range[2] = {-100, 100};
    c->var.setLevels(range, 2);
    {
        const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
        // A later case may change a node an earlier one was read against (a
        // continuous node made discrete by a state name), so the input is
        // read until neither the cases nor the net change: the last reading
        // is then the one the net answers for.  Every input settles so: a
        // state once added is found by the next reading.
        std::vector<KbcCase> one;
        std::string text1, before, shapeBefore;
        bool settled = false;
        for (int round = 0; round < 6 && !settled; ++round) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            one = ReadAll(input.c_str(), net, policy, false);
            // Numbers that are not finite are not written back.
            for (KbcCase& k : one)
                for (size_t i = 0; i < k.reals.size(); ++i)
                    if (!Defined(k.reals[i]) && k.reals[i] != UndefDbl_hv) k.reals[i] = UndefDbl_hv;
            text1 = WriteAll(one);
            const std::string shape = Shape(*net);
            settled = round > 0 && text1 == before && shape == shapeBefore;
            before = text1;
            shapeBefore = shape;
        }
        if (!settled) {
            fprintf(stderr, "the net still changes after six readings:\n%s\n", shapeBefore.c_str());
            abort();
        }
        // Whatever the last reading reported (values refused, entries
        // skipped, a variable twice), the cases it kept must read back the
        // same against the net it left.
        ClearErrors_ihv(*env, XXX_ERR, false);
        std::vector<KbcCase> two = ReadAll(text1, net, DONT_ADD_NEW, true);
        if (two.size() != one.size()) {
            FuzzPrintReports(env);
            fprintf(stderr, "%zu cases read back, %zu written:\n%s\n", two.size(), one.size(), text1.c_str());
            abort();
        }
        for (size_t i = 0; i < one.size(); ++i) {
            if (one[i].nodes != two[i].nodes || one[i].states != two[i].states) {
                fprintf(stderr, "case %zu read back differently:\n%s\n", i, text1.c_str());
                abort();
            }
            for (size_t k = 0; k < one[i].reals.size(); ++k)
                if (Defined(one[i].reals[k]) && one[i].reals[k] != two[i].reals[k]) {
                    fprintf(stderr, "case %zu entry %zu: %.17g read back as %.17g\n", i, k, one[i].reals[k],
                            two[i].reals[k]);
                    abort();
                }
        }
        const std::string text2 = WriteAll(two);
        FuzzRequireSameWriting(text1, text2);
    }
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
