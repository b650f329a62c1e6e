// Feeds arbitrary bytes to the interface functions that take a word or an
// options text: the language, concurrency commands, node-list options, table
// names, copy options, random-generator options, stream encryption method and
// password, undo options, program settings, and the message of a report made
// by the host (reworded for each client language).  Byte 0 picks the
// function; the rest is one text, or two split at the first zero byte, each
// in a heap buffer of exactly its bytes and three zero bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "core/settings.h"
#include "core/wording.h"
#include "foundation/strin.h"

namespace {

std::unique_ptr<char[]> Copy(const uint8_t* p, size_t n) {
    std::unique_ptr<char[]> c(new char[n + 3]);
    if (n) std::memcpy(c.get(), p, n);
    std::memset(c.get() + n, 0, 3);
    return c;
}

struct Fixed {
    net_bn* net = nullptr;
    node_bn *a = nullptr, *b = nullptr;
    explicit Fixed(Enviro_hv* env) {
        net = NewNet_bn("Words", env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 3, net);
        AddLink_bn(a, b);
    }
};

const char* const Languages[] = {"C", "C++", "Java", "Python", "COM", "C#", "Visual Basic"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_optionwords");
    if (!env || size == 0 || size > 4096) return 0;
    static Fixed f(env);
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, n));
    const size_t n1 = nul ? (size_t)(nul - rest) : n;
    auto one = Copy(rest, n);
    auto first = Copy(rest, n1);
    auto second = nul ? Copy(nul + 1, n - n1 - 1) : Copy(rest, 0);
    switch (data[0] % 10) {
        case 0: {
            SetLanguage_hv(env, one.get());
            SetLanguage_hv(env, "C");
            break;
        }
        case 1: {
            const int mode = APIConcurrencyMode_hv();
            const int threads = NumThreadsMA;
            ControlConcurrency_hv(env, first.get(), second.get());
            SetAPIConcurrencyMode_hv(mode);
            NumThreadsMA = threads;
            break;
        }
        case 2: {
            const nodelist_bn* list = GetNetNodes2_bn(f.net, one.get());
            const int len = list ? LengthNodeList_bn(list) : 0;
            if (len < 0 || len > 2) __builtin_trap();
            break;
        }
        case 3: {
            const int states[1] = {1};
            const float row[3] = {0.2f, 0.3f, 0.5f};
            SetNodeTable_bn(f.b, one.get(), states, 1, row, 3);
            GetNodeTable_bn(f.b, one.get(), states);
            GetNodeTable_bn(f.b, one.get(), nullptr);
            break;
        }
        case 4: {
            net_bn* copy = CopyNet_bn(f.net, data[0] & 0x10 ? second.get() : nullptr, env, first.get());
            if (copy) DeleteNet_bn(copy);
            break;
        }
        case 5: {
            randgen_hv* gen = NewRandomGenerator_hv("7", env, one.get());
            double x[2];
            if (gen) GenerateRandomNumbers_hv(gen, x, 2, one.get());
            if (gen) GetRandomGenState_hv(gen, one.get());
            DeleteRandomGen_hv(gen);
            break;
        }
        case 6: {
            stream_hv* s = NewMemoryStream_hv("words.jvnet", env, nullptr);
            if (data[0] & 0x10) SetStreamPassword_hv(s, one.get());
            else SetStreamEncryption_hv(s, first.get(), second.get());
            WriteNet_bn(f.net, s);
            DeleteStream_hv(s);
            break;
        }
        case 7: {
            static const char* const names[4] = {"FuzzSettingA", "FuzzSettingB", "FuzzSettingC", "FuzzSettingD"};
            const char* name = names[(data[0] >> 4) & 3];
            AddProgramSetting(name, one.get(), nullptr);
            strin_hv text;
            ProgSettingStr_hv(name, "", text);
            ProgSettingNum_hv(name, 0);
            ProgSettingNum_hv(name, 0.0);
            ProgSettingBool_hv(name, false);
            break;
        }
        case 8: {
            SetNetNumUndos_bn(f.net, 3, 1e6, one.get());
            PrintToMessagesWindow_hv(env, nullptr, one.get());
            break;
        }
        default: {
            SetLanguage_hv(env, Languages[(data[0] >> 4) % 7]);
            report_hv* r = NewError_hv(env, 1 + data[0], ERROR_ERR, one.get());
            if (r) {
                const char* m = ErrorMessage_hv(r);
                if (!m) __builtin_trap();
                ClearError_hv(r);
            }
            // The rewording alone, into a buffer of exactly the room given.
            const size_t room = 1 + (n % 64);
            std::unique_ptr<char[]> out(new char[room]);
            ModifyMesgForClient_hv(out.get(), room, one.get(), data[0] >> 4);
            if (std::strlen(out.get()) >= room) __builtin_trap();
            SetLanguage_hv(env, "C");
            break;
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
