/*
 * Turns the parts of a dimension picture (lines, arrows, solids, centre marks) into entities and
 * sends them to a block, the drawing, a preview or a sink. An emitter keeps the dimension's
 * fields, refills the shared current-entity record as the piece, turns its points back and calls
 * DimEmitEntity, which picks the destination from the block-building flag, the sink and the
 * preview flag; then the fields are restored. Arrow blocks are found by name or built on demand,
 * which must happen before a picture block is open. Access to dimension variables by code, colour
 * substitution and the choice of child styles support this.
 */
#include "commands/dimensions/dim_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "commands/dimensions/dim_angular.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "display/entity_draw.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "input/input_services.h"

namespace drafter {

namespace dim_pieces_detail {

// Shared through DimPicture(): the frame angle and normal set by the rebuild are read by each
// emitted piece.
DimPictureWork g_picture;
// Nonzero while pieces belong in an open block. It steers DimEmitEntity and also stops
// DimArrowBlockEnsure from starting a second definition.
std::int32_t g_blockBuilding = 0;
// Counts block appends that were refused. The rebuild zeroes it at the start and throws the block
// away if it is not zero at the end.
int g_failures = 0;
// When set, it receives finished pieces in place of the append or the drawing.
DimPieceSink g_sink = nullptr;

// The internal code of a public one: the byte variables of the 70s and 170s carry a code ten higher.
int InternalCode(int code) {
    // For example 71 becomes 81 and 175 becomes 185, while 140 passes unchanged.
    const bool byteRange = (code >= 71 && code <= 78) || (code >= 170 && code <= 175);
    return byteRange ? code + 10 : code;
}

// Variable index by public code, looked up once per code.
int IndexOf(int code) {
    constexpr int kCodes = 400;
    static int cache[kCodes];
    static bool ready = false;
    if (!ready) {
        // The value -2 marks a code not looked up yet. It has to differ from -1, so that a code
        // without a variable is also remembered and not searched again.
        for (int& c : cache) c = -2;
        ready = true;
    }
    if (code < 0 || code >= kCodes) return -1;
    if (cache[code] == -2) cache[code] = DimVarIndexOfCode(InternalCode(code));
    return cache[code];
}

void* Where(int code) {
    const int i = IndexOf(code);
    // The index is cached but the address is worked out at each call, always inside the current
    // variables. A code without a variable gives null, which the readers turn into a default and
    // the writers ignore.
    return i < 0 ? nullptr : DimVarLocationIn(&CurrentDimVars(), i);
}

// The current entity colour of the drawing (by layer without a header copy).
std::int16_t CurrentColourSetting() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? static_cast<std::int16_t>(copy->values[kHeaderPosColor]) : static_cast<std::int16_t>(256);
}

const LegacyTableHandle* BlockHandle() {
    return LegacyTableHandleOf(kLegacyTableBlock);
}

bool DrawingBound() {
    // Without a bound block table, lookups report -1 and no arrow can be built.
    const LegacyTableHandle* h = BlockHandle();
    return h && h->tableId != kNullObjectId;
}

LegacyTableEntry& ScratchEntry() {
    // Name lookups need an entry to write to; the callers here use only the returned index, so one
    // shared entry that each lookup overwrites is enough.
    static LegacyTableEntry entry;
    return entry;
}

// The eight built-in arrows, in the order names are compared.
constexpr DimBuiltinArrow kArrows[kDimBuiltinArrowCount] = {
    {3, "_DISC", "DISC"},
    {6, "_HOLLOW", "HOLLOW"},
    {7, "_OUTLINE", "OUTLINE"},
    {8, "_ORIGIN", "ORIGIN"},
    {12, "_CORNER", "CORNER"},
    {9, "_OPEN", "OPEN"},
    {13, "_SMALLDISC", "SMALLDISC"},
    {11, "_NONE", "NONE"},
};
// Positions in kArrows, not message items. Reordering the table means changing these two and the
// case numbers in ArrowContents together.
constexpr int kArrowSmallDisc = 6;
constexpr int kArrowNone = 7;

const char* ArrowLocal(int i) {
    return MsgTextOr(kDimArrowMessages, kArrows[i].item, kArrows[i].localText);
}

bool Same(const char* a, const char* b) {
    // A null name equals nothing, not even another null; the comparison is case-sensitive.
    return a && b && std::strcmp(a, b) == 0;
}

// ---- The arrow builders: unit arrows with the tip at the origin, pointing along +x ----

// Prepares a piece of an arrow block: layer 0, colour and linetype by block.
LegacyEntityRecord& ArrowPiece(EntityTypeCode type) {
    // Returns the one current-entity record, so a piece has to be completed and appended before
    // the next is prepared.
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    r.LayerIndex = 0;
    r.Color = 0;
    r.LinetypeIndex = kDimLinetypeByBlock;
    r.Elevation = kDimBaseValue;
    r.Thickness = kDimBaseValue;
    r.Normal[0] = 0.0;
    r.Normal[1] = 0.0;
    r.Normal[2] = 1.0;
    return r;
}

int ArrowLine(double x1, double y1, double x2, double y2) {
    LegacyEntityRecord& r = ArrowPiece(kTypeCodeLine);
    r.P1 = Point3(x1, y1, kDimBaseValue);
    r.P2 = Point3(x2, y2, kDimBaseValue);
    return EntityAppendToBlock();
}

int ArrowCircle(double cx, double radius) {
    LegacyEntityRecord& r = ArrowPiece(kTypeCodeCircle);
    r.Center = Point3(cx, 0.0, kDimBaseValue);
    r.Radius = radius;
    return EntityAppendToBlock();
}

// A filled square of half size h about (cx, 0): the fill of a disc.
int ArrowFill(double cx, double h) {
    LegacyEntityRecord& r = ArrowPiece(kTypeCodeSolid);
    // The third corner lies above the first and the fourth above the second. A solid's outline
    // runs 1, 2, 4, 3, so corners given in order around the square would draw a bow tie.
    r.P1 = Point3(cx - h, -h, kDimBaseValue);
    r.P2 = Point3(cx + h, -h, kDimBaseValue);
    r.P3 = Point3(cx - h, h, kDimBaseValue);
    r.P4 = Point3(cx + h, h, kDimBaseValue);
    return EntityAppendToBlock();
}

// The half width of the triangle arrows.
constexpr double kArrowHalf = 1.0 / 6.0;

int ArrowContents(int i) {
    // Results are combined with or, so the remaining pieces are still tried after one is refused,
    // and any refusal makes the result nonzero.
    int failed = 0;
    switch (i) {
        case 0:  // a disc about the tip
            failed |= ArrowCircle(0.0, 0.5);
            // The half side 0.35 puts the corners about 0.495 from the centre, just inside the
            // circle of radius 0.5. The small disc follows the same pattern: 0.17 gives about 0.24
            // within 0.25.
            failed |= ArrowFill(0.0, 0.35);
            break;
        case 1:  // a hollow triangle
            failed |= ArrowLine(0.0, 0.0, -1.0, kArrowHalf);
            failed |= ArrowLine(-1.0, kArrowHalf, -1.0, -kArrowHalf);
            failed |= ArrowLine(-1.0, -kArrowHalf, 0.0, 0.0);
            break;
        case 2:  // a hollow triangle with the line run through it
            failed |= ArrowLine(0.0, 0.0, -1.0, kArrowHalf);
            failed |= ArrowLine(-1.0, kArrowHalf, -1.0, -kArrowHalf);
            failed |= ArrowLine(-1.0, -kArrowHalf, 0.0, 0.0);
            failed |= ArrowLine(-1.0, 0.0, 0.0, 0.0);
            break;
        case 3:  // a circle about the origin of the measurement
            failed |= ArrowCircle(0.0, 0.5);
            failed |= ArrowLine(-1.0, 0.0, 0.0, 0.0);
            break;
        case 4:  // a right angle with its corner on the tip
            failed |= ArrowLine(-0.5, 0.5, 0.0, 0.0);
            failed |= ArrowLine(0.0, 0.0, -0.5, -0.5);
            break;
        case 5:  // two open strokes
            failed |= ArrowLine(-1.0, kArrowHalf, 0.0, 0.0);
            failed |= ArrowLine(0.0, 0.0, -1.0, -kArrowHalf);
            break;
        case kArrowSmallDisc:
            failed |= ArrowCircle(0.0, 0.25);
            failed |= ArrowFill(0.0, 0.17);
            break;
        default:  // the none-arrow: an empty block
            break;
    }
    return failed;
}

}  // namespace dim_pieces_detail

