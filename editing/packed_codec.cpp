/*
 * Translates the current entity record to and from a packed byte form: a header, common fields
 * picked by a flag byte, then type fields driven by a list and a presence word. Reading takes two
 * calls, EntityHeaderRead to bring a record into the work buffer and EntityFieldsDecode to fill
 * the entity record from it; EntityRecordWrite handles the way out. EntityRecordPack and
 * EntityRecordUnpack use the same codec for a copy kept in memory. Encoder and decoder share the
 * lists and three context reals, so the records of a sequence must pass in order, the opening one
 * first.
 */
#include "editing/packed_codec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/filing/filer.h"
#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "editing/current_entity.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// ---- Field lists ---------------------------------------------------------------------------------------------

// Presence kinds of a list entry.
constexpr std::uint8_t kAlways = 0;
// Such an entry uses up one bit of the presence word, lowest first and in list order, whether or
// not the field is there. The word has 16 bits, which caps the number of these entries in a list.
constexpr std::uint8_t kByBit = 1;
// The encoder ends its walk at such an entry while the decoder goes on with an empty presence
// word, so it has to be the last one before kEnd.
constexpr std::uint8_t kNever = 8;  // absent; the remaining presence bits are discarded

// Field kinds: what a present field reads and what an absent one takes.
constexpr std::uint8_t kPair = 1;        // x, y (z the default real)
constexpr std::uint8_t kReal = 2;        // also 3, 10, 14, 17: default real
constexpr std::uint8_t kAngle = 3;
constexpr std::uint8_t kShort = 4;       // absent 0
constexpr std::uint8_t kText = 5;        // absent: the default text
constexpr std::uint8_t kScale = 6;       // also 9: default scale
constexpr std::uint8_t kByte = 7;        // also 8: one byte, absent 0
constexpr std::uint8_t kByteIndex = 8;
constexpr std::uint8_t kFactor = 9;
constexpr std::uint8_t kHeight = 10;
constexpr std::uint8_t kLong = 11;       // absent 0
constexpr std::uint8_t kContext = 12;    // also 13: absent the companion context real
constexpr std::uint8_t kContextB = 13;
constexpr std::uint8_t kNormal = 15;     // three reals, absent the default normal
constexpr std::uint8_t kPoint = 16;      // x, y, then z unless the points are flat
constexpr std::uint8_t kNegShort = 18;   // absent -1

// Field indexes of the codec's field table.
enum FieldIndex : std::int8_t {
    // Indexes start at 1, leaving 0 to kEnd, and must fit the int8_t that Entry stores them in. A
    // new one needs a case in SlotOf that sets the pointer its kind works through.
    fP1 = 1, fP2, fP3, fP4, fP5, fP6, fP7, fP8, fCenter, fTextPoint, fAlignPoint, fBlockBase, fArcPoint,
    fTextMidpoint, fNormal,
    fElevation, fThickness, fLinetypeScale, fRadius, fSpanWidth, fSpanHeight, fTextHeight, fLeaderLength,
    fDefaultStartWidth, fDefaultEndWidth, fRotation, fStartAngle, fEndAngle, fInsertRotation,
    fTangentDirection, fDimRotation, fWidthFactor, fObliqueAngle, fDimObliqueAngle, fDimTextRotation,
    fVertexStartWidth, fVertexEndWidth, fBulge, fDimHorizontalDir, fPointXAxisAngle, fScaleX, fScaleY,
    fScaleZ,
    fColumns, fRows, fBlockIndex, fMeshCountM, fMeshCountN, fSmoothCountM, fSmoothCountN, fCurveKind,
    fFaceVertex1, fFaceVertex2, fFaceVertex3, fFaceVertex4, fViewportIndex, fTextGenFlags, fAttributeFlags,
    fPolylineFlags, fVertexFlags, fShapeNumber, fShapeStyleIndex, fHorizontalAlign, fVerticalAlign,
    fTextStyleIndex, fFieldLength, fDimensionFlags, fDimStyleIndex,
    fOwnerId,
    fTextString, fPromptString, fTagString, fDimensionText, fBlockExtraText, fBlockName,
};

// The three context reals: the companions of the kind 12 and 13 fields.
constexpr int kContextElevation = 0;
constexpr int kContextThickness = 1;
constexpr int kContextLinetypeScale = 2;

// One step of a field list: how presence is told, how the bytes are laid out and which record
// field they belong to. Kind and index have to agree, since the codec uses the Slot pointer the
// kind implies without testing it for null.
struct Entry {
    std::uint8_t presence;
    std::uint8_t kind;
    std::int8_t index;
};
// The walks stop on a kind of 0, not on the index, so a list without this entry would be read past
// its end.
constexpr Entry kEnd{kAlways, 0, 0};

// Where a field index points in the record.
struct Slot {
    // SlotOf sets at most one of these pointers. It points into the record passed in, so a Slot is
    // good only as long as that record.
    Point3* point = nullptr;
    double* reals = nullptr;  // one real, or three for the normal
    std::int16_t* word = nullptr;
    std::uint32_t* dword = nullptr;
    char** text = nullptr;
    // Which context real an absent kContext or kContextB field takes. Fields left at -1 must not
    // be given those kinds, as the number indexes g_contextReals directly.
    int companion = -1;
};

// The lists name fields by number, and this switch turns the number into an address in whichever
// record is at hand: the current one when decoding, a local copy when encoding. An index without a
// case gives a Slot of nulls.
Slot SlotOf(LegacyEntityRecord& r, int index) {
    Slot s;
    switch (index) {
        case fP1: s.point = &r.P1; break;
        case fP2: s.point = &r.P2; break;
        case fP3: s.point = &r.P3; break;
        case fP4: s.point = &r.P4; break;
        case fP5: s.point = &r.P5; break;
        case fP6: s.point = &r.P6; break;
        case fP7: s.point = &r.P7; break;
        case fP8: s.point = &r.P8; break;
        case fCenter: s.point = &r.Center; break;
        case fTextPoint: s.point = &r.TextPoint; break;
        case fAlignPoint: s.point = &r.AlignPoint; break;
        case fBlockBase: s.point = &r.BlockBase; break;
        case fArcPoint: s.point = &r.ArcPoint; break;
        case fTextMidpoint: s.point = &r.TextMidpoint; break;
        case fNormal: s.reals = r.Normal; break;
        // This field and the next two carry a companion, but it counts only under kContext or
        // kContextB. A kScale entry for fLinetypeScale ignores it and falls back to the default
        // scale.
        case fElevation: s.reals = &r.Elevation; s.companion = kContextElevation; break;
        case fThickness: s.reals = &r.Thickness; s.companion = kContextThickness; break;
        case fLinetypeScale: s.reals = &r.LinetypeScale; s.companion = kContextLinetypeScale; break;
        case fRadius: s.reals = &r.Radius; break;
        case fSpanWidth: s.reals = &r.SpanWidth; break;
        case fSpanHeight: s.reals = &r.SpanHeight; break;
        case fTextHeight: s.reals = &r.TextHeight; break;
        case fLeaderLength: s.reals = &r.LeaderLength; break;
        case fDefaultStartWidth: s.reals = &r.DefaultStartWidth; break;
        case fDefaultEndWidth: s.reals = &r.DefaultEndWidth; break;
        case fRotation: s.reals = &r.Rotation; break;
        case fStartAngle: s.reals = &r.StartAngle; break;
        case fEndAngle: s.reals = &r.EndAngle; break;
        case fInsertRotation: s.reals = &r.InsertRotation; break;
        case fTangentDirection: s.reals = &r.TangentDirection; break;
        case fDimRotation: s.reals = &r.DimRotation; break;
        case fWidthFactor: s.reals = &r.WidthFactor; break;
        case fObliqueAngle: s.reals = &r.ObliqueAngle; break;
        case fDimObliqueAngle: s.reals = &r.DimObliqueAngle; break;
        case fDimTextRotation: s.reals = &r.DimTextRotation; break;
        case fVertexStartWidth: s.reals = &r.VertexStartWidth; break;
        case fVertexEndWidth: s.reals = &r.VertexEndWidth; break;
        case fBulge: s.reals = &r.Bulge; break;
        case fDimHorizontalDir: s.reals = &r.DimHorizontalDir; break;
        case fPointXAxisAngle: s.reals = &r.PointXAxisAngle; break;
        case fScaleX: s.reals = &r.Scale[0]; break;
        case fScaleY: s.reals = &r.Scale[1]; break;
        case fScaleZ: s.reals = &r.Scale[2]; break;
        case fColumns: s.word = &r.Columns; break;
        case fRows: s.word = &r.Rows; break;
        case fBlockIndex: s.word = &r.BlockIndex; break;
        case fMeshCountM: s.word = &r.MeshCountM; break;
        case fMeshCountN: s.word = &r.MeshCountN; break;
        case fSmoothCountM: s.word = &r.SmoothCountM; break;
        case fSmoothCountN: s.word = &r.SmoothCountN; break;
        case fCurveKind: s.word = &r.CurveKind; break;
        case fFaceVertex1: s.word = &r.FaceVertex[0]; break;
        case fFaceVertex2: s.word = &r.FaceVertex[1]; break;
        case fFaceVertex3: s.word = &r.FaceVertex[2]; break;
        case fFaceVertex4: s.word = &r.FaceVertex[3]; break;
        case fViewportIndex: s.word = &r.ViewportIndex; break;
        case fTextGenFlags: s.word = &r.TextGenFlags; break;
        case fAttributeFlags: s.word = &r.AttributeFlags; break;
        case fPolylineFlags: s.word = &r.PolylineFlags; break;
        case fVertexFlags: s.word = &r.VertexFlags; break;
        case fShapeNumber: s.word = &r.ShapeNumber; break;
        case fShapeStyleIndex: s.word = &r.ShapeStyleIndex; break;
        case fHorizontalAlign: s.word = &r.HorizontalAlign; break;
        case fVerticalAlign: s.word = &r.VerticalAlign; break;
        case fTextStyleIndex: s.word = &r.TextStyleIndex; break;
        case fFieldLength: s.word = &r.FieldLength; break;
        case fDimensionFlags: s.word = &r.DimensionFlags; break;
        case fDimStyleIndex: s.word = &r.DimStyleIndex; break;
        case fOwnerId: s.dword = &r.OwnerId; break;
        case fTextString: s.text = &r.TextString; break;
        case fPromptString: s.text = &r.PromptString; break;
        case fTagString: s.text = &r.TagString; break;
        case fDimensionText: s.text = &r.DimensionText; break;
        case fBlockExtraText: s.text = &r.BlockExtraText; break;
        case fBlockName: s.text = &r.BlockName; break;
        default: break;
    }
    return s;
}

