// The environment: creation, the staged start-up and close, and the frames of
// their entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "model/bnet.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

class EnvTest : public ::testing::Test {
protected:
    char mesg[600] = {0};
    void SetUp() override { CloseLibrary(); }
    void TearDown() override {
        EnvHookObserver_hv = nullptr;
        CloseLibrary();
    }
    environ_hv* StartedEnv() {
        environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        EXPECT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
        return env;
    }
};

TEST_F(EnvTest, CreatingTwiceGivesTheSameUnchangedEnvironment) {
    environ_hv* a = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    ASSERT_EQ(a, &MainEnv);
    EXPECT_EQ(CurEnv_hv, a);
    EXPECT_EQ(a->stage, ENV_CREATED);
    EXPECT_EQ(a->tag, ENVIRON_TAG_hv);
    EXPECT_STREQ(a->languageName, "C");
    EXPECT_EQ(a->clientType, 1);
    a->userData = this;
    environ_hv* b = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->userData, this);
    EXPECT_EQ(b->stage, ENV_CREATED);
}

TEST_F(EnvTest, StartUpWritesTheBannerAndSetsTheSwitches) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
    std::string text = mesg;
    EXPECT_TRUE(StartsWith(text, "Jovira 6.07 Linux (AFCl64),")) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_EQ(env->stage, ENV_READY);
    EXPECT_EQ(env->userInputMode, 0);
    EXPECT_EQ(env->consoleOutputMode, 0);
    EXPECT_EQ(env->messageOutputMode, 1);
    EXPECT_EQ(env->HasGUI, 0);
    EXPECT_EQ(NumEnvs_hv, 1);
    EXPECT_EQ(AllEnvs_hv[0], env);

    EXPECT_EQ(InitJovira2_bn(env, mesg), 0);
    EXPECT_STREQ(mesg, "Jovira environment is already initialized");
    EXPECT_EQ(NumEnvs_hv, 1);
}

TEST_F(EnvTest, SwitchesTheHostSetBeforeStartUpAreKept) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    env->userInputMode = 1;
    env->consoleOutputMode = 1;
    ASSERT_EQ(InitJovira2_bn(env, nullptr), 0);
    EXPECT_EQ(env->userInputMode, 1);
    EXPECT_EQ(env->consoleOutputMode, 1);
}

TEST_F(EnvTest, VersionQuery) {
    const char* version = nullptr;
    environ_hv* env = StartedEnv();
    EXPECT_EQ(GetJoviraVersion_bn(env, &version), 607);
    EXPECT_STREQ(version, "6.07 Linux, Jovira (AFCl64)");
    EXPECT_EQ(version, env->versionText);
    EXPECT_EQ(GetJoviraVersion_bn(nullptr, nullptr), 607);

    // No environment at all: still 607, the output untouched.
    CloseLibrary();
    const char* untouched = "x";
    EXPECT_EQ(GetJoviraVersion_bn(nullptr, &untouched), 607);
    EXPECT_STREQ(untouched, "x");
}

// A second close is a call after the close: it fails with the shared
// emergency report, as every call then does, and harms nothing.
TEST_F(EnvTest, CloseLeavesAndASecondCloseIsRefusedHarmlessly) {
    environ_hv* env = StartedEnv();
    EXPECT_EQ(CloseJovira_bn(env, mesg), 0);
    EXPECT_STREQ(mesg, "Leaving Jovira.\n");
    EXPECT_EQ(env->stage, ENV_CLOSED);
    EXPECT_EQ(CurEnv_hv, nullptr);
    EXPECT_EQ(NumEnvs_hv, 0);
    while (report_hv* r = GetError_hv(nullptr, ERROR_ERR, nullptr)) ClearError_hv(r);

    for (char* buffer : {(char*)mesg, (char*)nullptr}) {
        EXPECT_EQ(CloseJovira_bn(env, buffer), -1);
        report_hv* r = GetError_hv(nullptr, ERROR_ERR, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ErrorNumber_hv(r), 5101);
        EXPECT_NE(std::string(ErrorMessage_hv(r)).find("closed already"), std::string::npos) << ErrorMessage_hv(r);
        ClearError_hv(r);
    }
    EXPECT_STREQ(mesg, "Jovira is closed already");
    EXPECT_EQ(env->stage, ENV_CLOSED);

    // Starting the closed object without making it again is refused.
    EXPECT_EQ(InitJovira2_bn(env, mesg), -1);
    EXPECT_NE(std::string(mesg).find("(which was closed)"), std::string::npos) << mesg;

    // After a new NewJoviraEnviron_hv the same object starts again.
    ASSERT_EQ(NewJoviraEnviron_hv(nullptr, nullptr, nullptr), env);
    EXPECT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
}

