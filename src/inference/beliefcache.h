// The belief cache of a net: results of belief updating (the probability
// of the findings, the expected utility and the beliefs of the output
// nodes) stored under a key made of the finding states of the observable
// nodes, so that a finding set that comes back is answered without
// propagating.  Only nets without decision nodes, findings that are states,
// and sum propagation (never most-probable-explanation mode) are cached.
// Controlled by text commands (ControlNetCaching_ibn); off until "on".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "inference/infhooks.h"
#include "model/bnodes.h"

struct Bnet_bn;
struct Bnode_bn;

// The usage counters of a cache.
struct CacheStatsBN {
    int64_t cache_requests = 0, cache_present = 0, payload_present = 0, infers_computed = 0, sensv_infers = 0,
            sensv_poss_infers = 0;
    void print(std::string& text) const;
};

// The most recalls an entry counts: its count stops there (no store or load
// makes it wrap), and a file claiming more is refused.
inline constexpr int64_t MaxCacheRecalls_bn = (int64_t)1 << 62;

// One stored result: how often it was recalled, its id and its payload.
struct CacheEntry_bn {
    int64_t recalls = 0;
    int64_t id = 0;
    int payload = 0;
};

// Payload layout: 4 zero bytes, the probability of the findings (double),
// the expected utility (float), then each output node's beliefs (floats).
inline constexpr int CachePayloadHeader_bn = 16;

struct BeliefCache_bn : Cache {
    // Per observable node: its key field's width in bits and its offset.
    std::vector<int> bits, offsets;
    int words = 0;                       // key length in 32-bit words
    std::unordered_map<std::u32string, CacheEntry_bn> table;
    std::vector<std::unique_ptr<unsigned char[]>> payloads;
    int payloadSize = -1;
    int64_t totalSize = 0;
    int64_t sizeLimit = 200000000;
    bool storing = true, recalling = true;
    int64_t nextId = 0;
    std::string payloadPath, entriesPath;
    CacheStatsBN stats;
    vec_hv<Bnode_bn*> output;            // the nodes whose beliefs are stored, in order
    std::unordered_set<const Bnode_bn*> observableSet;

    // Lays out the key over the observable nodes.
    BeliefCache_bn(const BndList_bn& observable, const BndList_bn& outputNodes);
    // The key of the current findings: each observable node's finding state
    // plus 1 (0 for none) in its field.
    std::u32string makeKey() const;
    // Takes the payload over and enters it under the current findings; a
    // payload that would pass the size limit is dropped.
    void enter(std::unique_ptr<unsigned char[]> payload, int size);
    // The payload stored for the key, or null; counts a recall.
    const unsigned char* retrieve(const std::u32string& key);
    void makeReport(std::string& text) const;
    // Saves the payloads and the entries to their two files, which must be
    // two files (not two names of one), replaced together; false with error
    // -3744 posted (the old files stay as they were) on failure.  The
    // entries file records a digest of what the beliefs depend on in `net`.
    bool writeFiles(Bnet_bn& net);
    // Replaces the entries and payloads by those of the two files, which
    // must have been saved together, over the same observable and output
    // nodes, for a net whose tables, links and states are those of `net`;
    // false with error -3863 posted (the cache unchanged) when they can't be
    // read or are damaged, cut short or mismatched.
    bool readFiles(Bnet_bn& net);
};

// Makes the net's cache over the lists (null: all the net's nodes),
// replacing one it has; nothing when the program settings inhibit caching.
void CreateBnetCache(Bnet_bn& net, const BndList_bn* observable, const BndList_bn* output);
// Runs a cache command; its text ("" after an error, which is installed).
const char* ControlNetCaching_ibn(Bnet_bn& net, const char* command, const char* value, const BndList_bn* nodes);
