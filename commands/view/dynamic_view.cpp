// The dynamic view command: selection or built-in model, the option loop with its undo steps, and the
// view values kept in the viewport and the drawing's view settings.
#include "commands/view/dynamic_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/command_utils.h"
#include "commands/common/entity_prep.h"
#include "commands/view/view_point.h"
#include "commands/view/view_regen.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/highlight_control.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The active flag is 1 from the start of the command until either of its returns. The step count
// is reset only when a command starts, so it can still be read after the command ends. The world
// setting starts at 1, which lets the command leave a user coordinate system while it runs.
int g_active = 0;
int g_steps = 0;
int g_worldSetting = 1;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDynamicViewGroup, item, fallback);
}

// The built-in model: a small house, one unit long, of nine faces (the gables are triangles: the fourth
// corner repeats the third).
// clang-format off
const std::int8_t kModelFaces[] = {
    // edges, colour, corner 1, corner 2, corner 3, corner 4
    0, 8,   0, 0, 0,     100, 0, 0,    100, 60, 0,    0, 60, 0,    // floor
    0, 1,   0, 0, 0,     100, 0, 0,    100, 0, 50,    0, 0, 50,    // front wall
    0, 1,   0, 60, 0,    100, 60, 0,   100, 60, 50,   0, 60, 50,   // back wall
    0, 3,   0, 0, 0,     0, 60, 0,     0, 60, 50,     0, 0, 50,    // left wall
    0, 3,   100, 0, 0,   100, 60, 0,   100, 60, 50,   100, 0, 50,  // right wall
    0, 5,   0, 0, 50,    100, 0, 50,   100, 29, 80,   0, 29, 80,   // roof, front slope
    0, 5,   0, 60, 50,   100, 60, 50,  100, 31, 80,   0, 31, 80,   // roof, back slope
    0, 2,   0, 0, 50,    0, 60, 50,    0, 30, 80,     0, 30, 80,   // left gable
    0, 2,   100, 0, 50,  100, 60, 50,  100, 30, 80,   100, 30, 80, // right gable
    'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// Prompts with a default shown in angle brackets.
int AskReal(const char* text, double current, double* value) {
    // The default is shown with six significant digits only. An empty answer returns the untouched
    // current value, so pressing Enter loses no precision. Any result other than a value or an
    // empty answer goes back to the caller, and *value keeps what it held.
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.6g", current);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputCallerPrompt;
    r.prompt = PromptTextFormat(text, shown);
    double v = current;
    const int got = InputGetReal(&r, &v);
    if (got == kInputEmpty)
        v = current;
    else if (got != kInputOk)
        return got;
    *value = v;
    return kInputOk;
}
// Works as AskReal does, but the current value is in radians and only the shown default is turned
// into degrees, so 1.5708 appears as about 90.
int AskAngle(const char* text, double current, double* value) {
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.6g", current * 180.0 / M_PI);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputCallerPrompt;
    r.prompt = PromptTextFormat(text, shown);
    double v = current;
    const int got = InputGetAngle(&r, &v);
    if (got == kInputEmpty)
        v = current;
    else if (got != kInputOk)
        return got;
    *value = v;
    return kInputOk;
}
// The prompt carries no default and empty input is not allowed for. With fromLast the point is
// asked for relative to the last one, as the second point of a pair is.
int AskPoint(const char* text, Point3* point, bool fromLast) {
    InputRequest r{};
    r.flags = kInputCallerPrompt | kInput3D;
    r.prompt = text;
    return fromLast ? InputGetPointFromLast(&r, point) : InputGetPoint(&r, point);
}

double Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// ---- The option routines (→ 1 a step was taken, 0 nothing changed) ----------------------------------------

int OptionCamera(DynamicViewValues* v) {
    // The length of the direction is the camera distance, and it is kept while the two angles
    // change. A zero direction counts as length 1, which avoids a division by zero below.
    const double distance = Length(v->direction) > 0.0 ? Length(v->direction) : 1.0;
    double a = std::atan2(v->direction.y, v->direction.x);
    // Rounding can push z / distance slightly beyond 1, where asin gives NaN, so the ratio is
    // clamped first.
    double b = std::asin(std::fmax(-1.0, std::fmin(1.0, v->direction.z / distance)));
    if (AskAngle(Text(10, "Camera angle from the X axis in the XY plane"), a, &a) != kInputOk) return 0;
    if (AskAngle(Text(11, "Camera angle from the XY plane"), b, &b) != kInputOk) return 0;
    // Polar angles back to a vector. With distance 2, a = 0 and b = 0 this gives (2, 0, 0); with b
    // = 90 degrees it gives (0, 0, 2). The values are written only after both answers succeeded,
    // so a cancel at the second prompt leaves the view as it was.
    v->direction = Vector3(distance * std::cos(b) * std::cos(a), distance * std::cos(b) * std::sin(a),
                           distance * std::sin(b));
    return 1;
}

int OptionTarget(DynamicViewValues* v) {
    Point3 p;
    if (AskPoint(Text(12, "Target point: "), &p, false) != kInputOk) return 0;
    // The direction runs from the target to the camera and stays the same, so the camera moves
    // along with the target.
    v->target = p;
    return 1;
}

int OptionDistance(DynamicViewValues* v) {
    const double now = Length(v->direction);
    double d = now;
    if (AskReal(Text(13, "Distance from the camera to the target"), now, &d) != kInputOk) return 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(d > 0.0)) {
        ConsolePrint("%s", Text(14, "The distance must be above zero.\n"));
        return 0;
    }
    // Only the length changes: direction (3, 0, 4) has length 5, so a distance of 10 gives scale 2
    // and (6, 0, 8). A zero direction cannot be scaled, so the camera is put straight above the
    // target on the Z axis.
    const double scale = now > 0.0 ? d / now : 0.0;
    v->direction = now > 0.0 ? Vector3(v->direction.x * scale, v->direction.y * scale, v->direction.z * scale)
                             : Vector3(0.0, 0.0, d);
    // Bit 1 of the mode is perspective. Giving a distance turns it on, even when Enter kept the
    // present distance.
    v->mode = static_cast<std::int16_t>(v->mode | 1);
    return 1;
}

