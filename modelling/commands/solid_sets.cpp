// The common volume of two solids.
#include "modelling/commands/solid_sets.h"

#include "geometry/csg_kernel.h"

namespace drafter {

int KernelPairOperation(KernelBody* first, KernelBody* second, KernelBody** out) {
    *out = nullptr;
    KernelBody* tool = nullptr;
    if (KernelCopyBody(first, &tool) != kModelOk || !tool) return kModelFailed;
    KernelBody* blank = nullptr;
    if (KernelCopyBody(second, &blank) != kModelOk || !blank) {
        KernelDeleteEntity(KernelBodyEntity(tool));
        return kModelFailed;
    }
    if (KernelBoolean(kCsgOpIntersect, &tool, &blank) != kModelOk) {
        if (tool) KernelDeleteEntity(KernelBodyEntity(tool));
        if (blank) KernelDeleteEntity(KernelBodyEntity(blank));
        return kModelFailed;
    }
    if (tool) KernelDeleteEntity(KernelBodyEntity(tool));
    *out = blank;
    return kModelOk;
}

}  // namespace drafter
