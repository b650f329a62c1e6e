// Texts of conditions, scenes and node lists, and display texts of beliefs
// and expected utilities.
#include "model/condtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/typed.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "tables/bnmultiarray.h"
#include "textio/Print.h"

namespace {

// Builds readable texts for conditions, scenes, table entries, node lists and displayed numbers.
// Each name=state pair takes one of two paths: the buffer builders go through Condition, which
// writes 8-bit text into a fixed room, while the growable-text builders go through AddCondition,
// which appends piece by piece when a name is marked UTF-16. Both paths bound the state with
// WritableState, and parent names come from ParamToStr. The growable builders append without
// clearing, so the label builders nest by passing one text along.
const Bnode_bn* ParentAt(const Bnode_bn& node, int n) { return node.preds[n]; }

// The state to write for entry `st` of a node: a state the node lacks is
// written as unknown, so that a hostile state array can't reach past the
// node's state names.
int WritableState(int st, const Bnode_bn& node) {
    // The two special codes pass before the range test, which would otherwise turn an out-of-range
    // IMPOSS_STATE into UNDEF_STATE. For a node with 3 states, 2 stays 2 and 3 becomes
    // UNDEF_STATE.
    if (st == IMPOSS_STATE || st == UNDEF_STATE) return st;
    if (st < 0 || st >= node.var.numstates) return UNDEF_STATE;
    return st;
}

// One condition name=state into `buf` (ConditionRoom_bn); returns its end.
char* Condition(char* buf, const Bnode_bn* node, const char* name, int st) {
    // Without a node there are no state names to look up and no range to check, so the raw number
    // is written.
    if (!node) {
        // A name cut to the room ends on a whole character, perhaps short of
        // the room's last byte: the end is where the text ends.
        Snprintf8_hv(buf, ConditionRoom_bn, "%s=%d", name ? name : "", st);
        return buf + std::strlen(buf);
    }
    return StateToStr1(buf, node->var, name, WritableState(st, *node));
}

// Appends one condition to a growable text.  A UTF-16 name or state name
// (marked by FF FE) can't pass through the 8-bit condition writer: it is
// appended converted, as name=state.
void AddCondition(strin_hv& text, const Bnode_bn* node, const char* name, int st) {
    // `own` serves the UTF-16 test and that branch; the 8-bit path hands `name` on as it came,
    // null included.
    const char* own = name ? name : node ? node->getName() : "";
    const int ws = node ? WritableState(st, *node) : st;
    char** names = node ? node->var.statenames : nullptr;
    // `statenames` can be null or the marker UNDEF_PTR, and neither may be indexed.
    const bool realNames = names && (void*)names != UNDEF_PTR;
    const char* stateName = realNames && ws >= 0 && ws < node->var.numstates ? names[ws] : nullptr;
    if (IsMarkedUtf16_hv(own) || IsMarkedUtf16_hv(stateName)) {
        text.add(own);
        text.addch('=');
        if (stateName) {
            text.add(stateName);
        } else {
            // The name is UTF-16 but the state has no name. Condition with an empty name gives "="
            // and the state's text, so a null node with state 2 yields "=2", of which "2" is
            // appended.
            char cond[ConditionRoom_bn];
            Condition(cond, node, "", st);
            text.add(cond + 1);   // past its '='
        }
        return;
    }
    char cond[ConditionRoom_bn];
    Condition(cond, node, name, st);
    text.add(cond);
}

bool IsPlaceholder(const Bnode_bn* parent) { return !parent || parent->kind == DISCONNECTED_NODE; }

}  // namespace

// ---- Parent names ------------------------------------------------------------------------------

