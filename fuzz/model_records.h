// The model entities whose tagged records the model_records fuzz target reads (the first input byte chooses
// one): the ellipse, the spline, and the body record of the region, the solid and the body.
#pragma once

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "fuzz/group_codes.h"

namespace drafter {
namespace model_records_fuzz {

inline const group_codes_fuzz::Maker kMakers[] = {
    group_codes_fuzz::Make<ApiEllipse>, group_codes_fuzz::Make<ApiSpline>, group_codes_fuzz::Make<ApiRegion>,
    group_codes_fuzz::Make<ApiSolid>,   group_codes_fuzz::Make<ApiBody>,
};
inline constexpr std::size_t kMakerCount = sizeof kMakers / sizeof kMakers[0];

}  // namespace model_records_fuzz
}  // namespace drafter
