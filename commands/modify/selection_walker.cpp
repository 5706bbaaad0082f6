// The selection walker (prompt_pick_edit.h): one operation over every entity of a selection.
#include <cstdlib>
#include <cstring>

#include "commands/modify/copy_context.h"
#include "commands/modify/prompt_pick_edit.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/object_open.h"
#include "display/entity_redraw.h"
#include "display/regen.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/view_services.h"
#include "input/request_channel.h"

namespace drafter {

namespace {

// Runs one operation over the members of a selection. Each member is loaded into the shared
// current-entity record, the operation works on that record without arguments, and the walk then
// goes on through the sub-entities behind it. SelectionApply picks the route: a single run, or a
// copying run whose id mapping becomes a second selection for a run in place. ApplyRun does each
// run in a fixed order: erase, viewports, other members, redraw, end events. The services in this
// variable are shared by all runs, and a further load replaces the record, so values needed after
// an operation are saved before it.
SelectionWalkerHooks g_hooks{};

// The array doubles when full, from 16 to 32 to 64, and the old pairs are copied before their
// block is freed. A step that made no copy passes null and leaves no entry, and a run without a
// mapping records nothing.
void MappingAdd(WalkIdMapping* mapping, ObjectId source, ObjectId copy) {
    if (!mapping || copy == kNullObjectId) return;
    if (mapping->count == mapping->capacity) {
        const int capacity = mapping->capacity ? mapping->capacity * 2 : 16;
        auto* pairs = static_cast<WalkIdMapping::Pair*>(MemAlloc(sizeof(WalkIdMapping::Pair) * capacity));
        if (mapping->count) std::memcpy(pairs, mapping->pairs, sizeof(WalkIdMapping::Pair) * mapping->count);
        if (mapping->pairs) MemFree(mapping->pairs);
        mapping->pairs = pairs;
        mapping->capacity = capacity;
    }
    mapping->pairs[mapping->count++] = {source, copy};
}

// The reset after the free means a second call frees nothing and the mapping can be filled again.
void MappingFree(WalkIdMapping* mapping) {
    if (mapping->pairs) MemFree(mapping->pairs);
    *mapping = WalkIdMapping{};
}

// The event lives on the stack, so its address is good only during the notification. Its scale is
// the copy context's at the time of the call.
void Broadcast(int kind, ObjectId entity, ObjectId sub) {
    const EntityEditEvent event{kind, entity, sub, CopyContextScale()};
    EditorEventNotify(kEditorEventEntityChanged, &event);
}

// The paper layout shown alone: the overall paper viewport is the current view.
bool PaperAlone() {
    return OverallPaperViewCurrent() != 0;
}

// The top-level copy the last step finished, or null.
ObjectId LastCopy(SelectionOperation operation, std::int32_t before) {
    CopyContext* c = CopyContextCurrent();
    if (!c || (operation != &CopyContextStep && operation != &CopyContextStepEntry)) return kNullObjectId;
    // With a count of 4 before the step and 5 after it, lastCopy is new. With 4 and 4 it still
    // names an earlier copy and must not be paired with this source.
    return c->copies != before ? c->lastCopy : kNullObjectId;
}

// Runs the operation on the entity the record holds and on each sub-entity after it up to and including
// its sequence end. perEntity: write back, event and draw (the run in place); else the object-model run.
void WalkEntity(ObjectId top, SelectionOperation operation, int flags, bool perEntity,
                WalkIdMapping* mapping) {
    const bool isCopy = operation == &CopyContextStep || operation == &CopyContextStepEntry;
    for (;;) {
        LegacyEntityRecord& r = EntityRecord();
        // Position, id, type and follow flag are taken before the operation runs, because it may
        // change the record or move the reader. The end test and the seek below rely on these
        // saved values.
        const ReaderPosition here = EntityReaderPosition();
        const ObjectId current = CurrentEntityId() != kNullObjectId ? CurrentEntityId() : here.id;
        const EntityTypeCode type = r.TypeCode;
        const bool follows = r.EntitiesFollow != 0;
        const std::int32_t before = CopyContextCurrent() ? CopyContextCurrent()->copies : 0;
        const int answer = operation();
        const ObjectId made = LastCopy(operation, before);
        // The source in the pair is the top entity even when a sub-entity's step finished the
        // copy, since the copy stands for the whole entity.
        if (made != kNullObjectId) MappingAdd(mapping, top, made);
        if (perEntity) {
            // A copy leaves its source as it was, and a step that wrote the entity itself is done.
            if (!isCopy && answer != kWalkStepWritten) {
                if (flags & kWalkEntityCommit)
                    IgnoreResult(CurrentEntityCommit());
                else
                    IgnoreResult(CurrentObjectCommit());
            }
            if (!(flags & kWalkNoEvent)) Broadcast(kEntityEventEdited, current, current);
            if (isCopy) {
                // Steps that did not finish a copy give null here, so a copy is drawn once, when
                // it is complete.
                if (made != kNullObjectId && g_hooks.entityDraw) g_hooks.entityDraw(made);
            } else if (g_hooks.entityDraw && type != kTypeCodeVertex && type != kTypeCodeSeqEnd &&
                       type != kTypeCodeAttribute) {
                // Vertices, attributes and sequence ends are written back and reported, but do not
                // get a draw of their own.
                g_hooks.entityDraw(current);
            }
        }
        // The next sub-entity, up to and including the sequence end.
        const bool more = follows || type == kTypeCodeVertex || type == kTypeCodeAttribute;
        // An entity without the follow flag stops after one step. One with the flag goes on
        // through its vertices or attributes, and the sequence end stops the loop after its own
        // step has run.
        if (!more || type == kTypeCodeSeqEnd) break;
        // The operation or the write-back may have moved the reader, so it returns to the entity
        // just handled before the next one is read.
        EntityReaderSeek(here);
        if (EntityReadNext() != 0) break;
        const EntityTypeCode next = EntityRecord().TypeCode;
        // A chain that lacks its sequence end stops at the first entity of another kind, so the
        // operation does not run on a neighbour outside the selection.
        if (next != kTypeCodeVertex && next != kTypeCodeAttribute && next != kTypeCodeSeqEnd) break;
    }
}

}  // namespace

SelectionWalkerHooks SelectionWalkerHooksSet(const SelectionWalkerHooks& hooks) {
    const SelectionWalkerHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

void SelectionWalkerInstall() {
    SelectionWalkerHooks hooks;
    hooks.entityDraw = &EntityRedraw;
    hooks.redraw = &RedrawCurrentViewport;
    hooks.entityErase = &EntityEraseMarked;
    SelectionWalkerHooksSet(hooks);
}

void SelectionWalkerRedraw() {
    if (g_hooks.redraw) g_hooks.redraw();
}

// The search runs from the front, so the first copy recorded for a source wins. A null mapping
// acts as an empty one.
ObjectId WalkIdMappingFind(const WalkIdMapping* mapping, ObjectId source) {
    for (int i = 0; mapping && i < mapping->count; ++i)
        if (mapping->pairs[i].source == source) return mapping->pairs[i].copy;
    return kNullObjectId;
}

// A null slot or target gives 0 and leaves the target untouched.
int LookupSlotGetValue(const LookupSlot* slot, void** value) {
    if (!slot || !value) return 0;
    *value = slot->value;
    return 1;
}

void LookupSlotSetKey(LookupSlot* slot, std::uintptr_t key) {
    if (slot) slot->key = key;
}

// Each member is loaded into the current-entity record to read its type, so an entity held there
// before the call is lost. Members that fail to load are not counted.
int ViewportsInSelection(SelectionSet* selection, ObjectId* first, int* count) {
    if (first) *first = kNullObjectId;
    int n = 0;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(selection, &slot, &member) == 0;) {
        if (EntityLoadById(member.entity) != 0) continue;
        if (EntityRecord().TypeCode != kTypeCodeViewport) continue;
        if (n == 0 && first) *first = member.entity;
        ++n;
    }
    IgnoreResult(CurrentObjectRelease());
    if (count) *count = n;
    return n;
}

// On return the owner is still open and the container is borrowed from it, so the caller must
// close the owner and stop using the container then. When the space has no id, both stay null and
// nothing was opened.
void SelectionOwnerCall(ApiObject** owner, EntityContainer** result) {
    const ObjectId id = PaperAlone() ? PaperSpaceId() : ModelSpaceId();
    *owner = nullptr;
    *result = nullptr;
    if (id == kNullObjectId) return;
    const int status = ObjectOpen(owner, id, kOpenForRead, 0);
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    DbObjectImpl* impl = ObjectImpl(*owner);
    *result = impl ? impl->EntityList() : nullptr;
}

namespace {

// The owner is released at once: the copies are appended to it through the record, which opens it for
// write itself.
void OwnerRelease(ApiObject** owner) {
    if (!*owner) return;
    const int closed = ObjectClose(*owner);
    if (closed != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
    *owner = nullptr;
}

}  // namespace

// start keeps the first viewport handled and end moves to the latest one. A member of another type
// answers 0, leaves both alone and does not count towards the caller's total.
int ViewportEntityApply(ObjectId entity, ObjectId* start, ObjectId* end, SelectionOperation operation,
                        int flags) {
    if (EntityLoadById(entity) != 0 || EntityRecord().TypeCode != kTypeCodeViewport) return 0;
    IgnoreResult(operation());
    if (operation != &CopyContextStep && operation != &CopyContextStepEntry) {
        if (flags & kWalkEntityCommit)
            IgnoreResult(CurrentEntityCommit());
        else
            IgnoreResult(CurrentObjectCommit());
    }
    if (start && *start == kNullObjectId) *start = entity;
    if (end) *end = entity;
    if (g_hooks.entityDraw) g_hooks.entityDraw(entity);
    return 1;
}

// A null start means that no viewport ran, so there is nothing to redraw.
void ViewportsApplyFinish(SelectionSet*, ObjectId start, ObjectId) {
    if (start != kNullObjectId && g_hooks.redraw) g_hooks.redraw();
}

// The flags can be 0 because only the write-back, event and draw part of WalkEntity reads them,
// and perEntity false turns that part off.
void ObjectEntityApply(ObjectId object, WalkIdMapping* mapping, ObjectId, EntityContainer*,
                       SelectionOperation operation) {
    if (EntityLoadById(object) != 0) return;
    WalkEntity(object, operation, 0, false, mapping);
}

namespace {

void ApplyRun(SelectionSet* selection, SelectionOperation operation, int flags, WalkIdMapping* copies,
              bool ends = true);

}  // namespace

void SelectionApply(SelectionSet* selection, SelectionOperation operation, int flags) {
    if (!selection || !operation) return;
    const bool isCopy = operation == &CopyContextStep || operation == &CopyContextStepEntry;
    // One run is enough when no copies are asked for, or when the operation is itself the copying.
    if (!(flags & kWalkObjectModel) || isCopy) {
        ApplyRun(selection, operation, flags, nullptr);
        return;
    }
    // A copying mode with another operation: plain copies first (under the open context, else in place),
    // then the operation on the copies.
    const bool opened = CopyContextCurrent() == nullptr;
    if (opened) CopyContextBegin(nullptr, nullptr, nullptr, nullptr);
    WalkIdMapping mapping;
    // The end events are held back so that listeners get one pair for the whole edit, from the
    // second run.
    ApplyRun(selection, &CopyContextStep, flags | kWalkNoRedraw, &mapping, false);
    if (opened) CopyContextEnd();
    SelectionSet* copies = SelSetNew();
    for (int i = 0; copies && i < mapping.count; ++i)
        if (mapping.pairs[i].copy != kNullObjectId)
            IgnoreResult(SelSetAdd(copies, mapping.pairs[i].copy, nullptr, nullptr, 0));
    MappingFree(&mapping);
    // Clearing bit 0 makes this a run in place on the copies, with write-back, event and drawing
    // for each. The sources are not touched by it.
    if (copies) ApplyRun(copies, operation, flags & ~kWalkObjectModel, nullptr);
    SelSetDelete(copies);
}

namespace {

// One run of the walker; copies: the run's id mapping handed out (else freed); ends: the end-of-edit events.
void ApplyRun(SelectionSet* selection, SelectionOperation operation, int flags, WalkIdMapping* copies,
              bool ends) {
    WalkIdMapping mapping;
    const bool objectModel = (flags & kWalkObjectModel) != 0;
    SelectionMember member;
    // The old picture goes before any member changes, while the geometry still matches what is on
    // the screen.
    if (!objectModel && g_hooks.entityErase) {
        for (std::int32_t slot = -1; SelSetNext(selection, &slot, &member) == 0;)
            g_hooks.entityErase(member.entity);
    }
    // Paper-space viewports go through the viewport path only.
    int viewports = 0;
    ObjectId firstViewport = kNullObjectId;
    // Outside this view the count stays 0 and the viewports of the selection are passed over by
    // the main loop below.
    if (PaperAlone()) ViewportsInSelection(selection, &firstViewport, &viewports);
    ApiObject* owner = nullptr;
    EntityContainer* container = nullptr;
    if (objectModel) SelectionOwnerCall(&owner, &container);
    if (viewports > 0) {
        ObjectId start = kNullObjectId, end = kNullObjectId;
        int done = 0;
        // The walk stops once the counted viewports have run: with two of them at slots 1 and 4 of
        // ten members, it ends after slot 4.
        for (std::int32_t slot = -1; done < viewports && SelSetNext(selection, &slot, &member) == 0;)
            done += ViewportEntityApply(member.entity, &start, &end, operation, flags);
        ViewportsApplyFinish(selection, start, end);
    }
    ObjectId ownerId = kNullObjectId;
    if (owner) DbObjectGetId(owner, &ownerId);
    OwnerRelease(&owner);
    // The container belonged to the owner just closed and must not be used past this point.
    container = nullptr;
    for (std::int32_t slot = -1; SelSetNext(selection, &slot, &member) == 0;) {
        if (objectModel) {
            ApiObject* object = nullptr;
            const int status = ObjectOpen(&object, member.entity, kOpenForRead, 0);
            if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
            DbObjectImpl* impl = ObjectImpl(object);
            // The answer is saved and acted on only after the close, so a skipped member is not
            // left open.
            const bool skip = !impl || !object->ClassDesc();
            const int closed = ObjectClose(object);
            if (closed != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
            if (skip) continue;
            if (EntityLoadById(member.entity) != 0) continue;
            if (EntityRecord().TypeCode == kTypeCodeViewport) continue;
            ObjectEntityApply(member.entity, &mapping, ownerId, container, operation);
            continue;
        }
        if (EntityLoadById(member.entity) != 0) continue;
        if (EntityRecord().TypeCode == kTypeCodeViewport) continue;
        WalkEntity(member.entity, operation, flags, true, &mapping);
    }
    IgnoreResult(CurrentObjectRelease());
    if (objectModel) {
        if (!(flags & kWalkNoRedraw) && g_hooks.redraw) g_hooks.redraw();
    }
    if (ends) {
        Broadcast(kEntityEventEditEnd, kNullObjectId, kNullObjectId);
        Broadcast(kEntityEventEditEndAfter, kNullObjectId, kNullObjectId);
    }
    // The pair array now belongs to the caller, which frees it with MappingFree. Freeing it here
    // too would leave the caller with a dead pointer.
    if (copies) {
        *copies = mapping;
        return;
    }
    MappingFree(&mapping);
}

}  // namespace

}  // namespace drafter
