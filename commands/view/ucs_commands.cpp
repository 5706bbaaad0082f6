// The user coordinate system commands.
#include "commands/view/ucs_commands.h"
#include "commands/view/ucs_dialogs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "commands/common/entity_prep.h"
#include "database/entity/entity_impl.h"
#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/highlight_control.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/text_match.h"
#include "geometry/line_plane.h"
#include "geometry/plane_helpers.h"
#include "geometry/point_vector.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/keywords.h"
#include "input/object_select.h"
#include "foundation/char_class.h"
#include "commands/view/view_regen.h"
#include "database/entity/entity_complex.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// SaveStep asks before replacing a live entry only while this is below kUcsConfirmLevelQuiet. Code
// outside this module reads and writes it through the reference that UcsConfirmLevel returns.
int g_confirmLevel = 0;

// The display's records of the two spaces, kept in step with the legacy frames (the drawing's): a change
// of the legacy frame (a drawing read, an undo) reaches the display record, a change of the display record
// (UcsSet of the display layer) reaches the legacy frame.
struct DisplaySide {
    // One record per space, index 0 model and 1 paper. DisplayUcsRecordOfSpace hands out its
    // address, so a caller may write into it directly; such a write reaches the legacy frame at
    // the next call for that space.
    UcsRecord record[2]{};
    // The frame both sides agreed on when they were last synchronised. Whichever side differs from
    // it now is the one that has changed since.
    UcsFrame shadow[2]{};
    std::int16_t shadowIndex[2]{};
    // False until the first synchronisation of a space; until then the record holds nothing of
    // value and the legacy side is taken unconditionally.
    bool known[2]{};
    // The record the display reads: the one the display selected last (0 model, 1 paper), or -1 for the
    // active space's.
    int selected = -1;
} g_display;

int SpaceIndex() {
    return PaperSpaceActive() ? 1 : 0;
}

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kUcsGroup, item, fallback);
}