const char* ParamToStr(int n, const Bnode_bn& node, char* buffer) {
    // The result is either a name stored elsewhere or `buffer` itself, so callers must use the
    // returned pointer and take in its text before they reuse the buffer.
    if (!(0 <= n && n < node.preds.num())) FailAssert_hv("0 <= predn && predn < nd.preds.num()", __FILE__, __LINE__);
    char** linknames = node.rel.linknames;
    // A link name wins over everything else; a null entry in the array leaves just that link to
    // the rules below.
    if (linknames && (void*)linknames != UNDEF_PTR && linknames[n]) return linknames[n];
    const Bnode_bn* parent = ParentAt(node, n);
    if (IsPlaceholder(parent)) {
        // The default names are consulted for the first ten links at most; n = 12 goes straight to
        // "Arg12".
        if (n < 10 && DefaultLinkNames_bn && DefaultLinkNames_bn[n]) return DefaultLinkNames_bn[n];
        Snprintf8_hv(buffer, ParamNameRoom_bn, "Arg%d", n);
        return buffer;
    }
    const char* name = parent->getName();
    const Bnet_bn* net = node.net;
    if (!node.delays || !net) return name;
    // One parent linked several times would give the same name for different links, so the links
    // are counted first and a single link keeps the plain name.
    int links = 0;
    for (const Bnode_bn* p : node.preds)
        if (p == parent) ++links;
    const int dims = net->numdimensions;
    const int len = (int)std::strlen(name);
    // The suffix takes '_', `dims` digits and the terminator. With 31 characters of room, a
    // 28-character name fits with one dimension (28 + 1 = 29) but is returned undecorated with
    // two.
    if (links < 2 || dims < 0 || len + dims > ParamNameRoom_bn - 2) return name;
    std::memcpy(buffer, name, (size_t)len);
    buffer[len] = '_';
    for (int d = 0; d < dims; ++d) buffer[len + 1 + d] = (char)('0' + LinkOrdinalDelay(node, n, d));
    buffer[len + 1 + dims] = 0;
    return buffer;
}

// ---- Conditions --------------------------------------------------------------------------------

const char* PredStatesToStr(const int* states, const Bnode_bn& node, strin_hv& text) {
    char name[ParamNameRoom_bn];
    for (int n = 0; n < node.preds.num(); ++n) {
        if (n > 0) text.addch(',');
        // ParamToStr may return `name` itself; its text is appended here before the next round
        // overwrites it.
        AddCondition(text, ParentAt(node, n), ParamToStr(n, node, name), states[n]);
    }
    return text.getCStr();
}

char* PredStatesToStr(const int* states, const Bnode_bn& node, char* buffer, char** end) {
    char name[ParamNameRoom_bn];
    // The text is ended at once, so a node without parents gives an empty text with `end` at its
    // start.
    char* at = buffer;
    *at = 0;
    for (int n = 0; n < node.preds.num(); ++n) {
        if (n > 0) *at++ = ',';
        at = Condition(at, ParentAt(node, n), ParamToStr(n, node, name), states[n]);
    }
    if (end) *end = at;
    return buffer;
}

const char* SceneToStr(const int* states, const BndList_bn& nodes, strin_hv& text) {
    // A flag rather than i > 0 decides on the comma, because null entries may come first. The list
    // {null, A, B} uses states[1] and states[2] and gets one comma, between A and B.
    bool first = true;
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* node = nodes[i];
        if (!node) continue;
        if (!first) text.addch(',');
        first = false;
        AddCondition(text, node, nullptr, states[i]);
    }
    return text.getCStr();
}

// Same walk as the growable form, but each condition goes straight through Condition, without the
// UTF-16 conversion. The position it returns is where the next comma goes.
char* SceneToStr(const int* states, const BndList_bn& nodes, char* buffer, char** end) {
    char* at = buffer;
    *at = 0;
    bool first = true;
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* node = nodes[i];
        if (!node) continue;
        if (!first) *at++ = ',';
        first = false;
        at = Condition(at, node, nullptr, states[i]);
    }
    if (end) *end = at;
    return buffer;
}

// The bar is written even when the second list is empty, so a node without parents reads
// "P(A=x|)".
const char* CondProbToStr(const BndList_bn& nodes1, const int* states1, const BndList_bn& nodes2,
                          const int* states2, strin_hv& text) {
    text.add("P(");
    SceneToStr(states1, nodes1, text);
    text.addch('|');
    SceneToStr(states2, nodes2, text);
    text.addch(')');
    return text.getCStr();
}

