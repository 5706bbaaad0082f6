/*
 * Drives the packed entity codec in both its forms, nodes in memory and records in a stream, and
 * checks that what is decoded equals what was encoded. Data passes through one shared current
 * record, EntityRecord(): a sample fills it, Fields turns it into text, a pack or write encodes
 * it, and after a clean the decoded record is compared as text. The context reals and the drawing
 * file options are shared state too; the fixture saves them, puts them back and turns recovery
 * mode off. Edge cases and damaged records are built byte by byte with Builder.
 */
#include "editing/packed_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "editing/current_entity.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "tests/editing/ext_data_list_world.h"
#include "tests/editing/record_clean.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using namespace ext_data_list_world;
using Bytes = std::vector<std::uint8_t>;

// ---- Records -------------------------------------------------------------------------------------------------

void Text(char** field, const char* text) {
    StrDupInto(text, field);
}

// Every field as text (a null text reads as the empty one), for comparing whole records.
std::string Fields(const LegacyEntityRecord& r) {
    // The extended data list is not part of this text, so tests that care about it compare ReadAll
    // as well. A record field that is not listed here goes unnoticed by the whole-record
    // comparisons.
    std::ostringstream out;
    // Seventeen significant digits tell two different finite doubles apart, so equal text means
    // equal reals.
    out.precision(17);
    auto point = [&](const char* name, const Point3& p) { out << name << "=" << p.x << "," << p.y << "," << p.z << " "; };
#define F(name) out << #name "=" << r.name << " "
#define P(name) point(#name, r.name)
#define T(name) out << #name "=" << (r.name ? r.name : "") << " "
    F(TypeCode); F(LayerIndex); F(Color); F(LinetypeIndex); F(EntitiesFollow); F(AuxFirst); F(AuxLast);
    F(PaperSpace); F(Invisible); F(Elevation); F(Thickness); F(LinetypeScale);
    out << "Handle=";
    // Widened to int, or the stream would write the byte as a character.
    for (std::uint8_t b : r.Handle) out << int{b} << ".";
    out << " ";
    P(P1); P(P2); P(P3); P(P4); P(P5); P(P6); P(P7); P(P8); P(Center); P(TextPoint); P(AlignPoint);
    P(BlockBase); P(ArcPoint); P(TextMidpoint);
    F(Radius); F(SpanWidth); F(SpanHeight); F(TextHeight); F(LeaderLength); F(DefaultStartWidth);
    F(DefaultEndWidth); F(Rotation); F(StartAngle); F(EndAngle); F(InsertRotation); F(TangentDirection);
    F(DimRotation); F(Columns); F(Rows); F(BlockIndex); F(MeshCountM); F(MeshCountN); F(SmoothCountM);
    F(SmoothCountN); F(CurveKind); F(FaceVertex[0]); F(FaceVertex[1]); F(FaceVertex[2]); F(FaceVertex[3]);
    F(ViewportIndex); T(TextString); T(PromptString); T(TagString); T(DimensionText); T(BlockExtraText);
    T(BlockName); F(Scale[0]); F(Scale[1]); F(Scale[2]); F(TextGenFlags); F(AttributeFlags);
    F(PolylineFlags); F(VertexFlags); F(ShapeNumber); F(ShapeStyleIndex); F(HorizontalAlign);
    F(VerticalAlign); F(TextStyleIndex); F(FieldLength); F(DimensionFlags); F(WidthFactor); F(ObliqueAngle);
    F(DimObliqueAngle); F(DimTextRotation); F(SpecialSkip); F(OwnerId); F(VertexStartWidth);
    F(VertexEndWidth); F(Bulge); F(Normal[0]); F(Normal[1]); F(Normal[2]); F(DimHorizontalDir);
    F(PointXAxisAngle); F(DimStyleIndex);
#undef F
#undef P
#undef T
    return out.str();
}

// One sample of each type, as the bridge fills the record; minFormat: the first stream format that
// carries every field of it.
struct Sample {
    const char* name;
    int minFormat;
    // Runs on a cleaned record, so a field the sample leaves out is expected to come back with the
    // value RecordClean gave it.
    void (*fill)(LegacyEntityRecord& r);
};

// The fields that text, attribute definition and attribute have in common; the callers add the
// type code and what is particular to their type.
void TextFields(LegacyEntityRecord& r) {
    r.TextPoint = {1, 2, 0};
    r.AlignPoint = {3, 2, 0};
    r.Elevation = 4;
    r.TextHeight = 2.5;
    r.Rotation = 0.25;
    r.WidthFactor = 0.8;
    r.ObliqueAngle = 0.1;
    Text(&r.TextString, "hello");
    r.TextStyleIndex = 0x2105;  // high bits travel in the generation flags
    r.TextGenFlags = 6;
    r.HorizontalAlign = 1;
    r.VerticalAlign = 2;
}

