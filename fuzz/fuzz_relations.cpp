// Feeds arbitrary relation texts to the related-node query over a small
// net with a few findings: the first byte picks the given nodes and whether
// the output list starts empty, the rest is the text.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "model/dconnect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_relations");
    if (!env || size == 0) return 0;
    static Bnet_bn* net = [env] {
        Bnet_bn* n = new Bnet_bn("Fuzz", env);
        const char* names[] = {"A", "B", "C", "D", "E", "F"};
        for (const char* name : names) n->newNode(name, 2);
        auto link = [n](int p, int c) {
            Bnode_bn* pn = n->nodes[p];
            Bnode_bn* cn = n->nodes[c];
            cn->addParent_(pn);
            if (pn->succs.indexOf(cn) < 0) pn->succs.add(cn);
        };
        link(0, 2);
        link(1, 2);
        link(2, 3);
        link(3, 4);
        link(0, 4);
        link(4, 5);
        link(4, 5);
        n->nodes[2]->finding.setState(1, n->nodes[2]->var);
        n->nodes[5]->kind = UTILITY_NODE;
        n->nodes[1]->kind = DECISION_NODE;
        return n;
    }();
    const unsigned pick = data[0];
    BndList_bn given, out;
    for (int i = 0; i < 6; ++i)
        if (pick & (1u << i)) given.add(net->nodes[i]);
    if (pick & 0x40) out.add(net->nodes[3]);
    if (pick & 0x80) out.add(net->nodes[0]);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.append(2, '\0');   // with the string's own NUL, a whole zero unit after any marked text
    try {
        GetRelatedNodes_ibn(out, text.c_str(), given);
    } catch (rept_hv*) {
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
