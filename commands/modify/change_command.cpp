// CHANGE (change_command.h).
#include "commands/modify/change_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/draw/attribute_definition.h"
#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/polyline_walk.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "entities/shape.h"
#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "geometry/matrix.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The module state of one command.
struct ChangeState {
    // Obtained from SelectionPreviousSet after the selection succeeds; the member loop walks it,
    // and ChangePropertiesStep uses it when called with select 0.
    SelectionSet* set = nullptr;
    Point3 point;         // the change point (UCS)
    int pointFlag = 0;    // the first input gave a point
    int explicitZ = 0;    // bit 0 of the change-point request's result flags
    int dragOption = 0;   // 0, or kChangeDragOption
    // Set by the member functions once they take an entity on, even if the user then keeps every
    // value; it decides whether the closing message about nothing changeable appears.
    int changed = 0;      // a changeable entity was met
    int firstEntity = 1;  // the first member is still to come
    // Id of the member being worked on, kept so a step can reload the record from the entity and
    // drop edits that were not written back.
    ObjectId entity = kNullObjectId;
};
// One instance serves the whole command. EntityChangeCommand resets it at its start, so nothing
// carries over from an earlier run.
ChangeState g_state;

// Some of these messages are used as printf formats by the callers, so a replacement text must
// keep the same conversions, such as the single %s in the angle and height prompts.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kChangeGroup, item, fallback);
}

// Builds a request that always carries its own prompt. The keyword flag is added only when a
// keyword list is given, so callers pass nullptr for plain input and never set that flag
// themselves.
InputRequest MakeRequest(std::uint32_t flags, const char* keywords, const char* prompt) {
    InputRequest r{};
    r.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    r.keywords = keywords;
    r.prompt = PromptTextFormat(prompt, nullptr);
    return r;
}

// Returns a string rather than the local buffer, so a caller can use c_str() on the temporary
// inside one snprintf call.
std::string DistanceText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(0, text, &value, kFormatRealDefaultWidth);
    return text;
}

std::string AngleText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(3, text, &value, kFormatRealDefaultWidth);
    return text;
}

// The direction of the world X axis measured in the UCS: the UCS base angle.
double UcsBaseAngleHere() {
    // Only the direction of the vector matters: it goes through the vector conversion, which has
    // no origin, so moving the UCS origin does not alter the angle.
    const Vector3 worldX(1.0, 0.0, 0.0);
    Vector3 inUcs;
    VectorWorldToUcs(&worldX, &inUcs);
    return NormalizeAngle(ArcTangent2(inUcs.y, inUcs.x));
}

// A UCS point in the plane coordinates of the record's normal (its own coordinate system).
Point3 UcsToEntityPlane(const Point3& ucs) {
    // Goes through world coordinates because the UCS and the plane given by the entity's normal
    // are independent of each other. It reads the normal from the current record, so an entity
    // must be loaded first.
    Point3 world;
    PointUcsPlaneToWorld(&ucs, &world);
    const LegacyEntityRecord& r = EntityRecord();
    Transform34 t;
    const Vector3 n{r.Normal[0], r.Normal[1], r.Normal[2]};
    TransformFromNormal(&t, &n);
    // The matrix is applied with rows and columns swapped, which is the inverse for a pure
    // rotation. This makes it the counterpart of EntityPlaneToWorld, which applies the same matrix
    // forwards.
    return Point3{t.m[0][0] * world.x + t.m[1][0] * world.y + t.m[2][0] * world.z,
                  t.m[0][1] * world.x + t.m[1][1] * world.y + t.m[2][1] * world.z,
                  t.m[0][2] * world.x + t.m[1][2] * world.y + t.m[2][2] * world.z};
}

// Forward direction of the plane conversion, used for points stored in the record's own plane,
// such as a circle centre or a block insertion point. It also depends on the normal of the loaded
// record.
Point3 EntityPlaneToWorld(const Point3& p) {
    const LegacyEntityRecord& r = EntityRecord();
    Transform34 t;
    const Vector3 n{r.Normal[0], r.Normal[1], r.Normal[2]};
    TransformFromNormal(&t, &n);
    Point3 out;
    TransformPointSparse(&out, &p, &t, 1);
    return out;
}

// ---- Module steps --------------------------------------------------------------------------------------

// Before a step asks: the entity's old image goes (it is drawn again at the write-back or the reload).
void ChangeStepBegin() {}

// Writes the record back into the entity and draws it; flag 1: a text's alignment points first.
void ChangeWriteBack(int flag) {
    // Alignment points must be settled before the commit so that they are stored with the entity.
    // StringSteps passes 0 because it has already aligned with the new string.
    if (flag) TextAlignForRecord(0);
    // Erase, commit, draw is a fixed order: the old image is taken away before the changed
    // geometry is stored, and the new one is drawn from the committed state.
    CurrentEntityErase();
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
}

// After a member: the current entity let go.
void ChangeEntityEnd() {
    IgnoreResult(CurrentObjectRelease());
}

