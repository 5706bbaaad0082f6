/*
 * Lays out the dimension line in the dimension frame: decides whether text and arrows go between
 * the two end points or outside them, moves the text point to suit, computes where the line pieces
 * stop and emits the pieces with their arrows or ticks. Decisions are passed on through DimWork,
 * where textSide and arrowSide are 1 for inside and -1 for outside, and through one shared text
 * point. The fit decision has to come first, because the text offset, the line ends and the
 * drawing all depend on it. The drawing step also expects the ends computed under the same flag,
 * since the flag swaps the arrow and suppression settings of A and B.
 */
#include "commands/dimensions/dim_layout.h"

#include <algorithm>
#include <cmath>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_angular.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_vars.h"
#include "editing/current_entity.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace dim_layout_detail {

// The text point in frame coordinates, shared by all the steps below; it holds its value between
// calls, so it must be set for the current dimension before the line ends are computed.
Point3 g_text;

// Here s is the arrow size and g the absolute text gap, both already scaled; gap keeps its sign
// and is unscaled. The last four members are 0 or 1 conditions on the sub-type and the user-text
// flag.
struct Vars {
    double scale, s, gap, g, textWidth, clearAlong, clearAcross;
    int fit, textMode, subtype, user, sub01, linearLike;
};

// Takes a snapshot, so a change to the user-text flag, the sides or the text box afterwards needs
// a new call. Fit values above kDimFitLeader are treated as kDimFitLeader.
Vars Read() {
    Vars v{};
    v.scale = DimWork().effectiveScale;
    v.s = DimVarReal(kDimVarArrowSize) * v.scale;
    v.gap = DimVarReal(kDimVarTextGap);
    v.g = std::fabs(v.gap * v.scale);
    v.textWidth = DimPicture().textWidth;
    v.clearAlong = DimPicture().clearAlong;
    v.clearAcross = DimPicture().clearAcross;
    v.fit = std::min(DimVarByte(kDimVarFit), kDimFitLeader);
    v.textMode = DimVarByte(kDimVarTextMode);
    v.subtype = DimSubtype() & 0x0F;
    v.user = (EntityRecord().DimensionFlags & kDimFlagUserText) != 0;
    v.sub01 = v.subtype == kDimRotated || v.subtype == kDimAligned;
    v.linearLike = v.sub01 || v.subtype == kDimAngular2Line || v.subtype == kDimAngular3Point;
    return v;
}

// The arrow ends at A and at B by the flag.
int EndAtA(int flag) {
    return flag ? 0 : 1;
}
int EndAtB(int flag) {
    return flag ? 1 : 0;
}
// The suppress flags of A's and B's sides.
int SuppressA(int flag) {
    return DimVarByte(flag ? kDimVarLineHide2 : kDimVarLineHide1) != 0;
}
int SuppressB(int flag) {
    return DimVarByte(flag ? kDimVarLineHide1 : kDimVarLineHide2) != 0;
}

// Sets (text side, arrow side), or runs the forced-inside placement for a linear dimension.
void Place(int text, int arrows, int arg, double a, double b) {
    // With text forced inside on a rotated or aligned dimension, the requested sides are dropped
    // and only arg matters: it tells whether the arrows may still be tried inside.
    const Vars v = Read();
    if (DimVarByte(kDimVarTextInside) && v.sub01) {
        DimForcedInside(arg, a, b);
        return;
    }
    DimWork().textSide = static_cast<std::int16_t>(text);
    DimWork().arrowSide = static_cast<std::int16_t>(arrows);
}

// The text fits between the arrows with the gap as clearance at both ends.
bool TextFitsBetweenArrows(const Point3& a, const Point3& b, double sA, double sB, double g) {
    return DimPicture().textWidth + 2.0 * g + sA + sB <= std::fabs(b.x - a.x);
}

// The test between the arrows is skipped for a negative gap with both exclusive flags clear.
bool SplitTestSkipped() {
    return DimVarReal(kDimVarTextGap) < 0.0 && !DimVarByte(kDimVarTolerances) && !DimVarByte(kDimVarLimits);
}

