// The breaches of the interface contract that are allowed, each with its
// reason.  An entry names the function, the start of the variant's label
// ("" for every variant: "valid" is the valid call, "param 2 NULL" the NULL
// in the third parameter) and the check (see CallAndCheck in
// contract_driver.h); the check "skip" keeps the call from being made at all
// (it would crash the run).
#pragma once
#include <vector>

#include "contract_driver.h"

namespace contract {

inline const std::vector<Exception>& Exceptions() {
    static const std::vector<Exception> table = {
        // ---- Mended on branch s5-breach (to be removed when it is merged) ----
        {"DeleteNetTester_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"TestWithCaseset_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestErrorRate_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestLogLoss_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestQuadraticLoss_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestRealError_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestRMSError_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestRelativeError_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestConfusion_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
        {"GetTestBinaryScore_bn", "param 0 deleted", "skip",
         "mended on branch s5-breach: a deleted tester handle is refused instead of read after it was freed"},
    };
    return table;
}

// Whether the exceptions keep this call from being made.
inline bool Skipped(const Entry& e, int slot, const Variant& v) {
    return Excepted(Exceptions(), Breach{e.name, VariantLabel(slot, &v), "skip", ""});
}

}  // namespace contract