// The start step: the changed flag cleared (kept for the step order of the command).
void ChangeStart() {
    g_state.changed = 0;
}

// The line step: the end nearer the change point moves to it (world; the point's own z only when typed).
void LineStep(const Point3& ucsPoint) {
    // Line ends are held in world coordinates, unlike the text and circle points, so the point is
    // converted to world and not to the entity's plane.
    Point3 world;
    PointUcsPlaneToWorld(&ucsPoint, &world);
    LegacyEntityRecord& r = EntityRecord();
    // Squared distance in world x and y only; heights play no part in choosing the end.
    auto d2 = [&](const Point3& p) {
        return (p.x - world.x) * (p.x - world.x) + (p.y - world.y) * (p.y - world.y);
    };
    // On a tie the first end moves. With P1 (0,0), P2 (10,0) and a change point (7,3) the squares
    // are 58 and 18, so P2 moves to (7,3).
    Point3& end = d2(r.P1) <= d2(r.P2) ? r.P1 : r.P2;
    // The height is saved before the whole point is overwritten, because the next step may have to
    // put it back.
    const double z = end.z;
    end = world;
    // A z of zero that was not given explicitly means no height was asked for, so the end keeps
    // its own. A nonzero z is taken over even without the explicit flag.
    if (!g_state.explicitZ && ucsPoint.z == 0.0) end.z = z;
}

// The single-text position step: the insertion (or alignment) point moves to the change point.
void TextPointSet(const Point3& ucsPoint) {
    // Chooses which stored point the change point stands for, then moves only x and y, so the
    // text's z in its plane stays as it was.
    LegacyEntityRecord& r = EntityRecord();
    const Point3 plane = UcsToEntityPlane(ucsPoint);
    // Left, baseline text is placed by TextPoint. Other justifications are placed by AlignPoint,
    // except aligned and fitted text, whose TextPoint is the start of a baseline between two
    // points.
    const bool byAlignPoint = r.HorizontalAlign != kJustifyLeft || r.VerticalAlign != kJustifyBaseline;
    Point3& target = byAlignPoint && r.HorizontalAlign != kChangeAligned && r.HorizontalAlign != kChangeFitted
                         ? r.AlignPoint
                         : r.TextPoint;
    // The displacement has to be taken before target is overwritten, since target refers to the
    // record's own point.
    const double dx = plane.x - target.x, dy = plane.y - target.y;
    if (r.HorizontalAlign == kChangeAligned || r.HorizontalAlign == kChangeFitted) {
        // The baseline keeps its length and direction.
        r.AlignPoint.x += dx;
        // Both baseline points shift by the same amount. With points (0,0) and (10,0) and a change
        // point (2,3), the second becomes (12,3) and the length stays 10.
        r.AlignPoint.y += dy;
    }
    target.x = plane.x;
    target.y = plane.y;
}

// ---- Drags: each reads its own input (the drag display shows the image where there is one) -------------

const char* g_dragPrompt = nullptr;

// The callbacks edit the record, or the block variables, only when the input result is kInputOk.
// Any other result passes back untouched through Drag for the member function to judge.
int LineDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty | kInput3D, nullptr, g_dragPrompt);
    Point3 p;
    const int got = InputGetPoint(&r, &p);
    if (got == kInputOk) LineStep(p);
    return got;
}

int RadiusDrag(DragPointBlock*) {
    LegacyEntityRecord& rec = EntityRecord();
    // The centre, taken from the entity's plane through world to the UCS, becomes the last point,
    // so that the distance request with its base-point flag measures the radius from there.
    InputLastPointSet([&] {
        Point3 ucs;
        const Point3 world = EntityPlaneToWorld(rec.Center);
        PointWorldToUcsPlane(&world, &ucs);
        return ucs;
    }());
    // Zero and negative values are refused by the request itself, so the assignment below needs no
    // check of its own.
    InputRequest r = MakeRequest(kInputAllowEmpty | kInputNoZero | kInputNoNegative | kInputBasePoint,
                                 nullptr, g_dragPrompt);
    double radius = 0.0;
    const int got = InputGetDistance(&r, &radius);
    if (got == kInputOk) rec.Radius = radius;
    return got;
}

int TextPositionDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, g_dragPrompt);
    Point3 p;
    const int got = InputGetPoint(&r, &p);
    if (got == kInputOk) TextPointSet(p);
    return got;
}

// Stores the height directly in the record; the write-back and realignment are left to TextMember.
int TextHeightDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty | kInputNoZero | kInputNoNegative, nullptr, g_dragPrompt);
    double height = 0.0;
    const int got = InputGetDistance(&r, &height);
    if (got == kInputOk) EntityRecord().TextHeight = height;
    return got;
}

