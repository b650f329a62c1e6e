// Display parts of visual nodes: the labelled box, belief bars, belief line
// and meter.  Nothing is painted; a part fixes its node's automatic size and
// answers which state lies under a point and what to show when hovering.
#pragma once
#include "core/fonts.h"
#include "foundation/geometry.h"
#include "visual/vnet.h"

class strin_hv;

// Type codes of the parts, the characters the factory is given.
inline constexpr int LABELBOX_PART = '.';
inline constexpr int BELBARS_PART = '/';
inline constexpr int BELLINE_PART = '0';
inline constexpr int BELMETER_PART = '1';
// What getStateAt gives where no state lies.
inline constexpr int NO_STATE_AT_POINT = -6;

class VnodePart_hv {
public:
    Vnode_hv* node;   // the owner, not owned
    explicit VnodePart_hv(Vnode_hv* node) : node(node) {}
    virtual ~VnodePart_hv() = default;
    VnodePart_hv(const VnodePart_hv&) = delete;
    VnodePart_hv& operator=(const VnodePart_hv&) = delete;
    // A copy of the part for another visual node.
    virtual VnodePart_hv* clone(Vnode_hv* owner) const = 0;
    virtual int getTypeCode() const = 0;
    virtual coord_hv getSize() const { return size; }
    // The state under a drawing point, or NO_STATE_AT_POINT.
    virtual int getStateAt(coord_hv p, bool* side, float** values);
    // Appends the hover text for a point and sets the area it applies to.
    virtual void getHoverText(coord_hv p, double level, strin_hv& text, rect_hv& area);
    virtual void adjustForChanges(int mask, bool redraw);

protected:
    coord_hv size{-1, -1};
    VnodePart_hv(const VnodePart_hv& other, Vnode_hv* owner) : node(owner), size(other.size) {}
};

// A labelled box: its size from the node's label and kind.
class DispLabelBox_hv : public VnodePart_hv {
public:
    explicit DispLabelBox_hv(Vnode_hv& node);
    DispLabelBox_hv(const DispLabelBox_hv& other, Vnode_hv* owner) : VnodePart_hv(other, owner) {}
    VnodePart_hv* clone(Vnode_hv* owner) const override { return new DispLabelBox_hv(*this, owner); }
    int getTypeCode() const override { return LABELBOX_PART; }
    void getHoverText(coord_hv p, double level, strin_hv& text, rect_hv& area) override;
    void adjustForChanges(int mask, bool redraw) override;
    void calcPosns();
};

// Belief bars (and, with `line`, a belief line): a title, one row per shown
// state, and optional value rows.
class DispBelBars_hv : public VnodePart_hv {
public:
    bool line;
    int rowMode = 1;
    bool numberColumn = true;
    bool altNumbers = false;
    bool valueRow = false;
    bool expValueRow = true;
    bool thick = false;
    int probsdigits = 3;
    bool autoBarWidth = true, autoMaxWidth = true;
    bool noNodeLabelDeep = true, noStateLabelDeep = true;
    // The computed layout.
    int rows = 0;                 // rows shown
    bool otherRow = false;        // the last row stands for the states not shown
    vec_hv<int> stateOrder;       // state of each row when the rows are limited
    int titleHeight = 0, rowHeight = 0, rowsBlock = 0, labelsArea = 0, barWidth = 0;

    DispBelBars_hv(Vnode_hv& node, bool line);
    DispBelBars_hv(const DispBelBars_hv& other, Vnode_hv* owner);
    VnodePart_hv* clone(Vnode_hv* owner) const override { return new DispBelBars_hv(*this, owner); }
    int getTypeCode() const override { return line ? BELLINE_PART : BELBARS_PART; }
    int getStateAt(coord_hv p, bool* side, float** values) override;
    void getHoverText(coord_hv p, double level, strin_hv& text, rect_hv& area) override;
    void calcPosns();
};

// A meter: a dial aimed at one state (or the value of a bounded variable).
class DispBelMeter_hv : public VnodePart_hv {
public:
    int target = 0;
    bool bounded = false;
    int dialOffset = 0, dialWidth = 0, dialHeight = 0, inset = 0;
    double radius = 0, outerRadius = 0, startAngle = 0, endAngle = 0, scale = 0;

    explicit DispBelMeter_hv(Vnode_hv& node);
    DispBelMeter_hv(const DispBelMeter_hv& other, Vnode_hv* owner);
    VnodePart_hv* clone(Vnode_hv* owner) const override { return new DispBelMeter_hv(*this, owner); }
    int getTypeCode() const override { return BELMETER_PART; }
    int getStateAt(coord_hv p, bool* side, float** values) override;
    void calcPosns();
};

// The hover text of a text: what stands between the first "[*" and the next
// "*]" (one white-space character dropped at each end); null and length 0
// when a marker is missing.
const char* GetHoverText(const char* text, int* len);
// The hover text of the node's comment, and of one state's comment.
const char* GetCommentHoverText(const Bnode_bn& node, int* len);
const char* GetStateCommentHoverText(const Bnode_bn& node, int state, int* len);

// The font a node's labels are measured with: its own, else its visual net's.
FontSpec_hv NodeFontOf(const Vnode_hv& vn);
