// Binary exchange file import and its writer (exchange_binary.h).
#include "commands/exchange/exchange_binary.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kExchangeBinaryGroup, item, fallback);
}

// ---- Reader state (reset by every import) ----------------------------------------------------------------

struct ReaderState {
    // Open only while ReadFile runs; ExchangeBinaryImportFile sets it and clears it after closing.
    PagedFile* stream = nullptr;
    // Multiplies coordinates and radii as they are read, but not angles, bulges or a new scale.
    double scale = kExchangeBinaryUnitScale;
    // 0 means 8-byte doubles and 1 means 4-byte floats. Another value is taken here and fails only
    // when the next number is read.
    int numberMode = 0;
    std::int16_t color = 256;
    std::int16_t blockMode = 0;
    // Set by Store after a successful append; in block mode it bars a later base record.
    int entityStored = 0;
    // The base point outlives the import, since the state is reset only when the next import
    // starts. That is how ExchangeBinaryBasePoint can still give it out.
    double baseX = kExchangeBinaryDefault;
    double baseY = kExchangeBinaryDefault;
    // Bytes taken so far, shown to the user when the import fails.
    long position = 0;
    int code = 0;  // the record being read
    Vector3 normal{0.0, 0.0, 1.0};
    // The last end point and far corners, in UCS coordinates; both start at the origin each import.
    Point3 lastEnd{0.0, 0.0, 0.0};
    Point3 lastFar[2]{};
};
// One state serves all the readers below, so one import must end before another begins.
ReaderState g_state;

// May be null; the callers test it and fall back to colour 256 or leave the layer alone.
HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

double UcsElevation() {
    const SpaceSettingsRecord* s = InputSpaceSettings();
    return s ? s->elevation : 0.0;
}

// The rotation of the UCS X axis in the plane frame of its normal (added to arc angles).
double UcsRotation() {
    const Transform34& t = UcsTransforms()->userToWorld[0];
    // With the UCS X axis turned to (0, 1) this is atan2(1, 0) = pi/2, so an arc read as 0 to pi/2
    // is stored as pi/2 to pi.
    return std::atan2(t.m[1][0], t.m[0][0]);
}

// The flag carries the failure up to ReadFile and ExchangeBinaryImportFile, while the false
// returned by the readers unwinds the record at hand. Both are needed.
void Fail() {
    CommandErrorFlag() = 1;
}

// ---- Field readers: each advances the byte position by the bytes it read ---------------------------------

// Reads n bytes → true; a short read prints (156,9) and fails.
bool ReadRaw(unsigned char* out, std::size_t n) {
    const std::size_t got = StreamRead(out, 1, n, g_state.stream);
    // Counted before the test, so after a short read the position shown is where the data really
    // ended.
    g_state.position += static_cast<long>(got);
    if (got == n) return true;
    ConsolePrint(Text(kExchangeBinaryMsgCut, "The binary exchange file ends inside record %d.\n"),
                 g_state.code);
    Fail();
    return false;
}

// A coordinate, angle or real in the current number mode → false after a failure.
bool ReadNumber(double* out) {
    double value = 0.0;
    if (g_state.numberMode == 0) {
        unsigned char b[8];
        if (!ReadRaw(b, 8)) return false;
        std::uint64_t bits = 0;
        // The bytes are stored low first, so they are joined from the last one down. The value
        // then does not depend on the byte order of the machine.
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
        std::memcpy(&value, &bits, sizeof value);
    } else if (g_state.numberMode == 1) {
        unsigned char b[4];
        if (!ReadRaw(b, 4)) return false;
        std::uint32_t bits = 0;
        for (int i = 3; i >= 0; --i) bits = (bits << 8) | b[i];
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        value = f;
    } else {
        // The mode is checked here rather than in its own record, so the code printed is that of
        // the record whose number was wanted.
        ConsolePrint(Text(kExchangeBinaryMsgUnknown, "Unknown record code %d in the binary exchange file.\n"),
                     g_state.code);
        Fail();
        return false;
    }
    // Infinity and NaN are refused before the output is written, so they do not reach the drawing.
    if (!std::isfinite(value)) {
        ConsolePrint(Text(kExchangeBinaryMsgNotFinite, "A value of record %d is not a finite number.\n"),
                     g_state.code);
        Fail();
        return false;
    }
    *out = value;
    return true;
}