// Set by TextRotationStep before the drag starts. The same offset is subtracted for the prompt and
// added to the answer: with an offset of 30 degrees, a rotation of 90 is shown as 60, and
// answering 60 gives 90 again.
double g_textRotationOffset = 0.0;
int TextRotationDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, g_dragPrompt);
    double angle = 0.0;
    const int got = InputGetAngle(&r, &angle);
    if (got == kInputOk) EntityRecord().Rotation = NormalizeAngle(angle + g_textRotationOffset);
    return got;
}

// BlockMember fills both block variables with the present values before any drag, so a drag that
// ends without an answer leaves them meaning no change.
Point3 g_blockPoint;     // the new insertion point (UCS)
double g_blockRotation;  // the rotation the rotation drag leaves (the record's frame)
int BlockPointDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, g_dragPrompt);
    Point3 p;
    const int got = InputGetPoint(&r, &p);
    if (got == kInputOk) g_blockPoint = p;
    return got;
}

// Unlike the text drags, this leaves the record alone: BlockMember needs the old rotation and the
// new one side by side to work out the turn.
int BlockRotationDrag(DragPointBlock*) {
    InputRequest r = MakeRequest(kInputAllowEmpty | kInputBasePoint, nullptr, g_dragPrompt);
    double angle = 0.0;
    const int got = InputGetAngle(&r, &angle);
    if (got == kInputOk) g_blockRotation = NormalizeAngle(angle + UcsBaseAngleHere());
    return got;
}

int Drag(int flags, DragCallback callback, const char* prompt) {
    // The callbacks receive no prompt, so it is passed through this variable. Only the pointer is
    // kept, and callers often pass a local buffer, so it is valid only during the DragInput call.
    g_dragPrompt = prompt;
    return DragInput(flags, callback, nullptr, nullptr, 0);
}

// ---- Strings -------------------------------------------------------------------------------------------

// A text line (blanks kept) with a default → 0 with the text (empty: *given 0), or -4.
int ReadString(const char* item, const char* current, std::string* out, int* given) {
    char prompt[600];
    // A missing current string is shown as empty, and snprintf cuts a long one to the prompt
    // buffer; the stored string is not affected.
    std::snprintf(prompt, sizeof prompt, "%s <%s>: ", item, current ? current : "");
    const int got = ReadTextLine(prompt, out);
    if (got == kInputCancel) return kInputCancel;
    *given = got == 0 ? 1 : 0;
    return kInputOk;
}

// Converts the escapes of a typed string (the trimmed form with trim set).
std::string Escaped(const std::string& typed, bool trim) {
    // The converters take the address of the pointer and may change it, so the text is held in its
    // own allocation. It is copied out before being freed, and a null result becomes an empty
    // string.
    char* text = nullptr;
    StrDupInto(typed.c_str(), &text);
    if (trim)
        IgnoreResult(TextEscapeConvertTrim(&text));
    else
        IgnoreResult(TextEscapeConvert(&text));
    std::string out = text ? text : "";
    MemFree(text);
    return out;
}

// The string steps of a text (7) or an attribute definition (15) → 0, or -4.
int StringSteps() {
    LegacyEntityRecord& r = EntityRecord();
    std::string typed;
    int given = 0, replaced = 0;
    if (r.TypeCode == kTypeCodeText) {
        if (ReadString(Text(14, "New text"), r.TextString, &typed, &given) != kInputOk) return kInputCancel;
        if (given) {
            StrDupInto(Escaped(typed, false).c_str(), &r.TextString);
            // The new string has a different extent, so the alignment points are worked out again
            // from it before the write-back.
            TextAlignPoints(r.TextString);
            replaced = 1;
        }
    } else {
        if (ReadString(Text(15, "New tag"), r.TagString, &typed, &given) != kInputOk) return kInputCancel;
        if (given) {
            std::string tag = Escaped(typed, false);
            // The upper-case conversion works in place on a C string, so the tag is copied to a
            // writable buffer with a terminating zero.
            std::vector<char> buffer(tag.begin(), tag.end());
            buffer.push_back('\0');
            StrUpperInPlace(buffer.data());
            StrDupInto(buffer.data(), &r.TagString);
            // An attribute definition is aligned by its tag, not by its default value, so only a
            // new tag calls for realignment.
            TextAlignPoints(r.TagString);
            replaced = 1;
        }
        const bool constant = (r.AttributeFlags & kAttributeFlagConstant) != 0;
        // A constant attribute is never asked for when the block is inserted, so it has no use for
        // a prompt; its last question names a value instead of a default value.
        if (!constant) {
            if (ReadString(Text(16, "New prompt"), r.PromptString, &typed, &given) != kInputOk)
                return kInputCancel;
            if (given) {
                StrDupInto(Escaped(typed, true).c_str(), &r.PromptString);
                replaced = 1;
            }
        }
        if (ReadString(constant ? Text(17, "New value") : Text(18, "New default value"), r.TextString, &typed,
                       &given) != kInputOk)
            return kInputCancel;
        if (given) {
            StrDupInto(Escaped(typed, true).c_str(), &r.TextString);
            replaced = 1;
        }
    }
    // If every answer was empty the entity is neither erased nor committed.
    if (replaced) ChangeWriteBack(0);
    return kInputOk;
}

