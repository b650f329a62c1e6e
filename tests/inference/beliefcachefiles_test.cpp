// The belief cache's data files: saved and loaded back, a loaded cache
// answers with the beliefs propagation gave; damaged, cut, torn, foreign
// and hostile files (a FIFO, a directory, /dev/full) give their error and
// leave the cache and the files that were there as they were.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inference/beliefcache.h"
#include "inference/chain_fixture.h"
#include "support/library_fixture.h"
#include "support/net_text.h"
#include "../fuzz/fuzz_cachenet.h"

namespace {

BeliefCache_bn* Cached(Bnet_bn* net) { return static_cast<BeliefCache_bn*>(net->beliefCache); }

class CacheFilesTest : public ChainNetTest {
protected:
    std::string dir;
    void SetUp() override {
        ChainNetTest::SetUp();
        if (HasFatalFailure()) return;
        char tmpl[] = "/tmp/jovira_cachefiles_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        ChainNetTest::TearDown();
        const std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }
    std::string Path(const std::string& name) const { return dir + name; }
    void Paths(const std::string& payloads, const std::string& entries) {
        ControlNetCaching_bn(net, "set_data_file_path", payloads.c_str(), nullptr);
        ControlNetCaching_bn(net, "set_entries_file_path", entries.c_str(), nullptr);
    }
    // The finding sets used: C's state, and A's (-1: none).
    struct Set {
        int c, a;
    };
    const std::vector<Set> sets = {{0, -1}, {1, -1}, {0, 0}, {1, 1}, {1, 0}};
    void Enter(const Set& s) {
        RetractNetFindings_bn(net);
        EnterFinding_bn(C, s.c);
        if (s.a >= 0) EnterFinding_bn(A, s.a);
    }
    // The beliefs of A and B and the probability of the findings.
    std::vector<double> Results() {
        std::vector<double> r;
        for (Bnode_bn* nd : {A, B})
            for (float x : ApiBelOf(nd)) r.push_back(x);
        r.push_back(FindingsProbability_bn(net));
        return r;
    }
    // Propagates each finding set with the cache on (so each is stored);
    // the results, which propagation gave.
    std::map<int, std::vector<double>> Fill(size_t n) {
        std::map<int, std::vector<double>> out;
        ControlNetCaching_bn(net, "on", nullptr, nullptr);
        for (size_t i = 0; i < n; ++i) {
            Enter(sets[i]);
            out[(int)i] = Results();
        }
        RetractNetFindings_bn(net);
        EXPECT_EQ(Cached(net)->payloads.size(), n);
        return out;
    }
    // A fresh, empty cache over the same nodes.
    void Fresh() {
        ControlNetCaching_bn(net, "delete", nullptr, nullptr);
        ControlNetCaching_bn(net, "on", nullptr, nullptr);
    }
    int Load() {
        ControlNetCaching_bn(net, "load", nullptr, nullptr);
        return TakeError();
    }
    int Save() {
        ControlNetCaching_bn(net, "save", nullptr, nullptr);
        return TakeError();
    }
    static uint32_t Crc(const std::string& bytes) {
        return (uint32_t)crc32(crc32(0L, Z_NULL, 0), (const Bytef*)bytes.data(), (uInt)bytes.size());
    }
    static void PutLE32(std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
    }
    static void PutLE64(std::string& s, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) s[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
    }
    // The names in a directory, sorted, joined by spaces.
    static std::string ReadDirNames(const std::string& path) {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    // Where the fields of the entries file lie: the next id, and the first
    // byte of entry i of n (id, recalls, payload index, key word).
    static constexpr size_t NextIdAt = 36;
    static size_t EntryAt(const std::string& e, size_t i, size_t n) { return e.size() - 4 - (n - i) * 24; }
    // The entries file with its closing checksum made right again.
    static std::string Resealed(std::string e) {
        PutLE32(e, e.size() - 4, Crc(e.substr(0, e.size() - 4)));
        return e;
    }
};

// Saved and loaded into a fresh cache, every finding set is answered from
// the cache with exactly what propagation gave, and saving what was loaded
// gives the same bytes again.
TEST_F(CacheFilesTest, ALoadedCacheAnswersAsPropagationDid) {
    const auto expected = Fill(sets.size());
    Paths(Path("c.cache_payloads"), Path("c.cache_entries"));
    ASSERT_EQ(Save(), 0);
    const std::string payloads = ReadWholeFile(Path("c.cache_payloads"));
    const std::string entries = ReadWholeFile(Path("c.cache_entries"));
    EXPECT_EQ(payloads.size(), sets.size() * (16 + 4 * 6));
    const int64_t next = Cached(net)->nextId;

    Fresh();
    Paths(Path("c.cache_payloads"), Path("c.cache_entries"));
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(Cached(net)->payloads.size(), sets.size());
    EXPECT_EQ(Cached(net)->totalSize, (int64_t)payloads.size());
    EXPECT_EQ(Cached(net)->nextId, next);
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        const int64_t computed = Cached(net)->stats.infers_computed;
        const int64_t hits = Cached(net)->stats.payload_present;
        Enter(sets[i]);
        EXPECT_EQ(Results(), expected.at((int)i));
        EXPECT_EQ(A->beliefsValid, 1) << "from the cache";
        EXPECT_EQ(Cached(net)->stats.infers_computed, computed) << "no propagation";
        EXPECT_GT(Cached(net)->stats.payload_present, hits);
    }
    // Written out again (recall counts now one higher each): read back and
    // written once more, the bytes are the same.
    Paths(Path("d.p"), Path("d.e"));
    ASSERT_EQ(Save(), 0);
    Fresh();
    Paths(Path("d.p"), Path("d.e"));
    ASSERT_EQ(Load(), 0);
    Paths(Path("e.p"), Path("e.e"));
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(ReadWholeFile(Path("e.p")), ReadWholeFile(Path("d.p")));
    EXPECT_EQ(ReadWholeFile(Path("e.e")), ReadWholeFile(Path("d.e")));
    EXPECT_EQ(ReadWholeFile(Path("d.p")), payloads) << "recalls live in the entries only";
    EXPECT_NE(ReadWholeFile(Path("d.e")), entries);

