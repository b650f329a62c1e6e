// The general hash table against std::unordered_map: inserting and looking
// up 1e6 pointer keys (addresses of 48-byte objects, as node and block
// pointers are) and 1e5 node-name strings.  Both tables start small and grow
// by their own rules; the strings are not copied by either table.  Lookups
// go in an order of their own, not the order of insertion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/HashTable.h"

namespace {

// Runs each operation as a pair of benchmarks, one per table, on identical keys in identical
// order, so their item rates compare directly. The key sets are built on first use and kept for
// the whole process, which lets the tables refer to them by address. Insert benchmarks fill a new
// table in each iteration; lookup benchmarks fill one table before timing starts and then probe it
// in a reshuffled order.
struct Obj {
    char pad[48];
};

constexpr int NumPtrs = 1000000;
constexpr int NumNames = 100000;

// The fixed seed gives both tables of a pair the same probe order, and the caller's vector stays
// as it was because the shuffle works on a copy.
template <class T>
std::vector<T> Shuffled(const std::vector<T>& v, unsigned seed) {
    std::vector<T> r = v;
    std::shuffle(r.begin(), r.end(), std::mt19937(seed));
    return r;
}

const std::vector<const void*>& PtrKeys() {
    static std::vector<Obj> objs(NumPtrs);
    // The keys are addresses into objs, so objs must be declared first and never resized.
    // Neighbouring objects lie 48 bytes apart; the shuffle keeps insertion from walking memory in
    // address order.
    static std::vector<const void*> keys = [] {
        std::vector<const void*> k(NumPtrs);
        for (int i = 0; i < NumPtrs; ++i) k[i] = &objs[i];
        std::shuffle(k.begin(), k.end(), std::mt19937(1));
        return k;
    }();
    return keys;
}

// Names like those of net nodes: a few stems with numbers and suffixes.
const std::vector<std::string>& NameKeys() {
    static std::vector<std::string> names = [] {
        const char* stems[] = {"Node", "Smoking", "LungCancer", "X", "Tuberculosis", "VisitAsia", "B"};
        std::vector<std::string> v;
        v.reserve(NumNames);
        char buf[64];
        for (int i = 0; i < NumNames; ++i) {
            // Stem i % 7 with number i / 7 identifies i, so no name occurs twice. For example, i =
            // 7 gives "Node1_t" and i = 9 gives "LungCancer1", without the suffix since 9 is
            // divisible by 3.
            std::snprintf(buf, sizeof buf, "%s%d%s", stems[i % 7], i / 7, (i % 3) ? "_t" : "");
            v.emplace_back(buf);
        }
        std::shuffle(v.begin(), v.end(), std::mt19937(2));
        return v;
    }();
    return names;
}

void BM_HashTablePtrInsert(benchmark::State& state) {
    const auto& keys = PtrKeys();
    for (auto _ : state) {
        // Declared inside the loop, so setting up, growing and destroying the table all count in
        // the time, as they do for the map below.
        HashTable_hv t;
        t.init_("bench", 31, true, 0.35, 3.0, HashPointer_hv);
        // The keys are distinct, so the duplicate option is never put to use here.
        for (const void* k : keys) t.enter(k, k, RETURN_DUP_HASH);
        benchmark::DoNotOptimize(t.count);
    }
    state.SetItemsProcessed(state.iterations() * NumPtrs);
}
BENCHMARK(BM_HashTablePtrInsert)->Unit(benchmark::kMillisecond);

void BM_StdMapPtrInsert(benchmark::State& state) {
    const auto& keys = PtrKeys();
    for (auto _ : state) {
        std::unordered_map<const void*, const void*> m;
        for (const void* k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * NumPtrs);
}
BENCHMARK(BM_StdMapPtrInsert)->Unit(benchmark::kMillisecond);

void BM_HashTablePtrLookup(benchmark::State& state) {
    const auto& keys = PtrKeys();
    HashTable_hv t;
    t.init_("bench", 31, true, 0.35, 3.0, HashPointer_hv);
    for (const void* k : keys) t.enter(k, k, RETURN_DUP_HASH);
    const std::vector<const void*> probes = Shuffled(keys, 3);
    for (auto _ : state) {
        size_t found = 0;
        // Each key was entered as its own value, so the comparison counts a hit only when the
        // right entry comes back. Using the sum afterwards keeps the compiler from dropping the
        // lookups.
        for (const void* k : probes) found += t.retrieve(k) == k;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * NumPtrs);
}
BENCHMARK(BM_HashTablePtrLookup)->Unit(benchmark::kMillisecond);

void BM_StdMapPtrLookup(benchmark::State& state) {
    const auto& keys = PtrKeys();
    std::unordered_map<const void*, const void*> m;
    for (const void* k : keys) m.emplace(k, k);
    const std::vector<const void*> probes = Shuffled(keys, 3);
    for (auto _ : state) {
        size_t found = 0;
        for (const void* k : probes) {
            auto it = m.find(k);
            // The end test must come first, since a missed find returns an iterator that can't be
            // dereferenced.
            found += it != m.end() && it->second == k;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * NumPtrs);
}
BENCHMARK(BM_StdMapPtrLookup)->Unit(benchmark::kMillisecond);

void BM_HashTableNameInsert(benchmark::State& state) {
    const auto& names = NameKeys();
    for (auto _ : state) {
        HashTable_hv t;
        t.init_("NODE_NAMES", 31, true, 0.35, 3.0, HashString_hv);
        // The key is the string's own character buffer and the value is the string's address, so
        // names must outlive the table and stay unmodified.
        for (const std::string& n : names) t.enter(n.c_str(), &n, RETURN_DUP_HASH);
        benchmark::DoNotOptimize(t.count);
    }
    state.SetItemsProcessed(state.iterations() * NumNames);
}
BENCHMARK(BM_HashTableNameInsert)->Unit(benchmark::kMillisecond);

void BM_StdMapNameInsert(benchmark::State& state) {
    const auto& names = NameKeys();
    for (auto _ : state) {
        // A string_view key refers to the characters in names without copying them; a std::string
        // key would add the cost of a copy to each insertion.
        std::unordered_map<std::string_view, const void*> m;
        for (const std::string& n : names) m.emplace(n, &n);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * NumNames);
}
BENCHMARK(BM_StdMapNameInsert)->Unit(benchmark::kMillisecond);

// Lookups go through separate copies of the names, so equal texts are
// compared rather than equal pointers.
void BM_HashTableNameLookup(benchmark::State& state) {
    const auto& names = NameKeys();
    const std::vector<std::string> probes = Shuffled(names, 4);
    HashTable_hv t;
    t.init_("NODE_NAMES", 31, true, 0.35, 3.0, HashString_hv);
    for (const std::string& n : names) t.enter(n.c_str(), &n, RETURN_DUP_HASH);
    for (auto _ : state) {
        size_t found = 0;
        // The stored value is an address within names while p belongs to the shuffled copy, so a
        // hit is judged by non-null and not by comparing addresses.
        for (const std::string& p : probes) found += t.retrieve(p.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * NumNames);
}
BENCHMARK(BM_HashTableNameLookup)->Unit(benchmark::kMillisecond);

void BM_StdMapNameLookup(benchmark::State& state) {
    const auto& names = NameKeys();
    const std::vector<std::string> probes = Shuffled(names, 4);
    std::unordered_map<std::string_view, const void*> m;
    for (const std::string& n : names) m.emplace(n, &n);
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string& p : probes) found += m.find(p) != m.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * NumNames);
}
BENCHMARK(BM_StdMapNameLookup)->Unit(benchmark::kMillisecond);

}  // namespace
