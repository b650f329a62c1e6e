// A net whose links are made by hand, for the walk and link-list tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "support/net_fixture.h"

class GraphTest : public NetTest {
protected:
    GraphTest() : NetTest("G") {}
    Bnode_bn* Node(const char* name) { return net->newNode(name, 2); }
    // A link p -> c, kept in both the parent and the child list.
    static void Link(Bnode_bn* p, Bnode_bn* c) {
        c->addParent_(p);
        if (p->succs.indexOf(c) < 0) p->succs.add(c);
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
};