bool ReadCoordinate(double* out) {
    // A finite number can still overflow when scaled: 1e308 with a scale of 100 becomes infinite.
    // Hence the second test after the product.
    if (!ReadNumber(out)) return false;
    *out *= g_state.scale;
    if (std::isfinite(*out)) return true;
    ConsolePrint(Text(kExchangeBinaryMsgNotFinite, "A value of record %d is not a finite number.\n"),
                 g_state.code);
    Fail();
    return false;
}
// Kept apart from ReadCoordinate because the drawing scale must not touch an angle.
bool ReadAngle(double* out) {
    return ReadNumber(out);
}
bool ReadReal(double* out) {
    return ReadNumber(out);
}
bool ReadInteger(int* out) {
    // Two bytes, low first, taken as a signed 16-bit value: FF FF gives -1, and 00 01 gives 256.
    unsigned char b[2];
    if (!ReadRaw(b, 2)) return false;
    *out = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
    return true;
}
// Leaves z as it was, so callers must set the elevation themselves. The && keeps the file order, x
// before y, and stops at the first failure.
bool ReadXY(Point3* p) {
    return ReadCoordinate(&p->x) && ReadCoordinate(&p->y);
}
bool ReadXYZ(Point3* p) {
    return ReadCoordinate(&p->x) && ReadCoordinate(&p->y) && ReadCoordinate(&p->z);
}

// ---- Record steps ----------------------------------------------------------------------------------------

// The record-start step: the previous record's current object is let go, so each record starts clean.
void RecordStart() {
    IgnoreResult(CurrentObjectRelease());
}

// Prepares the record of an entity of type with the import's thickness and colour.
void Prepare(EntityTypeCode type) {
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    r.Thickness = kExchangeBinaryDefault;
    r.Color = g_state.color;
}

// A UCS point into the plane of the UCS (the plane frame of its normal).
Point3 ToPlane(const Point3& ucs) {
    Point3 plane;
    TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
    return plane;
}
void ToWorld(Point3* p) {
    // The result goes through a separate point, so the source is not overwritten while it is being
    // converted.
    Point3 out;
    PointUcsPlaneToWorld(p, &out);
    *p = out;
}

// The centre conversion of circles and arcs: x and y at the UCS elevation into the plane of the UCS.
void CentreConvert(const Point3& centre) {
    LegacyEntityRecord& r = EntityRecord();
    // The height in the plane goes to the Elevation field and the centre keeps z 0. The store step
    // does not convert circles and arcs again.
    const Point3 plane = ToPlane(Point3(centre.x, centre.y, UcsElevation()));
    r.Center = Point3(plane.x, plane.y, 0.0);
    r.Elevation = plane.z;
}

// Corners of a trace or solid (UCS) into the plane of the UCS with the elevation taken from them.
void QuadConvert(const Point3 corners[4]) {
    LegacyEntityRecord& r = EntityRecord();
    Point3* fields[4] = {&r.P1, &r.P2, &r.P3, &r.P4};
    for (int i = 0; i < 4; ++i) {
        const Point3 plane = ToPlane(corners[i]);
        *fields[i] = Point3(plane.x, plane.y, 0.0);
        // Each corner overwrites the last, so the fourth one's height stays. This works because
        // both callers give all four corners the same UCS elevation.
        r.Elevation = plane.z;
    }
}