int OptionPoints(DynamicViewValues* v) {
    Point3 target, camera;
    if (AskPoint(Text(12, "Target point: "), &target, false) != kInputOk) return 0;
    if (AskPoint(Text(15, "Camera point: "), &camera, true) != kInputOk) return 0;
    // Target to camera, the sense every direction in these routines has. Both points are held in
    // locals until they are known to differ, because a zero vector would leave no line of sight.
    const Vector3 d(camera.x - target.x, camera.y - target.y, camera.z - target.z);
    if (Length(d) == 0.0) {
        ConsolePrint("%s", Text(16, "The camera and the target must differ.\n"));
        return 0;
    }
    v->target = target;
    v->direction = d;
    return 1;
}

int OptionPan(DynamicViewValues* v) {
    Point3 a, b;
    if (AskPoint(Text(17, "Displacement base point: "), &a, false) != kInputOk) return 0;
    if (AskPoint(Text(18, "Second point: "), &b, true) != kInputOk) return 0;
    // The view centre moves against the displacement, so the drawing seems to follow it: from base
    // (2, 1) to (5, 1) the centre goes 3 to the left. The z of both points is ignored.
    v->centreX -= b.x - a.x;
    v->centreY -= b.y - a.y;
    return 1;
}

int OptionZoom(DynamicViewValues* v) {
    double f = 1.0;
    if (AskReal(Text(19, "Zoom factor"), 1.0, &f) != kInputOk) return 0;
    if (!(f > 0.0)) {
        ConsolePrint("%s", Text(20, "The factor must be above zero.\n"));
        return 0;
    }
    // In perspective the magnification comes from the lens, otherwise from the height of the view.
    // Factor 2 turns a lens of 50 into 100, or a height of 10 into 5. The check above also keeps
    // the division away from zero.
    if (v->mode & 1)
        v->lens *= f;
    else
        v->size /= f;
    return 1;
}

int OptionTwist(DynamicViewValues* v) {
    // The twist is held in radians and replaced by the answer, not added to.
    double t = v->twist;
    if (AskAngle(Text(21, "View twist angle"), v->twist, &t) != kInputOk) return 0;
    v->twist = t;
    return 1;
}

