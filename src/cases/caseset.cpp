// Least form of the case services (see caseset.h).
#include "cases/caseset.h"

#include "model/bnet.h"

int icase_bn::getMultiDimnIndex() const {
    long long index = 0;
    for (int i = 0; i < numVars; ++i) {
        int st = states[i];
        if (st < 0) return -1;
        index = index * nodes[i]->getNumStates() + st;
    }
    return (int)index;
}
