#include "database/core/bounded_real.h"

#include <cmath>

#include "database/core/db_object_impl.h"

namespace drafter {

int SetBoundedReal(DbObjectImpl* impl, double* property, double value) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    // Not a number fails both comparisons: it is refused explicitly.
    if (std::isnan(value) || value < kBoundedRealLower || value > kBoundedRealUpper)
        return kBoundedRealOutOfRange;
    *property = value;
    return 0;
}

}  // namespace drafter
