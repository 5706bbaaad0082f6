// Start-up of the kernel for the model entities.
#include "modelling/entities/model_startup.h"

#include "foundation/service_hub.h"
#include "modelling/kernel/kernel.h"

namespace drafter {
namespace model_startup_detail {

// The component the modelling layer registers with the tool service: a root object of its own class.
class ModelComponent final : public ObjectBase {
public:
    ~ModelComponent() override = default;
};

ObjectBase* g_component = nullptr;

}  // namespace model_startup_detail

namespace msd = model_startup_detail;

void KernelEnsureStarted() {
    if (msd::g_component) return;
    KernelStartup();
    KernelSessionEndHookSet(&ModelComponentRelease);
    ToolService* service = ToolServiceGet();
    msd::g_component = new msd::ModelComponent();
    if (service && msd::g_component) service->Add(msd::g_component);
}

void KernelResetCallback(void*) {
    KernelResetState();
    KernelInterruptRequestSet(0);
}

ObjectBase* ModelComponentObject() {
    return msd::g_component;
}

void ModelComponentRelease() {
    if (!msd::g_component) return;
    if (ToolService* service = ToolServiceGet()) service->Remove(msd::g_component);
    delete msd::g_component;
    msd::g_component = nullptr;
}

}  // namespace drafter
