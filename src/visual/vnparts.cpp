// Display parts of visual nodes (see vnparts.h).  Sizes come from the
// built-in Arial metrics, so every machine lays a net out the same way.
#include "visual/vnparts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "visual/vnlabels.h"
#include "visual/vnundo.h"

namespace {

// Built-in values of the preferences the parts read.
constexpr int Max_width_of_belief_bar_node_pref_bn = 18;
constexpr int Max_width_of_meter_node_pref_bn = 12;
constexpr bool Round_corners_on_chance_nodes_are_small_pref_bn = false;
constexpr bool Show_expected_value_even_if_unbounded_range_pref = true;

// Integer parts of a font's metrics, as the layouts use them.
struct Metrics {
    // The dimensions are 16.16 fixed point and the shift drops the fraction. AD and ADL are summed
    // before the shift, so AD can exceed A + D: an ascent of 14.6 and a descent of 3.5 give A = 14
    // and D = 3, but AD = 18.
    int A, D, Ld, W;
    int AD;        // integer part of ascent + descent summed in fixed point
    int ADL;       // the same with the leading
    int halfLd;    // integer part of half the leading
    int W2, W4, W8;
    explicit Metrics(const FontSpec_hv& desc) {
        fontobjv f{FONT_TAG, desc};
        FontDimns_hv d;
        FontDimnsOf_fc(nullptr, d, &f);
        A = d.ascent >> 16;
        D = d.descent >> 16;
        Ld = d.leading >> 16;
        W = d.width >> 16;
        AD = (int)(((int64_t)d.ascent + d.descent) >> 16);
        ADL = (int)(((int64_t)d.ascent + d.descent + d.leading) >> 16);
        halfLd = (d.leading / 2) >> 16;
        W2 = (d.width / 2) >> 16;
        W4 = (d.width / 4) >> 16;
        W8 = (d.width / 8) >> 16;
    }
};

int Width(const char* text, const FontSpec_hv& desc) {
    fontobjv f{FONT_TAG, desc};
    return StringWidthFont_fc(nullptr, text, &f);
}

coord_hv Size(const char* text, const FontSpec_hv& desc) {
    fontobjv f{FONT_TAG, desc};
    return StringSize_fc(nullptr, text, &f);
}

bool HasStates(const Bnode_bn& nd) { return nd.var.numstates >= 1; }

// The most states the node's belief display shows: its own setting, else
// its visual net's; below 1 counts as 1.
int MaxEntries(const Vnode_hv& vn) {
    // A setting of -1 means the node has none of its own and takes the visual net's, or 50 without
    // a visual net. A setting of 0 is not replaced in that way; the max below turns it into 1.
    int m = vn.maxStates;
    if (m == -1) m = vn.vnet ? vn.vnet->maxStates : 50;
    return std::max(m, 1);
}

// Null equals nothing, not even another null. The loop stops at the shorter text's closing zero,
// so the final test holds just when both texts end together: "yes" against "YESS" gives false. The
// casts keep tolower defined for bytes above 127.
bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return *a == *b;
}

// The left and top edges belong to the box, the right and bottom ones do not, so two boxes that
// share an edge do not both claim a point on it.
bool Inside(coord_hv p, int left, int top, int right, int bottom) {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

}  // namespace

FontSpec_hv NodeFontOf(const Vnode_hv& vn) {
    // A size above 0 is what marks the node's own font as set. Without one and without a visual
    // net, the default font is used.
    if (vn.font.size > 0) return vn.font;
    return vn.vnet ? vn.vnet->nodeFont : FontSpec_hv();
}

// ---- Hover texts --------------------------------------------------------------------

