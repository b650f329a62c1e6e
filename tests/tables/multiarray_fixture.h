// Nodes of a small net with mixed state counts, and node lists built from
// them, for the iterator, kernel and front-end tests.
#pragma once
#include <gtest/gtest.h>

#include "support/net_fixture.h"

// A net with nodes A..E of 2, 3, 4, 2 and 3 states.
class NetNodesTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 4);
        D = net->newNode("D", 2);
        E = net->newNode("E", 3);
    }
};
