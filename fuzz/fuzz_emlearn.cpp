// Learns the tables of a small net from any bytes, read as a case file, by EM
// or gradient ascent through a learner, then checks what came of it: every
// probability of every table a finite number from 0 to 1 with each row
// summing to 1, the net written out reads back and writes the same text
// again, a failed learning leaves the net as it was, and one undo gives back
// the net written before learning, byte for byte, change stamps included.
// The first byte picks the method and how the bytes are read (blanks or
// commas), the second the iteration limit and the degree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "formats/netwrite.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "textio/stream.h"

namespace {

Bnode_bn* Node(net_bn* net, const char* name, const char* states, int n) {
    Bnode_bn* nd = NewNode_bn(name, n, net);
    SetNodeStateNames_bn(nd, states);
    return nd;
}

// A root with a table, its child with a table and experience, a grandchild
// without a table, and a node of its own.
net_bn* SmallNet(Enviro_hv* env) {
    net_bn* net = NewNet_bn("Fuzzed", env);
    Bnode_bn* A = Node(net, "A", "a0,a1", 2);
    Bnode_bn* B = Node(net, "B", "b0,b1,b2", 3);
    Node(net, "C", "c0,c1", 2);
    Bnode_bn* D = Node(net, "D", "d0,d1", 2);
    AddLink_bn(A, B);
    AddLink_bn(B, net->nodes[2]);
    const float a[2] = {0.4f, 0.6f}, b[3] = {0.2f, 0.3f, 0.5f};
    SetNodeProbs_bn(A, nullptr, a);
    for (int s = 0; s < 2; ++s) {
        SetNodeProbs_bn(B, &s, b);
        SetNodeExperience_bn(B, &s, 3);
    }
    (void)D;
    return net;
}

// Every row of every CPT a distribution.
void RequireDistributions(Enviro_hv* env, net_bn* net) {
    for (Bnode_bn* nd : net->nodes) {
        const int k = nd->getNumStates();
        const int rows = nd->rel.numConfigs();
        std::vector<int> ps((size_t)nd->preds.num() + 1, 0);
        for (int r = 0; nd->rel.hasCPT() && r < rows; ++r) {
            int rest = r;
            for (int i = nd->preds.num() - 1; i >= 0; --i) {
                ps[(size_t)i] = rest % nd->preds[i]->getNumStates();
                rest /= nd->preds[i]->getNumStates();
            }
            const float* p = GetNodeProbs_bn(nd, ps.data());
            double sum = 0;
            for (int s = 0; p && s < k; ++s) {
                if (!(std::isfinite(p[s]) && p[s] >= 0 && p[s] <= 1)) {
                    fprintf(stderr, "node %s row %d entry %d is %g\n", nd->getName(), r, s, p[s]);
                    FuzzPrintReports(env);
                    abort();
                }
                sum += p[s];
            }
            if (p && std::fabs(sum - 1) > 1e-4) {
                fprintf(stderr, "node %s row %d sums to %g\n", nd->getName(), r, sum);
                abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_emlearn");
    if (!env || size < 2) return 0;
    const int method = data[0] % 2 ? 4 : 3;
    const char* name = (data[0] / 2) % 2 ? "cases.csv" : "cases.cas";
    const int iters = data[1] % 8;
    const double degree = (data[1] / 8) % 2 ? 2.5 : 1;
    data += 2;
    size -= 2;

    net_bn* net = SmallNet(env);
    net->undoer.setNumUndos(100, 0);
    // Learning compiles the net, and compiling is no edit that undo takes
    // back: the net is compiled first, so that its elimination order is
    // already in the text written before learning.
    CompileNet_bn(net);
    // Stamped as changed long ago, so that a change stamp learning leaves
    // behind differs from the one before, whenever the fuzzer runs.
    net->docn.whenchanged = 1000000000;
    for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000000000;
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = WrittenNetText(env, net);

    caseset_cs* cases = NewCaseset_cs(nullptr, env);
    stream_hv* in = NewMemoryStream_hv(name, env, nullptr);
    SetStreamContents_hv(in, reinterpret_cast<const char*>(data), (long long)size, 1);
    AddFileToCaseset_cs(cases, in, 1.0, nullptr);
    DeleteStream_hv(in);
    learner_bn* learner = NewLearner_bn(method, nullptr, env);
    SetLearnerMaxIters_bn(learner, iters);
    SetLearnerRandomGen_bn(learner, NewRandomGenerator_hv("1", env, nullptr), 1);
    nodelist_bn* all = NewNodeList2_bn(0, net);
    for (Bnode_bn* nd : net->nodes) AddNodeToList_bn(nd, all, -10);
    const double result = LearnCPTs_bn(learner, all, cases, degree);
    DeleteNodeList_bn(all);
    DeleteLearner_bn(learner);
    DeleteCaseset_cs(cases);
    RequireDistributions(env, net);

    const std::string learned = WrittenNetText(env, net);
    if (result == UndefDbl_hv && learned != before) {
        // Learning that failed before it began changes nothing; one that
        // failed midway has its tables taken back by the undo below.
        FuzzRequireUndoGivesBack(env, net, before, "failed learning");
        DeleteNet_bn(net);
        ClearErrors_ihv(*env, XXX_ERR, false);
        return 0;
    }
    // The learned net reads back and writes the same again.
    FuzzRequireReadsBack(env, learned);
    // One undo takes the learning back.
    if (learned != before) FuzzRequireUndoGivesBack(env, net, before, "the learning");
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
