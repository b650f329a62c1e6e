// Feeds arbitrary text to the net reader (keeping the drawing) and works the
// net read as a time-delay net: its nodes are copied into a fresh net that
// records undo, which takes the read net's delay dimensions (any number a
// file states), and the net is expanded into time slices with its drawing.
// The copy undone gives the fresh net back byte for byte, redone gives the
// copy back, and written it reads back.  A net expanded from a text read
// without a fault is written, read back and written again identically (the
// faults a reader goes past are fuzz_netread's to check; a copied drawing's
// links may still be laid anew when read back, a known fault).
#include <cstdint>
#include <ctime>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_timenets");
    if (!env) return 0;
    if (size > 20000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Bnet_bn* net = FuzzReadNet(env, text, 16);
    const bool faulty = FuzzFaultAfterReading(env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    if (!net) return 0;
    StampClock_bn = [] { return (time_t)-1; };
    if (net->nodes.num() <= 30) {
        net_bn* fresh = NewNet_bn("Fresh", nullptr);
        if (fresh) {
            SetNetNumUndos_bn(fresh, 100, -1, nullptr);
            const std::string before = WrittenNetText(env, fresh);
            nodelist_bn* copies = CopyNodes_bn(GetNetNodes2_bn(net, nullptr), fresh, nullptr);
            const bool copied = copies != nullptr && LengthNodeList_bn(copies) > 0;
            if (copies) DeleteNodeList_bn(copies);
            ClearErrors_ihv(*env, XXX_ERR, false);
            if (copied) {
                const std::string after = WrittenNetText(env, fresh);
                FuzzRequireUndoGivesBack(env, fresh, before, "the copy");
                if (RedoNetOper_bn(fresh, -1) != 0) FuzzFail("fuzz_timenets", "the copy could not be redone", text, env);
                FuzzRequireSameWriting(after, WrittenNetText(env, fresh));
                ClearErrors_ihv(*env, XXX_ERR, false);
                Bnet_bn* back = FuzzReadNet(env, after, 16);
                if (!back) FuzzFail("fuzz_timenets", "the copy written did not read back", after, env);
                CloseBnetAndFree(back);
            }
            DeleteNet_bn(fresh);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (net->numdimensions > 0) {
            net_bn* expanded = ExpandNet_bn(net, 0, 3, 1, nullptr);
            ClearErrors_ihv(*env, XXX_ERR, false);
            if (expanded) {
                if (!faulty) FuzzCheckRoundTrip(env, static_cast<Bnet_bn*>(expanded), "fuzz_timenets");
                DeleteNet_bn(expanded);
            }
        }
    }
    CloseBnetAndFree(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