const char* GetHoverText(const char* text, int* len) {
    *len = 0;
    // The result points into `text` and is not zero-terminated at its end, so callers must take
    // the length with it. A null result leaves *len at 0.
    if (!text) return nullptr;
    const char* open = std::strstr(text, "[*");
    if (!open) return nullptr;
    // The search for the closing marker starts after the opening one, so "[*]" does not count as
    // both.
    const char* start = open + 2;
    const char* close = std::strstr(start, "*]");
    if (!close) return nullptr;
    // At most one space goes at each end: "[* hi *]" gives "hi" with length 2. The comparisons
    // keep start from passing end, so "[* *]" gives a non-null pointer with length 0.
    if (start < close && std::isspace((unsigned char)*start)) ++start;
    const char* end = close;
    if (end > start && std::isspace((unsigned char)end[-1])) --end;
    *len = (int)(end - start);
    return start;
}

const char* GetCommentHoverText(const Bnode_bn& node, int* len) {
    *len = 0;
    // The markers are looked for byte by byte, which does not work on UTF-16 text, so a comment
    // marked as such gives no hover text.
    if (IsMarkedUtf16_hv(node.docn.comment)) return nullptr;
    return GetHoverText(node.docn.comment, len);
}

const char* GetStateCommentHoverText(const Bnode_bn& node, int state, int* len) {
    *len = 0;
    char** comments = node.var.statecomments;
    // The array may be null or hold the UNDEF_PTR marker, and both must be ruled out before it is
    // indexed. The lower bound also turns away NO_STATE_AT_POINT, which is -6.
    if (!comments || (void*)comments == UNDEF_PTR || state < 0 || state >= node.var.numstates) return nullptr;
    if (IsMarkedUtf16_hv(comments[state])) return nullptr;
    return GetHoverText(comments[state], len);
}

// ---- The base part --------------------------------------------------------------------

int VnodePart_hv::getStateAt(coord_hv, bool*, float**) { return NO_STATE_AT_POINT; }

// Leaves text and area untouched. The meter does not override this, so it adds no hover text of
// its own.
void VnodePart_hv::getHoverText(coord_hv, double, strin_hv&, rect_hv&) {}

void VnodePart_hv::adjustForChanges(int, bool) {}

// ---- Label box ------------------------------------------------------------------------

DispLabelBox_hv::DispLabelBox_hv(Vnode_hv& nd) : VnodePart_hv(&nd) {
    // The part enters itself in the node's list, which deleteParts later empties by deleting what
    // it holds. A part must therefore be made with new, and whoever makes it must not add it
    // again.
    nd.parts.add(this);
    calcPosns();
}

void DispLabelBox_hv::calcPosns() {
    const Bnode_bn* real = node->node;
    // The size is made (-1, -1) first, so that a node without a model node, or of a kind the
    // switch does not list, is left with that instead of an earlier size.
    size = coord_hv(-1, -1);
    if (!real) return;
    const FontSpec_hv font = NodeFontOf(*node);
    const Metrics m(font);
    char buf[NODE_LABEL_BUF];
    const coord_hv text = Size(GetNodeLabel(*real, node->vnet, false, UNICODE_YES, buf), font);
    int w = text.x;
    int height = m.Ld + 3 + text.y;
    const int w4 = m.W4;
    const int corners = Round_corners_on_chance_nodes_are_small_pref_bn ? 0 : 2;
    switch (real->kind) {
        case NATURE_NODE:
            // Deterministic as the node is written: its chance kind, or
            // what settling it for a file finds, so that writing the net
            // draws it as reading the file back does.
            if (real->rel.settlesDetermin()) {
                // Two more each way for a deterministic node. With a text 60 wide and W4 = 2 the
                // width is 60 + 4 + 4 + 2 = 70, and here it becomes 72.
                height += 2;
                w += 2;
            }
            size = coord_hv(w + 4 + 2 * w4 + corners, height);
            return;
        case CONSTANT_NODE: {
            // A documentation node's box ends up 4 smaller each way than that of another constant
            // node with the same text.
            const int g = real->isDocnNode() ? -2 : 2;
            height += g;
            w += g;
            size = coord_hv(w + 4 + 2 * w4 + corners, height);
            return;
        }
        case DECISION_NODE: size = coord_hv(w + 2 * w4 + 4, height); return;
        // The "| 1" makes the height odd, so that the shape has a middle row: 20 becomes 21, while
        // 21 stays.
        case UTILITY_NODE: size = coord_hv(w + m.W2 + m.ADL, height | 1); return;
        case ADVERSARY_NODE: size = coord_hv(w + 6 + 2 * w4, height + 2); return;
        default: return;
    }
}

