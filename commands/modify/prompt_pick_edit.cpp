// Prompt pick editing (prompt_pick_edit.h): a marker picked at the command prompt edits its owners.
#include "commands/modify/prompt_pick_edit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/modify/copy_context.h"
#include "commands/common/entity_prep.h"
#include "commands/modify/marker_points.h"
#include "commands/modify/transform_commands.h"
#include "display/highlight_control.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The label buffers: 21 characters each.
constexpr int kLabelSize = 21;

// One row per mode, indexed directly by the mode number, so the rows must stay in the order of the
// mode constants; row 0 is an empty filler for the idle state.
struct ModeRow {
    const char* command;  // the command name for command begin and end
    int labelItem;        // its label in group 45
    const char* label;
};
constexpr ModeRow kModes[kEditModeCount + 1] = {
    {"", 0, ""},
    {"GRIP_STRETCH", 1, "** STRETCH **"},
    {"GRIP_MOVE", 2, "** MOVE **"},
    {"GRIP_ROTATE", 3, "** ROTATE **"},
    {"GRIP_SCALE", 4, "** SCALE **"},
    {"GRIP_MIRROR", 5, "** MIRROR **"},
};

// The mode now running; PromptPickHandler sets it before each run and puts it back to idle when
// the editing ends.
int g_mode = kEditModeIdle;
std::int16_t g_flag = 0;
// One byte more than the label length, for the terminator; longer message texts are cut by
// snprintf.
char g_statusLabel[kLabelSize + 1] = {};
char g_promptLabel[kLabelSize + 1] = {};
// Null means the built-in MarkerEditModeRun.
MarkerEditModeFn g_runner = nullptr;
// Borrowed from the caller and possibly null; nothing here creates or frees it.
SelectionSet* g_globalSet = nullptr;
PromptPickHooks g_pickHooks{};
// The one request buffer. Request() overwrites it on each call and returns its address, so a
// returned pointer describes only the latest question.
InputRequest g_request{};
// Carries the matrix to TransformCurrentInPlace, which SelectionApply calls without arguments; it
// has to be set before the walk starts.
Matrix44 g_transform;
bool g_copying = false;  // the Copy keyword was given in this editing

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kPickEditGroup, item, fallback);
}

// Builds a question in the shared buffer. The keyword flag is added only when a keyword list is
// given, and the list itself is kept by pointer, so it must stay alive until the answer has been
// read.
InputRequest* Request(std::uint32_t flags, const char* keywords, const char* prompt) {
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    g_request.keywords = keywords;
    g_request.prompt = PromptTextFormat(prompt, nullptr);
    return &g_request;
}

bool InSet(SelectionSet* set, ObjectId id) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (m.entity == id) return true;
    return false;
}

// Keeps an entity from standing in both the pick set and the selection being edited. Does nothing
// while no global set is registered.
void RemoveFromGlobal(ObjectId id) {
    if (!g_globalSet) return;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(g_globalSet, &slot, &m) == 0;)
        if (m.entity == id) SelSetRemoveAt(g_globalSet, slot, 0);
}

// The in-place transform of the current top-level entity (its sub-entities follow it).
int TransformCurrentInPlace() {
    return CurrentEntityTransformInPlace(g_transform);
}

// The mirror in the line from the base through the answer (world points) made the mirror transform.
void MirrorLineSet(const Point3& base, const Point3& to) {
    // The line is left behind for MirrorEntityStep, which receives no points itself, so this must
    // run before the selection is walked.
    Point3 a, b;
    PointWorldToUcsPlane(&base, &a);
    PointWorldToUcsPlane(&to, &b);
    IgnoreResult(MirrorTransformBuild(a, a));  // a fresh line
    IgnoreResult(MirrorTransformBuild(a, b));
}

