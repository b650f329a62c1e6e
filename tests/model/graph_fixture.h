// A net whose links are made by hand, for the walk and link-list tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"

class GraphTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = new Bnet_bn("G", env);
    }
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
    Bnode_bn* Node(const char* name) { return net->newNode(name, 2); }
    // A link p -> c, kept in both the parent and the child list.
    static void Link(Bnode_bn* p, Bnode_bn* c) {
        c->addParent_(p);
        if (p->succs.indexOf(c) < 0) p->succs.add(c);
    }
    static BndList_bn L(std::initializer_list<Bnode_bn*> nodes) {
        BndList_bn list;
        for (Bnode_bn* nd : nodes) list.add(nd);
        return list;
    }
    static std::vector<Bnode_bn*> V(const BndList_bn& list) {
        return std::vector<Bnode_bn*>(list.begin(), list.end());
    }
    // Sets the delays of every link of the node (one row per link).
    void SetDelays(Bnode_bn* node, std::initializer_list<double> values) {
        delete[] node->delays;
        node->delays = new double[values.size()];
        int i = 0;
        for (double v : values) node->delays[i++] = v;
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