    // An empty cache saves and loads too.
    Fresh();
    Paths(Path("z.p"), Path("z.e"));
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(ReadWholeFile(Path("z.p")), "");
    Fill(2);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Cached(net)->payloads.size(), 0u);
}

// Each damaged, cut, torn or foreign pair of files is refused with -3863,
// and the cache keeps what it held, still answering right.
TEST_F(CacheFilesTest, DamagedFilesAreRefusedAndTheCacheKept) {
    const auto expected = Fill(3);
    Paths(Path("good.p"), Path("good.e"));
    ASSERT_EQ(Save(), 0);
    const std::string P = ReadWholeFile(Path("good.p")), E = ReadWholeFile(Path("good.e"));
    // A second save with one entry more: its payload file torn from its entries.
    Enter(sets[3]);
    (void)Results();
    Paths(Path("more.p"), Path("more.e"));
    ASSERT_EQ(Save(), 0);
    const std::string morePayloads = ReadWholeFile(Path("more.p"));

    std::string flippedPayload = P;
    flippedPayload[20] ^= 0x40;
    std::string badBelief = E;   // a belief of 2 in a payload, with every checksum made right
    std::string bigBelief = P;
    const float two = 2.0f;
    std::memcpy(&bigBelief[16], &two, 4);
    {
        // The payload file's checksum sits just before the node descriptions.
        PutLE32(badBelief, 52, Crc(bigBelief));
        badBelief = Resealed(badBelief);
    }
    std::string stray = E;       // a key with a bit outside its fields
    const size_t firstKey = E.size() - 4 - 3 * (20 + 4) + 20;
    stray[firstKey + 3] |= 0x40;
    stray = Resealed(stray);
    std::string noState = E;     // a key field naming state 3 of a two-state node
    noState[firstKey] = (char)((noState[firstKey] & ~0x3) | 0x3);
    noState = Resealed(noState);
    std::string twice = E;       // two entries with one payload
    twice[E.size() - 4 - 2 * 24 + 16] = twice[E.size() - 4 - 3 * 24 + 16];
    twice = Resealed(twice);
    // Counts no saved cache holds, each with every checksum made right.
    auto crafted = [&](const std::function<void(std::string&)>& change) {
        std::string e = E;
        change(e);
        return Resealed(e);
    };
    const std::string versionOne = crafted([](std::string& e) { PutLE32(e, 8, 1); });
    const std::string nextMax = crafted([](std::string& e) { PutLE64(e, NextIdAt, INT64_MAX); });
    const std::string nextBeyond = crafted([](std::string& e) { PutLE64(e, NextIdAt, 4); });
    const std::string nextShort = crafted([](std::string& e) { PutLE64(e, NextIdAt, 2); });
    const std::string recallsMax = crafted([](std::string& e) { PutLE64(e, EntryAt(e, 1, 3) + 8, INT64_MAX); });
    const std::string recallsPast =
        crafted([](std::string& e) { PutLE64(e, EntryAt(e, 0, 3) + 8, (uint64_t)MaxCacheRecalls_bn + 1); });
    const std::string idMax = crafted([](std::string& e) { PutLE64(e, EntryAt(e, 2, 3), INT64_MAX); });
    const std::string idsSwapped = crafted([](std::string& e) {
        PutLE64(e, EntryAt(e, 0, 3), 1);
        PutLE64(e, EntryAt(e, 1, 3), 0);
    });

    const struct {
        const char* what;
        std::function<void()> make;   // puts the files in place at bad.p and bad.e
    } cases[] = {
        {"entries file missing", [&] { WriteWholeFile(Path("bad.p"), P); }},
        {"entries file empty", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), ""); }},
        {"entries file cut to its name", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), E.substr(0, 8)); }},
        {"entries file cut by one byte", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), E.substr(0, E.size() - 1)); }},
        {"entries file with a byte changed",
         [&] {
             std::string e = E;
             e[E.size() / 2] ^= 1;
             WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), e);
         }},
        {"entries file beginning FF FE", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), "\xFF\xFE" + E); }},
        {"payload file cut by one byte", [&] { WriteWholeFile(Path("bad.p"), P.substr(0, P.size() - 1)), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file empty", [&] { WriteWholeFile(Path("bad.p"), ""), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file longer", [&] { WriteWholeFile(Path("bad.p"), P + "x"), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file with a bit flipped", [&] { WriteWholeFile(Path("bad.p"), flippedPayload), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file of another save", [&] { WriteWholeFile(Path("bad.p"), morePayloads), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file missing", [&] { WriteWholeFile(Path("bad.e"), E); }},
        {"payload file a FIFO", [&] { mkfifo(Path("bad.p").c_str(), 0600), WriteWholeFile(Path("bad.e"), E); }},
        {"payload file a directory", [&] { mkdir(Path("bad.p").c_str(), 0700), WriteWholeFile(Path("bad.e"), E); }},
        {"a belief above 1", [&] { WriteWholeFile(Path("bad.p"), bigBelief), WriteWholeFile(Path("bad.e"), badBelief); }},
        {"a key bit outside its fields", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), stray); }},
        {"a key naming no state", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), noState); }},
        {"two entries sharing a payload", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), twice); }},
        {"a file of version 1", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), versionOne); }},
        {"a next id of INT64_MAX", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), nextMax); }},
        {"a next id past the entries", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), nextBeyond); }},
        {"a next id an entry holds", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), nextShort); }},
        {"a recall count of INT64_MAX", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), recallsMax); }},
        {"a recall count past the limit", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), recallsPast); }},
        {"an id of INT64_MAX", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), idMax); }},
        {"ids out of their order", [&] { WriteWholeFile(Path("bad.p"), P), WriteWholeFile(Path("bad.e"), idsSwapped); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        (void)!system(("rm -rf '" + Path("bad.p") + "' '" + Path("bad.e") + "'").c_str());
        c.make();
        Fresh();
        Fill(2);
        Paths(Path("bad.p"), Path("bad.e"));
        ControlNetCaching_bn(net, "load", nullptr, nullptr);
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3863);
        EXPECT_EQ(Mesg(r).rfind("for cache data, ", 0), 0u) << Mesg(r);
        ClearErrors_ihv(*env, XXX_ERR, false);
        ASSERT_EQ(Cached(net)->payloads.size(), 2u) << "the cache as it was";
        for (int i = 0; i < 3; ++i) {
            Enter(sets[(size_t)i]);
            EXPECT_EQ(Results(), expected.at(i)) << i;
        }
    }
}