// Later tests pick samples by position: 4 is the circle in paper space, 6 the text, 13 the
// attribute definition, 16 the polyline and 17 its vertex. A new sample belongs at the end, since
// one inserted earlier would silently change what those tests run on.
const Sample kSamples[] = {
    {"line", 12, [](LegacyEntityRecord& r) {
         // Format 11 cannot carry this line: there both ends take their z from the one elevation,
         // while these are at 3 and 6, and its normal reads back as world z. Hence the minimum of
         // 12.
         r.TypeCode = 1, r.P1 = {1, 2, 3}, r.P2 = {4, 5, 6}, r.Thickness = 2, r.Normal[1] = 0.6, r.Normal[2] = 0.8;
         r.Color = 3, r.LinetypeIndex = 5, r.LayerIndex = 4;
         // Three significant bytes at the end of the eight; the stream form is a count, here 3,
         // followed by that many trailing bytes.
         r.Handle[5] = 0xAB, r.Handle[6] = 0xCD, r.Handle[7] = 0xEF;
     }},
    {"flat line", 11, [](LegacyEntityRecord& r) { r.TypeCode = 1, r.P1 = {1, 2, 0}, r.P2 = {3, 4, 0}, r.Color = 0; }},
    {"erased line", 11, [](LegacyEntityRecord& r) { r.TypeCode = -1, r.P1 = {1, 2, 0}, r.P2 = {3, 4, 0}; }},
    {"point", 12, [](LegacyEntityRecord& r) {
         r.TypeCode = 2, r.P1 = {1, 2, 3}, r.PointXAxisAngle = 0.5, r.LinetypeScale = 0.5;
     }},
    {"circle in paper space", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 3, r.Center = {1, 2, 0}, r.Elevation = 3, r.Radius = 4, r.Thickness = 1;
         r.PaperSpace = 1, r.Invisible = 1, r.AuxFirst = 2, r.AuxLast = 9;
     }},
    {"shape", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 4, r.TextPoint = {1, 2, 0}, r.Elevation = 1, r.TextHeight = 3, r.Rotation = 0.5;
         r.WidthFactor = 0.5, r.ObliqueAngle = 0.2, r.ShapeNumber = 7, r.ShapeStyleIndex = 2;
     }},
    {"text", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 7;
         TextFields(r);
     }},
    {"arc", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 8, r.Center = {-1, 2, 0}, r.Radius = 4, r.StartAngle = 0.5, r.EndAngle = 2;
     }},
    {"trace", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 9, r.P1 = {0, 0, 0}, r.P2 = {1, 0, 0}, r.P3 = {0, 1, 0}, r.P4 = {1, 1, 0}, r.Elevation = 1;
     }},
    {"solid", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 11, r.P1 = {0, 5, 0}, r.P2 = {1, 0, 0}, r.P3 = {0, 1, 0}, r.P4 = {1, 1, 0};
     }},
    {"block begin", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 12, r.BlockBase = {1, 2, 0}, r.Elevation = 2;
         Text(&r.BlockName, "DOOR");
         Text(&r.BlockExtraText, "a door");
     }},
    {"block end", 11, [](LegacyEntityRecord& r) { r.TypeCode = 13; }},
    {"block reference array", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 14, r.P1 = {1, 2, 0}, r.Elevation = 1, r.BlockIndex = 3, r.Scale[0] = 2, r.Scale[1] = 3;
         r.Scale[2] = 4, r.InsertRotation = 0.3, r.Columns = 2, r.Rows = 3, r.SpanWidth = 5, r.SpanHeight = 6;
         r.EntitiesFollow = 1;
     }},
    {"attribute definition", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 15;
         TextFields(r);
         Text(&r.PromptString, "Number?");
         Text(&r.TagString, "NUMBER");
         r.FieldLength = 12, r.AttributeFlags = 5;
     }},
    {"attribute", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 16;
         TextFields(r);
         Text(&r.TagString, "NUMBER");
         r.FieldLength = 3, r.AttributeFlags = 2;
     }},
    {"sequence end", 11, [](LegacyEntityRecord& r) {
         // The owner comes back only from a node in memory; for a stream format Expected replaces
         // 1234 with kNullObjectId.
         r.TypeCode = 17, r.Elevation = 7, r.Thickness = 0.5, r.OwnerId = 1234;
     }},
    {"polyline", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 19, r.PolylineFlags = 1, r.CurveKind = 5, r.DefaultStartWidth = 0.5, r.DefaultEndWidth = 1;
         r.MeshCountM = 3, r.MeshCountN = 4, r.SmoothCountM = 6, r.SmoothCountN = 8, r.EntitiesFollow = 1;
         r.Elevation = 2, r.Thickness = 1;
     }},
    {"polyline vertex", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 20, r.P2 = {1, 2, 0}, r.Elevation = 3, r.Thickness = 1, r.VertexFlags = 1;
         r.VertexStartWidth = 0.5, r.VertexEndWidth = 0.25, r.Bulge = 0.4, r.TangentDirection = 1.5;
     }},
    {"3-D vertex", 11, [](LegacyEntityRecord& r) { r.TypeCode = 20, r.P2 = {1, 2, 3}, r.VertexFlags = 0x20; }},
    {"3-D vertex at z 0", 11, [](LegacyEntityRecord& r) { r.TypeCode = 20, r.P2 = {1, 2, 0}, r.VertexFlags = 0x40; }},
    {"face record", 12, [](LegacyEntityRecord& r) {
         // The negative index checks that the sign of a face vertex survives the trip.
         r.TypeCode = 20, r.VertexFlags = 0x80, r.FaceVertex[0] = 1, r.FaceVertex[1] = 2, r.FaceVertex[2] = -3;
         r.FaceVertex[3] = 4;
     }},
    {"face", 16, [](LegacyEntityRecord& r) {
         // A linetype index of 300 does not fit the single byte used up to format 15. Format 16
         // stores 16 bits, which sets the minimum for this sample.
         r.TypeCode = 22, r.P1 = {0, 0, 1}, r.P2 = {1, 0, 2}, r.P3 = {1, 1, 3}, r.P4 = {0, 1, 4}, r.CurveKind = 5;
         r.LinetypeIndex = 300;
     }},
    {"dimension", 12, [](LegacyEntityRecord& r) {
         // Needs format 12, because format 11 gives the definition points the elevation as their
         // z: with an elevation of 1, P6 would come back with z 1 and not 2. The normal along x
         // would be lost there as well.
         r.TypeCode = 23, r.P1 = {1, 2, 0}, r.TextMidpoint = {3, 4, 0}, r.DimensionFlags = 0x21, r.BlockIndex = 2;
         r.DimStyleIndex = 1, r.P5 = {1, 1, 1}, r.P6 = {2, 2, 2}, r.P7 = {3, 3, 3}, r.P8 = {4, 4, 4};
         r.ArcPoint = {5, 5, 5}, r.LeaderLength = 2, r.DimRotation = 0.5, r.DimObliqueAngle = 0.25;
         r.DimTextRotation = 0.125, r.DimHorizontalDir = 1, r.Scale[0] = 2, r.InsertRotation = 0.75;
         // A cleaned record has its normal at world z, so z has to be cleared along with setting x
         // to get the x axis.
         r.Normal[0] = 1, r.Normal[2] = 0, r.Elevation = 1;
         Text(&r.DimensionText, "<> mm");
     }},
    {"viewport", 11, [](LegacyEntityRecord& r) {
         r.TypeCode = 24, r.Center = {1, 2, 3}, r.SpanWidth = 10, r.SpanHeight = 5, r.ViewportIndex = 2;
     }},
    {"object entity", 11, [](LegacyEntityRecord& r) {
         // Type 26 uses the long length form even when it is short. Its by-block linetype is the
         // byte 255 in format 15 and a 16-bit value from format 16, so this sample crosses both
         // encodings.
         r.TypeCode = 26, r.TextPoint = {1, 2, 0}, r.Rotation = 0.5, r.TextStyleIndex = 3, r.Handle[7] = 0x42;
         r.LinetypeIndex = kLinetypeIndexByBlock;
     }},
};

