// The library's composition root: the one place that names every subsystem.
// It holds the table of the staged start-up and close, which the environment
// walks up through the stages at start-up and back down at close, and it
// connects the services the base reaches upward through the small interfaces
// the base declares.  A new subsystem adds its hook to the table and its
// registration to Connect(); the subsystems below it never include it.
#include <type_traits>

#include "analyses/forwardsample.h"
#include "analyses/sensitivity.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/fonts.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/stages.h"
#include "core/typed.h"
#include "cases/caseset.h"
#include "cases/dbmgr.h"
#include "cases/setting.h"
#include "learning/learncontrol.h"
#include "crypto/passwordkey.h"
#include "editing/checks.h"
#include "editing/commands.h"
#include "equations/eqncontext.h"
#include "editing/copynodes.h"
#include "equations/functions.h"
#include "equations/nodecompile.h"
#include "formats/netfile.h"
#include "formats/netprint.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/mathfns.h"
#include "foundation/utils.h"
#include "inference/clique.h"
#include "inference/infhooks.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/modelkinds.h"
#include "tables/variable.h"
#include "testing/nettest.h"
#include "testing/reportlabels.h"
#include "testing/testreport.h"
#include "testing/vnreports.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"
#include "visual/vnhooks.h"

namespace {

// A hook's result as a step's: hooks without one give 0.
template <class Call>
constexpr int StepResult(Call call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return 0;
    } else {
        return (int)call();
    }
}

// A step is written as the calls it makes; the observer sees the text of the
// call.  At start-up a hook that reports writes at `mp`, at close in `mesg`.
#define JV_RUN(call)                                                                                      \
    [](bool, [[maybe_unused]] Enviro_hv* env, char* at) -> int {                                         \
        [[maybe_unused]] char* mp = at;                                                                    \
        [[maybe_unused]] char* mesg = at;                                                                  \
        return StepResult([&] { return call; });                                                          \
    }
#define JV_BOTH_RUN(up, down)                                                                             \
    [](bool start, [[maybe_unused]] Enviro_hv* env, char* at) -> int {                                   \
        [[maybe_unused]] char* mp = at;                                                                    \
        [[maybe_unused]] char* mesg = at;                                                                  \
        return start ? StepResult([&] { return up; }) : StepResult([&] { return down; });                 \
    }
// Runs at start-up and at close (`up` with true, `down` with false).
#define BOTH(stage, flags, up, down) {stage, STEP_START | STEP_CLOSE | (flags), #up, #down, JV_BOTH_RUN(up, down)}
// Runs at start-up only.
#define UP(stage, flags, up) {stage, STEP_START | (flags), #up, nullptr, JV_RUN(up)}
// Runs at close only.
#define DOWN(stage, flags, down) {stage, STEP_CLOSE | (flags), nullptr, #down, JV_RUN(down)}

