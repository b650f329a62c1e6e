// Learner settings, the working record of a learning run, and the case
// files the steps of a run read.
#include "learning/learncontrol.h"

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

// Every learner alive, so that a deleted one is recognised without reading it.
// Made on first use and never destroyed, like the other kinds' sets.
LiveSet_hv& LiveLearners() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}

}  // namespace

void RegisterLearnerKind_hv() { RegisterHandleKind_hv(LEARNER_TYPE, &LiveLearners(), nullptr, nullptr); }

LearnControl::LearnControl() {
    setPhasesToDo(0, NUM_LEARN_PHASES - 1);
    LiveLearners().add(this);
    tag = LEARNER_TAG_bn;
}

LearnControl::~LearnControl() {
    LiveLearners().remove(this);
    LetGoRandGen(randGen, ownsRandGen);
    randGen = nullptr;
    tag = 38276;
}

void LearnControl::setPhasesToDo(int first, int last) {
    for (int i = 0; i < NUM_LEARN_PHASES; ++i) phases[i] = first <= i && i <= last;
}

bool LearnControl::isPhaseEnabled(int phase) const {
    return phase >= 0 && phase < NUM_LEARN_PHASES && phases[phase];
}

void LearnControl::setRand(RandGen_hv* gen, bool owns) {
    // Held as a net holds its generator (see Bnet_bn::setRand).
    ReplaceRandGen(randGen, ownsRandGen, gen, owns);
}

LearnWork::LearnWork(LearnControl& c)
    : control(c), errorRate(UndefDbl_hv), logLoss(UndefDbl_hv), realError(UndefDbl_hv) {}

LearnWork::~LearnWork() = default;

namespace {

bool IsPath(const std::string& text) { return !text.empty() && text[0] != '['; }

FileSpec_hv* StreamForPath(const std::string& path, Enviro_hv* env) {
    return new FileSpec_hv(NewStrCopy_hv(path.c_str()), env);
}

// The console's answer to `prompt`, or the setting's own error when no
// question may be put; a cancelled question throws the abort report.
FileSpec_hv* AskCaseFile(const char* prompt, int number, const char* words) {
    if (!QuestionsAllowed_hv()) ThrowRept(newerr_hv(number, "%s", words));
    FileSpec_hv* got = AskOpenFile_fc_hv(nullptr, "%s", prompt);
    if (!got) ThrowRept(Abort_rept_hv);
    return got;
}

void GetFile(std::unique_ptr<FileSpec_hv>& held, const std::string& setting, const char* prompt, int number,
             const char* words) {
    if (held) return;
    if (IsPath(setting)) {
        held.reset(StreamForPath(setting, CurEnv_hv));
        return;
    }
    if (setting != "[ask]") ThrowRept(newerr_hv(number, "%s", words));
    held.reset(AskCaseFile(prompt, number, words));
}

}  // namespace

void GetLearningFile(LearnWork& work) {
    GetFile(work.learnStream, work.control.learnFile, "Case file to learn from", -3563, "no learning file specified");
}

void GetTestingFile(LearnWork& work) {
    GetFile(work.testStream, work.control.testFile, "Case file to test net with", -3564, "no testing file specified");
}

FileSpec_hv* GetStepCaseFile(LearnControl& control, LearnWork* work, LearnStepFileEN step, Enviro_hv* env) {
    static const struct {
        const char* prompt;
        int number;
        const char* words;
    } steps[] = {
        {"Case file to obtain nodes from", -3561, "missing file name for case data to add variables"},
        {"Case file to learn structure from", -3573, "missing file name for data to learn structure"},
        {"Case file to learn CPTs from", -3562, "missing file name for data to learn CPTs"},
    };
    const auto& s = steps[step];
    const std::string& choice = step == ADD_NODES_STEP      ? control.addNodesFileChoice
                                : step == LEARN_STRUCT_STEP ? control.structFileChoice
                                                            : control.cptFileChoice;
    FileSpec_hv* file = nullptr;
    if (IsPath(choice)) {
        file = StreamForPath(choice, env ? env : CurEnv_hv);
    } else if (choice == "[learning]" && work) {
        GetLearningFile(*work);
        file = new FileSpec_hv(*work->learnStream);
    } else if (choice == "[ask]" || choice == "[learning]") {
        file = AskCaseFile(s.prompt, s.number, s.words);
    } else {
        ThrowRept(newerr_hv(s.number, "%s", s.words));
    }
    if (work) {
        std::string& name = step == ADD_NODES_STEP      ? work->addNodesFileName
                            : step == LEARN_STRUCT_STEP ? work->structFileName
                                                        : work->cptFileName;
        name = file->path ? file->path : "";
    }
    return file;
}