bool SameFrame(const UcsFrame& a, const UcsFrame& b) {
    // A bitwise comparison: 0.0 and -0.0 count as different, which costs no more than an extra
    // copy, and a NaN with the same bits counts as equal, so it does not cause a copy on each
    // call.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

UcsFrame LegacyFrame(const LegacySpaceSettings* l) {
    return UcsFrame{l->origin, l->axes[0], l->axes[1]};
}

UcsRecord* DisplayUcsRecordOfSpace() {
    // An explicit selection overrides the active space, so the record returned, and the legacy
    // frame synchronised with it, can belong to the space that is not active.
    const int w = g_display.selected >= 0 ? g_display.selected : SpaceIndex();
    LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
    UcsRecord& d = g_display.record[w];
    const UcsFrame legacy = LegacyFrame(l);
    const UcsFrame shown{d.origin, d.xAxis, d.yAxis};
    // A three-way comparison of legacy frame, record and shadow. The legacy side is tested first
    // and therefore wins when both have changed. For example, with a shadow origin of (0,0,0), an
    // undo that makes the legacy origin (5,0,0) copies (5,0,0) into the record, even if the record
    // was also written in the meantime.
    if (!g_display.known[w] || !SameFrame(legacy, g_display.shadow[w]) || l->ucsIndex != g_display.shadowIndex[w]) {
        d.origin = legacy.origin;
        d.xAxis = legacy.xAxis;
        d.yAxis = legacy.yAxis;
        d.nameIndex = l->ucsIndex;
        g_display.known[w] = true;
    } else if (!SameFrame(shown, g_display.shadow[w]) || d.nameIndex != g_display.shadowIndex[w]) {
        // Reached when the legacy side still equals the shadow, so the difference comes from a
        // write through the returned pointer. This copy makes no undo record; code that wants one
        // records the fields itself, as UcsMakeCurrent does.
        l->origin = d.origin;
        l->axes[0] = d.xAxis;
        l->axes[1] = d.yAxis;
        l->ucsIndex = d.nameIndex;
    }
    // After either copy, or none, both sides hold the same values, so the shadow can be taken from
    // the legacy side in each case. Leaving this out would make the next call mistake an old
    // change for a new one.
    g_display.shadow[w] = LegacyFrame(l);
    g_display.shadowIndex[w] = l->ucsIndex;
    return &d;
}

// The legacy frames are undoable regions of their own.
void LegacyRegister(LegacySpaceSettings* l) {
    std::uint16_t region = 0, offset = 0;
    // The address is registered when the undo log cannot encode it yet, so repeated calls do not
    // register the same region twice. It has to run before UndoRecordChange is given an address
    // inside the structure.
    if (!UndoAddressEncode(l, sizeof *l, &region, &offset)) UndoRegionRegister(l, sizeof *l);
}
void SettingsRegister(SpaceSettingsRecord* s, const void* value, std::size_t size) {
    std::uint16_t region = 0, offset = 0;
    // The test is made on the one member about to be recorded, but the registration covers the
    // whole record, so a later call for another member finds its address already encodable.
    if (!UndoAddressEncode(value, size, &region, &offset)) UndoRegionRegister(s, sizeof *s);
}

// Installed as the undo log's frameReplayed hook. A replay puts the stored bytes of the frame back
// without passing through FrameStore, so the matrices and viewports derived from the frame have to
// be brought up to date here.
void FrameReplayed() {
    DisplayUcsMatricesUpdate();
    ViewportsRecompute();
}

// Stores frame and index into the current space and has the transforms follow.
void FrameStore(const UcsFrame& frame, std::int16_t nameIndex) {
    LegacySpaceSettings* l = LegacySpaceSettingsOf(SpaceIndex());
    l->origin = frame.origin;
    l->axes[0] = frame.xAxis;
    l->axes[1] = frame.yAxis;
    l->ucsIndex = nameIndex;
    // The write above went to the legacy side alone. This call notices that it differs from the
    // shadow and copies it into the display record, provided the record selected is that of the
    // active space. It must come before the viewports are recomputed, or they would work from the
    // old frame.
    IgnoreResult(DisplayUcsRecordOfSpace());
    ViewportsRecompute();
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Returns false and leaves out untouched when v is no longer than kUcsLineTolerance, so callers
// can set a fallback beforehand. The negated comparison also rejects a NaN length. The result is
// built before it is assigned, so v and out may be the same vector, as in ThreePointStep.
bool Unit(const Vector3& v, Vector3* out) {
    const double l = Length(v);
    if (!(l > kUcsLineTolerance)) return false;
    *out = Vector3(v.x / l, v.y / l, v.z / l);
    return true;
}
Vector3 Diff(const Point3& a, const Point3& b) {
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// UCS point into world, and world into UCS.
Point3 ToWorld(const Point3& ucs) {
    Point3 world;
    PointUcsPlaneToWorld(&ucs, &world);
    return world;
}

// A point of an entity's plane coordinates (normal) into world.
Point3 PlaneToWorld(const Point3& p, const double normal[3]) {
    const Vector3 n(normal[0], normal[1], normal[2]);
    Transform34 t;
    TransformFromNormal(&t, &n);
    Point3 out;
    TransformPoint(&out, &p, &t, 1);
    return out;
}
Vector3 PlaneVectorToWorld(const Vector3& v, const double normal[3]) {
    const Vector3 n(normal[0], normal[1], normal[2]);
    Transform34 t;
    TransformFromNormal(&t, &n);
    Point3 out;
    const Point3 p(v.x, v.y, v.z);
    // The last argument is 0 where PlaneToWorld passes 1: v is a direction, not a position, and is
    // turned without being moved.
    TransformPoint(&out, &p, &t, 0);
    return Vector3(out.x, out.y, out.z);
}

// The request of the module.
InputRequest Request(std::uint32_t flags, const char* keywords, const char* prompt, const char* def = nullptr) {
    InputRequest r{};
    // The keyword flag follows from the list being given, so a caller that also passes
    // kInputKeywords merely sets the same bit again.
    r.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    r.keywords = keywords;
    r.prompt = PromptTextFormat(prompt, def);
    return r;
}

void Report(int alert, const std::string& text) {
    // The alert of the window side is not reached from here: both forms go to the command line.
    (void)alert;
    InputPrintMessage(text.c_str(), 0);
}

// ---- Name entry ----------------------------------------------------------------------------------------------

LegacyTableHandle* UcsTable() {
    return LegacyTableHandleOf(kLegacyTableUcs);
}

// Reads a UCS name → 0 with *index (the found index, -1 a new name, -2 a wildcard) and the name in name;
// else the input result.
int NameEntry(int item, const char* fallback, int mustExist, int wildcards, std::string* name, int* index) {
    // An invalid name is reported and asked for again. The loop ends with a name, with a pattern
    // when the caller accepts one, or with another input result such as a cancelled prompt, which
    // is handed back unchanged.
    for (;;) {
        InputRequest r = Request(kInputAnyText, nullptr, Text(item, fallback));
        LegacyTableEntry entry{};
        int found = -1;
        const int got = InputGetTableRecordName(&r, Text(40, "coordinate system"), UcsTable(), &entry, mustExist, &found, 0);
        // The typed line is copied straight after the read, since the state belongs to the input
        // module and a further prompt would replace it.
        const std::string typed = InputStateGet().line;
        if (got == kInputOk) {
            *name = typed;
            *index = found;
            return 0;
        }
        if (got == kInputText) {
            // A pattern is accepted when the caller passes wildcards, as DeleteStep does. There
            // \"A*\" yields index -2, while SaveStep, which passes 0, gets the message below and
            // the question again.
            if (wildcards && typed.find_first_of("*?@#.~[],`") != std::string::npos) {
                *name = typed;
                *index = -2;
                return 0;
            }
            char text[512];
            FormatToBufferN(text, sizeof text, Text(41, "\"%s\" is not a valid coordinate system name.\n"), typed.c_str());
            InputPrintMessage(text, 0);
            continue;
        }
        return got;
    }
}

// The table's entry index into entry → 1 when it exists and is not erased.
int EntryFetch(int index, LegacyTableEntry* entry) {
    if (!UcsTable() || LegacyTableFetch(UcsTable(), index, entry) != 0) return 0;
    // Bit 0x80 of the flags marks an erased entry. Its slot still counts in the table, so loops
    // over the table have to go through this test.
    return (entry->flags & 0x80) ? 0 : 1;
}

// The nine values are the origin (0 to 2), the x axis (3 to 5) and the y axis (6 to 8). The z axis
// is not stored; where it is needed it is computed as x cross y.
UcsFrame EntryFrame(const LegacyTableEntry& e) {
    const double* a = e.ucsAxes;
    return UcsFrame{Point3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]), Vector3(a[6], a[7], a[8])};
}
void EntryFrameSet(LegacyTableEntry* e, const UcsFrame& f) {
    // This order must match EntryFrame, which reads the same array back; changing one without the
    // other garbles saved systems.
    const double a[9] = {f.origin.x, f.origin.y, f.origin.z, f.xAxis.x, f.xAxis.y,
                         f.xAxis.z,  f.yAxis.x,  f.yAxis.y,  f.yAxis.z};
    std::memcpy(e->ucsAxes, a, sizeof a);
}

// ---- Option steps -------------------------------------------------------------------------------------------

int OriginStep(UcsFrame* frame) {
    // The option steps share one convention: 0 means the frame was filled in, -1 that nothing is
    // to change, and another value is an input result that UcsCommand passes on.
    InputRequest r = Request(kInput3D, nullptr, Text(12, "Origin point"), "0,0,0");
    r.flags |= kInputAllowEmpty;
    Point3 p;
    const int got = InputGetPoint(&r, &p);
    // The offered default 0,0,0 is in current UCS coordinates and so names the origin already in
    // use. An empty reply therefore counts as no change, and no history entry is made. A typed
    // 0,0,0 goes through the normal path instead.
    if (got == kInputEmpty) return -1;
    if (got != kInputOk) return got;
    // Just the origin is replaced; the axes stay those of the frame passed in.
    frame->origin = ToWorld(p);
    return 0;
}

int ZAxisStep(UcsFrame* frame) {
    Point3 origin;
    InputRequest r = Request(kInput3D | kInputAllowEmpty, nullptr, Text(13, "Origin point"), "0,0,0");
    const int got = InputGetPoint(&r, &origin);
    if (got != kInputOk && got != kInputEmpty) return got;
    // An empty reply stands for the current UCS origin. Unlike in OriginStep the command goes on,
    // since the z axis may still change.
    if (got == kInputEmpty) origin = Point3(0.0, 0.0, 0.0);
    // Makes the origin the base point for the second prompt, which is asked with kInputBasePoint.
    InputLastPointSet(origin);
    const Point3 world0 = ToWorld(origin);
    Point3 onZ;
    r = Request(kInput3D | kInputAllowEmpty | kInputBasePoint, nullptr, Text(14, "Point on positive portion of Z-axis"));
    const int second = InputGetPoint(&r, &onZ);
    if (second != kInputOk && second != kInputEmpty) return second;
    // An empty reply keeps the current z direction: the origin (2,3,0) gives (2,3,1), one unit up
    // in UCS coordinates.
    if (second == kInputEmpty) onZ = Point3(origin.x, origin.y, origin.z + 1.0);
    Vector3 z;
    // The direction is taken between world points, because the frame is stored in world
    // coordinates. Two coinciding points return -1 before the frame has been touched.
    if (!Unit(Diff(ToWorld(onZ), world0), &z)) return -1;
    frame->origin = world0;
    UcsAxesFromZ(frame, z);
    return 0;
}

int ThreePointStep(UcsFrame* frame) {
    Point3 p[3];
    const char* prompts[3] = {Text(15, "Origin point"), Text(38, "Point on positive portion of the X-axis"),
                              Text(27, "Point on positive-Y portion of the UCS XY plane")};
    for (int i = 0; i < 3; ++i) {
        InputRequest r = Request(kInput3D | (i > 0 ? kInputBasePoint : 0u), nullptr, prompts[i]);
        if (i > 0) InputLastPointSet(p[0]);
        const int got = InputGetPoint(&r, &p[i]);
        if (got != kInputOk) return got;
        p[i] = ToWorld(p[i]);
    }
    Vector3 normal;
    // A negative result means the points define no plane. The check comes before the frame is
    // written, so a failed entry leaves it as it was.
    if (PlaneNormalFrom3Points(&normal.x, &p[0].x, &p[1].x, &p[2].x) < 0) {
        InputPrintMessage(Text(39, "The points lie on a line.\n"), 0);
        return -1;
    }
    Unit(normal, &normal);
    Vector3 x;
    if (!Unit(Diff(p[1], p[0]), &x)) return -1;
    frame->origin = p[0];
    frame->xAxis = x;
    // The y axis is derived from the normal and x, not taken from the third point, which keeps the
    // axes perpendicular. With normal (0,0,1) and x (1,0,0) it is (0,1,0), wherever along that
    // side the third point lies.
    Unit(Cross(normal, x), &frame->yAxis);
    return 0;
}

int EntityStep(UcsFrame* frame) {
    for (;;) {
        // A result of 0 ends the step without a change. A pick that resolves to nothing, or to an
        // entity that cannot be loaded, prints a message and asks again.
        const int kind = PickEntity(Text(25, "Select object to align UCS: "), nullptr, 1, nullptr);
        if (kind == 0) return -1;
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, 0);
        PickQueryRelease();
        if (found <= 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) {
            InputPrintMessage(Text(26, "No object found.\n"), 0);
            continue;
        }
        // Called for the entity just loaded, with picked set and no default allowed, so a
        // degenerate entity is reported and returns -1 instead of getting axes made up from its
        // normal. The entity is released afterwards because UcsFromEntity still reads its record,
        // and for a polyline reads on into its vertices.
        const int made = UcsFromEntity(frame, 0, 1, pick.point, 0);
        IgnoreResult(CurrentObjectRelease());
        return made;
    }
}

