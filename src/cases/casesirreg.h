// Irregular case lists: cases that each name their own nodes (the case form
// a host hands in), kept together with a frequency multiplier.
#pragma once
#include "cases/cases.h"
#include "foundation/vect.h"

class Userwait_hv;
struct FileSpec_hv;

// A list of cases, each over its own node list.  The list owns every case
// record and the case's node and state arrays (made with new[]).
class CasesIrreg {
public:
    vec_hv<icase2_bn*> cases;   // owned, with their arrays
    double freqMult = 1.0;

    CasesIrreg() = default;
    ~CasesIrreg();
    CasesIrreg(const CasesIrreg&) = delete;
    CasesIrreg& operator=(const CasesIrreg&) = delete;

    // Case data files hold rows over one heading, never irregular cases:
    // this opens the stream's case-file channel, records internal error
    // 1000, adds no case, and closes the stream again when it was not open
    // before.  The failure is not passed on.
    void addCasesFromFile(FileSpec_hv& stream, Bnet_bn* net, Userwait_hv* progress);
    // Drops null entries and cases that hold no information (no node with a
    // known state), keeping the order of the rest.
    void removeEmpties();
};

// Whether some entry of the case has a node and a known state.
bool CaseHasInfo(const icase2_bn& cs);
