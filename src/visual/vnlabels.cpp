// Node and state labels (see vnlabels.h).
#include "visual/vnlabels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/stredit.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"

namespace {

// Labels are chosen from a node's or state's title and name, then cleaned of control characters
// and cut to the caller's buffer on whole characters. The result may point into the node instead
// of the buffer, so callers must use the returned pointer and not keep it past a change to either.
// SortNodesByLabel and bystate build on these labels, asking for printable 8-bit text so that
// plain byte comparison works.
bool IsControl(unsigned char c) { return c < 32 || c == 127; }

bool HasControlChars(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (IsControl(*p)) return true;
    return false;
}

// Copies at most `n` bytes of `src` into `dst` (n + 1 bytes) with each run
// of control characters turned into one blank; letters beyond ASCII stay.
void ControlCharsToSpace(const char* src, char* dst, int n) {
    // A newline and a tab between a and b give "a b". A run that follows a real blank adds
    // nothing, since the last byte written is already a blank.
    int k = 0;
    for (const unsigned char* p = (const unsigned char*)src; *p && k < n; ++p) {
        if (!IsControl(*p)) dst[k++] = (char)*p;
        else if (k == 0 || dst[k - 1] != ' ') dst[k++] = ' ';
        if (k == n && p[1]) {
            k = Utf8WholeLen_hv(dst, k);   // cut: whole characters only
            break;
        }
    }
    dst[k] = 0;
}

// Copies `text` into `buf` of `size` bytes, cut to fit; safe when they overlap.
const char* CopyCut(const char* text, char* buf, int size) {
    size_t n = std::strlen(text);
    if (n > (size_t)size - 1) n = (size_t)Utf8WholeLen_hv(text, size - 1);   // whole characters only
    std::memmove(buf, text, n);
    buf[n] = 0;
    return buf;
}

// The node's position in the net's elimination order, -1 when none.
int ElimPosition(const Bnode_bn& node) {
    const Bnet_bn* net = node.net;
    if (!net || net->elimOrder.isUndef()) return -1;
    for (int i = 0; i < net->elimOrder.num(); ++i)
        if (net->elimOrder[i] == &node) return i;
    return -1;
}

// UNDEF_PTR is a non-null marker, so a null test alone would let it be indexed as an array.
bool HasStateNames(const Bnode_bn& node) {
    char** names = node.var.statenames;
    return names && (void*)names != UNDEF_PTR;
}

// The state texts used to group nodes: titles when the node has them, else names.
char** StateTexts(const Bnode_bn& node) {
    char** titles = node.var.statetitles;
    if (titles && (void*)titles != UNDEF_PTR) return titles;
    return HasStateNames(node) ? node.var.statenames : nullptr;
}

}  // namespace

const char* GetNodeLabel(const Bnode_bn& node, const Vnet_hv* vnet, bool printable, int unicode, char* buf) {
    ASSERT_hv(buf);
    const char* title = node.docn.title;
    const char* name = node.getName();
    const bool marked = IsMarkedUtf16_hv(title);
    // A UTF-16 title counts only when the caller accepts UTF-16; otherwise the name set below as
    // the default stands.
    const bool usable = title && (unicode == UNICODE_YES || !marked);
    const char* label = name;
    // Without a visual net, and for constant documentation nodes under any labeling, a usable
    // title wins over the name.
    if (!vnet || (node.kind == CONSTANT_NODE && node.isDocnNode())) {
        if (usable) label = title;
    } else {
        switch (vnet->labeling) {
            case LABEL_DEFAULT:
            case LABEL_NAME: break;
            case LABEL_TITLE:
                if (usable) label = title;
                break;
            case LABEL_NAME_TITLE:
            case LABEL_TITLE_NAME:
                // Only an 8-bit title can be joined with the name by %s. Name Rain and title Wet
                // give "Rain: Wet" or "Wet (Rain)"; with a UTF-16 title the name stands alone.
                if (usable && !marked) {
                    if (vnet->labeling == LABEL_NAME_TITLE) Snprintf8_hv(buf, NODE_LABEL_BUF, "%s: %.256s", name, title);
                    else Snprintf8_hv(buf, NODE_LABEL_BUF, "%.256s (%s)", title, name);
                    label = buf;
                } else if (unicode == UNICODE_YES && marked) {
                    label = CopyCut(name, buf, NODE_LABEL_BUF);
                }
                break;
            default: ASSERT_hv(0);
        }
    }
    // A UTF-16 label is left as it is: its bytes are not characters.
    if (printable && !IsMarkedUtf16_hv(label) && HasControlChars(label)) {
        // The label may already lie in buf, so the cleaned text is built aside and copied back.
        char tmp[NODE_LABEL_BUF];
        ControlCharsToSpace(label, tmp, NODE_LABEL_BUF - 2);
        label = CopyCut(tmp, buf, NODE_LABEL_BUF);
    }
    if (vnet && vnet->view == 2 && !IsMarkedUtf16_hv(label)) {
        char tmp[NODE_LABEL_BUF];
        CopyCut(label, tmp, NODE_LABEL_BUF);
        const int pos = ElimPosition(node);
        if (pos != -1) {
            char num[16];
            Snprintf8_hv(num, sizeof num, "/%d", pos);
            // The number is kept whole: the label gives way to it.
            const size_t room = NODE_LABEL_BUF - 1 - std::strlen(num);
            if (std::strlen(tmp) > room) tmp[Utf8WholeLen_hv(tmp, (int)room)] = 0;
            std::strcat(tmp, num);
        }
        label = CopyCut(tmp, buf, NODE_LABEL_BUF);
    }
    return label;
}

