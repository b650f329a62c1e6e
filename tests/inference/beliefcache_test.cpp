// The belief cache: key layout, storing and recovering against
// propagating, the cases that never touch the cache, its commands, and
// the separation of max-marginals from beliefs.
#include <cstring>
#include <string>

#include "inference/beliefcache.h"
#include "inference/chain_fixture.h"
#include "core/settings.h"
#include "foundation/mathfns.h"

namespace {

using CacheTest = ChainNetTest;

// The net holds its cache through a pointer of another type, hence the cast. With no cache the
// result is null, so tests read fields through it only while a cache exists.
BeliefCache_bn* Cached(Bnet_bn* net) { return static_cast<BeliefCache_bn*>(net->beliefCache); }

// Copies the beliefs out, one float per state, so that one round's numbers can be compared after
// later findings have changed the net. The pointer is not checked: the call must have succeeded.
std::vector<float> ApiBel(Bnode_bn* nd) {
    const float* b = GetNodeBeliefs_bn(nd);
    return std::vector<float>(b, b + nd->getNumStates());
}

// A field holds the state plus one, and 0 means no finding, so a node of n states needs room for
// the values 0 to n. Fields lie in list order from the low bits up.
TEST_F(CacheTest, KeyFieldsPackIntoWordsWithoutCrossingOrUsingBit31) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 5);
    BeliefCache_bn two(List({x, y}), List({}));
    // Two states need the values 0 to 2, so 2 bits; five states need 0 to 5, so 3 bits. Y
    // therefore starts at bit 2.
    EXPECT_EQ(two.bits, (std::vector<int>{2, 3}));
    EXPECT_EQ(two.offsets, (std::vector<int>{0, 2}));
    EXPECT_EQ(two.words, 1);
    x->finding.state = 1;
    y->finding.state = 4;
    std::u32string key = two.makeKey();
    ASSERT_EQ(key.size(), 1u);
    // X in state 1 is stored as 2, and Y in state 4 as 5 shifted by 2, which is 20; together 22.
    EXPECT_EQ((uint32_t)key[0], 22u);
    y->finding.state = UNDEF_STATE;
    // Without its finding Y adds 0, and only X's 2 is left.
    EXPECT_EQ((uint32_t)two.makeKey()[0], 2u);

    BndList_bn sixteen;
    for (int i = 0; i < 16; ++i) sixteen.add(Node("S", 2));
    BeliefCache_bn wide(sixteen, List({}));
    // Fifteen 2-bit fields fill bits 0 to 29. The sixteenth would take bits 30 and 31, and since
    // bit 31 stays unused it moves whole to the next word, at offset 32.
    EXPECT_EQ(wide.offsets[14], 28);
    EXPECT_EQ(wide.offsets[15], 32);
    EXPECT_EQ(wide.words, 2);
    sixteen[15]->finding.state = 1;
    sixteen[14]->finding.state = 0;
    key = wide.makeKey();
    // State 0 is stored as 1, which keeps it apart from no finding. It lands at bit 28 of the
    // first word, while node 15 in state 1 puts a 2 at the bottom of the second.
    EXPECT_EQ((uint32_t)key[0], 1u << 28);
    EXPECT_EQ((uint32_t)key[1], 2u);
    EXPECT_EQ(BitsToStore(0), 0);
    EXPECT_EQ(BitsToStore(1), 1);
    // Four states need the value 4 as well, which takes a third bit.
    EXPECT_EQ(BitsToStore(4), 3);
    EXPECT_EQ(BeliefCache_bn(List({}), List({})).words, 0);
}

