// States from words, and printable node titles.
#include "formats/statetext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/unicode.h"
#include "model/bnode.h"

namespace {

bool AllDigits(const char* p) {
    if (!*p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The index `digits` spells when it is below the count, else -6.
int IndexBelow(const char* digits, int count) {
    if (!AllDigits(digits) || std::strlen(digits) > 9) return BAD_STATE;
    const long v = std::strtol(digits, nullptr, 10);
    return v < count ? (int)v : BAD_STATE;
}

}  // namespace

int ParseVarState(const Varbl_bn& var, const char* text, int& mode) {
    if (!text || !*text) return UNDEF_STATE;
    if (text[0] == '#') {
        if (mode == 0) return BAD_STATE;
        mode = 1;
        return IndexBelow(text + 1, var.numstates);
    }
    if (!std::isdigit((unsigned char)text[0])) {
        if (std::isalpha((unsigned char)text[0])) {
            const int s = var.findStateNamed(text);
            if (s >= 0) return s;
        }
        static const struct {
            const char* word;
            int state;
        } words[] = {{"?", UNDEF_STATE},       {"x", IMPOSS_STATE},      {"*", EVERY_STATE},
                     {"@imposs", IMPOSS_STATE}, {"@undef", UNDEF_STATE}, {"@any", EVERY_STATE}};
        for (const auto& w : words)
            if (std::strcmp(text, w.word) == 0) return w.state;
        return BAD_STATE;
    }
    const int candidate = mode != 0 ? IndexBelow(text, var.numstates) : BAD_STATE;
    if (mode == 1) return candidate;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    if (!end || *end) return BAD_STATE;
    const int s = var.levels ? var.toStateFromReal(x) : -1;
    if (s < 0) {
        if (mode == -1 && candidate >= 0) {
            mode = 1;
            return candidate;
        }
        return BAD_STATE;
    }
    if (mode == 0) return s;
    if (candidate >= 0) return candidate;
    mode = 0;
    return s;
}

char* SafeNodeTitle(const Bnode_bn& node, char* buf, int length) {
    if (!buf) return buf;
    if (length < 0) length = 0;
    const char* t = node.docn.title;
    if (!t || !*t || IsMarkedUtf16_hv(t)) t = node.getName();
    while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\r') ++t;
    int k = 0;
    for (; k < length && t[k]; ++k) {
        const unsigned char c = (unsigned char)t[k];
        buf[k] = c >= 32 && c <= 126 ? (char)c : ' ';
    }
    if (t[k])
        for (int i = k - 1; i >= 0 && i >= k - 3; --i) buf[i] = '.';
    buf[k] = 0;
    return buf;
}