// A file holds the answers of the net it was saved for.  After a table, a
// link, a state or a level changes, it is refused with -3863 saying why,
// and the cache answers by propagating the net as it now is (the issue's
// case, in numbers, at the end); once the edit
// is undone (the net written out as it was, byte for byte) it loads again
// and answers as before without propagating.
TEST_F(CacheFilesTest, FilesSavedForOtherTablesAreRefused) {
    const auto expected = Fill(3);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    SetNetNumUndos_bn(net, 100, -1, nullptr);
    const std::string before = WrittenNetText(env, net);
    const int a0[] = {0};
    const float row[] = {0.3f, 0.7f};
    const double levels[] = {1, 2};
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"P(B0 | A0) from 0.9 to 0.3", [&] { SetNodeProbs_bn(B, a0, row); }},
        {"a link A -> C", [&] { AddLink_bn(A, C); }},
        {"a state renamed", [&] { SetNodeStateName_bn(A, 0, "first"); }},
        {"levels given", [&] { SetNodeLevels_bn(C, 2, levels); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        e.edit();
        ASSERT_EQ(TakeError(), 0);
        // (A table or link edit drops the cache; a renamed state keeps it.)
        ControlNetCaching_bn(net, "on", nullptr, nullptr);
        Paths(Path("p"), Path("e"));
        const size_t held = Cached(net)->payloads.size();
        ControlNetCaching_bn(net, "load", nullptr, nullptr);
        EXPECT_EQ(LastErrorNumber(), -3863);
        EXPECT_NE(LastErrorMesg().find("tables, links or states differ"), std::string::npos) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Cached(net)->payloads.size(), held) << "the cache as it was";
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(Unstamped(WrittenNetText(env, net)), Unstamped(before));
        CompileNet_bn(net);
        ASSERT_EQ(TakeError(), 0);
        ControlNetCaching_bn(net, "on", nullptr, nullptr);
        Paths(Path("p"), Path("e"));
        ASSERT_EQ(Load(), 0);
        for (int i = 0; i < 3; ++i) {
            const int64_t was = Cached(net)->stats.infers_computed;
            Enter(sets[(size_t)i]);
            EXPECT_EQ(Results(), expected.at(i)) << i;
            EXPECT_EQ(Cached(net)->stats.infers_computed, was) << i;
        }
        RetractNetFindings_bn(net);
        SetNetNumUndos_bn(net, 0, 0, nullptr);   // the findings' steps dropped: the next edit is the last
        SetNetNumUndos_bn(net, 100, -1, nullptr);
    }
    // The case in numbers: P(B0 | A0) = 0.3 and no finding gives
    // P(B0) = 0.2 * 0.3 + 0.8 * 0.3 = 0.3, never the saved 0.2 * 0.9 + 0.8 * 0.3.
    SetNodeProbs_bn(B, a0, row);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    Paths(Path("p"), Path("e"));
    EXPECT_EQ(Load(), -3863);
    RetractNetFindings_bn(net);
    EXPECT_NEAR(ApiBelOf(B).at(0), 0.3, 1e-6);
}