// Enters C=1, C=0, then C=1 again. The third round must repeat the first bit for bit without a
// propagation, which the counters and beliefsValid show.
TEST_F(CacheTest, ARecoveredRoundEqualsThePropagatedOne) {
    EXPECT_STREQ(ControlNetCaching_bn(net, "on", nullptr, nullptr), "off");
    EnterFinding_bn(C, 1);
    const std::vector<float> a1 = ApiBel(A), b1 = ApiBel(B);
    const double pf1 = net->probFindings;
    RetractNodeFindings_bn(C);
    EnterFinding_bn(C, 0);
    const std::vector<float> a0 = ApiBel(A);
    // One payload for each of the two finding sets; the retraction between them asked for no
    // beliefs and so stored nothing.
    ASSERT_EQ(Cached(net)->payloads.size(), 2u);
    // Taken before the repeated round, so that any propagation in that round would show as a
    // higher count.
    const int64_t computed = Cached(net)->stats.infers_computed;
    RetractNodeFindings_bn(C);
    EnterFinding_bn(C, 1);
    // Exact equality is right here because stored floats come back unchanged; the propagated
    // comparison further down allows a tolerance.
    EXPECT_EQ(ApiBel(A), a1);
    EXPECT_EQ(ApiBel(B), b1);
    EXPECT_EQ(net->probFindings, pf1);
    EXPECT_EQ(A->beliefsValid, 1);   // from the cache
    EXPECT_EQ(Cached(net)->stats.infers_computed, computed);
    EXPECT_GE(Cached(net)->stats.payload_present, 1);
    // The same beliefs as a propagation with the cache off.
    EXPECT_STREQ(ControlNetCaching_bn(net, "off", nullptr, nullptr), "on");
    RetractNodeFindings_bn(C);
    EnterFinding_bn(C, 1);
    EXPECT_VEC_NEAR(ApiBel(A), std::vector<double>(a1.begin(), a1.end()), 1e-7);
    // 2 marks beliefs that were propagated, against the 1 seen above for recovered ones.
    EXPECT_EQ(A->beliefsValid, 2);
    // Had both findings given the same beliefs, the equality checks above could not tell a right
    // entry from a wrong one.
    EXPECT_NE(a0, a1);
    EXPECT_EQ(TakeError(), 0);
}

// Findings seen before are answered from the cache; the probability of the
// findings (and the net's results) read then are the stored ones, not a
// failure.  B -> A with P(B=0) = 0.41.
TEST_F(InferTest, ResultsRestoredFromTheCacheAreAnswers) {
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* a = Node("A", 2);
    Link(b, a);
    CPT(b, {0.41f, 0.59f});
    CPT(a, {0.3f, 0.7f, 0.8f, 0.2f});
    net->autoupdate = false;
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    // P(A=0) sums over B: 0.123 + 0.472 = 0.595. The posterior of B=0 given A=0 is then 0.123 /
    // 0.595, about 0.207.
    const double pa0 = 0.41 * 0.3 + 0.59 * 0.8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EnterFinding_bn(b, 0);
        // Asked first, before any belief.
        EXPECT_NEAR(FindingsProbability_bn(net), 0.41, 1e-7);
        EXPECT_NEAR(GetFindingsProbab_bn(net), 0.41, 1e-7);
        EXPECT_NEAR(GetNodeBeliefs_bn(a)[0], 0.3, 1e-7);
        EXPECT_NEAR(FindingsProbability_bn(net), 0.41, 1e-7);
        // The net has no utility nodes, so the expected utility is the undefined value, also after
        // a recovery.
        EXPECT_EQ(GetNetExpectedUtility_bn(net), GetUndefDbl_hv());
        RetractNodeFindings_bn(b);
        EnterFinding_bn(a, 0);
        EXPECT_NEAR(GetNodeBeliefs_bn(b)[0], 0.41 * 0.3 / pa0, 1e-6);
        EXPECT_NEAR(GetFindingsProbab_bn(net), pa0, 1e-6);
        RetractNodeFindings_bn(a);
        // With nothing entered the probability is exactly 1; the value of the retracted finding
        // must not linger.
        EXPECT_EQ(GetFindingsProbab_bn(net), 1);
        EXPECT_EQ(LastErrorNumber(), 0) << Mesg(LastError());
    }
    EXPECT_GE(static_cast<BeliefCache_bn*>(net->beliefCache)->stats.payload_present, 2);
}

