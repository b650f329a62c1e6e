// The exported most-probable-configuration functions: the host's node list
// or setting checked and handed to the inference worker.
#include <vector>

#include "jovira.h"
#include "model/caserecord.h"
#include "cases/cases.h"
#include "cases/setting.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "inference/queries.h"
#include "model/bnet.h"

namespace {

// Whether the worker made an error since `before` was the newest one.
bool NewErrorSince(const rept_hv* before) {
    const rept_hv* now = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    return now && now != before;
}

const rept_hv* NewestError() { return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1); }

void ConfigFrame(const BnodesAPI* nodes, int* config, int* num_entries, int nth) {
    // The count given is read, and -1 left in its place until the call
    // succeeds, before any check can refuse the call.
    const int given = num_entries ? *num_entries : -1;
    if (num_entries) *num_entries = -1;
    const int level = APICheckLevel_hv();
    if (level >= 2) APICheckNodeList_hv(nodes, level, false);
    if (level >= 2 && nth != 0)
        APIArgError_hv(-5556, "argument 'nth' should be 0 with this version of >-Jovira (it is %d)", nth);
    if (!nodes) return;
    if (level >= 2 && num_entries && given != nodes->nodes.num())
        APIArgError_hv(-3944,
                       "the config vector passed has %d entries, but it must have one for each node (i.e. %d "
                       "entries) of the >-Bnodes",
                       given, nodes->nodes.num());
    // The worker writes one state per node through `config`; an empty list
    // writes nothing, so only then may it be NULL.  Refused at every
    // checking level: writing through NULL would bring the host down.
    if (!config && nodes->nodes.num() > 0) APIArgError_hv(-5557, "NULL passed for the config vector");
    const rept_hv* before = NewestError();
    MostProbableConfig_ibn(nodes->nodes, config, nth);
    if (num_entries && !NewErrorSince(before)) *num_entries = nodes->nodes.num();
}

}  // namespace

JOVIRA_API void MostProbableConfig_bn(const nodelist_bn* nodes, state_bn* config, int nth) {
    APIFrameVoid_hv("MostProbableConfig_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true,
                    [&] { ConfigFrame(nodes, config, nullptr, nth); });
}

JOVIRA_API void MostProbableConfig2_bn(const nodelist_bn* nodes, state_bn* config, int* num_entries, int nth) {
    APIFrameVoid_hv("MostProbableConfig2_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true,
                    [&] { ConfigFrame(nodes, config, num_entries, nth); });
}

JOVIRA_API void MostProbableSetting_bn(net_bn* /*net*/, setting_bn* setting, int nth) {
    // The net only picked the lock once; the setting's own net is locked.
    APIFrameVoid_hv("MostProbableSetting_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), true, [&] {
        const int level = APICheckLevel_hv();
        // The setting's own check: a node of it deleted (its memory gone) is
        // refused before anything reads it, then its states as a case's.
        APICheckSetting_hv(setting, level, true, false, true);
        if (level >= 2 && nth != 0)
            APIArgError_hv(-5608, "argument 'nth' should be 0 with this version of >-Jovira (it is %d)", nth);
        if (!setting) return;
        const int n = setting->num();
        int small[20];
        std::vector<int> large;
        int* states = small;
        if (n > 20) {
            large.resize((size_t)n);
            states = large.data();
        }
        for (int i = 0; i < n; ++i) states[i] = setting->value(i).state;
        const rept_hv* before = NewestError();
        MostProbableConfig_ibn(setting->nodes, states, nth);
        if (!NewErrorSince(before)) setting->cs->fromStateArray(states);
    });
}