// The style entry of an index (0 on success).
int StyleFetch(int index, LegacyTableEntry* entry) {
    const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
    // A missing table handle or negative index gives the same nonzero answer as a failed fetch, so
    // callers need only compare with 0.
    if (!styles || index < 0) return -1;
    return LegacyTableFetchAltInTables(styles, index, entry);
}

// ---- Members -------------------------------------------------------------------------------------------

constexpr int kEndCommand = 1;  // a member's steps ended the command

// Runs position, style, height, rotation and strings in that order. Each accepted answer is
// written back at once, so a cancel at a later question leaves the earlier changes in place.
int TextMember(int members) {
    LegacyEntityRecord& r = EntityRecord();
    g_state.changed = 1;
    bool withPoint = g_state.pointFlag != 0;
    // One change point can place only one text. With several members, each is asked for its own
    // position instead.
    if (withPoint && members == 1) {
        TextPointSet(g_state.point);
        ChangeWriteBack(1);
    } else {
        if (withPoint)
            MessagePrint(Text(13, "Several objects selected: each text is asked for its position.\n"));
        ChangeStepBegin();
        // An empty answer reloads the entity and goes on with the style; anything other than empty
        // or kInputOk ends the command.
        const int got = TextPositionStep(g_state.dragOption);
        if (got == kInputEmpty)
            IgnoreResult(EntityLoadById(g_state.entity));
        else if (got == kInputOk)
            ChangeWriteBack(1);
        else
            return kEndCommand;
    }
    ChangeStepBegin();
    int got = TextStyleStep();
    // Only a cancel ends the command here. A refused style comes back as kInputEmpty, and the
    // remaining questions still follow.
    if (got == kInputCancel) return kEndCommand;
    if (got == kInputOk) ChangeWriteBack(1);
    LegacyTableEntry style{};
    // Looked up after the style step because a newly chosen style may fix the height, in which
    // case asking for one would be pointless. If the style cannot be fetched, the height is asked
    // for.
    const bool fixed = StyleFetch(r.TextStyleIndex, &style) == 0 && style.fixedHeight > 0.0;
    if (!fixed) {
        ChangeStepBegin();
        got = TextHeightStep();
        if (got == kInputOk)
            ChangeWriteBack(1);
        else if (got != kInputEmpty)
            return kEndCommand;
    }
    ChangeStepBegin();
    got = TextRotationStep();
    if (got == kInputOk)
        ChangeWriteBack(1);
    else if (got != kInputEmpty)
        return kEndCommand;
    ChangeStepBegin();
    return StringSteps() == kInputOk ? 0 : kEndCommand;
}