// The transform of one mode from the base point and the answer.
Matrix44 ModeTransform(int mode, const Point3& base, const Point3& to, double value) {
    // Starts from identity, and modes without a case of their own (stretch, mirror) get identity
    // back; they do their work by other routes.
    Transform34 t;
    TransformSetIdentity(&t);
    switch (mode) {
        case kEditModeMove:
            t.m[0][3] = to.x - base.x;
            t.m[1][3] = to.y - base.y;
            t.m[2][3] = to.z - base.z;
            break;
        case kEditModeRotate: {
            const double c = std::cos(value), s = std::sin(value);
            t.m[0][0] = c, t.m[0][1] = -s, t.m[1][0] = s, t.m[1][1] = c;
            // The offset is base minus the rotated base, which keeps the base point fixed. With
            // base (2, 0) and a quarter turn, c is 0 and s is 1, so the offset is (2, -2); the
            // base rotates to (0, 2) and lands on (2, 0) again. The angle is in radians.
            t.m[0][3] = base.x - c * base.x + s * base.y;
            t.m[1][3] = base.y - s * base.x - c * base.y;
            break;
        }
        case kEditModeScale:
            for (int i = 0; i < 3; ++i) t.m[i][i] = value;
            // Same idea for scaling: base x 10 with factor 3 gives offset -20, and 10 * 3 - 20 is
            // 10 again.
            t.m[0][3] = base.x * (1 - value);
            t.m[1][3] = base.y * (1 - value);
            t.m[2][3] = base.z * (1 - value);
            break;
        default:
            break;
    }
    UpdateTransformMask(&t);
    return CopyMatrixOf(t);
}

// Stretch: the hot points of each member move by the offset, by their bit ids.
void StretchMembers(SelectionSet* selection, const Vector3& d) {
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(selection, &slot, &member) == 0;) {
        // A member that can no longer be loaded is skipped; the others are still stretched.
        if (EntityLoadById(member.entity) != 0) continue;
        // Walks the member and the records that follow it, such as the vertices of a polyline or
        // the attributes of a block reference, since each part can have hot markers of its own.
        for (;;) {
            LegacyEntityRecord& r = EntityRecord();
            const ObjectId part = CurrentEntityId();
            const std::uint32_t bits = MarkerBitsOf(part);
            const EntityTypeCode type = r.TypeCode;
            // Type and follow flag are copied before the commit, so the loop tests below don't
            // depend on the state of the record after it.
            const bool follows = r.EntitiesFollow != 0;
            auto move = [&](Point3& p) { p = Point3{p.x + d.x, p.y + d.y, p.z + d.z}; };
            // Parts without hot markers are not committed; types without a case below are reset to
            // unchanged as well.
            bool changed = bits != 0;
            switch (type) {
                case kTypeCodeLine:
                    // The middle marker moves both ends, so the line shifts as a whole. Testing
                    // both bits in one mask moves an end just once even when its own marker and
                    // the middle are both hot.
                    if (bits & (kMarkerBitStart | kMarkerBitMiddle)) move(r.P1);
                    if (bits & (kMarkerBitEnd | kMarkerBitMiddle)) move(r.P2);
                    break;
                case kTypeCodePoint:
                    if (bits & kMarkerBitPoint) move(r.P1);
                    break;
                case kTypeCodeCircle:
                    // A hot centre wins over hot quadrants: the circle moves and keeps its radius.
                    if (bits & kMarkerBitCentre) {
                        move(r.Center);
                    } else if (bits) {
                        // A quadrant sets the radius to the dragged point's distance from the centre.
                        Point3 q{};
                        // Tries the quadrant bits one by one from the lowest; the first hot one
                        // with a known marker point decides, even if several are hot.
                        for (std::uint32_t b = kMarkerBitQuadrantX; b <= kMarkerBitQuadrantMinusY; b <<= 1)
                            if ((bits & b) && MarkerPointOf(&q, part, b)) break;
                        // With centre (0, 0), quadrant (5, 0) and offset (2, 0) the radius becomes
                        // 7. Only the x and y distances count.
                        r.Radius = std::hypot(q.x + d.x - r.Center.x, q.y + d.y - r.Center.y);
                    }
                    break;
                case kTypeCodeVertex:
                    if (bits & kMarkerBitStart) move(r.P2);
                    break;
                case kTypeCodeText:
                case kTypeCodeAttribute:
                case kTypeCodeAttributeDef:
                case kTypeCodeShape:
                    if (bits & kMarkerBitInsertion) move(r.TextPoint);
                    if (bits & kMarkerBitAlignment) move(r.AlignPoint);
                    break;
                case kTypeCodeBlockRef:
                    if (bits & kMarkerBitInsertion) move(r.P1);
                    break;
                default:
                    changed = false;
                    break;
            }
            if (changed) IgnoreResult(CurrentEntityCommit());
            // Vertices and attributes carry no follow flag but have successors, so they must not
            // end the walk; it then stops at the sequence end or when no further record can be
            // read.
            if (!follows && type != kTypeCodeVertex && type != kTypeCodeAttribute) break;
            if (type == kTypeCodeSeqEnd || EntityReadNext() != 0) break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
}

// One copy of the selection under the mode's transform from the base point.
void CopyUnderMode(int mode, SelectionSet* selection, const Point3& base, const Point3& to, double value) {
    // Move, rotate and scale share the copy context, which is opened here and closed after the
    // walk. Mirror and the default case return before that, as they never open one.
    switch (mode) {
        case kEditModeMove:
            CopyContextBegin(&base, &to, nullptr, nullptr);
            break;
        case kEditModeRotate: {
            const Vector3 axes[2] = {{std::cos(value), std::sin(value), 0},
                                     {-std::sin(value), std::cos(value), 0}};
            CopyContextBegin(&base, &base, nullptr, axes);
            break;
        }
        case kEditModeScale:
            CopyContextBegin(&base, &base, &value, nullptr);
            break;
        case kEditModeMirror:
            // Mirrored copies: the sources stay as they are.
            MirrorLineSet(base, to);
            SelectionApply(selection, &MirrorEntityStep, kCopyModeKeep);
            return;
        default:
            return;
    }
    SelectionApply(selection, &CopyContextStep, kWalkObjectModel);
    CopyContextEnd();
}

// Refreshes the status item (nothing without one).
void StatusRefresh() {
    if (g_pickHooks.statusRefresh) g_pickHooks.statusRefresh(g_statusLabel);
}

}  // namespace

