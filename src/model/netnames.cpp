// Texts of variable kinds and measures, and lists of node names.
#include "model/netnames.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "textio/Parser.h"

// Holds the word tables for kinds and measures, and converts between node lists and text. Writing
// joins names into a caller's buffer under a length limit; reading takes tokens from a Parser_hv
// and looks each one up in up to three lists. The tables are indexed directly by enumeration
// value, so their order must match the enumerations, and the two text functions guard the range.
const char* Discrete_Strs_bn[3] = {"UNKNOWN_DISCRETE", "CONTINUOUS", "DISCRETE"};
const char* Measure_Strs_bn[6] = {"UNKNOWN_MEASURE", "NOMINAL", "PROXIMAL", "ORDINAL", "INTERVAL", "RATIO"};
const char* const Kind_Strs_bn[7] = {"UNKNOWN_KIND", "NATURE",       "CONSTANT", "DECISION",
                                     "UTILITY",      "DISCONNECTED", "ADVERSARY"};
const char* const Chance_Strs_bn[4] = {"INVERTABLE", "DETERMIN", "CHANCE", "UNKNOWN_CHANCE"};

const char* DiscreteText_bn(int d) { return d >= 0 && d < 3 ? Discrete_Strs_bn[d] : "?"; }
const char* MeasureText_bn(int m) { return m >= 0 && m < 6 ? Measure_Strs_bn[m] : "?"; }

// The buffer needs maxLen + 1 bytes, for the closing zero. Null entries are written as "NULL".
char* NodeNamesToStr(const BndList_bn& nodes, char* buf, const char* sep, int maxLen) {
    if (!buf) return buf;
    buf[0] = 0;
    if (nodes.num() <= 0) return buf;
    if (maxLen < 4) {
        // Not even one name fits: as much of "..." as does.
        const int k = maxLen < 0 ? 0 : maxLen;
        std::memcpy(buf, "...", (size_t)k);
        buf[k] = 0;
        return buf;
    }
    int len = 0;
    const int seplen = (int)std::strlen(sep ? sep : "");
    for (int i = 0; i < nodes.num(); ++i) {
        const char* nm = nodes[i] ? nodes[i]->getName() : "NULL";
        int need = (i > 0 ? seplen : 0) + (int)std::strlen(nm);
        // Three characters are held back at each step so that "..." still fits after the names
        // already written. With "Rain", "Sprinkler", separator ", " and maxLen 12, "Rain" passes
        // (4 <= 9), then 4 + 11 = 15 > 9 gives "Rain...".
        if (len + need > maxLen - 3) {
            std::memcpy(buf + len, "...", 4);
            return buf;
        }
        if (i > 0) { std::memcpy(buf + len, sep, (size_t)seplen); len += seplen; }
        std::memcpy(buf + len, nm, std::strlen(nm));
        len += (int)std::strlen(nm);
        buf[len] = 0;
    }
    return buf;
}

namespace {
// Exact, case-sensitive match; the first node of that name wins, and a null list simply finds
// nothing.
Bnode_bn* FindNamed(const BndList_bn* list, const char* name) {
    if (!list) return nullptr;
    for (Bnode_bn* node : *list)
        if (node && std::strcmp(node->getName(), name) == 0) return node;
    return nullptr;
}
}  // namespace

// For "A,X" with X unknown, mode 1 yields {A, null} and returns 1, keeping positions aligned with
// the text; mode 0 yields {A} and also returns 1.
int ParseBnodeList(Parser_hv& parser, BndList_bn& list, char open, int mode, const BndList_bn* list1,
                   const BndList_bn* list2, const BndList_bn* list3) {
    ASSERT_hv(open == 'a');
    int unknown = 0;
    char token[101];
    for (;;) {
        if (parser.isAtEnd()) break;
        parser.readToken(token, 100);
        if (!token[0]) {
            // With no token, reading punctuation is what moves the parser on. A comma here is an
            // empty entry and is skipped, and no punctuation at all ends the loop, which could
            // otherwise spin in place.
            char p = parser.readPunc();
            if (p == ',') continue;
            if (!p) break;
            char s[2] = {p, 0};
            parser.makeWarning(-3296, "illegal punctuation '%s'", s);
            continue;
        }
        Bnode_bn* node = FindNamed(list1, token);
        if (!node) node = FindNamed(list2, token);
        if (!node) node = FindNamed(list3, token);
        if (node) {
            list.add(node);
        } else {
            ++unknown;
            if (mode == 1) {
                list.add(nullptr);
            } else if (mode == 2) {
                list.add(nullptr);
                newerr_hv(-3295, "undefined >-node '%s'", token);
            } else if (mode > 0) {
                newerr_hv(-3294, "undefined >-node '%s'", token);
                // Drops the whole list, including nodes it held before the call.
                list.freeArr();
                return -1;
            }
        }
        if (parser.isAtEnd()) break;
        char p = parser.readPunc();
        if (p == ',') continue;
        if (p) {
            char s[2] = {p, 0};
            parser.makeWarning(-3296, "illegal punctuation '%s'", s);
        } else if (parser.control->listStrictness >= 2) {
            parser.makeWarning(-3297, "missing comma");
        }
    }
    // Gives back spare capacity once the list is complete.
    if (list.num() < list.capacity()) list.realloc_(list.num());
    return unknown;
}
