// The belief cache's two data files: the payload file (every payload, a
// fixed-size record each, in the order entered) and the entries file (the
// layout the key was made over, a digest of the net the beliefs came from,
// and each entry's id, recall count, payload and key).  Both are written to
// fresh files and put in place together only when both are written, so a
// failed save leaves the old pair as it was.  The entries file holds the
// length and CRC-32 of the payload file it was written with, and its own
// CRC-32, so a torn pair of files or a damaged one is refused whole on
// loading: a loaded cache holds exactly what was saved, or nothing new.
// A file saved for other tables, links or states is refused too: its
// beliefs are no answers of this net.
//
// Entries file, little-endian:
//   "JOVCACHE", version (u32, 2), key words (u32), payload size (u32),
//   observable nodes (u32), output nodes (u32), entries (u64), next entry
//   id (u64), payload file length (u64), payload file CRC-32 (u32), the
//   net's digest (32 bytes, see NetDigest);
//   per observable node, then per output node: name length (u8), name,
//   number of states (u32);
//   per entry, in the order of their ids (0, 1, ...; the next id is the
//   number of entries, since entries are never removed): id (u64), recalls
//   (u64), payload index (u32), the key's words (u32 each);
//   the CRC-32 of everything before it (u32).
// Version 1 files had no digest: they are refused.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "crypto/hashes.h"
#include "foundation/numparse.h"
#include "inference/beliefcache.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/pottable.h"
#include "textio/fileutil.h"