int OptionClip(DynamicViewValues* v) {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = Text(23, "Front Back Off");
    // The numbers returned follow the order of the keywords: Front 1, Back 2, Off 3. A translated
    // list must keep this order.
    r.prompt = PromptTextFormat(Text(22, "Clipping [Front/Back/Off]"), "Off");
    const int option = InputGetOption(&r);
    if (option == kInputEmpty || option == 3) {
        // Bits 2 and 4 switch the front and back clipping. Both are cleared, while the two
        // distances stay and are offered as defaults next time.
        v->mode = static_cast<std::int16_t>(v->mode & ~6);
        return 1;
    }
    if (option != 1 && option != 2) return 0;
    // One pointer serves both planes, so the default shown and the value written belong to the
    // same one.
    double* clip = option == 1 ? &v->frontClip : &v->backClip;
    double d = *clip;
    if (AskReal(Text(24, "Distance from the target"), *clip, &d) != kInputOk) return 0;
    *clip = d;
    // Each plane has its own bit and leaves the other alone: mode 1 becomes 3 after Front and 7
    // after a following Back; Off brings it back to 1.
    v->mode = static_cast<std::int16_t>(v->mode | (option == 1 ? 2 : 4));
    return 1;
}

int OptionPerspective(DynamicViewValues* v) {
    // Toggles the perspective bit alone, so mode 6 becomes 7 and then 6 again. Distance and lens
    // are not changed.
    v->mode = static_cast<std::int16_t>(v->mode ^ 1);
    ConsolePrint("%s", (v->mode & 1) ? Text(25, "Perspective on.\n") : Text(26, "Perspective off.\n"));
    return 1;
}

// A point at the option prompt: the camera goes there, seen towards the target.
int OptionPoint(DynamicViewValues* v, const Point3& p) {
    // As in OptionPoints, but with the target kept. A point on the target itself is refused, since
    // it gives no direction.
    const Vector3 d(p.x - v->target.x, p.y - v->target.y, p.z - v->target.z);
    if (Length(d) == 0.0) {
        ConsolePrint("%s", Text(16, "The camera and the target must differ.\n"));
        return 0;
    }
    v->direction = d;
    return 1;
}

using OptionRoutine = int (*)(DynamicViewValues*);
// By keyword number; null where the loop handles the keyword itself.
constexpr OptionRoutine kOptions[14] = {
    nullptr,    &OptionCamera, &OptionTarget, &OptionDistance, nullptr, nullptr, &OptionPoints,
    &OptionPan, &OptionZoom,   &OptionTwist,  &OptionClip,     nullptr, nullptr, &OptionPerspective};
// These numbers, like the indices of kOptions, are positions in the keyword list of the command's
// prompt, counted from 1. Moving a keyword there means changing both.
constexpr int kKeywordDone = 4, kKeywordHide = 5, kKeywordUndo = 11, kKeywordExit = 12;

// ---- The built-in model -----------------------------------------------------------------------------------

// The model's block index, made when the drawing has none → index, -1 when it cannot be made.
int ModelBlock() {
    const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    if (!blocks || blocks->tableId == kNullObjectId) return -1;
    LegacyTableEntry found{};
    // A block left by an earlier run is used again, so the faces are appended only once for a
    // drawing.
    const int existing = TableLookupByNameInTables(blocks, kDynamicViewModelName, &found);
    if (existing >= 0) return existing;
    const int index = BlockDefinitionBegin(kDynamicViewModelName, 0);
    if (index < 0) return -1;
    bool ok = true;
    // The first face that cannot be appended ends the loop, but the code still goes on to close
    // the block.
    for (int n = 0; ok && n < DynamicViewModelFaceCount(); ++n) {
        Point3 c[4];
        int colour = 0, edges = 0;
        DynamicViewModelFace(n, c, &colour, &edges);
        EntityNewOfType(kTypeCodeFace);
        LegacyEntityRecord& r = EntityRecord();
        r.P1 = c[0];
        r.P2 = c[1];
        r.P3 = c[2];
        r.P4 = c[3];
        r.Color = static_cast<std::int16_t>(colour);
        r.CurveKind = static_cast<std::int16_t>(edges);
        ok = EntityAppendToBlock() == 0;
    }
    // The block end is appended even after a failed face, because the definition begun above must
    // be closed. If that fails too, the append target is reset by hand so that later entities do
    // not go into this block.
    EntityNewOfType(kTypeCodeBlockEnd);
    if (EntityAppendToBlock() != 0) {
        BlockTarget() = AppendTarget{};
        ok = false;
    }
    IgnoreResult(CurrentObjectRelease());
    // An incomplete block must not stay in the table: the lookup by name would find it next time
    // and use it as the whole model.
    if (!ok) {
        TableEraseRecord(blocks, index);
        return -1;
    }
    return index;
}

