// The sampler the net model owns.
//
// Least form until the analyses subsystem lands: a sampler is never in use.
#pragma once

class Sampler {
public:
    bool inUse = false;
};
inline void DeleteSampler(Sampler*& s) { delete s; s = nullptr; }
inline bool IsInUse(const Sampler* s) { return s && s->inUse; }