// The ends of the line broken around the text.
void Split(double d, double g, Point3* end1, Point3* end2) {
    // Half the text plus the gap is cleared on each side of the text point: width 6, gap 1 and
    // text at x 10 give ends at 6 and 14 when d is 1, and the reverse when d is -1.
    const double half = DimPicture().textWidth / 2.0 + g;
    end1->x = g_text.x - d * half;
    end2->x = g_text.x + d * half;
}

// The line at the frame's y of A; a line of no length draws nothing.
void Line(double x1, double x2, double y, std::int16_t colour) {
    if (x1 != x2) DimEmitLineXY(x1, y, x2, y, colour);
}

}  // namespace dim_layout_detail

using namespace dim_layout_detail;

// Hands out the shared point itself, so a write through the reference moves the text for every
// later step.
Point3& DimLayoutTextPoint() {
    return g_text;
}

// ---- Fit ----

int DimFitTest(int which, double a, double b) {
    // which selects what must fit: 1 text and arrows together, 0 the text alone, anything else the
    // arrows alone. An exact fit counts as fitting. With room 10, arrows of 2 and 2 and a box of
    // 7, test 1 fails (11) while the other two pass.
    const double room = std::fabs(b - a);
    const int subtype = DimSubtype() & 0x0F;
    const double arrows = DimArrowSize(1, subtype) + DimArrowSize(0, subtype);
    const double text = DimPicture().boxLength;
    switch (which) {
        case 1:
            return text + arrows <= room ? 1 : 0;
        case 0:
            return text <= room ? 1 : 0;
        default:
            return arrows <= room ? 1 : 0;
    }
}

void DimForcedInside(int arg, double a, double b) {
    DimWork().textSide = 1;
    DimWork().arrowSide = static_cast<std::int16_t>(arg == 1 && DimFitTest(1, a, b) ? 1 : -1);
}

// Both sides start as inside, so returning without a placement means everything fits. The order of
// the tests matters, because a later Place overwrites an earlier one.
void DimFitDecide(const Point3& text, double a, double b) {
    DimWorkState& w = DimWork();
    w.textSide = 1;
    w.arrowSide = 1;
    const Vars v = Read();
    const bool leaderLinear = v.fit == kDimFitLeader && v.linearLike;
    if (v.user && !leaderLinear) {
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        // User text exactly on an end point counts as outside. The fallback below writes the sides
        // directly rather than through Place, so forced-inside text does not apply to it.
        if (!(text.x > lo && text.x < hi)) {
            if ((v.fit == kDimFitBest || v.fit == kDimFitLeader) && DimFitTest(2, a, b)) {
                Place(-1, 1, 1, a, b);
            } else {
                w.textSide = -1;
                w.arrowSide = -1;
            }
            return;
        }
    }
    if (DimFitTest(1, a, b)) return;
    // Reached when text and arrows do not fit together but one of them fits alone. With room 10,
    // box 7 and arrows totalling 4, text-first puts the text out and keeps the arrows in, while
    // arrows-first keeps the text in and puts the arrows out.
    if ((DimFitTest(0, a, b) || DimFitTest(2, a, b)) && v.fit != kDimFitTogether) {
        const bool textLeaves = v.fit == kDimFitTextFirst || v.fit == kDimFitBest || leaderLinear;
        if (textLeaves && DimFitTest(2, a, b)) {
            Place(-1, 1, 1, a, b);
        } else if (v.fit != kDimFitArrowsFirst && v.fit != kDimFitBest) {
            Place(-1, -1, 0, a, b);
        }
        // For the best fit this replaces the text-outside choice made just above whenever the text
        // alone fits, so keeping the text inside wins over keeping the arrows inside.
        if (v.fit == kDimFitArrowsFirst || v.fit == kDimFitBest) {
            if (DimFitTest(0, a, b)) {
                Place(1, -1, 1, a, b);
                return;
            }
        }
        if (textLeaves) return;
        Place(-1, -1, 1, a, b);
        return;
    }
    Place(-1, -1, 0, a, b);
}