namespace {

constexpr char Magic[8] = {'J', 'O', 'V', 'C', 'A', 'C', 'H', 'E'};
constexpr uint32_t Version = 2;
constexpr size_t DigestBytes = 32;
constexpr size_t HeaderBytes = 8 + 4 * 5 + 8 * 3 + 4 + DigestBytes;

void PutLE(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += (char)((v >> (8 * i)) & 0xFF);
}

uint32_t Crc(uint32_t crc, const unsigned char* p, size_t n) {
    // zlib takes lengths as uInt: long blocks go in pieces.
    while (n > 0) {
        const uInt k = n > (1u << 30) ? (1u << 30) : (uInt)n;
        crc = (uint32_t)crc32(crc, p, k);
        p += k;
        n -= k;
    }
    return crc;
}

uint32_t CrcStart() { return (uint32_t)crc32(0L, Z_NULL, 0); }

// The payload size the cache's output nodes call for.
int64_t PayloadSizeFor(const BeliefCache_bn& c) {
    int64_t size = CachePayloadHeader_bn;
    for (const Bnode_bn* nd : c.output) size += 4 * (int64_t)nd->getNumStates();
    return size;
}

void PutNodes(std::string& out, const vec_hv<Bnode_bn*>& nodes) {
    for (const Bnode_bn* nd : nodes) {
        const char* name = nd->getName();
        const size_t n = std::min<size_t>(std::strlen(name), 255);
        PutLE(out, n, 1);
        out.append(name, n);
        PutLE(out, (uint32_t)nd->getNumStates(), 4);
    }
}

// Feeds a hasher with fields in a fixed little-endian form, so that the
// digest of a net is the same on every host and at every run.
struct DigestFeed {
    CryptoHasherSha512 h;
    unsigned char buf[4096];
    size_t at = 0;
    void flush() {
        if (at) h.update(buf, (int)at);
        at = 0;
    }
    void put(uint64_t v, int bytes) {
        if (at + 8 > sizeof buf) flush();
        for (int i = 0; i < bytes; ++i) buf[at++] = (unsigned char)((v >> (8 * i)) & 0xFF);
    }
    void text(const char* t) {
        const size_t n = t ? std::strlen(t) : 0;
        put(t ? n : UINT32_MAX, 4);   // a missing text differs from an empty one
        for (size_t i = 0; i < n; ++i) put((unsigned char)t[i], 1);
    }
    void real(double x) {
        if (x == 0) x = 0;            // -0 and 0 are one value
        uint64_t b;
        std::memcpy(&b, &x, 8);
        put(b, 8);
    }
    void reals(const float* p, int64_t n) {
        put(p ? (uint64_t)n : UINT64_MAX, 8);
        for (int64_t i = 0; p && i < n; ++i) {
            float x = p[i];
            if (x == 0) x = 0;
            uint32_t b;
            std::memcpy(&b, &x, 4);
            put(b, 4);
        }
    }
};

const char* StateNameOf(const Bnode_bn& nd, int i) {
    char** names = nd.var.statenames;
    if (!names || (void*)names == UNDEF_PTR) return nullptr;
    return names[i];
}

// A digest of everything in the net that propagation reads to make the
// beliefs, the probability of the findings and the expected utility: for
// each node but documentation nodes, in the order of their names, its name,
// kind, discreteness, states (their names) and levels, its parents in
// order, its probability table (as probabilities: a table of counts is
// digested as it is normalised for updating), its function tables, its
// equation and, for a constant node, its value.  Two nets that give it
// differ in something the cache's answers may depend on.
void NetDigest(const Bnet_bn& net, unsigned char out[DigestBytes]) {
    std::vector<const Bnode_bn*> nodes;
    for (const Bnode_bn* nd : net.nodes)
        if (nd && !nd->isDocnNode()) nodes.push_back(nd);
    std::sort(nodes.begin(), nodes.end(),
              [](const Bnode_bn* a, const Bnode_bn* b) { return std::strcmp(a->getName(), b->getName()) < 0; });
    DigestFeed d;
    d.text("jovira belief cache net digest 1");
    d.put(nodes.size(), 8);
    for (const Bnode_bn* nd : nodes) {
        const Varbl_bn& v = nd->var;
        d.text(nd->getName());
        d.put((uint32_t)nd->kind, 4);
        d.put((uint32_t)v.discrete, 4);
        d.put((uint32_t)v.numstates, 4);
        for (int i = 0; i < v.numstates; ++i) d.text(StateNameOf(*nd, i));
        const int levels = v.levels ? v.numLevels() : -1;
        d.put((uint32_t)levels, 4);
        for (int i = 0; i < levels; ++i) d.real(v.levels[i]);
        d.put((uint32_t)nd->preds.num(), 4);
        for (const Bnode_bn* p : nd->preds) d.text(p ? p->getName() : nullptr);
        const Reln_bn& r = nd->rel;
        if (r.hasCPT()) {
            NormalizedView view(r, true);
            const PotTable_bn& t = *view.probs();
            d.put((uint32_t)t.nodes.num(), 4);
            for (const Bnode_bn* p : t.nodes) d.text(p ? p->getName() : nullptr);
            d.reals(t.data, t.numEntries);
        } else {
            d.put(UINT32_MAX, 4);
        }
        const int configs = r.numConfigs();
        d.put(r.determin ? (uint64_t)configs : UINT64_MAX, 8);
        for (int i = 0; r.determin && i < configs; ++i) d.put((uint32_t)r.determin[i], 4);
        d.reals(r.determinv, configs);
        d.text(r.eqntext);
        if (nd->kind == CONSTANT_NODE) {
            d.put((uint32_t)nd->finding.state, 4);
            d.real(nd->finding.real);
        }
    }
    d.flush();
    unsigned char full[64];
    d.h.finish(full);
    std::memcpy(out, full, DigestBytes);
}

// Gives the latest error of `number` the prefix `prefix` (a failure to open
// or replace a file is worded by the file layer without it).
void PrefixLatest(int number, const char* prefix) {
    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, number);
    if (!r || r->isGeneric() || !r->mesg) return;
    const std::string old = r->mesg;
    if (old.rfind(prefix, 0) == 0) return;
    r->setMessage(0, "%s%s", prefix, old.c_str());
}

// Reads little-endian fields from a block, never past its end.
struct Reader {
    const unsigned char* p;
    size_t n, at = 0;
    bool ok = true;
    uint64_t get(int bytes) {
        if (!ok || n - at < (size_t)bytes) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= (uint64_t)p[at + (size_t)i] << (8 * i);
        at += (size_t)bytes;
        return v;
    }
    bool take(std::string& out, size_t len) {
        if (!ok || n - at < len) return ok = false;
        out.assign((const char*)p + at, len);
        at += len;
        return true;
    }
};