// The store step: lines, points and faces (held in UCS coordinates) go to world, the normal becomes the
// import normal, and the record is appended to the current space or the block under definition.
bool Store() {
    LegacyEntityRecord& r = EntityRecord();
    // The cases fall through on purpose: a face converts P3, P4, P2 and P1, a line P2 and P1, a
    // point P1 alone. The other types must already be in the plane of the UCS when they get here.
    switch (r.TypeCode) {
        case kTypeCodeFace:
            ToWorld(&r.P3);
            ToWorld(&r.P4);
            [[fallthrough]];
        case kTypeCodeLine:
            ToWorld(&r.P2);
            [[fallthrough]];
        case kTypeCodePoint:
            ToWorld(&r.P1);
            break;
        default:
            break;
    }
    r.Normal[0] = g_state.normal.x;
    r.Normal[1] = g_state.normal.y;
    r.Normal[2] = g_state.normal.z;
    const int appended = g_state.blockMode ? EntityAppendToBlock() : EntityAppendToSpace();
    if (appended != 0) {
        Fail();
        return false;
    }
    // Set only after the append succeeded, so a refused entity does not count against a later base
    // record.
    g_state.entityStored = 1;
    return true;
}

// Record 19: flags, vertex count, then x, y and bulge per vertex; the header, its vertices and the
// sequence end are stored.
bool ReadPolyline() {
    int flags = 0, count = 0;
    if (!ReadInteger(&flags) || !ReadInteger(&count)) return false;
    // Checked before anything is stored, so a bad count leaves no header without vertices.
    if (count < kExchangeBinaryMinVertices || count > kExchangeBinaryMaxVertices) {
        ConsolePrint(Text(kExchangeBinaryMsgVertexCount, "A polyline of %d vertices cannot be read.\n"),
                     count);
        Fail();
        return false;
    }
    // The header has no position of its own, so its elevation is taken from the UCS origin raised
    // to the current elevation.
    const Point3 origin = ToPlane(Point3(0.0, 0.0, UcsElevation()));
    LegacyEntityRecord& h = EntityRecord();
    h.Elevation = origin.z;
    h.P2 = Point3(0.0, 0.0, 0.0);
    // Announces the vertices, so the header must be followed by them and by the sequence end, in
    // this order.
    h.EntitiesFollow = 1;
    // Only the lowest bit is kept: flags 5 is stored as 1, flags 4 as 0.
    h.PolylineFlags = static_cast<std::int16_t>(flags & 1);
    if (!Store()) return false;
    for (int i = 0; i < count; ++i) {
        Point3 p(0.0, 0.0, UcsElevation());
        double bulge = 0.0;
        // The numbers are read before the vertex record is prepared, so a cut file does not leave
        // a half-filled vertex.
        if (!ReadXY(&p) || !ReadReal(&bulge)) return false;
        RecordStart();
        Prepare(kTypeCodeVertex);
        LegacyEntityRecord& v = EntityRecord();
        const Point3 plane = ToPlane(Point3(p.x, p.y, UcsElevation()));
        v.Elevation = plane.z;
        // A vertex holds its place in P2, not P1, and its height in Elevation. Store leaves
        // vertices unconverted, so the change to the plane must happen here.
        v.P2 = Point3(plane.x, plane.y, 0.0);
        v.VertexFlags = 0;
        v.Bulge = bulge;
        if (!Store()) return false;
    }
    RecordStart();
    // The sequence end does not go through Prepare, so the colour is set by hand and the thickness
    // is not touched.
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    EntityRecord().Color = g_state.color;
    return Store();
}

// Layer record 129: up to 248 name bytes, then the layer made current for the rest of the import.
bool ReadLayer() {
    // One byte more than the longest name, for the closing zero.
    char name[kExchangeBinaryLayerMax + 1] = {};
    int length = 0;
    for (;;) {
        unsigned char c = 0;
        if (!ReadRaw(&c, 1)) return false;
        if (c == 0) break;
        // Tested after the check for zero, so a name of exactly the greatest length passes when
        // its zero follows. One more name byte fails, and the cut name is shown.
        if (length == kExchangeBinaryLayerMax) {
            name[length] = '\0';
            ConsolePrint(Text(kExchangeBinaryMsgLayerLong, "The layer name %s is too long.\n"), name);
            Fail();
            return false;
        }
        name[length++] = static_cast<char>(c);
    }
    name[length] = '\0';
    // No layer is made once the command has failed.
    if (CommandErrorFlag()) return false;
    const int index = LayerFindOrCreate(name);
    if (index < 0) {
        ConsolePrint(Text(kExchangeBinaryMsgLayerFail, "The layer %s cannot be made.\n"), name);
        Fail();
        return false;
    }
    // Entities pick up their layer through the shared header copy. The user's own current layer
    // was saved by ExchangeBinaryImportFile, which puts it back at the end.
    if (HeaderLegacyCopy* copy = Header()) copy->values[kHeaderPosCurrentIds] = index;
    return true;
}

