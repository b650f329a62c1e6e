// GetNodeTable_bn works out states in a cell of the calling thread: two
// threads reading different nets each get their own value.
#include <gtest/gtest.h>

#include <thread>

#include "support/library_fixture.h"
#include "jovira.h"
#include "model/bnet.h"

namespace {

class TableApiThreads : public StartedLibraryTest {};

TEST_F(TableApiThreads, WorkedOutStatesAreThreadLocal) {
    Bnet_bn* nets[2];
    Bnode_bn* nodes[2];
    for (int k = 0; k < 2; ++k) {
        nets[k] = new Bnet_bn(k ? "B" : "A", env);
        nodes[k] = nets[k]->newNode("n", 3);
        float row[3] = {0, 0, 0};
        row[k ? 2 : 0] = 1;
        SetNodeProbs_bn(nodes[k], nullptr, row);
    }
    int wrong[2] = {0, 0};
    auto reader = [&](int k) {
        for (int i = 0; i < 2000; ++i) {
            const int* cell = static_cast<const int*>(GetNodeTable_bn(nodes[k], "function.state", nullptr));
            if (!cell || *cell != (k ? 2 : 0)) ++wrong[k];
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (Bnet_bn* n : nets) delete n;
}

}  // namespace