// A failure to load; posts -3863 naming the file and the fault.
bool Refuse(const std::string& path, const char* why) {
    newerr_hv(-3863, "for cache data, file '%s' %s", path.c_str(), why);
    return false;
}

// Reads a whole file of at most `limit` bytes (0: no limit); a failure is
// posted as -3863 and gives null.
char* ReadWhole(const std::string& path, int64_t limit, int64_t* size) {
    try {
        return FileToStringThrows_hv(path.c_str(), size, limit, -3863);
    } catch (rept_hv* r) {
        if (r && !r->isGeneric() && r->number != -3863) {
            const std::string mesg = r->mesg ? r->mesg : "";
            r->clear();
            newerr_hv(-3863, "for cache data, %s", mesg.c_str());
        } else {
            PrefixLatest(-3863, "for cache data, ");
        }
    } catch (...) {
        newerr_hv(-3863, "for cache data, couldn't read file '%s'", path.c_str());
    }
    return nullptr;
}

struct Whole {
    char* p = nullptr;
    ~Whole() { xfree_hv(p); }
};

bool Finite(float x) { return std::isfinite(x); }

// Whether a payload read from a file holds what storing makes: a
// probability of the findings in [0, 1], an expected utility that is a
// number or undefined, and for each output node beliefs in [0, 1] that sum
// to 1 (summed in double; stored beliefs are normalised well within the
// tolerance) or are all 0.
bool PayloadFits(const unsigned char* p, const vec_hv<Bnode_bn*>& output) {
    double pf;
    float eu;
    std::memcpy(&pf, p + 4, 8);
    std::memcpy(&eu, p + 12, 4);
    if (!(pf >= 0 && pf <= 1)) return false;
    if (!Finite(eu) && eu != UndefFloat_hv) return false;
    int64_t at = CachePayloadHeader_bn;
    for (const Bnode_bn* nd : output) {
        double sum = 0;
        for (int i = 0; i < nd->getNumStates(); ++i, at += 4) {
            float b;
            std::memcpy(&b, p + at, 4);
            if (!(b >= 0 && b <= 1)) return false;
            sum += b;
        }
        // (All zeros is what storing writes for a node that had no beliefs.)
        if (!(std::fabs(sum - 1) <= 1e-4) && sum != 0) return false;
    }
    return true;
}

}  // namespace

bool BeliefCache_bn::writeFiles(Bnet_bn& net) {
    const char* prefix = "trying to save cache data, ";
    // Two names of one file (a link, "." steps, another spelling) would
    // have the entries written over the payloads.
    if (payloadPath == entriesPath || SameFileTarget_hv(payloadPath.c_str(), entriesPath.c_str())) {
        newerr_hv(-3744, "%sthe payload file '%s' and the entries file '%s' are the same file", prefix,
                  payloadPath.c_str(), entriesPath.c_str());
        return false;
    }
    const int64_t size = PayloadSizeFor(*this);
    if (payloadSize >= 0 && payloadSize != size) {
        newerr_hv(-3744, "%sits payloads (%d bytes) no longer fit its output nodes (%lld bytes)", prefix, payloadSize,
                  (long long)size);
        return false;
    }
    uint32_t crc = CrcStart();
    for (const auto& p : payloads) crc = Crc(crc, p.get(), (size_t)size);
    unsigned char digest[DigestBytes];
    NetDigest(net, digest);
    std::string out(Magic, sizeof Magic);
    PutLE(out, Version, 4);
    PutLE(out, (uint32_t)words, 4);
    PutLE(out, (uint32_t)size, 4);
    PutLE(out, (uint32_t)observable.num(), 4);
    PutLE(out, (uint32_t)output.num(), 4);
    PutLE(out, (uint64_t)table.size(), 8);
    PutLE(out, (uint64_t)nextId, 8);
    PutLE(out, (uint64_t)payloads.size() * (uint64_t)size, 8);
    PutLE(out, crc, 4);
    out.append((const char*)digest, DigestBytes);
    PutNodes(out, observable);
    PutNodes(out, output);
    // In the order of their ids, so that a cache saved twice gives the same bytes.
    std::vector<std::pair<const std::u32string*, const CacheEntry_bn*>> order;
    order.reserve(table.size());
    for (const auto& kv : table) order.emplace_back(&kv.first, &kv.second);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second->id < b.second->id; });
    for (const auto& [key, e] : order) {
        PutLE(out, (uint64_t)e->id, 8);
        PutLE(out, (uint64_t)e->recalls, 8);
        PutLE(out, (uint32_t)e->payload, 4);
        for (char32_t w : *key) PutLE(out, (uint32_t)w, 4);
    }
    PutLE(out, Crc(CrcStart(), (const unsigned char*)out.data(), out.size()), 4);
    // Both files are written whole beside their targets before either is
    // put in place.
    FileReplacement_hv pay, ent;
    if (pay.begin(payloadPath.c_str(), "wb", -3744) != 0) {
        PrefixLatest(-3744, prefix);
        return false;
    }
    for (const auto& p : payloads)
        if (std::fwrite(p.get(), 1, (size_t)size, pay.file) != (size_t)size) break;
    if (pay.finish(-3744) != 0 || ent.begin(entriesPath.c_str(), "wb", -3744) != 0) {
        PrefixLatest(-3744, prefix);
        return false;
    }
    std::fwrite(out.data(), 1, out.size(), ent.file);
    if (ent.finish(-3744) != 0 || FileReplacement_hv::placePair(pay, ent) != 0) {
        PrefixLatest(-3744, prefix);
        PrefixLatest(-2018, prefix);
        return false;
    }
    return true;
}

