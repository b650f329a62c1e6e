// Feeds arbitrary bytes as delay and persistence texts of a node in a small
// net: whatever is accepted must print as a text that reads back as the same
// tree, and a refusal must leave the node's arrays as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "eqn_roundtrip.h"
#include "core/errors.h"
#include "editing/delays.h"
#include "editing/linkedits.h"
#include "equations/eqncontext.h"
#include "equations/exprparse.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_delays");
    if (!env || size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text.append(2, '\0');   // with the string's own NUL, a whole zero unit after any marked text
    // The parser alone, on the text with its terminator.
    exprn_hv* e = nullptr;
    int type = 0;
    rept_hv* r = ParseExprn(text.c_str(), nullptr, &e, &type);
    if ((r == nullptr) != (e != nullptr)) abort();
    if (e) {
        // Stored expressions keep every digit of their numbers.
        KeepNumbersExact(e);
        // What was read, printed, reads back as the same tree and prints the same.
        char* printed = ToNewString(e, nullptr);
        exprn_hv* again = nullptr;
        int type2 = 0;
        if (ParseExprn(printed, nullptr, &again, &type2) != nullptr || !again) abort();
        KeepNumbersExact(again);
        char* printed2 = ToNewString(again, nullptr);
        if (std::strcmp(printed, printed2) != 0) abort();
        FoldNegatedNumbers(&e);
        FoldNegatedNumbers(&again);
        const bool nan = e->kind == NUMBER_EXPRN && e->getNum()->value != e->getNum()->value;
        if (!nan && !again->equals(e)) abort();
        if ((type == BOOLEAN_ETYPE) != (type2 == BOOLEAN_ETYPE)) abort();
        delete[] printed;
        delete[] printed2;
        delete again;
    }
    delete e;
    // Through the setters of a node with one parent.
    Bnet_bn* net = new Bnet_bn("F", env);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    AddLink_ibn(a, b);
    const bool persist = data[0] & 1;
    try {
        if (persist) SetNodePersist(*b, 0, text.c_str());
        else SetLinkDelay(*b, 0, 0, text.c_str());
    } catch (rept_hv*) {
        if (b->delayeqns || b->persisteqns || net->numdimensions != 0) abort();
    }
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