// A second net with the same node names and states is held to the same
// rule: with another table the file is refused, with the same tables it
// loads, and so does the net written to text and read back.
TEST_F(CacheFilesTest, FilesOfAnotherNetLoadOnlyWhenItsTablesAreTheSame) {
    const auto expected = Fill(3);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    auto chain = [&](const char* name, float b0a0) {
        net_bn* n = NewNet_bn(name, (environ_hv*)env);
        node_bn* a = NewNode_bn("A", 2, n);
        node_bn* b = NewNode_bn("B", 2, n);
        node_bn* c = NewNode_bn("C", 2, n);
        AddLink_bn(a, b);
        AddLink_bn(b, c);
        const int s0[] = {0}, s1[] = {1};
        const float pa[] = {0.2f, 0.8f}, b0[] = {b0a0, 0.1f}, b1[] = {0.3f, 0.7f}, c0[] = {0.5f, 0.5f},
                    c1[] = {0.1f, 0.9f};
        SetNodeProbs_bn(a, nullptr, pa);
        SetNodeProbs_bn(b, s0, b0);
        SetNodeProbs_bn(b, s1, b1);
        SetNodeProbs_bn(c, s0, c0);
        SetNodeProbs_bn(c, s1, c1);
        CompileNet_bn(n);
        return n;
    };
    auto loadInto = [&](net_bn* n) {
        ControlNetCaching_bn(n, "on", nullptr, nullptr);
        ControlNetCaching_bn(n, "set_data_file_path", Path("p").c_str(), nullptr);
        ControlNetCaching_bn(n, "set_entries_file_path", Path("e").c_str(), nullptr);
        ControlNetCaching_bn(n, "load", nullptr, nullptr);
        const int r = TakeError();
        EXPECT_EQ(Cached(n)->payloads.size(), r == 0 ? 3u : 0u);
        return r;
    };
    net_bn* other = chain("Other", 0.5f);
    EXPECT_EQ(loadInto(other), -3863);
    DeleteNet_bn(other);
    net_bn* same = chain("Same", 0.9f);
    EXPECT_EQ(loadInto(same), 0);
    DeleteNet_bn(same);
    // Written out and read back: the tables read are the tables written.
    const std::string text = WrittenNetText(env, net);
    stream_hv* s = NewMemoryStream_hv("back.dne", (environ_hv*)env, nullptr);
    SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
    net_bn* back = ReadNet_bn(s, 0);
    DeleteStream_hv(s);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(loadInto(back), 0);
    node_bn* c = GetNodeNamed_bn("C", back);
    node_bn* a = GetNodeNamed_bn("A", back);
    EnterFinding_bn(c, 1);
    const float* bel = GetNodeBeliefs_bn(a);
    ASSERT_NE(bel, nullptr);
    EXPECT_EQ((double)bel[0], expected.at(1).at(0));
    EXPECT_EQ(Cached(back)->stats.infers_computed, 0) << "from the loaded file";
    DeleteNet_bn(back);
}