// Moves and turns a block reference with its attributes: about the UCS normal through the old insertion
// point by the rotation's change, then by the displacement (world).
int BlockTransform(const Point3& oldWorld, const Point3& newWorld, double turn) {
    // The turning axis is the UCS z direction in world coordinates, scaled to unit length because
    // the rotation formula below holds only for a unit axis.
    Vector3 n{0.0, 0.0, 1.0}, world;
    VectorUcsToWorld(&n, &world);
    const double len = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
    if (len > 0) world = Vector3{world.x / len, world.y / len, world.z / len};
    const double c = std::cos(turn), s = std::sin(turn), t = 1.0 - c;
    const double x = world.x, y = world.y, z = world.z;
    // The standard axis-angle rotation matrix. A turn of 0 makes it the identity, leaving a pure
    // displacement.
    const double rot[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                              {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                              {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    Matrix44 m;
    const double o[3] = {oldWorld.x, oldWorld.y, oldWorld.z};
    const double w[3] = {newWorld.x, newWorld.y, newWorld.z};
    for (int i = 0; i < 3; ++i) {
        double moved = w[i];
        for (int j = 0; j < 3; ++j) {
            m.At(i, j) = rot[i][j];
            // The translation is the new point minus the rotated old point, so the old point lands
            // exactly on the new one. For old (1,0,0), new (5,5,0) and a quarter turn about z, the
            // rotated old point is (0,1,0), the translation (5,4,0), and the sum (5,5,0).
            moved -= rot[i][j] * o[j];
        }
        m.At(i, 3) = moved;
    }
    return CurrentObjectTransform(m);
}

// Collects a new point and rotation without editing the record, then applies both as one
// transformation of the stored object.
int BlockMember(int members) {
    LegacyEntityRecord& r = EntityRecord();
    ChangeStepBegin();
    g_state.changed = 1;
    const double oldRotation = r.InsertRotation;
    g_blockRotation = oldRotation;
    // The insertion point is held in the entity's plane, with its height in Elevation rather than
    // in the point's z, so the two are joined before the conversion to world.
    const Point3 oldPlane{r.P1.x, r.P1.y, r.Elevation};
    const Point3 oldWorld = EntityPlaneToWorld(oldPlane);
    Point3 oldUcs;
    PointWorldToUcsPlane(&oldWorld, &oldUcs);
    bool pointChanged = false, rotationChanged = false;
    bool withPoint = g_state.pointFlag != 0;
    if (withPoint && members > 1) {
        MessagePrint(Text(19, "Several objects selected: each block is asked for its insertion point.\n"));
        withPoint = false;
    }
    // Starting from the old point gives the rotation question a correct base point even when the
    // position is left unchanged.
    g_blockPoint = oldUcs;
    if (withPoint) {
        g_blockPoint = g_state.point;
        pointChanged = true;
    } else {
        InputLastPointSet(oldUcs);
        // The added 1 is the same low bit that TextPositionDragFlags sets for text that is neither
        // aligned nor fitted.
        const int got = Drag(g_state.dragOption + 1, &BlockPointDrag, Text(20, "New insertion point"));
        if (got == kInputCancel) return kEndCommand;
        if (got == kInputOk) pointChanged = true;
        IgnoreResult(EntityLoadById(g_state.entity));
    }
    // The rotation as the user reads it: from the UCS base angle, in the drawing's angle direction.
    double shown = oldRotation - UcsBaseAngleHere();
    if (DrawingUnits().angle_direction) shown = -shown;
    shown = NormalizeAngle(shown);
    char prompt[200];
    std::snprintf(prompt, sizeof prompt, Text(21, "New rotation angle <%s>"), AngleText(shown).c_str());
    // The base for the angle is the new insertion point, so this must follow the position step.
    InputLastPointSet(g_blockPoint);
    const int got = Drag(0, &BlockRotationDrag, prompt);
    if (got == kInputCancel) return kEndCommand;
    if (got == kInputOk) rotationChanged = true;
    // With neither value changed, the block is left without an erase, a transformation or a
    // redraw.
    if (!pointChanged && !rotationChanged) return 0;

    Point3 newWorld;
    PointUcsPlaneToWorld(&g_blockPoint, &newWorld);
    // The original world point is used as it is, so converting to the UCS and back cannot
    // introduce a tiny displacement.
    if (!pointChanged) newWorld = oldWorld;
    // The erase works by id on the old state, and the reload then makes the block current for the
    // transformation. It is released before the final draw, which again goes by id and includes
    // the block's parts.
    EntityErase(g_state.entity);
    IgnoreResult(EntityLoadById(g_state.entity));
    // Only the difference in rotation is applied. Going from 350 to 10 degrees gives -340, which
    // has the same sine and cosine as +20, so wrapping past zero does no harm.
    IgnoreResult(BlockTransform(oldWorld, newWorld, rotationChanged ? g_blockRotation - oldRotation : 0.0));
    IgnoreResult(CurrentObjectRelease());
    EntityDrawWithParts(g_state.entity);
    return 0;
}

int CircleMember(int members) {
    LegacyEntityRecord& r = EntityRecord();
    g_state.changed = 1;
    bool withPoint = g_state.pointFlag != 0;
    if (withPoint && members > 1) {
        MessagePrint(Text(11, "Several objects selected: each circle is asked for its radius.\n"));
        withPoint = false;
    }
    if (withPoint) {
        // The record's centre lies in the entity's plane, so the point is brought there first. Its
        // z is ignored: centre (2,1) and point (5,5) give a radius of 5.
        const Point3 p = UcsToEntityPlane(g_state.point);
        r.Radius = std::hypot(p.x - r.Center.x, p.y - r.Center.y);
        ChangeWriteBack(0);
        return 0;
    }
    ChangeStepBegin();
    const int got = Drag(g_state.dragOption, &RadiusDrag, Text(12, "New circle radius"));
    // Enter keeps the old radius and moves on to the next member; any result other than this or
    // kInputOk ends the command.
    if (got == kInputEmpty) return 0;
    if (got != kInputOk) return kEndCommand;
    ChangeWriteBack(0);
    return 0;
}

int LineMember() {
    // Without a change point or the drag option a line has nothing to ask for, so it is passed
    // over and the changed flag is left alone.
    if (!g_state.pointFlag && !g_state.dragOption) return 0;
    g_state.changed = 1;
    if (g_state.dragOption) {
        ChangeStepBegin();
        const int got = Drag(g_state.dragOption, &LineDrag, Text(37, "Change point"));
        if (got == kInputCancel) return kEndCommand;
        if (got != kInputOk) return 0;
    } else {
        LineStep(g_state.point);
    }
    ChangeWriteBack(0);
    return 0;
}

// ---- The property loop ----------------------------------------------------------------------------------

struct Gathered {
    // Starts with the first member's values, which serve as defaults, and is then overwritten by
    // answers. A separate mask records which fields were answered, so unanswered ones are never
    // copied to other members.
    std::int16_t colour, layer, linetype;
    double elevation, thickness, linetypeScale;
};

Gathered GatherProperties(SelectionSet* set) {
    // Used when the set is empty or its first member cannot be loaded: colour 256 is BYLAYER, and
    // the linetype also follows the layer.
    Gathered g{256, 0, kLinetypeIndexByLayer, 0.0, 0.0, 1.0};
    SelectionMember m;
    // Iteration starts from slot -1, and SelSetNext returns nonzero when no member is left.
    std::int32_t slot = -1;
    if (SelSetNext(set, &slot, &m) == 0 && EntityLoadById(m.entity) == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        g = Gathered{r.Color, r.LayerIndex, r.LinetypeIndex, r.Elevation, r.Thickness, r.LinetypeScale};
        IgnoreResult(CurrentObjectRelease());
    }
    return g;
}

// Like the other property steps, returns the property's mask bit when a value was given, 0 when it
// was left as it was, and -1 to abandon the property loop.
int ColourStep(std::int16_t* colour) {
    char current[32];
    if (*colour == 0)
        std::snprintf(current, sizeof current, "BYBLOCK");
    else if (*colour == 256)
        std::snprintf(current, sizeof current, "BYLAYER");
    else
        std::snprintf(current, sizeof current, "%d", *colour);
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, "%s <%s>", Text(38, "New colour"), current);
    InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, prompt);
    int value = *colour;
    // The value starts as the present colour and is copied to the caller only on kInputOk, so 0
    // and 256 remain valid answers here.
    const int got = InputGetColour(&r, kColourAllowByBlock | kColourAllowByLayer, &value);
    if (got != kInputOk) return got == kInputEmpty ? 0 : -1;
    *colour = static_cast<std::int16_t>(value);
    return kChangeMaskColour;
}

int TableStep(int table, int item, const char* fallback, const char* kind, int bit, std::int16_t* index) {
    LegacyTableEntry entry{};
    char prompt[512];
    // The present name is shown as a default only if the index is valid and the entry can be
    // fetched; otherwise the prompt appears without one.
    if (*index >= 0 && LegacyTableHandleOf(table) &&
        LegacyTableFetchAltInTables(LegacyTableHandleOf(table), *index, &entry) == 0)
        std::snprintf(prompt, sizeof prompt, "%s <%s>", Text(item, fallback), entry.name);
    else
        std::snprintf(prompt, sizeof prompt, "%s", Text(item, fallback));
    // Asks again while the input succeeds without finding an entry, so a nonzero mask bit always
    // comes with a real table index.
    for (;;) {
        InputRequest r = MakeRequest(kInputAllowEmpty, nullptr, prompt);
        int found = -1;
        const int got = InputGetTableRecordName(&r, kind, LegacyTableHandleOf(table), &entry, 1, &found, 0);
        if (got == kInputEmpty) return 0;
        if (got != kInputOk) return -1;
        if (found >= 0) {
            *index = static_cast<std::int16_t>(found);
            return bit;
        }
    }
}

// The distance form, used for thickness and elevation, allows zero and negative values. The plain
// form, used for the linetype scale, refuses both.
int RealStep(int item, const char* fallback, int bit, double* value, bool distance) {
    char prompt[160];
    std::snprintf(prompt, sizeof prompt, "%s <%s>", Text(item, fallback), DistanceText(*value).c_str());
    InputRequest r =
        MakeRequest(kInputAllowEmpty | (distance ? 0u : kInputNoZero | kInputNoNegative), nullptr, prompt);
    double v = *value;
    const int got = distance ? InputGetDistance(&r, &v) : InputGetReal(&r, &v);
    if (got != kInputOk) return got == kInputEmpty ? 0 : -1;
    *value = v;
    return bit;
}

void ApplyProperties(SelectionSet* set, int mask, const Gathered& g) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
        // Members that are null or cannot be loaded are skipped, and the others still receive the
        // change.
        if (m.entity == kNullObjectId || EntityLoadById(m.entity) != 0) continue;
        LegacyEntityRecord& r = EntityRecord();
        if (mask & kChangeMaskColour) r.Color = g.colour;
        if (mask & kChangeMaskLayer) r.LayerIndex = g.layer;
        if (mask & kChangeMaskLinetype) r.LinetypeIndex = g.linetype;
        if (mask & kChangeMaskThickness) r.Thickness = g.thickness;
        if (mask & kChangeMaskLinetypeScale) r.LinetypeScale = g.linetypeScale;
        CurrentEntityErase();
        IgnoreResult(CurrentObjectCommit());
        // Elevation is not written through the record like the rest; it has its own call on the
        // current object, made after the commit and before the release.
        if (mask & kChangeMaskElevation) IgnoreResult(CurrentObjectSetElevation(g.elevation));
        IgnoreResult(CurrentObjectRelease());
        EntityDrawWithParts(m.entity);
    }
}

}  // namespace