// ---- Fixture -------------------------------------------------------------------------------------------------

class PackedCodecWorld : public ExtDataListWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExtDataListWorld::SetUp());
        optionsBefore_ = DrawingFileOptions();
        ContextRealsSave(contextBefore_);
        ContextRealsRestore(kContext);
        // The record is shared between tests, so a list that an earlier one left in it is released
        // before the record is cleaned.
        ObjectPairRelease(&EntityRecord().ExtData);
        RecordClean(EntityRecord());
    }
    void TearDown() override {
        // Recovery mode and a pending recovery error outlive a test; a pending error would make
        // the next header read answer -1.
        PackedCodecRecoverySet(0);
        PackedCodecRecoveryErrorClear();
        DrawingFileOptionsSet(optionsBefore_);
        ContextRealsRestore(contextBefore_);
        LegacyEntityRecord& r = EntityRecord();
        ObjectPairRelease(&r.ExtData);
        RecordClean(r);
        ExtDataListWorld::TearDown();
    }

    // A record filled by the sample on a clean one.
    static void Fill(const Sample& sample) {
        RecordClean(EntityRecord());
        sample.fill(EntityRecord());
    }
    // What reading the sample back gives: an older line becomes a line; a stream names no owner.
    static std::string Expected(const Sample& sample, int format) {
        // The record is left filled on purpose: callers pack or write it right after this call
        // without filling it again.
        Fill(sample);
        LegacyEntityRecord& r = EntityRecord();
        if (format < kPackedFormatMemory) r.OwnerId = kNullObjectId;
        return Fields(r);
    }
    // The current record as one stream record of the format.
    static Bytes Written(int format) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        // The version has to be on the stream before the write, which takes the record layout from
        // it.
        stream->formatVersion = static_cast<std::uint8_t>(format);
        EXPECT_EQ(0, EntityRecordWrite(stream));
        // Writing began at position 0, so the position now is the size of the record.
        Bytes bytes(static_cast<std::size_t>(StreamTell(stream)));
        StreamSeek(stream, 0, 0);
        StreamRead(bytes.data(), 1, bytes.size(), stream);
        StreamClose(stream);
        return bytes;
    }
    // A stream of the format holding the bytes, at its start.
    static PagedFile* StreamOf(const Bytes& bytes, int format) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        stream->formatVersion = static_cast<std::uint8_t>(format);
        // The truncation test asks for a stream of no bytes; an empty vector may have a null data
        // pointer, so the write is skipped.
        if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream);
        StreamSeek(stream, 0, 0);
        return stream;
    }
    // Header and fields of the next record → 0 or -1.
    static int ReadOne(PagedFile* stream) {
        // The header read brings the whole record into the work buffer, which is why the decode
        // takes no stream and still works after the stream is closed. After a failed header read
        // there is no record to decode.
        if (EntityHeaderRead(stream) != 0) return -1;
        return EntityFieldsDecode();
    }

    // Elevation, thickness and linetype scale, in that order. The three differ from one another
    // and from the values the tests switch to, so a swapped or stale value shows up in the
    // comparisons.
    static constexpr double kContext[3] = {0.5, 0.25, 2.0};
    std::uint32_t optionsBefore_ = 0;
    double contextBefore_[3] = {};
};

// A packed record built byte by byte.
struct Builder {
    Bytes bytes;
    Builder& Byte(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Builder& Word(int v) {
        // Low byte first. Negative values come out in two's complement, so -2 becomes FE FF.
        return Byte(v & 0xFF).Byte((v >> 8) & 0xFF);
    }
    Builder& Real(double v) {
        std::uint8_t b[8];
        std::memcpy(b, &v, 8);
        bytes.insert(bytes.end(), b, b + 8);
        return *this;
    }
    // The length word set to the size, and the CRC appended from format 14.
    Bytes Done(int format) {
        // Works on a copy, leaving the builder as it was. The bytes have to begin with those of
        // Header, because the length is stored at offsets 2 and 3.
        Bytes out = bytes;
        // The length counts the check value too: a bare header of eight bytes gives 10 from format
        // 14 on and 8 before it.
        const std::size_t length = out.size() + (format >= kPackedFormatCrc ? 2 : 0);
        out[2] = static_cast<std::uint8_t>(length & 0xFF);
        out[3] = static_cast<std::uint8_t>(length >> 8);
        if (format >= kPackedFormatCrc) {
            Crc16Register crc{};
            Crc16Seed(&crc);
            // Taken once the length is in place, since the check value covers the header as well
            // as the body; it is then stored low byte first.
            Crc16UpdateState(&crc, out.data(), out.size());
            out.push_back(static_cast<std::uint8_t>(Crc16Value(crc) & 0xFF));
            out.push_back(static_cast<std::uint8_t>(Crc16Value(crc) >> 8));
        }
        return out;
    }
};
// The eight bytes that open a record: type, flags, a length of 0 that Done fills in, layer and
// presence bits. The high bit of the type marks an erased entity. Flags announce optional values
// ahead of the body; in the cases below 0x02 brings a linetype, 0x04 an elevation and 0x20 a
// handle.
Builder Header(int type, int flags, int layer, int presence) {
    Builder b;
    b.Byte(type).Byte(flags).Word(0).Word(layer).Word(presence);
    return b;
}

// ---- Pack and unpack -----------------------------------------------------------------------------------------

TEST_F(PackedCodecWorld, PackAndUnpackRestoreEveryType) {
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        const std::string expected = Expected(sample, kPackedFormatMemory);
        LegacyEntityRecord& r = EntityRecord();
        Build(&list_, {Index(1, ownIndex_), Short(7)});
        ObjectPairRelease(&r.ExtData);
        // The record takes the list over and list_ is emptied, so the list has one holder. The
        // store pointer kept below then shows whether packing moved the list or copied it.
        r.ExtData = list_;
        list_ = ExtDataList{};
        ExtDataStore* const store = static_cast<ExtDataStore*>(r.ExtData.ListObject);

        PackedEntity* node = EntityRecordPack();
        ASSERT_NE(nullptr, node);
        // The list moved into the node; the record holds a new, empty one.
        EXPECT_EQ(store, node->ExtData.ListObject);
        EXPECT_NE(nullptr, r.ExtData.ListObject);
        EXPECT_NE(store, r.ExtData.ListObject);
        EXPECT_EQ(0, ExtDataRemaining(&r.ExtData));
        EXPECT_EQ((r.PaperSpace ? kPackedExtFlagPaperSpace : 0) | (r.Invisible ? kPackedExtFlagInvisible : 0),
                  node->ExtFlags);
        // Context and record are both spoiled before unpacking, including a type code of another
        // entity, so nothing left over from packing can pass for a restored value.
        const double other[3] = {9, 9, 9};
        ContextRealsRestore(other);
        RecordClean(r);
        r.TypeCode = 3;

        // The node is not freed afterwards; PackedEntityFree is for a node that is not unpacked.
        EntityRecordUnpack(node);
        EXPECT_EQ(expected, Fields(r));
        EXPECT_EQ(store, r.ExtData.ListObject);
        EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "70:7"}), ReadAll(&r.ExtData));
        double context[3];
        ContextRealsSave(context);
        EXPECT_EQ(0, std::memcmp(kContext, context, sizeof context));
    }
}

