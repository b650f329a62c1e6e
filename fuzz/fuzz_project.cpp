// Feeds arbitrary text to both project readers through a memory stream.  A
// project core that is read is written back and read again: what the writer
// makes must read, with as many parts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "formats/project.h"
#include "textio/stream.h"

namespace {

stream_hv* Memory(Enviro_hv* env, const char* name, const char* bytes, size_t size) {
    stream_hv* s = NewMemoryStream_hv(name, env, nullptr);
    if (s) SetStreamContents_hv(s, bytes, (long long)size, 1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_project");
    if (!env) return 0;
    if (size > 100000) return 0;
    // The host text contract: the text ends with a whole zero unit.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    const char* bytes = text.data();
    if (stream_hv* s = Memory(env, "fuzz.jvpr", bytes, size)) {
        delete ReadProject_to_write(*s, 0);
        DeleteStream_hv(s);
    }
    if (stream_hv* s = Memory(env, "fuzz.jvpr", bytes, size)) {
        ProjectCore_hv* core = ReadProject(*s, 0);
        DeleteStream_hv(s);
        if (core) {
            stream_hv* out = NewMemoryStream_hv("back.jvpr", env, nullptr);
            if (core->writeToFile(*out) == nullptr) {
                long long n = 0;
                const char* t = GetStreamContents_hv(out, &n);
                std::string written(t ? t : "", t ? (size_t)n : 0);
                stream_hv* in = Memory(env, "back.jvpr", written.data(), written.size());
                ProjectCore_hv* back = ReadProject(*in, 0);
                DeleteStream_hv(in);
                if (!back || back->parts.size() != core->parts.size()) {
                    fprintf(stderr, "written project core did not read back whole:\n%s\n", written.c_str());
                    abort();
                }
                delete back;
            }
            DeleteStream_hv(out);
            delete core;
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