// The text is the same wherever the point lies, so the area is the node's whole bounds. It is set
// before the model node is tested and so holds even when no text is added.
void DispLabelBox_hv::getHoverText(coord_hv, double, strin_hv& text, rect_hv& area) {
    area = node->bounds;
    int len = 0;
    if (!node->node) return;
    const char* hover = GetCommentHoverText(*node->node, &len);
    if (hover && len > 0) text.add(hover, len);
}

void DispLabelBox_hv::adjustForChanges(int, bool) { ASSERT_hv(node->node); }

// ---- Belief bars and belief line --------------------------------------------------------

DispBelBars_hv::DispBelBars_hv(Vnode_hv& nd, bool asLine) : VnodePart_hv(&nd), line(asLine) {
    // Must be set before calcPosns, which measures the number column with it. calcPosns also reads
    // the model node without a null test; newPartFromFactory makes sure there is one.
    probsdigits = nd.node && nd.node->kind == DECISION_NODE ? 6 : 3;
    nd.parts.add(this);
    calcPosns();
}

// Copies the finished layout without measuring again, and unlike the other constructor does not
// enter the part in the owner's list; that is left to the caller.
DispBelBars_hv::DispBelBars_hv(const DispBelBars_hv& o, Vnode_hv* owner)
    : VnodePart_hv(o, owner), line(o.line), rowMode(o.rowMode), numberColumn(o.numberColumn),
      altNumbers(o.altNumbers), valueRow(o.valueRow), expValueRow(o.expValueRow), thick(o.thick),
      probsdigits(o.probsdigits), autoBarWidth(o.autoBarWidth), autoMaxWidth(o.autoMaxWidth),
      noNodeLabelDeep(o.noNodeLabelDeep), noStateLabelDeep(o.noStateLabelDeep), rows(o.rows), otherRow(o.otherRow),
      stateOrder(o.stateOrder), titleHeight(o.titleHeight), rowHeight(o.rowHeight), rowsBlock(o.rowsBlock),
      labelsArea(o.labelsArea), barWidth(o.barWidth) {}