bool BeliefCache_bn::readFiles(Bnet_bn& net) {
    const int64_t size = PayloadSizeFor(*this);
    // Per word, the bits the key's fields use; and each field's largest value.
    std::vector<uint32_t> used((size_t)words, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] > 0) used[(size_t)(offsets[i] / 32)] |= (uint32_t)(((1ull << bits[i]) - 1) << (offsets[i] % 32));
    const size_t entryBytes = 20 + 4 * (size_t)words;
    // The entries file can hold no more entries than the size limit lets
    // payloads in: a longer one is refused before it is read.
    const uint64_t maxEntries = (uint64_t)(sizeLimit / size);
    const uint64_t nodeBytes = (uint64_t)(observable.num() + output.num()) * (1 + 255 + 4);
    const long double longest = (long double)HeaderBytes + nodeBytes + (long double)maxEntries * entryBytes + 4;
    const int64_t limit = longest < 4e18L ? (int64_t)longest : 0;
    int64_t length = 0;
    Whole ent;
    ent.p = ReadWhole(entriesPath, limit, &length);
    if (!ent.p) return false;
    const unsigned char* e = (const unsigned char*)ent.p;
    if (length < (int64_t)HeaderBytes + 4 || std::memcmp(e, Magic, sizeof Magic) != 0)
        return Refuse(entriesPath, "is not a belief cache's entries file");
    {
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) stored |= (uint32_t)e[length - 4 + i] << (8 * i);
        if (stored != Crc(CrcStart(), e, (size_t)length - 4))
            return Refuse(entriesPath, "is damaged or cut short (its checksum does not match)");
    }
    Reader rd{e + sizeof Magic, (size_t)length - 4 - sizeof Magic};
    const uint64_t version = rd.get(4);
    if (version == 1)
        return Refuse(entriesPath, "is of an old version that does not record the tables its beliefs came from");
    if (version != Version) return Refuse(entriesPath, "is of a version this library does not read");
    const uint64_t fileWords = rd.get(4), filePayload = rd.get(4), numObs = rd.get(4), numOut = rd.get(4);
    const uint64_t numEntries = rd.get(8), nextFile = rd.get(8), payLength = rd.get(8), payCrc = rd.get(4);
    std::string digest;
    rd.take(digest, DigestBytes);
    if (!rd.ok || fileWords != (uint64_t)words || filePayload != (uint64_t)size ||
        numObs != (uint64_t)observable.num() || numOut != (uint64_t)output.num())
        return Refuse(entriesPath, "was saved for other observable or output nodes");
    auto sameNodes = [&](const vec_hv<Bnode_bn*>& nodes) {
        for (const Bnode_bn* nd : nodes) {
            std::string name;
            const size_t len = (size_t)rd.get(1);
            if (!rd.take(name, len)) return false;
            if (name != nd->getName() || rd.get(4) != (uint64_t)nd->getNumStates()) return false;
        }
        return rd.ok;
    };
    if (!sameNodes(observable) || !sameNodes(output))
        return Refuse(entriesPath, "was saved for other observable or output nodes");
    {
        unsigned char mine[DigestBytes];
        NetDigest(net, mine);
        if (std::memcmp(mine, digest.data(), DigestBytes) != 0)
            return Refuse(entriesPath,
                          "was saved for a net whose tables, links or states differ from this net's (its beliefs "
                          "are not this net's answers)");
    }
    if (numEntries > maxEntries || (rd.n - rd.at) / entryBytes < numEntries || (rd.n - rd.at) != numEntries * entryBytes)
        return Refuse(entriesPath, numEntries > maxEntries ? "holds more than the cache's size limit lets in"
                                                           : "is damaged (its length does not fit its entries)");
    if (payLength != numEntries * (uint64_t)size) return Refuse(entriesPath, "does not fit its payload file");
    std::unordered_map<std::u32string, CacheEntry_bn> fresh;
    fresh.reserve((size_t)numEntries);
    std::vector<char> taken((size_t)numEntries, 0);
    // Entries are never removed, so a cache's ids are 0, 1, ... and its
    // next id is its number of entries; a recall count stops at its limit.
    if (nextFile != numEntries)
        return Refuse(entriesPath, "is damaged (its next entry id is not its number of entries)");
    for (uint64_t i = 0; i < numEntries; ++i) {
        CacheEntry_bn entry;
        const uint64_t id = rd.get(8), recalls = rd.get(8), index = rd.get(4);
        if (id != i || recalls > (uint64_t)MaxCacheRecalls_bn || index >= numEntries || taken[(size_t)index])
            return Refuse(entriesPath, "is damaged (an entry's id, recall count or payload is out of range)");
        taken[(size_t)index] = 1;
        entry.id = (int64_t)id;
        entry.recalls = (int64_t)recalls;
        entry.payload = (int)index;
        std::u32string key((size_t)words, U'\0');
        for (int w = 0; w < words; ++w) {
            const uint32_t word = (uint32_t)rd.get(4);
            if (word & ~used[(size_t)w]) return Refuse(entriesPath, "is damaged (a key uses bits outside its fields)");
            key[(size_t)w] = (char32_t)word;
        }
        for (size_t k = 0; k < bits.size(); ++k) {
            const unsigned field = ((uint32_t)key[(size_t)(offsets[k] / 32)] >> (offsets[k] % 32)) &
                                   (unsigned)((1ull << bits[k]) - 1);
            if (bits[k] > 0 && field > (unsigned)observable[(int)k]->getNumStates())
                return Refuse(entriesPath, "is damaged (a key names a state a node does not have)");
        }
        if (!fresh.emplace(std::move(key), entry).second)
            return Refuse(entriesPath, "is damaged (two entries have the same key)");
    }
    // The payload file: exactly the length and checksum the entries file names.
    int64_t payRead = 0;
    Whole pay;
    pay.p = ReadWhole(payloadPath, payLength > 0 ? (int64_t)payLength : -1, &payRead);
    if (!pay.p) return false;
    if ((uint64_t)payRead != payLength || Crc(CrcStart(), (const unsigned char*)pay.p, (size_t)payLength) != payCrc)
        return Refuse(payloadPath, "does not match the entries file (it is damaged, cut short or from another save)");
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    blocks.reserve((size_t)numEntries);
    for (uint64_t i = 0; i < numEntries; ++i) {
        const unsigned char* src = (const unsigned char*)pay.p + i * (uint64_t)size;
        if (!PayloadFits(src, output)) return Refuse(payloadPath, "holds a payload that is no result of updating");
        blocks.emplace_back(new unsigned char[(size_t)size]);
        std::memcpy(blocks.back().get(), src, (size_t)size);
    }
    table = std::move(fresh);
    payloads = std::move(blocks);
    payloadSize = (int)size;
    totalSize = (int64_t)numEntries * size;
    nextId = (int64_t)numEntries;
    return true;
}
