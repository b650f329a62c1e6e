// Settings: the object, its odometer and the six exported functions.
#include "cases/setting.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "editing/setters.h"
#include "model/modelkinds.h"

// ---- The object ---------------------------------------------------------------------------

namespace {
// Made on first use and never destroyed, like the model's set.
LiveSet_hv& LiveSettings() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}

// The frame has found the setting live; the first node decides the net.
Mutex_hv* SettingMutex(const void* object) {
    for (const Bnode_bn* nd : static_cast<const icase3_bn*>(object)->nodes)
        if (nd) return APINodeMutex_hv(nd);
    return nullptr;
}

// The real that goes with a state of the node: its level when the node is
// discrete with levels, else undefined.
void SetValueState(Valu2_bn& v, const Bnode_bn& node, int state) {
    v.deleteLikeli_();
    v.state = state;
    v.real = node.var.isDiscrete() && node.var.levels && state >= 0 && state < node.getNumStates()
                 ? node.var.levels[state]
                 : UndefDbl_hv;
}

// A state that only the unchecked setter can store must not pass the
// internal state check of a node's value.
void CheckStateOf(const Bnode_bn& node, int state) {
    ASSERT_hv(state == UNDEF_STATE || (0 <= state && state < node.getNumStates()));
}
}  // namespace

icase3_bn::icase3_bn() : tag(UNINIT_TAG_hv), cs(new icase_bn) { LiveSettings().add(this); }

icase3_bn::~icase3_bn() {
    LiveSettings().remove(this);
    tag = DELETED_TAG_hv;
}

int icase3_bn::indexOf(const Bnode_bn* node) const {
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i] == node) return i;
    return -1;
}

void icase3_bn::append(Bnode_bn* node) {
    // The list may move when it grows, so the case is made anew over it.
    BndList_bn grownList(nodes);
    grownList.add(node);
    std::unique_ptr<icase_bn> grown(new icase_bn(grownList, false));
    for (int i = 0; i < nodes.num(); ++i) SWAPc(grown->values[(size_t)i], cs->values[(size_t)i]);
    SwapVect(nodes, grownList);
    cs = std::move(grown);
}

void RegisterSettingKind_hv() { RegisterHandleKind_hv(SETTING_TYPE, &LiveSettings(), nullptr, SettingMutex); }

Mutex_hv* APISettingMutex_hv(const icase3_bn* setting) { return APIObjectMutex_hv(setting, SETTING_TYPE); }

// ---- Workers ---------------------------------------------------------------------------

icase3_bn* NewSetting_ibn(const BndList_bn& list, bool load) {
    std::unique_ptr<icase3_bn> s(new icase3_bn);
    s->nodes.copy(list);
    s->cs.reset(new icase_bn(s->nodes, load));
    s->tag = SETTING_TAG_bn;
    // No state finding (none, a likelihood, an interval or a Gaussian): the
    // node starts at its first state.
    s->cs->setUnknownToZero();
    return s.release();
}

bool NextSetting_ibn(icase3_bn& s) {
    for (int i = s.num() - 1; i >= 0; --i) {
        const Bnode_bn* nd = s.nodes[i];
        Valu2_bn& v = s.value(i);
        if (!nd || v.state < 0) continue;
        const Varbl_bn& var = nd->var;
        const int next = v.state + 1;
        if (next < nd->getNumStates()) {
            v.state = next;
            if (var.levels) v.real = var.isDiscrete() ? var.levels[next] : UndefDbl_hv;
            return false;
        }
        v.state = 0;
        if (var.levels) v.real = var.isDiscrete() ? var.levels[0] : UndefDbl_hv;
    }
    return true;
}

void ZeroSetting_ibn(icase3_bn& s) {
    for (int i = 0; i < s.num(); ++i) {
        const Bnode_bn* nd = s.nodes[i];
        if (!nd) continue;
        CheckStateOf(*nd, 0);
        SetValueState(s.value(i), *nd, 0);
    }
}

int GetSettingState_ibn(const icase3_bn& s, const Bnode_bn* node) {
    const int i = node ? s.indexOf(node) : -1;
    return i < 0 ? UNDEF_STATE : s.value(i).state;
}

void SetSettingState_ibn(icase3_bn& s, Bnode_bn* node, int state) {
    int i = s.indexOf(node);
    if (i < 0) {
        s.append(node);
        i = s.num() - 1;
    }
    SetValueState(s.value(i), *node, state);
}

// ---- Argument checks -------------------------------------------------------------------

