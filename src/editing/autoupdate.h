// Holding automatic updating off for the length of a list operation.
#pragma once
#include "model/bnet.h"

// Switches automatic updating of a net off for a list operation and back on
// at its end (which runs the deferred update check once), on every way out.
// A failed update stays pending as a report.
class AutoUpdateSuspension {
public:
    explicit AutoUpdateSuspension(Bnet_bn* net) : net_(net && net->autoupdate ? net : nullptr) {
        if (net_) net_->setAutoUpdateLocal(false);
    }
    ~AutoUpdateSuspension() {
        if (!net_) return;
        try {
            net_->setAutoUpdateLocal(true);
        } catch (...) {
        }
    }
    AutoUpdateSuspension(const AutoUpdateSuspension&) = delete;
    AutoUpdateSuspension& operator=(const AutoUpdateSuspension&) = delete;

private:
    Bnet_bn* net_;
};
