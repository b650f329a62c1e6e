// Feeds arbitrary host texts to the state edits over node lists and the
// label edits: the first byte picks the call and its flags, the rest is cut
// at 0x1F bytes into texts (8-bit or marked UTF-16, possibly odd in length),
// each in a heap block of its own ended by a whole zero unit, as the
// interface asks of its hosts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "editing/statelists.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

// The bytes ended by two zero bytes, and one more for a marked text of odd
// length, so that its zero unit is whole.
std::unique_ptr<char[]> HostText(const std::string& bytes) {
    const bool marked = bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE;
    const size_t pad = marked && bytes.size() % 2 ? 3 : 2;
    std::unique_ptr<char[]> out(new char[bytes.size() + pad]);
    std::memcpy(out.get(), bytes.data(), bytes.size());
    std::memset(out.get() + bytes.size(), 0, pad);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_statelists");
    if (!env || size == 0 || size > 20000) return 0;
    env->userInputMode = 0;
    env->consoleOutputMode = 0;
    const int pick = data[0] & 7;
    const bool direct = (data[0] & 8) != 0;
    const signed char mode = (signed char)(((data[0] >> 4) % 3) - 1);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::unique_ptr<char[]>> held;
    std::vector<const char*> texts;
    for (size_t start = 0;;) {
        const size_t end = rest.find('\x1F', start);
        held.push_back(HostText(rest.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        texts.push_back(held.back().get());
        if (end == std::string::npos || texts.size() >= 64) break;
        start = end + 1;
    }
    const std::unique_ptr<char[]> whole = HostText(rest);

    Bnet_bn* net = new Bnet_bn("Fuzz", env);
    net->undoer.setNumUndos(20, 0);
    Bnode_bn* a = net->newNode("A", 3);
    Bnode_bn* b = net->newNode("B", 2);
    b->addParent_(a);
    a->succs.add(b);
    BndList_bn both;
    both.add(a);
    both.add(b);
    BndList_bn one;
    one.add(a);
    TextColumn_bn odd, even;
    for (size_t i = 0; i < texts.size(); ++i) (i % 2 ? odd : even).push_back(texts[i]);
    switch (pick) {
    case 0: AddStatesToNodes(one, texts, {}, {}); break;
    case 1: AddStatesToNodes(both, even, odd, {}); break;
    case 2: AddStatesToNodes(one, even, odd, texts); break;
    case 3: RenameStatesOfNodes(direct ? both : one, even, TextColumn_bn(odd.begin(), odd.begin() + (long)std::min(odd.size(), even.size()))); break;
    case 4: DeleteStatesFromNodes(direct ? both : one, texts); break;
    case 5: SetStateNamesTitles(whole.get(), *a, mode, direct, nullptr); break;
    case 6: SetStateNamesTitles(whole.get(), *b, mode, direct, nullptr); break;
    default:
        SetNodeLabel(*b, texts[0]);
        SetNetLabel(*net, texts.back());
        if (a->getNumStates() > 0) SetStateLabel(*a, 0, texts[0], direct);
        break;
    }
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
