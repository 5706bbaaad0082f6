// Segment output into the chained viewports, window clipping and linetype dashes.
#include "commands/display/segment_output.h"

#include "commands/display/capture_polygons.h"

#include "commands/display/face_display.h"

#include <cmath>
#include <map>

#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/legacy_tables.h"
#include "geometry/transform34.h"

namespace drafter {

const double kLinetypeTolerance = 1e-10;
std::int16_t LinetypeDragging = 0;

namespace {

bool Finite(double v) {
    return std::isfinite(v);
}

double Distance(const Point3& a, const Point3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Point3 Offset(const Point3& p, const Vector3& t) {
    return Point3(p.x + t.x, p.y + t.y, p.z + t.z);
}

// The segment (world) into one viewport (the current one). Flattened: every drawn segment passes here, and
// the compiler would otherwise call the inline point transform and window test out of line.
[[gnu::flatten]] void EdgeIntoViewport(Viewport* v, const Point3& from, const Point3& to) {
    Point3 a, b;
    TransformPoint(&a, &from, &v->viewMatrix(), 1);
    TransformPoint(&b, &to, &v->viewMatrix(), 1);
    if ((v->viewMode & kViewModePerspective) &&
        (!ViewportPerspectiveProject(v, &a, &a) || !ViewportPerspectiveProject(v, &b, &b)))
        return;
    // In the hidden and shaded display the segment goes to the capture.
    if (v->viewKind >= kDisplayModeHidden && CaptureVectorCollect(a, b, false)) return;
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (!ClipSegmentToView(&x0, &y0, &x1, &y1)) return;
    int px0, py0, px1, py1;
    static_cast<void>(ViewportEyeToPixel(v, x0, y0, &px0, &py0));
    static_cast<void>(ViewportEyeToPixel(v, x1, y1, &px1, &py1));
    OutputVector(1, px0, py0, px1, py1);
}

std::map<const Viewport*, LinetypeState>& States() {
    static std::map<const Viewport*, LinetypeState> states;
    return states;
}

LinetypeElementDrawFn g_elementDraw = nullptr;
// Set by LinetypePatternStart: the next walk starts the pattern.
bool g_restarted = false;
// Set while LinetypePatternAdvance walks the pattern without drawing.
bool g_advancing = false;

}  // namespace

// Kept out of line: the segment path inlines only ClipSegmentToView's quick test.
[[gnu::noinline]] int ClipSegmentToViewFull(double* x0, double* y0, double* x1, double* y1) {
    if (!Finite(*x0) || !Finite(*y0) || !Finite(*x1) || !Finite(*y1)) return 0;
    const double* w = CurrentViewport->limitWindow;
    // Both ends inside: nothing to clip.
    if (*x0 >= w[0] && *x0 <= w[1] && *y0 >= w[2] && *y0 <= w[3] && *x1 >= w[0] && *x1 <= w[1] &&
        *y1 >= w[2] && *y1 <= w[3])
        return 1;
    // Parametric clip of p0 + t (p1 - p0), t in [0, 1], against the four edges.
    const double dx = *x1 - *x0;
    const double dy = *y1 - *y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - w[0], w[1] - *x0, *y0 - w[2], w[3] - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                ClippedFlag = 1;
                return 0;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) {
                ClippedFlag = 1;
                return 0;
            }
            if (t > t0) t0 = t;
        } else {
            if (t < t0) {
                ClippedFlag = 1;
                return 0;
            }
            if (t < t1) t1 = t;
        }
    }
    const double ax = *x0;
    const double ay = *y0;
    *x0 = ax + t0 * dx;
    *y0 = ay + t0 * dy;
    *x1 = ax + t1 * dx;
    *y1 = ay + t1 * dy;
    return 1;
}

void WorldSegmentToViewports(const Point3* from, const Point3* to) {
    if (!OutputVector) return;
    Viewport* const saved = CurrentViewport;
    const bool thick = EntityDrawState.thicknessFlag != 0;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        if (!thick || v->thinThickness) {
            EdgeIntoViewport(v, *from, *to);
            continue;
        }
        // The extruded face from, to, to + t, from + t through the face output.
        const Point3 face[4] = {*from, *to, Offset(*to, ThicknessVector), Offset(*from, ThicknessVector)};
        ThicknessFaceDraw(face);
    }
    CurrentViewport = saved;
}