void DispBelBars_hv::calcPosns() {
    ASSERT_hv(2 <= probsdigits && probsdigits <= 20);
    const Bnode_bn& real = *node->node;
    const Varbl_0_bn& var = real.var;
    const int n = std::max(var.numstates, 0);
    // The settings made consistent with the node.
    if (n == 0 && !line) rowMode = 0;
    // These tests change the settings themselves, so one cleared here stays cleared in later
    // calls. The order counts: without levels a rowMode of 3 becomes 1 here, and so no longer
    // forces altNumbers further down.
    if (!var.hasLevels()) {
        if (rowMode == 2 || rowMode == 3) rowMode = 1;
        altNumbers = false;
        expValueRow = false;
    }
    const bool natureLike = real.kind == NATURE_NODE || real.kind == DISCONNECTED_NODE;
    if (!natureLike || (real.net && real.net->mpeMode)) expValueRow = false;
    if (var.discrete == CONTINUOUS_VAR && var.hasLevels() && !Show_expected_value_even_if_unbounded_range_pref) {
        const int nl = var.numLevels();
        if (nl < 1 || IsInfinity_hv(var.levels[0]) || IsInfinity_hv(var.levels[nl - 1])) expValueRow = false;
    }
    if (rowMode == 0) numberColumn = altNumbers = valueRow = false;
    if (rowMode == 3) altNumbers = true;
    // The two kinds of numbers exclude each other, and altNumbers wins.
    if (altNumbers) numberColumn = false;

    // Rows shown.
    otherRow = false;
    stateOrder.clear();
    if (line) {
        rows = n;
    } else {
        const int m = MaxEntries(*node);
        // A limit of m allows m + 1 rows, so an "other" row is not spent on a single state. With m
        // = 50, 51 states get a row each; 52 states get 50 rows of their own and one "other" row
        // for the last two.
        rows = m == 1 ? std::min(n, 1) : std::min(n, m + 1);
        otherRow = rows < n;
        if (otherRow || (m == 1 && n > 1))
            for (int s = 0; s < n; ++s) stateOrder.add(s);
    }
    const bool stateRows = rowMode != 0 && rows > 0;

    const FontSpec_hv font = NodeFontOf(*node);
    const Metrics m(font);   // the part's font is a copy of the node's: the same metrics
    const int t = m.halfLd + 3 + (thick ? 1 : 0);
    titleHeight = m.halfLd + 2 + t + m.AD;
    const int s = m.W4 + 2 + (thick ? 1 : 0);
    // Widths are counted in line heights. With AD = 16 and a number column the bars get 64 and the
    // whole part at most 288; without the column it is 80 and 256.
    int bw = m.AD * (numberColumn ? 4 : 5);
    const int mw = m.AD * (Max_width_of_belief_bar_node_pref_bn - (numberColumn ? 0 : 2));
    char buf[NODE_LABEL_BUF];
    const int labelWidth = Width(GetNodeLabel(real, node->vnet, true, UNICODE_YES, buf), font);
    // The label is capped before the side margins are added back, so a long label cannot push the
    // width past mw. Bars allow 3 percent more than the measured label: 100 becomes 103.
    int width = std::min(mw - 2 * s, line ? labelWidth : (int)(1.03 * labelWidth)) + 2 * s;
    int height = titleHeight;
    rowHeight = 0;
    rowsBlock = 0;
    if (stateRows) {
        rowHeight = m.AD - 1;
        const int firstRow = m.A + m.halfLd + 1;
        // The first row needs room for its ascent, the others add one step each, and the last
        // needs its descent. With A = 14, D = 3, halfLd = 0, a row height of 17 and 3 rows: 34 +
        // 15 + 3 + 1 = 53.
        rowsBlock = (rows - 1) * rowHeight + firstRow + m.D + m.halfLd + 1;
        height += rowsBlock;
        int g1 = s, g2 = 0, numWidth = 0;
        if (numberColumn) {
            g1 = m.W2 + 2;
            g2 = s / 4 + 2;
            char digits[32] = "9.99999999999999";
            // Cuts the sample down to probsdigits digits and the point: 3 leaves "9.99". From 15
            // on the whole sample is used, which keeps the index inside the text.
            digits[std::min(probsdigits + 1, (int)std::strlen(digits))] = 0;
            numWidth = Width(digits, font);
        }
        int labelCol = 0;
        char sbuf[STATE_LABEL_BUF];
        // States folded into the "other" row are measured too, so the column is wide enough for
        // whichever labels are shown.
        for (int st = 0; st < n; ++st) {
            const char* label = line ? statetostr2(st, &var, sbuf, 30) : GetStateLabel(real, st, node->vnet, UNICODE_YES, sbuf);
            labelCol = std::max(labelCol, Width(label, font));
        }
        if (otherRow) labelCol = std::max(labelCol, Width("other-", font));
        // What the row needs besides its label. The label column gets what is left up to mw: with
        // mw = 288, need = 150 and labels 200 wide, it gets 138.
        const int need = g1 + s + numWidth + g2 + bw;
        width = std::max(width, need + std::min(labelCol, mw - need));
    }
    int valueOffset = 0;
    if (valueRow) {
        valueOffset = m.A + 2;
        // With an expected value row as well, this row's height reaches the total through
        // valueOffset below; adding it here too would count it twice.
        if (!expValueRow) height += t + m.A + 2;
    }
    if (expValueRow) {
        const int off = m.A + (valueRow ? valueOffset : m.halfLd) + 2;
        height += m.D + off + t;
        width = std::max(width, std::min(mw - 2 * s, Width("9000000 \261 9000000", font)) + 2 * s);
    }
    labelsArea = 0;
    if (stateRows) {
        // Taken before bw grows by one below. getStateAt accepts points in this width only, so the
        // bars to its right give no state.
        labelsArea = width - bw;
        if (!thick) {
            bw += 1;
            rowsBlock += 1;
        } else if (valueRow || expValueRow) {
            rowsBlock += 1;
        }
    }
    barWidth = bw;
    size = line ? coord_hv(width + 1, height + 1) : coord_hv(width + 2, height + 2);
}