// The counters never wrap: a recall count stops at its limit, which a file
// may hold and which then saves and loads again; a cache whose next id has
// run out stores nothing more.
TEST_F(CacheFilesTest, CountersStopAtTheirLimits) {
    const auto expected = Fill(2);
    for (auto& kv : Cached(net)->table) kv.second.recalls = MaxCacheRecalls_bn;
    Enter(sets[0]);
    EXPECT_EQ(Results(), expected.at(0));
    for (const auto& kv : Cached(net)->table) EXPECT_EQ(kv.second.recalls, MaxCacheRecalls_bn);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    Fresh();
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Load(), 0);
    for (const auto& kv : Cached(net)->table) EXPECT_EQ(kv.second.recalls, MaxCacheRecalls_bn);
    Cached(net)->nextId = INT64_MAX;
    Enter(sets[3]);
    (void)Results();
    EXPECT_EQ(Cached(net)->payloads.size(), 2u);
    EXPECT_EQ(Cached(net)->nextId, INT64_MAX);
}

// A cache loads only files saved over the same observable and output nodes.
TEST_F(CacheFilesTest, FilesOfOtherNodesAreRefused) {
    Fill(2);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    ControlNetCaching_bn(net, "set_obsvervable_nodes", nullptr, ApiList({C, A}));
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    Paths(Path("p"), Path("e"));
    ControlNetCaching_bn(net, "load", nullptr, nullptr);
    EXPECT_EQ(LastErrorNumber(), -3863);
    EXPECT_NE(LastErrorMesg().find("was saved for other observable or output nodes"), std::string::npos);
    EXPECT_EQ(Cached(net)->payloads.size(), 0u);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Commands that need a cache say so, with the failure value.
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    for (const char* cmd : {"save", "load"}) {
        EXPECT_STREQ(ControlNetCaching_bn(net, cmd, nullptr, nullptr), "error");
        EXPECT_EQ(TakeError(), -5791);
    }
}