// The type's name in reports.
const char* TypeName(int type) {
    static const struct {
        int type;
        const char* name;
    } names[] = {{kTypeCodeTrace, "trace"}, {kTypeCodeBlockBegin, "block begin"}, {kTypeCodeViewport, "viewport"},
                 {kTypeCodeSpecial, "special entity"}, {kTypeCodeObjectEntity, "object entity"}};
    // Types not in the table are reported with the general word below.
    for (const auto& n : names)
        if (n.type == type) return n.name;
    return "entity";
}

int ViewStep(UcsFrame* frame) {
    // The xy plane parallel to the screen through the current origin.
    const Vector3 screenX(1.0, 0.0, 0.0), screenY(0.0, 1.0, 0.0);
    Vector3 x = screenX, y = screenY;
    if (CurrentViewport) {
        // The screen's x and y directions are carried back through the inverse view matrix as
        // directions, without its translation. The frame's origin is left alone, so the new plane
        // passes through the current origin.
        const Transform34& inv = CurrentViewport->inverseViewMatrix();
        Point3 a, b;
        const Point3 px(1.0, 0.0, 0.0), py(0.0, 1.0, 0.0);
        TransformPoint(&a, &px, &inv, 0);
        TransformPoint(&b, &py, &inv, 0);
        // If either direction collapses, both are reset to the default axes. Replacing just one
        // could leave a pair that is not perpendicular.
        if (!Unit(Vector3(a.x, a.y, a.z), &x) || !Unit(Vector3(b.x, b.y, b.z), &y)) {
            x = screenX;
            y = screenY;
        }
    }
    frame->xAxis = x;
    frame->yAxis = y;
    return 0;
}

int RotationStep(UcsFrame* frame, int axis) {
    static const char* const prompts[3] = {"Rotation angle about X axis", "Rotation angle about Y axis",
                                           "Rotation angle about Z axis"};
    // The prompts are items 35, 36 and 37 for axis 0, 1 and 2. UcsCommand computes axis as option
    // - kUcsOptX, so the X, Y and Z options must stay consecutive and in that order.
    InputRequest r = Request(kInputAllowEmpty, nullptr, Text(35 + axis, prompts[axis]), "90");
    double angle = 0.0;
    const int got = InputGetAngleRaw(&r, &angle);
    if (got == kInputEmpty) {
        // The prompt shows 90 as its default, and the angle is kept in radians for the sine and
        // cosine in UcsRotateAbout, so an empty reply takes the quarter-turn constant and not the
        // number 90.
        angle = QuarterTurn;
    } else if (got != kInputOk) {
        return got;
    }
    UcsRotateAbout(frame, axis, angle);
    return 0;
}

// The list of the named coordinate systems matching a pattern → 0 (done).
int ListStep() {
    InputRequest r = Request(kInputAllowEmpty | kInputAnyText, nullptr, Text(28, "UCS name(s) to list"), "*");
    LegacyTableEntry entry{};
    int found = -1;
    const int got = InputGetTableRecordName(&r, Text(40, "coordinate system"), UcsTable(), &entry, 0, &found, 0);
    std::string pattern = "*";
    // A name found in the table and any other typed text are both used as the pattern, and an
    // empty reply keeps \"*\". Other input results end the listing before anything is printed.
    if (got == kInputOk || got == kInputText) pattern = InputStateGet().line;
    else if (got != kInputEmpty) return 0;
    char current[64] = "";
    // Index -1 shows as having no name, while another index whose name cannot be read shows an
    // empty name.
    if (!UcsNameByIndex(UcsCurrentNameIndex(), current, sizeof current))
        std::strcpy(current, UcsCurrentNameIndex() == -1 ? Text(29, "*NO NAME*") : "");
    // The world test comes first, so a named system equal to the world frame is still shown as
    // world.
    ConsolePrint(Text(30, "Current UCS:  %s\n"), UcsIsWorld() ? Text(31, "*WORLD*") : current);
    const int count = UcsTable() ? LegacyTableCount(UcsTable()) : 0;
    for (int i = 0; i < count && !CheckUserBreak(); ++i) {
        // Erased entries are skipped here although they count towards the loop's limit.
        if (!EntryFetch(i, &entry) || !WildcardMatchList(entry.name, pattern.c_str())) continue;
        const UcsFrame f = EntryFrame(entry);
        ConsolePrint(Text(32, "Saved coordinate system: %s\n"), entry.name);
        ConsolePrint(Text(33, "Origin = <%g,%g,%g>, X Axis = <%g,%g,%g>\n"), f.origin.x, f.origin.y, f.origin.z, f.xAxis.x,
                     f.xAxis.y, f.xAxis.z);
        ConsolePrint(Text(34, "Y Axis = <%g,%g,%g>\n"), f.yAxis.x, f.yAxis.y, f.yAxis.z);
    }
    return 0;
}

