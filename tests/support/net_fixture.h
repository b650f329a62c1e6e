// Tests on a net of their own: an empty net made for each test (its nodes
// added by the test or by a fixture built on this one), node lists made on
// the spot, the text of a failed internal check, and a lowered memory limit.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "model/bnet.h"

// A node list owning nothing, built from nodes.
inline BndList_bn List(std::initializer_list<Bnode_bn*> nodes) {
    BndList_bn list;
    for (Bnode_bn* nd : nodes) list.add(nd);
    return list;
}

// A StartedLibraryTest with an empty net named as the fixture says.
class NetTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;

    explicit NetTest(const char* netName = "T") : netName_(netName) {}
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = new Bnet_bn(netName_, env);
    }
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
    // A list of fresh nodes of the net with these state counts.
    BndList_bn FreshNodes(std::initializer_list<int> counts) {
        BndList_bn list;
        for (int n : counts) list.add(net->newNode("N", n));
        return list;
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

private:
    const char* netName_;
};

// A net of three unlinked nodes A and B (2 states) and C (3 states) that
// records undo, with no error pending.
class ThreeNodeNetTest : public NetTest {
protected:
    Bnode_bn* a = nullptr;
    Bnode_bn* b = nullptr;
    Bnode_bn* c = nullptr;

    explicit ThreeNodeNetTest(const char* netName) : NetTest(netName) {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        a = net->newNode("A", 2);
        b = net->newNode("B", 2);
        c = net->newNode("C", 3);
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
};

// A NetTest that may lower the memory limit: each test ends with the limit
// it began with.
class MemoryLimitNetTest : public NetTest {
protected:
    double savedLimit = 0;

    explicit MemoryLimitNetTest(const char* netName) : NetTest(netName) {}
    void SetUp() override {
        NetTest::SetUp();
        savedLimit = MaxMemoryLimit;
    }
    void TearDown() override {
        MaxMemoryLimit = savedLimit;
        NetTest::TearDown();
    }
    // Leaves about a megabyte above what is in use now.
    void LowMemoryLimit() { MaxMemoryLimit = (double)MemoryInUse_hv() + 1000000; }
};
