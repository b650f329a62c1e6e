// The net the belief-cache targets run on: A (2 states) -> B (3 states),
// compiled, updated only on request, made once for the whole run.  `changed`
// gives the same nodes with another row in B's table, for files saved for
// the first net and loaded into it.
#pragma once
#include "fuzz_common.h"
#include "inference/junctree.h"
#include "model/bnet.h"

struct FuzzCacheNet {
    Bnet_bn* net = nullptr;
    Bnode_bn *a = nullptr, *b = nullptr;
};

inline FuzzCacheNet NewFuzzCacheNet(Enviro_hv* env, const char* name, bool changed = false) {
    FuzzCacheNet x;
    x.net = new Bnet_bn(name, env);
    x.a = x.net->newNode("A", 2);
    x.b = x.net->newNode("B", 3);
    x.a->kind = x.b->kind = NATURE_NODE;
    x.b->addParent_(x.a);
    x.a->succs.add(x.b);
    x.a->rel.setProbsTable(new float[2]{0.3f, 0.7f}, true);
    x.b->rel.setProbsTable(changed ? new float[6]{0.2f, 0.3f, 0.5f, 0.1f, 0.3f, 0.6f}
                                  : new float[6]{0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f},
                          true);
    x.net->autoupdate = false;
    x.net->updateNodelists_();
    CompileNetCliq(x.net, false, false, false, false);
    return x;
}