const char* NodeProbToStr(const Bnode_bn& node, int state, const int* parentStates, strin_hv& text) {
    // A list of one node lets `&state` serve as its state array. The list takes non-const
    // pointers, hence the cast; the text builders only read the node.
    BndList_bn self;
    self.add(const_cast<Bnode_bn*>(&node));
    return CondProbToStr(self, &state, node.preds, parentStates, text);
}

char* AddrToCondProbStr(int index, const Bnode_bn& node) {
    strin_hv text;
    if (index == -1) {
        text.add("?+");
    } else if (index == -2) {
        text.add("??");
    } else {
        // `preds_self` holds the parents in order and then the node itself, so states[k - 1] is
        // the node's own state and the entries before it line up with `preds`.
        const BndList_bn& family = node.preds_self;
        const int k = family.num();
        vec_hv<int> states;
        states.realloc_(k > 0 ? k : 1);
        // Filled with unknown first, so that each entry is defined even when the index is not
        // split below.
        for (int i = 0; i < k; ++i) states.add(UNDEF_STATE);
        // A missing parent (a null entry) has no states to split by: the
        // states then stay unknown.
        bool whole = true;
        for (const Bnode_bn* nd : family) whole &= nd != nullptr;
        if (k > 0 && whole) MultiArrSceneBN_bn(states.arr, family, index);
        NodeProbToStr(node, k > 0 ? states[k - 1] : UNDEF_STATE, states.arr, text);
    }
    return text.giveCStr();
}

const char* PredValsToStr(const double* values, const Bnode_bn& node, strin_hv& text, const char* noParentsText) {
    const int np = node.preds.num();
    if (np == 0) {
        if (noParentsText) text.add(noParentsText);
        return text.getCStr();
    }
    char name[ParamNameRoom_bn];
    for (int n = 0; n < np; ++n) {
        if (n > 0) text.addch(',');
        text.add(ParamToStr(n, node, name));
        text.printf("=%g", values[n]);
    }
    return text.getCStr();
}

// With three parents, the node's own value is values[3]; with `skipLast` it is values[2] and the
// third parent goes unlisted. Unlike CondProbToStr, the bar appears only when a parent is listed.
const char* PredValsToStr1(const double* values, const Bnode_bn& node, bool skipLast, strin_hv& text) {
    int listed = node.preds.num();
    if (skipLast && listed > 0) --listed;
    text.add(node.getName());
    text.printf("=%g", values[listed]);
    if (listed > 0) {
        text.addch('|');
        char name[ParamNameRoom_bn];
        for (int n = 0; n < listed; ++n) {
            if (n > 0) text.addch(',');
            text.add(ParamToStr(n, node, name));
            text.printf("=%g", values[n]);
        }
    }
    return text.getCStr();
}

// ---- Node lists --------------------------------------------------------------------------------

const char* BndList_bn::printToString(strin_hv& text) const {
    text.addch('(');
    print(text, ", ");
    text.addch(')');
    return text.getCStr();
}

// The separator goes by position, not by name written: {A, null, B} with ", " gives "A, , B".
const char* BndList_bn::print(strin_hv& text, const char* separator) const {
    for (int i = 0; i < num(); ++i) {
        if (i > 0 && separator) text.add(separator);
        if ((*this)[i]) text.add((*this)[i]->getName());
    }
    return text.getCStr();
}

// ---- Display texts -----------------------------------------------------------------------------