TEST_F(PackedCodecWorld, PackedBytesCarryTheTypeByteAndTheLongFormOfObjectEntities) {
    // The type byte is the absolute type code with 0x80 added for an erased entity: -26 gives 0x80
    // | 0x1A = 0x9A and -40 gives 0x80 | 0x28 = 0xA8. Codes without a sample, such as 0 and -40,
    // pack as well; unlike a stream header read, packing does not turn down a type.
    struct Case {
        int type;
        std::uint8_t typeByte;
        bool longForm;
    } cases[] = {{-1, 0x81, false}, {1, 0x01, false}, {26, 26, true}, {-26, 0x9A, true}, {18, 18, false},
                 {0, 0, false}, {-40, 0xA8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = static_cast<EntityTypeCode>(c.type);
        PackedEntity* node = EntityRecordPack();
        const std::uint8_t* bytes = PackedEntityBytes(node);
        EXPECT_EQ(c.typeByte, bytes[0]);
        EXPECT_EQ(c.longForm, (bytes[3] & 0x80) != 0);
        if (c.longForm) {
            // In the long form the top bit of byte 3 is the marker, the other 15 bits hold the low
            // part of the length, and byte 8 counts units of 0x8000. A length of 40000 is 1 unit
            // and 7232 (0x1C40), so bytes 2 and 3 are 40 9C and byte 8 is 1.
            EXPECT_EQ(node->PackedLength, (bytes[2] | (bytes[3] & 0x7F) << 8) + 0x8000u * bytes[8]);
        }
        // Another type code, so that the comparison below proves the unpack wrote the field.
        r.TypeCode = 5;
        EntityRecordUnpack(node);
        EXPECT_EQ(c.type, r.TypeCode);
    }
    // A node that is never unpacked is freed with its list.
    EntityRecord().TypeCode = 1;
    PackedEntityFree(EntityRecordPack());
    PackedEntityFree(nullptr);
}

TEST_F(PackedCodecWorld, LongTextsTakeTheLongForm) {
    LegacyEntityRecord& r = EntityRecord();
    r.TypeCode = 15;
    // One text of 20000 characters still fits a 16-bit text length, but two of them take the
    // record past 0x7FFF, the most that the 15 length bits of the short form can say.
    std::string big(20000, 'x');
    Text(&r.TextString, big.c_str());
    Text(&r.PromptString, big.c_str());
    const std::string expected = Fields(r);
    PackedEntity* node = EntityRecordPack();
    EXPECT_GT(node->PackedLength, 0x8000u);
    EXPECT_NE(0, PackedEntityBytes(node)[3] & 0x80);
    RecordClean(r);
    EntityRecordUnpack(node);
    EXPECT_EQ(expected, Fields(r));
    // Also as a stream record.
    const Bytes bytes = Written(16);
    RecordClean(r);
    PagedFile* stream = StreamOf(bytes, 16);
    EXPECT_EQ(0, ReadOne(stream));
    StreamClose(stream);
    EXPECT_EQ(expected, Fields(r));
}

// ---- Streams -------------------------------------------------------------------------------------------------

TEST_F(PackedCodecWorld, StreamRecordsOfEveryFormatReadBackAsWritten) {
    // Without this option, and outside recovery mode, the check values of formats 14 and up would
    // be read past without being compared.
    DrawingFileOptionsSet(kDrawingFileOptionCheckCrc);
    for (const Sample& sample : kSamples) {
        for (int format = 11; format <= 19; ++format) {
            if (format < sample.minFormat) continue;
            SCOPED_TRACE(std::string(sample.name) + " in format " + std::to_string(format));
            const std::string expected = Expected(sample, format);
            // The encoder leaves out what equals the context in sub-entities, so writer and reader
            // must start from the same three reals; both calls here set them to kContext.
            ContextRealsRestore(kContext);
            const Bytes bytes = Written(format);
            ContextRealsRestore(kContext);
            RecordClean(EntityRecord());
            // Two records: the second starts where the first ends.
            Bytes twice = bytes;
            twice.insert(twice.end(), bytes.begin(), bytes.end());
            PagedFile* stream = StreamOf(twice, format);
            ASSERT_EQ(0, ReadOne(stream));
            EXPECT_EQ(expected, Fields(EntityRecord()));
            // The second copy was encoded against kContext too. Reading a record that sub-entities
            // follow, such as the polyline, loads its own values into the context, and decoding
            // the copy against those would use the wrong defaults.
            ContextRealsRestore(kContext);
            ASSERT_EQ(0, ReadOne(stream));
            EXPECT_EQ(expected, Fields(EntityRecord()));
            // A clean end of the stream also answers -1; what tells it from a damaged record is
            // the last error, which stays 0.
            EXPECT_EQ(-1, EntityHeaderRead(stream));
            EXPECT_EQ(0, PackedCodecLastError());
            StreamClose(stream);
        }
    }
}

// The format rules and edge cases, each a record of bytes and what it decodes to.
TEST_F(PackedCodecWorld, FormatRulesAndEdgeCases) {
    // expect is applied to a cleaned record and states the full result: a field it does not
    // mention has to come out of the decode as RecordClean leaves it.
    struct Case {
        const char* name;
        int format;
        Bytes bytes;
        void (*expect)(LegacyEntityRecord& r);
    };
    const Case cases[] = {
        {"flag byte 0, presence 0", 13, Header(19, 0, 2, 0).Done(13),
         [](LegacyEntityRecord& r) { r.TypeCode = 19, r.LayerIndex = 2; }},
        {"handle of three bytes", 13, Header(13, 0x20, 0, 0).Byte(3).Byte(0xAB).Byte(0xCD).Byte(0xEF).Done(13),
         [](LegacyEntityRecord& r) { r.TypeCode = 13, r.Handle[5] = 0xAB, r.Handle[6] = 0xCD, r.Handle[7] = 0xEF; }},
        {"linetype byte 255 in format 15", 15, Header(13, 0x02, 0, 0).Byte(255).Done(15),
         [](LegacyEntityRecord& r) { r.TypeCode = 13, r.LinetypeIndex = kLinetypeIndexByBlock; }},
        {"linetype byte 7 in format 15", 15, Header(13, 0x02, 0, 0).Byte(7).Done(15),
         [](LegacyEntityRecord& r) { r.TypeCode = 13, r.LinetypeIndex = 7; }},
        {"16-bit linetype in format 16", 16, Header(13, 0x02, 0, 0).Word(300).Done(16),
         [](LegacyEntityRecord& r) { r.TypeCode = 13, r.LinetypeIndex = 300; }},
        {"colour, aux words, follow", 13, Header(13, 0x91, 0, 0).Word(3).Word(4).Byte(5).Done(13),
         [](LegacyEntityRecord& r) { r.TypeCode = 13, r.AuxFirst = 3, r.AuxLast = 4, r.Color = 5, r.EntitiesFollow = 1; }},
        {"erased", 13, Header(0x80 | 13, 0, 0, 0).Done(13), [](LegacyEntityRecord& r) { r.TypeCode = -13; }},
        {"format 11 line takes its z from the elevation", 11,
         Header(1, 0x04, 0, 0).Real(5).Real(1).Real(2).Real(3).Real(4).Done(11),
         [](LegacyEntityRecord& r) { r.TypeCode = 1, r.P1 = {1, 2, 5}, r.P2 = {3, 4, 5}; }},
        {"format 11 older line: a line, elevation, thickness and linetype reset", 11,
         Header(21, 0x0E, 0, 0).Byte(9).Real(5).Real(6).Real(1).Real(2).Real(3).Real(4).Done(11),
         [](LegacyEntityRecord& r) { r.TypeCode = 1, r.P1 = {1, 2, 5}, r.P2 = {3, 4, 5}, r.LinetypeIndex = 0; }},
        {"format 11 face resets linetype", 11,
         Header(22, 0x02, 0, 0).Byte(9).Real(1).Real(1).Real(1).Real(2).Real(2).Real(2).Real(3).Real(3).Real(3)
             .Real(4).Real(4).Real(4).Done(11),
         [](LegacyEntityRecord& r) {
             // The nine in the linetype byte must be read past so that the twelve reals line up,
             // but the field itself ends up at 0.
             r.TypeCode = 22, r.P1 = {1, 1, 1}, r.P2 = {2, 2, 2}, r.P3 = {3, 3, 3}, r.P4 = {4, 4, 4};
             r.LinetypeIndex = 0;
         }},
        {"format 12 flat line reads no z", 12, Header(1, 0x04, 0, 0).Real(1).Real(2).Real(3).Real(4).Done(12),
         [](LegacyEntityRecord& r) { r.TypeCode = 1, r.P1 = {1, 2, 0}, r.P2 = {3, 4, 0}; }},
        {"format 11 point: presence bits after kind 8 are discarded", 11,
         Header(2, 0x04, 0, 0xFFFF).Real(5).Real(1).Real(2).Done(11),
         [](LegacyEntityRecord& r) { r.TypeCode = 2, r.P1 = {1, 2, 5}; }},
        {"format 11 vertex drops the z", 11, Header(20, 0x04, 0, 0).Real(5).Real(1).Real(2).Done(11),
         [](LegacyEntityRecord& r) { r.TypeCode = 20, r.P2 = {1, 2, 0}, r.Elevation = 5; }},
        {"3-D vertex: elevation into z, first entry skipped", 16,
         Header(20, 0x04, 0, 0x4000 | 0x02).Real(7).Real(1).Real(2).Word(0x20).Done(16),
         [](LegacyEntityRecord& r) {
             // The stored elevation of 7 becomes the z of the point, and Elevation itself stays at
             // its cleaned value. Thickness 0.25 and linetype scale 2 are not in the bytes; they
             // come from kContext.
             r.TypeCode = 20, r.P2 = {1, 2, 7}, r.VertexFlags = 0x20, r.Thickness = 0.25, r.LinetypeScale = 2;
         }},
        {"vertex without elevation takes the context", 16, Header(20, 0, 0, 0).Real(1).Real(2).Done(16),
         [](LegacyEntityRecord& r) {
             // None of the three is stored, so they are the values of kContext: 0.5, 0.25 and 2.
             // The vertex in format 11 above expects no such thickness or scale.
             r.TypeCode = 20, r.P2 = {1, 2, 0}, r.Elevation = 0.5, r.Thickness = 0.25, r.LinetypeScale = 2;
         }},
        {"text generation bits go to the style index", 16,
         Header(7, 0, 0, 0x30).Real(1).Real(2).Real(3).Word(2).Byte('h').Byte('i').Byte(0x10).Byte(0xFF).Done(16),
         [](LegacyEntityRecord& r) {
             // The last two bytes are the style 0x10 and the flags 0xFF. Two flag bits stay as
             // generation flags, 6, and the other six return as high bits of the style index: 0x10
             // | 0x1F00 | 0x2000 = 0x3F10.
             r.TypeCode = 7, r.TextPoint = {1, 2, 0}, r.TextHeight = 3, r.TextGenFlags = 6;
             r.TextStyleIndex = 0x10 | 0x1F00 | 0x2000;
             Text(&r.TextString, "hi");
         }},
        {"a viewport's normal is always world z", 16,
         Header(24, 0, 0, 0).Real(1).Real(2).Real(3).Real(4).Real(5).Done(16),
         [](LegacyEntityRecord& r) { r.TypeCode = 24, r.Center = {1, 2, 3}, r.SpanWidth = 4, r.SpanHeight = 5; }},
        {"format 11 normal is world z", 11,
         Header(3, 0, 0, 0x01).Real(1).Real(2).Real(3).Real(1).Real(0).Real(0).Done(11),
         [](LegacyEntityRecord& r) { r.TypeCode = 3, r.Center = {1, 2, 0}, r.Radius = 3; }},
        {"format 11 dimension points take the elevation as z", 11,
         Header(23, 0x04, 0, 0).Real(9).Real(1).Real(1).Real(2).Real(2).Word(0).Word(-1).Word(-1).Real(3).Real(3)
             .Real(4).Real(4).Done(11),
         [](LegacyEntityRecord& r) {
             // The elevation of 9 becomes the z of P5 to P8, including P7 and P8, which have no
             // coordinates in these bytes. P1 and the text midpoint keep a z of 0.
             r.TypeCode = 23, r.Elevation = 9, r.P1 = {1, 1, 0}, r.TextMidpoint = {2, 2, 0};
             r.P5 = {3, 3, 9}, r.P6 = {4, 4, 9}, r.P7.z = 9, r.P8.z = 9;
         }},
        {"special: the 32-bit value, the body skipped", 14,
         Header(18, 0, 0x1234, 0x0005).Done(14),
         [](LegacyEntityRecord& r) { r.TypeCode = 18, r.SpecialSkip = 0x00051234; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordClean(EntityRecord());
        // The expected text is made through the same shared record as the decoded one, so the
        // record has to be cleaned again before reading; otherwise a decode that did nothing would
        // pass.
        c.expect(EntityRecord());
        const std::string expected = Fields(EntityRecord());
        RecordClean(EntityRecord());
        ContextRealsRestore(kContext);
        PagedFile* stream = StreamOf(c.bytes, c.format);
        EXPECT_EQ(0, ReadOne(stream));
        EXPECT_EQ(expected, Fields(EntityRecord()));
        // The stream has to stand exactly behind the record, also where part of it was discarded
        // or skipped, or the next read would start in the wrong place.
        EXPECT_EQ(static_cast<long>(c.bytes.size()), StreamTell(stream));
        StreamClose(stream);
    }
}

TEST_F(PackedCodecWorld, ExtendedDataTravelWithTheStreamRecord) {
    LegacyEntityRecord& r = EntityRecord();
    Build(&list_, {Index(1, ownIndex_), String("abc"), Index(3, wallsIndex_), Short(4)});
    DrawingFileOptionsSet(kDrawingFileOptionCheckCrc);
    for (int format : {11, 15, 16, 19}) {
        SCOPED_TRACE(format);
        Fill(kSamples[4]);  // paper space, invisible: the extended flag byte carries them too
        const std::string expected = Fields(r);
        ObjectPairRelease(&r.ExtData);
        r.ExtData = list_;  // shared for the write
        const Bytes bytes = Written(format);
        // Emptied without a release, because list_ still holds the same list and the next format
        // writes it again.
        r.ExtData = ExtDataList{};
        // A different list, put there so that the read has to replace it; a leftover 99 would show
        // in the comparison with ReadAll.
        Build(&r.ExtData, {Index(1, ownIndex_), Short(99)});
        RecordClean(r);
        PagedFile* stream = StreamOf(bytes, format);
        ASSERT_EQ(0, ReadOne(stream));
        StreamClose(stream);
        EXPECT_EQ(expected, Fields(r));
        EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "0:abc",
                                            "3:" + std::to_string(wallsIndex_), "70:4"}),
                  ReadAll(&r.ExtData));
    }
    // A record without extended data empties the record's list.
    RecordClean(r);
    r.TypeCode = 13;
    ObjectPairRelease(&r.ExtData);
    const Bytes plain = Written(16);
    // The plain bytes were written with an empty list, so this one can only disappear through the
    // read itself.
    Build(&r.ExtData, {Index(1, ownIndex_), Short(99)});
    PagedFile* stream = StreamOf(plain, 16);
    ASSERT_EQ(0, ReadOne(stream));
    StreamClose(stream);
    EXPECT_EQ(0, ExtDataRemaining(&r.ExtData));
}