// A line from start to end (UCS coordinates, both already in the plane of the UCS).
bool StoreLine(const Point3& start, const Point3& end) {
    LegacyEntityRecord& r = EntityRecord();
    // Must come before lastEnd is changed: for the continued lines, start is a reference to
    // g_state.lastEnd itself, and the line would otherwise shrink to its end point.
    r.P1 = start;
    r.P2 = end;
    // Taken from the argument and not from P2, because Store turns P2 into world coordinates while
    // the next continued line needs UCS ones.
    g_state.lastEnd = end;
    return Store();
}

// A four-corner entity of type from corners in UCS coordinates; corners 3 and 4 become the last far ones.
bool StoreQuad(const Point3 corners[4]) {
    QuadConvert(corners);
    // The corners are kept as read, in UCS coordinates; the converted ones in the record would be
    // turned a second time by the next continued trace.
    g_state.lastFar[0] = corners[2];
    g_state.lastFar[1] = corners[3];
    return Store();
}

// A point read as x and y, at the UCS elevation. Lines, points and faces are held in UCS coordinates until
// the store step takes them to world.
Point3 AtElevation(const Point3& p) {
    return Point3(p.x, p.y, UcsElevation());
}

// One record after its code → false when the import stops.
bool ReadRecord(int code) {
    g_state.code = code;
    // In this range the code is also the entity type, except for the 3D line, which is stored as a
    // plain line. The continued lines and traces prepare their record in their own case.
    if (code >= 1 && code <= 26) {
        RecordStart();
        Prepare(static_cast<EntityTypeCode>(code == kExbLine3d ? kTypeCodeLine : code));
    }
    switch (code) {
        case kExbLine: {
            Point3 a, b;
            if (!ReadXY(&a) || !ReadXY(&b)) return false;
            return StoreLine(AtElevation(a), AtElevation(b));
        }
        case kExbPoint: {
            Point3 p;
            if (!ReadXY(&p)) return false;
            EntityRecord().P1 = AtElevation(p);
            return Store();
        }
        case kExbCircle:
        case kExbArc: {
            Point3 c;
            double radius = 0.0, start = 0.0, end = 0.0;
            // The radius is read as a coordinate so that it is scaled with the centre; the angles
            // are not.
            if (!ReadXY(&c) || !ReadCoordinate(&radius)) return false;
            if (code == kExbArc && (!ReadAngle(&start) || !ReadAngle(&end))) return false;
            CentreConvert(c);
            LegacyEntityRecord& r = EntityRecord();
            r.Radius = radius;
            if (code == kExbArc) {
                // The file measures angles from the UCS X axis, the record from the X axis of the
                // plane frame, so the turn between them is added to both ends.
                const double rotation = UcsRotation();
                r.StartAngle = start + rotation;
                r.EndAngle = end + rotation;
            }
            return Store();
        }
        case kExbTrace:
        case kExbSolid: {
            Point3 corners[4];
            for (Point3& p : corners) {
                if (!ReadXY(&p)) return false;
                p.z = UcsElevation();
            }
            return StoreQuad(corners);
        }
        case kExbPolyline:
            return ReadPolyline();
        case kExbLine3d: {
            Point3 a, b;
            // A 3D line brings its own z, so the UCS elevation is not applied.
            if (!ReadXYZ(&a) || !ReadXYZ(&b)) return false;
            return StoreLine(a, b);
        }
        case kExbFace: {
            Point3 p[4];
            for (Point3& q : p)
                if (!ReadXYZ(&q)) return false;
            LegacyEntityRecord& r = EntityRecord();
            Point3* fields[4] = {&r.P1, &r.P2, &r.P3, &r.P4};
            // The corners go in unconverted; Store takes all four to world coordinates.
            for (int i = 0; i < 4; ++i) *fields[i] = p[i];
            return Store();
        }
        case kExbScale:
            // Read as a plain real, so a new scale replaces the old one. After 0.5 a coordinate 10
            // becomes 5; a following scale of 2 makes it 20, not 10.
            return ReadReal(&g_state.scale);
        case kExbLayer:
            return ReadLayer();
        case kExbLineTo: {
            RecordStart();
            Prepare(kTypeCodeLine);
            Point3 end;
            if (!ReadXY(&end)) return false;
            // Starts at the last end point with its own z. After a 3D line ending at z 5, the new
            // line runs from z 5 to the UCS elevation. With no line before it, it starts at the
            // origin.
            return StoreLine(g_state.lastEnd, AtElevation(end));
        }
        case kExbTraceOn: {
            RecordStart();
            Prepare(kTypeCodeTrace);
            // The two far corners of the last trace or solid become the near ones here, and the
            // record brings only corners 3 and 4.
            Point3 corners[4] = {g_state.lastFar[0], g_state.lastFar[1], Point3(), Point3()};
            if (!ReadXY(&corners[2]) || !ReadXY(&corners[3])) return false;
            // The kept corners get the present elevation too, as QuadConvert needs one height for
            // all four.
            for (Point3& p : corners) p.z = UcsElevation();
            return StoreQuad(corners);
        }
        case kExbBase: {
            double x = 0.0, y = 0.0;
            if (!ReadCoordinate(&x) || !ReadCoordinate(&y)) return false;
            // Outside a block a base record is taken anywhere. In a block it may be repeated until
            // the first entity is stored; the values sit in locals, so a refused one leaves the
            // base as it was.
            if (g_state.blockMode && g_state.entityStored) {
                ConsolePrint(
                    Text(kExchangeBinaryMsgBaseAfter, "The base point follows an entity of the block.\n"));
                Fail();
                return false;
            }
            g_state.baseX = x;
            g_state.baseY = y;
            return true;
        }
        case kExbNumberMode:
            return ReadInteger(&g_state.numberMode);
        case kExbColor: {
            int color = 0;
            if (!ReadInteger(&color)) return false;
            const HeaderLegacyCopy* copy = Header();
            const std::int16_t current =
                copy ? static_cast<std::int16_t>(copy->values[kHeaderPosColor]) : 256;
            // A colour outside 0 to 256 falls back to the drawing's current colour: -1 and 300
            // both do, while 256 is kept.
            g_state.color = color < 0 || color > 256 ? current : static_cast<std::int16_t>(color);
            return true;
        }
        case kExbLine3dTo: {
            RecordStart();
            Prepare(kTypeCodeLine);
            Point3 end;
            if (!ReadXYZ(&end)) return false;
            return StoreLine(g_state.lastEnd, end);
        }
        default:
            // Records carry no length, so an unknown one cannot be skipped and the import has to
            // stop.
            ConsolePrint(
                Text(kExchangeBinaryMsgUnknown, "Unknown record code %d in the binary exchange file.\n"),
                code);
            Fail();
            return false;
    }
}