namespace {

// The setting argument, from level 2: null, wrong tag or gone; then each of
// its nodes must still exist (a setting may outlive its nodes' net), and
// from level 3 its states must pass the shared case-state check.  A setting
// being deleted needs none of its nodes: when one is gone the rest is not
// checked.
void CheckSetting(const icase3_bn* s, int level, bool allowUndef, bool allowImposs, bool allowEvery,
                  bool deleting = false) {
    if (level < 2) return;
    if (!s) APIArgError_hv(-5157, "NULL passed for the >-icase");
    if (!IsLiveOfType_hv(s, SETTING_TYPE)) APIArgError_hv(-5172, "deleted or damaged >-icase passed");
    for (int i = 0; i < s->num(); ++i) {
        const Bnode_bn* nd = s->nodes[i];
        // A node taken out of its net but kept for undo is as good as gone.
        if (nd && (!IsLiveOfType_hv(nd, BNODE_TYPE) || nd->deleted)) {
            if (deleting) return;
            APIArgError_hv(-5911, "the passed >-icase is over a >-Bnode that has been deleted (its entry %d)", i);
        }
    }
    if (level < 3) return;
    std::vector<int>& states = s->checkedStates;
    states.resize((size_t)s->num());
    for (int i = 0; i < s->num(); ++i) states[(size_t)i] = s->value(i).state;
    icase2_bn view;
    view.numVars = s->num();
    view.nodes = s->num() > 0 ? const_cast<Bnode_bn**>(&s->nodes[0]) : nullptr;
    view.states = states.data();
    ThrowIfError(APICheck_casestates(&view, nullptr, allowUndef, allowImposs, allowEvery, nullptr));
}

// The node argument of the get and set functions, from level 2.
void CheckNodeArg(const Bnode_bn* node, int level) { APICheckNodeFrom2_hv(node, level); }

// The state of SetSettingState_bn, from level 2: a state of the node.
void CheckStateArg(int state, const Bnode_bn* node) {
    if (node->getNumStates() <= 0)
        APIArgError_hv(-5106,
                       "passed >-int_state (=%d) is illegal (can't use this function with >-Bnode '%s' since it "
                       "isn't continuous, and hasn't been discretized)",
                       state, node->getName());
    APICheckStateIndex_hv(state, node);
}

// A node appended to a setting must be of the net of its other nodes, so
// that the one lock the frame takes covers them all.
void CheckSameNet(const icase3_bn& s, const Bnode_bn* node) {
    for (int i = 0; i < s.num(); ++i) {
        const Bnode_bn* nd = s.nodes[i];
        if (!nd || nd == node) continue;
        if (nd->net != node->net)
            APIArgError_hv(-5912,
                           "can't add >-Bnode '%s' to the passed >-icase, because its >-Bnode-s are of another "
                           ">-Bnet",
                           node->getName());
        return;
    }
}

}  // namespace

void APICheckSetting_hv(const icase3_bn* setting, int level, bool allowUndef, bool allowImposs, bool allowEvery) {
    CheckSetting(setting, level, allowUndef, allowImposs, allowEvery);
}

// ---- Exported functions ------------------------------------------------------------------

JOVIRA_API setting_bn* NewSetting_bn(const nodelist_bn* nodes, bool_hv load_findings) {
    return APIFrame_hv<icase3_bn*>("NewSetting_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, nullptr,
                                   [&]() -> icase3_bn* {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNodeList_hv(nodes, level, false);
        if (!nodes) return nullptr;
        return NewSetting_ibn(nodes->nodes, (load_findings & 0xFF) != 0);
    });
}

JOVIRA_API bool_hv NextSetting_bn(setting_bn* setting) {
    return APIFrame_hv<bool_hv>("NextSetting_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), false, false, [&] {
        CheckSetting(setting, APICheckLevel_hv(), false, false, false);
        if (!setting) return false;
        return NextSetting_ibn(*setting);
    });
}

JOVIRA_API void ZeroSetting_bn(setting_bn* setting) {
    APIFrameVoid_hv("ZeroSetting_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), false, [&] {
        CheckSetting(setting, APICheckLevel_hv(), true, false, true);
        if (setting) ZeroSetting_ibn(*setting);
    });
}

JOVIRA_API void DeleteSetting_bn(setting_bn* setting) {
    if (!setting) return;
    APIFrameVoid_hv("DeleteSetting_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), false, [&] {
        const int level = APICheckLevel_hv();
        CheckSetting(setting, level, true, false, true, true);
        // Unchecked, the host vouches for the handle.
        delete setting;
    });
}

JOVIRA_API state_bn GetSettingState_bn(const setting_bn* setting, const node_bn* node) {
    return APIFrame_hv<state_bn>("GetSettingState_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), false,
                                 UNDEF_STATE, [&] {
        const int level = APICheckLevel_hv();
        CheckSetting(setting, level, true, false, true);
        CheckNodeArg(node, level);
        if (!setting) return UNDEF_STATE;
        return GetSettingState_ibn(*setting, node);
    });
}

JOVIRA_API void SetSettingState_bn(setting_bn* setting, node_bn* node, state_bn state) {
    APIFrameVoid_hv("SetSettingState_bn", APILOCK_OBJECT, APISettingMutex_hv(setting), true, [&] {
        const int level = APICheckLevel_hv();
        CheckSetting(setting, level, true, false, true);
        CheckNodeArg(node, level);
        if (level >= 2) {
            CheckStateArg(state, node);
            CheckSameNet(*setting, node);
        }
        if (!setting || !node) return;
        SetSettingState_ibn(*setting, node, state);
    });
}