// Saves the work frame under a name → 0 when the command is to end (always).
void SaveStep(const UcsFrame& work) {
    std::string name;
    int index = -1;
    if (NameEntry(5, "Name of UCS to save", 0, 0, &name, &index) != 0) return;
    LegacyTableEntry entry{};
    if (index >= 0) {
        LegacyTableFetch(UcsTable(), index, &entry);
        // No question is asked for an erased entry, since nothing live would be lost, nor at the
        // quiet level.
        if (g_confirmLevel < kUcsConfirmLevelQuiet && !(entry.flags & 0x80)) {
            char question[256];
            FormatToBufferN(question, sizeof question, Text(6, "UCS %s already exists. Replace it"), name.c_str());
            if (!AskYesNo(question, 0)) return;
        }
    } else {
        // An erased entry of that name is taken over; otherwise a new entry at the end of the table.
        int existing = -1;
        const int count = LegacyTableCount(UcsTable());
        for (int i = 0; i < count; ++i) {
            LegacyTableEntry e{};
            // Compares without regard to case and does not look at the erased flag, so an erased
            // slot of the same name can be found. If several match, the last one is used.
            if (LegacyTableFetch(UcsTable(), i, &e) == 0 && StrCompareNoCase(e.name, name.c_str()) == 0) existing = i;
        }
        // With no match the index equals the count, one past the last entry. In a table of 4
        // entries the new one is stored at index 4.
        index = existing >= 0 ? existing : count;
        std::memset(&entry, 0, sizeof entry);
        // The entry was cleared just before and one byte less than the field is copied, so a name
        // that is too long is cut off but still ends in a zero.
        std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
    }
    // History entries naming this index no longer stand for the saved system.
    SpaceSettingsRecord* s = SelectSpaceSettings();
    for (UcsHistoryEntry& h : s->ucsHistory) {
        if (h.nameIndex != index) continue;
        SettingsRegister(s, &h.nameIndex, sizeof h.nameIndex);
        // The old value is recorded before the index is overwritten. The history slot and its
        // frame stay, so Prev can still return to that frame, but without the name.
        UndoRecordChange(0, &h.nameIndex, sizeof h.nameIndex, 1, "UCS history");
        h.nameIndex = -1;
    }
    EntryFrameSet(&entry, work);
    // Clears the erased mark as well, which brings a taken-over entry back to life.
    entry.flags = 0;
    LegacyTableStore(UcsTable(), index, &entry);
    // The saved frame becomes current under its new index. UcsCommand passes the frame it read at
    // the start, so the geometry does not change: follow is 0, which spares the viewports a plan
    // view, and no history entry is pushed.
    UcsMakeCurrent(work, static_cast<std::int16_t>(index), 0);
}

void DeleteStep() {
    std::string name;
    int index = -1;
    if (NameEntry(7, "UCS name(s) to delete", 0, 1, &name, &index) != 0) return;
    int count = 0;
    LegacyTableEntry entry{};
    // A name that is not in the table comes back as index -1 and enters neither branch. The count
    // stays 0 and the message that nothing matched is printed.
    if (index >= 0) {
        if (EntryFetch(index, &entry)) {
            TableEraseRecord(UcsTable(), index);
            count = 1;
        }
    } else if (index == -2) {
        const int n = LegacyTableCount(UcsTable());
        for (int i = 0; i < n && !CheckUserBreak(); ++i) {
            if (!EntryFetch(i, &entry) || !WildcardMatchList(entry.name, name.c_str())) continue;
            TableEraseRecord(UcsTable(), i);
            ++count;
        }
    }
    // The deletions are already done at this point; switching off prompt echo suppresses just the
    // report.
    if (!InputShouldEchoPrompts()) return;
    if (count > 0) {
        ConsolePrint(Text(8, "Deleted %d "), count);
        ConsolePrint("%s", count == 1 ? Text(9, "UCS.\n") : Text(10, "UCSs.\n"));
    } else {
        ConsolePrint("%s", Text(11, "No matching UCS found.\n"));
    }
}

}  // namespace

// ---- The frame and the space --------------------------------------------------------------------------------

UcsFrame UcsWorldFrame() {
    return UcsFrame{Point3(0.0, 0.0, 0.0), Vector3(1.0, 0.0, 0.0), Vector3(0.0, 1.0, 0.0)};
}

void UcsDisplayForget() {
    // Clears the known flags too, so the next synchronisation reads the legacy frame afresh. A
    // write to the record that had not yet been carried over is dropped, and the record selection
    // returns to the active space's.
    g_display = DisplaySide{};
}

UcsFrame UcsCurrentFrame() {
    const UcsRecord* d = DisplayUcsRecordOfSpace();
    return UcsFrame{d->origin, d->xAxis, d->yAxis};
}

std::int16_t UcsCurrentNameIndex() {
    return DisplayUcsRecordOfSpace()->nameIndex;
}

SpaceSettingsRecord* SelectSpaceSettings() {
    // Synchronises first, so a change made through the display record has reached the legacy frame
    // before the caller works with the settings.
    IgnoreResult(DisplayUcsRecordOfSpace());
    return InputSpaceSettings();
}

int& UcsConfirmLevel() {
    return g_confirmLevel;
}

// ---- Module steps ---------------------------------------------------------------------------------------------

void UcsAxesFromZ(UcsFrame* frame, const Vector3& z) {
    Vector3 x;
    ExtrusionXAxis(&x, z);
    Vector3 unitZ;
    // A z too short to be normalised falls back to (0,0,1). The origin is not touched by this
    // function; callers set it themselves.
    if (!Unit(z, &unitZ)) unitZ = Vector3(0.0, 0.0, 1.0);
    frame->xAxis = x;
    Unit(Cross(unitZ, x), &frame->yAxis);
}