// A save that fails (a full device, a directory in the way, one file named
// for both, an entries file whose directory is a file, a size limit met
// half way) reports -3744 and leaves the files that were there whole: the
// old pair loads and answers as it did.
TEST_F(CacheFilesTest, AFailedSaveLeavesTheOldFilesWhole) {
    const auto expected = Fill(2);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    const std::string P = ReadWholeFile(Path("p")), E = ReadWholeFile(Path("e"));
    mkdir(Path("adir").c_str(), 0700);
    WriteWholeFile(Path("afile"), "x");
    // The old pair loads into a fresh cache and answers as propagation did.
    auto oldPairLoads = [&] {
        EXPECT_EQ(ReadWholeFile(Path("p")), P);
        EXPECT_EQ(ReadWholeFile(Path("e")), E);
        Fresh();
        Paths(Path("p"), Path("e"));
        EXPECT_EQ(Load(), 0);
        EXPECT_EQ(Cached(net)->payloads.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const int64_t computed = Cached(net)->stats.infers_computed;
            Enter(sets[(size_t)i]);
            EXPECT_EQ(Results(), expected.at(i)) << i;
            EXPECT_EQ(Cached(net)->stats.infers_computed, computed) << "answered from the loaded pair";
        }
        RetractNetFindings_bn(net);
    };
    // Each second save has one entry more than the pair on disk.
    Enter(sets[2]);
    (void)Results();
    RetractNetFindings_bn(net);
    const struct {
        const char* what;
        std::string payloads, entries;
    } cases[] = {
        {"payloads to /dev/full", "/dev/full", Path("e")},
        {"payloads to a directory", Path("adir"), Path("e")},
        {"one file for both", Path("e"), Path("e")},
        {"entries to /dev/full", Path("p"), "/dev/full"},
        {"entries under a file", Path("p"), Path("afile/e")},
        {"entries to a directory", Path("p"), Path("adir")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Cached(net)->payloads.size(), 3u);
        Paths(c.payloads, c.entries);
        ControlNetCaching_bn(net, "save", nullptr, nullptr);
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3744);
        EXPECT_EQ(Mesg(r).rfind("trying to save cache data, ", 0), 0u) << Mesg(r);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ReadWholeFile(Path("p")), P);
        EXPECT_EQ(ReadWholeFile(Path("e")), E);
        EXPECT_EQ(ReadWholeFile(Path("afile")), "x");
    }
    // A size limit that lets the new payload file through but stops the new
    // entries file, both over the old pair (in a child, which the limit
    // binds alone).
    const size_t newP = P.size() + (16 + 4 * 6), newE = E.size() + (20 + 4);
    ASSERT_LT(newP + 8, newE) << "the limit must fall between the two";
    Paths(Path("p"), Path("e"));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {(rlim_t)(newP + 4), (rlim_t)(newP + 4)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
        ClearErrors_ihv(*env, XXX_ERR, false);
        ControlNetCaching_bn(net, "save", nullptr, nullptr);
        rept_hv* r = LastError();
        _exit(r && r->number == -3744 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save in the child fails with -3744";
    oldPairLoads();
    // No fresh file is left beside the pair by any failed save.
    const std::string listing = ReadDirNames(dir);
    EXPECT_EQ(listing, "adir afile e p") << listing;
}

// Two spellings of one path, links to one file, and hard links are one
// file: the save is refused before anything is written, so the pair on
// disk is as it was (and nothing is made where neither exists).
TEST_F(CacheFilesTest, TwoNamesOfOneFileAreRefused) {
    Fill(2);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    const std::string P = ReadWholeFile(Path("p")), E = ReadWholeFile(Path("e"));
    mkdir(Path("sub").c_str(), 0700);
    ASSERT_EQ(symlink(Path("p").c_str(), Path("to_p").c_str()), 0);
    ASSERT_EQ(symlink("p", Path("rel_to_p").c_str()), 0);
    ASSERT_EQ(symlink(Path("none").c_str(), Path("to_none").c_str()), 0);
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("to_sub").c_str()), 0);
    ASSERT_EQ(link(Path("p").c_str(), Path("hard_p").c_str()), 0);
    // A ".." after a link to a directory leads up from the link's target.
    mkdir(Path("sub/deep").c_str(), 0700);
    ASSERT_EQ(symlink(Path("sub/deep").c_str(), Path("to_deep").c_str()), 0);
    const struct {
        const char* what;
        std::string payloads, entries;
    } cases[] = {
        {"a '.' step", Path("p"), dir + "./p"},
        {"a doubled slash", Path("p"), dir + "/p"},
        {"a '..' step", Path("p"), Path("sub/../p")},
        {"a link to the payload file", Path("p"), Path("to_p")},
        {"a relative link to the payload file", Path("rel_to_p"), Path("p")},
        {"a hard link", Path("hard_p"), Path("p")},
        {"neither there yet", Path("none"), dir + "./none"},
        {"a dangling link to the other", Path("to_none"), Path("none")},
        {"a link to the directory", Path("sub/x"), Path("to_sub/x")},
        {"in a directory not made yet", Path("new/x"), Path("new/./x")},
        {"a '..' step after a link to a directory, neither there yet", Path("to_deep/../x"), Path("sub/x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Paths(c.payloads, c.entries);
        ControlNetCaching_bn(net, "save", nullptr, nullptr);
        EXPECT_EQ(LastErrorNumber(), -3744);
        EXPECT_NE(LastErrorMesg().find("are the same file"), std::string::npos) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ReadWholeFile(Path("p")), P);
        EXPECT_EQ(ReadWholeFile(Path("e")), E);
        struct stat st;
        EXPECT_NE(lstat(Path("none").c_str(), &st), 0);
        EXPECT_NE(lstat(Path("sub/x").c_str(), &st), 0);
        EXPECT_NE(lstat(Path("new").c_str(), &st), 0);
    }
    // Two different files beside one another are saved, through links too.
    Paths(Path("to_sub/x"), Path("sub/y"));
    EXPECT_EQ(Save(), 0);
    Fresh();
    Paths(Path("sub/x"), Path("to_sub/y"));
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(Cached(net)->payloads.size(), 2u);
}

