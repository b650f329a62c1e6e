// Irregular case lists and the deletion of a host-form case record.
#include "cases/casesirreg.h"

#include "cases/casefile.h"
#include "core/errors.h"
#include "textio/stream.h"

namespace {

// Frees a case of the list together with its own arrays.
void FreeOwnedCase(icase2_bn*& cs) {
    if (!cs) return;
    delete[] cs->nodes;
    delete[] cs->states;
    cs->nodes = nullptr;
    cs->states = nullptr;
    cs->numVars = 0;
    DeleteCase2(cs);
}

}  // namespace

void DeleteCase2(icase2_bn*& cs) {
    delete cs;
    cs = nullptr;
}

bool CaseHasInfo(const icase2_bn& cs) {
    if (!cs.nodes || !cs.states) return false;
    for (int i = 0; i < cs.numVars; ++i)
        if (cs.nodes[i] && cs.states[i] >= 0) return true;
    return false;
}

CasesIrreg::~CasesIrreg() {
    for (icase2_bn*& cs : cases) FreeOwnedCase(cs);
}

void CasesIrreg::removeEmpties() {
    int kept = 0;
    for (int i = 0; i < cases.num(); ++i) {
        icase2_bn* cs = cases[i];
        if (cs && CaseHasInfo(*cs)) cases[kept++] = cs;
        else FreeOwnedCase(cs);
    }
    while (cases.num() > kept) cases.removeAt(cases.num() - 1);
}

void CasesIrreg::addCasesFromFile(FileSpec_hv& stream, Bnet_bn* /*net*/, Userwait_hv* /*progress*/) {
    CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
    try {
        (void)OpenCaseFileChan(stream, false);
        ASSERT_hv(0);   // no reader of irregular cases exists
    } catch (rept_hv*) {
        // Recorded in the thread's error list where it was made.
    }
}