// After the close a failing vector getter still hands back the shared
// vector of zeros the header promises (a host reads it as it would a
// node's vector), its count -1, and leaves the emergency report.
TEST_F(EnvTest, VectorGettersAfterTheCloseGiveTheSharedZeros) {
    environ_hv* env = StartedEnv();
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0);
    struct Getter {
        const char* name;
        const float* (*call)(int* count);
    } getters[] = {
        {"GetNodeBeliefs_bn", [](int*) { return GetNodeBeliefs_bn(nullptr); }},
        {"GetNodeBeliefs2_bn", [](int* n) { return GetNodeBeliefs2_bn(nullptr, n); }},
        {"GetNodeExpectedUtils_bn", [](int*) { return GetNodeExpectedUtils_bn(nullptr); }},
        {"GetNodeExpectedUtils2_bn", [](int* n) { return GetNodeExpectedUtils2_bn(nullptr, n); }},
        {"GetNodeLikelihood_bn", [](int*) { return GetNodeLikelihood_bn(nullptr); }},
        {"GetNodeLikelihood2_bn", [](int* n) { return GetNodeLikelihood2_bn(nullptr, n); }},
    };
    for (const Getter& g : getters) {
        int count = 7;
        const float* v = g.call(&count);
        ASSERT_NE(v, nullptr) << g.name;
        for (int i = 0; i < 200; ++i) ASSERT_EQ(v[i], 0.0f) << g.name << " entry " << i;
        if (std::string(g.name).find('2') != std::string::npos) {
            EXPECT_EQ(count, -1) << g.name;
        }
        report_hv* r = GetError_hv(nullptr, ERROR_ERR, nullptr);
        EXPECT_NE(r, nullptr) << g.name;
        if (r) ClearError_hv(r);
    }
}

// The failure vector handed out before the close for a node of more states
// than the shared vector holds (a longer vector of zeros) stays valid after
// the close too, as the header says of the failure vector: a host may read
// it then as it would any failure vector.
TEST_F(EnvTest, ALongFailureVectorOutlivesTheClose) {
    environ_hv* env = StartedEnv();
    net_bn* net = NewNet_bn("Long", env);
    node_bn* node = NewNode_bn("Many", BelvecXXXLen_hv + 100, net);
    ASSERT_NE(node, nullptr);
    int count = 7;
    const float* v = GetNodeExpectedUtils2_bn(node, &count);   // a nature node: refused
    ASSERT_NE(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(count, -1);
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0) << mesg;
    for (int i = 0; i < BelvecXXXLen_hv + 100; ++i) ASSERT_EQ(v[i], 0.0f) << "entry " << i;
}

// The number of the error a call left (in the running environment's list,
// or the shared emergency report when there is none), cleared; 0 without.
int TakeEmergency() {
    report_hv* r = CurEnv_hv ? GetError_hv(CurEnv_hv, ERROR_ERR, nullptr) : nullptr;
    if (!r) r = GetError_hv(nullptr, ERROR_ERR, nullptr);
    const int n = r ? ErrorNumber_hv(r) : 0;
    if (r) ClearError_hv(r);
    return n;
}

