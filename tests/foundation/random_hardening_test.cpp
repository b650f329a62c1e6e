// Generator handles the host no longer owns (deleted, freed by a net, or
// never made by the library) are refused at every checking level without
// being read or freed, and saved states that cannot drive a generator are
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/library_fixture.h"
#include "foundation/random.h"
#include "model/bnet.h"

namespace {

class RandomHandleTest : public StartedLibraryTest {
protected:
    // The number of the latest error, then an empty list again.
    int TakeError() {
        int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    // Every function that takes a generator refuses `g` with -5189 and
    // leaves the net's generator alone.
    void ExpectRefusedEverywhere(randgen_hv* g, Bnet_bn* net, int level) {
        DeleteRandomGen_hv(g);
        EXPECT_EQ(TakeError(), -5189) << "delete, level " << level;
        EXPECT_TRUE(GenerateRandomNumbers_hv(g, nullptr, 1, nullptr) == GetUndefDbl_hv()) << "level " << level;
        EXPECT_EQ(TakeError(), -5189) << "generate, level " << level;
        EXPECT_STREQ(GetRandomGenState_hv(g, nullptr), "error") << "level " << level;
        EXPECT_EQ(TakeError(), -5189) << "state, level " << level;
        RandGen_hv* before = net->randGen;
        SetNetRandomGen_bn(reinterpret_cast<net_bn*>(net), g, 0);
        EXPECT_EQ(TakeError(), -5189) << "net, level " << level;
        EXPECT_EQ(net->randGen, before) << "level " << level;
    }
};

TEST_F(RandomHandleTest, DeletedGeneratorIsRefusedAtEveryLevel) {
    Bnet_bn* net = new Bnet_bn("n", env);
    for (int level = 1; level <= 4; ++level) {
        SetAPICheckLevel_hv(level);
        randgen_hv* g = NewRandomGenerator_hv("1", env, nullptr);
        ASSERT_NE(g, nullptr);
        DeleteRandomGen_hv(g);
        EXPECT_EQ(TakeError(), 0);
        ExpectRefusedEverywhere(g, net, level);
    }
    SetAPICheckLevel_hv(3);
    EXPECT_EQ(CloseBnetAndFree(net), 0);
}

TEST_F(RandomHandleTest, ForeignHandleIsNeitherReadAsAGeneratorNorFreed) {
    Bnet_bn* net = new Bnet_bn("n", env);
    // Stack memory that even carries a generator's tag where a generator has one.
    alignas(16) unsigned char junk[sizeof(RandGen_hv)];
    std::memset(junk, 0xAB, sizeof junk);
    uint16_t tag = RandGenTag_hv;
    std::memcpy(junk, &tag, sizeof tag);
    randgen_hv* g = reinterpret_cast<randgen_hv*>(junk);
    for (int level = 1; level <= 4; ++level) {
        SetAPICheckLevel_hv(level);
        ExpectRefusedEverywhere(g, net, level);
    }
    SetAPICheckLevel_hv(3);
    EXPECT_EQ(CloseBnetAndFree(net), 0);
}

TEST_F(RandomHandleTest, GeneratorFreedByItsNetIsRefused) {
    Bnet_bn* net = new Bnet_bn("n", env);
    net_bn* hnet = reinterpret_cast<net_bn*>(net);
    randgen_hv* owned = NewRandomGenerator_hv("1", env, nullptr);
    randgen_hv* kept = NewRandomGenerator_hv("2", env, nullptr);
    SetNetRandomGen_bn(hnet, owned, 1);
    SetNetRandomGen_bn(hnet, kept, 0);   // the net frees the generator it owned
    EXPECT_EQ(TakeError(), 0);
    DeleteRandomGen_hv(owned);
    EXPECT_EQ(TakeError(), -5189);
    // The generators still alive keep working.
    double x = GenerateRandomNumbers_hv(kept, nullptr, 1, nullptr);
    EXPECT_TRUE(x >= 0 && x < 1);
    EXPECT_EQ(CloseBnetAndFree(net), 0);
    DeleteRandomGen_hv(kept);
    EXPECT_EQ(TakeError(), 0);
}

// A generator a net or learner draws from is held by it: the host can't
// delete it under them, and one object's private generator is nobody else's.
// (Each refused step used to leave a freed generator drawn from, or freed twice.)
TEST_F(RandomHandleTest, GeneratorHeldByANetOrLearnerIsNotFreedUnderIt) {
    net_bn* a = NewNet_bn("a", env);
    net_bn* b = NewNet_bn("b", env);
    learner_bn* learner = NewLearner_bn(3, nullptr, env);
    ASSERT_TRUE(a && b && learner);
    randgen_hv* shared = NewRandomGenerator_hv("1", env, nullptr);
    randgen_hv* owned = NewRandomGenerator_hv("2", env, nullptr);
    SetNetRandomGen_bn(a, shared, 0);
    SetLearnerRandomGen_bn(learner, shared, 0);
    SetNetRandomGen_bn(b, owned, 1);
    ASSERT_EQ(TakeError(), 0);
    Bnet_bn* na = reinterpret_cast<Bnet_bn*>(a);
    Bnet_bn* nb = reinterpret_cast<Bnet_bn*>(b);
    struct Step {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"delete a shared generator", [&] { DeleteRandomGen_hv(shared); }},
        {"delete a net's private generator", [&] { DeleteRandomGen_hv(owned); }},
        {"a second net takes a private generator", [&] { SetNetRandomGen_bn(a, owned, 0); }},
        {"a learner takes a private generator", [&] { SetLearnerRandomGen_bn(learner, owned, 1); }},
        {"a shared generator made private", [&] { SetNetRandomGen_bn(b, shared, 1); }},
        {"a net makes its shared generator private", [&] { SetNetRandomGen_bn(a, shared, 1); }},
    };
    for (const Step& s : refused) {
        s.call();
        EXPECT_EQ(TakeError(), -5993) << s.what;
        EXPECT_EQ(na->randGen, reinterpret_cast<RandGen_hv*>(shared)) << s.what;
        EXPECT_EQ(nb->randGen, reinterpret_cast<RandGen_hv*>(owned)) << s.what;
        EXPECT_TRUE(nb->ownsRand && !na->ownsRand) << s.what;
    }
    // Both generators still draw.
    double x = GenerateRandomNumbers_hv(shared, nullptr, 1, nullptr) + GenerateRandomNumbers_hv(owned, nullptr, 1, nullptr);
    EXPECT_TRUE(x >= 0 && x < 2);
    // Let go by every holder, the shared one may be deleted; the private one
    // goes with its net.
    SetNetRandomGen_bn(b, owned, 0);   // no longer private: the net only draws from it
    SetNetRandomGen_bn(b, owned, 1);   // and private again
    EXPECT_EQ(TakeError(), 0);
    DeleteLearner_bn(learner);
    DeleteNet_bn(a);
    DeleteNet_bn(b);
    EXPECT_EQ(TakeError(), 0);
    DeleteRandomGen_hv(owned);
    EXPECT_EQ(TakeError(), -5189);
    DeleteRandomGen_hv(shared);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(RandomHandleTest, SavedStateMustBeAbleToDriveAGenerator) {
    const std::string head = "RandomState 02 /";
    const std::string zeros(256, '0');
    struct Case {
        std::string state;
        int error;   // 0: accepted
    } cases[] = {
        {head + zeros + "0", -3843},
        {head + zeros + "f", -3843},                           // the index alone is not state
        {head + zeros.substr(0, 255) + "1" + "0", 0},          // one set bit is enough
        {head + "1" + zeros.substr(1) + "7", 0},
    };
    for (const Case& c : cases) {
        randgen_hv* g = NewRandomGenerator_hv(c.state.c_str(), env, nullptr);
        EXPECT_EQ(g != nullptr, c.error == 0) << c.state;
        int number = LastErrorNumber();
        EXPECT_EQ(number, c.error) << c.state;
        if (c.error) {
            EXPECT_EQ(LastErrorMesg(), "the random state descriptor is corrupted or in an unknown format");
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (!g) continue;
        // A generator made from a state with a set bit does not stick at 0.
        double sum = 0;
        for (int i = 0; i < 64; ++i) sum += GenerateRandomNumbers_hv(g, nullptr, 1, nullptr);
        EXPECT_GT(sum, 0) << c.state;
        DeleteRandomGen_hv(g);
    }
}

}  // namespace
