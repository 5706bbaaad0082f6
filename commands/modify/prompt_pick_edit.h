// Prompt pick editing and the selection walker (message group 45).
//
// The selection walker applies one per-entity operation to every entity of a selection: sub-entities up
// to their sequence end, object entities, paper-space viewports, write-back, editor events and redraw in
// one place. It is the back end of the commands that copy, move, rotate, scale or mirror selections:
//
//     CopyContextBegin(nullptr, nullptr, nullptr, nullptr);
//     SelectionApply(set, &CopyContextStep, kWalkObjectModel | kWalkNoRedraw);
//     CopyContextEnd();
//
// The prompt pick handler runs when the user picks a marker at the command prompt: it puts the marker's
// owners into the pick selection and cycles through five editing modes on it (stretch, move, rotate,
// scale, mirror), each run as a command of its own; a mode's answer 1..5 asks for that mode next, -1 for
// the next one in the cycle (after 5 comes 1), anything else ends the editing.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;
struct MarkerPoint;
class ApiObject;
class EntityContainer;

// ---- Module constants
// --------------------------------------------------------------------------------------

constexpr int kPickEditGroup = 45;

// Walker flags.
constexpr int kWalkObjectModel = 0x1;   // copies through the object layer and an id mapping
constexpr int kWalkEntityCommit = 0x4;  // write back with CurrentEntityCommit (else CurrentObjectCommit)
constexpr int kWalkViewports = 0x8;     // viewport mode for paper-space viewports
constexpr int kWalkNoEvent = 0x10;      // no per-entity editor event
constexpr int kWalkNoRedraw = 0x20;     // no redraw callback at the end
// The flags word is also the copy mode of the transform commands (transform_commands.h): bit 0 makes
// copies; with an operation other than CopyContextStep the copies are made first and the operation then
// runs on them in place (the sources keep their ids).
// An operation's answer that says it wrote the entity back itself: the walker writes nothing again.
constexpr int kWalkStepWritten = 0x10000;

// Kinds of editor event 13 (entity changed) the walker broadcasts.
constexpr int kEntityEventEdited = 4;
constexpr int kEntityEventEditEnd = 2;
constexpr int kEntityEventEditEndAfter = 8;

// The selection filter's option mask of the pick handler.
constexpr std::uint32_t kPickEditFilterMask = 0x81A0;
// The add flag of a pick event: bit 3 of its flags byte.
constexpr std::uint8_t kPickEventAddFlag = 0x08;

// The editing modes.
constexpr int kEditModeIdle = 0;
constexpr int kEditModeStretch = 1;
constexpr int kEditModeMove = 2;
constexpr int kEditModeRotate = 3;
constexpr int kEditModeScale = 4;
constexpr int kEditModeMirror = 5;
constexpr int kEditModeCount = 5;

// ---- Records
// -----------------------------------------------------------------------------------------------

// The per-entity operation (most often CopyContextStep) → its result (ignored by the walker).
using SelectionOperation = int (*)();

// The data of editor event 13.
struct EntityEditEvent {
    int kind;
    ObjectId entity;
    ObjectId subEntity;
    double scale;
};

// A pick event: its flags byte (bit 3 the add flag).
struct PickEvent {
    std::uint8_t flags;
};

// A lookup slot: {key, value pointer, flags}.
struct LookupSlot {
    std::uintptr_t key;
    void* value;
    std::uint32_t flags;
};

// The id mapping of one walker run: each source entity and the copy made of it.
struct WalkIdMapping {
    struct Pair {
        ObjectId source;
        ObjectId copy;
    };
    Pair* pairs = nullptr;
    int count = 0;
    int capacity = 0;
};

// The walker's services: drawing one entity, the redraw callback at the end of an object-model run, and
// the erase of a member before a run in place. Every member may be null (nothing done).
struct SelectionWalkerHooks {
    void (*entityDraw)(ObjectId entity) = nullptr;
    void (*redraw)() = nullptr;
    void (*entityErase)(ObjectId entity) = nullptr;
};
// Installs the services → the previous ones.
SelectionWalkerHooks SelectionWalkerHooksSet(const SelectionWalkerHooks& hooks);
// The program's own: EntityRedraw, a redraw of the current viewport's drawing, EntityEraseMarked.
void SelectionWalkerInstall();
// Runs the redraw callback (nothing without one).
void SelectionWalkerRedraw();

// ---- The selection walker
// ----------------------------------------------------------------------------------