const char* GetNodeLabel(const Bnode_bn* node, const Vnet_hv* vnet, bool printable, int unicode, char* buf) {
    ASSERT_hv(node);
    return GetNodeLabel(*node, vnet, printable, unicode, buf);
}

const char* GetStateLabel(const Bnode_bn& node, int state, const Vnet_hv* vnet, int unicode, char* buf) {
    ASSERT_hv(buf);
    // State 0 is allowed even for a node with no states; hasNames then keeps the name array from
    // being read.
    ASSERT_hv(state >= 0 && state < std::max(node.var.numstates, 1));
    const bool hasNames = HasStateNames(node) && state < node.var.numstates;
    const char* label = nullptr;
    // Under name labeling the name is returned untouched, control characters included.
    if (vnet && vnet->labeling == LABEL_NAME && hasNames && node.var.statenames[state])
        return node.var.statenames[state];
    // The title within 128 characters (a UTF-16 one needs twice the room).
    char tmp[2 * 128 + 4];
    label = node.var.getStateLabel3(state, 128, tmp);
    if (!label) label = "";
    if (IsMarkedUtf16_hv(label)) {
        if (unicode == UNICODE_YES) {
            if (label == tmp) {
                // Cut to the buffer on a whole UTF-16 unit, kept ended.
                size_t n = 2;
                while (n + 1 < sizeof tmp && (tmp[n] || tmp[n + 1])) n += 2;
                // The limit of 255 is rounded down to 254, so the two ending zero bytes land at
                // 254 and 255, inside the 257 of buf.
                n = std::min(n, (size_t)STATE_LABEL_BUF - 2) & ~(size_t)1;
                std::memcpy(buf, tmp, n);
                buf[n] = buf[n + 1] = 0;
                return buf;
            }
            return label;
        }
        // For an 8-bit caller the state's real name is preferred to an approximation of its UTF-16
        // title.
        if (hasNames && node.var.statenames[state]) return node.var.statenames[state];
        std::vector<char16_t> wide;
        // Starts after the 2-byte mark and joins bytes low first: 0x41, 0x00 gives 0x0041.
        for (size_t i = 2; label[i] || label[i + 1]; i += 2)
            wide.push_back((char16_t)((unsigned char)label[i] | ((unsigned char)label[i + 1] << 8)));
        wide.push_back(0);
        ToAsciiFromUnicodeApprox_hv(buf, wide.data(), STATE_LABEL_BUF - 1);
        buf[STATE_LABEL_BUF - 1] = 0;
        label = buf;
    }
    if (HasControlChars(label)) {
        char clean[STATE_LABEL_BUF];
        ControlCharsToSpace(label, clean, STATE_LABEL_BUF - 1);
        return CopyCut(clean, buf, STATE_LABEL_BUF);
    }
    // tmp ends with this call, so a label lying in it must be moved to buf.
    if (label == tmp) return CopyCut(tmp, buf, STATE_LABEL_BUF);
    return label;
}

bool HasMachineReadableLabelStyle(const Vnet_hv* vnet) { return vnet && vnet->labeling == LABEL_NAME; }

void SortNodesByLabel(BndList_bn& list, const Vnet_hv* vnet) {
    // Each key is a copy, because buf is overwritten by the next label. Null nodes get an empty
    // key and so sort to the front; equal labels keep their order.
    std::vector<std::pair<std::string, Bnode_bn*>> keyed;
    keyed.reserve((size_t)std::max(list.num(), 0));
    char buf[NODE_LABEL_BUF];
    for (Bnode_bn* nd : list) keyed.emplace_back(nd ? GetNodeLabel(*nd, vnet, true, UNICODE_NO, buf) : "", nd);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    for (int i = 0; i < list.num(); ++i) list[i] = keyed[(size_t)i].second;
}

// Returns negative, zero or positive as a comparison function does. Levels are compared only when
// at least one node lacks state texts; nodes still equal are ordered by label.
int bystate(Bnode_bn* const* pa, Bnode_bn* const* pb, const Vnet_hv* vnet) {
    const Bnode_bn& a = **pa;
    const Bnode_bn& b = **pb;
    const int na = a.var.numstates, nb = b.var.numstates;
    if (na != nb) return na > nb ? -1 : 1;
    char** ta = StateTexts(a);
    char** tb = StateTexts(b);
    if (ta && tb) {
        for (int s = 0; s < na; ++s) {
            const int c = std::strcmp(ta[s] ? ta[s] : "", tb[s] ? tb[s] : "");
            if (c) return c;
        }
    } else if (a.var.hasLevels() && b.var.hasLevels()) {
        const auto count = [](const Bnode_bn& nd) {
            if (nd.var.discrete == DISCRETE_VAR) return nd.var.numstates;
            // A node that is not discrete has levels bounding its states: 3 states have 4 levels,
            // and no states still have 2.
            return nd.var.numstates > 0 ? nd.var.numstates + 1 : 2;
        };
        const int la = count(a), lb = count(b);
        if (la != lb) return la > lb ? -1 : 1;
        for (int s = 0; s < la; ++s) {
            const double x = a.var.levels[s], y = b.var.levels[s];
            if (x != y) return x < y ? -1 : 1;
        }
    }
    // Two buffers, since both labels must be alive at once for the comparison.
    char bufa[NODE_LABEL_BUF], bufb[NODE_LABEL_BUF];
    return std::strcmp(GetNodeLabel(a, vnet, true, UNICODE_NO, bufa), GetNodeLabel(b, vnet, true, UNICODE_NO, bufb));
}
