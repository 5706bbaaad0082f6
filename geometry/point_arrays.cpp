// Point2Array and Point3Array are instances of the SmallArray template; their operations are inline in
// the header. This unit checks that both instances compile on their own.
#include "geometry/point_arrays.h"

namespace drafter {

template struct SmallArray<Point2, kPoint2ArrayGrowthFactor>;
template struct SmallArray<Point3, kPoint3ArrayGrowthFactor>;

}  // namespace drafter
