// Feeds arbitrary bytes as the console answer to the question of state
// numeric values or discretization thresholds, on a small drawn net: the
// net written after the answer reads back and is written again identically,
// and undoing the command gives back the net as it was written before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/undo.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vncommands.h"
#include "visual/vnet.h"

// Builds a fresh net per input, runs one command on it with the console input redirected to the
// fuzz bytes, then compares written texts of the net across undo and redo. The first byte selects
// the nodes and the remaining bytes are the answer. The environment outlives the call, so its
// modes, question input and errors are put back before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_levelsanswer");
    if (!env || size == 0) return 0;
    StampClock_bn = [] { return (time_t)-1; };
    // A first byte of 3 sets both flags, so the list holds A and Y; 0 leaves X alone.
    const bool discrete = data[0] & 1;
    const bool several = data[0] & 2;
    Bnet_bn* net = new Bnet_bn("F", env);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* x = net->newNode("X", 0);
    Bnode_bn* y = net->newNode("Y", 3);
    const double thresholds[] = {0, 1, 2};
    SetNodeLevels_bn((node_bn*)x, 2, thresholds);
    AddLink_bn((node_bn*)a, (node_bn*)y);
    net->undoer.setNumUndos(20, 0);
    Vnet_hv* vn = AddVnet(net);
    VnodeList_hv list;
    list.add(GetVnodeMake(*(discrete ? a : x), vn, true));
    if (several) list.add(GetVnodeMake(*y, vn, true));
    // Taken after the visual nodes are made, so that making them can't show up as a difference
    // after the undo.
    const std::string before = WrittenNetText(env, net);
    const int records = net->undoer.undos.num();

    // A one-byte input leaves no answer, and fmemopen may refuse a zero length, so the null device
    // supplies an immediate end of file.
    FILE* in = size > 1 ? fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r") : fopen("/dev/null", "r");
    const int savedInput = env->userInputMode, savedConsole = env->consoleOutputMode;
    env->userInputMode = 1;
    env->consoleOutputMode = 0;
    SetQuestionInput_hv(in);
    try {
        SetNodeLevelsRN(list, discrete);
    } catch (rept_hv*) {
    }
    // Reached after a throw too; the stream is detached before it is closed.
    SetQuestionInput_hv(nullptr);
    if (in) fclose(in);
    env->userInputMode = savedInput;
    env->consoleOutputMode = savedConsole;
    ClearErrors_ihv(*env, XXX_ERR, false);

    // Without a new undo record there is nothing of this command to undo.
    if (net->undoer.undos.num() > records) {
        const std::string changed = WrittenNetText(env, net);
        UndoLastOper(net, false);
        const std::string undone = WrittenNetText(env, net);
        if (undone != before) FuzzFail("fuzz_levelsanswer", "undo did not give the net back", undone, env);
        RedoLastOper(net, false);
        const std::string redone = WrittenNetText(env, net);
        if (redone != changed) FuzzFail("fuzz_levelsanswer", "redo did not give the change back", redone, env);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    FuzzCheckRoundTrip(env, net, "fuzz_levelsanswer");
    ClearErrors_ihv(*env, XXX_ERR, false);
    CloseBnetAndFree(net);
    return 0;
}
