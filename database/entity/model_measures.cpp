/*
 * Keeps one shared table of measure callbacks, null until installed, swapped by value and read
 * through a reference that sees later installs.
 */
#include "database/entity/model_measures.h"

namespace drafter {

namespace {
ModelEntityMeasureHooks g_measures;
}

ModelEntityMeasureHooks ModelEntityMeasureHooksInstall(const ModelEntityMeasureHooks& hooks) {
    const ModelEntityMeasureHooks previous = g_measures;
    g_measures = hooks;
    return previous;
}

const ModelEntityMeasureHooks& ModelEntityMeasureHooksGet() {
    return g_measures;
}

}  // namespace drafter
