// C_SceneToStr_bn holds the lock of the list's net: one thread writes the
// text of a node list while another grows and shrinks the same list through
// the interface, and every text is one the list could hold.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/library_fixture.h"
#include "jovira.h"
#include "model/condtext.h"
#include "model/bnet.h"

namespace {

class CondTextThreads : public StartedLibraryTest {};

TEST_F(CondTextThreads, SceneTextOfAListAnotherThreadChanges) {
    Bnet_bn* net = new Bnet_bn("Shared", env);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, list, -10);
    const int states[3] = {1, 0, 1};
    int bad = 0;
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            AddNodeToList_bn(b, list, -10);
            RemoveNthNode_bn(list, 1);
        }
    });
    std::thread reader([&] {
        char buf[3 * ConditionRoom_bn + 1];
        for (int i = 0; i < 3000; ++i) {
            const char* text = C_SceneToStr_bn(states, list, buf, nullptr);
            if (!text || (std::strcmp(text, "A=1") != 0 && std::strcmp(text, "A=1,B=0") != 0)) ++bad;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(bad, 0);
    DeleteNodeList_bn(list);
    delete net;
}

}  // namespace