// The resolved name lies inside the program's private temporary directory.
bool InPrivateDirectory(const char* name) {
    const char* dir = TempDirPrivate(nullptr);
    if (!dir || !name) return false;
    // Both names are resolved first, so links and ".." are followed before comparing. realpath
    // returns null for a file that does not exist, and the answer is then false.
    char* realDir = realpath(dir, nullptr);
    char* realName = realpath(name, nullptr);
    bool inside = false;
    if (realDir && realName) {
        const std::size_t n = std::strlen(realDir);
        // The slash test keeps out neighbours with the same beginning: for /tmp/ab, the name
        // /tmp/abc/x matches the first 7 characters but has 'c' next.
        inside = std::strncmp(realDir, realName, n) == 0 && realName[n] == '/';
    }
    // realpath allocates both strings; freeing a null one does nothing.
    std::free(realDir);
    std::free(realName);
    return inside;
}

// The header check and the record loop.
void ReadFile() {
    // The header is read without ReadRaw, so the position is set by hand to the signature's length
    // and its closing zero.
    g_state.position = static_cast<long>(std::strlen(kExchangeBinarySignature)) + 1;
    // The extra byte guarantees a closing zero, so the string comparison ends even when the header
    // holds none.
    unsigned char header[kExchangeBinaryHeaderSize + 1] = {};
    const std::size_t got = StreamRead(header, 1, kExchangeBinaryHeaderSize, g_state.stream);
    header[kExchangeBinaryHeaderSize] = 0;
    // The header text shown: its bytes up to the first zero, control bytes as '?'.
    char shown[kExchangeBinaryHeaderSize + 1] = {};
    for (std::size_t i = 0; i < got && header[i]; ++i)
        shown[i] = header[i] < 32 ? '?' : static_cast<char>(header[i]);
    if (got < static_cast<std::size_t>(kExchangeBinaryHeaderSize) ||
        std::strcmp(reinterpret_cast<const char*>(header), kExchangeBinarySignature) != 0) {
        ConsolePrint(Text(kExchangeBinaryMsgHeader, "Not a binary exchange file (header \"%s\").\n"), shown);
        Fail();
        return;
    }
    g_state.scale = kExchangeBinaryUnitScale;
    g_state.numberMode = 0;
    const HeaderLegacyCopy* copy = Header();
    g_state.color = copy ? static_cast<std::int16_t>(copy->values[kHeaderPosColor]) : 256;
    const UcsRecord* ucs = DisplayUcsRecord();
    if (ucs) {
        // The order matters: X cross Y gives (0, 0, 1) for the plain axes, Y cross X would point
        // the other way.
        Vector3 n = Vector3Cross(ucs->xAxis, ucs->yAxis);
        g_state.normal = n;
    } else {
        g_state.normal = Vector3(0.0, 0.0, 1.0);
    }
    while (!CommandErrorFlag()) {
        unsigned char code = 0;
        // Until a code has been read there is no record to name. A file that stops without its end
        // record therefore fails with record -1 in the message; running out of bytes is not a
        // normal end.
        g_state.code = -1;
        if (!ReadRaw(&code, 1)) break;
        // Anything after the end record is left unread.
        if (code == kExbEnd) break;
        if (!ReadRecord(code)) break;
    }
}

}  // namespace