// ---- Damaged records -----------------------------------------------------------------------------------------

TEST_F(PackedCodecWorld, CrcFromFormat14FindsAFlippedByte) {
    LegacyEntityRecord& r = EntityRecord();
    kSamples[6].fill(r);  // text
    const Bytes good = Written(14);
    const std::size_t header = kPackedHeaderSize;
    ConsoleCapture console;
    DrawingFileOptionsSet(kDrawingFileOptionCheckCrc);
    // The flips start behind the header, which keeps the length word whole so that the following
    // record can still be found. The last two rounds flip the stored check value itself, which has
    // to fail in the same way as a flipped field.
    for (std::size_t i = header; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[i] ^= 0x10;
        bad.insert(bad.end(), good.begin(), good.end());
        PagedFile* stream = StreamOf(bad, 14);
        EXPECT_EQ(-1, EntityHeaderRead(stream));
        EXPECT_EQ(kPackedErrorCrc, PackedCodecLastError());
        // A record that fails its check value has been taken from the stream in full, so reading
        // simply goes on with the one after it.
        EXPECT_EQ(0, ReadOne(stream));  // the next record reads
        StreamClose(stream);
    }
    EXPECT_NE(std::string::npos, console.Text().find("fails its check value"));

    Bytes bad = good;
    bad[header + 3] ^= 0x10;
    // Recovery mode: message (168, 2) with the record's position, the recovery flag raised, no console.
    const std::size_t printed = console.Text().size();
    // Recovery mode reports through the message text and a flag and leaves the console alone,
    // hence the size of the captured text noted above and compared below.
    PackedCodecRecoverySet(1);
    PagedFile* stream = StreamOf(bad, 14);
    EXPECT_EQ(-1, EntityHeaderRead(stream));
    EXPECT_EQ(kPackedErrorCrcAt, PackedCodecLastError());
    // Clearing answers the flag as it was, so 1 shows that the failure had raised it.
    EXPECT_EQ(1, PackedCodecRecoveryErrorClear());
    // The position is where the record starts in the stream, not where the flipped byte lies.
    EXPECT_STREQ("Entity record at position 0 fails its check value.", PackedCodecMessage());
    EXPECT_EQ(printed, console.Text().size());
    StreamClose(stream);
    // Neither recovery nor the option: the CRC is not checked, and format 13 has none.
    PackedCodecRecoverySet(0);
    // This clears the options as a whole, not just the check value one; TearDown puts back those
    // that were set before the test.
    DrawingFileOptionsSet(0);
    stream = StreamOf(bad, 14);
    EXPECT_EQ(0, EntityHeaderRead(stream));
    StreamClose(stream);
    stream = StreamOf(Written(13), 13);
    EXPECT_EQ(0, ReadOne(stream));
    StreamClose(stream);
}