// Returns the previous hooks so that a caller can put them back later.
PromptPickHooks PromptPickHooksSet(const PromptPickHooks& hooks) {
    const PromptPickHooks old = g_pickHooks;
    g_pickHooks = hooks;
    return old;
}

// Passing null brings the built-in runner back; the old function is returned for restoring.
MarkerEditModeFn MarkerEditModeRunSet(MarkerEditModeFn fn) {
    const MarkerEditModeFn old = g_runner;
    g_runner = fn;
    return old;
}

int PickEditMode() {
    return g_mode;
}

// 1 while PromptPickHandler is running its modes, 0 otherwise.
std::int16_t PickEditFlag() {
    return g_flag;
}

SelectionSet* PickEditGlobalSet() {
    return g_globalSet;
}

// Stores only the pointer, so the set has to outlive its registration; pass null before freeing
// it.
void PickEditGlobalSetSet(SelectionSet* set) {
    g_globalSet = set;
}

// The mask argument is ignored. The check makes the member the current entity, so callers release
// the current object after their loop.
int SelectionMemberValidate(const SelectionMember& member, std::uint32_t) {
    // The least filter: a live entity of the drawing passes.
    if (EntityLoadById(member.entity) != 0) return 0;
    return EntityRecord().TypeCode > 0 ? 1 : 0;
}