using namespace dim_pieces_detail;

DimPictureWork& DimPicture() {
    return g_picture;
}

std::int32_t& DimBlockBuilding() {
    return g_blockBuilding;
}

int& DimPieceFailures() {
    return g_failures;
}

// ---- Variables ----

double DimVarReal(int code) {
    // The cast trusts the code to name a variable of type double; nothing checks it. An unknown
    // code reads as 0.
    const void* p = Where(code);
    return p ? *static_cast<const double*>(p) : 0.0;
}
int DimVarByte(int code) {
    const void* p = Where(code);
    return p ? *static_cast<const std::uint8_t*>(p) : 0;
}
const char* DimVarText(int code) {
    const void* p = Where(code);
    return p ? static_cast<const char*>(p) : "";
}
std::int16_t DimVarColour(int code) {
    const void* p = Where(code);
    std::int16_t v = 0;
    // Copied bytewise, so the place inside the variables need not be aligned for a 16-bit read.
    // Zero is returned for an unknown code.
    if (p) std::memcpy(&v, p, sizeof v);
    return v;
}
void DimVarRealPut(int code, double value) {
    if (void* p = Where(code)) *static_cast<double*>(p) = value;
}
void DimVarBytePut(int code, int value) {
    if (void* p = Where(code)) *static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(value);
}
void DimVarTextPut(int code, const char* text) {
    const int i = IndexOf(code);
    if (i < 0) return;
    const int type = DimVarTable()[i].valueType;
    // The size has to match the variable's own storage, since a block name gets the long buffer
    // and other texts the short one; too large a size would write over the neighbouring variable.
    const std::size_t size = static_cast<std::size_t>(type == kDimValueBlockName ? kLegacyDimLongTextSize
                                                                                 : kLegacyDimShortTextSize);
    char* p = static_cast<char*>(DimVarLocationIn(&CurrentDimVars(), i));
    // A null text is stored as empty, and one that is too long is cut to size - 1 characters, with
    // the terminator written separately because strncpy adds none when it fills the space.
    std::strncpy(p, text ? text : "", size - 1);
    p[size - 1] = '\0';
}
void DimVarColourPut(int code, std::int16_t value) {
    if (void* p = Where(code)) std::memcpy(p, &value, sizeof value);
}

