// States from words, and printable node titles.
#include "formats/statetext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/questions.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "foundation/vect.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "textio/Print.h"
#include "textio/inchannel.h"

namespace {

// Turns words into states of variables and nodes, and nodes into printable titles and labels. For
// pasted text, ReadVectorStates runs ReadPasted, which passes each entry to ParseVarState; the
// three share a mode telling whether numbers are indexes or values. An entry that proves the
// numbers to be values makes the whole text be read again, because earlier entries were taken as
// indexes. StringToStates and StringToStates2 both go through the ReadStates template, which is
// stricter: it looks up names without a mode and refuses a wrong count.
bool AllDigits(const char* p) {
    if (!*p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The index `digits` spells when it is below the count, else -6.
int IndexBelow(const char* digits, int count) {
    // At most nine digits keep the number within an int, so the conversion can't overflow. An
    // empty string fails AllDigits, so a lone "#" gives BAD_STATE.
    if (!AllDigits(digits) || std::strlen(digits) > 9) return BAD_STATE;
    const long v = std::strtol(digits, nullptr, 10);
    return v < count ? (int)v : BAD_STATE;
}

}  // namespace

// The caller must keep `mode` from one word to the next, since a call may settle it. The order of
// tests matters: '#' first, then state names, then the special words, and numbers last.
int ParseVarState(const Varbl_bn& var, const char* text, int& mode) {
    if (!text || !*text) return UNDEF_STATE;
    if (text[0] == '#') {
        // An explicit index contradicts numbers already settled as values. In the undecided mode
        // it settles them as indexes.
        if (mode == 0) return BAD_STATE;
        mode = 1;
        return IndexBelow(text + 1, var.numstates);
    }
    if (!std::isdigit((unsigned char)text[0])) {
        if (std::isalpha((unsigned char)text[0])) {
            // Names are tried before the special words, so a variable with a state named "x" gets
            // that state and not IMPOSS_STATE.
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
    // BAD_STATE is negative, so the later tests for candidate >= 0 also cover mode 0, where no
    // index is tried.
    const int candidate = mode != 0 ? IndexBelow(text, var.numstates) : BAD_STATE;
    if (mode == 1) return candidate;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // The whole word must be a number: "3abc" stops the conversion at 'a' and is refused.
    if (!end || *end) return BAD_STATE;
    // Without levels no value can be mapped, so a number can then only be an index.
    const int s = var.levels ? var.toStateFromReal(x) : -1;
    if (s < 0) {
        if (mode == -1 && candidate >= 0) {
            mode = 1;
            return candidate;
        }
        return BAD_STATE;
    }
    if (mode == 0) return s;
    // Both readings fit, so the index is returned and the mode stays -1. With 3 states and levels
    // that accept 2 and 2.5, "2" gives index 2 and leaves the question open, while "2.5" can't be
    // an index and sets the mode to 0 below.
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
    // A title of exactly `length` characters is kept whole, since only a character left over at
    // t[k] brings the dots. "Temperature" with length 8 stops at k = 8 and becomes "Tempe...";
    // with length 2 the i >= 0 test leaves just two dots.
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

// ---- Lists of states from text ---------------------------------------------------------------------

namespace {

constexpr int ENTRY_MAX = 30;
constexpr int MAX_PASTE_CELLS = 100000000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// Punctuation of state lists.
bool IsListPunc(char c) { return c == ',' || c == '(' || c == ')' || c == '"'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// One pasted entry at `p` (blanks skipped): up to a blank or comma; at most
// ENTRY_MAX characters kept.  Moves past the entry and one comma after it.
const char* PastedEntry(const char* p, std::string& entry) {
    entry.clear();
    p = SkipBlanks(p);
    while (*p && !IsBlank(*p) && *p != ',') {
        if (entry.size() < (size_t)ENTRY_MAX) entry += *p;
        ++p;
    }
    p = SkipBlanks(p);
    // Just one comma is taken. In "a,,b" the next call therefore finds an empty entry, which
    // ParseVarState reads as UNDEF_STATE, while the comma ending "a," adds no entry.
    if (*p == ',') ++p;
    return p;
}

// One pass over pasted text in `mode`; sets `restart` when an entry turned
// an undecided mode to values, and `rest` to what follows the last entry read.
rept_hv* ReadPasted(vec_hv<int>& states, const char* text, int size, const Varbl_bn& var, int& mode, bool& restart,
                    const char*& rest) {
    states.clear();
    restart = false;
    const char* p = text;
    std::string entry;
    while (states.num() < size) {
        if (!*SkipBlanks(p)) break;
        p = PastedEntry(p, entry);
        const int before = mode;
        const int s = ParseVarState(var, entry.c_str(), mode);
        if (s == BAD_STATE) {
            char ord[BUF_GetOrdinalStr];
            return newerr_hv(-2173, "can't paste because the clipboard contains unreadable state '%s' for the %s entry",
                             entry.c_str(), GetOrdinalStr_0_Based_hv(states.num() + 1, ord));
        }
        // Entries read so far may hold indexes where values were meant, so the pass is given up. A
        // turn from -1 to 1 needs no restart, because numbers read while undecided were returned
        // as indexes anyway.
        if (before == -1 && mode == 0) {
            restart = true;
            return Okay_rept_hv;
        }
        states.add(s);
    }
    // Set only when the pass succeeds; the caller tests it for entries that did not fit into
    // `size`.
    rest = SkipBlanks(p);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* ReadVectorStates(vec_hv<int>& states, const char* text, int size, bool noRepeat, const Varbl_bn& var) {
    states.clear();
    if (!text) text = "";
    if (size < 0) size = 0;
    // A destination no table could have is refused before the entries are
    // repeated into it.
    if (size > MAX_PASTE_CELLS)
        return newerr_hv(-5817, "can't paste into %d cells (at most %d can be filled at once)", size, MAX_PASTE_CELLS);
    if (!*SkipBlanks(text) && size > 0) return newerr_hv(-2172, "can't paste because the clipboard is empty");
    // A discrete variable without levels has nothing to map values by, so its numbers are indexes
    // from the start. Otherwise the text or the user must decide.
    int mode = var.discrete != DISCRETE_VAR || var.levels ? -1 : 1;
    for (;;) {
        bool restart = false;
        const char* rest = text;
        rept_hv* r = ReadPasted(states, text, size, var, mode, restart, rest);
        if (r != Okay_rept_hv) return r;
        if (restart) continue;   // mode is now values: read everything again
        const int got = states.num();
        if (got < size && !noRepeat && got > 0) {
            // A remainder means the last repetition is cut short: 3 entries into 7 cells leave 1,
            // so the user is asked first.
            if (size % got != 0 &&
                !AskYesOrNoC_hv(-9027, 0, 1, nullptr,
                                "The size of the selected destination (%d) is not an exact multiple of the number of "
                                "entries in the clipboard (%d).  Continue pasting?",
                                size, got))
                return Abort_rept_hv;
            // Reads back entries this same loop has appended, so a, b, c for 7 cells becomes a, b,
            // c, a, b, c, a.
            for (int i = got; i < size; ++i) states.add(states[i - got]);
        }
        // No entry settled the mode, so `states` holds the index reading and only the user can
        // tell. Every other answer, a missing one included, means values and needs a fresh pass in
        // mode 0; that pass can't come back here with -1.
        if (mode == -1) {
            std::unique_ptr<strin_hv> answer(AskChoice_hv(-9094, 0, "Discrete Indexes,Numeric Variable",
                                                          "Discrete Indexes",
                                                          "Do the pasted numbers indicate discrete state indexes or "
                                                          "numeric variable values?"));
            if (answer && answer->start && std::strcmp(answer->start, "Discrete Indexes") == 0) mode = 1;
            else {
                mode = 0;
                continue;
            }
        }
        if (*rest && !AskYesOrNoC_hv(-9028, 0, 1, nullptr,
                                     "The clipboard has more entries than the selected destination (%d).  \n"
                                     "Continue pasting?  (just the part that fits)",
                                     size))
            return Abort_rept_hv;
        return Okay_rept_hv;
    }
}

namespace {

// Reads `count` states, the i-th of `nodeAt(i)`.  `parentsOf` (may be null)
// words the count messages.
template <class NodeAt>
int* ReadStates(const char* text, int count, NodeAt nodeAt, const Bnode_bn* parentsOf, int* buffer, int room) {
    if (text && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) {
        InChannel_CString_hv refuse(text);   // throws the non-ASCII report
    }
    if (!text) text = "";
    if (count < 0) {
        newerr_hv(-5816, "can't read %d states (the number must not be negative)", count);
        return nullptr;
    }
    // States are gathered here first, so the caller's buffer stays untouched when a later token is
    // refused.
    std::vector<int> out;
    const char* p = text;
    std::string token;
    // The next token (empty at punctuation or the end); moves past it and
    // one comma after it.
    auto next = [&]() {
        token.clear();
        p = SkipBlanks(p);
        bool longer = false;
        while (*p && !IsBlank(*p) && !IsListPunc(*p)) {
            if (token.size() < (size_t)ENTRY_MAX) token += *p;
            else longer = true;
            ++p;
        }
        const char* after = SkipBlanks(p);
        // A comma is taken only behind a token. In "a,,b" the second call stops at the second
        // comma with an empty token, and the loop below reports an empty name, unlike pasted text.
        if (!token.empty() && *after == ',') p = after + 1;
        return longer;
    };
    for (int i = 0; i < count; ++i) {
        const bool longer = next();
        if (token.empty()) {
            // An empty token has two causes: p stands on punctuation, so a name is missing there,
            // or the text has ended too early.
            if (*p) {
                char ord[BUF_GetOrdinalStr];
                newerr_hv(-2553, "the %s state name is empty", GetOrdinalStr_0_Based_hv(i + 1, ord));
            } else if (parentsOf) {
                newerr_hv(-2551, "not enough states were given (>-node %s has %d parents, but only %d states were given)",
                          parentsOf->getName(), count, i);
            } else {
                newerr_hv(-2552, "not enough states were given (%d needed, but only %d given)", count, i);
            }
            return nullptr;
        }
        const Bnode_bn* nd = nodeAt(i);
        int s = BAD_STATE;
        if (token == "*") s = EVERY_STATE;
        else if (nd && !longer) s = FindStateNamed(token.c_str(), nd->var);
        if (s == BAD_STATE) {
            newerr_hv(-2550, ">-node %s has no state named '%s'", nd ? nd->getName() : "", token.c_str());
            return nullptr;
        }
        out.push_back(s);
    }
    p = SkipBlanks(p);
    if (*p) {
        next();
        // What is left may be punctuation only, which gives no token; the message then shows that
        // character.
        if (token.empty()) token.assign(1, *p);
        if (parentsOf)
            newerr_hv(-2554, "too many states were given (>-node %s has %d parents, so state '%s' is extra)",
                      parentsOf->getName(), count, token.c_str());
        else
            newerr_hv(-2555, "too many states were given (only %d required, so state '%s' is extra)", count,
                      token.c_str());
        return nullptr;
    }
    // The caller must delete[] the result only when it is not `buffer`. A count of 0 still
    // allocates one element, so null keeps meaning failure.
    int* result = buffer && room >= count ? buffer : new int[count > 0 ? (size_t)count : 1];
    for (int i = 0; i < count; ++i) result[i] = out[(size_t)i];
    return result;
}

}  // namespace

int* StringToStates(const char* text, const BndList_bn& list, const Bnode_bn* node, int* buffer, int room) {
    return ReadStates(text, list.num(), [&](int i) { return (const Bnode_bn*)list[i]; }, node, buffer, room);
}

// One node answers for every position, and without `parentsOf` the count messages speak of no
// parents.
int* StringToStates2(const char* text, int count, const Bnode_bn& node, int* buffer, int room) {
    return ReadStates(text, count, [&](int) { return &node; }, nullptr, buffer, room);
}

// ---- Node labels ---------------------------------------------------------------------------------

void PrintNodeLabelHuman(const Bnode_bn& node, strin_hv& text, int labeling) {
    const char* title = node.docn.title;
    // Tested before the labeling, so a node without a usable title gets its name whatever number
    // is passed.
    if (!title || !*title || IsMarkedUtf16_hv(title)) {
        text.add(node.getName());
        return;
    }
    auto addTitle = [&] {
        // Works on a copy, so the node keeps its own line breaks and tabs.
        std::string t(title);
        for (char& c : t)
            if (IsBlank(c)) c = ' ';
        text.add(t.c_str());
    };
    switch (labeling) {
        case 1: text.add(node.getName()); return;
        case 3:
            text.add(node.getName());
            text.add(": ");
            addTitle();
            return;
        case 0:
        case 2: addTitle(); return;
        case 4:
            addTitle();
            text.add(" (");
            text.add(node.getName());
            text.add(")");
            return;
        default: ASSERT_hv(false && "labeling"); return;
    }
}

void PrintNodesHuman(const BndList_bn& list, strin_hv& text, const char* separator, int labeling) {
    // A UTF-16 separator is added converted; add() does that.
    for (int i = 0; i < list.num(); ++i) {
        // The separator depends on the position alone, so a null entry in the list shows as an
        // empty place between separators.
        if (i && separator) text.add(separator);
        if (list[i]) PrintNodeLabelHuman(*list[i], text, labeling);
    }
}
