// Settings: one joint configuration of a node list (a state per node) that
// the host reads, writes and steps like an odometer, the last node fastest,
// to visit every combination of the nodes' states once.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/caserecord.h"
#include "cases/cases.h"
#include "model/bnodes.h"

// The setting handed to the host: its tag, its own copy of the node list,
// and a case over that list with one value per node (a state, the state's
// level as its real when the node is discrete with levels, and no
// likelihood vector).  Null entries of the list are kept and skipped by
// every operation.
struct icase3_bn {
    uint16_t tag;
    BndList_bn nodes;
    std::unique_ptr<icase_bn> cs;   // over `nodes`, sharing its array
    // The states handed to the argument checks, kept so that stepping a
    // setting allocates nothing after its first check.
    mutable std::vector<int> checkedStates;

    // A setting over no nodes, tagged as being built and known live to the
    // frame.
    icase3_bn();
    // The tag becomes the deleted one and the setting is no longer live.
    ~icase3_bn();
    icase3_bn(const icase3_bn&) = delete;
    icase3_bn& operator=(const icase3_bn&) = delete;

    int num() const { return nodes.num(); }
    Valu2_bn& value(int i) { return cs->values[(size_t)i]; }
    const Valu2_bn& value(int i) const { return cs->values[(size_t)i]; }
    // The position of the node in the list, or -1.
    int indexOf(const Bnode_bn* node) const;
    // Appends the node with an empty value, the others kept.
    void append(Bnode_bn* node);
};

// Registers settings with the frame: their live set and the mutex of the
// object rule (the net of the first node).  Called at start-up.
void RegisterSettingKind_hv();

// The workers of the exported setting functions (no argument checks).
// A setting over a copy of the list, each value the node's finding when
// `load` is set; a negative state then becomes state 0.
icase3_bn* NewSetting_ibn(const BndList_bn& nodes, bool load);
// One odometer step; true when every node wrapped back to state 0.
bool NextSetting_ibn(icase3_bn& setting);
// Every value to state 0, likelihoods dropped.
void ZeroSetting_ibn(icase3_bn& setting);
// The node's state, or -3 when the node is not in the setting.
int GetSettingState_ibn(const icase3_bn& setting, const Bnode_bn* node);
// The node's value takes the state; a node not in the setting is appended.
void SetSettingState_ibn(icase3_bn& setting, Bnode_bn* node, int state);

// The setting argument of an exported function, from level 2 (null, gone,
// over a deleted node), and from level 3 its states by the shared case-state
// check with the given kinds of special state allowed; each fault is thrown.
void APICheckSetting_hv(const icase3_bn* setting, int level, bool allowUndef, bool allowImposs, bool allowEvery);