// Flattened for the same reason as EdgeIntoViewport: the entity drawing's hook for every plain segment.
[[gnu::flatten]] void SegmentToViewports(const Point3* from, const Point3* to) {
    Point3 a, b;
    const Transform34* m = EntityMatrix();
    TransformPoint(&a, from, m, 1);
    TransformPoint(&b, to, m, 1);
    WorldSegmentToViewports(&a, &b);
}

void SegmentDrawInstall() {
    EntitySegmentDrawSet(&SegmentToViewports);
    EntityLinetypedSegmentDrawSet(&LinetypedSegmentDraw);
}

// ---- Linetype patterns --------------------------------------------------------------------------------------

LinetypeState* LinetypeStateOf(const Viewport* viewport) {
    auto [it, added] = States().try_emplace(viewport);
    if (added) it->second = LinetypeState{};
    return &it->second;
}

void LinetypeStatesClear() {
    States().clear();
}

LinetypeElementDrawFn LinetypeElementSeamSet(LinetypeElementDrawFn draw) {
    const LinetypeElementDrawFn old = g_elementDraw;
    g_elementDraw = draw;
    return old;
}

int LinetypeEntryLoad(int index, LegacyTableEntry* entry) {
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    *entry = LegacyTableEntry{};
    if (!linetypes || linetypes->tableId == kNullObjectId) return 1;
    return LegacyTableFetchAltInTables(linetypes, index, entry) != 0 ? 1 : 0;
}

namespace {

// Places a position g of the pattern: the dash it falls in and how much of that dash lies before it.
void PatternPlace(double g, LinetypeState* s) {
    const double p = s->patternLength;
    g -= p * std::trunc(g / p);
    double sum = 0.0;
    for (int i = 0; i < s->dashCount; ++i) {
        const double d = std::fabs(s->dash[i]);
        if (sum + d > g) {
            s->index = static_cast<std::int16_t>(i);
            s->used = g - sum;
            return;
        }
        sum += d;
    }
    s->index = 0;
    s->used = sum;
}

// A pattern whose first element is a dot, second a gap, and none further a dash.
bool DotPattern(const LinetypeState* s) {
    if (s->dashCount < 2 || s->dash[0] != 0.0 || !(s->dash[1] < 0.0)) return false;
    for (int i = 2; i < s->dashCount; ++i)
        if (s->dash[i] > 0.0) return false;
    return true;
}

// The length a viewport's pattern is measured by: two virtual pixels of that viewport.
double MinimumPatternLength(const Viewport* v) {
    if (!v || !(v->virtualScaleX > 0.0)) return 0.0;
    return kLinetypeMinimumPixels / v->virtualScaleX;
}

// A dash piece into the current chain (a zero-length piece is a dot).
void DashPiece(const Point3& from, const Point3& to) {
    if (g_advancing) return;
    WorldSegmentToViewports(&from, &to);
}

// The element of a dash at a point of the segment a-b; the segment's angle is taken only for an element
// that is drawn at it.
void ElementDraw(const Point3& at, const Point3* a, const Point3* b, const LinetypeState* s, int dash) {
    if (g_advancing || !g_elementDraw || LinetypeDragging) return;
    if (dash < 0 || dash >= s->dashCount) return;
    const std::int16_t flags = s->dashFlags[dash];
    const bool element = (flags & kDashFlagText) != 0 || s->dashShape[dash] > 0;
    if (!element) return;
    const double angle = (flags & kDashFlagRelativeAngle) ? std::atan2(b->y - a->y, b->x - a->x) : 0.0;
    g_elementDraw(&at, angle, s, dash);
}

// Passing the last dash of an aligned pattern: one repetition less, the lead-out after the last.
void AlignedRepeatDone(LinetypeState* s) {
    --s->repeats;
    s->index = static_cast<std::int16_t>(s->repeats == 0 ? -2 : 0);
}

}  // namespace

