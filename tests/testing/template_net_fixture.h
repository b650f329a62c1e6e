// A small net for the report-template tests: nodes A, B and C, A -> B, and
// a list of the nodes a report is asked for; both are deleted after each
// test.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "jovira.h"
#include "support/library_fixture.h"

class TemplateNetTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    node_bn *a = nullptr, *b = nullptr, *c = nullptr;
    nodelist_bn* sel = nullptr;

    // Makes the net: A and B of two states with these names, A -> B, and C
    // of cStates states (0: continuous) with no parents yet.
    void MakeNet(const char* name, const char* aStates, const char* bStates, int cStates) {
        net = NewNet_bn(name, env);
        a = NewNode_bn("A", 2, net);
        b = NewNode_bn("B", 2, net);
        c = NewNode_bn("C", cStates, net);
        SetNodeStateNames_bn(a, aStates);
        SetNodeStateNames_bn(b, bStates);
        AddLink_bn(a, b);
    }
    // Makes the list of selected nodes.
    void Select(std::initializer_list<node_bn*> nodes) {
        sel = NewNodeList2_bn(0, net);
        for (node_bn* n : nodes) AddNodeToList_bn(n, sel, -10);
    }
    void TearDown() override {
        DeleteNodeList_bn(sel);
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
};
