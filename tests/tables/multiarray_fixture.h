// Nodes of a small net with mixed state counts, and node lists built from
// them, for the iterator, kernel and front-end tests.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/library_fixture.h"
#include "model/bnet.h"

// A node list owning nothing, built from nodes.
inline BndList_bn List(std::initializer_list<Bnode_bn*> nodes) {
    BndList_bn list;
    for (Bnode_bn* nd : nodes) list.add(nd);
    return list;
}

// A net with nodes A..E of 2, 3, 4, 2 and 3 states.
class NetNodesTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = new Bnet_bn("T", env);
        A = net->newNode("A", 2);
        B = net->newNode("B", 3);
        C = net->newNode("C", 4);
        D = net->newNode("D", 2);
        E = net->newNode("E", 3);
    }
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
    // The message of the internal failure that f raises ("" when none).
    template <class F>
    std::string FailureText(F&& f) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        StartOutput();
        bool threw = Asserts(f);
        Output();
        if (!threw) return "";
        rept_hv* r = LatestReport(XXX_ERR, 1000);
        return r ? Mesg(r) : "<no report>";
    }
};