namespace {

// Asks and applies one mode. The result steers the loop in PromptPickHandler: -1 (empty answer)
// goes on to the next mode, a mode number runs that mode next, and 0 ends the editing, also for a
// mode out of range or a missing selection.
int ModeRunBody(int mode, SelectionSet* selection, const Point3& base) {
    if (mode < kEditModeStretch || mode > kEditModeMirror || !selection) return 0;
    // Base is handled as answer 1 and Copy as answer 2, so a translated text must keep these two
    // in the first places.
    const char* keywords = Text(10, "Base Copy eXit");
    Point3 ucsBase;
    PointWorldToUcsPlane(&base, &ucsBase);
    for (;;) {
        Point3 to{};
        double value = 0.0;
        int got = kInputOk;
        // Set again on every pass, so that with Copy each new answer starts from the same base and
        // not from the previous answer.
        InputLastPointSet(ucsBase);
        switch (mode) {
            case kEditModeStretch:
            case kEditModeMove:
            case kEditModeMirror: {
                const int item = mode == kEditModeStretch ? 6 : mode == kEditModeMove ? 7 : 9;
                const char* fallback = mode == kEditModeStretch ? "Stretch to point or [Base point/Copy/eXit]"
                                       : mode == kEditModeMove  ? "Move to point or [Base point/Copy/eXit]"
                                                                : "Second point or [Base point/Copy/eXit]";
                got = InputGetPoint(Request(kInputAllowEmpty | kInputBasePoint | kInputRubberBand, keywords,
                                            Text(item, fallback)),
                                    &to);
                // Points are entered in the UCS while the base and the transforms are in world
                // coordinates. For any other result the point is not used.
                if (got == kInputOk) PointUcsPlaneToWorld(&to, &to);
                break;
            }
            case kEditModeRotate:
                got = InputGetAngle(
                    Request(kInputAllowEmpty, keywords, Text(8, "Rotation angle or [Base point/Copy/eXit]")),
                    &value);
                break;
            case kEditModeScale:
                // A factor of zero would collapse the entities onto the base point, so it is
                // refused at input, as are negative factors.
                got = InputGetReal(Request(kInputAllowEmpty | kInputNoZero | kInputNoNegative, keywords,
                                           Text(11, "Scale factor or [Base point/Copy/eXit]")),
                                   &value);
                break;
        }
        if (got == kInputEmpty) return -1;
        if (got == 1) return mode;  // base point: the mode runs again from the picked marker
        if (got == 2) {
            // Copy: from now on each answer makes a copy and the mode asks again.
            g_copying = true;
            continue;
        }
        if (got != kInputOk) return 0;  // eXit, cancel
        if (mode == kEditModeStretch) {
            if (g_copying) continue;  // the stretch edits in place only
            StretchMembers(selection, Vector3{to.x - base.x, to.y - base.y, to.z - base.z});
            return 0;
        }
        if (g_copying) {
            // The sources stay in place and the question comes back, so one run can make many
            // copies; an empty answer or eXit leaves the loop.
            CopyUnderMode(mode, selection, base, to, value);
            continue;
        }
        if (mode == kEditModeMirror) {
            MirrorLineSet(base, to);
            // In-place mirroring differs from the copying case only in the mode passed, which
            // replaces the sources.
            SelectionApply(selection, &MirrorEntityStep, kCopyModeReplace);
            return 0;
        }
        g_transform = ModeTransform(mode, base, to, value);
        SelectionApply(selection, &TransformCurrentInPlace, kWalkEntityCommit);
        return 0;
    }
}

}  // namespace

int MarkerEditModeRun(int mode, SelectionSet* selection, const Point3& base) {
    const int result = ModeRunBody(mode, selection, base);
    // The Copy keyword holds until the editing ends.
    if (result != -1 && (result < kEditModeStretch || result > kEditModeMirror)) g_copying = false;
    return result;
}

