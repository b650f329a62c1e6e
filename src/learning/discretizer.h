// The learning services the net model uses.
//
// Least form until the learning subsystem lands: a discretizer only reports
// its memory, and the net-wide default base experience is exported.
#pragma once

class Discretizer {
public:
    int getMemUsed() const { return 0; }
};

extern "C" double BaseExperience_bn;
