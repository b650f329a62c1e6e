// Counts any bytes, read as a case file, into the tables of a small net
// (a root, a child with a table and experience, a grandchild without a
// table, and a child of a function of a column), then checks what came of
// it: every table entry and experience a finite number not below zero, the
// net written out reads back and writes the same text again, and one undo
// gives back the net written before the counting, byte for byte.  The first
// byte picks how the bytes are read: a case data file with blanks, a csv
// file, or a knowledge-base case file; the second the degree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "formats/netwrite.h"
#include "learning/counting.h"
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

net_bn* SmallNet(Enviro_hv* env) {
    net_bn* net = NewNet_bn("Fuzzed", env);
    Bnode_bn* A = Node(net, "A", "a0,a1", 2);
    Bnode_bn* B = Node(net, "B", "b0,b1,b2", 3);
    Bnode_bn* C = Node(net, "C", "c0,c1", 2);
    Bnode_bn* F = Node(net, "F", "f0,f1", 2);
    Bnode_bn* P = Node(net, "P", "p0,p1", 2);
    Bnode_bn* D = Node(net, "D", "d0,d1,d2", 3);
    AddLink_bn(A, B);
    AddLink_bn(B, C);
    AddLink_bn(F, P);
    AddLink_bn(P, D);
    const float b[3] = {0.2f, 0.3f, 0.5f};
    for (int a = 0; a < 2; ++a) {
        SetNodeProbs_bn(B, &a, b);
        SetNodeExperience_bn(B, &a, 3);
    }
    for (int f = 0; f < 2; ++f) SetNodeFuncState_bn(P, &f, 1 - f);
    return net;
}

// Every entry of every table, and every experience, finite and not below 0.
void RequireSoundTables(Enviro_hv* env, net_bn* net) {
    for (Bnode_bn* nd : net->nodes) {
        const PotTable_bn* t = nd->rel.probs;
        for (int i = 0; t && t->data && i < t->numEntries; ++i) {
            const double v = t->data[i] * t->factor;
            if (!(std::isfinite(v) && v >= 0)) {
                fprintf(stderr, "node %s entry %d is %g\n", nd->getName(), i, v);
                FuzzPrintReports(env);
                abort();
            }
        }
        // An experience entry is a count.  While the table is still in count
        // form (not normalised since the counting) a row may hold -1, "not
        // given": its experience is the row total, settled when the table is
        // next normalised, as any read of it through the interface does.
        const int rows = nd->rel.numConfigs();
        const bool countForm = !nd->rel.probs_norm;
        for (int r = 0; nd->rel.numcases && r < rows; ++r)
            if (!(std::isfinite(nd->rel.numcases[r]) &&
                  (nd->rel.numcases[r] >= 0 || (countForm && nd->rel.numcases[r] == -1)))) {
                fprintf(stderr, "node %s experience %d is %g\n", nd->getName(), r, nd->rel.numcases[r]);
                abort();
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_counting");
    if (!env || size < 2) return 0;
    static const char* const names[] = {"cases.cas", "cases.csv", "cases.kbc"};
    static const double degrees[] = {1, 2.5, 0.5, -1};
    const char* name = names[data[0] % 3];
    const double degree = degrees[data[1] % 4];
    data += 2;
    size -= 2;

    net_bn* net = SmallNet(env);
    net->undoer.setNumUndos(100, 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string before = WrittenNetText(env, net);

    stream_hv* in = NewMemoryStream_hv(name, env, nullptr);
    SetStreamContents_hv(in, reinterpret_cast<const char*>(data), (long long)size, 1);
    (void)IncorpCaseFile(*net, net->nodes, *in, degree, nullptr);
    DeleteStream_hv(in);
    RequireSoundTables(env, net);

    // The net as learned reads back and writes the same again.
    const std::string learned = WrittenNetText(env, net);
    FuzzRequireReadsBack(env, learned);

    // One undo takes the whole file's counting back.
    if (learned != before) FuzzRequireUndoGivesBack(env, net, before, "the counting");
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