// A reference to the model over the box of the current view → its id, null when it cannot be made.
ObjectId ModelReference(const DynamicViewValues& v) {
    const int block = ModelBlock();
    if (block < 0) return kNullObjectId;
    // The box: the view's height in every direction around its centre; the model is as large.
    const double size = v.size > 0.0 ? v.size : 1.0;
    EntityNewOfType(kTypeCodeBlockRef);
    LegacyEntityRecord& r = EntityRecord();
    r.BlockIndex = static_cast<std::int16_t>(block);
    // The insertion point is the low corner of the box, half the size below the centre on each
    // axis. Centre (10, 5) and size 4 give (8, 3, -2), and a scale of 4 lets the unit-long house
    // run from x = 8 to 12.
    r.P1 = Point3(v.centreX - size / 2.0, v.centreY - size / 2.0, -size / 2.0);
    r.Scale[0] = r.Scale[1] = r.Scale[2] = size;
    r.InsertRotation = 0.0;
    r.Normal[0] = 0.0;
    r.Normal[1] = 0.0;
    r.Normal[2] = 1.0;
    if (EntityAppendToSpace() != 0) return kNullObjectId;
    // The command keeps this id to erase the reference when it ends.
    const ObjectId id = EntityLast(1);
    IgnoreResult(CurrentObjectRelease());
    return id;
}

// Compares the origin, X axis and Y axis exactly, without a tolerance. A system that is off by a
// rounding error counts as a user system and is switched away from and back.
bool UcsIsWorld(const double ucs[9]) {
    const double world[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        if (ucs[i] != world[i]) return false;
    return true;
}

// Writes one view value and records it for undo. The record is taken before the assignment, while
// the target still holds the old value; the other order would lose it. Values equal byte for byte
// are skipped, so an unchanged value adds nothing to the undo log.
template <typename T>
void Store(T* target, const T& value) {
    if (std::memcmp(target, &value, sizeof value) == 0) return;
    DisplayUndoRecordChange(0, target, static_cast<int>(sizeof value), 1);
    *target = value;
}

}  // namespace

// ---- The face table
// -----------------------------------------------------------------------------------------

double DynamicViewModelCoordinate(std::int8_t byte) {
    double c = byte * kDynamicViewModelScale;
    // Table bytes ending in 1 or 9 stand for values slightly off their byte. In the roof rows 29
    // becomes 29 scales plus one offset, and 31 becomes 31 scales minus one offset; a byte such as
    // 30 or 50 is only scaled.
    const int remainder = std::abs(byte) % 10;
    if (remainder == 1) c -= kDynamicViewModelOffset;
    if (remainder == 9) c += kDynamicViewModelOffset;
    return c;
}

int DynamicViewModelFaceCount() {
    // Looks at the first byte of each row until the 'e' that ends the table. The end row must stay
    // last, as there is no other bound, and no face may use the value of 'e' as its edge byte.
    int n = 0;
    while (kModelFaces[n * kDynamicViewFaceBytes] != 'e') ++n;
    return n;
}

int DynamicViewModelFace(int n, Point3 corners[4], int* colour, int* edges) {
    // An index out of range returns 0 and leaves all outputs untouched.
    if (n < 0 || n >= DynamicViewModelFaceCount()) return 0;
    const std::int8_t* f = kModelFaces + n * kDynamicViewFaceBytes;
    *edges = static_cast<std::uint8_t>(f[0]);
    *colour = static_cast<std::uint8_t>(f[1]);
    // After the edge and colour bytes, corner i starts at byte 2 + 3 * i, so the last corner takes
    // bytes 11 to 13 of the 14 in a row.
    for (int i = 0; i < 4; ++i)
        corners[i] =
            Point3(DynamicViewModelCoordinate(f[2 + 3 * i]), DynamicViewModelCoordinate(f[3 + 3 * i]),
                   DynamicViewModelCoordinate(f[4 + 3 * i]));
    return 1;
}

// ---- View values ------------------------------------------------------------------------------------------