void DimTextOffset(double* dx, double* dy) {
    const Vars v = Read();
    *dy = 0.0;
    *dx = v.g + v.clearAlong;
    // The extra arrow length is for a horizontal run next to the text, needed only when the line
    // itself is not horizontal; angles near zero or a full turn are therefore left out. It must be
    // added before the rotation, which can also turn the results negative.
    const double angle = DimWork().lineAngle;
    if (DimVarByte(kDimVarOutsideHorizontal) && !DimWork().aboveLine &&
        std::fabs(angle) > kDimLayoutAngleTol && std::fabs(std::fabs(angle) - FullTurn) > kDimLayoutTurnTol)
        *dx += v.s;
    if (DimPicture().textAligned) DimRotateForward(dx, dy);
}

void DimTextShift(double dx, double dy) {
    g_text.x += dx;
    g_text.y += dy;
}

void DimTextDragTo(const Point3& point, const Point3& a, const Point3& b) {
    LegacyEntityRecord& r = EntityRecord();
    r.TextMidpoint = point;
    const double frame = DimPicture().frameAngle;
    // Brings the definition points into the frame. The three calls at the end undo this in reverse
    // order, so an early return in between would leave the record in frame coordinates.
    DimTransformDefPoints(1);
    DimDefPointsRotateBy(frame);
    DimAngleCompute();
    DimDefPointsRotate();
    // Must be set before DimFitDecide, which reads the flag afresh and only then judges the text
    // by its position.
    r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagUserText);
    g_text = point;
    DimRotatePointForward(&g_text);
    DimTextBoxSizes(DimSubtype() & 0x0F);
    DimFitDecide(g_text, a.x, b.x);
    const int subtype = DimSubtype() & 0x0F;
    // Sub-types beyond the linear ones keep their text on the dimension line, so a drag across it
    // is dropped.
    if (subtype > kDimAligned && std::fabs(g_text.y - a.y) >= kDimLayoutDistanceTol) g_text.y = a.y;
    if (DimWork().textSide < 0) {
        double dx = 0.0;
        double dy = 0.0;
        DimTextOffset(&dx, &dy);
        // The text moves further in the direction it already lies from the nearer end: with ends 0
        // and 10, text at 12 and an offset of 3, it goes to 15.
        const bool nearerA = std::fabs(g_text.x - a.x) < std::fabs(g_text.x - b.x);
        const double away = nearerA ? SignOf(g_text.x - a.x) : SignOf(g_text.x - b.x);
        g_text.x += away * std::fabs(dx);
    }
    Point3 back = g_text;
    DimRotatePointBack(&back);
    r.TextMidpoint.x = back.x;
    r.TextMidpoint.y = back.y;
    DimDefPointsUnrotate();
    DimDefPointsRotateBy(-frame);
    DimTransformDefPoints(0);
}

int DimTextSideChoose(double x10, double x15) {
    LegacyEntityRecord& r = EntityRecord();
    // Multiplying both sides of a comparison by this sign makes "beyond" work for either
    // direction: with x10 = 10, x15 = 0 and text at -2, the test becomes 0 < 2, so the text is
    // beyond x15.
    const double v = SignOf(x15 - x10);
    DimWork().textSide = 1;
    const int subtype = DimSubtype() & 0x0F;
    DimTextBoxSizes(subtype);
    DimFitDecide(g_text, x10, x15);
    // The fit test needs a box size before the side is known, so the box is sized for inside text
    // first and again once the text has gone outside.
    if (DimWork().textSide < 0) DimTextBoxSizes(subtype);
    const Vars vars = Read();
    if (vars.user && !(vars.fit == kDimFitLeader && vars.sub01)) {
        double dx = 0.0;
        double dy = 0.0;
        DimTextOffset(&dx, &dy);
        if (DimWork().textSide < 0) {
            if (v * x15 < v * g_text.x) {
                // The line's location follows the user's text, corrected by the offset so that the
                // text keeps its place relative to the line.
                r.P8.y = g_text.y - v * dy;
                return 0;
            }
            if (v * x10 > v * g_text.x) {
                r.P8.y = g_text.y + v * dy;
                return 1;
            }
            return 0;
        }
        r.P8.y = g_text.y;
        return 0;
    }
    return vars.textMode == 1 || vars.textMode == 3 ? 1 : 0;
}