// Handles a pick on a marker. With the add flag it only changes which markers are hot and returns
// 0; a plain pick, or a null event, runs the edit modes until one ends the editing and returns 1.
// It also returns 0 when no editable member is left.
int PromptPickHandler(MarkerPoint* marker, SelectionSet* selection, const PickEvent* event) {
    if (!marker || !selection) return 0;
    if (event && (event->flags & kPickEventAddFlag)) {
        // Only a marker that is about to become hot and has no owner in the selection brings its
        // owners in; a hot one is simply toggled off below.
        if (!MarkerIsHot(marker) && !MarkerOwnedByAny(marker, selection)) {
            // The owners are gathered in a set of their own first, so that exactly these leave the
            // global set and join the selection.
            SelectionSet fresh{};
            if (!SelSetCreate(&fresh)) return 0;
            MarkerOwnersAddToSet(&fresh, marker, 0);
            SelectionMember m;
            for (std::int32_t slot = -1; SelSetNext(&fresh, &slot, &m) == 0;) {
                RemoveFromGlobal(m.entity);
                SelSetAddUnique(selection, m.entity, ViewportSetAll(), 0);
            }
            SelSetFree(&fresh);
        }
        MarkerToggle(marker);
        return 0;
    }
    // Remembered before the owners are added, because the hot marker is chosen further down by
    // whether the caller came with an empty selection.
    const bool wasEmpty = SelSetCount(selection) == 0;
    if (wasEmpty) {
        MarkerOwnersAddToSet(selection, marker, 1);
        SelectionMember m;
        for (std::int32_t slot = -1; SelSetNext(selection, &slot, &m) == 0;) RemoveFromGlobal(m.entity);
    }
    // Members the filter refuses go back to the global pick set.
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(selection, &slot, &m) == 0;) {
        if (SelectionMemberValidate(m, kPickEditFilterMask)) continue;
        SelSetRemoveAt(selection, slot, 0);
        // The membership test avoids a second entry for an entity that is already in the global
        // set.
        if (g_globalSet && !InSet(g_globalSet, m.entity)) SelSetAddUnique(g_globalSet, m.entity, nullptr, 0);
    }
    IgnoreResult(CurrentObjectRelease());
    // Leaves before the undo mark is opened, so a refused pick leaves no empty undo group.
    if (SelSetCount(selection) == 0) return 0;
    if (wasEmpty) MarkerMakeHot(marker);

    g_flag = 1;
    g_copying = false;
    // Opens the undo group that the matching call at the end closes, so all modes of one editing
    // fall into it. It carries the stretch name whichever mode does the work.
    UndoCommandMark(1, kModes[kEditModeStretch].command);
    char savedStatus[kLabelSize + 1], savedPrompt[kLabelSize + 1];
    std::memcpy(savedStatus, g_statusLabel, sizeof savedStatus);
    std::memcpy(savedPrompt, g_promptLabel, sizeof savedPrompt);
    // For a selection that was already filled: if none of its markers is hot, the picked one
    // becomes hot, as stretch would otherwise find nothing to move.
    if (!MarkersAnyHotInSet(selection) && MarkerOwnedByAny(marker, selection)) MarkerMakeHot(marker);
    // A copy, so the base stays the same through all modes of this editing.
    const Point3 base = marker->point;
    Point3 ucs;
    PointWorldToUcsPlane(&base, &ucs);
    InputLastPointSet(ucs);

    const MarkerEditModeFn run = g_runner ? g_runner : &MarkerEditModeRun;
    int mode = kEditModeIdle;
    int requested = 0;
    for (;;) {
        // Steps to the next mode and wraps around: with five modes, 2 gives 3 and 5 gives 1.
        // Skipped when the last run asked for a certain mode.
        if (!requested) mode = mode % kEditModeCount + 1;
        requested = 0;
        g_mode = mode;
        if (g_pickHooks.commandBegin) g_pickHooks.commandBegin(kModes[mode].command);
        std::snprintf(g_statusLabel, sizeof g_statusLabel, "%s",
                      Text(kModes[mode].labelItem, kModes[mode].label));
        std::memcpy(g_promptLabel, g_statusLabel, sizeof g_promptLabel);
        StatusRefresh();
        const int result = run(mode, selection, base);
        if (g_pickHooks.commandEnd) g_pickHooks.commandEnd();
        // A mode number as result is run next instead of the following one; this is how the Base
        // keyword repeats the same mode.
        if (result >= kEditModeStretch && result <= kEditModeMirror) {
            mode = result;
            requested = 1;
        } else if (result != -1) {
            break;
        }
    }
    g_mode = kEditModeIdle;
    StatusRefresh();
    std::memcpy(g_statusLabel, savedStatus, sizeof savedStatus);
    std::memcpy(g_promptLabel, savedPrompt, sizeof savedPrompt);
    g_flag = 0;
    UndoCommandMark(0, nullptr);
    MarkersUnhotAll();
    IgnoreResult(CurrentObjectRelease());
    // Returned even if the user left without changing anything, so 1 means that the modes ran, not
    // that an entity was edited.
    return 1;
}

