// Tokenizing a 50 MB generated text of numbers, names and quoted strings with
// the in-memory tokenizer, against a plain strtod / isalnum scan of the same
// text.  Both report bytes per second; the ratio of the two is the figure of
// interest.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jovira.h"
#include "core/env.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Generates one text in memory and times two scanners over it, the library's parser and a plain C
// loop. Text() builds the text on first use and both benchmarks call it before their timed loops,
// so generation is not measured. The seed is fixed, which gives both scanners the same bytes on
// every run. Only the parser benchmark needs the library started, through Started().
constexpr size_t TextBytes = 50u << 20;

bool Started() {
    static const bool started = [] {
        char mesg[MESG_LEN_hv];
        environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        return env && InitJovira2_bn(env, mesg) == 0;
    }();
    return started;
}

// Lines of about ten tokens: names, integers, decimals with and without
// exponents, and quoted strings with blanks and the odd escape.
const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        // The size is tested only before a token is added, so the last one can run past the
        // target. The longest is a quoted string of 33 escaped quotes, 69 bytes with its own
        // quotes and the separator, so the spare 256 bytes avoid a reallocation.
        t.reserve(TextBytes + 256);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        // A xorshift generator: a nonzero state never becomes zero, so the sequence can't get
        // stuck.
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        char buf[64];
        int onLine = 0;
        while (t.size() < TextBytes) {
            uint64_t r = next();
            switch (r % 4) {
                case 0: {   // a name
                    int len = 3 + (int)(r >> 8) % 10;
                    // The first character comes from the 52 letters only and the later ones from
                    // all 63, so a name can't start like a number.
                    t += letters[(r >> 16) % 52];
                    for (int i = 1; i < len; ++i) t += letters[next() % 63];
                    break;
                }
                case 1:   // an integer
                    // The remainder 0 to 199999 is shifted to the range -100000 to 99999.
                    std::snprintf(buf, sizeof buf, "%d", (int)((r >> 8) % 200000) - 100000);
                    t += buf;
                    break;
                case 2:   // a decimal
                    // Bit 8 picks the format. The top 53 bits divided by 2^53 give a fraction from
                    // 0 up to but not including 1, so values run from -5000 to just under 5000.
                    std::snprintf(buf, sizeof buf, (r & 0x100) ? "%.6g" : "%.9e",
                                  ((double)(r >> 11) / 9007199254740992.0 - 0.5) * 1e4);
                    t += buf;
                    break;
                default: {   // a quoted string
                    t += '"';
                    int len = 4 + (int)(r >> 8) % 30;
                    for (int i = 0; i < len; ++i) {
                        uint64_t q = next();
                        // An escaped quote counts as one step of `len` but adds two characters.
                        if (q % 23 == 0) t += "\\\"";
                        else if (q % 7 == 0) t += ' ';
                        else t += letters[q % 52];
                    }
                    t += '"';
                    break;
                }
            }
            if (++onLine == 10) {
                t += '\n';
                onLine = 0;
            } else {
                t += ' ';
            }
        }
        return t;
    }();
    return text;
}

void BM_TokenizerScan(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("the library did not start");
        return;
    }
    const std::string& text = Text();
    ParseControl control;
    control.classes = BasicCharProps;
    char token[256];
    for (auto _ : state) {
        // A new channel and parser for each pass, so every pass starts at the beginning of the
        // text.
        InChannel_CString_hv channel(text.c_str(), "bench");
        Parser_CString_hv ps(control, channel);
        double sum = 0;
        int64_t tokens = 0;
        for (;;) {
            ps.skipSpaces();
            int c = ps.peekChar();
            if (c == 0) break;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                sum += ps.readNumber();
            } else {
                ps.readToken(token, 255);
                ++tokens;
            }
        }
        // The results are used nowhere else; this keeps the optimizer from dropping the work that
        // makes them.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(tokens);
        if (ps.kept) state.SkipWithError("the tokenizer reported an error");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_TokenizerScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainStrtodScan(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        const char* p = text.c_str();
        double sum = 0;
        int64_t tokens = 0;
        for (;;) {
            while (std::isspace((unsigned char)*p)) ++p;
            if (!*p) break;
            if (std::isdigit((unsigned char)*p) || *p == '-' || *p == '.') {
                char* end = nullptr;
                sum += std::strtod(p, &end);
                // When strtod converts nothing, as for a lone '-', `end` equals `p`; stepping one
                // character on keeps the loop from standing still.
                p = end > p ? end : p + 1;
            } else if (*p == '"') {
                // Inside the quotes a backslash is skipped together with the character after it,
                // so \" does not end the string.
                ++p;
                while (*p && *p != '"') p += (*p == '\\' && p[1]) ? 2 : 1;
                if (*p) ++p;
                ++tokens;
            } else {
                while (std::isalnum((unsigned char)*p) || *p == '_') ++p;
                // The loop above moves only over letters, digits and '_', so this branch relies on
                // Text() putting no other character outside the quotes.
                ++tokens;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_PlainStrtodScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
