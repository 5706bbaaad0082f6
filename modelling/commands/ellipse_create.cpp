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
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The parameter of the point at an angle from the major axis on an ellipse of the ratio.
double ParamAtAngle(double angle, double ratio) {
    return NormalizeAngle(std::atan2(std::sin(angle), ratio * std::cos(angle)));
}

// Reads an angle about the centre (user coordinates) → the input result.
int ReadAngle(const Point3& centre, int item, const char* fallback, double* out) {
    InputLastPointSet(centre);
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = PromptTextFormat(MsgTextOr(kErpGroup, item, fallback), nullptr);
    return InputGetAngle(&request, out);
}

}  // namespace

int EllipseEntityCreate(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation) {
    const Point3 c(centre.x, centre.y, elevation), e(axisEnd.x, axisEnd.y, elevation);
    const double first = std::hypot(e.x - c.x, e.y - c.y);
    if (!(first > 0.0) || !(otherHalfAxis > 0.0)) return -1;
    // The axis angle in the UCS, and the arc's parameters when the arc flag asks for them.
    double axisAngle = std::atan2(e.y - c.y, e.x - c.x);
    double ratio = otherHalfAxis / first;
    Point3 majorEnd = e;
    if (ratio > 1.0) {
        axisAngle += QuarterTurn;
        majorEnd = Point3(c.x + otherHalfAxis * std::cos(axisAngle), c.y + otherHalfAxis * std::sin(axisAngle), elevation);
        ratio = first / otherHalfAxis;
    }
    double startParam = 0.0, endParam = FullTurn;
    if (ErpModule().ellipseArcFlag) {
        double start = 0.0, end = 0.0;
        int got = ReadAngle(c, 32, "Start angle of arc", &start);
        if (got != kInputOk) return got;
        got = ReadAngle(c, 33, "End angle of arc", &end);
        if (got != kInputOk) return got;
        startParam = ParamAtAngle(start - axisAngle, ratio);
        endParam = ParamAtAngle(end - axisAngle, ratio);
        if (endParam <= startParam) endParam += FullTurn;
    }
    Point3 worldCentre, worldEnd;
    PointUcsPlaneToWorld(&c, &worldCentre);
    PointUcsPlaneToWorld(&majorEnd, &worldEnd);
    const Vector3 z(0.0, 0.0, 1.0);
    Vector3 normal;
    VectorUcsToWorld(&z, &normal);
    const Vector3 major(worldEnd.x - worldCentre.x, worldEnd.y - worldCentre.y, worldEnd.z - worldCentre.z);
    ApiEllipse* ellipse = ApiEllipseCreate(worldCentre, normal, major, ratio, startParam, endParam);
    if (!ellipse) return -1;
    IgnoreResult(CurrentObjectRelease());
    // The layer, colour and linetype the command's record took from the drawing's current settings.
    if (EntityImpl* entity = EntityImplOf(ObjectImpl(ellipse))) EntityHeaderFromRecord(entity);
    if (ObjectAppendToSpace(ellipse, EntityRecord().PaperSpace ? 1 : 0) != 0) {
        delete ellipse;
        return -1;
    }
    const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
    IgnoreResult(CurrentObjectRelease());
    if (id != kNullObjectId) EntityRedraw(id);
    return 0;
}

void EllipseCreateInstall() {
    EllipseEntityCreateHookSet(&EllipseEntityCreate);
}

}  // namespace drafter