DynamicViewValues DynamicViewValuesGet() {
    DynamicViewValues v;
    // The current viewport comes first; the drawing's view settings are read only when there is
    // none. The mode is the whole word here, not only the bits this command changes.
    if (Viewport* p = CurrentViewport) {
        v.target = p->viewTarget;
        v.direction = p->viewDirection();
        v.centreX = p->viewCentreX;
        v.centreY = p->viewCentreY;
        v.size = p->viewHeight();
        v.twist = p->twistAngle;
        v.lens = p->lensLength();
        v.frontClip = p->frontClip();
        v.backClip = p->backClip();
        v.mode = p->viewMode;
        return v;
    }
    const LegacyViewSettings* g = LegacyViewSettingsGet();
    v.target = g->target;
    v.direction = g->direction;
    v.centreX = g->centre.x;
    v.centreY = g->centre.y;
    v.size = g->viewSize;
    v.twist = g->twist;
    v.lens = g->lensLength;
    v.frontClip = g->frontClip;
    v.backClip = g->backClip;
    v.mode = g->viewMode;
    return v;
}

void DynamicViewValuesSet(const DynamicViewValues& v) {
    if (Viewport* p = CurrentViewport) {
        Store(&p->viewTarget, v.target);
        Store(&p->viewDirection(), v.direction);
        Store(&p->viewCentreX, v.centreX);
        Store(&p->viewCentreY, v.centreY);
        Store(&p->viewHeight(), v.size);
        Store(&p->twistAngle, v.twist);
        Store(&p->lensLength(), v.lens);
        Store(&p->frontClip(), v.frontClip);
        Store(&p->backClip(), v.backClip);
        Store(&p->viewMode, v.mode);
        // Comes after the stores, so the synchronisation works from the new mode word.
        ViewportViewModeSync(p);
    }
    // The drawing's settings are written with or without a viewport, so that they follow the view
    // on the screen.
    LegacyViewSettings* g = LegacyViewSettingsGet();
    Store(&g->target, v.target);
    Store(&g->direction, v.direction);
    Store(&g->centre, Point2{v.centreX, v.centreY});
    Store(&g->viewSize, v.size);
    Store(&g->twist, v.twist);
    Store(&g->lensLength, v.lens);
    Store(&g->frontClip, v.frontClip);
    Store(&g->backClip, v.backClip);
    // Only the perspective and clip bits are the command's; the others of the word stay.
    Store(&g->viewMode, static_cast<std::int16_t>((g->viewMode & ~0x7) | (v.mode & 0x7)));
}

// ---- The command ------------------------------------------------------------------------------------------

int DynamicViewActive() {
    return g_active;
}

int DynamicViewLastSteps() {
    return g_steps;
}

// Returns a reference, so the caller can change the setting. The command reads it once, after the
// selection, and a change during the option loop has no effect on that run.
int& DynamicViewWorldSetting() {
    return g_worldSetting;
}