// ---- Scale and colours ----

double DimEffectiveScale() {
    const double scale = DimVarReal(kDimVarScale);
    // Any nonzero value is returned as it stands, a negative one included; only 0 falls through to
    // the unit scale.
    if (scale != 0.0) return scale;
    // The tiled layout and the overall paper view take the unit scale; a model view inside a paper viewport
    // would take its paper scale, which the viewport records do not carry: the unit scale as well.
    return kDimUnitScale;
}

// The originals are saved before anything is replaced, so the same structure must be given to
// DimColoursRestore afterwards. With a current colour of 3, a line colour of 0 becomes 3 and a
// text colour of 5 stays 5.
void DimColoursSubstitute(DimColours* saved) {
    saved->line = DimVarColour(kDimVarLineColour);
    saved->extension = DimVarColour(kDimVarExtColour);
    saved->text = DimVarColour(kDimVarTextColour);
    const std::int16_t current = CurrentColourSetting();
    for (const int code : {kDimVarLineColour, kDimVarExtColour, kDimVarTextColour})
        if (DimVarColour(code) == 0) DimVarColourPut(code, current);
}

void DimColoursRestore(const DimColours& saved) {
    DimVarColourPut(kDimVarLineColour, saved.line);
    DimVarColourPut(kDimVarExtColour, saved.extension);
    DimVarColourPut(kDimVarTextColour, saved.text);
}

// ---- Keeping the dimension's fields ----