void UcsRotateAbout(UcsFrame* frame, int axis, double angle) {
    // The old axes are copied and z is formed before anything is written. The last case below
    // needs this, because it changes x and then y, both from the old values. The axes are expected
    // to be perpendicular unit vectors, which the rotation then preserves.
    const Vector3 x = frame->xAxis, y = frame->yAxis, z = Cross(x, y);
    const double c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](const Vector3& a, const Vector3& b) {
        // a turned towards b by the angle.
        return Vector3(a.x * c + b.x * s, a.y * c + b.y * s, a.z * c + b.z * s);
    };
    if (axis == 0) {
        // A turn about x leaves x alone and moves y towards z; at 90 degrees y becomes the old z.
        frame->yAxis = turn(y, z);
    } else if (axis == 1) {
        // A turn about y moves x towards minus z, which is the right-handed direction. From the
        // world frame 90 degrees gives x = (0,0,-1), and x cross y is then (1,0,0), so z has moved
        // to where x was.
        frame->xAxis = turn(x, Vector3(-z.x, -z.y, -z.z));
    } else {
        // From the world frame 90 degrees gives x = (0,1,0) and y = (-1,0,0); their cross product
        // is still (0,0,1).
        frame->xAxis = turn(x, y);
        frame->yAxis = turn(y, Vector3(-x.x, -x.y, -x.z));
    }
}

UcsFrame UcsFrameFromInsertion(const Point3& insertion, double elevation, double rotation, const double normal[3]) {
    UcsFrame f;
    // The insertion point's own z is ignored; its height above the entity's plane comes from
    // elevation.
    f.origin = PlaneToWorld(Point3(insertion.x, insertion.y, elevation), normal);
    Vector3 x;
    // The rotation is an angle inside the entity's plane. A rotation of 0 gives the plane's own x
    // direction, and the result is turned into world before y is formed from it.
    Unit(PlaneVectorToWorld(Vector3(std::cos(rotation), std::sin(rotation), 0.0), normal), &x);
    const Vector3 n(normal[0], normal[1], normal[2]);
    f.xAxis = x;
    Unit(Cross(n, x), &f.yAxis);
    return f;
}

void UcsPlanView(const UcsFrame& frame) {
    if (!CurrentViewport) return;
    // The view looks along the frame's z axis with no twist. For the world frame the direction is
    // (0,0,1). Just the current viewport is changed, so UcsMakeCurrent sets CurrentViewport before
    // calling this in its loop.
    const Vector3 z = Cross(frame.xAxis, frame.yAxis);
    CurrentViewport->viewDirection() = z;
    CurrentViewport->twistAngle = 0.0;
    IgnoreResult(ViewportBuildViewMatrix());
}

// ---- Services ---------------------------------------------------------------------------------------------------

void UcsHistoryPush() {
    // The history is a ring: ucsHistoryPosition is the slot to be written next, and
    // ucsHistoryCount says how many slots can be stepped back through.
    SpaceSettingsRecord* s = SelectSpaceSettings();
    SettingsRegister(s, &s->ucsHistoryPosition, sizeof s->ucsHistoryPosition);
    UndoRecordChange(0, &s->ucsHistoryPosition, 2, 1, "UCS history");
    UcsHistoryEntry& slot = s->ucsHistory[s->ucsHistoryPosition];
    // Once the ring is full the slot at the position is the oldest entry; it is overwritten and
    // the count stays at kUcsHistorySize. Before that the count grows as well, so its old value
    // has to be recorded too.
    if (s->ucsHistoryCount > kUcsHistorySize - 1) {
        UndoRecordChange(0, &slot, sizeof slot, 1, "UCS history");
    } else {
        UndoRecordChange(0, &s->ucsHistoryCount, 2, 1, "UCS history");
        ++s->ucsHistoryCount;
        UndoRecordChange(0, &slot, sizeof slot, 1, "UCS history");
    }
    // Stores the frame that is current now, so the push has to come before UcsMakeCurrent, as in
    // UcsCommand. After it, the slot would hold the new frame and Prev would lead nowhere.
    slot.frame = UcsCurrentFrame();
    slot.nameIndex = UcsCurrentNameIndex();
    s->ucsHistoryPosition = static_cast<std::int16_t>((s->ucsHistoryPosition + 1) % kUcsHistorySize);
}

void UcsHistoryBack() {
    SpaceSettingsRecord* s = SelectSpaceSettings();
    SettingsRegister(s, &s->ucsHistoryCount, sizeof s->ucsHistoryCount);
    UndoRecordChange(0, &s->ucsHistoryCount, 2, 1, "UCS history");
    UndoRecordChange(0, &s->ucsHistoryPosition, 2, 1, "UCS history");
    // The count is lowered without a test, so the caller must have made sure it is above 0, as the
    // Prev option does. The slot's frame is not read here; the caller copies it out.
    --s->ucsHistoryCount;
    // Undoes the step made by the push, wrapping from 0 to the last slot.
    s->ucsHistoryPosition = static_cast<std::int16_t>(s->ucsHistoryPosition - 1 < 0 ? kUcsHistorySize - 1
                                                                                   : s->ucsHistoryPosition - 1);
}

void UcsMakeCurrent(const UcsFrame& frame, std::int16_t nameIndex, int follow) {
    LegacySpaceSettings* l = LegacySpaceSettingsOf(SpaceIndex());
    LegacyRegister(l);
    // Carries a pending write of the display record into the legacy frame first, so that the
    // values recorded below as the old ones are those really in force.
    IgnoreResult(DisplayUcsRecordOfSpace());
    // Origin and axes are recorded as one block, which relies on axes directly following origin in
    // LegacySpaceSettings. The name index has its own record.
    UndoRecordChange(kUcsFrameUndoKind, &l->origin, sizeof l->origin + sizeof l->axes, 1, "UCS frame");
    UndoRecordChange(0, &l->ucsIndex, sizeof l->ucsIndex, 1, "UCS name index");
    FrameStore(frame, nameIndex);
    // The loops below move CurrentViewport from one viewport to the next, so the caller's is kept
    // and put back.
    Viewport* const saved = CurrentViewport;
    // The paper layout shown alone: its own view, regenerated when it follows the UCS, else only its marker.
    if (!TiledLayout && saved == &OverallPaperView) {
        if (saved->viewMode & kViewModeFollowUcs) {
            RegenCurrentViewport();
            return;
        }
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            CurrentViewport = v;
            IgnoreResult(ViewportMarkerState('U'));
        }
        CurrentViewport = saved;
        return;
    }
    // Viewports that follow the UCS get its plan view and are regenerated; those showing the UCS marker are
    // redrawn with it; the others only bring their marker state up to date.
    DisplayListHeadsPush();
    Viewport* regen = nullptr;
    // The end pointers append to each chain without walking it and keep the order of the viewport
    // list. Both chains link through chainNext, so a viewport may enter just one of them, which
    // the if and else branches ensure.
    Viewport** regenEnd = &regen;
    Viewport* redraw = nullptr;
    Viewport** redrawEnd = &redraw;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        // With follow 0 a viewport set to follow the UCS gets no plan view. If its marker is on it
        // goes into the redraw chain like the others.
        if (follow && (v->viewMode & kViewModeFollowUcs) && v != &OverallPaperView) {
            UcsPlanView(frame);
            *regenEnd = v;
            regenEnd = &v->chainNext;
        } else if (v->markerSetting & kUcsMarkerOn) {
            *redrawEnd = v;
            redrawEnd = &v->chainNext;
        } else {
            IgnoreResult(ViewportMarkerState('U'));
        }
    }
    *regenEnd = nullptr;
    *redrawEnd = nullptr;
    CurrentViewport = saved;
    if (regen) {
        // The viewports needing regeneration are passed through ActiveChainHead, while the redraw
        // chain goes along as an argument. A redraw chain alone takes the other call.
        ActiveChainHead = regen;
        IgnoreResult(RegenMarkedViewports(nullptr, redraw));
    } else if (redraw) {
        IgnoreResult(RegenViewports(nullptr, nullptr, redraw));
    }
    DisplayListHeadsPop();
    CurrentViewport = saved;
}