int DispBelBars_hv::getStateAt(coord_hv p, bool*, float**) {
    if (rows <= 0 || rowHeight <= 0) return NO_STATE_AT_POINT;
    const rect_hv& b = node->bounds;
    const int top = b.top + titleHeight;
    if (!Inside(p, b.left, top, b.left + labelsArea, top + rowsBlock)) return NO_STATE_AT_POINT;
    // The guard at the top rules out division by zero. The block is taller than rows * rowHeight,
    // so the quotient can be one too many: 3 rows of 17 in a block of 53 give row 3 for a point 52
    // down, which the lines below bring back to the last row.
    int row = (p.y - top) / rowHeight;
    const int n = std::max(node->node->var.numstates, 0);
    if (line) return std::min(row, n - 1);
    if (row >= rows - 1) {
        if (otherRow) return NO_STATE_AT_POINT;
        row = rows - 1;
    }
    // An empty stateOrder means that rows and states run in the same order, so the row number is
    // the state.
    return stateOrder.num() > row ? stateOrder[row] : row;
}

void DispBelBars_hv::getHoverText(coord_hv p, double level, strin_hv& text, rect_hv& area) {
    if (line) return;
    // The text depends on the row under the point, so it holds for a small box around the point
    // and not for the whole node.
    area = rect_hv(p.x - 5, p.y - 5, p.x + 5, p.y + 5);
    const Bnode_bn& real = *node->node;
    int len = 0;
    const int state = level >= 3 ? getStateAt(p, nullptr, nullptr) : NO_STATE_AT_POINT;
    if (state >= 0) {
        if (!(noStateLabelDeep && level >= 7)) {
            char buf[72];
            text.add(statetostr1(state, &real.var, buf));
        }
        if (const char* c = GetStateCommentHoverText(real, state, &len)) {
            text.add("\n\n");
            text.add(c, len);
        }
        return;
    }
    const char* comment = GetCommentHoverText(real, &len);
    // Likelihood findings have no single state. Their text is given even at the deep levels where
    // the node's label is otherwise left out.
    const bool likelihood = real.hasFinding() && real.finding.state == UNDEF_STATE && real.finding.likeli;
    if (noNodeLabelDeep && level >= 7 && !likelihood) {
        if (comment) text.add(comment, len);
        return;
    }
    char buf[NODE_LABEL_BUF];
    text.add(GetNodeLabel(real, node->vnet, true, UNICODE_NO, buf));
    if (real.hasFinding()) {
        text.add("  =  ");
        real.finding.toStringHuman(text, real.var, nullptr);
    }
    if (comment) {
        text.add("\n\n");
        text.add(comment, len);
    }
}

// ---- Meter ------------------------------------------------------------------------------

DispBelMeter_hv::DispBelMeter_hv(Vnode_hv& nd) : VnodePart_hv(&nd) {
    nd.parts.add(this);
    calcPosns();
}

DispBelMeter_hv::DispBelMeter_hv(const DispBelMeter_hv& o, Vnode_hv* owner)
    : VnodePart_hv(o, owner), target(o.target), bounded(o.bounded), dialOffset(o.dialOffset),
      dialWidth(o.dialWidth), dialHeight(o.dialHeight), inset(o.inset), radius(o.radius),
      outerRadius(o.outerRadius), startAngle(o.startAngle), endAngle(o.endAngle), scale(o.scale) {}