// Bit 1 reports the drag option and bit 0 a text placed by a single point. Left-justified text
// with the option gives 3; aligned text without it gives 0.
int TextPositionDragFlags(int dragOption, std::int16_t horizontalAlign) {
    return (dragOption ? 2 : 0) +
           (horizontalAlign == kChangeAligned || horizontalAlign == kChangeFitted ? 0 : 1);
}

int TextPositionStep(int dragOption) {
    return Drag(TextPositionDragFlags(dragOption, EntityRecord().HorizontalAlign), &TextPositionDrag,
                Text(23, "New text insertion point"));
}

// Returns kInputOk only when the record has taken over a usable style, which tells TextMember to
// write back. The other results tell it to write nothing.
int TextStyleStep() {
    LegacyEntityRecord& r = EntityRecord();
    LegacyTableEntry style{};
    const bool loaded =
        TextStyleFontsLoad(r.TextStyleIndex) != 0 && StyleFetch(r.TextStyleIndex, &style) == 0;
    if (loaded && InputShouldEchoPrompts()) {
        char said[200];
        std::snprintf(said, sizeof said, Text(24, "Text style: %s\n"), style.name);
        MessagePrint(said);
    }
    MessagePrint(Text(25, "New text style, or Enter for no change.\n"));
    // Enter is allowed only when the present style could be loaded, since otherwise there is no
    // working style to keep.
    InputRequest q = MakeRequest(loaded ? kInputAllowEmpty : 0u, nullptr, Text(26, "Style name"));
    LegacyTableEntry entry{};
    int index = -1;
    const int got = InputGetTableRecordName(&q, Text(39, "text style"),
                                            LegacyTableHandleOf(kLegacyTableTextStyle), &entry, 0, &index, 0);
    if (got != kInputOk) return got;
    // Entries flagged as shape files share the style table but cannot draw text, so they are
    // refused in the same way as an unknown name.
    if (index < 0 || (entry.flags & kStyleShapeFile)) {
        char said[200];
        std::snprintf(said, sizeof said, Text(27, "%s is not a text style that can be used.\n"),
                      InputStateGet().line);
        InputPrintMessage(said, 0);
        return kInputEmpty;
    }
    r.TextStyleIndex = static_cast<std::int16_t>(index);
    if (TextStyleFontsLoad(index) == 0) {
        InputPrintMessage(Text(28, "The fonts of that style cannot be loaded.\n"), 0);
        return kInputEmpty;
    }
    // A text carries its own copies of these settings, so changing the style index alone would
    // leave the old width, slant and generation flags in force.
    r.WidthFactor = entry.widthFactor;
    r.ObliqueAngle = entry.obliqueAngle;
    r.TextGenFlags = entry.generationFlags;
    // Aligned text is left out because its height follows from the distance between its two
    // points; TextHeightStep passes over it for the same reason.
    if (r.HorizontalAlign != kChangeAligned && entry.fixedHeight > 0.0) r.TextHeight = entry.fixedHeight;
    return kInputOk;
}