// The cache-files fuzz target's seeds are files of its net: the good ones
// load there, the damaged ones are refused.  With JOVIRA_WRITE_FUZZ_SEEDS
// set, the seeds are made afresh first (after a change of the file format).
// A seed is the entries file's length (2 bytes, little-endian), the entries
// file, then the payload file.
TEST_F(CacheFilesTest, TheFuzzTargetsSeedsAreFilesOfItsNet) {
    const std::string seeds = std::string(JOVIRA_TEST_DATA_DIR) + "/../../fuzz/seeds/fuzz_cachefiles/";
    FuzzCacheNet n = NewFuzzCacheNet(env, "FuzzCacheFiles");
    auto paths = [&](const char* tag) {
        ControlNetCaching_bn(n.net, "set_data_file_path", Path(std::string(tag) + ".p").c_str(), nullptr);
        ControlNetCaching_bn(n.net, "set_entries_file_path", Path(std::string(tag) + ".e").c_str(), nullptr);
    };
    auto seedOf = [&](const std::string& e, const std::string& p) {
        std::string out;
        out += (char)(e.size() & 0xFF);
        out += (char)(e.size() >> 8);
        return out + e + p;
    };
    if (std::getenv("JOVIRA_WRITE_FUZZ_SEEDS")) {
        ControlNetCaching_bn(n.net, "on", nullptr, nullptr);
        paths("empty");
        ControlNetCaching_bn(n.net, "save", nullptr, nullptr);
        ASSERT_EQ(TakeError(), 0);
        WriteWholeFile(seeds + "empty_cache", seedOf(ReadWholeFile(Path("empty.e")), ReadWholeFile(Path("empty.p"))));
        for (int b = 0; b < 2; ++b) {
            RetractNetFindings_bn(n.net);
            EnterFinding_bn(n.b, b);
            ASSERT_NE(GetNodeBeliefs_bn(n.a), nullptr);
        }
        RetractNetFindings_bn(n.net);
        paths("two");
        ControlNetCaching_bn(n.net, "save", nullptr, nullptr);
        ASSERT_EQ(TakeError(), 0);
        const std::string E = ReadWholeFile(Path("two.e")), P = ReadWholeFile(Path("two.p"));
        WriteWholeFile(seeds + "two_entries", seedOf(E, P));
        std::string bad = E;
        bad[E.size() / 2] ^= 1;
        WriteWholeFile(seeds + "bad_checksum", seedOf(bad, P));
        WriteWholeFile(seeds + "cut_payload", seedOf(E, P.substr(0, P.size() - 1)));
        std::string stray = E;
        stray[E.size() - 4 - 1] |= 0x40;   // the last key's top bits
        WriteWholeFile(seeds + "key_outside_fields", seedOf(Resealed(stray), P));
    }
    const struct {
        const char* name;
        int entries;   // -1: refused
    } expect[] = {{"empty_cache", 0}, {"two_entries", 2}, {"bad_checksum", -1}, {"cut_payload", -1},
                  {"key_outside_fields", -1}};
    for (const auto& x : expect) {
        SCOPED_TRACE(x.name);
        const std::string seed = ReadWholeFile(seeds + x.name);
        ASSERT_GE(seed.size(), 2u);
        const size_t split = std::min((size_t)(unsigned char)seed[0] | (size_t)(unsigned char)seed[1] << 8,
                                      seed.size() - 2);
        WriteWholeFile(Path("in.e"), seed.substr(2, split));
        WriteWholeFile(Path("in.p"), seed.substr(2 + split));
        ControlNetCaching_bn(n.net, "delete", nullptr, nullptr);
        ControlNetCaching_bn(n.net, "on", nullptr, nullptr);
        paths("in");
        ControlNetCaching_bn(n.net, "load", nullptr, nullptr);
        const int r = TakeError();
        EXPECT_EQ(r, x.entries < 0 ? -3863 : 0);
        EXPECT_EQ(Cached(n.net)->payloads.size(), (size_t)std::max(0, x.entries));
    }
    DeleteNet_bn(n.net);
}

}  // namespace
