// The chain A -> B -> C of two-state nodes with known answers, compiled,
// with helpers for node lists of the interface and the error left.
#pragma once
#include "inference/infer_fixture.h"
#include "jovira.h"

class ChainNetTest : public InferTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        A = Node("A", 2);
        B = Node("B", 2);
        C = Node("C", 2);
        Link(A, B);
        Link(B, C);
        CPT(A, {0.2f, 0.8f});
        CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
        CPT(C, {0.5f, 0.5f, 0.1f, 0.9f});
        net->autoupdate = false;
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        for (nodelist_bn* l : lists_) DeleteNodeList_bn(l);
        InferTest::TearDown();
    }
    // An interface node list (freed with the fixture).
    nodelist_bn* ApiList(std::initializer_list<Bnode_bn*> nodes) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : nodes) AddNodeToList_bn(nd, l, -10);
        lists_.push_back(l);
        return l;
    }
    // The node's beliefs through the interface.
    static std::vector<float> ApiBelOf(Bnode_bn* nd) {
        const float* b = GetNodeBeliefs_bn(nd);
        return b ? std::vector<float>(b, b + nd->getNumStates()) : std::vector<float>();
    }
    // The number of the latest error, cleared.
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }

private:
    std::vector<nodelist_bn*> lists_;
};