void DimRecordKeepSave(DimRecordKeep* k) {
    // Covers the fields of the dimension that pieces overwrite in the shared record. A further
    // field that a piece writes and the dimension still needs has to be added here, in the
    // structure and in the restore.
    const LegacyEntityRecord& r = EntityRecord();
    k->typeCode = r.TypeCode;
    k->layer = r.LayerIndex;
    k->colour = r.Color;
    k->linetype = r.LinetypeIndex;
    k->dimensionFlags = r.DimensionFlags;
    k->styleIndex = r.DimStyleIndex;
    k->blockIndex = r.BlockIndex;
    k->elevation = r.Elevation;
    k->thickness = r.Thickness;
    k->leaderLength = r.LeaderLength;
    k->dimRotation = r.DimRotation;
    k->horizontalDir = r.DimHorizontalDir;
    k->oblique = r.DimObliqueAngle;
    k->textRotation = r.DimTextRotation;
    k->insertRotation = r.InsertRotation;
    for (int i = 0; i < 3; ++i) {
        k->scale[i] = r.Scale[i];
        k->normal[i] = r.Normal[i];
    }
    const Point3* points[8] = {&r.P1, &r.P2, &r.P3, &r.P4, &r.P5, &r.P6, &r.P7, &r.P8};
    for (int i = 0; i < 8; ++i) k->points[i] = *points[i];
    k->arcPoint = r.ArcPoint;
    k->textMidpoint = r.TextMidpoint;
}

void DimRecordKeepRestore(const DimRecordKeep& k) {
    // Everything is put back by value, so references and pointers into the record that a caller
    // took before the piece read the dimension's data again.
    LegacyEntityRecord& r = EntityRecord();
    r.TypeCode = k.typeCode;
    r.LayerIndex = k.layer;
    r.Color = k.colour;
    r.LinetypeIndex = k.linetype;
    r.DimensionFlags = k.dimensionFlags;
    r.DimStyleIndex = k.styleIndex;
    r.BlockIndex = k.blockIndex;
    r.Elevation = k.elevation;
    r.Thickness = k.thickness;
    r.LeaderLength = k.leaderLength;
    r.DimRotation = k.dimRotation;
    r.DimHorizontalDir = k.horizontalDir;
    r.DimObliqueAngle = k.oblique;
    r.DimTextRotation = k.textRotation;
    r.InsertRotation = k.insertRotation;
    for (int i = 0; i < 3; ++i) {
        r.Scale[i] = k.scale[i];
        r.Normal[i] = k.normal[i];
    }
    Point3* points[8] = {&r.P1, &r.P2, &r.P3, &r.P4, &r.P5, &r.P6, &r.P7, &r.P8};
    for (int i = 0; i < 8; ++i) *points[i] = k.points[i];
    r.ArcPoint = k.arcPoint;
    r.TextMidpoint = k.textMidpoint;
}

// ---- Emitting ----

DimPieceSink DimPieceSinkSwap(DimPieceSink sink) {
    // The former sink is returned so that a caller can put it back, which lets one redirection be
    // nested in another.
    const DimPieceSink old = g_sink;
    g_sink = sink;
    return old;
}

void DimRotateEntityPoints(double angle) {
    LegacyEntityRecord& r = EntityRecord();
    // Sine and cosine are worked out once and used for all points of the entity; the turn is about
    // the origin.
    const double cs[2] = {std::cos(angle), std::sin(angle)};
    auto turn = [&](Point3* p) { Rotate2DByCosSin(cs, p->Data()); };
    auto add = [&](double* a) { *a = NormalizeAngle(*a + angle); };
    switch (r.TypeCode) {
        case kTypeCodeLine:
            turn(&r.P1);
            turn(&r.P2);
            break;
        case kTypeCodePoint:
            turn(&r.P1);
            add(&r.PointXAxisAngle);
            break;
        case kTypeCodeCircle:
            turn(&r.Center);
            break;
        case kTypeCodeArc:
            turn(&r.Center);
            // Both ends get the same angle, so the arc's sweep is kept; each is brought back into
            // the normal range by itself.
            add(&r.StartAngle);
            add(&r.EndAngle);
            break;
        case kTypeCodeText:
            turn(&r.TextPoint);
            turn(&r.AlignPoint);
            add(&r.Rotation);
            break;
        case kTypeCodeSolid:
            turn(&r.P1);
            turn(&r.P2);
            turn(&r.P3);
            turn(&r.P4);
            break;
        case kTypeCodeBlockRef:
            turn(&r.P1);
            add(&r.InsertRotation);
            break;
        default:
            // Types not listed stay unturned, so a new kind of piece needs its own case before it
            // can be emitted.
            break;
    }
}

