// Points and rectangles of the drawing plane.  Intermediate sums and
// products run in 64 bits and results are saturated to the int range, so
// extreme coordinates give extreme answers instead of wrapping.
#include "foundation/geometry.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"

// Measures, clamps and fits points and rectangles, mostly by handling the x and y axes separately.
// The segment hit test runs from PntNearCLineSeg through DistCPntLineSeg, which clamps the point
// to the bounding box and passes the clamped point to DistCPntLine. Whether the right and bottom
// edges belong to a rectangle differs between functions, so check the bounds used before swapping
// one for another. The two global rectangles are writable, but no function here reads them.
rect_hv zerorect_hv(0, 0, 0, 0);
rect_hv MaxDimnRect_hv(0, 0, MaxDrawCoord_hv, MaxDrawCoord_hv);

namespace {

int sat(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// Arguments here are ints or differences of two ints, at most 2^32 in size, so the negation cannot
// overflow.
long long absll(long long v) { return v < 0 ? -v : v; }

long long clampll(long long v, long long lo, long long hi) {
    if (v > hi) v = hi;
    // The low bound is applied last and wins when the range is inverted. ClipWithinRect on a
    // rectangle with left = right = 5 clamps to 5..4 and yields 5.
    if (v < lo) v = lo;
    return v;
}

}  // namespace

// ---- Lengths and distances ----

double GetVectorLength(dcoord_hv v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float GetVectorLength(coordf v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double DistanceE(coord_hv a, coord_hv b) {
    // Converting b.x first makes the subtraction run in double, so distant points do not overflow
    // int.
    double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

double DistanceE(dcoord_hv a, dcoord_hv b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

int DistanceC(coord_hv a, coord_hv b) {
    return sat(absll((long long)b.x - a.x) + absll((long long)b.y - a.y));
}

int DistanceM(coord_hv a, coord_hv b) {
    long long dx = absll((long long)b.x - a.x), dy = absll((long long)b.y - a.y);
    return sat(dx > dy ? dx : dy);
}

// Unlike calcDistanceTo, this gives 0 for a point exactly on the right or bottom edge.
int DistMPntRect(coord_hv p, const rect_hv& r) {
    long long gx = 0, gy = 0;
    if (p.x < r.left) gx = (long long)r.left - p.x;
    else if (p.x > r.right) gx = (long long)p.x - r.right;
    if (p.y < r.top) gy = (long long)r.top - p.y;
    else if (p.y > r.bottom) gy = (long long)p.y - r.bottom;
    return sat(gx > gy ? gx : gy);
}

int DistCPntLine(coord_hv p, coord_hv a, coord_hv b) {
    long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
    ASSERT_hv(dx != 0 || dy != 0);
    long long px = (long long)p.x - a.x, py = (long long)p.y - a.y;
    // Differences of ints can reach 2^32, so their product takes 128 bits.
    __int128 r = absll(dy) < absll(dx) ? (__int128)py - (__int128)dy * px / dx
                                       : (__int128)px - (__int128)dx * py / dy;
    if (r < 0) r = -r;
    return r > INT_MAX ? INT_MAX : (int)r;
}

int DistCPntLineSeg(coord_hv p, coord_hv a, coord_hv b) {
    rect_hv box;
    box.setFromCorners(a, b);
    coord_hv q = ClippedByRect(p, box);
    long long d = (long long)DistanceC(p, q);
    // Equal end points give no line and would trip the assertion in DistCPntLine; the distance to
    // the single point is then already complete. For p (12,5) and (0,0)-(10,4), q is (10,4), so d
    // is 2 + 1 and the line adds 0.
    if (!(a == b)) d += DistCPntLine(q, a, b);
    return sat(d);
}

bool PntNearCLineSeg(coord_hv p, coord_hv a, coord_hv b, int tol) {
    long long lox = a.x < b.x ? a.x : b.x, hix = a.x < b.x ? b.x : a.x;
    long long loy = a.y < b.y ? a.y : b.y, hiy = a.y < b.y ? b.y : a.y;
    // Cheap rejection: a point more than tol beyond the box on one axis already has a city-block
    // distance above tol. The bounds are 64-bit so that adding tol cannot wrap.
    if (p.x < lox - tol || p.x > hix + tol) return false;
    if (p.y < loy - tol || p.y > hiy + tol) return false;
    if (a == b) return DistanceC(p, a) <= tol;
    return DistCPntLineSeg(p, a, b) <= tol;
}

// ---- Changing points and vectors ----

void ClipWithinRect(coord_hv& p, const rect_hv& r) {
    p.x = (int)clampll(p.x, r.left, (long long)r.right - 1);
    p.y = (int)clampll(p.y, r.top, (long long)r.bottom - 1);
}

void ClipByRect(coord_hv& p, const rect_hv& r) {
    p.x = (int)clampll(p.x, r.left, r.right);
    p.y = (int)clampll(p.y, r.top, r.bottom);
}

coord_hv ClippedByRect(coord_hv p, const rect_hv& r) {
    ClipByRect(p, r);
    return p;
}

coord_hv movec(coord_hv& p, coord_hv d, const rect_hv& r) {
    coord_hv old = p;
    p.x = (int)clampll((long long)p.x + d.x, r.left, r.right);
    p.y = (int)clampll((long long)p.y + d.y, r.top, r.bottom);
    // The displacement is taken after clamping: x = 8 moved by 5 against right = 10 reports 2. A
    // point that starts outside is pulled in and reports that move even for a zero d.
    return coord_hv(sat((long long)p.x - old.x), sat((long long)p.y - old.y));
}

static int multdiv1(int a, int b, int c) {
    ASSERT_hv(c != 0);
    long long prod = (long long)a * b;
    long long half = absll(c / 2);
    // Half the divisor is added in the direction of the product's sign, because the division
    // truncates toward zero. For 7 * 1 / 2 this gives (7 + 1) / 2 = 4, and for -7 it gives -4.
    prod += prod >= 0 ? half : -half;
    return sat(prod / c);
}

coord_hv multdivc(coord_hv a, coord_hv b, coord_hv c) {
    return coord_hv(multdiv1(a.x, b.x, c.x), multdiv1(a.y, b.y, c.y));
}

coordf ChangeVectorLength(coordf v, float length) {
    float len = GetVectorLength(v);
    // A zero vector has no direction to keep, so callers must exclude it.
    ASSERT_hv(len != 0);
    float k = length / len;
    return coordf(v.x * k, v.y * k);
}

coord_hv ChangeVectorLengthApprox(coord_hv v, unsigned length) {
    long long ax = absll(v.x), ay = absll(v.y);
    long long M = ax > ay ? ax : ay, m = ax > ay ? ay : ax;
    // When the smaller component is under about a quarter of the larger, the larger alone serves
    // as the length; otherwise it is M + m/2 - M/8. For (30,40) that is 40 + 15 - 5 = 50, so
    // length 100 gives (60,80).
    long long est = (M >> 2) > m ? M : M + (m >> 1) - (M >> 3);
    ASSERT_hv(est != 0);
    // The cast to signed 64 bits must come before the multiplication, or a negative component
    // would be converted to unsigned.
    return coord_hv(sat((long long)length * v.x / est), sat((long long)length * v.y / est));
}

// ---- rect_hv ----

coord_hv rect_hv::moveToTryFit(const rect_hv& b) {
    long long dx = 0, dy = 0;
    if (right > b.right) dx = (long long)b.right - right;
    // Tested after the right edge and against the already shifted left, so the left edge wins. For
    // 5..25 in 0..10, dx is first -15, which would put left at -10, and then becomes -5, giving
    // 0..20.
    if ((long long)left + dx < b.left) dx = (long long)b.left - left;
    if (bottom > b.bottom) dy = (long long)b.bottom - bottom;
    if ((long long)top + dy < b.top) dy = (long long)b.top - top;
    left = sat(left + dx);
    right = sat(right + dx);
    top = sat(top + dy);
    bottom = sat(bottom + dy);
    return coord_hv(sat(dx), sat(dy));
}

void rect_hv::moveAndSizeToFit(const rect_hv& b) {
    // After this call left and top are not before the bounds, so only the far edges can still
    // stick out.
    moveToTryFit(b);
    if (right > b.right) right = b.right;
    if (bottom > b.bottom) bottom = b.bottom;
}

coord_hv rect_hv::calcLimitedShiftToKeepInBounds(coord_hv shift, const rect_hv& b) const {
    long long sx = shift.x, sy = shift.y;
    // Only the edge facing the direction of travel is checked, and a zero shift stays zero. With
    // left = 3 and b.left = 0, a shift of -10 becomes -3.
    if (sx < 0) { long long lim = (long long)b.left - left; if (sx < lim) sx = lim; }
    else if (sx > 0) { long long lim = (long long)b.right - right; if (sx > lim) sx = lim; }
    if (sy < 0) { long long lim = (long long)b.top - top; if (sy < lim) sy = lim; }
    else if (sy > 0) { long long lim = (long long)b.bottom - bottom; if (sy > lim) sy = lim; }
    return coord_hv(sat(sx), sat(sy));
}

// Empty rectangles get no special treatment: including (0,0,0,0) stretches the result to the
// origin.
void rect_hv::expandToInclude(const rect_hv& o) {
    if (o.left < left) left = o.left;
    if (o.top < top) top = o.top;
    if (o.right > right) right = o.right;
    if (o.bottom > bottom) bottom = o.bottom;
}

void rect_hv::expandToInclude(coord_hv p) {
    if (p.x < left) left = p.x;
    if (p.y < top) top = p.y;
    if (p.x > right) right = p.x;
    if (p.y > bottom) bottom = p.y;
}

// Grows one axis: the low edge not below 0, the high edge not above 16383;
// when the edges cross (a negative amount) both meet at their average.
static void expandAxisSafe(int& lo, int& hi, int amount) {
    long long l = (long long)lo - amount, h = (long long)hi + amount;
    if (l < 0) l = 0;
    if (h > MaxDrawCoord_hv) h = MaxDrawCoord_hv;
    // Shrinking 10..14 by 5 gives 15 and 9, which meet at 12.
    if (h < l) l = h = (l + h) / 2;
    lo = sat(l);
    hi = sat(h);
}

void rect_hv::expandBySafe(coord_hv amounts) {
    expandAxisSafe(left, right, amounts.x);
    expandAxisSafe(top, bottom, amounts.y);
}

rect_hv rect_hv::getIntersection(const rect_hv& o) const {
    rect_hv r(left > o.left ? left : o.left, top > o.top ? top : o.top,
              right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
    // Disjoint spans such as 0..5 and 8..10 give 8..5, which collapses to the empty 8..8.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void rect_hv::intersectWith(const rect_hv& o) { *this = getIntersection(o); }

bool rect_hv::overlaps(const rect_hv& o) const {
    return o.left < right && left < o.right && o.top < bottom && top < o.bottom;
}

bool rect_hv::isSubsetOf(const rect_hv& o) const {
    return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom;
}

// The result is signed, negative to the left or above. Right and bottom count as outside: with
// right = 10, x = 9 gives 0 and x = 10 gives 1.
coord_hv rect_hv::calcDistanceTo(coord_hv p) const {
    long long dx = p.x < left ? (long long)p.x - left : p.x < right ? 0 : (long long)p.x - right + 1;
    long long dy = p.y < top ? (long long)p.y - top : p.y < bottom ? 0 : (long long)p.y - bottom + 1;
    return coord_hv(sat(dx), sat(dy));
}

void rect_hv::setFromCorners(coord_hv a, coord_hv b) {
    left = a.x < b.x ? a.x : b.x;
    right = a.x < b.x ? b.x : a.x;
    top = a.y < b.y ? a.y : b.y;
    bottom = a.y < b.y ? b.y : a.y;
}

void rect_hv::setToJustEnclose(coord_hv a, coord_hv b) {
    setFromCorners(a, b);
    // The extra one keeps the larger corner inside when right is exclusive, so two equal points
    // give a 1 by 1 rectangle.
    right = sat((long long)right + 1);
    bottom = sat((long long)bottom + 1);
}

void rect_hv::setFromCenterSize(coord_hv c, coord_hv s) {
    left = sat((long long)c.x - s.x / 2);
    // Derived from left rather than from the centre, so an odd size is kept exactly: centre 10 and
    // size 5 give 8..13.
    right = sat((long long)left + s.x);
    top = sat((long long)c.y - s.y / 2);
    bottom = sat((long long)top + s.y);
}