TEST_F(PackedCodecWorld, EveryTruncationOfARecordAnswersAnError) {
    LegacyEntityRecord& r = EntityRecord();
    kSamples[13].fill(r);  // attribute definition, texts and all
    ObjectPairRelease(&r.ExtData);
    Build(&r.ExtData, {Index(1, ownIndex_), Short(4)});
    r.PaperSpace = 1;
    ConsoleCapture console;
    // One format without a check value and one with it: the cut has to be found by length in both.
    for (int format : {13, 16}) {
        const Bytes good = Written(format);
        for (std::size_t n = 0; n < good.size(); ++n) {
            SCOPED_TRACE(std::to_string(format) + ": " + std::to_string(n) + " bytes");
            PagedFile* stream = StreamOf(Bytes(good.begin(), good.begin() + static_cast<long>(n)), format);
            EXPECT_EQ(-1, ReadOne(stream));
            // With no bytes at all this is the ordinary end of the stream, -1 without an error.
            // From one byte on the record has begun, so even part of a header is a length error.
            EXPECT_EQ(n == 0 ? 0 : kPackedErrorLength, PackedCodecLastError());
            StreamClose(stream);
        }
    }
}

TEST_F(PackedCodecWorld, DamagedRecordsAnswerTheirErrorAndTheNextOneReads) {
    struct Case {
        const char* name;
        Bytes bytes;
        int error;  // of the header read (0: it reads) ...
        int decodeError;  // ... and of the decode
    };
    const Case cases[] = {
        {"handle of 9 bytes", Header(13, 0x20, 0, 0).Byte(9).Word(0).Word(0).Word(0).Word(0).Byte(0).Done(16), 0,
         kPackedErrorHandle},
        {"negative text length", Header(12, 0, 0, 0).Real(0).Real(0).Word(-2).Done(16), 0, kPackedErrorTextLength},
        {"fields past the length", Header(3, 0, 0, 0).Real(1).Done(16), 0, kPackedErrorLength},
        {"unknown type", Header(10, 0, 0, 0).Done(16), kPackedErrorType, 0},
        {"special: its body skipped", Header(18, 0, 0, 0).Byte(0).Byte(0).Done(16), 0, 0},
    };
    LegacyEntityRecord& r = EntityRecord();
    // The vertex stores its values relative to the context, which is why kContext is set again
    // before it is read back below.
    kSamples[17].fill(r);  // vertex
    const Bytes next = Written(16);
    const std::string expected = Fields(r);
    ConsoleCapture console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        bytes.insert(bytes.end(), next.begin(), next.end());
        PagedFile* stream = StreamOf(bytes, 16);
        const int header = EntityHeaderRead(stream);
        EXPECT_EQ(c.error, PackedCodecLastError());
        if (header == 0) {
            // Damage in the fields shows only here: the header read succeeds because length and
            // check value are right for these bytes.
            EXPECT_EQ(c.decodeError == 0 ? 0 : -1, EntityFieldsDecode());
            EXPECT_EQ(c.decodeError, PackedCodecLastError());
        }
        // For the other cases the header read has already moved the stream past the damaged
        // record, whatever the decode answers, so the vertex behind it reads normally. The unknown
        // type stops in the header read and is left out of this check.
        if (c.error != kPackedErrorType) {
            RecordClean(r);
            ContextRealsRestore(kContext);
            EXPECT_EQ(0, ReadOne(stream));
            EXPECT_EQ(expected, Fields(r));
        }
        StreamClose(stream);
    }
    // Length words below the header, and past the stream's end.
    for (int length : {3, 9, 5000}) {
        Bytes bytes = Header(3, 0, 0, 0).Real(1).Real(2).Real(3).Done(16);
        bytes[2] = static_cast<std::uint8_t>(length & 0xFF);
        bytes[3] = static_cast<std::uint8_t>(length >> 8);
        PagedFile* stream = StreamOf(bytes, 16);
        EXPECT_EQ(-1, EntityHeaderRead(stream));
        EXPECT_EQ(kPackedErrorLength, PackedCodecLastError());
        StreamClose(stream);
    }
    // In recovery mode a field past the length is (168, 3) with the flag raised and nothing printed.
    const std::size_t printed = console.Text().size();
    PackedCodecRecoverySet(1);
    PagedFile* stream = StreamOf(cases[2].bytes, 16);
    // The header still reads in recovery mode, which compares check values by itself, because Done
    // computed a matching one; the single real is too little for a circle and fails in the decode.
    EXPECT_EQ(0, EntityHeaderRead(stream));
    EXPECT_EQ(-1, EntityFieldsDecode());
    EXPECT_EQ(kPackedErrorShort, PackedCodecLastError());
    EXPECT_EQ(1, PackedCodecRecoveryError());
    // A pending recovery error ends the next header read.
    StreamSeek(stream, 0, 0);
    // The bytes are those whose header read just succeeded. The -1 comes from the flag, which has
    // not been cleared, and the earlier error code stays in place; TearDown clears the flag for
    // the next test.
    EXPECT_EQ(-1, EntityHeaderRead(stream));
    EXPECT_EQ(kPackedErrorShort, PackedCodecLastError());
    StreamClose(stream);
    EXPECT_EQ(printed, console.Text().size());
}