void DimEmitEntity() {
    LegacyEntityRecord& r = EntityRecord();
    // The rebuild turned the definition points by the frame angle before the builder ran; this
    // turns the finished piece back by the same amount. A frame angle of 0.5 means a turn of -0.5
    // here. It comes first, before the route is chosen, so a sink also sees turned points.
    DimRotateEntityPoints(-g_picture.frameAngle);
    r.Elevation = kDimBaseValue;
    const bool line = r.TypeCode == kTypeCodeLine;
    if (g_blockBuilding) {
        r.LinetypeIndex = kDimLinetypeByBlock;
        r.LayerIndex = 0;
        r.Thickness = kDimBaseValue;
        // Both ends are put on one height here, which is why DimEmitLineXY can leave z alone.
        if (line) r.P1.z = r.P2.z = kDimBaseValue;
        // Pieces lie in the dimension's plane, so they take the normal the rebuild stored, not the
        // one a new record starts with.
        r.Normal[0] = g_picture.normal.x;
        r.Normal[1] = g_picture.normal.y;
        r.Normal[2] = g_picture.normal.z;
        if (g_sink) {
            g_sink(r);
        } else if (EntityAppendToBlock() != 0) {
            // Only refused block appends are counted. A sink's outcome is not known here, and
            // outside a block a refused append merely leaves the piece undrawn.
            ++g_failures;
        }
        return;
    }
    r.LinetypeIndex = kDimLinetypeLoose;
    // A loose line is placed on the current input elevation, or on the base value when no input
    // settings exist.
    if (line) r.P1.z = r.P2.z = InputSpaceSettings() ? InputSpaceSettings()->elevation : kDimBaseValue;
    if (g_sink) {
        // The sink comes first, even during a preview. Otherwise a real piece is stored and drawn
        // only if the store succeeded, and a preview piece is drawn without being stored.
        g_sink(r);
    } else if (!g_picture.preview) {
        if (EntityAppendToSpace() == 0) IgnoreResult(DrawCurrentEntity());
    } else {
        IgnoreResult(DrawCurrentEntityPlain());
    }
}

void DimLinePieceEmit(const Point3& aIn, const Point3& bIn, std::int16_t colour) {
    // The points may be fields of the record the piece is about to take over.
    const Point3 a = aIn;
    const Point3 b = bIn;
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeLine);
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = a;
    r.P2 = b;
    // First of two turns: DimRotatePointBack works on the points here, then DimEmitEntity takes
    // out the frame angle. Leaving one out would tilt the piece against the rest of the picture.
    DimRotatePointBack(&r.P1);
    DimRotatePointBack(&r.P2);
    r.Color = colour;
    DimEmitEntity();
    DimRecordKeepRestore(keep);
}

void DimEmitLineXY(double x1, double y1, double x2, double y2, std::int16_t colour) {
    // The coordinates arrive as plain numbers, so unlike DimLinePieceEmit no copies are needed
    // before the record is taken over.
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeLine);
    LegacyEntityRecord& r = EntityRecord();
    r.P1.x = x1;
    r.P1.y = y1;
    r.P2.x = x2;
    r.P2.y = y2;
    DimRotatePointBack(&r.P1);
    DimRotatePointBack(&r.P2);
    r.Color = colour;
    DimEmitEntity();
    DimRecordKeepRestore(keep);
}

// ---- Arrows ----

const DimBuiltinArrow* DimBuiltinArrows() {
    return kArrows;
}

// Accepts the translated name as well as the fixed one, so a style stored under another message
// language is still recognised by its fixed name.
int DimBuiltinArrowOf(const char* name) {
    if (!name || !*name) return -1;
    for (int i = 0; i < kDimBuiltinArrowCount; ++i)
        if (Same(name, ArrowLocal(i)) || Same(name, kArrows[i].fixedName)) return i;
    return -1;
}

