// Cases handed in by the host, and settings (joint configurations walked
// like an odometer) handed out to it.
#pragma once
#include <cstdint>

#include "model/bnet.h"
#include "model/caserecord.h"

inline constexpr uint16_t SETTING_TAG_bn = 38066;

// Special state numbers of a case value.
inline constexpr int UNDEF_STATE_bn = -3;
inline constexpr int IMPOSS_STATE_bn = -4;
inline constexpr int EVERY_STATE_bn = -5;

// Deletes a case record (null does nothing) and sets the pointer null; the
// record's arrays are its owner's to free.
void DeleteCase2(icase2_bn*& cs);

struct icase3_bn;   // a setting (cases/setting.h)

// The mutex of the object rule in mode 2 for a setting: the net of its first
// node (null in other modes, and for a null, gone or wrongly tagged setting).
Mutex_hv* APISettingMutex_hv(const icase3_bn* setting);
// Checks a case's states against the node list `parents` (of `child`, when
// given): the okay report (null) when all is well.
rept_hv* APICheck_casestates(const icase2_bn* cs, const BndList_bn* parents, bool allow_undef, bool allow_imposs,
                             bool allow_wildcard, const Bnode_bn* child);