// Calls the store and recover functions directly, since their return codes tell which condition
// turned them away. Each condition is lifted before the next is set, so that one code does not
// hide another.
TEST_F(CacheTest, CasesThatNeverTouchTheCache) {
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    // A likelihood finding anywhere.
    const float like[2] = {0.3f, 1.0f};
    EnterNodeLikelihood2_bn(C, like, 2);
    (void)ApiBel(A);
    EXPECT_EQ(StoreBeliefsInCache(*net), -5);
    EXPECT_EQ(RecoverCachedBeliefs(*net), -5);
    EXPECT_TRUE(Cached(net)->payloads.empty());
    RetractNodeFindings_bn(C);
    // Storing off, recalling off.
    ControlNetCaching_bn(net, "set_storing", "off", nullptr);
    (void)ApiBel(A);
    // The beliefs were just propagated and the likelihood is gone, so the switched-off storing is
    // the only reason left to refuse.
    EXPECT_EQ(StoreBeliefsInCache(*net), -6);
    ControlNetCaching_bn(net, "set_recalling", "off", nullptr);
    EXPECT_EQ(RecoverCachedBeliefs(*net), -6);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    // The empty finding set was propagated while storing was off, so it is not in the cache yet:
    // the first call stores it and gives 0, the second finds it there and gives 1.
    EXPECT_EQ(StoreBeliefsInCache(*net), 0);
    EXPECT_EQ(StoreBeliefsInCache(*net), 1);
    // A decision net.
    B->kind = DECISION_NODE;
    // The kind was written straight into the node, so the net's own record of being a decision net
    // has to be worked out again, here and after the change back.
    net->updateWhetherDecnNet();
    EXPECT_EQ(RecoverCachedBeliefs(*net), -4);
    B->kind = NATURE_NODE;
    net->updateWhetherDecnNet();
    // Recovers the entry for the empty finding set that was stored above; the -4 refusal did not
    // remove it.
    EXPECT_EQ(RecoverCachedBeliefs(*net), 0);
    // No cache.
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    EXPECT_EQ(StoreBeliefsInCache(*net), -1);
    EXPECT_EQ(RecoverCachedBeliefs(*net), -1);
    EXPECT_EQ(TakeError(), 0);
}

