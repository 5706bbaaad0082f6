// The layout of the linear kinds: the dimension turned into its frame, laid out by the layout step of the
// foundation and turned back.
#include <cmath>
#include <cstring>

#include "entities/dimension_kinds.h"
#include "foundation/small_services.h"
#include "foundation/status.h"

namespace drafter {

namespace dimension_linear_layout_detail {

// Turns a point about the z axis by the angle whose cosine and sine are given.
DimPointRecord Turned(const Point3& p, double c, double s) {
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
Point3 TurnedBack(const DimPointRecord& p, double c, double s) {
    return Point3(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
}

}  // namespace dimension_linear_layout_detail

double EntityDimAlignedImpl::DimLinearDirection() {
    const double dx = extLine2Point_.x - extLine1Point_.x;
    const double dy = extLine2Point_.y - extLine1Point_.y;
    return dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx);
}

int EntityDimAlignedImpl::DimLinearLayout(const DimLinearLayoutSettings& settings,
                                          DimLinearLayoutResult* out) {
    using dimension_linear_layout_detail::Turned;
    using dimension_linear_layout_detail::TurnedBack;
    EntityCheckOpen(this);
    const double direction = DimLinearDirection();
    const double c = std::cos(direction);
    const double s = std::sin(direction);
    // The commands' records are put back whole: a dimension's layout must not disturb a command's.
    const LinearDimRecords kept = g_linearDim;
    LinearDimRecords& r = g_linearDim;
    r = LinearDimRecords{};
    r.def1 = Turned(extLine1Point_, c, -s);
    r.def2 = Turned(extLine2Point_, c, -s);
    r.dimPoint = Turned(defPoint_, c, -s);
    // Extension lines square to the dimension line, or at the oblique angle.
    r.angle = extLineOblique_ != 0.0 ? extLineOblique_ - direction : std::acos(0.0);
    r.textHeight = settings.textHeight;
    r.scale = settings.scale;
    r.arrowSize = settings.arrowSize;
    r.kind = settings.kind;
    r.fixedExtension = settings.fixedExtension;
    r.flags = static_cast<std::uint16_t>(settings.flags & ~kLinearDimTextUserPlaced);
    if (!DimIsTextAtDefault()) {
        Point3 text;
        DimGetTextPosition(&text);
        r.textPoint = Turned(text, c, -s);
        r.flags |= kLinearDimTextUserPlaced;
    }
    out->flags = LinearDimLayoutStep();
    out->hasExt1 = r.hasExt1;
    out->hasExt2 = r.hasExt2;
    for (int i = 0; i < 2; ++i) {
        out->ext1[i] = TurnedBack(r.ext1[i], c, s);
        out->ext2[i] = TurnedBack(r.ext2[i], c, s);
    }
    out->end1 = TurnedBack(r.end1, c, s);
    out->end2 = TurnedBack(r.end2, c, s);
    out->textPoint = TurnedBack(r.textPoint, c, s);
    out->measured = r.measured;
    std::memcpy(out->text, r.text, sizeof out->text);
    out->text[sizeof out->text - 1] = '\0';
    out->side = r.side;
    g_linearDim = kept;
    return kStatusOk;
}

}  // namespace drafter