void UcsSetQuiet(const UcsFrame& frame, std::int16_t nameIndex) {
    // Changes the frame without an undo record, a history entry, a plan view or a marker update.
    // Callers who need those use UcsMakeCurrent.
    FrameStore(frame, nameIndex);
}

int UcsFromEntity(UcsFrame* frame, int alert, int picked, const Point3& pick, int allowDefault) {
    // Works on the entity currently loaded, so the caller must have loaded it. The reference
    // follows the reader: reading on to another entity changes what r shows.
    LegacyEntityRecord& r = EntityRecord();
    const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    auto fromNormal = [&](const Point3& originWorld) {
        frame->origin = originWorld;
        UcsAxesFromZ(frame, normal);
    };
    // An x direction in world from origin towards a world point, in the entity's plane.
    auto xTowards = [&](const Point3& originWorld, const Point3& toWorld) {
        Vector3 d = Diff(toWorld, originWorld);
        Vector3 n;
        if (!Unit(normal, &n)) n = Vector3(0.0, 0.0, 1.0);
        // Removes the part of the direction that leaves the entity's plane. With normal (0,0,1),
        // origin (0,0,0) and target (3,4,5), the direction becomes (3,4,0), x is (0.6,0.8,0) and y
        // is (-0.8,0.6,0).
        const double along = d.x * n.x + d.y * n.y + d.z * n.z;
        d = Vector3(d.x - along * n.x, d.y - along * n.y, d.z - along * n.z);
        frame->origin = originWorld;
        Vector3 x;
        if (!Unit(d, &x)) {
            // The frame is complete even when false is returned: it has the origin and axes
            // derived from the normal. This is why the trace and solid cases can return 0 directly
            // when allowDefault is set.
            UcsAxesFromZ(frame, n);
            return false;
        }
        frame->xAxis = x;
        Unit(Cross(n, x), &frame->yAxis);
        return true;
    };
    // The pick arrives in UCS coordinates, while the entity's points are compared in world.
    const Point3 pickWorld = ToWorld(pick);
    char text[256];
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            Point3 a = r.P1, b = r.P2;
            if (picked) {
                // Measured on the screen: the ends and the pick in eye coordinates.
                Point3 ua, ub, ea, eb, ep;
                // PointUcsToEye takes UCS coordinates, so the world ends go through the UCS first;
                // the pick is in the UCS already. The eye z is left out of the distances, so
                // nearness is judged as it looks on the screen.
                PointWorldToUcsPlane(&a, &ua);
                PointWorldToUcsPlane(&b, &ub);
                PointUcsToEye(&ua, &ea);
                PointUcsToEye(&ub, &eb);
                PointUcsToEye(&pick, &ep);
                const double da = std::hypot(ea.x - ep.x, ea.y - ep.y), db = std::hypot(eb.x - ep.x, eb.y - ep.y);
                // The origin goes to the end nearer the pick, with x running to the other end. If
                // the ends show at 0 and 10 and the pick at 8, the distances are 8 and 2 and the
                // ends are swapped. A tie keeps P1 as origin.
                if (db < da) std::swap(a, b);
            }
            // The result is ignored on purpose of the fallback: a line without length still gets
            // axes from its normal and counts as success.
            xTowards(a, b);
            return 0;
        }
        case kTypeCodePoint:
            fromNormal(r.P1);
            return 0;
        case kTypeCodeCircle:
        case kTypeCodeArc: {
            const Point3 centre = PlaneToWorld(Point3(r.Center.x, r.Center.y, r.Elevation), r.Normal);
            Point3 towards;
            if (r.TypeCode == kTypeCodeArc) {
                // The arc's ends are computed in its own plane from centre, radius and angles,
                // then taken into world. Here nearness to the pick is measured in world space, not
                // on the screen as for lines, and an unpicked arc uses its start.
                const Point3 s(r.Center.x + r.Radius * std::cos(r.StartAngle), r.Center.y + r.Radius * std::sin(r.StartAngle), r.Elevation);
                const Point3 e(r.Center.x + r.Radius * std::cos(r.EndAngle), r.Center.y + r.Radius * std::sin(r.EndAngle), r.Elevation);
                const Point3 sw = PlaneToWorld(s, r.Normal), ew = PlaneToWorld(e, r.Normal);
                towards = sw;
                if (picked && std::hypot(ew.x - pickWorld.x, ew.y - pickWorld.y, ew.z - pickWorld.z) <
                                  std::hypot(sw.x - pickWorld.x, sw.y - pickWorld.y, sw.z - pickWorld.z))
                    towards = ew;
            } else if (picked) {
                // The picked point need not lie in the circle's plane; xTowards projects the
                // direction into it.
                towards = pickWorld;
            } else {
                // Without a pick the current x direction is kept as far as the circle's plane
                // allows. Should it run along the normal, the projection vanishes and the axes
                // come from the normal.
                const UcsFrame current = UcsCurrentFrame();
                towards = Point3(centre.x + current.xAxis.x, centre.y + current.xAxis.y, centre.z + current.xAxis.z);
            }
            xTowards(centre, towards);
            return 0;
        }
        case kTypeCodeShape:
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
        case kTypeCodeAttribute:
            *frame = UcsFrameFromInsertion(r.TextPoint, r.Elevation, r.Rotation, r.Normal);
            return 0;
        case kTypeCodeBlockRef:
            *frame = UcsFrameFromInsertion(r.P1, r.Elevation, r.InsertRotation, r.Normal);
            return 0;
        case kTypeCodeTrace: {
            // Origin at the middle of corners 1 and 2, x towards the middle of corners 3 and 4.
            const Point3 a((r.P1.x + r.P2.x) * 0.5, (r.P1.y + r.P2.y) * 0.5, r.Elevation);
            const Point3 b((r.P3.x + r.P4.x) * 0.5, (r.P3.y + r.P4.y) * 0.5, r.Elevation);
            // The corner middles are formed in plane coordinates, with the entity's elevation as
            // z, and taken into world just before the direction is computed.
            if (xTowards(PlaneToWorld(a, r.Normal), PlaneToWorld(b, r.Normal))) return 0;
            if (allowDefault) return 0;
            Report(alert, Text(17, "The middles of the trace's ends coincide.\n"));
            return -1;
        }
        case kTypeCodeSolid: {
            // Origin at corner 1, x towards corner 2, else 3, else 4.
            const Point3 c[4] = {PlaneToWorld(Point3(r.P1.x, r.P1.y, r.Elevation), r.Normal),
                                 PlaneToWorld(Point3(r.P2.x, r.P2.y, r.Elevation), r.Normal),
                                 PlaneToWorld(Point3(r.P3.x, r.P3.y, r.Elevation), r.Normal),
                                 PlaneToWorld(Point3(r.P4.x, r.P4.y, r.Elevation), r.Normal)};
            // Each further corner is tried in turn, so a solid whose first two corners coincide
            // still gets its x axis from corner 3, or from corner 4 if that one coincides too.
            for (int i = 1; i < 4; ++i)
                if (xTowards(c[0], c[i])) return 0;
            if (allowDefault) return 0;
            Report(alert, Text(16, "The corners of the solid coincide.\n"));
            return -1;
        }
        case kTypeCodeFace: {
            const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
            // Corners 1, 2 and 4 are tried before 1, 2 and 3. If corner 4 lies on corner 1, the
            // first set has no plane and the second decides.
            const int triples[3][3] = {{0, 1, 3}, {0, 1, 2}, {0, 1, 3}};
            for (int t = 0; t < 3; ++t) {
                Vector3 n;
                const Point3 third = t == 2 ? c[3] : c[triples[t][2]];
                if (PlaneNormalFrom3Points(&n.x, &c[triples[t][0]].x, &c[triples[t][1]].x, &third.x) < 0 ||
                    !Unit(n, &n))
                    continue;
                Vector3 x;
                // The x axis runs from corner 1 to corner 2 whichever set gave the plane, so a
                // face whose first two corners coincide fails for each set and ends in the default
                // or the message below.
                if (!Unit(Diff(c[1], c[0]), &x)) continue;
                frame->origin = c[0];
                frame->xAxis = x;
                Unit(Cross(n, x), &frame->yAxis);
                return 0;
            }
            if (allowDefault) {
                fromNormal(c[0]);
                return 0;
            }
            Report(alert, Text(18, "The face has no plane.\n"));
            return -1;
        }
        case kTypeCodePolyline:
        case kTypeCodeVertex:
        case kTypeCodeSeqEnd: {
            // The mask 0x58 joins 0x50, reported as a mesh, and 0x08, reported as a 3-D polyline.
            // With flags 0x08 the test against 0x50 is zero and the second text is chosen.
            if (r.PolylineFlags & 0x58) {
                FormatToBufferN(text, sizeof text, Text(21, "%s cannot define a UCS.\n"),
                                (r.PolylineFlags & 0x50) ? Text(22, "A mesh") : Text(23, "A 3-D polyline"));
                Report(alert, text);
                return -1;
            }
            // Normal and elevation are copied before reading on, because EntityReadNext puts the
            // vertices into the same record that r refers to.
            const double polyNormal[3] = {r.Normal[0], r.Normal[1], r.Normal[2]};
            const double elevation = r.Elevation;
            Point3 v[2];
            int n = 0;
            // The count is tested first, so no more than two further entities are read. A failed
            // read or an entity that is not a vertex ends the loop early with n at 0 or 1.
            while (n < 2 && EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
                v[n++] = PlaneToWorld(Point3(EntityRecord().P2.x, EntityRecord().P2.y, elevation), polyNormal);
            }
            if (n == 2 && xTowards(v[0], v[1])) return 0;
            if (allowDefault) {
                // The default origin is the first vertex if one was read, else the point of the
                // polyline's plane above its own origin at the polyline's elevation. The copied
                // normal is used because the record now holds something else.
                frame->origin = n > 0 ? v[0] : PlaneToWorld(Point3(0.0, 0.0, elevation), polyNormal);
                UcsAxesFromZ(frame, Vector3(polyNormal[0], polyNormal[1], polyNormal[2]));
                return 0;
            }
            Report(alert, n < 2 ? Text(19, "The polyline has fewer than two vertices.\n")
                                : Text(20, "The first two vertices of the polyline coincide.\n"));
            return -1;
        }
        default: {
            FormatToBufferN(text, sizeof text, Text(24, "A UCS cannot be aligned with a %s.\n"), TypeName(r.TypeCode));
            Report(alert, text);
            return -1;
        }
    }
}