// Each refusal also leaves the report -5527 (the shared emergency report,
// with no environment running), so that a host polling errors hears of it.
TEST_F(EnvTest, EntryPointsWithoutAnEnvironment) {
    EXPECT_EQ(CloseJovira_bn(nullptr, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to close Jovira with a NULL environment");
    EXPECT_EQ(TakeEmergency(), 5527);
    // The refused close left no running-function record behind, so the next
    // exported call on this thread runs normally.
    EXPECT_EQ(CurrentAPIFuncName, nullptr);

    EXPECT_EQ(InitJovira2_bn(nullptr, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to start Jovira with a NULL environment");
    EXPECT_EQ(TakeEmergency(), 5527);

    EXPECT_EQ(InitJovira_bn(nullptr, mesg), -1);
    EXPECT_STREQ(mesg, "NULL passed for address of environment variable");
    EXPECT_EQ(TakeEmergency(), 5527);

    EXPECT_EQ(CloseJovira_bn(nullptr, nullptr), -1);   // a NULL buffer is fine
    EXPECT_EQ(TakeEmergency(), 5527);

    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(InitJovira_bn(&env, mesg), 0) << mesg;
}

TEST_F(EnvTest, DamagedEnvironmentIsRefused) {
    environ_hv* env = StartedEnv();
    Enviro_hv fake;    // still tagged as under construction
    EXPECT_EQ(InitJovira2_bn(&fake, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to start Jovira with the wrong type of environment (or a damaged one)");
    EXPECT_EQ(TakeEmergency(), 5527);
    EXPECT_EQ(CloseJovira_bn(&fake, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to close Jovira with the wrong type of environment (or a damaged one)");
    EXPECT_EQ(TakeEmergency(), 5527);
    // Another object of the library passed as the environment.
    net_bn* net = NewNet_bn("NotAnEnv", env);
    EXPECT_EQ(InitJovira2_bn((environ_hv*)(void*)net, mesg), -1);
    EXPECT_EQ(TakeEmergency(), 5527);
    environ_hv* wrong = (environ_hv*)(void*)net;
    EXPECT_EQ(InitJovira_bn(&wrong, mesg), -1);
    EXPECT_EQ(TakeEmergency(), 5527);
    EXPECT_EQ(CloseJovira_bn((environ_hv*)(void*)net, mesg), -1);
    EXPECT_EQ(TakeEmergency(), 5527);
    DeleteNet_bn(net);
    EXPECT_EQ(env->stage, ENV_READY);
}

TEST_F(EnvTest, CreationArgumentFaults) {
    environ_hv* env = StartedEnv();

    EXPECT_EQ(NewJoviraEnviron_hv(nullptr, env, nullptr), nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -5616);
    EXPECT_STREQ(env->failureText, "");

    // With a location, the call only checks its environment argument.
    EXPECT_EQ(NewJoviraEnviron_hv(nullptr, env, "here"), nullptr);
    EXPECT_STREQ(env->failureText, "");

    EXPECT_EQ(NewJoviraEnviron_hv(nullptr, nullptr, "here"), nullptr);
    EXPECT_EQ(LatestNumber(NOTICE_ERR), -5617);
    EXPECT_TRUE(StartsWith(env->failureText, "Error -5617: ")) << env->failureText;

    // A failed creation is reported by the next start-up.
    std::string failure = env->failureText;
    EXPECT_EQ(InitJovira2_bn(env, mesg), -1);
    EXPECT_EQ(failure, mesg);

    // The failure text lasts until the environment is made again.
    CloseLibrary();
    NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    EXPECT_STREQ(MainEnv.failureText, "");
}

TEST_F(EnvTest, CreationWithLocationNeedsAReadyCurrentEnvironment) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    EXPECT_EQ(NewJoviraEnviron_hv(nullptr, env, "here"), nullptr);
    EXPECT_TRUE(StartsWith(env->failureText, "Error -5101: NewJoviraEnviron_hv: ")) << env->failureText;
}

// A location with the running environment: no environment elsewhere is
// reached, and the NULL comes with error -2195; the running one stays good.
TEST_F(EnvTest, CreationWithALocationIsRefusedWithAnError) {
    environ_hv* env = StartedEnv();
    for (const char* locn : {"here", "", "\xFF\xFE\0\0"}) {
        EXPECT_EQ(NewJoviraEnviron_hv(nullptr, env, locn), nullptr);
        EXPECT_EQ(LatestNumber(ERROR_ERR), -2195);
        ClearErrors_hv(env, XXX_ERR);
    }
    EXPECT_STREQ(env->failureText, "");
    EXPECT_EQ(env->stage, ENV_READY);
}

TEST_F(EnvTest, SecondCallOnTheSameThreadIsRefused) {
    environ_hv* env = StartedEnv();
    CurrentAPIFuncName = "Outer_bn";
    EXPECT_EQ(InitJovira2_bn(env, mesg), -1);
    EXPECT_EQ(CurrentAPIFuncName, std::string("Outer_bn")) << "the outer call's record stays";
    EXPECT_EQ(CloseJovira_bn(env, mesg), -2);
    EXPECT_TRUE(StartsWith(mesg, "Error ")) << mesg;
    EXPECT_EQ(CurrentAPIFuncName, std::string("Outer_bn"));
    CurrentAPIFuncName = nullptr;
    EXPECT_EQ(env->stage, ENV_READY);
    EXPECT_NE(GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -5114), nullptr);
}

// ---- Order of the hooks ----------------------------------------------------------

std::vector<std::string>* Recorded = nullptr;
void RecordHook(const char* name) {
    if (Recorded) Recorded->push_back(name);
}

const std::vector<std::string> StartUpOrder = {
    "InitTyped_hv()", "InitGlobals_hv(true, 1)", "InitCommand_hv()",
    "InitFace_fc_hv(true, 1, env, mp)", "Check_Machine_Sufficient_fc_hv(env, mp)",
    "InitGlobals_hv(true, 2)", "InitFunctions_hv(true)", "InitError_hv(true, 1, env)",
    "InitUtils_hv(true, env)", "InitFile_hv(true, env)", "InitStream_hv(true, 1, env)",
    "InitScripter(true, env)", "InitFace_fc_hv(true, 2, env, mp)", "InitPrint(true, 1, env)",
    "InitParser_hv(true)", "InitRandom_hv(true, env)", "InitMeasureUnits_hv(true)",
    "InitVariable_bn(true)", "InitEquation_hv(true)", "ReadProgramSettings_hv()",
    "InitError_hv(true, 2, env)", "InitPrint(true, 2, env)", "FillTypeRegistry_hv()",
    "InitVNUtils_hv(true)", "InitVNPrint_hv()", "InitVNParse_hv(true)", "InitProbUtils_hv(true)",
    "InitBNode_bn(true)", "InitBNUtils_bn(true)", "InitBNFields_hv(true)", "InitPrintBN_hv()",
    "InitBNParse_hv(true)", "InitBNOps2_hv(true)", "InitNodesets(true, env)",
    "InitVnBnFace_hv(true)", "InitBnDraw()"};

// The close from stage 40, in order; the tail from stage 30 on is shared with
// closes from the lower stages.
const std::vector<std::string> CloseFrom40 = {
    "InitStream_hv(false, 2, env)", "InitNetTestBreaks_hv(false)", "InitVnBnFace_hv(false)",
    "InitNodesets(false, env)", "InitBNOps2_hv(false)", "InitBNParse_hv(false)",
    "InitBNFields_hv(false)", "InitBNUtils_bn(false)", "InitBNode_bn(false)",
    "InitVariable_bn(false)", "InitProbUtils_hv(false)", "InitClique(false)",
    "InitVNParse_hv(false)", "InitVNUtils_hv(false)", "FreeProgramSettings_hv()",
    "InitEquation_hv(false)", "InitMeasureUnits_hv(false)", "InitRandom_hv(false, env)",
    "InitParser_hv(false)", "InitPrint(false, 1, env)", "InitFace_fc_hv(false, 2, env, mesg)"};
const std::vector<std::string> CloseFrom30 = {
    "InitScripter(false, env)", "InitStream_hv(false, 1, env)", "InitFile_hv(false, env)",
    "InitUtils_hv(false, env)"};
const std::vector<std::string> CloseFrom27 = {"InitError_hv(false, 1, env)"};
const std::vector<std::string> CloseFrom25 = {"InitFunctions_hv(false)", "InitGlobals_hv(false, 2)"};
const std::vector<std::string> CloseFrom20 = {"InitFace_fc_hv(false, 1, env, mesg)"};
const std::vector<std::string> CloseFrom10 = {"InitGlobals_hv(false, 1)"};
const std::vector<std::string> CloseFrom1 = {"InitAPIChecking(false, env)", "InitMemory_hv(false)"};

std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> parts) {
    std::vector<std::string> all;
    for (const auto* p : parts) all.insert(all.end(), p->begin(), p->end());
    return all;
}

TEST_F(EnvTest, HooksRunInTheOrderOfTheStages) {
    std::vector<std::string> seen;
    Recorded = &seen;
    EnvHookObserver_hv = RecordHook;
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
    EXPECT_EQ(seen, StartUpOrder);

    seen.clear();
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0) << mesg;
    EXPECT_EQ(seen, Join({&CloseFrom40, &CloseFrom30, &CloseFrom27, &CloseFrom25, &CloseFrom20,
                          &CloseFrom10, &CloseFrom1}));
    Recorded = nullptr;
}

// An environment that stopped part-way up closes from the stage it reached.
TEST_F(EnvTest, CloseFallsThroughFromTheStageReached) {
    struct Case {
        int stage;
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {ENV_STAGE_30, Join({&CloseFrom30, &CloseFrom27, &CloseFrom25, &CloseFrom20, &CloseFrom10, &CloseFrom1})},
        {ENV_STAGE_27, Join({&CloseFrom27, &CloseFrom25, &CloseFrom20, &CloseFrom10, &CloseFrom1})},
        {ENV_STAGE_20, Join({&CloseFrom20, &CloseFrom10, &CloseFrom1})},
        {ENV_CREATED, CloseFrom1},
    };
    for (const Case& c : cases) {
        environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        env->stage = c.stage;
        std::vector<std::string> seen;
        Recorded = &seen;
        EnvHookObserver_hv = RecordHook;
        EXPECT_EQ(CloseJovira_bn(env, mesg), 0) << "from stage " << c.stage;
        EXPECT_STREQ(mesg, "Leaving Jovira.\n");
        EXPECT_EQ(seen, c.hooks) << "from stage " << c.stage;
        EXPECT_EQ(env->stage, ENV_CLOSED);
        EnvHookObserver_hv = nullptr;
        Recorded = nullptr;
    }
}

TEST_F(EnvTest, StartUpOnlyFromTheCreatedStage) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    env->stage = ENV_STAGE_27;
    EXPECT_EQ(InitJovira2_bn(env, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to initialize Jovira environment which is already partially initialized");
    env->stage = 33;
    EXPECT_EQ(CloseJovira_bn(env, mesg), -1);
    EXPECT_STREQ(mesg, "Attempt to close Jovira with an ill formed environ_hv.\n");
    env->stage = ENV_CREATED;
}

// ---- Start-up with a pending error --------------------------------------------------

void InjectErrorAtLastHook(const char* name) {
    if (!strcmp(name, "InitBnDraw()")) newerr_hv(-1234, "injected start-up fault");
}

TEST_F(EnvTest, PendingErrorFailsStartUpButLeavesItReady) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    EnvHookObserver_hv = InjectErrorAtLastHook;
    EXPECT_EQ(InitJovira2_bn(env, mesg), -1);
    EnvHookObserver_hv = nullptr;
    std::string text = mesg;
    EXPECT_TRUE(StartsWith(text, "Jovira 6.07 Linux (AFCl64),")) << text;
    size_t had = text.find("\nHad Error: injected start-up fault\n");
    EXPECT_NE(had, std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), had - 1) << "after the banner line: " << text;
    EXPECT_EQ(env->stage, ENV_READY);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(CloseJovira_bn(env, mesg), 0);
}

// ---- Nets at close ---------------------------------------------------------------------

int VetoRemoval(const void*, int event, void*, void*) {
    return event == REMOVE_EVENT ? LISTENER_VETO_bn : 0;
}

TEST_F(EnvTest, VetoingNetStopsTheClose) {
    environ_hv* env = StartedEnv();
    Bnet_bn* older = new Bnet_bn("Older", env);
    Bnet_bn* claimed = new Bnet_bn("Claimed", env);
    Bnet_bn* newer = new Bnet_bn("Newer", env);
    for (Bnet_bn* net : {older, claimed, newer}) net->exposed = true;
    claimed->addListener(VetoRemoval, this, -1);
    int vetoData = 0;
    newer->addListener(VetoRemoval, &vetoData, -1);
    newer->addListener(nullptr, &vetoData, -1);   // removed again: it may close
    QuittingProgram_hv = 1;

    EXPECT_EQ(CloseJovira_bn(env, mesg), -2);
    EXPECT_STREQ(mesg, "Not closing Jovira because user-claimed object won't close.\n");
    // The refused close is a failure, and says so with an error.
    EXPECT_NE(GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -5717), nullptr);
    EXPECT_EQ(QuittingProgram_hv, 0);
    EXPECT_EQ(env->stage, ENV_READY);
    ASSERT_EQ(AllBnets_bn.num(), 2);
    EXPECT_EQ(AllBnets_bn[0], older);
    EXPECT_EQ(AllBnets_bn[1], claimed);

    // A partial close meets the same refusal; once the claim is withdrawn it
    // closes the nets and leaves the environment ready.
    EXPECT_EQ(CloseJoviraPartial_bn(env, mesg, 40), -2);
    claimed->addListener(nullptr, this, -1);
    EXPECT_EQ(CloseJoviraPartial_bn(env, mesg, 40), 0);
    EXPECT_STREQ(mesg, "Leaving Jovira.\n");
    EXPECT_EQ(AllBnets_bn.num(), 0);
    EXPECT_EQ(env->stage, ENV_READY);
}

TEST_F(EnvTest, PartialCloseAcceptsOnlyLevel40) {
    environ_hv* env = StartedEnv();
    EXPECT_EQ(CloseJoviraPartial_bn(env, mesg, 0), -2);
    EXPECT_TRUE(StartsWith(mesg, "Error ")) << mesg;
    EXPECT_EQ(env->stage, ENV_READY);
}

TEST_F(EnvTest, LanguageNamesGiveClientKinds) {
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        int result;
        int kind;
    };
    const Case cases[] = {{"Java", 0, 3}, {"C++", 0, 2}, {"C", 0, 1}, {"Python", 0, 4},
                          {"COM", 0, 5}, {"C#", 0, 5},  {"Visual Basic", 0, 5}, {".NET", 0, 5},
                          {"java", -3, 5}, {"", -3, 5}};
    for (const Case& c : cases) {
        snprintf(env->languageName, sizeof env->languageName, "%s", c.name);
        EXPECT_EQ(SetLanguageFromStr(env), c.result) << c.name;
        EXPECT_EQ(env->clientType, c.kind) << c.name;
    }
}

TEST_F(EnvTest, StartedByComGivesTheComLanguage) {
    Started_By_COM_hv = 1;
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    Started_By_COM_hv = 0;
    EXPECT_STREQ(env->languageName, "COM");
    EXPECT_EQ(env->clientType, 5);
}

}  // namespace
