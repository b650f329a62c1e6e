// Consistency checks and value checkers.
#include "editing/checks.h"

#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "model/bnet.h"

Bnode_bn* NewNodeModel_bn = nullptr;
Bnode_bn* CasesNodeModel_bn = nullptr;

// Nets and nodes hold nothing yet that could be inconsistent.
rept_hv* CheckBnet(const Bnet_bn*, int) {
    return nullptr;
}

rept_hv* CheckBnode(const Bnode_bn*, int) {
    return nullptr;
}

rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number,
                      const char* fieldname, const Checker& checker) {
    ASSERT_hv(count - 1 >= min);
    long long v;
    switch (nbytes) {
    case 1: v = *static_cast<uint8_t*>(value); break;
    case 2: v = *static_cast<int16_t*>(value); break;
    case 4: v = *static_cast<int32_t*>(value); break;
    default: ASSERT_hv(0); return nullptr;
    }
    const int max = count - 1;
    if (v >= min && v <= max) return nullptr;
    rept_hv* r;
    if (min == max)
        r = newerr_hv(number, "`%s` of %s '%s' is %lld, but it should be %d", fieldname, checker.kind,
                      checker.name, v, min);
    else if (v < min)
        r = newerr_hv(number, "`%s` of %s '%s' is too small (= %lld, but minimum is %d)", fieldname, checker.kind,
                      checker.name, v, min);
    else
        r = newerr_hv(number, "`%s` of %s '%s' is too large (= %lld, but maximum is %d)", fieldname, checker.kind,
                      checker.name, v, max);
    if (checker.fix) {
        switch (nbytes) {
        case 1: *static_cast<uint8_t*>(value) = (uint8_t)dflt; break;
        case 2: *static_cast<int16_t*>(value) = (int16_t)dflt; break;
        default: *static_cast<int32_t*>(value) = (int32_t)dflt; break;
        }
        // A shared report stands for many faults; only a report of its own
        // records the repair.
        if (r && !r->isGeneric()) r->fixed = ERR_PATCHED;
    }
    if (r && r->didUserAbort()) ThrowRept(r);
    return r;
}

void InitBNOps2_hv(bool start) {
    if (start) {
        if (!NewApiNodeModel) NewApiNodeModel = new Bnode_bn(nullptr, "NewNode", 2, NATURE_NODE);
        if (!BnodeModelAddFromCases_bn)
            BnodeModelAddFromCases_bn = new Bnode_bn(nullptr, "CasesNodeModel", 0, NATURE_NODE);
    } else {
        delete NewApiNodeModel;
        delete BnodeModelAddFromCases_bn;
        NewApiNodeModel = nullptr;
        BnodeModelAddFromCases_bn = nullptr;
    }
    NewNodeModel_bn = NewApiNodeModel;
    CasesNodeModel_bn = BnodeModelAddFromCases_bn;
}
