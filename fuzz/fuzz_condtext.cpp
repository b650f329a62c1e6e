// Feeds arbitrary state names, link names and state arrays to the condition
// texts.  The character-buffer forms get a heap buffer of exactly the room
// they promise (97 bytes per condition and a NUL), so that any write past it
// is caught.  Texts are ended by a whole zero unit, as stored texts that may
// be UTF-16 are.  Input: byte 0 picks the states of three nodes, the rest is
// split at newlines into state names of node B and a link name.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/condtext.h"
#include "foundation/strin.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_condtext");
    if (!env || size == 0) return 0;
    Bnet_bn net("Fuzz", env);
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size && parts.size() < 9; ++i) {
        if (data[i] == '\n') parts.emplace_back();
        else parts.back() += (char)data[i];
    }
    const int nb = (int)parts.size() > 1 ? (int)parts.size() - 1 : 1;
    Bnode_bn* a = net.newNode("A", 2);
    Bnode_bn* b = net.newNode("B", nb);
    Bnode_bn* c = net.newNode("C", 3);
    char** names = new char*[nb];
    for (int i = 0; i < nb; ++i) {
        const std::string& s = parts.size() > 1 ? parts[i + 1] : parts[0];
        // Ended by a whole zero unit after any byte count, as the library
        // stores a text that may be UTF-16 (FF FE and 16-bit units up to a
        // zero unit).
        names[i] = new char[s.size() + 3]();
        std::memcpy(names[i], s.data(), s.size());
    }
    try {
        b->setStateNames(names, 0);   // takes the names over (without checking them)
    } catch (rept_hv*) {
    }
    c->addParent_(a);
    c->addParent_(b);
    c->addParent_(a);
    c->rel.linknames = new char*[3]{nullptr, nullptr, nullptr};
    if (!parts[0].empty() && parts[0].size() < 30) {
        c->rel.linknames[1] = new char[parts[0].size() + 3]();
        std::memcpy(c->rel.linknames[1], parts[0].data(), parts[0].size());
    }
    const int pick = data[0];
    const int states[3] = {(pick & 3) - 1, ((pick >> 2) & 15) - 4, (pick >> 6) - 1};
    BndList_bn list;
    list.add(a);
    list.add(b);
    list.add(c);
    try {
        char* buf = new char[3 * ConditionRoom_bn + 1];
        char* end = nullptr;
        SceneToStr(states, list, buf, &end);
        if (std::strlen(buf) != (size_t)(end - buf)) __builtin_trap();
        PredStatesToStr(states, *c, buf, &end);
        delete[] buf;
        strin_hv text;
        SceneToStr(states, list, text);
        char* label = AddrToCondProbStr((int)(pick * 7919) - 3, *c);
        delete[] label;
    } catch (rept_hv*) {
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
