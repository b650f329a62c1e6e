// Feeds arbitrary bytes as what a user types at the console in answer to the
// library's questions: lines, yes or no, choices, names, numbers, integers,
// whether to save, file names and node names.  Byte 0 picks the order of the
// questions and the room of the line buffers; the rest is the typed input,
// read until it ends.  A buffer of room n must hold at most n characters and
// its NUL (each is a heap block of exactly that size), and an answered
// number must lie within its bounds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/nodelookup.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

// A heap buffer of room `maxlen` (and its NUL) holding the start of `dflt`.
std::unique_ptr<char[]> LineBuffer(int maxlen, const char* dflt) {
    std::unique_ptr<char[]> buf(new char[(size_t)maxlen + 1]);
    std::snprintf(buf.get(), (size_t)maxlen + 1, "%s", dflt);
    return buf;
}

void Check(const char* buf, int maxlen) {
    if (std::strlen(buf) > (size_t)maxlen) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_console");
    if (!env || size < 2 || size > 4096) return 0;
    // Questions are put, and nothing is printed.
    env->userInputMode = 1;
    env->consoleOutputMode = 0;
    std::string typed(reinterpret_cast<const char*>(data) + 1, size - 1);
    FILE* in = fmemopen(typed.data(), typed.size(), "r");
    if (!in) return 0;
    SetQuestionInput_hv(in);
    const int room = data[0] >> 3;
    // A net whose nodes a typed name or title picks.
    static Bnet_bn* net = [env] {
        Bnet_bn* n = new Bnet_bn("Console", env);
        n->newNode("Rain", 2)->setTitle(NewStrCopy_hv("Is it raining?"));
        n->newNode("Rainbow", 2);
        return n;
    }();
    for (int step = data[0] & 7, guard = 0; !std::feof(in) && guard < 200; ++step, ++guard) {
        try {
            switch (step % 10) {
                case 0: {
                    auto buf = LineBuffer(room, "default");
                    InputString_hv(buf.get(), "\r\n\033", room, guard % 4);
                    Check(buf.get(), room);
                    break;
                }
                case 1: {
                    bool3 dflt = (bool3)(guard % 3 - 1);
                    bool cancelled = false;
                    AskYesOrNo_hv(0, 0, dflt, &cancelled, "Go on with >-Bnet %s?", "Fuzz");
                    break;
                }
                case 2:
                    delete AskChoice_hv(0, 0, "first,,third,fourth", "none", "Pick one of %d", 4);
                    break;
                case 3: {
                    auto name = LineBuffer(30, guard % 2 ? "" : "Start_name");
                    AskIDName_hv(name.get(), guard % 2 != 0, "Name of the >-Bnode");
                    Check(name.get(), 30);
                    break;
                }
                case 4: {
                    double value = guard % 2 ? 2.5 : UndefDbl_hv;
                    int digits = 3;
                    const bool undef = guard % 3 == 0;
                    if (!AskNumber_hv(value, &digits, -10, 1e6, undef, "A number") && value != UndefDbl_hv &&
                        !(value >= -10 && value <= 1e6))
                        __builtin_trap();
                    break;
                }
                case 5: {
                    int value = 4;
                    bool empty = guard % 2 != 0;
                    if (!AskInteger_hv(value, &empty, -3, 300, true, "An integer") && !empty &&
                        (value < -3 || value > 300))
                        __builtin_trap();
                    break;
                }
                case 6: {
                    bool save = false;
                    AskSaveChanges_fc_hv("fuzz.jvnet", guard % 2 ? "/tmp" : nullptr, guard % 3 == 0, &save);
                    break;
                }
                case 7: {
                    FileSpec_hv* file = guard % 2 ? AskSaveFile_fc_hv(nullptr, "Save %s", "net")
                                                  : AskOpenFile_fc_hv(nullptr, nullptr);
                    delete file;
                    break;
                }
                case 8:
                    AskNodeName(net);
                    break;
                default: {
                    auto buf = LineBuffer(room, "");
                    bool cancelled = false;
                    AskString_fc_hv(buf.get(), room, 0, &cancelled, 0, "Text of %s", "node");
                    Check(buf.get(), room);
                    break;
                }
            }
        } catch (rept_hv*) {
        }
    }
    SetQuestionInput_hv(nullptr);
    std::fclose(in);
    env->userInputMode = -1;
    env->consoleOutputMode = -1;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
