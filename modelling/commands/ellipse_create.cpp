// The ellipse entity of the ellipse command.
#include "modelling/commands/ellipse_create.h"

#include <cmath>

#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_bridge.h"
#include "database/entity/entity_impl.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The last included angle, kept between arcs: an empty included-angle answer takes it.
double g_lastIncluded = 0.0;

const char* ArcText(int item, const char* fallback) {
    return MsgTextOr(kEllipseArcGroup, item, fallback);
}

// One step's answer: a value (kInputOk), a keyword (1 angles, 2 parameters, 3 included angle), an empty
// answer (kInputEmpty) or a cancel.
int ReadArcValue(const Point3& centre, int promptItem, const char* fallback, int parameterMode, double* out) {
    // The rubber band runs from the centre.
    InputLastPointSet(centre);
    InputRequest request{};
    // The drag's flags word keeps the base point for the rubber band; read without a drag it would take a
    // typed number for a second point, so the value is read from the line (angle or two points).
    request.flags = (kEllipseArcInputFlags & ~kInputBasePoint) | kInputAllowEmpty | kInputCallerPrompt;
    request.keywords = ArcText(4, "Angle Parameter Included");
    request.prompt = PromptTextFormat(ArcText(promptItem, fallback), nullptr);
    return parameterMode ? InputGetReal(&request, out) : InputGetAngleChecked(&request, out);
}

}  // namespace

double EllipseParamAtAngle(double angle, double ratio) {
    return NormalizeAngle(std::atan2(std::sin(angle), ratio * std::cos(angle)));
}

EllipseArcEnds EllipseArcFromAnswers(double ratio, int startMode, double start, int endMode, double end) {
    EllipseArcEnds r{};
    r.startParam = startMode == 2 ? start : EllipseParamAtAngle(start, ratio);
    if (endMode == 3) {
        r.endParam = startMode == 2 ? start + end : EllipseParamAtAngle(start + end, ratio);
    } else {
        r.endParam = endMode == 2 ? end : EllipseParamAtAngle(end, ratio);
    }
    // Ends equal within the tolerance: the whole ellipse, not an empty arc.
    if (std::fabs(r.endParam - r.startParam) <= kEllipseArcTolerance) r.endParam += FullTurn;
    while (r.endParam < r.startParam) r.endParam += FullTurn;
    return r;
}

int EllipseFromAxes(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation) {
    const Point3 c(centre.x, centre.y, elevation);
    const double ax = axisEnd.x - centre.x, ay = axisEnd.y - centre.y;
    const double first = std::hypot(ax, ay);
    double axisAngle = std::atan2(ay, ax);
    if (!(first > kEllipseArcTolerance) || !(otherHalfAxis > kEllipseArcTolerance)) {
        MessagePrint(ArcText(1, "The ellipse has an axis of no length.\n"));
        return 0;
    }
    // The normal and the major axis in world coordinates; a second axis longer than the first takes its
    // place (normal x axis, scaled), with the ratio inverted and the angle a quarter turn on.
    const Vector3 z(0.0, 0.0, 1.0), axis(ax, ay, 0.0);
    Vector3 normal, major;
    VectorUcsToWorld(&z, &normal);
    VectorUcsToWorld(&axis, &major);
    double ratio = otherHalfAxis / first;
    if (ratio > 1.0) {
        major = Vector3Cross(normal, major) * ratio;
        ratio = 1.0 / ratio;
        axisAngle += QuarterTurn;
    }
    Point3 worldCentre;
    PointUcsPlaneToWorld(&c, &worldCentre);
    ApiEllipse* ellipse = ApiEllipseCreate(worldCentre, normal, major, ratio, 0.0, FullTurn);
    if (!ellipse) return 0;
    if (ApiEllipseStatus(ellipse)) {
        delete ellipse;
        return 0;
    }
    IgnoreResult(ApiEllipseSetStartParam(ellipse, 0.0));
    IgnoreResult(ApiEllipseSetEndParam(ellipse, FullTurn));

    if (ErpModule().ellipseArcFlag) {
        // Angles are taken from the major axis (the drawing's base angle is the axis angle meanwhile).
        int mode = 1, startMode = 1;
        double start = 0.0, end = 0.0;
        int step = 1;
        bool cancelled = false;
        while (step <= 2) {
            double value = 0.0;
            const int got = step == 1 ? ReadArcValue(c, 2, "Start angle of arc [Parameter]", mode == 2, &value)
                                             : ReadArcValue(c, mode == 3 ? 5 : 3,
                                                     mode == 3 ? "Included angle of arc"
                                                               : "End angle of arc [Parameter/Included angle]",
                                                     mode == 2, &value);
            if (got == 1 || got == 2 || (got == 3 && step == 2)) {
                // 1 angles, 2 parameters, 3 the end as an included angle.
                mode = got;
                continue;
            }
            if (got == kInputEmpty && step == 2 && mode == 3) {
                value = g_lastIncluded;
            } else if (got != kInputOk) {
                if (got == kInputCancel) {
                    cancelled = true;
                    break;
                }
                continue;
            }
            if (step == 1) {
                start = value;
                startMode = mode == 2 ? 2 : 1;
                if (mode == 3) mode = 1;
            } else {
                end = value;
                if (mode == 3) g_lastIncluded = value;
            }
            ++step;
        }
        if (cancelled) {
            delete ellipse;
            return 1;
        }
        const EllipseArcEnds ends = EllipseArcFromAnswers(ratio, startMode, start, mode, end);
        IgnoreResult(ApiEllipseSetStartParam(ellipse, ends.startParam));
        IgnoreResult(ApiEllipseSetEndParam(ellipse, ends.endParam));
    }
    IgnoreResult(CurrentObjectRelease());
    // The layer, colour and linetype the command's record took from the drawing's current settings.
    if (EntityImpl* entity = EntityImplOf(ObjectImpl(ellipse))) EntityHeaderFromRecord(entity);
    if (ObjectAppendToSpace(ellipse, EntityRecord().PaperSpace ? 1 : 0) != 0) {
        delete ellipse;
        return 0;
    }
    const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
    IgnoreResult(CurrentObjectRelease());
    if (id != kNullObjectId) EntityRedraw(id);
    return 1;
}

void EllipseCreateInstall() {
    EllipseEntityCreateHookSet(&EllipseFromAxes);
}

}  // namespace drafter
