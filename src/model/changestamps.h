// Who changed a net and its nodes, and when, kept to be put back.  Calls
// that enter cases as findings and put the net's own findings back (scoring,
// testing, learning) stamp the net and its nodes as changed on the way; the
// net is not changed by that, so the stamps from before are restored.
#pragma once
#include <cstdint>
#include <vector>

#include "model/bnet.h"
#include "model/bnode.h"

class ChangeStamps_bn {
public:
    // Null keeps nothing, and restores nothing.
    explicit ChangeStamps_bn(Bnet_bn* net) : net_(net) {
        if (!net_) return;
        netWho_ = net_->docn.whochanged;
        netWhen_ = net_->docn.whenchanged;
        nodes_.reserve((size_t)net_->nodes.num());
        for (Bnode_bn* nd : net_->nodes)
            if (nd) nodes_.push_back({nd, nd->docn.whochanged, nd->docn.whenchanged});
    }
    ChangeStamps_bn(const ChangeStamps_bn&) = delete;
    ChangeStamps_bn& operator=(const ChangeStamps_bn&) = delete;
    // The net's nodes must be those it had when this was made.
    void restore() {
        if (!net_) return;
        net_->docn.whochanged = netWho_;
        net_->docn.whenchanged = netWhen_;
        for (const Stamp& s : nodes_) {
            s.node->docn.whochanged = s.who;
            s.node->docn.whenchanged = s.when;
        }
    }

private:
    struct Stamp {
        Bnode_bn* node;
        const char* who;
        int64_t when;
    };
    Bnet_bn* net_;
    const char* netWho_ = nullptr;
    int64_t netWhen_ = 0;
    std::vector<Stamp> nodes_;
};

// Restores the stamps when it goes out of scope, however the call ends.
class KeepChangeStamps_bn {
public:
    explicit KeepChangeStamps_bn(Bnet_bn* net) : stamps_(net) {}
    ~KeepChangeStamps_bn() { stamps_.restore(); }
    KeepChangeStamps_bn(const KeepChangeStamps_bn&) = delete;
    KeepChangeStamps_bn& operator=(const KeepChangeStamps_bn&) = delete;

private:
    ChangeStamps_bn stamps_;
};