void DispBelMeter_hv::calcPosns() {
    const Bnode_bn& real = *node->node;
    const Varbl_0_bn& var = real.var;
    double lo = 0, hi = 0;
    bounded = false;
    if (var.discrete == CONTINUOUS_VAR || var.hasLevels()) {
        lo = var.findMinValue();
        hi = var.findMaxValue();
        bounded = !IsNegInfinity_hv(lo) && !IsPosInfinity_hv(hi);
    }
    char** names = var.statenames;
    if (names && (void*)names != UNDEF_PTR && var.numstates == 2) {
        static const char* const yes1[] = {"true", "yes", "faulty", "present", "abnormal"};
        static const char* const no0[] = {"negative", "none"};
        // Aims at state 1 if its own name is in the first list or state 0's name is in the second:
        // "none" and "mild" give 1, "yes" and "no" match neither. Without a match, target keeps
        // its value, 0 from the declaration.
        for (const char* w : yes1)
            if (EqualNoCase(names[1], w)) target = 1;
        for (const char* w : no0)
            if (EqualNoCase(names[0], w)) target = 1;
    }
    const FontSpec_hv font = NodeFontOf(*node);
    const Metrics m(font);
    const int t = m.halfLd + 3;
    const int s = m.W8 + 1;
    const int H = m.AD;
    dialHeight = 5 * H;
    dialWidth = (int)(1.3 * 5 * H);
    const int mw = Max_width_of_meter_node_pref_bn * H;
    char buf[NODE_LABEL_BUF];
    const int labelWidth = Width(GetNodeLabel(real, node->vnet, true, UNICODE_YES, buf), font);
    int width = std::min(labelWidth, mw - 2 * s) + 2 * s;
    if (width < dialWidth) {
        width = dialWidth;
        dialOffset = 0;
    } else {
        dialOffset = (width - dialWidth) / 2;
    }
    const int height = m.halfLd + 1 + H + t + dialHeight;
    // With H = 16 the dial is 80 high and 104 wide, so inset is 11 and radius 58. The start angle
    // is then acos((52 - 11) / 58), about 45 degrees, and the end angle about 135.
    inset = dialHeight / 7;
    radius = dialHeight - 2 * inset;
    outerRadius = (int)(1.1 * radius);
    // The clamp keeps the argument where acos is defined, and the test on radius prevents a
    // division by zero.
    startAngle = radius > 0 ? std::acos(std::clamp((dialWidth / 2 - inset) / radius, -1.0, 1.0)) : 0;
    endAngle = M_PI - startAngle;
    // Radians per unit of the variable's value. An unbounded range, or one with equal ends, gives
    // 0 instead of a division by infinity or zero.
    scale = bounded && hi != lo ? (endAngle - startAngle) / (hi - lo) : 0;
    size = coord_hv(width, height);
}

int DispBelMeter_hv::getStateAt(coord_hv p, bool* side, float**) {
    const Varbl_0_bn& var = node->node->var;
    if (var.discrete == CONTINUOUS_VAR || var.hasLevels()) return NO_STATE_AT_POINT;
    const rect_hv& b = node->bounds;
    const int left = b.left + dialOffset;
    const int bottom = b.top + dialHeight;
    if (!Inside(p, left, bottom - 2 * inset, left + dialWidth, bottom)) return NO_STATE_AT_POINT;
    // `side` is true in the left half. It is written just when the point hits the strip, so
    // callers must look at the returned state first.
    if (side) *side = p.x < left + dialWidth / 2;
    return target;
}

// ---- Choosing and building parts ----------------------------------------------------------

int Vnode_hv::getDispForm() const {
    // A form of 0 counts as not set, so the choice falls through from the visual net's forced form
    // to the node's own, then to the net's default.
    if (vnet && vnet->forcedForm > 0) return vnet->forcedForm;
    if (dispForm > 0) return dispForm;
    if (vnet && vnet->dispForm > 0) return vnet->dispForm;
    return LABELBOX_NODEDISP;
}

