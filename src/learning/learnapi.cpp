// The exported learning functions that need no learner: counting learning
// from the findings and from a case file, and the likelihood score of a net
// against a caseset.
#include <cstdint>
#include <memory>
#include <vector>

#include "jovira.h"
#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "learning/counting.h"
#include "learning/workingdata.h"
#include "model/changestamps.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/modelkinds.h"
#include "textio/stream.h"

namespace {

// A non-zero `updating` is refused: this version only learns without it.
void CheckUpdating(int updating, int number) {
    if (updating != 0)
        APIArgError_hv(number, "argument 'updating' should be 0 with this version of >-Jovira (it is %g)",
                       (double)updating);
}

// The list's own net, else that of its first node.
Bnet_bn* NetOfList(const BnodesAPI& list) {
    if (list.net) return list.net;
    for (Bnode_bn* nd : list.nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}


}  // namespace

JOVIRA_API void ReviseCPTsByFindings_bn(const nodelist_bn* nodes, int updating, double degree) {
    APIFrameVoid_hv("ReviseCPTsByFindings_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            if (nodes) APICheckNodeList_hv(nodes, level, false, true, true);
            CheckUpdating(updating, -5540);
        }
        if (!nodes || nodes->nodes.num() == 0) return;
        (void)IncorpCase_bn(nodes->nodes, degree);
    });
}

JOVIRA_API void ReviseCPTsByCaseFile_bn(stream_hv* file, const nodelist_bn* nodes, int updating, double degree) {
    APIFrameVoid_hv("ReviseCPTsByCaseFile_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2 && nodes) APICheckNodeList_hv(nodes, level, false, true, true);
        APICheckStream_hv(file, level);
        if (level >= 2) CheckUpdating(updating, -5539);
        if (!nodes || nodes->nodes.num() == 0) return;
        Bnet_bn* net = NetOfList(*nodes);
        if (!net) return;
        MutexLock_hv lock(file->mutex);
        rept_hv* r = IncorpCaseFile(*net, nodes->nodes, *file, degree, nullptr);
        // Failures are in the thread's list already; notices stay there too.
        (void)r;
    });
}

JOVIRA_API double CalcMeanNegLogLikeli_bn(net_bn* net, caseset_cs* cases, const nodelist_bn* nodes,
                                          double* zero_prob_weight) {
    // Written first, so that a call refused by any check leaves it defined.
    if (zero_prob_weight) *zero_prob_weight = 0;
    return APIFrame_hv<double>("CalcMeanNegLogLikeli_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1.0, [&] {
        const int level = APICheckLevel_hv();
        APICheckNet_hv(net, level);
        APICheckCaseset_hv(cases, level);
        if (level >= 2 && nodes) APICheckNodeList_hv(nodes, level, false, true, true);
        if (!net || !cases) APIArgError_hv(-5104, "NULL passed for >-Bnet");
        // The cases are entered into the listed nodes and `net` is scored: a
        // node of another net would leave `net` without findings.
        if (nodes) APICheckNodesInNet(nodes->nodes, *net, ">-net passed");
        if (zero_prob_weight) *zero_prob_weight = 0;
        // Without a list, every node that can hold a finding of a case.
        BndList_bn all;
        if (!nodes)
            for (Bnode_bn* nd : net->nodes)
                if (nd && nd->kind != CONSTANT_NODE && !nd->isDocnNode()) all.add(nd);
        MutexLock_hv lock(cases->mutex);
        KeepChangeStamps_bn stamps(net);   // scoring changes nothing, found or not
        return CalcMeanNegLogLikeli(*cases, *net, nodes ? &nodes->nodes : &all, zero_prob_weight);
    });
}
