// The belief cache's data files: saved and loaded back, a loaded cache
// answers with the beliefs propagation gave; damaged, cut, torn, foreign
// and hostile files (a FIFO, a directory, /dev/full) give their error and
// leave the cache and the files that were there as they were.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inference/beliefcache.h"
#include "inference/chain_fixture.h"
#include "support/library_fixture.h"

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
// for both) reports -3744 and leaves the files that were there whole; a
// payload file replaced by a save whose entries failed is not taken with
// the old entries.
TEST_F(CacheFilesTest, AFailedSaveLeavesTheOldFilesWhole) {
    const auto expected = Fill(2);
    Paths(Path("p"), Path("e"));
    ASSERT_EQ(Save(), 0);
    const std::string P = ReadWholeFile(Path("p")), E = ReadWholeFile(Path("e"));
    mkdir(Path("adir").c_str(), 0700);
    const struct {
        const char* what;
        std::string payloads, entries;
    } cases[] = {
        {"payloads to /dev/full", "/dev/full", Path("e")},
        {"payloads to a directory", Path("adir"), Path("e")},
        {"one file for both", Path("e"), Path("e")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Paths(c.payloads, c.entries);
        ControlNetCaching_bn(net, "save", nullptr, nullptr);
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3744);
        EXPECT_EQ(Mesg(r).rfind("trying to save cache data, ", 0), 0u) << Mesg(r);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ReadWholeFile(Path("p")), P);
        EXPECT_EQ(ReadWholeFile(Path("e")), E);
    }
    // One entry more; its payloads saved, its entries stopped by a full disk.
    Enter(sets[2]);
    (void)Results();
    Paths(Path("p"), "/dev/full");
    EXPECT_EQ(Save(), -3744);
    EXPECT_NE(ReadWholeFile(Path("p")), P);
    Fresh();
    Paths(Path("p"), Path("e"));
    EXPECT_EQ(Load(), -3863);
    EXPECT_EQ(Cached(net)->payloads.size(), 0u);
    Enter(sets[1]);
    EXPECT_EQ(Results(), expected.at(1));
}

}  // namespace