const char* DimArrowBlockName(int end) {
    // With separate arrows switched on, end 1 takes the first name and any other value the second.
    // An empty own name falls back to the common one, and null tells DimArrowAtEnd to draw the
    // plain solid.
    if (DimVarByte(kDimVarArrowPair)) {
        const char* own = DimVarText(end == 1 ? kDimVarArrowBlock1 : kDimVarArrowBlock2);
        if (own && *own) return own;
    }
    const char* common = DimVarText(kDimVarArrowBlock);
    return common && *common ? common : nullptr;
}

int DimArrowNameIsNone(const char* name) {
    // A null name, meaning the plain solid arrow, gives 0 here because Same rejects null.
    return Same(name, ArrowLocal(kArrowNone)) || Same(name, kArrows[kArrowNone].fixedName) ? 1 : 0;
}

int DimArrowNameIsSmall(const char* name) {
    if (!name) return 0;
    for (const int i : {kArrowNone, kArrowSmallDisc})
        if (Same(name, ArrowLocal(i)) || Same(name, kArrows[i].fixedName)) return 1;
    return 0;
}

// A nonzero tick size wins over the arrow size except for the two angular kinds. Scale 2 with tick
// 0 and arrow size 0.18 gives 0.36; with the none or small-disc arrow the result is the fixed
// small size, without the scale.
double DimArrowSize(int end, int subtype) {
    const double scale = DimWork().effectiveScale;
    const double tick = DimVarReal(kDimVarTickSize);
    if (subtype != kDimAngular2Line && subtype != kDimAngular3Point && tick != 0.0) return tick * scale;
    if (DimArrowNameIsSmall(DimArrowBlockName(end))) return kDimSmallArrowSize;
    return DimVarReal(kDimVarArrowSize) * scale;
}

std::string DimBlockNameAlternative(const char* name) {
    if (!name || !*name) return std::string();
    // So _DISC gives DISC and DISC gives _DISC. A name that is a lone underscore gives an empty
    // string, which DimBlockIndex must reject before its second lookup.
    if (name[0] == '_') return std::string(name + 1);
    return std::string("_") + name;
}

int DimBlockIndex(const char* name) {
    if (!name || !*name || !DrawingBound()) return -1;
    // The name as given takes precedence; the form with the underscore added or removed is tried
    // only when that finds nothing.
    const int index = TableLookupByNameInTables(BlockHandle(), name, &ScratchEntry());
    if (index >= 0) return index;
    const std::string other = DimBlockNameAlternative(name);
    if (other.empty()) return -1;
    return TableLookupByNameInTables(BlockHandle(), other.c_str(), &ScratchEntry());
}

int DimBlockNameUsable(const char* name) {
    // The question mark binds last: an empty name counts as usable, and so does any name that
    // finds a block.
    return !name || !*name || DimBlockIndex(name) >= 0 ? 1 : 0;
}

// Returns 1 when the block exists afterwards, whether found or newly built, and 0 otherwise. The
// definition has to run in order: table entry, begin marker, contents, end marker.
int DimBuiltinArrowBuild(int i) {
    if (i < 0 || i >= kDimBuiltinArrowCount || !DrawingBound()) return 0;
    // A block definition already under way cannot take another.
    if (BlockTarget().OwnerId != kNullObjectId) return 0;
    // The lookup also accepts the form without the underscore, so a block named DISC already
    // counts as the disc arrow and no second one is made.
    if (DimBlockIndex(kArrows[i].fixedName) >= 0) return 1;
    LegacyTableEntry* entry = LegacyBlockEntry();
    *entry = LegacyTableEntry{};
    std::strncpy(entry->name, kArrows[i].fixedName, kLegacyNameMax);
    entry->dependencyIndex = -1;
    entry->entityListA = -1;
    entry->entityListB = -1;
    // Storing at the index equal to the record count adds a new record after the last one.
    if (BlockEntryStore(LegacyTableCount(BlockHandle())) != 0) return 0;
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    LegacyEntityRecord& begin = ArrowPiece(kTypeCodeBlockBegin);
    begin.BlockBase = Point3();
    int failed = EntityAppendToBlock();
    if (failed == 0) failed |= ArrowContents(i);
    // The end marker is written even when a piece was refused, as long as the target is open;
    // otherwise the definition would stay under way and block later ones.
    if (BlockTarget().OwnerId != kNullObjectId) {
        ArrowPiece(kTypeCodeBlockEnd);
        failed |= EntityAppendToBlock();
    }
    IgnoreResult(CurrentObjectRelease());
    DimRecordKeepRestore(keep);
    // Success is confirmed by looking the name up again, not only by the absence of append errors.
    return failed == 0 && DimBlockIndex(kArrows[i].fixedName) >= 0 ? 1 : 0;
}