// Uses independent two-state nodes with even odds, so n findings have probability 2 to the power
// -n. Twelve are stored and a thirteenth is not.
TEST_F(CacheTest, ThirteenFindingsAreNotStored) {
    Bnet_bn* wide = new Bnet_bn("Wide", env);
    // Without automatic updating the findings are entered with no propagation in between, so only
    // the full set of twelve leaves a payload.
    wide->autoupdate = false;
    BndList_bn nodes;
    for (int i = 0; i < 13; ++i) {
        Bnode_bn* nd = wide->newNode("W", 2);
        nd->kind = NATURE_NODE;
        float* t = new float[2]{0.5f, 0.5f};
        nd->rel.setProbsTable(t, true);
        nodes.add(nd);
    }
    // The kinds were set directly on the nodes, so the net's node lists are brought up to date
    // before compiling.
    wide->updateNodelists_();
    ASSERT_EQ(CompileNetCliq(wide, false, false, false, false), nullptr);
    ControlNetCaching_bn(wide, "on", nullptr, nullptr);
    for (int i = 0; i < 12; ++i) EnterFinding_bn(nodes[i], 0);
    EXPECT_NEAR(NetFindingsProb(*wide), 1.0 / 4096, 1e-9);
    EXPECT_EQ(Cached(wide)->payloads.size(), 1u);
    EnterFinding_bn(nodes[12], 0);
    EXPECT_NEAR(NetFindingsProb(*wide), 1.0 / 8192, 1e-9);
    // 2^-13 is above the floor of 1e-6: the count alone refuses.
    EXPECT_EQ(StoreBeliefsInCache(*wide), -10);
    EXPECT_EQ(Cached(wide)->payloads.size(), 1u);
    delete wide;
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(CacheTest, AFindingOutsideTheObservableNodesDropsTheCache) {
    nodelist_bn* obs = ApiList({A});
    // Given before the cache exists; the cache that the next command makes builds its key from A
    // alone.
    ControlNetCaching_bn(net, "set_obsvervable_nodes", nullptr, obs);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    ASSERT_NE(net->beliefCache, nullptr);
    EXPECT_EQ(Cached(net)->words, 1);
    EnterFinding_bn(A, 0);
    EXPECT_NE(net->beliefCache, nullptr);
    // The key has no field for C, so entries with and without this finding would share a key. The
    // whole cache goes instead.
    EnterFinding_bn(C, 0);
    EXPECT_EQ(net->beliefCache, nullptr);
    // A cache made while such a finding stands never stores under a key
    // that leaves it out.
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    (void)ApiBel(B);
    EXPECT_EQ(StoreBeliefsInCache(*net), -5);
    // The same list again keeps the cache; another list drops it.
    ControlNetCaching_bn(net, "set_obsvervable_nodes", nullptr, obs);
    EXPECT_NE(net->beliefCache, nullptr);
    ControlNetCaching_bn(net, "set_obsvervable_nodes", nullptr, ApiList({A, B}));
    EXPECT_EQ(net->beliefCache, nullptr);
    EXPECT_EQ(TakeError(), 0);
}

// A payload of this net takes 16 bytes plus 4 for each of its 6 beliefs, 40 in all, twice the
// limit set here.
TEST_F(CacheTest, ASizeLimitBelowOnePayloadStoresNothing) {
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    ControlNetCaching_bn(net, "set_max_cache_size", "20", nullptr);
    EXPECT_EQ(Cached(net)->sizeLimit, 20);
    // The third round repeats the first, so an entry kept against the limit would turn up as a hit
    // instead of the -2 of a miss.
    for (int s : {0, 1, 0}) {
        RetractNodeFindings_bn(C);
        EnterFinding_bn(C, s);
        (void)ApiBel(A);
        EXPECT_EQ(RecoverCachedBeliefs(*net), -2);
    }
    EXPECT_TRUE(Cached(net)->payloads.empty());
    EXPECT_EQ(Cached(net)->totalSize, 0);
    EXPECT_EQ(TakeError(), 0);
}

// Both modes would build the same key for C=1, so entries must not outlive a change of mode. The
// cache is dropped on each switch, and in max-marginal mode storing and recovering are refused
// with -3.
TEST_F(CacheTest, MaxMarginalsAreNeverServedAsBeliefsNorTheReverse) {
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    EnterFinding_bn(C, 1);
    const std::vector<float> sum = ApiBel(A);
    ASSERT_EQ(Cached(net)->payloads.size(), 1u);
    ASSERT_EQ(net->setMPEMode(true, NO_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->beliefCache, nullptr);   // switching drops it
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    const std::vector<float> mpe = ApiBel(A);
    // Shows that the two modes really differ for this finding, so that a mix-up could be noticed.
    EXPECT_NE(mpe, sum);
    EXPECT_TRUE(Cached(net)->payloads.empty());
    EXPECT_EQ(StoreBeliefsInCache(*net), -3);
    EXPECT_EQ(RecoverCachedBeliefs(*net), -3);
    ASSERT_EQ(net->setMPEMode(false, NO_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->beliefCache, nullptr);
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    EXPECT_VEC_NEAR(ApiBel(A), std::vector<double>(sum.begin(), sum.end()), 1e-7);
    EXPECT_EQ(TakeError(), 0);
}

struct CommandCase {
    const char* command;
    const char* value;
    // Whether a cache is made before the command; the same must hold after it, since no command in
    // the table makes or drops one.
    bool withCache;
    const char* answer;
    // The number of the error reported, or 0 for none.
    int error;
    // The whole message expected, or null where its text is not compared in full.
    const char* message;
};

// Each command's answer and report; one the cache refuses gives "error".
TEST_F(CacheTest, Commands) {
    const CommandCase cases[] = {
        {"set_storing", "maybe", true, "error", -3749, "unknown value 'maybe' for 'set_storing' command"},
        {"set_recalling", "", true, "error", -3750, "unknown value '' for 'set_recalling' command"},
        {"set_max_cache_size", "lots", true, "error", -3751, nullptr},
        {"flush", nullptr, true, "error", -3752, "unknown cache command 'flush'"},
        {"On", nullptr, true, "error", -3752, "unknown cache command 'On'"},
        {nullptr, nullptr, true, "error", -3752, "unknown cache command ''"},
        {"prune", nullptr, true, "", 0, nullptr},
        {"report", nullptr, false, "Net does not have a cache.", 0, nullptr},
        {"off", nullptr, false, "off", 0, nullptr},
        {"set_data_file_path", "/tmp/x", false, "error", -5791,
         "cache command 'set_data_file_path' needs a cache, but there is none"},
        {"set_entries_file_path", "/tmp/x", false, "error", -5791, nullptr},
        {"set_obsvervable_nodes", nullptr, true, "error", -5791,
         "cache command 'set_obsvervable_nodes' needs a node list, but there is none"},
        {"set_output_nodes", nullptr, true, "error", -5791, nullptr},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "NULL");
        // Deleting first gives each case a cache with default settings or none, whatever the case
        // before it did.
        ControlNetCaching_bn(net, "delete", nullptr, nullptr);
        if (c.withCache) ControlNetCaching_bn(net, "on", nullptr, nullptr);
        // With no cache this stops at the first operand and does not read through the null
        // pointer.
        const bool storing = c.withCache && Cached(net)->storing;
        EXPECT_STREQ(ControlNetCaching_bn(net, c.command, c.value, nullptr), c.answer);
        rept_hv* r = LastError();
        EXPECT_EQ(r ? r->number : 0, c.error);
        if (c.message) {
            EXPECT_EQ(Mesg(r), c.message);
        }
        if (c.error == -3751) {
            EXPECT_EQ(Mesg(r).rfind("Error with argument 'val': ", 0), 0u) << Mesg(r);
        }
        // Clears this case's error so that the next one sees only its own.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(net->beliefCache != nullptr, c.withCache);
        if (c.withCache) {
            EXPECT_EQ(Cached(net)->storing, storing);
            // The default limit, which a refused size such as 'lots' must leave in place.
            EXPECT_EQ(Cached(net)->sizeLimit, 200000000);
        }
    }
    // The on/off answers give the state before.
    ControlNetCaching_bn(net, "delete", nullptr, nullptr);
    EXPECT_STREQ(ControlNetCaching_bn(net, "on", nullptr, nullptr), "off");
    EXPECT_STREQ(ControlNetCaching_bn(net, "on", nullptr, nullptr), "on");
    EXPECT_STREQ(ControlNetCaching_bn(net, "off", nullptr, nullptr), "on");
    EXPECT_FALSE(Cached(net)->storing);
    EXPECT_FALSE(Cached(net)->recalling);
    EXPECT_STREQ(ControlNetCaching_bn(net, "off", nullptr, nullptr), "off");
    ControlNetCaching_bn(net, "set_data_file_path", "/tmp/p", nullptr);
    EXPECT_EQ(Cached(net)->payloadPath, "/tmp/p");
    // Setting one path leaves the other at its default.
    EXPECT_EQ(Cached(net)->entriesPath, ".cache_entries");
    ControlNetCaching_bn(net, "set_max_cache_size", "1e3", nullptr);
    // The size is read as a number with an exponent, so '1e3' means 1000.
    EXPECT_EQ(Cached(net)->sizeLimit, 1000);
    // The report of a cache.
    ControlNetCaching_bn(net, "on", nullptr, nullptr);
    EnterFinding_bn(C, 0);
    (void)ApiBel(A);
    const std::string report = ControlNetCaching_bn(net, "report", nullptr, nullptr);
    EXPECT_NE(report.find("requests_for_cache = "), std::string::npos) << report;
    EXPECT_NE(report.find("num_entries = 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("num_recalls*num_entries_with =  0\n"), std::string::npos) << report;
    // Texts that arrive in UTF-16 are collapsed; a damaged net is refused.
    const char wide[] = "\xFF\xFE" "o\0f\0f\0\0";
    // The text starts with the little-endian byte order mark and ends in a two-byte zero, made of
    // the last written zero and the literal's own. Caching was on, so 'off' answers 'on'.
    EXPECT_STREQ(ControlNetCaching_bn(net, wide, nullptr, nullptr), "on");
    EXPECT_STREQ(ControlNetCaching_bn(nullptr, "on", nullptr, nullptr), "error");
    EXPECT_EQ(TakeError(), -5104);
}

// With the setting in force 'on' answers 'off', makes no cache and prints a notice, which is
// captured from the console output.
TEST_F(CacheTest, TheSettingsFileCanInhibitCaching) {
    AddProgramSetting("Inhibit_inference_caching", "yes", nullptr);
    env->consoleOutputMode = 1;
    StartOutput();
    EXPECT_STREQ(ControlNetCaching_bn(net, "on", nullptr, nullptr), "off");
    const std::string out = Output();
    // The setting names no net, so it is put back here and not left standing for later tests.
    AddProgramSetting("Inhibit_inference_caching", "no", nullptr);
    EXPECT_EQ(net->beliefCache, nullptr);
    EXPECT_NE(out.find("\nInference caching turned off due to Settings file.\n"), std::string::npos) << out;
}

}  // namespace
