// Two-dimensional geometry of the drawing plane.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/errors.h"
#include "foundation/geometry.h"

namespace {

using C = coord_hv;
using R = rect_hv;

TEST(Geometry, Distances) {
    // DistanceC adds the two axis distances, 3 + 4, DistanceM takes the larger, and DistanceE is
    // the straight-line length.
    EXPECT_EQ(DistanceC(C(0, 0), C(3, -4)), 7);
    EXPECT_EQ(DistanceM(C(0, 0), C(3, -4)), 4);
    EXPECT_DOUBLE_EQ(DistanceE(C(0, 0), C(3, -4)), 5);
    EXPECT_DOUBLE_EQ(DistanceE(dcoord_hv(1, 1), dcoord_hv(4, 5)), 5);
    EXPECT_DOUBLE_EQ(GetVectorLength(dcoord_hv(6, 8)), 10);
    EXPECT_FLOAT_EQ(GetVectorLength(coordf(3, 4)), 5);
    // Extreme coordinates saturate instead of wrapping.
    EXPECT_EQ(DistanceC(C(INT_MIN, 0), C(INT_MAX, 0)), INT_MAX);

    const R r(0, 0, 10, 10);
    EXPECT_EQ(DistMPntRect(C(5, 5), r), 0);
    EXPECT_EQ(DistMPntRect(C(10, 10), r), 0);  // right and bottom edges belong to it here
    // The larger of the two axis gaps counts: 3 to the right and 2 above give 3.
    EXPECT_EQ(DistMPntRect(C(13, -2), r), 3);
    EXPECT_EQ(DistMPntRect(C(-1, 20), r), 10);
}

TEST(Geometry, PointToLine) {
    // Mostly horizontal line: the vertical distance.
    EXPECT_EQ(DistCPntLine(C(5, 6), C(0, 0), C(10, 0)), 6);
    EXPECT_EQ(DistCPntLine(C(4, 5), C(0, 0), C(10, 5)), 3);   // line y = x / 2 at x = 4 is 2
    // Mostly vertical line: the horizontal distance.
    EXPECT_EQ(DistCPntLine(C(7, 50), C(0, 0), C(0, 100)), 7);
    // Two equal points give a line no direction, so this throws. The segment form below accepts
    // them and measures to the point.
    EXPECT_THROW(DistCPntLine(C(1, 1), C(2, 2), C(2, 2)), rept_hv*);

    // Beyond the segment's end the box distance adds on.
    EXPECT_EQ(DistCPntLineSeg(C(15, 2), C(0, 0), C(10, 0)), 7);
    EXPECT_EQ(DistCPntLineSeg(C(3, 3), C(3, 3), C(3, 3)), 0);
    EXPECT_EQ(DistCPntLineSeg(C(0, 10), C(0, 0), C(10, 10)), 10);

    EXPECT_FALSE(PntNearCLineSeg(C(5, 6), C(0, 0), C(10, 0), 5));
    // The limit itself still counts as near.
    EXPECT_TRUE(PntNearCLineSeg(C(5, 6), C(0, 0), C(10, 0), 6));
    EXPECT_FALSE(PntNearCLineSeg(C(17, 0), C(0, 0), C(10, 0), 6));
    EXPECT_TRUE(PntNearCLineSeg(C(4, 4), C(2, 2), C(2, 2), 4));
    EXPECT_FALSE(PntNearCLineSeg(C(4, 5), C(2, 2), C(2, 2), 4));
}

TEST(Geometry, ClampingAndMoving) {
    C p(10, 10);
    // ClipWithinRect treats the right and bottom edges as outside and stops at 9, while ClipByRect
    // allows the edge itself.
    ClipWithinRect(p, R(0, 0, 10, 10));
    EXPECT_EQ(p, C(9, 9));
    C q(10, 10);
    ClipByRect(q, R(0, 0, 10, 10));
    EXPECT_EQ(q, C(10, 10));
    EXPECT_EQ(ClippedByRect(C(-5, 30), R(0, 0, 10, 10)), C(0, 10));

    C m(8, 1);
    // The return value is the move really made: (8, 1) would go to (13, -2), is held at (10, 0),
    // and so moved by (2, -1).
    EXPECT_EQ(movec(m, C(5, -3), R(0, 0, 10, 10)), C(2, -1));
    EXPECT_EQ(m, C(10, 0));

    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(multdivc(C(5, -5), C(1, 1), C(2, 2)), C(3, -3));
    EXPECT_EQ(multdivc(C(7, 100000), C(3, 100000), C(4, 3)), C(5, INT_MAX));  // 3333333333 saturates
    EXPECT_THROW(multdivc(C(1, 1), C(1, 1), C(0, 1)), rept_hv*);

    EXPECT_EQ(ChangeVectorLengthApprox(C(100, 0), 50), C(50, 0));
    // The approximate length makes the result slightly long: the true length 141 would give 35.
    EXPECT_EQ(ChangeVectorLengthApprox(C(100, 100), 50), C(36, 36));   // estimate 138
    EXPECT_EQ(ChangeVectorLengthApprox(C(-100, 10), 50), C(-50, 5));   // M / 4 > m: estimate M
    coordf f = ChangeVectorLength(coordf(3, 4), 10);
    EXPECT_FLOAT_EQ(f.x, 6);
    EXPECT_FLOAT_EQ(f.y, 8);
    EXPECT_THROW(ChangeVectorLength(coordf(0, 0), 1), rept_hv*);
}

TEST(Geometry, RectangleFitting) {
    R r(10, 0, 30, 5);
    // The rectangle keeps its size and the shift applied is returned. Only moveAndSizeToFit cuts
    // the width, from 20 to 15.
    EXPECT_EQ(r.moveToTryFit(R(0, 0, 15, 100)), C(-10, 0));
    EXPECT_EQ(r, R(0, 0, 20, 5));  // too wide: flush with the left of the bounds
    R s(-5, 90, 5, 110);
    EXPECT_EQ(s.moveToTryFit(R(0, 0, 100, 100)), C(5, -10));
    EXPECT_EQ(s, R(0, 80, 10, 100));
    R t(10, 0, 30, 5);
    t.moveAndSizeToFit(R(0, 0, 15, 100));
    EXPECT_EQ(t, R(0, 0, 15, 5));

    const R box(10, 10, 20, 20);
    // Each axis is limited separately: there is room for 10 to the left, and the move of 50 down
    // fits whole.
    EXPECT_EQ(box.calcLimitedShiftToKeepInBounds(C(-50, 50), R(0, 0, 25, 100)), C(-10, 50));
    EXPECT_EQ(box.calcLimitedShiftToKeepInBounds(C(50, -50), R(0, 0, 25, 100)), C(5, -10));

    R e(5, 5, 20, 10);
    e.expandBySafe(C(10, 0));
    EXPECT_EQ(e, R(0, 5, 30, 10));
    R nearEdge(100, 0, 16380, 10);
    nearEdge.expandBySafe(C(10, 0));
    EXPECT_EQ(nearEdge.right, 16383);
    R shrink(10, 10, 20, 20);
    // The left edge would go to 18 and the right to 12, so both land on 15.
    shrink.expandBySafe(C(-8, 0));  // edges cross: both meet at the middle
    EXPECT_EQ(shrink.left, 15);
    EXPECT_EQ(shrink.right, 15);
}

TEST(Geometry, RectangleSetOperations) {
    const R a(0, 0, 10, 10), b(10, 0, 20, 10), c(5, 5, 15, 15);
    // The right edge is exclusive, so rectangles that share just an edge don't overlap, and their
    // intersection has zero width.
    EXPECT_FALSE(a.overlaps(b));
    EXPECT_TRUE(a.overlaps(c));
    EXPECT_EQ(a.getIntersection(b), R(10, 0, 10, 10));
    EXPECT_EQ(a.getIntersection(c), R(5, 5, 10, 10));
    EXPECT_EQ(a.getIntersection(R(50, 50, 60, 60)), R(50, 50, 50, 50));  // empty, never inverted
    R i = a;
    i.intersectWith(c);
    EXPECT_EQ(i, R(5, 5, 10, 10));
    EXPECT_TRUE(R(5, 5, 10, 10).isSubsetOf(a));
    EXPECT_FALSE(c.isSubsetOf(a));

    R u = a;
    u.expandToInclude(c);
    EXPECT_EQ(u, R(0, 0, 15, 15));
    // The edge moves to the point's own coordinate, not one past it as in setToJustEnclose.
    u.expandToInclude(C(-3, 40));
    EXPECT_EQ(u, R(-3, 0, 15, 40));

    EXPECT_EQ(a.calcDistanceTo(C(-4, 5)), C(-4, 0));
    // The distance is signed and counts from the last cell inside, 9, so 10 is already 1 away.
    // DistMPntRect gives 0 there.
    EXPECT_EQ(a.calcDistanceTo(C(10, 12)), C(1, 3));

    R j;
    j.setToJustEnclose(C(3, 4), C(1, 2));
    EXPECT_EQ(j, R(1, 2, 4, 5));
    j.setFromCorners(C(3, 4), C(1, 2));
    EXPECT_EQ(j, R(1, 2, 3, 4));
    // Half the size is rounded down for the left edge, 10 - 2 = 8, and the full size is added for
    // the right, 13.
    j.setFromCenterSize(C(10, 10), C(5, 4));
    EXPECT_EQ(j, R(8, 8, 13, 12));

    EXPECT_EQ(zerorect_hv, R(0, 0, 0, 0));
    EXPECT_EQ(MaxDimnRect_hv, R(0, 0, 16383, 16383));
}

}  // namespace