int Vnode_hv::toParttypeFromDispform(int form) const {
    ASSERT_hv(form != DEFAULT_NODEDISP);
    const Bnode_bn* nd = node;
    const int kind = nd ? nd->kind : UNKNOWN_KIND;
    const bool states = nd && HasStates(*nd);
    switch (form) {
        case LABELBOX_NODEDISP: return LABELBOX_PART;
        case BELIEFBARS_NODEDISP:
            return (kind == NATURE_NODE || kind == DECISION_NODE) && states ? BELBARS_PART : LABELBOX_PART;
        case BELIEFLINE_NODEDISP:
            // A continuous nature node gets the line even without states. Other nodes fall through
            // to bars, or to the label box if they have no states.
            if (kind == NATURE_NODE && nd->var.discrete == CONTINUOUS_VAR) return BELLINE_PART;
            return (kind == NATURE_NODE || kind == DECISION_NODE) && states ? BELBARS_PART : LABELBOX_PART;
        case BELIEFMETER_NODEDISP: return kind == NATURE_NODE && states ? BELMETER_PART : LABELBOX_PART;
        default: return -1;
    }
}

VnodePart_hv* Vnode_hv::newPartFromFactory(int code) {
    // The label box copes with a node that has no model node; the other parts read it at once in
    // their constructors.
    if (!node && code != LABELBOX_PART) return nullptr;
    switch (code) {
        case LABELBOX_PART: return new DispLabelBox_hv(*this);
        case BELBARS_PART: return new DispBelBars_hv(*this, false);
        case BELLINE_PART: return new DispBelBars_hv(*this, true);
        case BELMETER_PART: return new DispBelMeter_hv(*this);
        default: return nullptr;
    }
}

VnodePart_hv* Vnode_hv::findPart(int code) const {
    for (VnodePart_hv* p : parts)
        if (p && p->getTypeCode() == code) return p;
    return nullptr;
}

VnodePart_hv* Vnode_hv::buildPartIfNecc(int code, bool replace) {
    if (VnodePart_hv* have = findPart(code)) return have;
    // The old parts go before the new one enters itself in the list, so the node ends up with the
    // new part alone. If the wanted part is found, nothing is deleted, even with `replace`.
    if (replace) deleteParts();
    return newPartFromFactory(code);
}

// Asking for a size can change the node: parts of another type are deleted and the wanted one is
// built, so pointers to earlier parts must not be kept across this call.
coord_hv Vnode_hv::getPartSize(int form) {
    const int code = toParttypeFromDispform(form);
    if (code < 0) return coord_hv(-1, -1);
    VnodePart_hv* part = buildPartIfNecc(code, true);
    return part ? part->getSize() : coord_hv(-1, -1);
}

void Vnode_hv::adjustPartsToChanges(int mask, bool redraw) {
    for (VnodePart_hv* p : parts)
        if (p) p->adjustForChanges(mask, redraw);
}

void Vnode_hv::deleteParts() {
    for (VnodePart_hv* p : parts) delete p;
    parts.clear();
}

void Vnode_hv::setNodeDisp(int form) {
    deleteParts();
    dispForm = form;
    // Runs last, so that it finds the new form in place and no part of the old one.
    reform(false, 0x7000, true);
}

void Vnet_hv::changeDefaultNodeDisp(int form) {
    // Nodes with a form of their own lose their parts too; getPartSize builds a part again when it
    // is next asked.
    for (Vnode_hv* vn : vnodes) vn->deleteParts();
    dispForm = form;
}

void Vnet_hv::doHideLinks(bool hide) { VnetSetHideLinks(*this, hide); }

void Vnet_hv::doShowLinkStrengths(bool show) { VnetSetShowLinkStrengths(*this, show ? 1 : 0); }
