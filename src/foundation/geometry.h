// Points and rectangles of the drawing plane: integer points and rectangles,
// float and double points, distances in three norms, clamping, fitting a
// rectangle into bounds, intersection and union, and point-to-segment tests
// used to hit links.
#pragma once
#include <cstdint>

// A point of two ints; also used as a displacement or a size.
struct coord_hv {
    int x = 0;
    int y = 0;
    constexpr coord_hv() = default;
    constexpr coord_hv(int x_, int y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const coord_hv&, const coord_hv&) = default;
};

// A point of two floats.
struct coordf {
    float x = 0;
    float y = 0;
    constexpr coordf() = default;
    constexpr coordf(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const coordf&, const coordf&) = default;
};

// A point of two doubles.
struct dcoord_hv {
    double x = 0;
    double y = 0;
    constexpr dcoord_hv() = default;
    constexpr dcoord_hv(double x_, double y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const dcoord_hv&, const dcoord_hv&) = default;
};

// The largest coordinate of the drawing area.
inline constexpr int MaxDrawCoord_hv = 16383;

// A rectangle; most operations take right and bottom as the first
// coordinates outside it (the exceptions say so).
struct rect_hv {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr rect_hv() = default;
    constexpr rect_hv(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    friend constexpr bool operator==(const rect_hv&, const rect_hv&) = default;

    int width() const { return right - left; }
    int height() const { return bottom - top; }

    // Moves the rectangle, without resizing it, as far into `bounds` as it
    // goes (an oversized one ends flush with the left and top of the bounds);
    // returns the displacement made.
    coord_hv moveToTryFit(const rect_hv& bounds);
    // moveToTryFit, then cuts right and bottom back to the bounds.
    void moveAndSizeToFit(const rect_hv& bounds);
    // The part of `shift` that keeps the shifted rectangle inside `bounds`.
    coord_hv calcLimitedShiftToKeepInBounds(coord_hv shift, const rect_hv& bounds) const;
    // Grows to the union with `other`.
    void expandToInclude(const rect_hv& other);
    // Grows so that the point lies on or inside the right and bottom edges.
    void expandToInclude(coord_hv point);
    // Grows by the amounts on each side, kept within 0..16383.
    void expandBySafe(coord_hv amounts);
    // The overlap of the two (empty, not inverted, when they do not overlap).
    rect_hv getIntersection(const rect_hv& other) const;
    void intersectWith(const rect_hv& other);
    // Whether they share interior area; touching edges do not count.
    bool overlaps(const rect_hv& other) const;
    bool isSubsetOf(const rect_hv& other) const;
    // Per axis: how far the point lies outside the rectangle (0 inside).
    coord_hv calcDistanceTo(coord_hv point) const;
    // Left/top the smaller, right/bottom the larger coordinates of the corners.
    void setFromCorners(coord_hv a, coord_hv b);
    // The smallest rectangle holding both points (right and bottom one past).
    void setToJustEnclose(coord_hv a, coord_hv b);
    void setFromCenterSize(coord_hv centre, coord_hv size);
};

extern rect_hv zerorect_hv;        // (0, 0, 0, 0)
extern rect_hv MaxDimnRect_hv;     // (0, 0, 16383, 16383): the whole drawing area

// Lengths and distances.
double GetVectorLength(dcoord_hv v);
float GetVectorLength(coordf v);
double DistanceE(coord_hv a, coord_hv b);
double DistanceE(dcoord_hv a, dcoord_hv b);
int DistanceC(coord_hv a, coord_hv b);
int DistanceM(coord_hv a, coord_hv b);
// Maximum-norm distance from a point to a rectangle taken with its right
// and bottom edges; 0 inside.
int DistMPntRect(coord_hv point, const rect_hv& rect);
// Distance along one axis from the point to the line through a and b
// (vertical when the line is more horizontal than vertical); a != b.
int DistCPntLine(coord_hv point, coord_hv a, coord_hv b);
// City-block distance to the segment's bounding box, plus the axis distance
// from the clamped point to the line.
int DistCPntLineSeg(coord_hv point, coord_hv a, coord_hv b);
bool PntNearCLineSeg(coord_hv point, coord_hv a, coord_hv b, int tolerance);

// Changing points and vectors.
void ClipWithinRect(coord_hv& point, const rect_hv& rect);   // into left..right-1
void ClipByRect(coord_hv& point, const rect_hv& rect);       // into left..right
coord_hv ClippedByRect(coord_hv point, const rect_hv& rect);
// Moves the point by `disp` clamped into the rectangle (edges included);
// returns the displacement actually made.
coord_hv movec(coord_hv& point, coord_hv disp, const rect_hv& rect);
// Per axis a * b / c rounded to nearest, halves away from zero.
coord_hv multdivc(coord_hv a, coord_hv b, coord_hv c);
coordf ChangeVectorLength(coordf v, float length);
// Scales v to roughly `length` with an estimate of its length that needs
// no square root.
coord_hv ChangeVectorLengthApprox(coord_hv v, unsigned length);