int DimArrowBlockEnsure(const char* name) {
    // An empty name means the plain arrow and needs no block, so it counts as satisfied.
    if (!name || !*name || DimBlockIndex(name) >= 0) return 1;
    if (g_blockBuilding) return 0;
    const int i = DimBuiltinArrowOf(name);
    // Only built-in arrows can be made here; an unknown name without a block gives 0, and the
    // caller falls back to the solid arrow.
    return i < 0 ? 0 : DimBuiltinArrowBuild(i);
}

// A result of 1 means the arrow is dealt with, even when nothing is drawn, as for the none arrow
// or a size of 0. Only 0 makes DimArrowAtEnd draw its solid.
int DimArrowBlockInsert(const Point3& pointIn, double angle, const char* name) {
    const Point3 point = pointIn;
    if (!DimArrowBlockEnsure(name)) return 0;
    if (DimArrowNameIsNone(name)) return 1;
    const int index = DimBlockIndex(name);
    if (index < 0) return 0;
    const double size = DimVarReal(kDimVarArrowSize) * DimWork().effectiveScale;
    if (size == 0.0) return 1;
    IgnoreResult(LegacyTableFetchFirst(index));
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeBlockRef);
    LegacyEntityRecord& r = EntityRecord();
    r.BlockIndex = static_cast<std::int16_t>(index);
    // The arrow blocks are one unit in size, so the scale is the arrow size itself. A size of -0.2
    // gives -0.2, -0.2 and 0.2: reversed in the plane but not flipped through it.
    r.Scale[0] = size;
    r.Scale[1] = size;
    r.Scale[2] = std::fabs(size);
    r.InsertRotation = NormalizeAngle(angle);
    Point3 at = point;
    DimRotatePointBack(&at);
    r.P1 = at;
    r.Elevation = InputSpaceSettings() ? InputSpaceSettings()->elevation : kDimBaseValue;
    r.Color = DimVarColour(kDimVarLineColour);
    DimEmitEntity();
    DimRecordKeepRestore(keep);
    return 1;
}

void DimArrowAtEnd(const Point3& tipIn, double length, double halfWidth, double direction, int end) {
    const Point3 tip = tipIn;
    if (const char* name = DimArrowBlockName(end)) {
        // End 1 and a negative direction each add half a turn, so both together cancel out once
        // the angle is normalised.
        double angle = -DimWork().lineAngle;
        if (end == 1) angle += HalfTurn;
        if (direction < 0.0) angle += HalfTurn;
        if (DimArrowBlockInsert(tip, angle, name)) return;
    }
    // The sign of the length decides on which side of the tip the base lies. Tip (10, 5), length 3
    // and half width 0.5 give base corners (13, 5.5) and (13, 4.5); length -3 would put them at x
    // = 7.
    if (length == 0.0 || halfWidth == 0.0) return;
    DimArrowSolidEmit(Point3(tip.x + length, tip.y + halfWidth, kDimBaseValue),
                      Point3(tip.x + length, tip.y - halfWidth, kDimBaseValue), Point3(tip.x, tip.y, kDimBaseValue));
}

void DimArrowSolidEmit(Point3 a, Point3 b, Point3 tip) {
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeSolid);
    LegacyEntityRecord& r = EntityRecord();
    r.Color = DimVarColour(kDimVarLineColour);
    DimRotatePointBack(&a);
    DimRotatePointBack(&b);
    DimRotatePointBack(&tip);
    r.P1 = a;
    r.P2 = b;
    // Repeating the tip as third and fourth corner closes the four-cornered solid into a triangle.
    r.P3 = tip;
    r.P4 = tip;
    DimEmitEntity();
    DimRecordKeepRestore(keep);
}

