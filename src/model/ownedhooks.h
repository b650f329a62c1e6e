// What a net owns of the subsystems above the model (its caseset and its
// sampling accumulator) is deleted through functions those subsystems
// register at start-up; while a hook is null, the net holds nothing of
// theirs and there is nothing to delete.
#pragma once

struct Caseset;
class Sampler;

struct NetOwnedHooks_bn {
    // Deletes the net's caseset (never null when called).
    void (*deleteCaseset)(Caseset* cs) = nullptr;
    // Deletes the net's sampler and sets the pointer null.
    void (*deleteSampler)(Sampler*& s) = nullptr;
    // The same, unless a sampling run is using the sampler.
    void (*deleteIdleSampler)(Sampler*& s) = nullptr;
};
extern NetOwnedHooks_bn NetOwnedHooks;
