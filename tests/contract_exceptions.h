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
        // ---- Allowed by design ----
        {"GetTestBinaryScore_bn", "", "output-unwritten",
         "by design: a refused call leaves num_points and points as the host gave them, as the header "
         "says and NetTesterTest.GranularityPointsAndRefusal asks"},
        {"GetError_hv", "", "bad-argument-accepted",
         "by design: below checking level 4 GetError_hv checks none of its arguments, so that polling for "
         "errors never makes one"},
        {"GetJoviraVersion_bn", "param 0 net as environment", "bad-argument-accepted",
         "by design: a damaged environment raises the emergency alert, shown at once and not left pending, and the "
         "version number is returned always"},
        {"IndexOfNodeInList_bn", "param 0 of another net", "bad-argument-accepted",
         "by design: a search answers -1 for a node the list does not hold, as a node of another net never "
         "is, and for a NULL list"},
        {"IndexOfNodeInList_bn", "param 1 of another net", "bad-argument-accepted",
         "by design: a search answers -1 for a node the list does not hold, as a node of another net never "
         "is, and for a NULL list"},
        {"IsNodeRelated_bn", "param 0 of another net", "bad-argument-accepted",
         "by design: nodes of two nets are not related: the answer is false"},
        {"IsNodeRelated_bn", "param 2 of another net", "bad-argument-accepted",
         "by design: nodes of two nets are not related: the answer is false"},
        {"CopyNodes_bn", "param 0 of another net", "bad-argument-accepted",
         "by design: copying nodes of one net into another is what the function does"},
        {"MostProbableSetting_bn", "param 0", "bad-argument-accepted",
         "by design: the net argument is not examined (the header says so); the setting names the nodes"},
        {"ExecuteScript_hv", "", "bad-argument-accepted",
         "by design: the frame only: the function runs nothing and reads none of its arguments"},
        {"NewNetTester_bn", "param 0 of another net", "bad-argument-accepted",
         "by design: with an unobserved list of no net (NULL here), the nodes to test may be of any net"},
    };
    return table;
}

// Whether the exceptions keep this call from being made.
inline bool Skipped(const Entry& e, int slot, const Variant& v) {
    return Excepted(Exceptions(), Breach{e.name, VariantLabel(slot, &v), "skip", ""});
}

}  // namespace contract
