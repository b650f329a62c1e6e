// Small nets for the findings and query tests: nodes with links, tables and
// levels made directly on the model, the net recording undo when asked.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "inference/findings.h"
#include "model/bnet.h"

class FindingsTest : public NetTest {
public:
    FindingsTest() : NetTest("F") {}
    static float* Vec(std::vector<float> v) {
        float* out = new float[v.size()];
        std::copy(v.begin(), v.end(), out);
        return out;
    }
    static int* IVec(std::vector<int> v) {
        int* out = new int[v.size()];
        std::copy(v.begin(), v.end(), out);
        return out;
    }

protected:
    void SetUp() override {
        NetTest::SetUp();
        savedPref = Inconsistency_errors_possible_when_autoupdate_is_off_pref;
    }
    void TearDown() override {
        Inconsistency_errors_possible_when_autoupdate_is_off_pref = savedPref;
        NetTest::TearDown();
    }
    Bnode_bn* Node(const char* name, int states) { return net->newNode(name, states); }
    static void Link(Bnode_bn* parent, Bnode_bn* child) {
        child->addParent_(parent);
        parent->succs.add(child);
    }
    // A discretized continuous node over the thresholds.
    Bnode_bn* Continuous(const char* name, std::vector<double> thresholds) {
        Bnode_bn* nd = net->newNode(name, (int)thresholds.size() - 1);
        nd->var.discrete = CONTINUOUS_VAR;
        nd->var.setLevels(thresholds.data(), (int)thresholds.size());
        return nd;
    }
    void RecordUndo() { net->undoer.setNumUndos(100, 0); }
    int NumUndos() const { return net->undoer.undos.num(); }
    bool savedPref = false;
};