void LinetypePatternStart(double length, double offset, int kind, int index, LinetypeState* state) {
    LinetypeState& s = *state;
    s.length = length;
    s.priorTravelled = s.travelled = offset;
    s.index = 0;
    s.used = 0.0;
    s.repeats = 0;
    s.lead = 0.0;
    g_restarted = true;
    s.solid = 1;
    s.dot = 0;
    if (index == 0 || !Finite(length) || !Finite(offset)) return;
    LegacyTableEntry entry;
    if (LinetypeEntryLoad(index, &entry) != 0) return;
    const int count = entry.dashCount < kLegacyDashMax ? entry.dashCount : kLegacyDashMax;
    if (count <= 0) return;
    s.dashCount = static_cast<std::uint8_t>(count);
    s.alignment = entry.alignment;
    double factor = DisplayLinetypeScale();
    const double own = EntityRecord().LinetypeScale;
    factor *= own > 0.0 && Finite(own) ? own : kDefaultLinetypeScale;
    s.patternLength = entry.patternLength * factor;
    for (int i = 0; i < count; ++i) {
        s.dash[i] = entry.dashLength[i] * factor;
        s.dashFlags[i] = entry.dashFlags[i];
        s.dashShape[i] = entry.dashShape[i];
        s.dashStyle[i] = entry.dashStyleIndex[i];
        s.dashScale[i] = entry.dashScale[i] * factor;
        s.dashRotation[i] = entry.dashRotation[i];
        s.dashOffsetX[i] = entry.dashOffsetX[i] * factor;
        s.dashOffsetY[i] = entry.dashOffsetY[i] * factor;
    }
    const double p = s.patternLength;
    if (!Finite(p) || !(p > 0.0) || p < MinimumPatternLength(CurrentViewport)) return;
    const double repeats = std::trunc(length / p + kLinetypeTolerance);
    if (repeats > (LinetypeDragging ? kLinetypeMaxRepeatsDragging : kLinetypeMaxRepeats)) return;
    s.repeats = static_cast<int>(repeats);
    s.solid = 0;
    if (kind != '*') s.alignment = static_cast<std::uint8_t>(kind);
    if (s.alignment == 'A') {
        const double d1 = s.dash[0];
        s.lead = (length - (s.repeats * p - d1)) * 0.5;
        if (d1 * 0.5 > s.lead + kLinetypeTolerance) {
            if (s.repeats == 1) s.solid = 1;
            --s.repeats;
            s.lead += p * 0.5;
        }
        if (!(s.lead + kLinetypeTolerance < offset)) {
            s.index = -1;
            s.used = offset;
        } else if (offset < s.lead + (p - d1)) {
            PatternPlace(offset + d1 - s.lead, &s);
        } else {
            const double v = offset + d1 - p - s.lead;
            s.repeats -= static_cast<int>(std::trunc(v / p)) + 1;
            PatternPlace(v, &s);
        }
        if (s.repeats == 0) s.index = -2;
    } else if (s.alignment == 'S') {
        int n = s.repeats;
        if (length - n * p > (n + 1) * p - length) ++n;
        if (n < 2) n = 2;
        s.repeats = n;
        const double stretch = length / (n * p);
        for (int i = 0; i < count; ++i) s.dash[i] *= stretch;
        s.patternLength *= stretch;
        PatternPlace(offset, &s);
    } else {
        // Other alignment letters draw solid.
        s.solid = 1;
        return;
    }
    if (s.repeats <= 0) {
        if (DotPattern(&s))
            s.dot = 1;
        else
            s.solid = 1;
    }
}