int TextHeightStep() {
    LegacyEntityRecord& r = EntityRecord();
    if (r.HorizontalAlign == kChangeAligned) return kInputEmpty;
    char prompt[200];
    std::snprintf(prompt, sizeof prompt, Text(29, "New height <%s>"), DistanceText(r.TextHeight).c_str());
    return Drag(0, &TextHeightDrag, prompt);
}

int TextRotationStep() {
    LegacyEntityRecord& r = EntityRecord();
    // The two baseline points set the direction of such text, so there is no rotation to ask for,
    // and the caller goes on as after an empty answer.
    if (r.HorizontalAlign == kChangeAligned || r.HorizontalAlign == kChangeFitted) return kInputEmpty;
    LegacyTableEntry style{};
    const bool vertical = StyleFetch(r.TextStyleIndex, &style) == 0 && (style.flags & kStyleVerticalText);
    // The offset must be in place before the drag, because TextRotationDrag adds it to the answer.
    // Vertical styles add a further constant to it.
    g_textRotationOffset = UcsBaseAngleHere() + (vertical ? kVerticalTextOffset : 0.0);
    const double shown = NormalizeAngle(r.Rotation - g_textRotationOffset);
    char prompt[200];
    std::snprintf(prompt, sizeof prompt, Text(30, "New rotation angle <%s>"), AngleText(shown).c_str());
    return Drag(0, &TextRotationDrag, prompt);
}