// ---- Centre mark ----

void DimCentreMark(const Point3& centre, double radius) {
    const double size = DimVarReal(kDimVarCentreSize);
    // Only the magnitude sets the size of the cross; the sign of the variable is read further down
    // as a switch for centre lines.
    const double c = std::fabs(size * DimWork().effectiveScale);
    const std::int16_t colour = DimVarColour(kDimVarExtColour);
    const double x = centre.x;
    const double y = centre.y;
    DimEmitLineXY(x - c, y, x + c, y, colour);
    DimEmitLineXY(x, y - c, x, y + c, colour);
    // A size of zero or more ends with the cross. A negative one adds four lines from the gap to
    // one mark size beyond the circle, so size -1, scale 1 and radius 10 reach 11 from the centre;
    // they are left out when the gap already reaches the circle.
    if (size >= 0.0 || c * kDimCentreGapFactor >= radius) return;
    const double g = c * kDimCentreGapFactor;
    DimEmitLineXY(x - g, y, x - radius - c, y, colour);
    DimEmitLineXY(x + g, y, x + radius + c, y, colour);
    DimEmitLineXY(x, y - g, x, y - radius - c, colour);
    DimEmitLineXY(x, y + g, x, y + radius + c, colour);
}

// ---- Child styles ----

int DimStyleSuffixDigit(int character) {
    // The digits 1 and 5 are absent because DimStyleForSubtype never looks for them: it folds 1
    // into 0 and 5 into 2.
    switch (character) {
        case '0':
        case '2':
        case '3':
        case '4':
        case '6':
        case '7':
            return character - '0';
        default:
            return -1;
    }
}

int DimStyleForSubtype(int subtypeWord) {
    const int current = CurrentDimStyle();
    char name[kLegacyNameMax + 8] = {};
    // Reading at most the buffer less three characters leaves room for the dollar sign, the digit
    // and the terminator added below.
    if (current < 0 || !TableRecordName(current, name, sizeof name - 3)) return current;
    const std::size_t length = std::strlen(name);
    if (length > kDimStyleNameChildMax) return current;
    // A style that is already a child is kept, so STD$3 does not lead to a search for STD$3$3.
    if (length >= 2 && name[length - 2] == '$' && DimStyleSuffixDigit(name[length - 1]) >= 0) return current;
    // Bits 4 to 7 are flags and dropped. The word 0x21 gives 1 and so looks for STD$0, 0x25 gives
    // 5 and looks for STD$2, and 0x23 looks for STD$3.
    const int k = subtypeWord & ~0xF0;
    const int digit = k == 1 ? 0 : k == 5 ? 2 : (k & 0xFF);
    name[length] = '$';
    name[length + 1] = static_cast<char>('0' + digit % 10);
    name[length + 2] = '\0';
    const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableDimStyle);
    if (!styles || styles->tableId == kNullObjectId) return current;
    const int child = TableLookupByNameInTables(styles, name, &ScratchEntry());
    // A child that does not exist is no error; the parent style then serves for this kind of
    // dimension too.
    return child >= 0 ? child : current;
}

// ---- Small helpers ----

int Vec2NearlyEqualRel(const double u[2], const double v[2]) {
    // Scaled by the largest component first, so that tiny vectors do not underflow to zero when squared.
    const double m = std::max({std::fabs(u[0]), std::fabs(u[1]), std::fabs(v[0]), std::fabs(v[1])});
    // Two zero vectors are equal, and this return also prevents the divisions by m below.
    if (m == 0.0) return 1;
    const double a[2] = {u[0] / m, u[1] / m};
    const double b[2] = {v[0] / m, v[1] / m};
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double aa = a[0] * a[0] + a[1] * a[1];
    const double bb = b[0] * b[0] + b[1] * b[1];
    // After the scaling one component has magnitude 1, so the divisor is at least about 1. For
    // (1000, 0) and (1000, 1) the scaled difference is 0.001 and the value compared with the
    // tolerance about 0.000001, whatever the unit of length.
    const double larger = aa > bb ? aa : bb;
    return (dx * dx + dy * dy) / larger < kDimVecTolerance ? 1 : 0;
}

}  // namespace drafter