namespace {

NumFormat_hv MakeBeliefPercentNF() {
    // `sigDigits` is set per call by BeliefPercentStr, which works on a copy of this format.
    NumFormat_hv f = RegularDblNF_hv;
    f.maxWidth = 4;
    f.notation = 0;
    f.removeNoise = false;
    f.keepZeros = true;
    f.zeroPlus = true;
    f.align = 1;
    f.padWidth = 4;
    return f;
}

NumFormat_hv MakeDecnUtilNF() {
    NumFormat_hv f = RegularDblNF_hv;
    // More digits than a double carries, so the width set per call is what limits the text.
    f.sigDigits = 24;
    f.notation = 2;
    f.removeNoise = false;
    f.keepZeros = true;
    f.zeroPlus = true;
    f.align = 1;
    return f;
}

const NumFormat_hv BeliefPercentNF = MakeBeliefPercentNF();
const NumFormat_hv DecnUtilNF = MakeDecnUtilNF();

// Small percentages ask for digits - 1 or digits - 2, which can fall to zero or below.
int AtLeastOne(int digits) { return digits < 1 ? 1 : digits; }

// A decision node's utilities count as valid once the net's junction tree is propagated; other
// nodes go by their own beliefsValid.
bool UtilsShowable(const Bnode_bn& node) {
    if (node.kind == DECISION_NODE) return node.net && node.net->junc_step == JS_PROPAGATED;
    return node.beliefsValid != 0;
}

}  // namespace

char* BeliefPercentStr(double probability, const Bnode_bn& node, int digits, char* buffer) {
    buffer[0] = 0;
    const double pr = probability * 100;
    if (!node.beliefs || !std::isfinite(pr)) return buffer;
    NumFormat_hv f = BeliefPercentNF;
    // With digits = 3, 45.67 % gets 3 significant digits, 0.5 % and 0.05 % get 2, and 0.005 % gets
    // 1. An exact zero skips the " 0 +" case and is printed by the last branch.
    if (pr >= 1) {
        f.sigDigits = AtLeastOne(digits);
    } else if (pr >= 0.1) {
        f.sigDigits = AtLeastOne(digits - 1);
    } else if (pr < 0.001 && pr != 0) {
        // Also a negative one, which no belief should be: it shows as "none".
        std::memcpy(buffer, " 0 +", 5);
        return buffer;
    } else {
        f.maxWidth += 1;
        f.padWidth += 1;
        f.sigDigits = AtLeastOne(pr >= 0.01 ? digits - 1 : digits - 2);
        PrintNumber_hv(buffer, BeliefPercentRoom_bn, pr, f);
        // The extra column holds the leading "0" of "0.0x" (or a pad blank):
        // the text shown starts after it.
        std::memmove(buffer, buffer + (buffer[0] ? 1 : 0), std::strlen(buffer) + (buffer[0] ? 0 : 1));
        return buffer;
    }
    PrintNumber_hv(buffer, BeliefPercentRoom_bn, pr, f);
    return buffer;
}

char* DecnUtilStr(double value, const Bnode_bn& node, int width, char* buffer) {
    // The clamp comes before any use of the width, so even a negative one needs a buffer of 2
    // characters.
    if (width < 0) width = 0;
    if (width > MaxUtilWidth_bn) width = MaxUtilWidth_bn;
    buffer[0] = 0;
    if (!UtilsShowable(node)) return buffer;
    if (value == (double)UndefFloat_hv || value == UndefDbl_hv || std::isnan(value) || !std::isfinite(value))
        return buffer;
    if (FindUndecidedAncestor(const_cast<Bnode_bn*>(&node))) return buffer;
    NumFormat_hv f = DecnUtilNF;
    // For width 8 the number gets 9 columns, and PrintNumber_hv gets room for 10 characters, the
    // last for the terminator.
    f.maxWidth = width + 1;
    f.padWidth = width + 1;
    PrintNumber_hv(buffer, width + 2, value, f);
    return buffer;
}

// ---- Interface ---------------------------------------------------------------------------------

JOVIRA_API char* C_SceneToStr_bn(const int* states, const nodelist_bn* nodes, char* buffer, char** end) {
    // Set before the frame is entered, so a call that ends without writing a text still leaves
    // `*end` at the buffer's start.
    if (end) *end = buffer;
    return APIFrame_hv<char*>("C_SceneToStr_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), false, nullptr,
                              [&]() -> char* {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNodeList_hv(nodes, level, false, true, true);
            if (!states) APIArgError_hv(-5111, "NULL passed for the vector of >-node states");
        }
        // Tested whatever the checking level is, since the argument checks above run only from
        // level 2 up.
        if (!nodes || !states || !buffer) return nullptr;
        return SceneToStr(states, nodes->nodes, buffer, end);
    });
}
