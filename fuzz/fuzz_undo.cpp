// Drives a net's undo history as a hostile host would: each input byte is
// one call (edits, undo, redo, new limits, visual operations and visual
// undo), and the bytes after a zero byte are the `options` text handed to
// SetNetNumUndos_bn at the strictest checking level, ended with two zero
// bytes (so a text beginning FF FE is read as UTF-16).  Afterwards every
// title that undo brought back must be one the node had.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_undo");
    if (!env || size > 4000) return 0;
    size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    std::string options(reinterpret_cast<const char*>(data) + (split < size ? split + 1 : size),
                        split < size ? size - split - 1 : 0);
    options.push_back(0);
    options.push_back(0);

    net_bn* net = NewNet_bn("F", env);
    node_bn* node = NewNode_bn("A", 2, net);
    Vnet_hv* vn = AddVnet(net);
    Vnode_hv* vnode = GetVnode(node, vn);
    std::set<std::string> titles = {""};
    int edits = 0;
    for (size_t i = 0; i < split; ++i) {
        const uint8_t op = data[i];
        switch (op % 10) {
        case 0: {
            const std::string t = "t" + std::to_string(edits++);
            titles.insert(t);
            SetNodeTitle_bn(node, t.c_str());
            break;
        }
        case 1: UndoNetLastOper_bn(net, -1); break;
        case 2: RedoNetOper_bn(net, -1); break;
        case 3: SetNetNumUndos_bn(net, (op >> 4) - 1, (double)((op >> 4) * 1500) - 1, nullptr); break;
        case 4: {
            const int level = APICheckLevel_hv();
            SetAPICheckLevel_hv(4);
            SetNetNumUndos_bn(net, op >> 4, -1, options.data());
            SetAPICheckLevel_hv(level);
            break;
        }
        case 5: VnodesMove(*vn, {vnode}, coord_hv((op >> 4) - 8, 3), 6000); break;
        case 6: VnetSetHideLinks(*vn, (op >> 4) & 1); break;
        case 7: vn->undoLastOp(); break;
        case 8: vn->redoOp(); break;
        case 9: {
            UndoGroupScope group(&net->undoer, net, 5000);
            for (int k = 0; k < (op >> 4) % 4; ++k) {
                const std::string t = "g" + std::to_string(edits++);
                titles.insert(t);
                SetNodeTitle_bn(node, t.c_str());
            }
            break;
        }
        }
        if (!titles.count(node->docn.title ? node->docn.title : "")) abort();
        if (net->undoer.nowUndoing) abort();
    }
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