void LinetypeDashWalk(const Point3* a, const Point3* b, LinetypeState* state) {
    LinetypeState& s = *state;
    g_restarted = false;
    if (s.solid || s.dot) {
        s.priorTravelled = s.travelled;
        if (s.solid) {
            DashPiece(*a, *b);
        } else {
            DashPiece(*a, *a);
            DashPiece(*b, *b);
        }
        return;
    }
    const double r0 = Distance(*a, *b);
    s.priorTravelled = s.travelled;
    if (!Finite(r0)) return;
    const Vector3 u = r0 == 0.0 ? Vector3(0, 0, 0)
                                : Vector3((b->x - a->x) / r0, (b->y - a->y) / r0, (b->z - a->z) / r0);
    const bool aligned = s.alignment == 'A';
    Point3 p = *a;
    // Every piece but the last uses up a dash, a dot or a lead part; the cap ends a walk that could not.
    const long cap = (static_cast<long>(s.repeats) + 3) * (s.dashCount + 2) + 8;
    bool last = false;
    for (long pieces = 0; !last && pieces < cap; ++pieces) {
        s.priorTravelled = s.travelled;
        const bool forced = aligned && s.repeats < 0;
        const bool lead = aligned && s.index < 0;
        const double d = lead ? s.lead : std::fabs(s.dash[s.index]);
        const double rest = d - s.used;
        const double r = Distance(p, *b);
        const double before = s.used;
        Point3 q;
        if (forced || r + kLinetypeTolerance < rest) {
            q = *b;
            s.used += r;
            s.travelled += r;
            last = true;
        } else {
            q = Point3(p.x + u.x * rest, p.y + u.y * rest, p.z + u.z * rest);
            s.used += rest;
            s.travelled += rest;
        }
        if (forced) {
            // The rest after the lead-out: nothing.
        } else if (lead) {
            if (s.dash[0] != 0.0) {
                if (s.used > before + kLinetypeTolerance) DashPiece(p, q);
            }
            else if (s.index == -1 && before <= kLinetypeTolerance)
                DashPiece(p, p);  // the lead-in's dot at the pattern start
            else if (s.index == -2 && s.used + kLinetypeTolerance >= d)
                DashPiece(q, q);  // the lead-out's dot at the pattern end
            if (s.used + kLinetypeTolerance >= d) {
                ElementDraw(q, a, b, &s, s.index == -1 ? 0 : s.dashCount - 1);
                s.used = 0.0;
                if (s.repeats != 0) {
                    s.index = 1;
                    if (s.index >= s.dashCount) AlignedRepeatDone(&s);
                } else {
                    s.index = -1;
                    --s.repeats;
                }
            }
        } else {
            // A dash gives its piece, a dot its point; the empty rest of a segment that ended exactly at a
            // dash's start draws nothing.
            if (s.dash[s.index] == 0.0 || (s.dash[s.index] > 0.0 && s.used > before + kLinetypeTolerance))
                DashPiece(p, q);
            if (s.used + kLinetypeTolerance >= d) {
                ElementDraw(q, a, b, &s, s.index);
                s.used = 0.0;
                ++s.index;
                if (s.index >= s.dashCount) {
                    if (aligned)
                        AlignedRepeatDone(&s);
                    else
                        s.index = 0;
                }
            }
        }
        p = q;
    }
}

void LinetypePatternAdvance(double length, LinetypeState* state) {
    if (!Finite(length) || length <= 0.0) return;
    const Point3 a(0, 0, 0);
    const Point3 b(length, 0, 0);
    g_advancing = true;
    const bool restarted = g_restarted;
    LinetypeDashWalk(&a, &b, state);
    g_restarted = restarted;
    g_advancing = false;
}

void LinetypedSegmentDraw(const Point3* from, const Point3* to, int cont) {
    LinetypedPathSegmentDraw(from, to, cont, -1.0);
}

void LinetypedPathSegmentDraw(const Point3* from, const Point3* to, int cont, double pathLength) {
    Point3 a, b;
    TransformPoint(&a, from, EntityMatrix(), 1);
    TransformPoint(&b, to, EntityMatrix(), 1);
    const int linetype = EffectiveLinetypeIndex();
    if (linetype == 0) {
        WorldSegmentToViewports(&a, &b);
        return;
    }
    const double length = pathLength >= 0.0 ? pathLength : Distance(a, b);
    Viewport* const savedCurrent = CurrentViewport;
    Viewport* const savedHead = ActiveChainHead;
    for (Viewport* v = savedHead; v;) {
        Viewport* const next = v->chainNext;
        LinetypeState* const state = LinetypeStateOf(v);
        CurrentViewport = v;
        if (!cont) LinetypePatternStart(length, 0.0, '*', linetype, state);
        // The chain cut to this viewport while its pattern draws.
        ActiveChainHead = v;
        v->chainNext = nullptr;
        LinetypeDashWalk(&a, &b, state);
        v->chainNext = next;
        v = next;
    }
    ActiveChainHead = savedHead;
    CurrentViewport = savedCurrent;
}

}  // namespace drafter
