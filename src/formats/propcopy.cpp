// Duplicating a net file's ".properties" companion.
#include "formats/propcopy.h"

#include <cstring>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "foundation/strin.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"

// Gives a net file's ".properties" companion a second copy under the chosen name: it derives both
// companion names, returns the okay report early when there is nothing to copy or the user says
// no, and reads the source whole before replacing the target.
rept_hv* DuplicatePropertiesFile(const char* firstName, const char* chosenName) {
    if (!firstName || !*firstName || !chosenName || !*chosenName) return Okay_rept_hv;
    strin_hv source(firstName), target(chosenName);
    ChangeFileExtension(source, "properties");
    ChangeFileExtension(target, "properties");
    if (!DoesFileExist_hv(source)) return Okay_rept_hv;
    // Two names that differ only in their last extension lead to one companion, which is already
    // in place.
    if (std::strcmp(source.getCStr(), target.getCStr()) == 0) return Okay_rept_hv;
    bool yes = true;
    if (QuestionsAllowed_hv()) {
        bool cancelled = false;
        yes = AskYesOrNoC_hv(0, 0, (bool3)1, &cancelled, "Would you like to duplicate the QAD .properties file as well?");
        if (cancelled) yes = true;   // the default
    }
    if (!yes) return Okay_rept_hv;
    int64_t n = 0;
    char* text = nullptr;
    try {
        text = FileToStringThrows_hv(source.getCStr(), &n, 0, 0);
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
    const int r = ReplaceFileContents_hv(target.getCStr(), text, n);
    // Freed before the result is tested, so the error path releases the text too.
    xfree_hv(text);
    if (r != 0) {
        rept_hv* e = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        return e ? e : Fail_rept_hv;
    }
    return Okay_rept_hv;
}
