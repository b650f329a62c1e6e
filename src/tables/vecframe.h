// The frame of an exported function that hands back a float vector of one
// entry per state of a node (beliefs, expected utilities, likelihoods).
//
// A host reads as many entries as the count it was given, or as the node has
// states, whether the call worked or not.  So on any failure the count is -1
// and the vector is a shared one of zeros at least as long as the node's
// state count once the checks have found it (never shorter than the 200 of
// BelvecXXX); when even that vector cannot be had, the result is NULL rather
// than a vector too short to read.
#pragma once
#include "core/ApiCheck.h"
#include "foundation/ProbUtils.h"

// Runs body(length) inside APIFrame_hv with the node's lock.  The body calls
// length(n) once its checks have passed and it knows the vector's length n,
// and returns the vector; count (may be null) receives n only on success.
template <class Body>
const float* APIStateVectorFrame_hv(const char* name, const Bnode_bn* node, int* count, Body&& body) noexcept {
    if (count) *count = -1;
    const float* fail = BelvecXXX;
    bool ok = false;
    int n = -1;
    const float* res = APIFrame_hv<const float*>(name, APILOCK_OBJECT, APINodeMutex_hv(node), true, nullptr,
                                                 [&]() -> const float* {
        if (!fail) fail = GetBelvecXXX_hv(1);
        auto length = [&](int len) {
            fail = nullptr;  // stays null when the longer vector cannot be made
            fail = GetBelvecXXX_hv(len);
            n = len;
        };
        const float* v = body(length);
        ok = true;
        return v;
    });
    if (!ok) return fail;
    if (count) *count = n;
    return res;
}