// ---- Commands ----------------------------------------------------------------------------------------------------

int UcsCommand() {
    UcsFrame work = UcsCurrentFrame();
    std::int16_t index = UcsCurrentNameIndex();
    for (;;) {
        InputRequest r = Request(kInputAllowEmpty | kInputKeywords,
                                 Text(2, "Origin ZAxis 3point Entity View X Y Z Prev Restore Save Del ? World Object"),
                                 Text(1, "Origin/ZAxis/3point/Entity/View/X/Y/Z/Prev/Restore/Save/Del/?/<World>"));
        const int option = InputGetOption(&r);
        // Starts as no change. After the switch 0 applies the work frame, a negative value ends
        // the command quietly with 0, and a positive one is returned as the input result.
        int changed = -1;
        int previous = 0;
        switch (option) {
            case kInputEmpty:
            case kUcsOptWorld:
                work = UcsWorldFrame();
                index = -1;
                changed = 0;
                break;
            case kUcsOptOrigin:
                changed = OriginStep(&work);
                break;
            case kUcsOptZAxis:
                changed = ZAxisStep(&work);
                break;
            case kUcsOpt3Point:
                changed = ThreePointStep(&work);
                break;
            case kUcsOptEntity:
            case kUcsOptObject:
                changed = EntityStep(&work);
                break;
            case kUcsOptView:
                changed = ViewStep(&work);
                break;
            case kUcsOptX:
            case kUcsOptY:
            case kUcsOptZ:
                changed = RotationStep(&work, option - kUcsOptX);
                break;
            case kUcsOptPrevious: {
                SpaceSettingsRecord* s = SelectSpaceSettings();
                if (s->ucsHistoryCount == 0) {
                    InputPrintMessage(Text(3, "There is no previous UCS.\n"), 0);
                    return 0;
                }
                // The newest entry lies one slot before the write position; with the position at 0
                // it is the last slot of the ring.
                const int at = s->ucsHistoryPosition == 0 ? kUcsHistorySize - 1 : s->ucsHistoryPosition - 1;
                const UcsHistoryEntry& h = s->ucsHistory[at];
                work = h.frame;
                char name[64];
                // The remembered index is reused if its name can still be read; otherwise the
                // frame comes back without a name.
                index = h.nameIndex >= 0 && UcsNameByIndex(h.nameIndex, name, sizeof name) ? h.nameIndex : -1;
                previous = 1;
                // The frame and index have been copied out already. No history entry is pushed on
                // this path, so repeating Prev walks further back instead of switching between two
                // systems.
                UcsHistoryBack();
                UcsMakeCurrent(work, index, 1);
                return 0;
            }
            case kUcsOptRestore: {
                std::string name;
                int found = -1;
                if (NameEntry(4, "Name of UCS to restore", 1, 0, &name, &found) != 0) return 0;
                LegacyTableEntry entry{};
                // Fetched again by index, because the frame is needed and an erased entry must not
                // become current.
                if (!EntryFetch(found, &entry)) return 0;
                work = EntryFrame(entry);
                index = static_cast<std::int16_t>(found);
                changed = 0;
                break;
            }
            case kUcsOptSave:
                SaveStep(work);
                return 0;
            case kUcsOptDelete:
                DeleteStep();
                return 0;
            case kUcsOptList:
                if (ListStep() != 0) continue;
                return 0;
            default:
                return option;
        }
        (void)previous;
        if (changed != 0) return changed < 0 ? 0 : changed;
        if (option != kUcsOptRestore) {
            // A frame made by a geometric option no longer matches the named system it started
            // from, so the name is dropped. World has set -1 itself, and Restore keeps the index
            // it found.
            if (option != kInputEmpty && option != kUcsOptWorld) index = -1;
        }
        // Has to precede UcsMakeCurrent, since the push reads the frame that is still current.
        UcsHistoryPush();
        UcsMakeCurrent(work, index, 1);
        return 0;
    }
}