// ---- Context reals and the work buffer -----------------------------------------------------------------------

TEST_F(PackedCodecWorld, ContextRealsFollowTheSequenceThatOpensThem) {
    double saved[3];
    ContextRealsSave(saved);
    EXPECT_EQ(0, std::memcmp(kContext, saved, sizeof saved));
    ReaderPositionsRestore(saved);

    // A polyline, its vertex and its end: the sub-entities store what differs from the polyline.
    PagedFile* stream = StreamOpen(nullptr, "t");
    stream->formatVersion = 16;
    LegacyEntityRecord& r = EntityRecord();
    kSamples[16].fill(r);  // polyline: elevation 2, thickness 1, follows
    r.LinetypeScale = 3;
    ASSERT_EQ(0, EntityRecordWrite(stream));
    const long afterHeader = StreamTell(stream);
    double after[3];
    // Writing a record with EntitiesFollow set has loaded its elevation, thickness and linetype
    // scale into the context, in place of kContext.
    ContextRealsSave(after);
    EXPECT_EQ(2, after[0]);
    EXPECT_EQ(1, after[1]);
    EXPECT_EQ(3, after[2]);
    RecordClean(r);
    r.TypeCode = 20, r.P2 = {1, 1, 0}, r.Elevation = 2, r.Thickness = 1, r.LinetypeScale = 3;
    ASSERT_EQ(0, EntityRecordWrite(stream));
    // The vertex carries none of the three: only its point.
    EXPECT_EQ(static_cast<long>(kPackedHeaderSize + 16 + 2), StreamTell(stream) - afterHeader);
    RecordClean(r);
    // Only the thickness differs from the context, 4 against 1, so it has to be stored, while
    // elevation and scale can be left to the context.
    r.TypeCode = 17, r.Elevation = 2, r.Thickness = 4, r.LinetypeScale = 3;
    ASSERT_EQ(0, EntityRecordWrite(stream));

    // Reading starts from kContext again, so the 2, 1 and 3 expected for the vertex can only reach
    // it through the polyline read before it.
    ContextRealsRestore(kContext);
    StreamSeek(stream, 0, 0);
    ASSERT_EQ(0, ReadOne(stream));
    ASSERT_EQ(0, ReadOne(stream));
    EXPECT_EQ(2, r.Elevation);
    EXPECT_EQ(1, r.Thickness);
    EXPECT_EQ(3, r.LinetypeScale);
    ASSERT_EQ(0, ReadOne(stream));
    EXPECT_EQ(2, r.Elevation);
    EXPECT_EQ(4, r.Thickness);
    StreamClose(stream);
    // Packing keeps the context reals of its moment.
    r.TypeCode = 20;
    ContextRealsRestore(saved);
    PackedEntity* node = EntityRecordPack();
    // The context changes between packing and unpacking; getting saved back shows that the node
    // carries the three reals along with the record.
    ContextRealsRestore(after);
    EntityRecordUnpack(node);
    ContextRealsSave(after);
    EXPECT_EQ(0, std::memcmp(saved, after, sizeof saved));
}

