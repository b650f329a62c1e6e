// Free-standing variables for the tests of states, levels and value texts.
#pragma once

#include <string>
#include <vector>

#include "foundation/numparse.h"
#include "tables/variable.h"

// An array of copies of the texts (null entries stay null), made as a
// variable that takes it over frees it.
inline char** Texts(std::vector<const char*> t) {
    char** arr = new char*[t.size()]();
    for (size_t i = 0; i < t.size(); ++i) arr[i] = t[i] ? NewStrCopy_hv(t[i]) : nullptr;
    return arr;
}

// A variable with these state names (none: unnamed) and levels.
struct Var : Varbl_bn {
    Var(VarDiscreteEN kind, int n, std::vector<const char*> names = {}, std::vector<double> lv = {})
        : Varbl_bn("v", kind, n) {
        if (!names.empty()) statenames = Texts(names);
        if (!lv.empty()) setLevels(lv.data(), (int)lv.size());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < numstates; ++i) out.push_back(statenames && statenames[i] ? statenames[i] : "(null)");
        return out;
    }
    std::vector<double> lv() const { return levels ? std::vector<double>(levels, levels + numLevels()) : std::vector<double>{}; }
};
