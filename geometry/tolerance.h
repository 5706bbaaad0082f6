// The turn constants and the named tolerances of the geometry library.
//
// Every comparison of doubles in the geometry library goes through one of these constants, and which
// operation uses which is part of that operation's behaviour. Modules with tolerances of their own (plane
// geometry, the profile engine, the coincidence test, the solid-modelling helpers) keep them beside their
// code.
#pragma once

namespace drafter {

// --- Turns (radians) ---------------------------------------------------------------------------------

// 2 pi: one full turn; the period of NormalizeAngle and of the sine reduction.
constexpr double FullTurn = 6.283185307179586476925286766559;
// pi: half a turn.
constexpr double HalfTurn = 3.141592653589793238462643383280;
// pi / 2: a quarter turn.
constexpr double QuarterTurn = 1.570796326794896619231321691640;

// --- Scalar functions ----------------------------------------------------------------------------------

// 2^31: below this magnitude TruncateReal converts through a 32-bit integer directly.
constexpr double TruncateLimit = 2147483648.0;
// 2^31: the unit in which TruncateReal splits larger magnitudes (a power of two, so the split is exact).
constexpr double TruncateSplit = 2147483648.0;
// 1e-300: the divisor Tangent uses when the cosine is exactly zero, so the result stays finite
// (1 / 1e-300 = 1e300).
constexpr double TinyCosine = 1e-300;
// 1e10: NearlyEqualRel accepts a and b when |(a + b) / (a - b)| exceeds this, that is when they differ by
// less than about 2e-10 of their magnitude.
constexpr double RelativeFactor = 1e10;

// --- Geometric tolerances ------------------------------------------------------------------------------

// 1e-10: the global tolerance of the point and vector classes: default of every Near and Differs test,
// the shortness guard of Vector3Perpendicular, the vertical test of Vector2Angle, and the parallel tests
// of lines, planes and circles.
constexpr double GeomTolerance = 1e-10;
// 1e-10: compared with squared lengths (a length of 1e-5): Normalize refuses shorter vectors,
// PointsCoincideRel and SameNormalFrame use it as the squared-distance (or relative squared-distance)
// limit.
constexpr double TolSquaredLength = 1e-10;
// 1e-10: per-coordinate differences (PointsEqualTol, strict) and differences of squared lengths (the
// length tests of TransformAnalyse).
constexpr double TolCoordinate = 1e-10;
// 1e-10: lengths and dot products: the null-normal test of plane records, the cross-product length of
// PlaneNormalFrom3Points, the parallel test of IntersectLinePlane and the orthogonality tests of
// TransformAnalyse.
constexpr double TolLength = 1e-10;
// 1/64: the arbitrary-axis rule (ExtrusionXAxis, SameNormalFrame): a normal whose x and y components are
// both below this in magnitude takes world Y as its reference axis, any other world Z. The frames of
// stored entities depend on it, so it is one value wherever the rule is applied. Exactly representable.
constexpr double ArbitraryAxisLimit = 1.0 / 64.0;
// 1/64: the perpendicular rule of the vector classes (PerpendicularRaw), the same choice as the
// arbitrary-axis rule without its normalisation.
constexpr double PerpendicularLimit = 1.0 / 64.0;
// 1e-30: the smallest determinant magnitude TransformAnalyse reports; a smaller one (a collapsed
// transform) is reported as +MinDeterminant.
constexpr double MinDeterminant = 1e-30;
// 1e-12: the affine test of Matrix44Inverse (last row (0, 0, 0, 1) within it) and its elimination skip
// (entries within it are left as they are).
constexpr double InverseTolerance = 1e-12;
// 1e-10: the parallel test of PlaneLineIntersection (|normal . direction| at or below it means no
// intersection).
constexpr double PlaneParallelTolerance = 1e-10;

// 1e-10: the minimum segment length: the nearest-point and intersection operations of Segment3 treat a
// shorter segment as its start point.
constexpr double MinSegmentLength = 1e-10;

// 1e-10: ArbitraryAxisMatrix44 treats a normal as +Z (and answers the identity) when n.z > 0 and
// n.z * NearPlusZFactor > |n.x| + |n.y|, that is when it tilts by less than about 1e-10 from +Z.
constexpr double NearPlusZFactor = 1e-10;
// 1: the factor RotationMatrixX/Y/Z apply to their angle. Their callers pass radians (they convert their
// own angle units first), so the factor leaves the angle as it is.
constexpr double AngleUnitFactor = 1.0;

// 1e-10: the smallest tolerance EllipseNearestPoint works with (a smaller or zero caller tolerance is
// raised to it, so a point on the curve is still recognised after rounding).
constexpr double EllipseMinTolerance = 1e-10;
// 1e-20: PolynomialReverse lowers the degree past leading coefficients of at most this magnitude.
constexpr double PolynomialTinyCoefficient = 1e-20;
// 1e-12: ConicIntersectLine treats a quadratic coefficient within this fraction of |A| + |B| + |C|
// (times the squared direction length) as zero: the line is parallel to an asymptote or the conic is
// degenerate, and it answers no intersection rather than non-finite points.
constexpr double ConicDegenerateEpsilon = 1e-12;

// --- Plane geometry helpers, solid definitions and the profile engine ----------------------------------

// 1e-10: IntersectLines2 answers no crossing when |a1 b2 - a2 b1| < |a1 a2 + b1 b2| times this.
constexpr double PlaneParallelFactor = 1e-10;
// 1e-12: the same test of IntersectImplicitLines (perpendicular bisectors of CircleFrom3Points).
constexpr double ImplicitLineParallelFactor = 1e-12;
// 1e-20: PlanFootOnSegmentLine treats a segment whose plan length squared is at or below this as
// vertical.
constexpr double PlanFootZeroLength = 1e-20;
// 1e-10: the rise a vertical segment needs for PlanFootOnSegmentLine to answer 1.
constexpr double PlanFootRiseTolerance = 1e-10;
// 1e-12: IntersectLineConic counts a discriminant below this times the larger squared term as a tangency.
constexpr double LineConicTangencyFactor = 1e-12;
// 1e-12: IntersectCirclesHits counts circles whose centre offset is below the larger radius times this
// as concentric.
constexpr double CircleConcentricFactor = 1e-12;
// 1e-10: IntersectCirclesHits counts a discriminant below min(r1, r2) x the largest coordinate x this as
// a touch.
constexpr double CircleTangencyFactor = 1e-10;
// 1e-10 radians: AngleInCurrentArc widens the current arc by this at both ends.
constexpr double CurrentArcAngleTolerance = 1e-10;
// 1e-10 radians: a traced arc piece whose recomputed sweep is smaller is a line piece (entity chains).
constexpr double ChainSweepTolerance = 1e-10;
// 1e-10: WithinSegmentSpan lets a coordinate lie beyond the nearer end by the largest |x| times this.
constexpr double SegmentSpanFactor = 1e-10;
// 1e-10: SegmentDominantAxis answers 1 when the larger extent reaches the largest |coordinate| times this.
constexpr double SegmentDominantFactor = 1e-10;
// 1e-10: BulgeFromRad answers a half circle when r times this exceeds r^2 - h^2.
constexpr double BulgeHalfCircleFactor = 1e-10;
// 1e-10: Classify2DMapping's factor for the z test and the similarity test.
constexpr double MappingClassifyFactor = 1e-10;
// 1e-10: NearestOnCurrentArcSeen sees the arc edge-on when the eye z of its normal is below this.
constexpr double ArcSeenEdgeOnTolerance = 1e-10;
// 1e-12 radians: the Newton iteration of NearestOnCurrentArcSeen stops at a smaller step.
constexpr double ArcSeenNewtonStep = 1e-12;
// 100: the comparison tolerance of the solid definitions is KernelResolution times this.
constexpr double CsgToleranceFactor = 100.0;
// 1.1: each further face of a leaf is built with its size times this (so that the extents of the
// half-space bodies never coincide).
constexpr double CsgFaceScaleFactor = 1.1;
// 1: the size of a new leaf; CsgLeafSize raises it to the extent of what the leaf bounds.
constexpr double CsgLeafDefaultSize = 1.0;
// Profile engine, tolerance set of mode 1: segment and coincidence tests, closure of a wire.
constexpr double ProfileFineTolerance = 1e-10;
constexpr double ProfileFineClosure = 1e-10;
// Profile engine, the default tolerance set.
constexpr double ProfileDefaultTolerance = 1e-8;
constexpr double ProfileDefaultClosure = 1e-8;
// 1: the factor on a height the caller asks for; the height used when it asks for none.
constexpr double ProfileHeightFactor = 1.0;
constexpr double ProfileDefaultHeight = 1.0;
// 1: the factor on the angles of MatrixFromAnglesTranslation (callers pass radians).
constexpr double ProfileAngleFactor = 1.0;
// 1e-6 radians: a revolution cuts a wedge only when its angle lies above this and below a full turn.
constexpr double ProfileWedgeMinimum = 1e-6;

// --- View geometry helpers ----------------------------------------------------------------------------
// None of these is stored in a file; they may be tuned. They are chosen so that an empty drawing still
// gives finite scales and windows.

// 1e20: the magnitude of the empty box: ExtentsSetEmpty puts the minimum corner at this times
// EmptyBoxMinFactor and the maximum corner at this times EmptyBoxMaxFactor in every coordinate.
constexpr double EmptyBoxMagnitude = 1e20;
constexpr double EmptyBoxMinFactor = 1.0;
constexpr double EmptyBoxMaxFactor = -1.0;
// SetupAxisScales: the range an axis takes when the extents along it are one value, and the range it
// takes when neither extents nor limits give one (lo > hi).
constexpr double AxisDefaultLow = 0.0;
constexpr double AxisDefaultHigh = 10.0;
constexpr double AxisFallbackLow = 0.0;
constexpr double AxisFallbackHigh = 10.0;
// SetupAxisScales widens a range whose ends are equal by max(|lo| x this, AxisWidenMinimum) at each end.
constexpr double AxisWidenFactor = 0.1;
constexpr double AxisWidenMinimum = 1.0;
// 1e-2: SetupAxisScales clamps the ends into the empty box's corners times this (+-1e18), so a width is
// never infinite.
constexpr double AxisClampFactor = 1e-2;
// SetupAxisScales: scale = AxisScaleUnits / (width x AxisScaleWidthFactor) (a range maps onto this many
// scroll units), offset = lo + width x AxisOffsetFactor.
constexpr double AxisScaleUnits = 30000.0;
constexpr double AxisScaleWidthFactor = 1.0;
constexpr double AxisOffsetFactor = 0.0;
// 1: the margin factor ViewWindowExtents hands to ViewFitExtents (the fitted window touches the drawing).
constexpr double ViewFitMargin = 1.0;
// ViewWindowExtents: xmin = centre x - width x ViewWindowXFactor, ymin = centre y + height x
// ViewWindowYFactor (the fitted record holds height, centre x, centre y, width).
constexpr double ViewWindowXFactor = 0.5;
constexpr double ViewWindowYFactor = -0.5;
// 1: ScrollThumbPosition widens the fitted range at both ends by the view's margin for the axis x this.
constexpr double ScrollMarginFactor = 1.0;
// 1e-10: ScrollThumbPosition's tolerance: a scrollable length (less the margin) below it leaves the
// position alone, and the view's ends count as inside the range within it.
constexpr double ScrollTolerance = 1e-10;
// The drawing view's scroll bars: one arrow click pans by the view's width (or height) x ScrollLineFraction,
// one page click by x ScrollPageFraction; the pan accumulators rest at ScrollPanRest; a thumb drag's pan
// takes the view centre x ScrollScale on both axes (with 1 it agrees with ScrollThumbPosition, which
// takes the centre as it is).
constexpr double ScrollLineFraction = 0.1;
constexpr double ScrollPageFraction = 0.8;
constexpr double ScrollPanRest = 0.0;
constexpr double ScrollScale = 1.0;
// 1e-10: PointWithinLimits widens the limits on all sides by |width + height| x this.
constexpr double LimitsMarginFactor = 1e-10;
// UpdatePerspectiveParams clamps the lens into [PerspectiveLensMin, PerspectiveLensMax] (millimetres)
// and takes d = e when e and d differ by more than the factor PerspectiveLensMax.
constexpr double PerspectiveLensMin = 1.0;
constexpr double PerspectiveLensMax = 100000.0;
// d = sqrt(a^2 + PerspectiveAspectTerm) x view height x lens x PerspectiveFilmFactor: the view's diagonal
// seen through a lens of a 35 mm camera, whose film diagonal is 43.27 mm.
constexpr double PerspectiveAspectTerm = 1.0;
constexpr double PerspectiveFilmFactor = 1.0 / 43.266615305567875;
// 0.999: the front clip depth without front clipping (e x this), just in front of the eye.
constexpr double PerspectiveFrontClipFactor = 0.999;
// 0.999: ApplyPerspective's default refuses a point whose eye z is not below e x this (at or behind the
// eye).
constexpr double PerspectiveEyeFactor = 0.999;
// 0: the value QuadRecordInit gives all twelve corner coordinates.
constexpr double QuadInitValue = 0.0;

}  // namespace drafter