TEST_F(PackedCodecWorld, WorkBufferGrowsAndKeepsItsContents) {
    PackBufferReserve(4);
    const std::uint8_t* start = PackBufferStart();
    ASSERT_NE(nullptr, start);
    // The end marks the size asked for, not the capacity of the block.
    EXPECT_EQ(start + 4, PackBufferEnd());
    PackBufferReserve(20);  // within the slack: the same block
    EXPECT_EQ(start, PackBufferStart());
    PagedFile* stream = StreamOf(Header(13, 0x20, 0, 0).Byte(1).Byte(0x5A).Done(13), 13);
    ASSERT_EQ(0, EntityHeaderRead(stream));
    StreamClose(stream);
    PackBufferReserve(100000);
    EXPECT_EQ(PackBufferStart() + 100000, PackBufferEnd());
    EXPECT_EQ(0x20, PackBufferStart()[1]);
    // Offset 8, right behind the header, holds the handle's byte count and offset 9 its one byte.
    // The start is asked for again after the large reserve because growing may move the block.
    EXPECT_EQ(0x5A, PackBufferStart()[9]);
    // A pack in between leaves the stream record waiting in the buffer.
    PackBufferReserve(10);
    EntityRecord().TypeCode = 7;
    EntityRecordUnpack(EntityRecordPack());
    // Decodes the record whose header was read before the stream was closed, although a text
    // record has been packed and unpacked since.
    ASSERT_EQ(0, EntityFieldsDecode());
    // A handle of one byte fills the last of the eight, as the three-byte handle above fills the
    // last three.
    EXPECT_EQ(0x5A, EntityRecord().Handle[7]);
}

}  // namespace
}  // namespace drafter