int DimTextSideAndLeader(const Point3& a, const Point3& b) {
    LegacyEntityRecord& r = EntityRecord();
    const double d = SignOf(b.x - a.x);
    const bool user = (r.DimensionFlags & kDimFlagUserText) != 0;
    // A leader length is used once: it is turned into a user text position beyond B (B at 10 and
    // length 5 give 15) and then cleared. The flag set here stays, so the next call takes the
    // user-text path.
    const bool pending = !user && r.LeaderLength != 0.0;
    if (pending) {
        g_text = Point3(b.x + d * r.LeaderLength, b.y, b.z);
        r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagUserText);
    } else if (user) {
        DimTextShift(0.0, 0.0);
    }
    DimWork().textSide = 1;
    const int subtype = DimSubtype() & 0x0F;
    DimTextBoxSizes(subtype);
    DimFitDecide(g_text, a.x, b.x);
    if (DimWork().textSide < 0) DimTextBoxSizes(subtype);
    double dx = 0.0;
    double dy = 0.0;
    DimTextOffset(&dx, &dy);
    if (pending) {
        if (DimWork().textSide < 0) DimTextShift(dx, dy);
        r.LeaderLength = 0.0;
        return 0;
    }
    if (r.DimensionFlags & kDimFlagUserText) {
        if (DimWork().textSide < 0 && DimPicture().textAligned) {
            const double s = SignOf(b.x - a.x);
            if (s * g_text.x > s * b.x) {
                DimTextShift(-s * dx, -s * dy);
            } else {
                DimTextShift(s * dx, s * dy);
            }
            return 0;
        }
        r.P8.y = g_text.y;
        return 0;
    }
    return Read().textMode == 1 ? 1 : 0;
}

// ---- Line ends ----

void DimComputeLineEnds(Point3* end1, const Point3& a, const Point3& b, Point3* end2, int flag) {
    // Both ends start on A and B at A's height; the rules below then move them. Equal x values for
    // the two ends mean an unbroken line to the drawing step.
    const Vars v = Read();
    const DimWorkState& w = DimWork();
    const double d = SignOf(b.x - a.x);
    const double sA = DimArrowSize(EndAtA(flag), v.subtype);
    const double sB = DimArrowSize(EndAtB(flag), v.subtype);
    *end1 = Point3(a.x, a.y, a.z);
    *end2 = Point3(b.x, a.y, a.z);
    if (w.arrowSide < 0) {
        end2->x = b.x + d * v.s * kDimOutwardK1;
        end1->x = a.x + d * sA * kDimOutwardK2;
    }
    const bool textRule = w.textSide < 0 && !(v.fit == kDimFitLeader && v.sub01) &&
                          !(v.sub01 && (v.textMode == 3 || v.textMode == 4) && !v.user);
    if (textRule) {
        double dx = 0.0;
        double dy = 0.0;
        DimTextOffset(&dx, &dy);
        // When the text lies on the other side of the line from where the rotated offset points,
        // the offset is reversed to match.
        if (v.subtype > kDimAligned && std::fabs(g_text.y - b.y) >= kDimLayoutDistanceTol &&
            SignOf(g_text.y - b.y) != SignOf(d * dy))
            dx = -dx;
        // The absolute distance keeps the end at or beyond B in the line's direction: B at 10,
        // text at 15 and dx 3 give 12. Text above the line then also needs the line under it, so
        // gap 1 and width 4 extend that to 17.
        end2->x = b.x + d * std::fabs(g_text.x - d * dx - b.x);
        if (w.aboveLine && (!DimVarByte(kDimVarOutsideHorizontal) ||
                            NormalizeAngle(w.lineAngle + kDimLayoutAngleShift) < kDimLayoutAngleLimit))
            end2->x += d * (v.g + v.textWidth);
        return;
    }
    if (w.arrowSide > 0 && w.textSide > 0 && !w.aboveLine && DimPicture().boxLength != 0.0) {
        if (v.sub01 && (v.textMode == 3 || v.textMode == 4) && !v.user) {
            end1->x = end2->x = (a.x + b.x) / 2.0;
            return;
        }
        if (SplitTestSkipped() || TextFitsBetweenArrows(a, b, sA, sB, v.g)) {
            Split(d, v.g, end1, end2);
        } else {
            end1->x = end2->x = (a.x + b.x) / 2.0;
        }
        return;
    }
    const int supA = SuppressA(flag);
    const int supB = SuppressB(flag);
    // With one half suppressed, the remaining half runs past the text and stops a clearance beyond
    // it: text at 10, gap 1 and clearance 3 with A suppressed end B's piece at 6 when d is 1.
    if (supA != supB) {
        if (supA) {
            end2->x = g_text.x - (v.g + v.clearAlong) * d;
        } else {
            end1->x = g_text.x + (v.g + v.clearAlong) * d;
        }
    }
}