// Answers are only collected during the loop; entities are touched after it ends. With select
// nonzero it picks its own objects, otherwise it works on the set that EntityChangeCommand chose.
int ChangePropertiesStep(int select) {
    SelectionSet* set = g_state.set;
    if (select) {
        if (SelectObjects(1, nullptr) <= 0) return kInputEmpty;
        set = SelectionPreviousSet();
    }
    if (!set) return kInputEmpty;
    // Defaults come from the first member, but each answered property is later given to every
    // member that loads.
    Gathered g = GatherProperties(set);
    int mask = 0, got = kInputOk;
    for (;;) {
        char prompt[300];
        std::snprintf(prompt, sizeof prompt, Text(31, "Change what property (%s)"),
                      select ? "Color/Elev/LAyer/LType/ltScale/Thickness"
                             : Text(32, "Color/Elev/LAyer/LType/ltScale/Thickness"));
        InputRequest r =
            MakeRequest(kChangeFlagsOption,
                        select ? Text(33, "Color Colour LAyer LType ltScale Thickness Lweight Material Elev")
                               : Text(34, "Color Colour LAyer LType ltScale Thickness Lweight Material Elev"),
                        prompt);
        got = InputGetOption(&r);
        int step = 0;
        switch (got) {
            case kChangeOptColour:
            case kChangeOptColourToo:
                step = ColourStep(&g.colour);
                break;
            case kChangeOptLayer:
                step = TableStep(kLegacyTableLayer, 40, "New layer", "layer", kChangeMaskLayer, &g.layer);
                break;
            case kChangeOptLinetype:
                step = TableStep(kLegacyTableLinetype, 41, "New linetype", "linetype", kChangeMaskLinetype,
                                 &g.linetype);
                break;
            case kChangeOptLinetypeScale:
                step = RealStep(52, "New linetype scale", kChangeMaskLinetypeScale, &g.linetypeScale, false);
                break;
            case kChangeOptThickness:
                step = RealStep(35, "New thickness", kChangeMaskThickness, &g.thickness, true);
                break;
            case kChangeOptElevation:
                step = RealStep(36, "New elevation", kChangeMaskElevation, &g.elevation, true);
                break;
            default:
                break;
        }
        if (got == kInputCancel || step < 0) {
            // Clearing the mask makes a cancel drop all answers, including properties completed
            // earlier in the loop.
            mask = 0;
            got = kInputCancel;
            break;
        }
        // Keyword results are positive and go round again; zero or less ends the loop with the
        // collected mask still to be applied.
        if (got <= 0) break;
        // Answering the same property twice keeps the last value, since the bit is already set and
        // the gathered field is simply replaced.
        mask |= step;
    }
    if (mask) ApplyProperties(set, mask, g);
    return got;
}

// Selects objects, takes one first answer that decides the mode, then either hands over to the
// property loop or runs a member function on each entity by type.
int EntityChangeCommand() {
    g_state = ChangeState{};
    if (SelectObjectsEx(1, nullptr, kChangeSelectMask) <= 0) return 0;
    g_state.set = SelectionPreviousSet();
    if (!g_state.set) return 0;

    InputRequest r = MakeRequest(kChangeFlagsPoint, Text(10, "Properties Settings"),
                                 Text(9, "Change point or [Properties]"));
    const int got = InputGetPoint(&r, &g_state.point);
    switch (got) {
        case kInputOk:
            g_state.pointFlag = 1;
            ChangeStart();
            // Kept for LineStep, which needs to tell a typed height of zero from one that was
            // never given.
            g_state.explicitZ = r.resultFlags & kResultExplicitZ;
            break;
        case kInputEmpty:
            ChangeStart();
            break;
        case kChangeDragResult:
            ChangeStart();
            g_state.dragOption = kChangeDragOption;
            break;
        case kInputText:
            break;
        case 1:
        case 2:
            // Either keyword leads to the property loop with the set already chosen, and the
            // member loop below is not run.
            return ChangePropertiesStep(0);
        default:
            return got;
    }

    // Counts the whole set, including members that later fail to load or have an unsupported type.
    // One text picked together with one such entity is therefore still asked for its position.
    const int members = SelSetCount(g_state.set);
    int ended = 0;
    SelectionMember m;
    // Testing ended first stops the walk before another member is fetched.
    for (std::int32_t slot = -1; !ended && SelSetNext(g_state.set, &slot, &m) == 0;) {
        if (m.entity == kNullObjectId || EntityLoadById(m.entity) != 0) continue;
        g_state.entity = m.entity;
        g_state.firstEntity = 0;
        switch (EntityRecord().TypeCode) {
            case kTypeCodeLine:
            case kTypeCodeOldLine:
                ended = LineMember();
                break;
            case kTypeCodeCircle:
                ended = CircleMember(members);
                break;
            case kTypeCodeText:
            case kTypeCodeAttributeDef:
                ended = TextMember(members);
                break;
            case kTypeCodeBlockRef:
                ended = BlockMember(members);
                break;
            // Unsupported types are passed over in silence and leave the changed flag alone; the
            // message after the loop appears only if no member set it.
            default:
                break;
        }
        // Released whatever the member's result, including when it ended the command, so no entity
        // stays current into the next round.
        ChangeEntityEnd();
    }
    if (!ended && !g_state.changed) MessagePrint(Text(22, "Nothing selected can be changed.\n"));
    ChangeEntityEnd();
    return ended ? kInputCancel : kInputOk;
}

}  // namespace drafter