int UcsByDialogCommand() {
    // The coordinate-system list dialog applies the chosen entry itself; without a dialog host the
    // command-line form runs.
    return UcsListDialogCommand();
}

int PlanViewCommand() {
    InputRequest r = Request(kInputAllowEmpty | kInputKeywords, Text(43, "Current Ucs World"),
                             Text(44, "<Current UCS>/Ucs/World"));
    const int option = InputGetOption(&r);
    UcsFrame frame;
    // The numbers 1 to 3 follow the order of the keyword list above, so a translated list must
    // keep that order.
    if (option == 1 || option == kInputEmpty) {
        frame = UcsCurrentFrame();
    } else if (option == 2) {
        std::string name;
        int found = -1;
        if (NameEntry(45, "Name of UCS", 1, 0, &name, &found) != 0) return 0;
        LegacyTableEntry entry{};
        if (!EntryFetch(found, &entry)) return 0;
        frame = EntryFrame(entry);
    } else if (option == 3) {
        frame = UcsWorldFrame();
    } else {
        return option;
    }
    // Without a current viewport (a console session before any view is shown) there is no view to change.
    if (!CurrentViewport) return 0;
    // The view is saved before UcsPlanView overwrites its direction and twist, so the earlier view
    // can be returned to.
    ViewHistorySaveCurrent();
    UcsPlanView(frame);
    ViewRefreshCurrentOnly();
    return 0;
}

int ViewportMarkerCommand() {
    const int state = CurrentViewport ? (CurrentViewport->markerSetting & kUcsMarkerOn) : 0;
    int all = 0;
    // The second round runs only after All was chosen in the first; otherwise the first round
    // returns from inside the loop.
    for (int stage = 0; stage < 2; ++stage) {
        const std::string def = state ? Text(50, "ON") : Text(51, "OFF");
        InputRequest r = Request(kInputAllowEmpty | kInputKeywords,
                                 stage == 0 ? Text(53, "All Noorigin ORigin OFF ON") : Text(55, "Noorigin ORigin OFF ON"),
                                 stage == 0 ? Text(52, "[All/Noorigin/ORigin/OFF/ON]") : Text(54, "[Noorigin/ORigin/OFF/ON]"),
                                 def.c_str());
        int option = InputGetOption(&r);
        // The second stage's list has no "All": its numbers are the first stage's less one.
        if (stage == 1 && option > 0) ++option;
        if (option == kInputEmpty) option = state ? 5 : 4;
        if (option < 1) return option;
        if (stage == 0 && option == 1) {
            all = 1;
            continue;
        }
        // Noorigin and ORigin switch bit 1 (the marker at the origin), OFF and ON bit 0 (the marker shown).
        auto apply = [option](Viewport* v) {
            std::int16_t bits = v->markerSetting;
            if (option == 2) bits = static_cast<std::int16_t>(bits & ~kUcsMarkerAtOrigin);
            if (option == 3) bits = static_cast<std::int16_t>(bits | kUcsMarkerAtOrigin);
            if (option == 4) bits = static_cast<std::int16_t>(bits & ~kUcsMarkerOn);
            if (option == 5) bits = static_cast<std::int16_t>(bits | kUcsMarkerOn);
            v->markerSetting = bits;
        };
        if (all) {
            for (Viewport* v = ViewportListHead; v; v = v->next) apply(v);
        } else if (CurrentViewport) {
            apply(CurrentViewport);
        }
        return 0;
    }
    return 0;
}

// ---- Start-up ------------------------------------------------------------------------------------------------------

void UcsRecordSelect(int paper) {
    // The choice stays in force until the next call, or until UcsDisplayForget or
    // UcsCommandsInstall sets it back to the active space.
    g_display.selected = paper ? 1 : 0;
}

void UcsCommandsInstall() {
    g_display.selected = -1;
    // The current services are fetched, two members replaced and the whole set stored again, so
    // services put there by other modules are kept.
    DisplayServices display = DisplayServicesGet();
    display.ucsRecord = &DisplayUcsRecordOfSpace;
    display.ucsRecordSelect = &UcsRecordSelect;
    DisplayServicesSet(display);
    // Installing an empty set is the way to get the present hooks back. They are out of place
    // until the second call returns them with frameReplayed added, so nothing may be undone in
    // between.
    UndoAppHooks app = UndoAppHooksInstall(UndoAppHooks{});
    app.frameReplayed = &FrameReplayed;
    UndoAppHooksInstall(app);
    // Registers the frames of both spaces at start-up, so their addresses can be encoded by the
    // undo log before the first UCS change.
    for (int w = 0; w < 2; ++w) LegacyRegister(LegacySpaceSettingsOf(w));
}

}  // namespace drafter