// Returns -1 when the selection fails and 0 otherwise, also when the option loop was cancelled.
// Every way out of the loop passes through the closing steps below, which remove the model and
// bring back the coordinate system.
int ViewDynamicCommand() {
    g_active = 1;
    g_steps = 0;
    // 1. The objects to watch.
    const int selected = SelectObjectsEx(1, nullptr, 0x180);
    // Nothing has been changed yet at this point, so clearing the active flag is all the tidying
    // needed.
    if (CommandErrorFlag() || selected < 0) {
        g_active = 0;
        return -1;
    }
    // 2. The command works in the world coordinate system.
    double ucs[9];
    // The present system is copied before the switch to world replaces it. UcsSet puts it back at
    // the end, under the same condition as the switch.
    std::int16_t ucsName = -1;
    ucsName = ViewParamsCopy(ucs, &ucsName);
    const bool switched = g_worldSetting && !UcsIsWorld(ucs);
    if (switched) {
        ConsolePrint("%s", Text(1, "Regenerating in the world coordinate system.\n"));
        UcsSetWorld();
        IgnoreResult(ViewportMarkerState('U'));
    }
    // 4. Without a selection the built-in model is watched.
    DynamicViewValues v = DynamicViewValuesGet();
    ObjectId model = kNullObjectId;
    if (selected == 0) {
        model = ModelReference(v);
        // Not fatal: the option loop still runs and changes the view, only without a model to
        // watch.
        if (model == kNullObjectId) ConsolePrint("%s", Text(7, "The model to watch could not be made.\n"));
    }
    // 5. The view before the command.
    std::uint8_t saved[kStoredViewSize] = {};
    // Used by a cancel to bring back the viewport's state, while the bytes in saved go to the undo
    // record at the end. Both are filled only when there is a current viewport.
    ViewStateRecord state{};
    if (CurrentViewport) {
        ViewHistorySaveCurrent();
        ViewportSaveView(saved);
        ViewStateSave(&state);
    }
    const DynamicViewValues before = v;
    DynamicViewValues remembered = v;

    // 6 and 7. The option loop; each step ends with a step marker.
    UndoRecordMark(kDynamicViewUndoStep);
    // Counts the step markers in place, the one just set included, so n - 1 steps can be undone.
    int n = 1;
    for (;;) {
        InputRequest r{};
        // Typed points keep their z: a camera point is three-dimensional.
        r.flags = kDynamicViewInputFlags | kInputCallerPrompt | kInput3D;
        r.keywords =
            Text(2, "Camera Target Distance Done Hide Points Pan Zoom Twist Clip Undo eXit Perspective");
        r.prompt = Text(3,
                        "Camera/Target/Distance/Done/Hide/Points/Pan/Zoom/Twist/Clip/Undo/eXit/Perspective "
                        "<eXit>: ");
        Point3 point;
        const int got = InputGetPoint(&r, &point);
        if (got == kInputEmpty || got == kKeywordDone || got == kKeywordExit) break;
        // Read afresh on each round, because an undo may have changed the stored view. It also
        // drops what a refused option left in the local copy.
        v = DynamicViewValuesGet();
        int step = 0;
        if (got == kInputOk) {
            step = OptionPoint(&v, point);
        } else if (got == kInputText) {
            ConsolePrint("%s", Text(8, "Not an option of the dynamic view.\n"));
            continue;
        } else if (got == kKeywordUndo) {
            if (n - 1 <= 0) {
                ConsolePrint("%s", Text(9, "Nothing to undo.\n"));
                continue;
            }
            // The step marker the last step left is taken away first; then the step goes back to the
            // marker before it.
            IgnoreResult(UndoCheckEnabled(0));
            if (UndoCheckEnabled(0) != 0) {
                ConsolePrint("%s",
                             Text(4, "The dynamic view cannot step back; the view before it is restored.\n"));
                // The log can no longer be trusted to lead back step by step, so the starting
                // values are written directly and the loop ends.
                DynamicViewValuesSet(before);
                break;
            }
            // Two markers were used up and one is set again below. After two steps n is 3; an undo
            // takes it to 1 and then to 2, with one step left to undo.
            n -= 2;
            --g_steps;
            remembered = DynamicViewValuesGet();
            if (CurrentViewport) ViewportAxesUpdate();
            UndoRecordMark(kDynamicViewUndoStep);
            ++n;
            continue;
        } else if (got == kKeywordHide) {
            // The watched objects drawn with their hidden lines removed.
            if (CurrentViewport)
                IgnoreResult(CaptureDisplayRun(kCaptureTypeSelection));
            else
                ConsolePrint("%s", Text(6, "Hidden lines are removed in the window side's view.\n"));
            remembered = v;
            // Hiding changes no view value but still counts as a step, so it gets its own marker
            // and one Undo is spent on it.
            step = 1;
        } else if (got >= 1 && got <= 13 && kOptions[got]) {
            // The range test must come before the table is indexed. The null entries are keywords
            // handled in the branches above.
            step = kOptions[got](&v);
        } else {
            // A cancel or anything else: the view before the command comes back, whole.
            DynamicViewValuesSet(before);
            // The starting values alone do not cover everything the viewport holds, so its saved
            // state is restored after them.
            if (CurrentViewport) ViewStateRestore(state);
            break;
        }
        // A refused or cancelled option goes back to the prompt without a marker, otherwise the
        // next Undo would appear to do nothing.
        if (!step) continue;
        // The values are stored before the marker is set, so their undo records belong to the step
        // that the marker closes.
        DynamicViewValuesSet(v);
        remembered = v;
        UndoRecordMark(kDynamicViewUndoStep);
        ++n;
        ++g_steps;
    }
    static_cast<void>(remembered);
    // 8. The final view is recorded for undo.
    if (CurrentViewport) UndoRecordViewChange(saved);
    // 9. The built-in model never stays in the drawing.
    if (model != kNullObjectId) IgnoreResult(EntityEraseToggle(model));
    // 10. The coordinate system comes back; the view is shown.
    if (switched) {
        ConsolePrint("%s", Text(5, "Back to the user coordinate system.\n"));
        UcsSet(ucs, ucsName);
        IgnoreResult(ViewportMarkerState('U'));
    }
    // Comes after the coordinate system is back and the model erased, so the refreshed view shows
    // the final state.
    if (CurrentViewport) ViewRefreshCurrentPaper();
    g_active = 0;
    return 0;
}

}  // namespace drafter