// ---- Picks at the command prompt ----------------------------------------------------------------------------

namespace {

// The entities whose markers picks at the prompt have shown.
std::vector<ObjectId> g_shownByPick;

// Every marker off the screen and out of the table.
void MarkersDrop() {
    // Emptied before the early return, so the list is cleared even when the table already is.
    g_shownByPick.clear();
    if (MarkerTableCount() == 0) return;
    IgnoreResult(MarkersRemove(kNullObjectId));
    MarkerTableClear();
}

// 1 when the entity owns a marker of the table.
bool MarkersShownFor(ObjectId entity) {
    // A marker can belong to several entities, so the whole owner list of each one is searched.
    for (int i = 0; i < MarkerTableCount(); ++i)
        for (const MarkerOwner* o = MarkerTableAt(i)->owners; o; o = o->next)
            if (o->entity == entity) return true;
    return false;
}

}  // namespace

// Returns the marker nearest to the pick within a square box of pixels around it, or null if there
// is none or no current viewport.
MarkerPoint* MarkerUnderPick(const Point3& point) {
    if (!CurrentViewport) return nullptr;
    int px = 0, py = 0;
    PixelOfPointScreen(&point, &px, &py);
    MarkerPoint* best = nullptr;
    int bestDistance = 0;
    for (int i = 0; i < MarkerTableCount(); ++i) {
        MarkerPoint* marker = MarkerTableAt(i);
        Point3 ucs;
        // Markers are stored in world coordinates, while the pick is projected as it comes; the
        // conversion makes the two pixel positions comparable.
        PointWorldToUcsPlane(&marker->point, &ucs);
        int mx = 0, my = 0;
        PixelOfPointScreen(&ucs, &mx, &my);
        const int dx = std::abs(mx - px), dy = std::abs(my - py);
        if (dx > kMarkerPickHalf || dy > kMarkerPickHalf) continue;
        // Nearness is the sum of the pixel distances: of two markers in the box, offsets 3 and 1
        // (sum 4) beat 2 and 3 (sum 5). On a tie the earlier one in the table stays.
        if (!best || dx + dy < bestDistance) {
            best = marker;
            bestDistance = dx + dy;
        }
    }
    return best;
}

void PromptPickMarkersClear() {
    // Markers shown by other means are left alone as long as no pick has shown any; otherwise the
    // whole table goes.
    if (!g_shownByPick.empty()) MarkersDrop();
}

// Markers are tested before entities, so a marker lying on an entity starts the editing instead of
// picking the entity again.
int PromptPickAt(const Point3& point) {
    if (MarkerPoint* marker = MarkerUnderPick(point)) {
        // Starts empty on purpose: the handler then fills it with the marker's owners and makes
        // the marker hot.
        SelectionSet selection{};
        if (!SelSetCreate(&selection)) return kPromptPickNothing;
        // No add flag, so the handler goes straight to the edit modes.
        const PickEvent event{0};
        const int edited = PromptPickHandler(marker, &selection, &event);
        SelSetFree(&selection);
        // The edited entities' points have moved: their markers go, and the view shows the result.
        MarkersDrop();
        if (edited) SelectionWalkerRedraw();
        return edited ? kPromptPickEdited : kPromptPickNothing;
    }
    const std::vector<ObjectId> hits = PickEntitiesAtPoint(point);
    if (hits.empty()) {
        // A pick on empty space takes down the markers that earlier picks have shown.
        PromptPickMarkersClear();
        return kPromptPickNothing;
    }
    // Only the first hit counts when several entities lie under the pick.
    const ObjectId entity = hits.front();
    // Picking the same entity again must not add its markers twice. Markers of entities picked
    // earlier stay, so they build up from pick to pick.
    if (!MarkersShownFor(entity)) {
        IgnoreResult(MarkerPointsInSpace(entity));
        g_shownByPick.push_back(entity);
    }
    IgnoreResult(CurrentObjectRelease());
    return kPromptPickShown;
}

}  // namespace drafter