// ---- Drawing the line ----

void DimBuildLineWithArrows(const Point3& end1In, const Point3& aIn, const Point3& bIn, const Point3& end2In,
                            int flag) {
    // Copies: the points may be fields of the record the pieces take over.
    const Point3 end1 = end1In;
    const Point3 a = aIn;
    const Point3 b = bIn;
    const Point3 end2 = end2In;
    const Vars v = Read();
    const DimWorkState& w = DimWork();
    double r = SignOf(b.x - a.x);
    // Coinciding points give no direction, so it is taken from the computed ends.
    if (a.x == b.x) r = SignOf(end2.x - end1.x);
    const int side = w.arrowSide;
    // Signed distance from each point to where its line piece starts, leaving room for the arrow.
    // With A at 0, B at 20 and size 2, inside arrows give a line from 2 to 18; outside arrows
    // start A's piece at -2.
    double pA = side * v.s * r;
    double pB = pA;
    const double sA = DimArrowSize(EndAtA(flag), v.subtype);
    const double sB = DimArrowSize(EndAtB(flag), v.subtype);
    const double tick = DimVarReal(kDimVarTickSize);
    const double beyond = DimVarReal(kDimVarLineBeyond);
    const bool bothIn = w.arrowSide > 0 && w.textSide > 0;
    // Ticks and arrows of no size need no room, so the line goes up to the point or, with both
    // sides inside, past it: a run-on of 1 turns 0 to 20 into -1 to 21.
    const double runOn = beyond != 0.0 && bothIn ? -(r * beyond * v.scale) : 0.0;
    if (tick != 0.0 || sB == 0.0) pB = runOn;
    if (tick != 0.0 || sA == 0.0) pA = runOn;
    const bool radius = v.subtype == kDimRadius;
    const bool diameter = v.subtype == kDimDiameter;
    // The end of a radius dimension that gets no arrow or tick must not leave room for one either.
    if (radius) {
        if (flag) {
            pB = 0.0;
        } else {
            pA = 0.0;
        }
    }
    const int supA = SuppressA(flag);
    const int supB = SuppressB(flag);
    const std::int16_t colour = DimVarColour(kDimVarLineColour);
    const double y = a.y;
    const bool innerLine = DimVarByte(kDimVarLineInside) != 0;
    const bool diameterOut = diameter && w.textSide < 0 && side < 0 && !innerLine;

    // The line pieces.
    if (side > 0 && !supA && !supB && !(bothIn && !w.aboveLine && end1.x != end2.x)) {
        Line(a.x + pA, b.x - pB, y, colour);
    } else {
        if (!supA && !(radius && side < 0 && !flag) && !diameterOut) Line(a.x + pA, end1.x, y, colour);
        if (!supB && !(radius && side < 0 && flag)) Line(b.x - pB, end2.x, y, colour);
    }

    // The text beyond the line, or the leader of fit mode 4.
    const bool excepted = v.fit == kDimFitLeader && v.sub01 &&
                          (v.user || (w.textSide < 0 && v.textMode != 3 && v.textMode != 4));
    if (!excepted) {
        const bool textOut = w.textSide < 0 && !(v.sub01 && (v.textMode == 3 || v.textMode == 4) && !v.user);
        if (textOut) {
            // The undivided line drawn above stops at B, so with inside arrows it still has to be
            // carried on to the outside text.
            if (side > 0) Line(b.x, end2.x, y, colour);
            if (DimVarByte(kDimVarOutsideHorizontal) && w.lineAngle != 0.0) {
                const double u = w.aboveLine ? v.g + v.textWidth : v.s;
                double vx = u * r;
                double vy = 0.0;
                // Rotating the vector into the frame makes this last run horizontal in the drawing
                // although the frame follows the line.
                DimRotateForward(&vx, &vy);
                if (v.subtype > kDimAligned && SignOf(g_text.y - b.y) != SignOf(vy) && vy != 0.0) {
                    vx = -vx;
                    vy = -vy;
                }
                DimEmitLineXY(end2.x, a.y, end2.x + vx, a.y + vy, colour);
            }
        }
    } else {
        const double midX = (a.x + b.x) / 2.0;
        double toX = g_text.x;
        double toY = g_text.y;
        if (!v.user) {
            // The leader must clear both the arrow size and the raised text: gap 1, size 2, no
            // raise and clearance 3 give 1 + max(2, 4) = 5.
            const double l =
                v.g + std::max(v.s, v.g + DimVarReal(kDimVarTextRaise) * v.scale + v.clearAcross);
            const LegacyEntityRecord& rec = EntityRecord();
            toX = midX + l * kDimLeaderK4;
            toY = a.y + SignOf(rec.P8.y - rec.P6.y) * l;
        }
        DimEmitLineXY(midX, a.y, toX, toY, colour);
    }

    // The line between the arrows when they are outside.
    if (side < 0 && (innerLine || excepted)) {
        Point3 e1 = end1;
        Point3 e2 = end2;
        if (w.textSide > 0 && !w.aboveLine && DimPicture().boxLength != 0.0 &&
            (SplitTestSkipped() || TextFitsBetweenArrows(a, b, sA, sB, v.g))) {
            // Outside arrows leave the stretch between A and B undrawn so far; text standing in it
            // breaks it by the same test DimComputeLineEnds uses for inside arrows.
            Split(r, v.g, &e1, &e2);
            Line(a.x, e1.x, y, colour);
            Line(b.x, e2.x, y, colour);
        } else {
            Line(a.x, b.x, y, colour);
        }
    }

    // The ends.
    if (side == 0) return;
    // A tick size other than 0 replaces the arrows at both ends, with a diagonal stroke centred on
    // the point.
    if (tick != 0.0) {
        const double t = tick * v.scale;
        if (!(radius && flag) && !supB) DimEmitLineXY(b.x - t, b.y - t, b.x + t, b.y + t, colour);
        if (!(radius && !flag) && !supA) DimEmitLineXY(a.x - t, a.y - t, a.x + t, a.y + t, colour);
        return;
    }
    const double half = v.s * kDimHalfWidthK3;
    // The arrow gets the same signed distance the line piece started from, so the two meet; B's is
    // negated because its offset was subtracted.
    if (!supA && !(radius && !flag) && !diameterOut) DimArrowAtEnd(a, pA, half, side * r, 1);
    if (!supB && !(radius && flag)) DimArrowAtEnd(b, -pB, half, side * r, 0);
}

}  // namespace drafter
