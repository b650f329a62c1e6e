// Actions (findings by intervention) and calibrations (the likelihood that
// makes a node's posterior equal a given distribution).  The action
// operations are members of Bnode_bn (model/bnode.h).
#pragma once

struct rept_hv;
struct Bnode_bn;

// Whether a calibration can be entered at the node now (updating the net
// when its beliefs are stale); null when it can, else the error.
// `asAction` names the entry "calibration action" in the messages.
rept_hv* CheckCalibrationAllowed(Bnode_bn& node, bool asAction);
// Enters, as an added likelihood finding, the likelihood that makes the
// node's beliefs equal `calibration` (one probability per state, summing
// to 1 within 2e-6).
rept_hv* EnterNodeCalibration(Bnode_bn& node, const float* calibration);
// The checks of a calibration action that need no action taken: the node's
// kind and states, a compiled net, and the vector (when given).  Okay or the
// error made.
rept_hv* CheckCalibrationBeforeAction(Bnode_bn& node, const float* calibration);
