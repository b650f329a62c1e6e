// The exported function that copies nodes into a net.
#include <new>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/typed.h"
#include "editing/copynodes.h"
#include "model/bnet.h"

namespace {

// Handed to APIText_hv together with the option text and the error number for it.
const char OptionsPrefix[] = "in argument 'options', ";

}  // namespace

// Returns a list of the copies, or null when either argument is null or the options ask for no
// list. Naming is COPY_NAMES_FREE: with A2 taken in new_net, a copy of A2 becomes A3 if that is
// free.
JOVIRA_API nodelist_bn* CopyNodes_bn(const nodelist_bn* nodes, net_bn* new_net, const char* options) {
    return APIFrame_hv<nodelist_bn*>("CopyNodes_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, nullptr,
                                     [&]() -> nodelist_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsPrefix);
        if (!nodes) return nullptr;
        // The costly checks run from level 2 on; the null tests stand outside because they must
        // hold at any level.
        if (level >= 2) {
            APICheckNet_hv(new_net, level);
            if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
            ThrowIfError(APICheck_BndList(&nodes->nodes, level, true, false));
        }
        if (!new_net) return nullptr;
        // The frame holds the lock of the copied nodes' net; the net they go
        // to is changed too.
        APISecondNetLock_hv destination(APINodeListMutex_hv(nodes), APINetMutex_hv(new_net));
        OneUndoStep step(new_net);
        const CopyNodesOptions o = ParseCopyNodesOptions(opts.get());
        BndList_bn list;
        try {
            list.copy(nodes->nodes);
        } catch (const std::bad_alloc&) {
            const int n = nodes->nodes.num();
            // The size reported is 8 bytes per entry, so 800 for 100 nodes.
            ThrowRept(newerr_mem_hv(-5509, 8.0 * n, "to duplicate >-Bnodes of length %d", n));
        }
        BndList_bn copies;
        // With stubsInSameNet false, copies made within one net keep the parents left behind
        // instead of getting stubs.
        ThrowIfError(CopyBnodes(copies, new_net, list, COPY_NAMES_FREE, o.links, o.tables, false, o.nodesets,
                                o.shift));
        if (!o.returnList) return nullptr;
        return MakeAPI_nodelist(copies, new_net);
    });
}
