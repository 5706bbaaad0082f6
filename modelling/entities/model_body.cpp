// The body entity and body-file transfer (model_body.h).
#include "modelling/entities/model_body.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "display/viewport_chain.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/conversion.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_solid.h"
#include "modelling/kernel/body_transfer.h"

namespace drafter {

namespace {

DbObjectImpl* MakeBodyEntity(ApiObject* object) {
    return new ModelBodyEntity(object);
}
// The cast is unchecked: it holds only because this caster is installed for the body class
// descriptor, whose objects get their implementation from MakeBodyEntity.
ModelEntity* CastBodyEntity(DbObjectImpl* impl) {
    return static_cast<ModelBodyEntity*>(impl);
}

// Whether a public object's bodies go into a body file: regions, solids and bodies (and objects without a
// class descriptor).
int CarriesBody(const ApiObject* object) {
    const ClassDescriptor* desc = object->ClassDesc();
    // An object without a descriptor passes here; BodiesExport still drops it later if it has no
    // model entity or no kernel body.
    if (!desc) return 1;
    const int kind = ModelEntityKindOfDesc(desc);
    return kind == kModelClassRegion || kind == kModelClassSolid || kind == kModelClassBody;
}

}  // namespace

void ModelBodyEntityMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kBody, &MakeBodyEntity);
    ModelEntityCasterInstall(BodyClass39Desc(), &CastBodyEntity);
}

// The kind is compared before the downcast because ModelEntityOf also answers for the other model
// classes, for which the static_cast would be wrong.
ModelBodyEntity* ModelBodyEntityOf(const ApiObject* object) {
    ModelEntity* entity = ModelEntityOf(object);
    if (!entity || ModelEntityKind(entity->Entity()) != kModelClassBody) return nullptr;
    return static_cast<ModelBodyEntity*>(entity);
}

int ModelBodyEntity::BodyEntityAttachBody(KernelBody* body) {
    // The writer notice comes before the body is checked and before the pointer changes, so a
    // refused body has already been announced as a write. The two flags are 0 while there is no
    // earlier body and 1 once there is one.
    if (HasNoBody())
        DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    else
        DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!body || !KernelIsBody(KernelBodyEntity(body))) return kModelNotApplicable;
    State()->kernelBody = body;
    BodyChanged(1);
    return kModelOk;
}

// The word must be 0 or the address of a live KernelBody; 0 ends as kModelNotApplicable.
int ModelBodyEntity::BodySetWord(std::uintptr_t word) {
    return BodyEntityAttachBody(reinterpret_cast<KernelBody*>(word));
}

void* ModelBodyEntity::BodyGetRecord(void* outRecord, std::uintptr_t) {
    if (outRecord) *static_cast<KernelBody**>(outRecord) = Body();
    return outRecord;
}

int ModelBodyEntity::BodyQueryWord(std::uintptr_t word) {
    ModelCheckOpen();
    return word && KernelIsBody(KernelBodyEntity(reinterpret_cast<KernelBody*>(word))) ? 1 : 0;
}

int ModelBodyEntity::BodiesExport(const char* fileName, int textFlag, PtrArray* entities) {
    PtrArray bodies;
    for (int i = 0; entities && i < entities->count; ++i) {
        auto* object = static_cast<ApiObject*>(entities->items[i]);
        if (!object || !CarriesBody(object)) continue;
        // An object whose implementation is missing has no body to give.
        ModelEntity* model = ModelEntityOf(object);
        KernelBody* body = model ? model->Body() : nullptr;
        if (!body) continue;
        // Faces and edges without a colour tag take the entity's colour, so the file keeps what is drawn.
        SubentityTagsSet(KernelBodyEntity(body), model->Entity()->GetColorIndex(), 0);
        PtrArrayPush(&bodies, body);
    }
    // The bodies go to a new file beside the target, which takes the target's place only when all was
    // written: a failed save leaves an existing file as it was.
    if (!fileName || !*fileName) return kModelNotApplicable;
    // mkstemp rewrites its argument, so the template needs a writable, terminated buffer ending in
    // six X: "parts.dfv" becomes "parts.dfv.XXXXXX". Keeping the target's directory keeps the
    // later rename within one file system.
    std::vector<char> temporary(fileName, fileName + std::strlen(fileName));
    for (const char c : std::string(".XXXXXX")) temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return kModelTransferFileFailed;
    // The umask can only be read by setting it, hence the set and restore. mkstemp creates the
    // file for its owner alone; the chmod gives it the mode of an ordinary new file, for example
    // 0644 under a umask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    int status = KernelSaveBodies(temporary.data(), textFlag, &bodies);
    if (status == kModelOk && std::rename(temporary.data(), fileName) != 0) status = kModelTransferFileFailed;
    // Covers a failed save and a failed rename alike, so no temporary file stays behind.
    if (status != kModelOk) std::remove(temporary.data());
    return status;
}

int ModelBodyEntity::BodiesImport(const char* fileName, int textFlag, PtrArray* entities) {
    PtrArray bodies;
    if (const int status = KernelRestoreBodies(fileName, textFlag, &bodies)) return status;
    // The caller's list may already hold entities; remembering its count keeps them out of the
    // tally of lost bodies.
    const int before = entities->count;
    for (int i = 0; i < bodies.count; ++i) {
        auto* body = static_cast<KernelBody*>(bodies.items[i]);
        if (!body) continue;
        if (ApiEntity* made = KernelEntityToApi(KernelBodyEntity(body), 1, 1, nullptr))
            PtrArrayPush(entities, made);
    }
    // With 5 bodies read, 2 entries before and 6 after, 5 + 2 - 6 gives 1 lost. A null item of the
    // body list counts as lost too. Losses are only reported: the status stays kModelOk.
    const int lost = bodies.count + before - entities->count;
    if (InputShouldEchoPrompts() && lost > 0)
        ErrorLogf(MsgTextOr(kBodyMessageGroup, kBodyMsgNotConverted,
                            "%d bodies could not be made into entities.\n"),
                  lost);
    return kModelOk;
}

int ModelBodyEntity::BodyEntityList() {
    ModelCheckOpen();
    // An entity without a body passes null on, leaving that case to ModelBodyBoxList.
    return ModelBodyBoxList(HasNoBody() ? nullptr : State()->kernelBody, kBodyMessageGroup);
}

}  // namespace drafter
