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
        // ---- Mended on other branches (to be removed when they are merged) ----
        {"MostProbableConfig_bn", "param 1 NULL", "skip",
         "mended on another branch: MostProbableConfig_bn refuses a NULL config instead of writing through it"},
        {"MostProbableConfig2_bn", "param 1 NULL", "skip",
         "mended on another branch: MostProbableConfig2_bn refuses a NULL config instead of writing through it"},
        {"LearnCPTs_bn", "", "failure-value-without-error",
         "mended on another branch: LearnCPTs_bn reports an error with its failure value (empty list, constant "
         "nodes, all nodes with findings)"},
        {"LearnCPTs_bn", "", "changed-on-error",
         "mended on another branch: learning calls that leave an error change no table"},
        {"ReviseCPTsByCaseFile_bn", "", "changed-on-error",
         "mended on another branch: learning calls that leave an error change no table"},
        {"ReviseCPTsByFindings_bn", "", "changed-on-error",
         "mended on another branch: learning calls that leave an error change no table"},
        {"EquationToTable_bn", "", "changed-on-error",
         "mended on another branch: EquationToTable_bn leaves no -3810 with a changed table"},
        {"EquationToTable2_bn", "", "changed-on-error",
         "mended on another branch: EquationToTable_bn leaves no -3810 with a changed table"},
    };
    return table;
}

// Whether the exceptions keep this call from being made.
inline bool Skipped(const Entry& e, int slot, const Variant& v) {
    return Excepted(Exceptions(), Breach{e.name, VariantLabel(slot, &v), "skip", ""});
}

}  // namespace contract
