// The small drawn net (support/drawn_net.h) for the command layer: the
// commands' remembered settings start afresh for each test and are
// forgotten after it, and console questions are answered from `feed`.
#pragma once
#include <initializer_list>

#include "support/drawn_net.h"
#include "support/question_feed.h"
#include "visual/vncommands.h"

class CommandNetTest : public DrawnNetTest {
protected:
    void SetUp() override {
        DrawnNetTest::SetUp();
        if (HasFatalFailure()) return;
        ResetCommandMemory_vn();
    }
    void TearDown() override {
        feed.close();
        ResetCommandMemory_vn();
        DrawnNetTest::TearDown();
    }
    // Just these nodes are selected.
    void Select(std::initializer_list<Vnode_hv*> nodes) {
        VnodeList_hv list = Vlist(nodes);
        vn->selectJustNodes(list);
    }
    QuestionFeed feed;
};