// The lists by type (formats 12 and later). Encoder and decoder both walk them: never reorder an entry
// of a stream format.
constexpr Entry kLine[] = {{kAlways, kPoint, fP1}, {kAlways, kPoint, fP2}, {kByBit, kNormal, fNormal},
                           {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kPointList[] = {{kAlways, kPoint, fP1}, {kByBit, kNormal, fNormal},
                                {kByBit, kAngle, fPointXAxisAngle}, {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kCircle[] = {{kAlways, kPair, fCenter}, {kAlways, kReal, fRadius}, {kByBit, kNormal, fNormal},
                             {kByBit, kAngle, fStartAngle}, {kByBit, kAngle, fEndAngle},
                             {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kShape[] = {{kAlways, kPair, fTextPoint},   {kByBit, kHeight, fTextHeight},
                            {kByBit, kAngle, fRotation},     {kByBit, kFactor, fWidthFactor},
                            {kByBit, kAngle, fObliqueAngle}, {kByBit, kShort, fShapeNumber},
                            {kByBit, kShort, fShapeStyleIndex}, {kByBit, kNormal, fNormal},
                            {kByBit, kScale, fLinetypeScale}, kEnd};
// The start shared by kTextList, kAttributeDef and kAttribute. The style index goes out as one
// byte, and its higher bits ride in the byte of fTextGenFlags, as Encode and DecodeInto arrange.
// An entry added here would shift the presence bits of what follows in all three lists.
#define DRAFTER_TEXT_FIELDS                                                                                   \
    {kAlways, kPair, fTextPoint}, {kAlways, kHeight, fTextHeight}, {kAlways, kText, fTextString},            \
        {kByBit, kPair, fAlignPoint}, {kByBit, kAngle, fRotation}, {kByBit, kFactor, fWidthFactor},          \
        {kByBit, kAngle, fObliqueAngle}, {kByBit, kByteIndex, fTextStyleIndex},                               \
        {kByBit, kByte, fTextGenFlags}, {kByBit, kByte, fHorizontalAlign}, {kByBit, kByte, fVerticalAlign},  \
        {kByBit, kNormal, fNormal}, {kByBit, kScale, fLinetypeScale}
constexpr Entry kTextList[] = {DRAFTER_TEXT_FIELDS, kEnd};
constexpr Entry kAttributeDef[] = {DRAFTER_TEXT_FIELDS,
                                   {kByBit, kText, fPromptString},
                                   {kByBit, kText, fTagString},
                                   {kByBit, kShort, fFieldLength},
                                   {kByBit, kByte, fAttributeFlags},
                                   kEnd};
constexpr Entry kAttribute[] = {DRAFTER_TEXT_FIELDS, {kByBit, kText, fTagString}, {kByBit, kShort, fFieldLength},
                                {kByBit, kByte, fAttributeFlags}, kEnd};
#undef DRAFTER_TEXT_FIELDS
constexpr Entry kArc[] = {{kAlways, kPair, fCenter},     {kAlways, kReal, fRadius},
                          {kAlways, kAngle, fStartAngle}, {kAlways, kAngle, fEndAngle},
                          {kByBit, kNormal, fNormal},     {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kCorners[] = {{kAlways, kPair, fP1}, {kAlways, kPair, fP2}, {kAlways, kPair, fP3},
                              {kAlways, kPair, fP4}, {kByBit, kNormal, fNormal},
                              {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kBlockBegin[] = {{kAlways, kPair, fBlockBase}, {kAlways, kText, fBlockName},
                                 {kByBit, kText, fBlockExtraText}, kEnd};
// Accepted types without a list of their own, such as 13, end up here and carry just the header
// and the common fields.
constexpr Entry kHeaderOnly[] = {kEnd};
constexpr Entry kBlockRef[] = {{kAlways, kPair, fP1},         {kAlways, kNegShort, fBlockIndex},
                               {kByBit, kScale, fScaleX},     {kByBit, kScale, fScaleY},
                               {kByBit, kScale, fScaleZ},     {kByBit, kAngle, fInsertRotation},
                               {kByBit, kShort, fColumns},    {kByBit, kShort, fRows},
                               {kByBit, kReal, fSpanWidth},   {kByBit, kReal, fSpanHeight},
                               {kByBit, kNormal, fNormal},    {kByBit, kScale, fLinetypeScale}, kEnd};
// Elevation, thickness and linetype scale fall back to the reals of the record that opened the
// sequence, so a value equal to the opener's costs no bytes. The owner id uses up its presence bit
// in every format, but its value travels only in the in-memory one.
constexpr Entry kSeqEnd[] = {{kByBit, kContext, fElevation}, {kByBit, kContextB, fThickness},
                             {kByBit, kLong, fOwnerId}, {kByBit, kContextB, fLinetypeScale}, kEnd};
constexpr Entry kPolyline[] = {{kByBit, kShort, fPolylineFlags},    {kByBit, kShort, fCurveKind},
                               {kByBit, kReal, fDefaultStartWidth}, {kByBit, kReal, fDefaultEndWidth},
                               {kByBit, kNormal, fNormal},          {kByBit, kShort, fMeshCountM},
                               {kByBit, kShort, fMeshCountN},       {kByBit, kShort, fSmoothCountM},
                               {kByBit, kShort, fSmoothCountN},     {kByBit, kScale, fLinetypeScale}, kEnd};
// The first entry is skipped when the presence word has kPackedVertexSkipFirst (the elevation came in by
// the flag byte: a vertex whose z travels as its elevation).
constexpr Entry kVertex[] = {{kByBit, kContext, fElevation},     {kAlways, kPoint, fP2},
                             {kByBit, kContextB, fThickness},    {kByBit, kShort, fVertexFlags},
                             {kByBit, kReal, fVertexStartWidth}, {kByBit, kReal, fVertexEndWidth},
                             {kByBit, kReal, fBulge},            {kByBit, kAngle, fTangentDirection},
                             {kByBit, kShort, fFaceVertex1},     {kByBit, kShort, fFaceVertex2},
                             {kByBit, kShort, fFaceVertex3},     {kByBit, kShort, fFaceVertex4},
                             {kByBit, kContextB, fLinetypeScale}, kEnd};
constexpr Entry kFace[] = {{kAlways, kPoint, fP1}, {kAlways, kPoint, fP2}, {kAlways, kPoint, fP3},
                           {kAlways, kPoint, fP4}, {kByBit, kShort, fCurveKind},
                           {kByBit, kScale, fLinetypeScale}, kEnd};
// Uses 15 of the 16 presence bits, which leaves room for one more kByBit entry.
constexpr Entry kDimension[] = {{kAlways, kPair, fP1},
                                {kAlways, kPair, fTextMidpoint},
                                {kAlways, kShort, fDimensionFlags},
                                {kAlways, kNegShort, fBlockIndex},
                                {kAlways, kNegShort, fDimStyleIndex},
                                {kAlways, kPoint, fP5},
                                {kAlways, kPoint, fP6},
                                {kByBit, kText, fDimensionText},
                                {kByBit, kPoint, fP7},
                                {kByBit, kPoint, fP8},
                                {kByBit, kPoint, fArcPoint},
                                {kByBit, kReal, fLeaderLength},
                                {kByBit, kAngle, fDimRotation},
                                {kByBit, kAngle, fDimObliqueAngle},
                                {kByBit, kAngle, fDimTextRotation},
                                {kByBit, kAngle, fDimHorizontalDir},
                                {kByBit, kScale, fScaleX},
                                {kByBit, kScale, fScaleY},
                                {kByBit, kScale, fScaleZ},
                                {kByBit, kAngle, fInsertRotation},
                                {kByBit, kNormal, fNormal},
                                {kByBit, kScale, fLinetypeScale},
                                kEnd};
constexpr Entry kViewport[] = {{kAlways, kPoint, fCenter}, {kAlways, kReal, fSpanWidth},
                               {kAlways, kReal, fSpanHeight}, {kByBit, kShort, fViewportIndex},
                               {kByBit, kScale, fLinetypeScale}, kEnd};
constexpr Entry kObjectEntity[] = {{kByBit, kPair, fTextPoint}, {kByBit, kAngle, fRotation},
                                   {kByBit, kShort, fTextStyleIndex}, {kByBit, kScale, fLinetypeScale}, kEnd};
// The own lists of formats before 12.
constexpr Entry kOldLine[] = {{kAlways, kPair, fP1}, {kAlways, kPair, fP2}, {kNever, kNormal, fNormal}, kEnd};
// An old point is two reals; its height travels as the common elevation and DecodeInto moves it
// into P1.z. The closing kNever entry gives the normal its default without a bit in the presence
// word.
constexpr Entry kOldPoint[] = {{kAlways, kPair, fP1}, {kNever, kNormal, fNormal}, kEnd};
// Has no elevation or thickness entry, so Encode sends those through the flag byte, unlike
// kVertex, where they are list entries with a context fallback.
constexpr Entry kOldVertex[] = {{kAlways, kPair, fP2},           {kByBit, kReal, fVertexStartWidth},
                                {kByBit, kReal, fVertexEndWidth}, {kByBit, kReal, fBulge},
                                {kByBit, kShort, fVertexFlags},   {kByBit, kAngle, fTangentDirection},
                                {kNever, kNormal, fNormal},       kEnd};
constexpr Entry kOldFace[] = {{kAlways, kPoint, fP1}, {kAlways, kPoint, fP2}, {kAlways, kPoint, fP3},
                              {kAlways, kPoint, fP4}, {kByBit, kShort, fCurveKind}, {kNever, kNormal, fNormal},
                              kEnd};

// The type-acceptance routine: the codes that have a record form (and 18, which is skipped).
bool TypeAccepted(int m) {
    // Codes 5, 6, 10 and 25 are turned down, as are 0 and anything above 26. EntityHeaderRead then
    // reports an unknown type before it looks at the length word.
    switch (m) {
        case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 11: case 12: case 13: case 14: case 15:
        case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 26:
            return true;
        default:
            return false;
    }
}

// Older formats replace the lists of lines, points, vertices and faces; the other types drop
// through the first switch to the shared lists, and DecodeInto settles the remaining differences
// by its format rules. Encoder and decoder must ask with the same type and format, or they would
// walk different lists.
const Entry* ListFor(int m, int format) {
    if (format < kPackedFormatFlatPoints) {
        switch (m) {
            case 1: case 21: return kOldLine;
            case 2: return kOldPoint;
            case 20: return kOldVertex;
            case 22: return kOldFace;
            default: break;
        }
    }
    switch (m) {
        case 1: case 21: return kLine;
        case 2: return kPointList;
        case 3: return kCircle;
        case 4: return kShape;
        case 7: return kTextList;
        case 8: return kArc;
        case 9: case 11: return kCorners;
        case 12: return kBlockBegin;
        case 14: return kBlockRef;
        case 15: return kAttributeDef;
        case 16: return kAttribute;
        case 17: return kSeqEnd;
        case 19: return kPolyline;
        case 20: return kVertex;
        case 22: return kFace;
        case 23: return kDimension;
        case 24: return kViewport;
        case 26: return kObjectEntity;
        default: return kHeaderOnly;
    }
}

// Tells Encode whether a type carries its elevation or thickness as a list entry; such a value
// must not travel a second time through the flag byte.
bool ListHas(const Entry* list, int index) {
    for (; list->kind != 0; ++list)
        if (list->index == index) return true;
    return false;
}

// From kPackedFormatFlatPoints on, the elevation bit of the flag byte means something else for
// these types: no z travels with their points.
bool IsFlatType(int m) {
    return m == 1 || m == 2 || m == 21 || m == 22;
}
bool IsTextType(int m) {
    return m == kTypeCodeText || m == kTypeCodeAttributeDef || m == kTypeCodeAttribute;
}
// Any of bits 5 to 7 marks a vertex whose height is kept in P2.z; with all three clear it is kept
// in Elevation. The decoder can ask this only after walking the list, since VertexFlags is itself
// a list entry.
bool IsThreeDVertex(const LegacyEntityRecord& r) {
    return (r.VertexFlags & 0xE0) != 0;
}
// A negative type code marks an erased record; the packed form keeps the sign as a bit of the type
// byte.
int Magnitude(int code) {
    return code < 0 ? -code : code;
}

// Used on both sides: the encoder leaves out a real equal to this value and the decoder puts the
// same one back. Changing it would change the meaning of records already written.
double AbsentReal(std::uint8_t kind) {
    return (kind == kScale || kind == kFactor) ? kDefaultLinetypeScale : kDefaultReal;
}

// The text every absent text field takes.
constexpr const char* kDefaultText = "";

// ---- Codec state ----------------------------------------------------------------------------------------------

struct WorkBuffer {
    // The record held runs from start to end, header first. The capacity counts the allocated
    // bytes and may be larger, as the block grows but does not shrink.
    std::uint8_t* start = nullptr;
    std::uint8_t* cursor = nullptr;
    std::uint8_t* end = nullptr;
    std::size_t capacity = 0;
};
// Filled by EntityHeaderRead and read by EntityFieldsDecode, together with g_format, g_codePage
// and g_extFlags, which say how to read those bytes. They describe one record and have to change
// together.
WorkBuffer g_buffer;
// Indexed by the kContext constants. Reading and writing share this one set, so working on a
// second sequence in the middle of a first needs ContextRealsSave and ContextRealsRestore around
// it.
double g_contextReals[3] = {kDefaultReal, kDefaultReal, kDefaultLinetypeScale};
std::uint8_t g_extFlags = 0;
// Length of the last record read, counting the header and the check value but not the extended
// flags and data.
std::uint32_t g_streamLength = 0;
int g_format = kPackedFormatMemory;
int g_codePage = 0;
int g_recovery = 0;
// Stays up until PackedCodecRecoveryErrorClear. While recovery mode is on, it makes
// EntityHeaderRead give up after the first header bytes of the next record.
int g_recoveryError = 0;
int g_recoveryCode = 0;  // the error that raised the recovery error flag
int g_lastError = 0;
char g_message[kPackedMessageSize] = {};
// The encoder's scratch: packing never disturbs a stream record waiting in the work buffer.
std::vector<std::uint8_t> g_scratch;

// Built-in texts of the message group, by item, for a session without a message file.
const char* const kBuiltInTexts[] = {
    "",
    "Entity record of type %ld is damaged: its fields do not fit its length.",
    "Entity record at position %ld fails its check value.",
    "Entity record of type %ld ends inside its fields.",
    "Entity record of unknown type %ld.",
    "Extended data of an entity record of type %ld cannot be read.",
    "Entity record of type %ld fails its check value.",
    "",
    "Entity handle of more than 8 bytes.",
    "Entity text of negative length.",
};

// The codec's error routine: (168, code) into the message buffer; printed outside recovery mode, the
// recovery error flag raised in it → -1.
int CodecError(int code, long argument) {
    // The code doubles as the item number in the message group and as the index into
    // kBuiltInTexts, so it has to stay below the 10 entries of that table. The argument fills the
    // %ld: a type code, or the stream position for kPackedErrorCrcAt.
    g_lastError = code;
    const char* format = MsgTextOr(kPackedMessageGroup, code, kBuiltInTexts[code]);
    FormatToBufferN(g_message, sizeof g_message, format, argument);
    if (g_recovery) {
        g_recoveryError = 1;
        g_recoveryCode = code;
    } else {
        ConsolePrint("%s\n", g_message);
    }
    return -1;
}

// Low byte first and put together byte by byte, so the result depends neither on the machine's
// byte order nor on the alignment of p.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ---- Decoder --------------------------------------------------------------------------------------------------

struct Cursor {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t pos;
    // pos never passes length, so the subtraction cannot wrap, whereas testing pos + n could
    // overflow for a huge n. On a shortage nothing is copied and pos stays put.
    bool Take(void* out, std::size_t n) {
        if (n > length - pos) return false;
        std::memcpy(out, bytes + pos, n);
        pos += n;
        return true;
    }
    // A double travels as the machine's own bytes, matching Out::Real, while words have a fixed
    // byte order.
    bool Real(double* out) {
        return Take(out, sizeof(double));
    }
    bool Word(std::int16_t* out) {
        std::uint8_t b[2];
        if (!Take(b, 2)) return false;
        *out = static_cast<std::int16_t>(Get16(b));
        return true;
    }
    bool Byte(std::uint8_t* out) {
        return Take(out, 1);
    }
};

void TextSet(char** field, const char* text) {
    StrDupInto(text, field);
}

// Why a decode ended. The decoder itself reports nothing; Decode turns the value into an error
// code, because the code for a shortage depends on recovery mode.
enum class Stop { None, Short, Handle, TextLength };

// A text field: a 16-bit length, then its bytes in the given code page, converted into the drawing's.
Stop ReadText(Cursor& in, char** field, int codePage) {
    std::int16_t n = 0;
    if (!in.Word(&n)) return Stop::Short;
    // The length is signed, so 0x8000 and above arrive negative and are reported apart from a
    // record that is merely too short.
    if (n < 0) return Stop::TextLength;
    const std::size_t count = static_cast<std::size_t>(n);
    // Checked before the allocation, so a length that runs past the record stops here with the old
    // text still in the field.
    if (count > in.length - in.pos) return Stop::Short;
    auto* raw = static_cast<char*>(MemAlloc(count + 1));
    std::memcpy(raw, in.bytes + in.pos, count);
    raw[count] = '\0';
    in.pos += count;
    // Code page 0 counts as 1.
    const int target = FilerCurrentCodePage() == 0 ? 1 : FilerCurrentCodePage();
    const int source = codePage == 0 ? 1 : codePage;
    if (source != target) {
        char* converted = nullptr;
        int convertedLength = 0;
        TextConvertCodePage(target, &convertedLength, &converted, source, n, raw);
        // When no converted text comes back, the bytes are kept as they were read.
        if (converted) {
            MemFree(raw);
            raw = converted;
        }
    }
    // The field owns its text: the old block is freed and the new one takes its place without
    // another copy.
    MemFree(*field);
    *field = raw;
    return Stop::None;
}

// Decodes length bytes of a packed record of the given format into the record, its type code from the
// type byte → how it stopped.
Stop DecodeInto(LegacyEntityRecord& r, const std::uint8_t* bytes, std::size_t length, int format, int codePage,
                std::uint8_t extFlags) {
    // Works in stages: header, common fields chosen by the flag byte, the type's list, then format
    // rules and fix-ups. Fields that may be absent get a fixed value, because the record is reused
    // and would otherwise keep what the previous entity left there. Fields belonging to other
    // types are not touched. After a stop the record is only partly filled.
    if (length < kPackedHeaderSize) return Stop::Short;
    const int m = bytes[0] & kPackedTypeMask;
    r.TypeCode = static_cast<EntityTypeCode>((bytes[0] & kPackedTypeErased) ? -m : m);
    if (m == kTypeCodeSpecial) {
        // This type uses the bytes of the layer index and the presence word as one 32-bit value,
        // so nothing below applies to it.
        r.SpecialSkip = Get32(bytes + 4);
        return Stop::None;
    }
    const std::uint8_t flags = bytes[1];
    const bool longForm = (Get16(bytes + 2) & kPackedLongFormBit) != 0;
    std::uint16_t presence = Get16(bytes + 6);
    // The long form has extra header bytes for the length, so its fields start later. The length
    // word serves here just for its form bit; the byte count comes from the caller.
    Cursor in{bytes, length, longForm ? kPackedLongHeaderSize : kPackedHeaderSize};
    if (in.pos > length) return Stop::Short;
    r.LayerIndex = static_cast<std::int16_t>(Get16(bytes + 4));
    r.EntitiesFollow = (flags & kPackedFlagFollow) ? 1 : 0;

    // Common fields, in the order of the flag table.
    r.AuxFirst = r.AuxLast = 0;
    // Encode writes the common fields in this same order. The bytes carry no tags or offsets, so
    // swapping two reads would garble everything after them.
    if ((flags & kPackedFlagAux) && !(in.Word(&r.AuxFirst) && in.Word(&r.AuxLast))) return Stop::Short;
    r.Color = 256;
    // One byte cannot hold 256, so a clear flag bit expresses that value.
    if (flags & kPackedFlagColor) {
        std::uint8_t b = 0;
        if (!in.Byte(&b)) return Stop::Short;
        r.Color = b;
    }
    r.LinetypeIndex = kLinetypeIndexByLayer;
    if (flags & kPackedFlagLinetype) {
        // Before kPackedFormatWideLinetype the index is a single byte, with one byte value set
        // aside for by-block; later formats store the whole word as it is.
        if (format >= kPackedFormatWideLinetype) {
            if (!in.Word(&r.LinetypeIndex)) return Stop::Short;
        } else {
            std::uint8_t b = 0;
            if (!in.Byte(&b)) return Stop::Short;
            r.LinetypeIndex = b == kPackedLinetypeByteByBlock ? kLinetypeIndexByBlock : b;
        }
    }
    bool flat = false;
    r.Elevation = kDefaultReal;
    if (flags & kPackedFlagElevation) {
        // For a flat type no elevation follows the flag. Reading one anyway would swallow the
        // first coordinate of P1.
        if (IsFlatType(m) && format >= kPackedFormatFlatPoints) {
            flat = true;
        } else {
            if (m == kTypeCodeVertex) r.P2.z = kDefaultReal;
            if (!in.Real(&r.Elevation)) return Stop::Short;
        }
    }
    r.Thickness = kDefaultReal;
    if ((flags & kPackedFlagThickness) && !in.Real(&r.Thickness)) return Stop::Short;
    std::memset(r.Handle, 0, sizeof r.Handle);
    if (flags & kPackedFlagHandle) {
        std::uint8_t n = 0;
        if (!in.Byte(&n)) return Stop::Short;
        if (n > kPackedHandleMax) return Stop::Handle;
        // Handles travel without their leading zero bytes and are set flush right: one of 2 bytes
        // fills the last two of the kPackedHandleMax places, and the memset above supplies the
        // zeros. The test on n keeps the offset from going negative.
        if (!in.Take(r.Handle + (kPackedHandleMax - n), n)) return Stop::Short;
    }
    r.PaperSpace = 0;
    // The extended flags are handed in separately, from the stream record or the PackedEntity.
    // They must be the ones used at encoding, since they decide whether this word is there at all.
    if ((extFlags & kPackedExtFlagPaperSpace) && !in.Word(&r.PaperSpace)) return Stop::Short;
    r.Invisible = (extFlags & kPackedExtFlagInvisible) ? 1 : 0;

    // The type's fields.
    const Entry* entry = ListFor(m, format);
    // The height of this vertex came in with the elevation flag. Running the elevation entry would
    // overwrite it with the context value, so the entry is passed over without using up a bit; the
    // encoder gives it none either, and thickness has bit 0.
    if (m == kTypeCodeVertex && (presence & kPackedVertexSkipFirst) && entry->kind != 0) ++entry;
    // Points without z in the bytes: flat records, vertices, whose height travels as an elevation,
    // and older dimensions, whose points share one. Encode has to compute the same condition.
    const bool skipZ = flat || m == kTypeCodeVertex || (format < kPackedFormatFlatPoints && m == kTypeCodeDimension);
    for (; entry->kind != 0; ++entry) {
        bool present = true;
        if (entry->presence == kNever) {
            present = false;
            presence = 0;
        } else if (entry->presence != kAlways) {
            present = (presence & 1) != 0;
            // Bits are taken from the low end. For a line with the default normal and a linetype
            // scale of its own the word is 2: the normal sees 0, the shift leaves 1, and the scale
            // is read.
            presence = static_cast<std::uint16_t>(presence >> 1);
        }
        const Slot s = SlotOf(r, entry->index);
        switch (entry->kind) {
            case kPair:
                s.point->x = s.point->y = s.point->z = kDefaultReal;
                if (present && !(in.Real(&s.point->x) && in.Real(&s.point->y))) return Stop::Short;
                break;
            case kPoint:
                s.point->x = s.point->y = s.point->z = kDefaultReal;
                if (present && !(in.Real(&s.point->x) && in.Real(&s.point->y) && (skipZ || in.Real(&s.point->z))))
                    return Stop::Short;
                break;
            case kNormal:
                s.reals[0] = kDefaultNormal.x;
                s.reals[1] = kDefaultNormal.y;
                s.reals[2] = kDefaultNormal.z;
                if (present && !(in.Real(&s.reals[0]) && in.Real(&s.reals[1]) && in.Real(&s.reals[2])))
                    return Stop::Short;
                break;
            // The fallback is whatever the opening record of the sequence left in g_contextReals,
            // so a wrong context shows up as wrong values and not as an error.
            case kContext:
            case kContextB:
                *s.reals = g_contextReals[s.companion];
                if (present && !in.Real(s.reals)) return Stop::Short;
                break;
            case kShort:
            case kNegShort:
                *s.word = entry->kind == kNegShort ? -1 : 0;
                if (present && !in.Word(s.word)) return Stop::Short;
                break;
            // Read through an unsigned byte, so the field ends up between 0 and 255. The text
            // fix-up below relies on that when it ORs the high bits into the style index.
            case kByte:
            case kByteIndex: {
                std::uint8_t b = 0;
                if (present && !in.Byte(&b)) return Stop::Short;
                *s.word = b;
                break;
            }
            case kLong: {
                std::uint8_t b[4] = {};
                if (present && !in.Take(b, 4)) return Stop::Short;
                *s.dword = Get32(b);
                break;
            }
            case kText:
                if (!present) {
                    TextSet(s.text, kDefaultText);
                } else if (const Stop stop = ReadText(in, s.text, codePage); stop != Stop::None) {
                    return stop;
                }
                break;
            default:  // the one-real kinds
                *s.reals = AbsentReal(entry->kind);
                if (present && !in.Real(s.reals)) return Stop::Short;
                break;
        }
    }

    // Rules of the older formats.
    if (format < kPackedFormatFlatPoints) {
        // Lines and points of these formats have a single height, sent as the common elevation. It
        // moves into the z of the points and Elevation returns to its default, which gives the
        // same layout as the newer formats.
        if (m == kTypeCodeLine || m == kTypeCodeOldLine) {
            r.P1.z = r.P2.z = r.Elevation;
            r.Elevation = kDefaultReal;
        } else if (m == kTypeCodePoint) {
            r.P1.z = r.Elevation;
            r.Elevation = kDefaultReal;
        } else if (m == kTypeCodeVertex) {
            r.P2.z = kDefaultReal;
        } else if (m == kTypeCodeDimension) {
            // Elevation keeps its value here, unlike for lines and points above.
            r.P5.z = r.P6.z = r.P7.z = r.P8.z = r.Elevation;
        }
        // Has to follow the block above, which still needs the elevation of an old line for its
        // end points. Encode treats the same two types as resets and writes no linetype or
        // thickness for them.
        if (m == kTypeCodeOldLine || m == kTypeCodeFace) {
            r.Elevation = kDefaultReal;
            r.Thickness = kDefaultReal;
            r.LinetypeIndex = 0;
        }
    }
    // The viewport list has no normal entry, so without this the value of an earlier record would
    // remain.
    if (format < kPackedFormatFlatPoints || m == kTypeCodeViewport) {
        r.Normal[0] = kDefaultNormal.x;
        r.Normal[1] = kDefaultNormal.y;
        r.Normal[2] = kDefaultNormal.z;
    }
    // Fix-ups.
    if (m == kTypeCodeOldLine) r.TypeCode = r.TypeCode < 0 ? -kTypeCodeLine : kTypeCodeLine;
    // Undoes the encoder's detour: the height travelled as the elevation and goes back to P2.z.
    if (m == kTypeCodeVertex && IsThreeDVertex(r)) {
        r.P2.z = r.Elevation;
        r.Elevation = kDefaultReal;
    }
    if (IsTextType(m)) {
        // Takes apart what Encode folded into one byte: bits 1 and 2 are the flags, bits 3 to 7
        // are bits 8 to 12 of the style index, and bit 0 is its bit 13. A packed 10 with a style
        // byte of 44 gives flags 2 and index 256 + 44 = 300.
        const int packed = r.TextGenFlags;
        r.TextGenFlags = static_cast<std::int16_t>(packed & 0x06);
        r.TextStyleIndex = static_cast<std::int16_t>(r.TextStyleIndex | ((packed >> 3) & 0x1F) << 8 |
                                                     (packed & 0x01) << 13);
    }
    // A stream cannot name an object of this process.
    if (format < kPackedFormatMemory) r.OwnerId = kNullObjectId;
    return Stop::None;
}

// Decodes and reports a stop through the error routine → 0 or -1.
int Decode(const std::uint8_t* bytes, std::size_t length, int format, int codePage, std::uint8_t extFlags) {
    LegacyEntityRecord& r = EntityRecord();
    // Taken before the decode, which overwrites TypeCode from the type byte; the messages name the
    // type known up to then.
    const int type = Magnitude(r.TypeCode);
    switch (DecodeInto(r, bytes, length, format, codePage, extFlags)) {
        case Stop::None: return 0;
        case Stop::Handle: return CodecError(kPackedErrorHandle, type);
        case Stop::TextLength: return CodecError(kPackedErrorTextLength, type);
        case Stop::Short: break;
    }
    return CodecError(g_recovery ? kPackedErrorShort : kPackedErrorLength, type);
}

// A record that opens a sequence sets the context its sub-entities fall back to.
bool OpensContext(const LegacyEntityRecord& r) {
    // A block reference or polyline without sub-entities leaves the context as it was.
    const int m = Magnitude(r.TypeCode);
    return r.EntitiesFollow != 0 && (m == kTypeCodeBlockRef || m == kTypeCodePolyline);
}
void ContextTake(const LegacyEntityRecord& r) {
    // Runs after the opening record has gone through the codec and ahead of its first sub-entity.
    // A later opener replaces the values, and nothing here brings the earlier ones back.
    g_contextReals[kContextElevation] = r.Elevation;
    g_contextReals[kContextThickness] = r.Thickness;
    g_contextReals[kContextLinetypeScale] = r.LinetypeScale;
}

// ---- Encoder --------------------------------------------------------------------------------------------------

struct Out {
    // Appends to a vector that the caller owns. Byte and Word keep the low 8 or 16 bits, so -1
    // goes out as FF FF and Cursor::Word reads it back as -1.
    std::vector<std::uint8_t>& bytes;
    void Put(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Byte(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void Word(int v) {
        Byte(v & 0xFF);
        Byte((v >> 8) & 0xFF);
    }
    void Real(double v) {
        Put(&v, sizeof v);
    }
};

// Covers the two flags that follow from the record's own fields; the callers add
// kPackedExtFlagExtData, as extended data lie outside the encoded fields.
std::uint8_t RecordExtFlags(const LegacyEntityRecord& r) {
    return static_cast<std::uint8_t>((r.PaperSpace != 0 ? kPackedExtFlagPaperSpace : 0) |
                                     (r.Invisible != 0 ? kPackedExtFlagInvisible : 0));
}

// Encodes the record's header and fields in the format into out (cleared first): the long form when
// forceLong, else the plain one with a zero length; the caller writes the length. The presence word is
// written.
void Encode(const LegacyEntityRecord& source, int format, std::uint8_t extFlags, bool longForm,
            std::vector<std::uint8_t>& bytes) {
    // The packed text flags carry the high bits of the style index.
    LegacyEntityRecord r;
    // The byte copy lets the text flags be folded without touching the source. Its text pointers
    // are still the source's, and they are only read through here.
    std::memcpy(static_cast<void*>(&r), &source, sizeof r);
    const int m = Magnitude(r.TypeCode);
    if (IsTextType(m)) {
        // A style index of 300 is 256 + 44: the 44 stays in the index byte and the 1 moves to bit
        // 3, so with flags of 2 the packed byte is 10. Fourteen bits of index fit this way, up to
        // 16383.
        r.TextGenFlags = static_cast<std::int16_t>((source.TextGenFlags & 0x06) |
                                                   ((source.TextStyleIndex >> 8) & 0x1F) << 3 |
                                                   ((source.TextStyleIndex >> 13) & 0x01));
        r.TextStyleIndex = static_cast<std::int16_t>(source.TextStyleIndex & 0xFF);
    }
    const Entry* list = ListFor(m, format);
    const bool old = format < kPackedFormatFlatPoints;
    // For these types the decoder forces thickness and linetype to fixed values in the older
    // formats, so they are not written.
    const bool resets = old && (m == kTypeCodeOldLine || m == kTypeCodeFace);

    // The flag byte and what the elevation bit carries.
    std::uint8_t flags = 0;
    if (r.AuxFirst != 0 || r.AuxLast != 0) flags |= kPackedFlagAux;
    if (r.Color != 256) flags |= kPackedFlagColor;
    if (r.LinetypeIndex != kLinetypeIndexByLayer && !resets) flags |= kPackedFlagLinetype;
    bool flat = false;
    bool skipFirst = false;
    double elevation = r.Elevation;
    if (IsFlatType(m) && !old) {
        // Flat means that the z of each point the type uses equals the default: one point, two for
        // a line, four for a face. With nothing optional present, a flat line takes 8 header bytes
        // and 4 reals, 40 bytes, against 56 with heights.
        flat = r.P1.z == kDefaultReal && (m == kTypeCodePoint || r.P2.z == kDefaultReal) &&
               (m != kTypeCodeFace || (r.P3.z == kDefaultReal && r.P4.z == kDefaultReal));
        if (flat) flags |= kPackedFlagElevation;
    } else if (old && (m == kTypeCodeLine || m == kTypeCodeOldLine || m == kTypeCodePoint)) {
        // The record has room for one height in these formats, and P1 supplies it; the decoder
        // gives it to both ends of a line.
        elevation = r.P1.z;
        if (elevation != kDefaultReal) flags |= kPackedFlagElevation;
    } else if (m == kTypeCodeVertex && IsThreeDVertex(r)) {
        elevation = r.P2.z;
        if (!old) {
            // Set even for a default height, because skipFirst makes the decoder pass over the
            // elevation entry and rely on this real being there.
            flags |= kPackedFlagElevation;
            skipFirst = true;
        } else if (elevation != kDefaultReal) {
            flags |= kPackedFlagElevation;
        }
    } else if (!resets && !ListHas(list, fElevation) && r.Elevation != kDefaultReal) {
        // Sequence ends, and 2D vertices of the newer formats, do not get here: their elevation is
        // a list entry and is left to the walk below.
        flags |= kPackedFlagElevation;
    }
    if (!resets && !ListHas(list, fThickness) && r.Thickness != kDefaultReal) flags |= kPackedFlagThickness;
    // Counts the leading zero bytes. An all-zero handle reaches kPackedHandleMax and is left out,
    // and the decoder restores it as zeros.
    int handleStart = 0;
    while (handleStart < kPackedHandleMax && r.Handle[handleStart] == 0) ++handleStart;
    if (handleStart < kPackedHandleMax) flags |= kPackedFlagHandle;
    if (r.EntitiesFollow != 0) flags |= kPackedFlagFollow;

    bytes.clear();
    Out out{bytes};
    out.Byte((m & kPackedTypeMask) | (r.TypeCode < 0 ? kPackedTypeErased : 0));
    out.Byte(flags);
    out.Word(longForm ? kPackedLongFormBit : 0);
    out.Word(r.LayerIndex);
    out.Word(0);  // presence word, below
    if (longForm) out.Word(0);

    if (flags & kPackedFlagAux) {
        out.Word(r.AuxFirst);
        out.Word(r.AuxLast);
    }
    if (flags & kPackedFlagColor) out.Byte(r.Color);
    if (flags & kPackedFlagLinetype) {
        if (format >= kPackedFormatWideLinetype) {
            out.Word(r.LinetypeIndex);
        } else {
            out.Byte(r.LinetypeIndex == kLinetypeIndexByBlock ? kPackedLinetypeByteByBlock : r.LinetypeIndex & 0xFF);
        }
    }
    // A flat record has the flag set but no real behind it.
    if ((flags & kPackedFlagElevation) && !flat) out.Real(elevation);
    if (flags & kPackedFlagThickness) out.Real(r.Thickness);
    if (flags & kPackedFlagHandle) {
        out.Byte(kPackedHandleMax - handleStart);
        out.Put(r.Handle + handleStart, static_cast<std::size_t>(kPackedHandleMax - handleStart));
    }
    if (extFlags & kPackedExtFlagPaperSpace) out.Word(r.PaperSpace);

    std::uint32_t presence = skipFirst ? kPackedVertexSkipFirst : 0;
    int bit = 0;
    const bool skipZ = flat || m == kTypeCodeVertex || (old && m == kTypeCodeDimension);
    const Entry* entry = list;
    if (skipFirst && entry->kind != 0) ++entry;
    for (; entry->kind != 0; ++entry) {
        if (entry->presence == kNever) break;  // nothing after it travels
        const Slot s = SlotOf(r, entry->index);
        bool present = true;
        // A field is present when it differs from what the decoder would fill in for it. These
        // tests have to mirror the absent values in DecodeInto, or a field left out would come
        // back changed.
        switch (entry->kind) {
            case kPair:
                present = s.point->x != kDefaultReal || s.point->y != kDefaultReal;
                break;
            case kPoint:
                present = s.point->x != kDefaultReal || s.point->y != kDefaultReal ||
                          (!skipZ && s.point->z != kDefaultReal);
                break;
            case kNormal:
                present = s.reals[0] != kDefaultNormal.x || s.reals[1] != kDefaultNormal.y ||
                          s.reals[2] != kDefaultNormal.z;
                break;
            case kContext:
            case kContextB:
                // An exact comparison with the context in force now, so the decoder must hold the
                // same three reals when it reaches this record.
                present = *s.reals != g_contextReals[s.companion];
                break;
            case kShort:
                present = *s.word != 0;
                break;
            case kNegShort:
                present = *s.word != -1;
                break;
            case kByte:
            case kByteIndex:
                present = (*s.word & 0xFF) != 0;
                break;
            case kLong:  // an id: only the in-memory form keeps it
                present = *s.dword != 0 && format >= kPackedFormatMemory;
                break;
            case kText:
                present = *s.text != nullptr && (*s.text)[0] != '\0';
                break;
            default:
                present = *s.reals != AbsentReal(entry->kind);
                break;
        }
        // The bit advances for a kByBit entry even when the field is missing, as the decoder
        // shifts in either case. kAlways entries get no bit and are written even at their default.
        if (entry->presence != kAlways) {
            if (present) presence |= 1u << bit;
            ++bit;
            if (!present) continue;
        }
        switch (entry->kind) {
            case kPair:
                out.Real(present ? s.point->x : kDefaultReal);
                out.Real(present ? s.point->y : kDefaultReal);
                break;
            case kPoint:
                out.Real(s.point->x);
                out.Real(s.point->y);
                if (!skipZ) out.Real(s.point->z);
                break;
            case kNormal:
                out.Real(s.reals[0]);
                out.Real(s.reals[1]);
                out.Real(s.reals[2]);
                break;
            case kShort:
            case kNegShort:
                out.Word(*s.word);
                break;
            case kByte:
            case kByteIndex:
                out.Byte(*s.word & 0xFF);
                break;
            case kLong:
                out.Word(static_cast<int>(*s.dword & 0xFFFF));
                out.Word(static_cast<int>(*s.dword >> 16));
                break;
            case kText: {
                const char* text = *s.text != nullptr ? *s.text : kDefaultText;
                std::size_t n = std::strlen(text);
                if (n > 0x7FFF) n = 0x7FFF;  // the length word is signed 16-bit
                out.Word(static_cast<int>(n));
                out.Put(text, n);
                break;
            }
            // Also takes kContext and kContextB, which are plain single reals once they are
            // written.
            default:
                out.Real(*s.reals);
                break;
        }
    }
    // The presence bits are known only after the walk, so they are patched into the two bytes kept
    // free in the header. The fixed offsets hold because the vector was cleared first.
    bytes[6] = static_cast<std::uint8_t>(presence & 0xFF);
    bytes[7] = static_cast<std::uint8_t>(presence >> 8);
}

// Writes the length (plain or long form) into the encoded bytes.
void LengthSet(std::vector<std::uint8_t>& bytes, std::uint32_t length, bool longForm) {
    // Splits the length into its low 15 bits, stored beside the form bit, and the rest in bytes 8
    // and 9. For 40000 these are 7232 and 1, and EntityHeaderRead gets back 7232 + 1 * 32768. The
    // bytes must have been encoded in the same form, or fields would be overwritten.
    if (longForm) {
        const std::uint32_t value = (length & 0x7FFF) | kPackedLongFormBit;
        const std::uint32_t extension = length >> 15;
        bytes[2] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[3] = static_cast<std::uint8_t>(value >> 8);
        bytes[8] = static_cast<std::uint8_t>(extension & 0xFF);
        bytes[9] = static_cast<std::uint8_t>(extension >> 8);
    } else {
        bytes[2] = static_cast<std::uint8_t>(length & 0xFF);
        bytes[3] = static_cast<std::uint8_t>(length >> 8);
    }
}

// Encodes in the long form when the type or the total length asks for it; extra counts the bytes the
// stream adds to the record (extended flags and data, CRC) → whether the long form was taken.
bool EncodeSized(const LegacyEntityRecord& r, int format, std::uint8_t extFlags, std::size_t extra,
                 std::vector<std::uint8_t>& bytes) {
    // Object entities take the long form at any size. Others are encoded short first and, if the
    // total passes kPackedShortLengthMax, again from the start, as the longer header moves all the
    // fields. The length counts extra although those bytes are not in the vector yet.
    bool longForm = Magnitude(r.TypeCode) == kTypeCodeObjectEntity;
    Encode(r, format, extFlags, longForm, bytes);
    if (!longForm && bytes.size() + extra > kPackedShortLengthMax) {
        longForm = true;
        Encode(r, format, extFlags, longForm, bytes);
    }
    LengthSet(bytes, static_cast<std::uint32_t>(bytes.size() + extra), longForm);
    return longForm;
}

// ---- Streams --------------------------------------------------------------------------------------------------

// Bytes from the stream's position to its end, or -1.
long BytesLeft(PagedFile* stream) {
    // Goes to the end and comes back, so the position is kept. Callers hold a record's length
    // against the result before they reserve memory or skip a body; a long-form length can reach
    // 2147483647.
    const long here = StreamTell(stream);
    if (here < 0 || StreamSeek(stream, 0, 2) != 0) return -1;
    const long end = StreamTell(stream);
    StreamSeek(stream, here, 0);
    return end - here;
}

// The record's extended data from n bytes of the stream (read through the running CRC), parsed through a
// memory stream in the stream's code page → 0, or the parse's status (the list left empty).
int ExtDataFromStream(PagedFile* stream, std::size_t n, bool* shortRead) {
    // shortRead, which the caller sets to false beforehand, tells a stream that ended from data
    // that do not parse. The first ends the reading of the record; after the second the stream
    // still stands at the right place.
    std::vector<std::uint8_t> raw(n);
    if (n != 0 && StreamReadCrc(raw.data(), 1, n, stream) != n) {
        *shortRead = true;
        return -1;
    }
    PagedFile* items = StreamOpen(nullptr, "t");
    if (!items) return -1;
    items->codePage = stream->codePage;
    if (n != 0) StreamWrite(raw.data(), 1, n, items);
    StreamSeek(items, 0, 0);
    // The bytes are in the running CRC already: the parse must not fold them again.
    const Crc16Register kept = StreamReaderCrc();
    const int status = ExtDataRead(&EntityRecord().ExtData, items, static_cast<int>(n), 1);
    StreamReaderCrc() = kept;
    StreamClose(items);
    return status;
}

}  // namespace

// ---- Errors ---------------------------------------------------------------------------------------------------

int PackedCodecLastError() {
    // Reset at the start of EntityHeaderRead and EntityFieldsDecode, so a -1 from EntityHeaderRead
    // with 0 here means the stream was at its end.
    return g_lastError;
}
const char* PackedCodecMessage() {
    // Keeps the text of the last reported error until another replaces it, even after the error
    // code was reset.
    return g_message;
}
int PackedCodecRecoverySet(int on) {
    // The earlier setting is returned so that the caller can put it back. A recovery error already
    // raised is not affected by the switch.
    const int before = g_recovery;
    g_recovery = on ? 1 : 0;
    return before;
}
int PackedCodecRecoveryError() {
    return g_recoveryError;
}
int PackedCodecRecoveryErrorClear() {
    const int before = g_recoveryError;
    g_recoveryError = 0;
    return before;
}

// ---- Work buffer ----------------------------------------------------------------------------------------------

void PackBufferReserve(std::size_t n) {
    // end follows n even when the block is already big enough, so it marks the record's size and
    // not the capacity. When the block grows, its contents and the cursor's offset are carried
    // over, and pointers obtained earlier from PackBufferStart or PackBufferEnd go stale.
    const std::size_t capacity = n + kPackBufferSlack;
    if (capacity > g_buffer.capacity) {
        auto* block = static_cast<std::uint8_t*>(MemAllocZeroed(capacity));
        const std::size_t cursor = g_buffer.start ? static_cast<std::size_t>(g_buffer.cursor - g_buffer.start) : 0;
        if (g_buffer.start) {
            std::memcpy(block, g_buffer.start, g_buffer.capacity);
            MemFree(g_buffer.start);
        }
        g_buffer.start = block;
        g_buffer.cursor = block + cursor;
        g_buffer.capacity = capacity;
    }
    g_buffer.end = g_buffer.start + n;
}
const std::uint8_t* PackBufferStart() {
    // Null until the first PackBufferReserve.
    return g_buffer.start;
}
const std::uint8_t* PackBufferEnd() {
    return g_buffer.end;
}

// ---- Context reals --------------------------------------------------------------------------------------------

void ContextRealsSave(double out[3]) {
    std::memcpy(out, g_contextReals, sizeof g_contextReals);
}
void ContextRealsRestore(const double in[3]) {
    std::memcpy(g_contextReals, in, sizeof g_contextReals);
}

// ---- The packed entity ----------------------------------------------------------------------------------------

std::uint8_t* PackedEntityBytes(PackedEntity* node) {
    // The packed bytes lie directly behind the node in the same allocation, so copying the struct
    // alone would lose them, and one MemFree releases both.
    return reinterpret_cast<std::uint8_t*>(node + 1);
}

// Packs the current record into a new node, which the caller hands on to EntityRecordUnpack or
// PackedEntityFree. The record keeps its fields, but its extended data pass to the node and its
// own list is initialised anew, so the two do not share them.
PackedEntity* EntityRecordPack() {
    LegacyEntityRecord& r = EntityRecord();
    const int m = Magnitude(r.TypeCode);
    const std::uint8_t extFlags =
        static_cast<std::uint8_t>(RecordExtFlags(r) | (g_extFlags & kPackedExtFlagExtData));
    // The special type and codes outside the range have no fields to encode; their node holds a
    // bare header with just the type byte filled in.
    if (m >= 1 && m <= kTypeCodeObjectEntity && m != kTypeCodeSpecial) {
        EncodeSized(r, kPackedFormatMemory, extFlags, 0, g_scratch);
    } else {
        if (!g_buffer.start) PackBufferReserve(kPackedHeaderSize);
        g_scratch.assign(kPackedHeaderSize, 0);
        g_scratch[0] = static_cast<std::uint8_t>((m & kPackedTypeMask) | (r.TypeCode < 0 ? kPackedTypeErased : 0));
    }
    const std::size_t n = g_scratch.size();
    auto* node = static_cast<PackedEntity*>(MemAllocZeroed(sizeof(PackedEntity) + n));
    std::memcpy(PackedEntityBytes(node), g_scratch.data(), n);
    node->PackedLength = static_cast<std::uint32_t>(n);
    node->StreamLength = static_cast<std::uint16_t>(g_streamLength & 0xFFFF);
    node->ExtFlags = extFlags;
    // The encoder left out values equal to these reals, so they travel with the bytes; by the time
    // of unpacking, the global ones may belong to another sequence.
    ContextRealsSave(node->ContextReals);
    node->ExtData = r.ExtData;
    ExtDataListInit(&r.ExtData);
    return node;
}

// Consumes the node: it is freed at the end and the caller's pointer must not be used again.
// Extended data still in the record are released first, then the node's take their place.
void EntityRecordUnpack(PackedEntity* node) {
    LegacyEntityRecord& r = EntityRecord();
    ObjectPairRelease(&r.ExtData);
    r.ExtData = node->ExtData;
    node->ExtData = ExtDataList{};
    // Has to come before Decode, which fills absent context fields from these reals.
    ContextRealsRestore(node->ContextReals);
    g_extFlags = node->ExtFlags;
    g_streamLength = node->StreamLength;
    const std::uint8_t* bytes = PackedEntityBytes(node);
    const int m = bytes[0] & kPackedTypeMask;
    // Set here as well as in DecodeInto, for nodes that hold a bare header and are not decoded.
    r.TypeCode = static_cast<EntityTypeCode>((bytes[0] & kPackedTypeErased) ? -m : m);
    r.EntitiesFollow = (bytes[1] & kPackedFlagFollow) ? 1 : 0;
    if (m >= 1 && m <= kTypeCodeObjectEntity && m != kTypeCodeSpecial) {
        // Our own bytes: they always decode.
        Decode(bytes, node->PackedLength, kPackedFormatMemory, FilerCurrentCodePage(), node->ExtFlags);
    }
    MemFree(node);
}

// For a node dropped without being unpacked; null is allowed.
void PackedEntityFree(PackedEntity* node) {
    if (!node) return;
    ObjectPairRelease(&node->ExtData);
    MemFree(node);
}

// ---- Streams --------------------------------------------------------------------------------------------------

int EntityHeaderRead(PagedFile* stream) {
    // Reads one record into the work buffer as header plus fields; the extended flags and data go
    // to g_extFlags and the record's list instead. Returns 0 with the stream at the next record,
    // or -1 at the end of the stream or on an error.
    g_lastError = 0;
    LegacyEntityRecord& r = EntityRecord();
    const int format = stream->formatVersion;
    const bool crcFollows = format >= kPackedFormatCrc;
    // Outside recovery mode the check value is compared only when the drawing options ask for it,
    // but its bytes are read in either case, as they are part of the record.
    const bool checking =
        crcFollows && (g_recovery || (DrawingFileOptions() & kDrawingFileOptionCheckCrc) != 0);
    if (checking) Crc16Reset();
    const long start = StreamTell(stream);

    std::uint8_t head[kPackedLongHeaderSize] = {};
    const std::size_t got = StreamReadCrc(head, 1, kPackedHeaderSize, stream);
    if (got == 0) return -1;  // the stream's end
    // Tested after the read, so that the end of the stream is still told apart from an error
    // raised earlier.
    if (g_recovery && g_recoveryError) {
        g_lastError = g_recoveryCode;
        return -1;
    }
    if (got < kPackedHeaderSize) return CodecError(kPackedErrorLength, head[0] & kPackedTypeMask);

    const int m = head[0] & kPackedTypeMask;
    r.TypeCode = static_cast<EntityTypeCode>(m);
    r.EntitiesFollow = (head[1] & kPackedFlagFollow) ? 1 : 0;
    if (!TypeAccepted(m)) return CodecError(kPackedErrorType, m);
    if (head[0] & kPackedTypeErased) r.TypeCode = static_cast<EntityTypeCode>(-m);
    const std::uint16_t word = Get16(head + 2);
    const bool longForm = (word & kPackedLongFormBit) != 0;
    std::size_t header = kPackedHeaderSize;
    std::uint32_t length = word;
    if (longForm) {
        if (StreamReadCrc(head + kPackedHeaderSize, 1, 2, stream) != 2) return CodecError(kPackedErrorLength, m);
        header = kPackedLongHeaderSize;
        length = (word & 0x7FFFu) + static_cast<std::uint32_t>(Get16(head + kPackedHeaderSize)) * 0x8000u;
    }
    // For the special type these bytes belong to SpecialSkip, so there is no layer index to take.
    if (m != kTypeCodeSpecial) r.LayerIndex = static_cast<std::int16_t>(Get16(head + 4));
    ObjectPairRelease(&r.ExtData);
    r.ExtData.Flags = kExtDataListNoData;
    g_extFlags = 0;
    const std::size_t crcSize = crcFollows ? kPackedCrcSize : 0;

    int pending = 0;  // an error found after the record was read whole
    if (m == kTypeCodeSpecial) {
        // Only the header is kept; the record's body is skipped.
        PackBufferReserve(header);
        std::memcpy(g_buffer.start, head, header);
        if (length < header + crcSize) return CodecError(kPackedErrorLength, m);
    } else {
        if (head[1] & kPackedFlagExtFlags) {
            if (length < header + 1 || StreamReadCrc(&g_extFlags, 1, 1, stream) != 1)
                return CodecError(kPackedErrorLength, m);
            // length is counted down as the extended part is taken out. With 60 bytes in all and
            // 10 of extended data, 60 - 1 - 12 leaves 47; less 8 for the header and 2 for the
            // check value, rest is 37. The value is unsigned, so each subtraction needs the test
            // ahead of it.
            length -= 1;
            if (g_extFlags & kPackedExtFlagExtData) {
                std::uint8_t sizeBytes[2];
                if (length < header + 2 || StreamReadCrc(sizeBytes, 1, 2, stream) != 2)
                    return CodecError(kPackedErrorLength, m);
                const std::size_t n = Get16(sizeBytes);
                if (length < header + 2 + n + crcSize) return CodecError(kPackedErrorLength, m);
                bool shortRead = false;
                if (ExtDataFromStream(stream, n, &shortRead) != 0) {
                    if (shortRead) return CodecError(kPackedErrorLength, m);
                    // The data were read in full, so the stream is still in step. The error is
                    // held back until the fields are in the buffer and the next record can be
                    // reached.
                    pending = kPackedErrorExtData;
                }
                length -= static_cast<std::uint32_t>(n + 2);
            }
        }
        if (length < header + crcSize) return CodecError(kPackedErrorLength, m);
        const std::size_t rest = length - header - crcSize;
        const long left = BytesLeft(stream);
        // Tested before PackBufferReserve, so that a damaged length does not ask for a huge block.
        if (left < 0 || static_cast<std::size_t>(left) < rest + crcSize) return CodecError(kPackedErrorLength, m);
        PackBufferReserve(header + rest);
        std::memcpy(g_buffer.start, head, header);
        if (rest != 0 && StreamReadCrc(g_buffer.start + header, 1, rest, stream) != rest)
            return CodecError(kPackedErrorLength, m);
        g_buffer.cursor = g_buffer.start;
    }
    if (crcFollows) {
        // Taken before the stored value is read, and that value comes in through plain StreamRead,
        // so it is not folded into the sum it is compared with.
        const std::uint16_t running = Crc16Value(StreamReaderCrc());
        std::uint8_t stored[2];
        if (StreamRead(stored, 1, 2, stream) != 2) return CodecError(kPackedErrorLength, m);
        if (checking && Get16(stored) != running) {
            // In recovery mode the message gives the record's position in the stream, otherwise
            // its type.
            if (g_recovery) return CodecError(kPackedErrorCrcAt, start);
            return CodecError(kPackedErrorCrc, m);
        }
    }
    g_format = format;
    g_codePage = stream->codePage;
    g_streamLength = length;
    if (m == kTypeCodeSpecial) {
        // Whatever the length counts beyond header and check value is skipped. EntityRecordWrite
        // gives this type a length of just those two, so for its records the skip is 0.
        const std::size_t skip = length - header - crcSize;
        const long left = BytesLeft(stream);
        if (left < 0 || static_cast<std::size_t>(left) < skip) return CodecError(kPackedErrorLength, m);
        StreamSeek(stream, static_cast<long>(skip), 1);
    }
    if (pending != 0) return CodecError(pending, m);
    return 0;
}

int EntityFieldsDecode() {
    // Works on what the last EntityHeaderRead left and does not touch the stream. An opening
    // record with sub-entities has to be decoded before them, as the context reals they fall back
    // to are set here.
    g_lastError = 0;
    if (!g_buffer.start) return CodecError(kPackedErrorLength, 0);
    const std::size_t length = static_cast<std::size_t>(g_buffer.end - g_buffer.start);
    if (Decode(g_buffer.start, length, g_format, g_codePage, g_extFlags) != 0) return -1;
    LegacyEntityRecord& r = EntityRecord();
    if (OpensContext(r)) ContextTake(r);
    return 0;
}

// Assembles the whole record in memory and writes it in one call, since the length and the check
// value depend on the finished bytes. A failure returns -1 without going through CodecError, so it
// leaves the last error code and message unchanged.
int EntityRecordWrite(PagedFile* stream) {
    LegacyEntityRecord& r = EntityRecord();
    const int format = stream->formatVersion;
    const int m = Magnitude(r.TypeCode);
    const std::size_t crcSize = format >= kPackedFormatCrc ? kPackedCrcSize : 0;
    std::vector<std::uint8_t> record;
    if (m == kTypeCodeSpecial) {
        Out out{record};
        out.Byte(m | (r.TypeCode < 0 ? kPackedTypeErased : 0));
        out.Byte(r.EntitiesFollow ? kPackedFlagFollow : 0);
        out.Word(static_cast<int>(kPackedHeaderSize + crcSize));
        out.Word(static_cast<int>(r.SpecialSkip & 0xFFFF));
        out.Word(static_cast<int>(r.SpecialSkip >> 16));
    } else {
        // The extended data as the legacy writer gives them: the 16-bit size, then the items.
        std::vector<std::uint8_t> extData;
        const bool hasItems = (r.ExtData.ListObject != nullptr || r.ExtData.SourceId != kNullObjectId) &&
                              ExtDataRemaining(&r.ExtData) > 0;
        if (hasItems) {
            // The items go to a memory stream first, because their size enters the record's length
            // and the choice of header form.
            PagedFile* items = StreamOpen(nullptr, "t");
            if (!items) return -1;
            ExtDataWrite(&r.ExtData, items);
            const long size = StreamTell(items);
            extData.resize(static_cast<std::size_t>(size));
            StreamSeek(items, 0, 0);
            if (size > 0) StreamRead(extData.data(), 1, extData.size(), items);
            StreamClose(items);
        }
        std::uint8_t extFlags = RecordExtFlags(r);
        if (hasItems) extFlags |= kPackedExtFlagExtData;
        // One byte for the flags plus the data, if any. With paper space alone this is 1; the
        // PaperSpace word itself is among the fields and already counted there.
        const std::size_t extBytes = extFlags != 0 ? 1 + extData.size() : 0;
        std::vector<std::uint8_t> fields;
        const bool longForm = EncodeSized(r, format, extFlags, extBytes + crcSize, fields);
        const std::size_t header = longForm ? kPackedLongHeaderSize : kPackedHeaderSize;
        // Set after the encoding, because Encode leaves this bit alone; the in-memory form keeps
        // the flags in the node and has no use for it.
        if (extFlags != 0) fields[1] |= kPackedFlagExtFlags;
        // The extended part belongs between header and fields, where EntityHeaderRead looks for
        // it, so the encoded bytes are split at the end of the header.
        record.assign(fields.begin(), fields.begin() + static_cast<long>(header));
        if (extFlags != 0) {
            record.push_back(extFlags);
            record.insert(record.end(), extData.begin(), extData.end());
        }
        record.insert(record.end(), fields.begin() + static_cast<long>(header), fields.end());
    }
    if (crcSize != 0) {
        // A register of its own, so writing does not disturb the reader's running value. It covers
        // the record from the type byte to the last field.
        Crc16Register crc{};
        Crc16Seed(&crc);
        Crc16UpdateState(&crc, record.data(), record.size());
        const std::uint16_t value = Crc16Value(crc);
        record.push_back(static_cast<std::uint8_t>(value & 0xFF));
        record.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    if (StreamWrite(record.data(), 1, record.size(), stream) != record.size()) return -1;
    // Comes last, so a failed write leaves the context alone and the sub-entities written next are
    // compared with the values of this record.
    if (OpensContext(r)) ContextTake(r);
    return 0;
}

}  // namespace drafter