// Applies the operation to every entity of the selection (see the head of this file).
void SelectionApply(SelectionSet* selection, SelectionOperation operation, int flags);
// Counts the paper-space viewports (type 24) of the selection; *first the first one's id.
int ViewportsInSelection(SelectionSet* selection, ObjectId* first, int* count);
// Opens the owner of the selection's space (paper space when the paper layout is shown alone, else model
// space) for read and gives its entity container. Database errors are fatal reports.
void SelectionOwnerCall(ApiObject** owner, EntityContainer** result);
// Applies the operation to one paper-space viewport entity and redraws it → 1 when it ran.
int ViewportEntityApply(ObjectId entity, ObjectId* start, ObjectId* end, SelectionOperation operation,
                        int flags);
// Redraws the viewports touched.
void ViewportsApplyFinish(SelectionSet* selection, ObjectId start, ObjectId end);
// Object-model mode: applies the operation to the entity (and, through the current-entity record, its
// sub-entities to the sequence end), recording each copy in the mapping.
void ObjectEntityApply(ObjectId object, WalkIdMapping* mapping, ObjectId owner, EntityContainer* container,
                       SelectionOperation operation);
// The copy the mapping holds for a source entity (null when none).
ObjectId WalkIdMappingFind(const WalkIdMapping* mapping, ObjectId source);

int LookupSlotGetValue(const LookupSlot* slot, void** value);
void LookupSlotSetKey(LookupSlot* slot, std::uintptr_t key);

// ---- Prompt pick editing
// -----------------------------------------------------------------------------------

// A mode's routine: the selection and the base point → the next-mode code.
using MarkerEditModeFn = int (*)(int mode, SelectionSet* selection, const Point3& base);
// Replaces the mode runner (tests; null: MarkerEditModeRun) → the previous one.
MarkerEditModeFn MarkerEditModeRunSet(MarkerEditModeFn fn);
// The five modes: stretch moves the hot markers' points; move, rotate, scale and mirror transform the
// selection in place by one input from the base point. After the Copy keyword each answer makes a copy
// instead and the mode asks again (until eXit or an empty answer). → 1..5 (that mode next), -1 (the next
// mode), or another value (end).
int MarkerEditModeRun(int mode, SelectionSet* selection, const Point3& base);

// The session's services around each mode: command begin and end with the mode's command name, and the
// status item's refresh with the label. Every member may be null.
struct PromptPickHooks {
    void (*commandBegin)(const char* name) = nullptr;
    void (*commandEnd)() = nullptr;
    void (*statusRefresh)(const char* label) = nullptr;
};
PromptPickHooks PromptPickHooksSet(const PromptPickHooks& hooks);

struct SelectionMember;
// The least selection filter of the handler: a live entity passes → 1, else 0.
int SelectionMemberValidate(const SelectionMember& member, std::uint32_t mask);

// The handler at the command prompt → 0 when nothing was edited, 1 after the editing modes ran.
int PromptPickHandler(MarkerPoint* marker, SelectionSet* selection, const PickEvent* event);
// A pick of the view at the command prompt (user coordinates), no command running: on a shown marker (within
// kMarkerPickHalf pixels) the editing modes run on its owners (PromptPickHandler with a fresh selection) and
// the markers go → kPromptPickEdited (kPromptPickNothing when the handler edited nothing); on an entity under
// the pick box its marker points are shown → kPromptPickShown; on empty space the shown markers go →
// kPromptPickNothing.
//
//     if (InputLineEndedByPick() && InputPointerEvent(&point, &modifiers)) PromptPickAt(point);
constexpr int kPromptPickNothing = 0;
constexpr int kPromptPickShown = 1;
constexpr int kPromptPickEdited = 2;
// How near a pick must come to a marker, in screen pixels each way: the drawn square and a pixel around it.
constexpr int kMarkerPickHalf = 3;
int PromptPickAt(const Point3& point);
// The shown marker under a pick (user coordinates), the nearest when several are, or null.
MarkerPoint* MarkerUnderPick(const Point3& point);
// When picks at the prompt have shown markers: takes every marker off the screen and out of the table (the
// command loop runs it before each command).
void PromptPickMarkersClear();

// The current edit mode (0 idle) and the edit-mode flag (1 while the editing runs).
int PickEditMode();
std::int16_t PickEditFlag();
// The global pick set the handler moves members to and from (the program's; tests may replace it).
SelectionSet* PickEditGlobalSet();
void PickEditGlobalSetSet(SelectionSet* set);

}  // namespace drafter