constexpr EnvStep_hv Steps[] = {
    // Stage 10: the type registry, the special values and the command codes.
    UP(ENV_STAGE_10, 0, InitTyped_hv()),
    BOTH(ENV_STAGE_10, 0, InitGlobals_hv(true, 1), InitGlobals_hv(false, 1)),
    UP(ENV_STAGE_10, 0, InitCommand_hv()),
    // Stage 20: the platform layer.
    BOTH(ENV_STAGE_20, STEP_STOPS, InitFace_fc_hv(true, 1, env, mp), InitFace_fc_hv(false, 1, env, mesg)),
    // Stage 25: the machine check and the special-function tables.
    UP(ENV_STAGE_25, STEP_STOPS, Check_Machine_Sufficient_fc_hv(env, mp)),
    BOTH(ENV_STAGE_25, 0, InitGlobals_hv(true, 2), InitGlobals_hv(false, 2)),
    BOTH(ENV_STAGE_25, 0, InitFunctions_hv(true), InitFunctions_hv(false)),
    // Stage 27: the user's name and the error system.
    UP(ENV_STAGE_27, STEP_QUIET, SetEnvUserName_hv(true, env)),
    BOTH(ENV_STAGE_27, 0, InitError_hv(true, 1, env), InitError_hv(false, 1, env)),
    // Stage 30: utilities, file types and streams.
    BOTH(ENV_STAGE_30, 0, InitUtils_hv(true, env), InitUtils_hv(false, env)),
    BOTH(ENV_STAGE_30, 0, InitFile_hv(true, env), InitFile_hv(false, env)),
    BOTH(ENV_STAGE_30, 0, InitStream_hv(true, 1, env), InitStream_hv(false, 1, env)),
    BOTH(ENV_STAGE_30, 0, InitScripter(true, env), InitScripter(false, env)),
    // Stage 40 (ready): fonts, printing, the parser, random generators,
    // measurement units, variables, equations, program settings, type names,
    // visual-net tables, belief-vector utilities, node and net fields, table
    // printing, the net parser, node prototypes, nodesets and drawing.
    BOTH(ENV_READY, STEP_STOPS, InitFace_fc_hv(true, 2, env, mp), InitFace_fc_hv(false, 2, env, mesg)),
    DOWN(ENV_READY, STEP_QUIET, SetEnvUserName_hv(false, env)),
    BOTH(ENV_READY, 0, InitPrint(true, 1, env), InitPrint(false, 1, env)),
    BOTH(ENV_READY, 0, InitParser_hv(true), InitParser_hv(false)),
    BOTH(ENV_READY, 0, InitRandom_hv(true, env), InitRandom_hv(false, env)),
    BOTH(ENV_READY, 0, InitMeasureUnits_hv(true), InitMeasureUnits_hv(false)),
    UP(ENV_READY, 0, InitVariable_bn(true)),   // closed after the nodes (below)
    BOTH(ENV_READY, 0, InitEquation_hv(true), InitEquation_hv(false)),
    BOTH(ENV_READY, 0, ReadProgramSettings_hv(), FreeProgramSettings_hv()),
    UP(ENV_READY, 0, InitError_hv(true, 2, env)),   // reads a program setting
    UP(ENV_READY, 0, InitPrint(true, 2, env)),      // reads two program settings
    UP(ENV_READY, 0, FillTypeRegistry_hv()),
    BOTH(ENV_READY, 0, InitVNUtils_hv(true), InitVNUtils_hv(false)),
    UP(ENV_READY, 0, InitVNPrint_hv()),
    BOTH(ENV_READY, 0, InitVNParse_hv(true), InitVNParse_hv(false)),
    DOWN(ENV_READY, 0, InitClique(false)),
    BOTH(ENV_READY, 0, InitProbUtils_hv(true), InitProbUtils_hv(false)),
    // The variables' tables go once no node holds a variable.
    DOWN(ENV_READY, 0, InitVariable_bn(false)),
    BOTH(ENV_READY, 0, InitBNode_bn(true), InitBNode_bn(false)),
    BOTH(ENV_READY, 0, InitBNUtils_bn(true), InitBNUtils_bn(false)),
    BOTH(ENV_READY, 0, InitBNFields_hv(true), InitBNFields_hv(false)),
    UP(ENV_READY, 0, InitPrintBN_hv()),
    BOTH(ENV_READY, 0, InitBNParse_hv(true), InitBNParse_hv(false)),
    BOTH(ENV_READY, 0, InitBNOps2_hv(true), InitBNOps2_hv(false)),
    BOTH(ENV_READY, 0, InitNodesets(true, env), InitNodesets(false, env)),
    BOTH(ENV_READY, 0, InitVnBnFace_hv(true), InitVnBnFace_hv(false)),
    UP(ENV_READY, 0, InitBnDraw()),
    DOWN(ENV_READY, 0, InitNetTestBreaks_hv(false)),
};

#undef BOTH
#undef UP
#undef DOWN
#undef JV_RUN
#undef JV_BOTH_RUN

// The services the base reaches upward, each registered by its owner.
void Connect() {
    RegisterModelKinds_hv();       // nets, nodes and node lists, for the frame's checks and locks
    RegisterSettingKind_hv();      // settings, likewise
    RegisterCasesetKind_hv();      // casesets, likewise
    RegisterLearnerKind_hv();      // learners, likewise
    RegisterTesterKind_hv();       // net testers, likewise
    RegisterDBmgrKind_hv();        // database managers (never live), likewise
    RegisterEditingChecks_hv();    // the level-4 checks of nets and nodes
    RegisterInferenceHooks_hv();   // what the model and its edits ask of inference: updating, dropping the tree
    RegisterModelEdits_hv();       // copying the nodes of a net's copy; checking a net before it is saved
    RegisterStreamKeys_hv();       // the password keys that streams hold
    RegisterEquationEdits_hv();    // equation texts that follow node renames and copies; compiling them with the net
    RegisterEquationModelHooks_hv();   // freeing and printing the equation data that nodes hold
    RegisterSensvKind_hv();        // sensitivity objects, for the frame's checks and locks; belief updating by sampling
    RegisterVisualFileHooks_hv();  // reading nets and asking for passwords, for the drawing's commands
    RegisterNetCasesetHooks_hv();  // a net deleting the caseset it owns
    RegisterNetSamplerHooks_hv();  // a net deleting its sampler when it goes or its findings change
    RegisterVnReports_hv();        // the text reports the visual nets send through a report sink
    RegisterReportLabels_hv();     // state labels in the analyses' net listings
    RegisterLearnTestHook_hv();    // the test of the learned net that ends a learning run
    RegisterVisualHooks_hv();      // visual nets that follow the edits of their nets
}

}  // namespace

constinit const EnvStartup_hv JoviraStartup_hv = {Steps, (int)(sizeof Steps / sizeof Steps[0]), Connect,
                                                  CloseAllNets_bn};
