// Feeds arbitrary bytes to the belief cache's file reader: the first two
// bytes give the length of the entries file (little-endian), which follows;
// the rest is the payload file.  A load that fails must leave the cache as
// it was; a load that succeeds must give beliefs in [0, 1] that sum to 1
// (or, as read, all 0), and the cache it read, saved, loaded into a fresh
// cache and saved again, must give the same two files byte for byte; and
// those files, saved for this net, must be refused by a net with the same
// nodes and another table, whose cache stays empty.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_cachenet.h"
#include "core/errors.h"
#include "inference/beliefcache.h"

namespace {

FuzzCacheNet& Fixed(Enviro_hv* env) {
    static FuzzCacheNet n = NewFuzzCacheNet(env, "FuzzCacheFiles");
    return n;
}

FuzzCacheNet& Changed(Enviro_hv* env) {
    static FuzzCacheNet n = NewFuzzCacheNet(env, "FuzzCacheFilesChanged", true);
    return n;
}

std::string Scratch(const char* which) {
    return std::string("/tmp/jovira_fuzz_cachefiles_") + std::to_string(getpid()) + "_" + which;
}

void WriteBytes(const std::string& path, const uint8_t* p, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (n && fwrite(p, 1, n, f) != n) abort();
    fclose(f);
}

std::string ReadBytes(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
    fclose(f);
    return out;
}

BeliefCache_bn* Cached(Bnet_bn* net) { return static_cast<BeliefCache_bn*>(net->beliefCache); }

// A fresh cache over all the nodes, reading and writing the pair `tag`.
void Fresh(Bnet_bn* net, const char* tag) {
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    const std::string p = Scratch(tag) + ".p", e = Scratch(tag) + ".e";
    ControlNetCaching_bn(net, "set_data_file_path", p.c_str(), nullptr);
    ControlNetCaching_bn(net, "set_entries_file_path", e.c_str(), nullptr);
}

void Retarget(Bnet_bn* net, const char* tag) {
    const std::string p = Scratch(tag) + ".p", e = Scratch(tag) + ".e";
    ControlNetCaching_bn(net, "set_data_file_path", p.c_str(), nullptr);
    ControlNetCaching_bn(net, "set_entries_file_path", e.c_str(), nullptr);
}

bool Command(Enviro_hv* env, Bnet_bn* net, const char* cmd) {
    ClearErrors_ihv(*env, XXX_ERR, false);
    ControlNetCaching_bn(net, cmd, nullptr, nullptr);
    const bool ok = GetLastError_hv(env, ERROR_ERR, nullptr) == nullptr;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_cachefiles");
    if (!env || size < 2 || size > 200000) return 0;
    FuzzCacheNet& n = Fixed(env);
    size_t split = (size_t)data[0] | (size_t)data[1] << 8;
    if (split > size - 2) split = size - 2;
    WriteBytes(Scratch("in") + ".e", data + 2, split);
    WriteBytes(Scratch("in") + ".p", data + 2 + split, size - 2 - split);
    Fresh(n.net, "in");
    if (!Command(env, n.net, "load")) {
        if (!Cached(n.net) || !Cached(n.net)->payloads.empty() || !Cached(n.net)->table.empty()) abort();
    } else {
        // What was read answers as beliefs, and writes back to a fixed point.
        for (int s = -1; s < 3; ++s) {
            RetractNetFindings_bn(n.net);
            if (s >= 0) EnterFinding_bn(n.b, s);
            const float* bel = GetNodeBeliefs_bn(n.a);
            if (bel && !(bel[0] >= 0 && bel[1] >= 0 && (std::fabs(bel[0] + bel[1] - 1) <= 1e-4 || bel[0] + bel[1] == 0)))
                abort();
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
        RetractNetFindings_bn(n.net);
        Retarget(n.net, "one");
        if (!Command(env, n.net, "save")) abort();
        Fresh(n.net, "one");
        if (!Command(env, n.net, "load")) abort();
        Retarget(n.net, "two");
        if (!Command(env, n.net, "save")) abort();
        if (ReadBytes(Scratch("one") + ".p") != ReadBytes(Scratch("two") + ".p")) abort();
        if (ReadBytes(Scratch("one") + ".e") != ReadBytes(Scratch("two") + ".e")) abort();
        // Saved for this net, refused by the changed one.
        Bnet_bn* other = Changed(env).net;
        Fresh(other, "one");
        if (Command(env, other, "load")) abort();
        if (!Cached(other) || !Cached(other)->payloads.empty() || !Cached(other)->table.empty()) abort();
        ControlNetCaching_bn(other, "delete", nullptr, nullptr);
    }
    ControlNetCaching_bn(n.net, "delete", nullptr, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    for (const char* tag : {"in", "one", "two"}) {
        std::remove((Scratch(tag) + ".p").c_str());
        std::remove((Scratch(tag) + ".e").c_str());
    }
    return 0;
}
