// Seams of the model entities towards higher layers: whether a drag is running (commands/ fills it) and
// the two header settings of the current drawing that the display cache and the view-dependent draw read
// (display/ fills them). Unset members answer 0.
#pragma once

namespace drafter {

struct ModelEntityServices {
    // 1 while an interactive drag runs (its copies carry no body).
    int (*dragActive)() = nullptr;
    // The header setting that has the display cache filed with the body.
    int (*cacheSetting)() = nullptr;
    // The header setting that switches the view-dependent draw (silhouettes) on; it also files the cache.
    int (*silhouetteSetting)() = nullptr;
};

// Installs the services; answers the previous ones.
ModelEntityServices ModelEntityServicesSet(const ModelEntityServices& services);

int DragActive();
int ModelCacheSetting();
int ModelSilhouetteSetting();

}  // namespace drafter