void ExchangeBinaryBasePoint(double* x, double* y) {
    *x = g_state.baseX;
    *y = g_state.baseY;
}

// Reads one file into the current space or, with blockMode, into the block under definition.
// Failure is told by CommandErrorFlag; the value returned is only that of the last undo call. The
// record loop does not start if the flag is already set.
int ExchangeBinaryImportFile(const char* name, std::int16_t blockMode, std::int16_t deletion) {
    g_state = ReaderState{};
    g_state.blockMode = blockMode;
    if (blockMode) {
        g_state.entityStored = 0;
        g_state.baseX = g_state.baseY = kExchangeBinaryDefault;
    }
    HeaderLegacyCopy* copy = Header();
    const std::int32_t savedLayer = copy ? copy->values[kHeaderPosCurrentIds] : 0;
    // The handle seed goes back with a failed import, so that the drawing is saved as it was before. The
    // next new object still never takes a handle in use (DatabaseNextHandle steps over taken ones).
    DatabaseImpl* db = CurrentDatabaseWrapper() ? DatabaseImplOf(CurrentDatabaseWrapper()) : nullptr;
    const Handle64 savedSeed = db ? db->HandleSeed() : Handle64{};
    // Paired with UndoHoldOn(0) in the return, so an early return in between would leave the hold
    // on.
    IgnoreResult(UndoHoldOn(1));
    UndoRecordMark(4);

    // A file to delete is one of our own temporary files: it is opened by its path, never searched for.
    const bool remove = deletion && InPrivateDirectory(name);
    PagedFile* stream = nullptr;
    if (remove) {
        stream = StreamOpen(name, "rb");
        if (!stream)
            ConsolePrint(Text(kExchangeBinaryMsgHeader, "Not a binary exchange file (header \"%s\").\n"), "");
    } else {
        char found[kPathMax] = "";
        if (PathSearch(kExchangeBinarySearchFlags, name ? name : "", kExchangeBinaryExtension, "rb", &stream,
                       found, nullptr) != kPathDone)
            stream = nullptr;
    }
    // A file that was not opened counts as a failed import, so the clean-up at the end runs for it
    // too.
    if (!stream) Fail();
    if (stream) {
        g_state.stream = stream;
        ReadFile();
        // RecordStart lets go of the previous record's object, but after the last record nothing
        // calls it, so it is done here.
        IgnoreResult(CurrentObjectRelease());
        if (CommandErrorFlag())
            ConsolePrint(Text(kExchangeBinaryMsgFailedAt, "The binary exchange file failed at byte %ld.\n"),
                         g_state.position);
        if (remove) {
            IgnoreResult(StreamCloseAndDelete(stream));
        } else {
            IgnoreResult(StreamClose(stream));
        }
        g_state.stream = nullptr;
    }
    if (copy) copy->values[kHeaderPosCurrentIds] = savedLayer;
    // The block end is appended after a failed import as well, so a definition that was begun gets
    // its closing entity.
    if (blockMode) {
        EntityNewOfType(kTypeCodeBlockEnd);
        EntityRecord().Thickness = kExchangeBinaryDefault;
        EntityRecord().Color = g_state.color;
        IgnoreResult(EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
    }
    if (CommandErrorFlag()) {
        // The hook can only be read by setting another: null is put in, the old one comes back and
        // is restored at once, then called if there is one.
        const DrawStateResetFn reset = DrawStateResetSet(nullptr);
        DrawStateResetSet(reset);
        if (reset) reset();
        IgnoreResult(UndoCheckEnabled(1));
        if (db) db->SetHandleSeed(savedSeed);
    }
    return UndoHoldOn(0);
}

// Returns 0 when no name was given and 1 once an import was tried, even a failed one.
int ExchangeBinaryImportCommand() {
    char name[kPathMax] = "";
    int flags = 0;
    const int asked =
        InputFileName(Text(kExchangeBinaryMsgTitle, "Binary exchange file"), "", name, sizeof name, &flags,
                      Text(kExchangeBinaryMsgPrompt, "Binary exchange file name"), kExchangeBinaryExtension);
    if (asked != 0) return 0;
    IgnoreResult(ExchangeBinaryImportFile(name, 0, 0));
    return 1;
}

// ---- The writer ------------------------------------------------------------------------------------------

ExchangeBinaryWriter::ExchangeBinaryWriter() : ExchangeBinaryWriter(kExchangeBinarySignature) {}

// The signature is cut or filled with zeros to the exact header size, because the reader takes
// that many bytes before the first record.
ExchangeBinaryWriter::ExchangeBinaryWriter(const std::string& signature) {
    data_ = signature.substr(0, kExchangeBinaryHeaderSize);
    data_.resize(kExchangeBinaryHeaderSize, '\0');
}

void ExchangeBinaryWriter::Code(int code) {
    data_.push_back(static_cast<char>(code & 0xFF));
}
void ExchangeBinaryWriter::Int(int value) {
    // Negative values wrap to 16 bits: -1 is written as FF FF, which ReadInteger turns back into
    // -1.
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    data_.push_back(static_cast<char>(v & 0xFF));
    data_.push_back(static_cast<char>(v >> 8));
}
void ExchangeBinaryWriter::Real(double value) {
    // Mode 1 narrows the value to a float, so digits are lost; every other mode writes the full 8
    // bytes, low byte first.
    if (mode_ == 1) {
        const float f = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) data_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}
void ExchangeBinaryWriter::NumberMode(int mode) {
    Code(kExbNumberMode);
    Int(mode);
    // The mode changes here together with the record, so that Real writes the width the reader
    // will expect from this point on.
    mode_ = mode;
}
// Adds bytes as they are, with no record code and no regard to the number mode; the caller answers
// for the layout.
void ExchangeBinaryWriter::Bytes(const std::string& raw) {
    data_ += raw;
}
void ExchangeBinaryWriter::Line(double x1, double y1, double x2, double y2) {
    Code(kExbLine);
    for (double v : {x1, y1, x2, y2}) Real(v);
}
void ExchangeBinaryWriter::Point(double x, double y) {
    Code(kExbPoint);
    Real(x);
    Real(y);
}
void ExchangeBinaryWriter::Circle(double x, double y, double r) {
    Code(kExbCircle);
    for (double v : {x, y, r}) Real(v);
}
void ExchangeBinaryWriter::Arc(double x, double y, double r, double start, double end) {
    Code(kExbArc);
    for (double v : {x, y, r, start, end}) Real(v);
}
// The caller picks the code, as trace and solid share one layout: four x, y pairs.
void ExchangeBinaryWriter::Quad(int code, const double corners[8]) {
    Code(code);
    for (int i = 0; i < 8; ++i) Real(corners[i]);
}
void ExchangeBinaryWriter::Polyline(int flags, int count, const double* xyBulge) {
    Code(kExbPolyline);
    Int(flags);
    Int(count);
    // Three numbers per vertex, so count 2 needs 6 values in xyBulge. The count is not checked
    // here; the reader refuses one outside its range.
    for (int i = 0; i < 3 * count; ++i) Real(xyBulge[i]);
}
void ExchangeBinaryWriter::Line3d(const double p[6]) {
    Code(kExbLine3d);
    for (int i = 0; i < 6; ++i) Real(p[i]);
}
void ExchangeBinaryWriter::Face(const double p[12]) {
    Code(kExbFace);
    for (int i = 0; i < 12; ++i) Real(p[i]);
}
// Only the record is written. Later coordinates go out unchanged, and the reader multiplies them.
void ExchangeBinaryWriter::Scale(double s) {
    Code(kExbScale);
    Real(s);
}
void ExchangeBinaryWriter::Layer(const std::string& name) {
    Code(kExbLayer);
    // The closing zero ends the name for the reader, so a zero inside it would cut it short. The
    // length is not checked here, but the reader fails on a name that is too long.
    data_ += name;
    data_.push_back('\0');
}
// Gives only the end point; the reader starts from the end of the line before it, so the order of
// the calls matters.
void ExchangeBinaryWriter::LineTo(double x, double y) {
    Code(kExbLineTo);
    Real(x);
    Real(y);
}
void ExchangeBinaryWriter::TraceOn(double x3, double y3, double x4, double y4) {
    Code(kExbTraceOn);
    for (double v : {x3, y3, x4, y4}) Real(v);
}
// For a file read as a block, call this before the first entity, or the import fails.
void ExchangeBinaryWriter::Base(double x, double y) {
    Code(kExbBase);
    Real(x);
    Real(y);
}
void ExchangeBinaryWriter::Color(int color) {
    Code(kExbColor);
    Int(color);
}
void ExchangeBinaryWriter::Line3dTo(double x, double y, double z) {
    Code(kExbLine3dTo);
    for (double v : {x, y, z}) Real(v);
}
// Must be the last record, since the reader treats a file without it as cut off.
void ExchangeBinaryWriter::End() {
    Code(kExbEnd);
}

bool ExchangeBinaryWriter::Save(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data_.data(), 1, data_.size(), f) == data_.size();
    // The file is closed even after a short write, because fclose stands first. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace drafter
