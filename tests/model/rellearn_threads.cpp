// The default confidence for CPTs without experience is one process-wide
// value: threads readying relations of different nets read and replace it
// without racing, and each gets a whole value.
#include <gtest/gtest.h>

#include <thread>

#include "support/library_fixture.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/pottable.h"

namespace {

class RelnLearnThreads : public StartedLibraryTest {};

TEST_F(RelnLearnThreads, DefaultConfidenceIsReadAndReplacedAtomically) {
    SetLastCPTConfidence_bn(2);
    Bnet_bn* nets[2];
    Bnode_bn* nodes[2];
    for (int k = 0; k < 2; ++k) {
        nets[k] = new Bnet_bn(k ? "B" : "A", env);
        nodes[k] = nets[k]->newNode("n", 2);
    }
    int wrong[2] = {0, 0};
    auto worker = [&](int k) {
        Reln_bn& rel = nodes[k]->rel;
        for (int i = 0; i < 300; ++i) {
            rel.clearTables();
            rel.setProbsTable(new float[2]{0.25f, 0.75f}, true);
            if (rel.prepareForLearning(true, FILL_ZEROS, nullptr) != Okay_rept_hv) ++wrong[k];
            const double total = (rel.probs->data[0] + rel.probs->data[1]) * rel.probs->factor;
            if (total != 2 && total != 3) ++wrong[k];
            if (k == 1) SetLastCPTConfidence_bn(i % 2 ? 2 : 3);
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (Bnet_bn* n : nets) delete n;
    SetLastCPTConfidence_bn(1);
}

}  // namespace
