// Belief updating of a net that is not compiled by forward sampling: the
// analyses subsystem registers the sampler at start-up; while the hook is
// null, or the preference is off, such a net must be compiled first.
#pragma once

struct rept_hv;
struct Bnet_bn;

// Whether belief updating may sample a net that is not compiled (off by default).
extern bool Allow_infer_by_sampling_pref;
// Updates every belief of the net by sampling; a report.
extern rept_hv* (*UpdateBySamplingHook)(Bnet_bn* net, bool mpe, bool display);
