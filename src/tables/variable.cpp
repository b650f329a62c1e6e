// Variables of nodes.
#include "tables/variable.h"

#include <cstdio>
#include <cstring>

#include "foundation/numparse.h"

Varbl_0_bn::~Varbl_0_bn() {
    delete[] levels;
}

int Varbl_0_bn::numLevels() const {
    if (!levels) return 0;
    return hasThresholds() ? numStates + 1 : numStates;
}

bool Varbl_0_bn::levelsInverted() const {
    int n = numLevels();
    return n >= 2 && levels[0] > levels[n - 1];
}

void Varbl_0_bn::setLevels(const double* values, int n) {
    delete[] levels;
    levels = nullptr;
    if (!values || n <= 0) return;
    levels = new double[n];
    std::memcpy(levels, values, sizeof(double) * (size_t)n);
}

void Varbl_0_bn::findMinMaxValue(double& min, double& max) const {
    int n = numLevels();
    if (n <= 0) {
        if (hasThresholds()) {
            min = NegInfinityDbl_hv;
            max = InfinityDbl_hv;
        } else {
            min = 0;
            max = numStates > 0 ? numStates - 1 : 0;
        }
        return;
    }
    if (!hasThresholds() && measure < ORDINAL_MEASURE) {
        // Unordered levels: search them all.
        min = max = levels[0];
        for (int i = 1; i < n; ++i) {
            if (levels[i] < min) min = levels[i];
            if (levels[i] > max) max = levels[i];
        }
        return;
    }
    double first = levels[0], last = levels[n - 1];
    min = first < last ? first : last;
    max = first < last ? last : first;
}

Varbl_bn::Varbl_bn(const char* nm, VarDiscreteEN disc, int states) {
    snprintf(name, sizeof name, "%s", nm ? nm : "");
    discreteness = disc;
    numStates = states > 0 ? states : 0;
}

// Built-in state-name sets: none are needed until state names exist.
void InitVariable_bn(bool) {}
