// Feeds arbitrary bytes to the container readers, with no key, a plain key
// and a strong key, and to the net reader as a binary file.  Whatever a
// reader accepts is written into a new container of the same kind and must
// read back to the same contents.  No reader may throw (an internal error).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "core/memory.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"

namespace {

struct Kind {
    int digit;
    std::vector<unsigned char> material;   // empty: no key at all
};

// The keys the seeds were written with.
std::vector<Kind> Kinds() {
    std::vector<Kind> kinds;
    kinds.push_back({0, {}});
    for (int digit : {0, 1, 2}) {
        PasswordKey* key = nullptr;
        if (digit) NewPasswordKey(&key, "fuzz password", digit == 2);
        std::vector<unsigned char> m(KEY_MATERIAL_BYTES);
        m.resize((size_t)PrepareKeyMaterial(key, m.data(), CryptoSettings().builtinKeyText));
        delete key;
        kinds.push_back({digit, m});
    }
    return kinds;
}

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "fuzz_container: %s\n", what);
    abort();
}

bool Failed(rept_hv* r) { return r && r != Okay_rept_hv && r->severity > WARNING_ERR; }

// Reads `bytes` as a container of `kind`: true with the contents, or false.
bool ReadAs(const Kind& kind, std::vector<unsigned char> bytes, std::vector<unsigned char>& contents) {
    if (bytes.empty()) return false;
    unsigned char* out = nullptr;
    int n = 0;
    rept_hv* r = nullptr;
    try {
        r = Decrypt_Decompress_And_Null_Term_Halbin_File(
            bytes.data(), (int)bytes.size(), (bytes.size() & 1) != 0, kind.material.empty() ? nullptr : kind.material.data(),
            (int)kind.material.size(), kind.digit, &out, &n);
    } catch (rept_hv*) {
        Fail("a reader threw");
    }
    if (GetLatestError(XXX_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, 1000)) Fail("internal error in a reader");
    const bool ok = !Failed(r);
    if (ok) {
        if (!out || n < 0) Fail("success without contents");
        if (out[n] != 0 || out[n + 1] != 0) Fail("contents not terminated");
        contents.assign(out, out + n);
    }
    if (out) xfree_hv(out);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_container");
    if (!env) return 0;
    static const std::vector<Kind> kinds = [] {
        // No header may make the readers take more than a little memory.
        MaxMemoryLimit = 64.0 * 1024 * 1024;
        return Kinds();
    }();
    if (size > 1 << 20) return 0;
    const std::vector<unsigned char> input(data, data + size);

    int lineLen = 0, textLen = 0, headerSize = 0;
    long long binLen = 0;
    Get_Halbin_File_Part_Lengths_hv(input.data(), (int)size, &lineLen, &textLen, &headerSize, &binLen);
    // The gzip reader on the bytes as a member, into a bounded buffer.
    {
        std::vector<unsigned char> room(4096);
        unsigned char* dest = room.data();
        unsigned int cap = (unsigned int)room.size();
        char name[256];
        int mtime = 0;
        try {
            UncompressGzip(&dest, &cap, input.data(), (int)size, name, &mtime);
        } catch (rept_hv*) {
            Fail("the gzip reader threw");
        }
        if (strlen(name) > 255) Fail("a name longer than 255");
    }
    // The gzip reader taking its own room, which grows as the data inflates:
    // what it accepts is compressed again and must read back the same.
    {
        unsigned char* dest = nullptr;
        unsigned int n = 0;
        rept_hv* r = nullptr;
        try {
            r = UncompressGzip(&dest, &n, input.data(), (int)size, nullptr, nullptr);
        } catch (rept_hv*) {
            Fail("the gzip reader threw");
        }
        if (!Failed(r)) {
            if (!dest) Fail("gzip success without contents");
            const std::vector<unsigned char> contents(dest, dest + n);
            std::vector<unsigned char> again((size_t)GetDestBufSizeForCompressGzip((int)n));
            int m = (int)again.size();
            if (CompressGzip(again.data(), &m, contents.data(), (int)n, 6, "internal", 0) != 0)
                Fail("gzip contents read do not compress again");
            unsigned char* back = nullptr;
            unsigned int k = 0;
            if (Failed(UncompressGzip(&back, &k, again.data(), m, nullptr, nullptr)) || k != n ||
                memcmp(back, contents.data(), n) != 0)
                Fail("gzip contents written again read back otherwise");
            xfree_hv(back);
        }
        if (dest) xfree_hv(dest);
    }
    for (const Kind& kind : kinds) {
        std::vector<unsigned char> contents;
        if (!ReadAs(kind, input, contents)) continue;
        if (contents.empty()) Fail("empty contents read");
        // Written again, as the writer of the same kind writes it.
        const std::string text = "// encrypt = " + std::to_string(kind.digit) + ";\r\n";
        unsigned char* out = nullptr;
        int n = 0;
        const unsigned char none = 0;
        const int w = Compress_And_Encrypt_Halbin_File_Strong(
            "JOVA=1", kind.digit == 2, (const unsigned char*)text.c_str(), (int)text.size() + 1, contents.data(),
            (int)contents.size(), kind.material.empty() ? &none : kind.material.data(), (int)kind.material.size(),
            &out, &n);
        if (w != 0) {
            if (out) xfree_hv(out);
            continue;   // no memory within the limit
        }
        std::vector<unsigned char> again(out, out + n), back;
        xfree_hv(out);
        if (!ReadAs(kind, again, back)) Fail("a container written from what was read does not read back");
        if (back != contents) Fail("read back other contents");
    }
    // The net reader, as a binary file without a key, with a simple one and
    // with a strong one.
    const char* methods[] = {nullptr, "simple", "strong"};
    for (const char* method : methods) {
        stream_hv* s = NewMemoryStream_hv("fuzz.jova", env, nullptr);
        if (!s) break;
        if (method) SetStreamEncryption_hv(s, method, "fuzz password");
        SetStreamContents_hv(s, reinterpret_cast<const char*>(data), (long long)size, 1);
        net_bn* net = ReadNet_bn(s, 0);
        if (net) DeleteNet_bn(net);
        DeleteStream_hv(s);
        if (GetLatestError(XXX_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, 1000)) Fail("internal error in the net reader");
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
