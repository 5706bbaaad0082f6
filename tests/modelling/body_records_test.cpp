// Body records through the filers, the body transfer to files, and attribute records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/body_records.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/body_transfer.h"
#include "modelling/kernel/spline_ops.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace body_records_test {

using kernel_probe::Volume;

// A memory filer that files as another kind (the drawing file's and paging's records are told apart by
// kind only).
class KindFiler : public MemoryFiler {
public:
    // The kind is fixed for the filer's life, so a test that needs another layout or a clean
    // status makes a new filer.
    explicit KindFiler(FilerKind kind) : kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

private:
    FilerKind kind_;
};

// Fixture for the record tests. The boxes it makes differ in one side alone, so a body that comes
// back from a filer or a file is recognised by its volume instead of by its pointer.
class BodyRecords : public KernelSessionTest {
protected:
    // The volume is x * 2 * 3, so Box(1) is 6, Box(2) is 12 and Box(4) is 24. The body is not
    // registered here: callers pass it through Keep.
    KernelBody* Box(double x) {
        KernelBody* box = nullptr;
        EXPECT_EQ(kModelOk, KernelMakeBox(x, 2, 3, &box));
        return box;
    }
    // A read that gave no body counts as volume 0, so the test reports a wrong number and goes on
    // instead of measuring a null body.
    static double VolumeOr0(KernelBody* body) { return body ? Volume(body) : 0; }
    // Every byte of a memory filer, from its start.
    static std::vector<std::uint8_t> Bytes(MemoryFiler* filer) {
        filer->Rewind();
        std::vector<std::uint8_t> bytes;
        // The loop has no count to go by and stops at the first read that fails, which on a sound
        // filer is the one past the last byte.
        for (std::uint8_t b = 0; filer->ReadByte(&b) == kStatusOk;) bytes.push_back(b);
        // The failed read that ended the loop must not stay behind as the filer's status, or the
        // caller could not go on using the filer.
        filer->SetStatus(kStatusOk);
        filer->Rewind();
        return bytes;
    }
    static void Load(MemoryFiler* filer, const std::vector<std::uint8_t>& bytes) {
        filer->WriteBytes(bytes.data(), bytes.size());
        // Writing leaves the position at the end, so the filer goes back to the start for the
        // record reader.
        filer->Rewind();
    }
    // A record of the drawing file's form written by hand: the chunks given, transformed for version 1.
    static void HandRecord(FilerBase* filer, std::int16_t version, const std::string& text) {
        // The head is four bytes long: false for "not empty", true for the file flag, then the
        // version in two bytes. The chunks follow it directly.
        filer->WriteBool(false);
        filer->WriteBool(true);
        filer->WriteInt16(version);
        // Each chunk is its count and then its bytes. A text of two and a half chunks gives two
        // full chunks and one half chunk; substr cuts the last one short by itself.
        for (std::size_t at = 0; at < text.size(); at += kBodyRecordChunkBytes) {
            std::string chunk = text.substr(at, kBodyRecordChunkBytes);
            // The transform works in place on the chunk's own copy, so the caller's text stays as
            // it was. Other versions are filed as plain text, including those the reader refuses.
            if (version == 1) BodyRecordTransform(chunk.data(), chunk.size());
            filer->WriteInt32(static_cast<std::int32_t>(chunk.size()));
            filer->WriteBytes(chunk.data(), chunk.size());
        }
        // A zero count ends the record; without it a reader would take whatever follows as the
        // next chunk's count.
        filer->WriteInt32(0);
    }
};

TEST_F(BodyRecords, RecordsRoundTripThroughEveryBinaryFiler) {
    KernelBody* a = Keep(Box(1));
    KernelBody* b = Keep(Box(4));
    const FilerKind kinds[] = {kFilerKindFile, kFilerKindMemory, kFilerKindUndoSnapshot, kFilerKindFullState};
    for (FilerKind kind : kinds) {
        SCOPED_TRACE(kind);
        KindFiler filer(kind);
        // Four records go in one after another: an empty one, one body, and the same pair twice.
        // The reads below must take them in this order, because nothing in the filer tells where a
        // record starts.
        ASSERT_EQ(kStatusOk, BodyWrite(&filer, nullptr));
        ASSERT_EQ(kStatusOk, BodyWrite(&filer, a));
        PtrArray two;
        PtrArrayPush(&two, a);
        PtrArrayPush(&two, b);
        ASSERT_EQ(kStatusOk, BodiesWrite(&filer, &two));
        ASSERT_EQ(kStatusOk, BodiesWrite(&filer, &two));
        filer.WriteInt32(77);  // what follows the records is read where it was written
        filer.Rewind();

        // Set to a real body first, so a null afterwards proves that the read cleared it.
        KernelBody* none = a;
        EXPECT_EQ(kStatusOk, BodyRead(&filer, &none));
        EXPECT_EQ(nullptr, none);
        KernelBody* one = nullptr;
        EXPECT_EQ(kStatusOk, BodyRead(&filer, &one));
        Keep(one);
        EXPECT_NEAR(6.0, VolumeOr0(one), 1e-9);
        PtrArray back;
        EXPECT_EQ(kStatusOk, BodiesRead(&filer, &back));
        ASSERT_EQ(2, PtrArrayCount(&back));
        // The volumes also prove the order: item 0 is the box of 1 * 2 * 3 and item 1 the box of 4
        // * 2 * 3.
        EXPECT_NEAR(6.0, Volume(Keep(static_cast<KernelBody*>(back.items[0]))), 1e-9);
        EXPECT_NEAR(24.0, Volume(Keep(static_cast<KernelBody*>(back.items[1]))), 1e-9);
        // One body asked for, two in the record: refused, and neither is kept.
        KernelBody* many = a;
        EXPECT_EQ(kModelFailed, BodyRead(&filer, &many));
        EXPECT_EQ(nullptr, many);
        std::int32_t tail = 0;
        // Getting 77 here shows that the refused record was still read to its end; had BodyRead
        // stopped at the second body, this would pick up bytes from the middle of the record.
        filer.ReadInt32(&tail);
        EXPECT_EQ(77, tail);
    }
}

TEST_F(BodyRecords, EmptyRecordIsOneTrueBoolAndFileRecordsChunkTheText) {
    KindFiler empty(kFilerKindFile);
    BodyWrite(&empty, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>{1}, Bytes(&empty));

    // Enough boxes for more than two chunks of text.
    PtrArray bodies;
    for (int i = 0; i < 4; ++i) PtrArrayPush(&bodies, Keep(Box(1 + i)));
    std::string text;
    ASSERT_EQ(kModelOk, KernelBodiesToBytes(&bodies, 1, &text));
    // Guards the chunk checks below: with less text there might be no run of full chunks to
    // compare.
    ASSERT_GT(text.size(), 2u * kBodyRecordChunkBytes);
    KindFiler filer(kFilerKindFile);
    ASSERT_EQ(kStatusOk, BodiesWrite(&filer, &bodies));
    filer.Rewind();
    // Starts as true so that the false expected next can only come from the filer.
    bool flag = true;
    std::int16_t version = 0;
    filer.ReadBool(&flag);
    EXPECT_FALSE(flag);
    filer.ReadBool(&flag);
    EXPECT_TRUE(flag);  // the file flag of kind 0
    filer.ReadInt16(&version);
    EXPECT_EQ(1, version);
    std::vector<std::int32_t> counts;
    std::string back;
    // Starting at -1 gets the loop going, and the zero count is pushed before the loop ends, so
    // counts holds the end mark as its last entry.
    for (std::int32_t n = -1; n != 0;) {
        ASSERT_EQ(kStatusOk, filer.ReadInt32(&n));
        counts.push_back(n);
        std::string chunk(static_cast<std::size_t>(n), '\0');
        filer.ReadBytes(chunk.data(), chunk.size());
        // The same call that hid the chunk on writing brings it back, since the transform undoes
        // itself. It has to run chunk by chunk, as the writer did; on the empty last chunk it has
        // nothing to do.
        BodyRecordTransform(chunk.data(), chunk.size());
        back += chunk;
    }
    EXPECT_EQ(text, back);  // transformed on the way, and exactly the text
    const std::size_t whole = text.size() / kBodyRecordChunkBytes;
    // Two more than the full chunks: one for the remainder and one for the end mark. A text of two
    // and a half chunks gives 4 counts: full, full, half, 0.
    ASSERT_EQ(whole + 2, counts.size());
    for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(kBodyRecordChunkBytes, counts[i]);
    EXPECT_EQ(static_cast<std::int32_t>(text.size() % kBodyRecordChunkBytes), counts[whole]);
    EXPECT_EQ(0, counts.back());

    // Another kind of filer: no file flag, one block.
    KindFiler paging(kFilerKindFullState);
    ASSERT_EQ(kStatusOk, BodiesWrite(&paging, &bodies));
    paging.Rewind();
    // The first bool is the empty flag and is read just to get past it; the second is the file
    // flag that the check is about.
    paging.ReadBool(&flag);
    paging.ReadBool(&flag);
    EXPECT_FALSE(flag);
}

// A body the kernel cannot save fails its drawing-file record before any byte of it is written, and fails
// the filer with it, so the save that wrote it fails whole instead of filing half a record (a writer that
// goes on to the next record writes nothing more); a new filer writes the record as usual.
TEST_F(BodyRecords, BodyTheKernelCannotSaveFailsTheRecordAndWritesNothing) {
    KernelBody* a = Keep(Box(1));
    {
        KindFiler failed(kFilerKindFile);
        // Makes the next body save in the kernel fail, once. The fault is used up by the first
        // BodyWrite below.
        KernelFaultInject("save body", 1);
        EXPECT_EQ(kModelFailed, BodyWrite(&failed, a));
        EXPECT_EQ(kModelFailed, failed.Status()) << "the filer fails with the record";
        // This refusal comes from the status the filer already carries, not from the kernel.
        EXPECT_EQ(kModelFailed, BodyWrite(&failed, a)) << "a failed filer writes no further record";
        EXPECT_TRUE(Bytes(&failed).empty()) << "nothing of the failed record, nor of the next";
    }
    KindFiler filer(kFilerKindFile);
    EXPECT_EQ(kStatusOk, BodyWrite(&filer, a)) << "the injection is spent";
    // Clears the injection whatever happened above, so no fault can leak into a later test.
    KernelFaultInject(nullptr, 0);
    filer.Rewind();
    KernelBody* back = nullptr;
    EXPECT_EQ(kStatusOk, BodyRead(&filer, &back));
    Keep(back);
    EXPECT_NEAR(6.0, VolumeOr0(back), 1e-9);
}

TEST_F(BodyRecords, VersionsZeroAndOneAreReadAndOthersRefused) {
    PtrArray one;
    PtrArrayPush(&one, Keep(Box(2)));
    std::string text;
    ASSERT_EQ(kModelOk, KernelBodiesToBytes(&one, 1, &text));
    struct Case {
        std::int16_t version;
        int status;
    };
    // HandRecord transforms the text for version 1 alone, so versions 2 and -1 carry plain,
    // readable text and their refusal is owed to the version number.
    for (const Case c : {Case{0, kStatusOk}, Case{1, kStatusOk}, Case{2, kModelFailed}, Case{-1, kModelFailed}}) {
        SCOPED_TRACE(c.version);
        KindFiler filer(kFilerKindFile);
        HandRecord(&filer, c.version, text);
        filer.Rewind();
        KernelBody* body = nullptr;
        EXPECT_EQ(c.status, BodyRead(&filer, &body));
        Keep(body);
        EXPECT_EQ(c.status == kStatusOk, body != nullptr);
        if (body) {
            // 2 * 2 * 3 = 12, so the body was really rebuilt from the record and is not just some
            // non-null pointer.
            EXPECT_NEAR(12.0, Volume(body), 1e-9);
        }
    }
    // A version 0 record whose chunks were transformed is not the kernel's text.
    KindFiler filer(kFilerKindFile);
    // Version 0 tells the reader to take the chunks as they are, so the transformed text reaches
    // the kernel reader unrestored and is refused there.
    std::string transformed = text;
    BodyRecordTransform(transformed.data(), transformed.size());
    HandRecord(&filer, 0, transformed);
    filer.Rewind();
    KernelBody* body = nullptr;
    EXPECT_EQ(kModelFailed, BodyRead(&filer, &body));
    EXPECT_EQ(nullptr, body);
}

TEST_F(BodyRecords, DamagedRecordsAnswerAStatusAndKeepNothing) {
    PtrArray one;
    PtrArrayPush(&one, Keep(Box(2)));
    KindFiler good(kFilerKindFile);
    ASSERT_EQ(kStatusOk, BodiesWrite(&good, &one));
    // One sound record is the source for all the cases; each damages its own copy, so no damage
    // carries over into another case.
    const std::vector<std::uint8_t> bytes = Bytes(&good);
    // The first count therefore sits at bytes 4 to 7 and the text starts at byte 8.
    const std::size_t firstCount = 1 + 1 + 2;  // empty flag, file flag, version
    auto withCount = [&](std::int32_t count) {
        std::vector<std::uint8_t> b = bytes;
        std::memcpy(&b[firstCount], &count, 4);
        return b;
    };
    std::vector<std::uint8_t> garbage = bytes;
    // Changes 30 bytes of the text, those at text offsets 30 to 59 (record bytes 38 to 67). Counts
    // and length stay right, so the record reads well and the fault shows up when the kernel
    // parses the text.
    for (std::size_t i = firstCount + 4 + 30; i < firstCount + 4 + 60; ++i) garbage[i] ^= 0x3C;
    std::vector<std::uint8_t> badHeader = bytes;
    // Flips one bit in the very first byte of the text, which belongs to the body set's header.
    badHeader[firstCount + 4] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int status;
    };
    // The status tells where the damage was noticed. A count out of range is a stream error of the
    // record itself, bytes that run out are the filer's I/O error, and a record that reads well
    // but holds bad text is the model's failure. The short chunk keeps 104 bytes, 8 of head and 96
    // of text.
    const Case cases[] = {
        {"count 5000", withCount(5000), kBodyRecordStreamError},
        {"negative count", withCount(-3), kBodyRecordStreamError},
        {"short chunk", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(firstCount + 100)),
         kStatusIoError},
        {"no end count", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 4), kStatusIoError},
        {"garbage text", garbage, kModelFailed},
        {"bad header", badHeader, kModelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full-state filer gets the same file-form bytes, which are not laid out as its own
        // records are. For it the test asks just that the read fails and the list comes out empty.
        for (FilerKind kind : {kFilerKindFile, kFilerKindFullState}) {
            KindFiler filer(kind);
            Load(&filer, c.bytes);
            PtrArray out;
            PtrArrayPush(&out, Keep(Box(9)));  // emptied, not deleted
            EXPECT_NE(kStatusOk, BodiesRead(&filer, &out));
            EXPECT_EQ(0, PtrArrayCount(&out));
            if (kind == kFilerKindFile) {
                // The exact status needs a fresh filer, because the one above has already been
                // read and has failed.
                KindFiler again(kind);
                Load(&again, c.bytes);
                EXPECT_EQ(c.status, BodiesRead(&again, &out));
            }
        }
    }
    // The block of another filer: a length past the record, and kernel data cut short.
    KindFiler paging(kFilerKindFullState);
    ASSERT_EQ(kStatusOk, BodiesWrite(&paging, &one));
    // This form has the same four-byte head, then a single length and the data, so firstCount
    // points at the length here.
    std::vector<std::uint8_t> block = Bytes(&paging);
    std::vector<std::uint8_t> longer = block;
    // Still positive as a signed 32-bit number (2147483632), so a check for negative lengths alone
    // would let it through. The read must fail for want of bytes, whatever the length promises.
    const std::int32_t huge = 0x7FFFFFF0;
    std::memcpy(&longer[firstCount], &huge, 4);
    KindFiler damaged(kFilerKindFullState);
    Load(&damaged, longer);
    PtrArray out;
    EXPECT_EQ(kStatusIoError, BodiesRead(&damaged, &out));
    std::vector<std::uint8_t> cut = block;
    // The block less the head and the length is the data, and 200 bytes are taken off that: a
    // block of 1000 bytes gives 1000 - 4 - 4 - 200 = 792. The filer can deliver that many, so the
    // failure is the kernel's and not an I/O error.
    const std::int32_t shorter = static_cast<std::int32_t>(block.size() - firstCount - 4 - 200);
    std::memcpy(&cut[firstCount], &shorter, 4);
    KindFiler truncated(kFilerKindFullState);
    Load(&truncated, cut);
    EXPECT_EQ(kModelFailed, BodiesRead(&truncated, &out));
    EXPECT_EQ(0, PtrArrayCount(&out));
}

// A record carries its bodies in text form only: a body set in binary form (sound, as a named file of that
// form holds it) is refused on both roads without reaching the kernel's binary reader.
TEST_F(BodyRecords, RecordsOfBinaryBodySetsAreRefused) {
    PtrArray one;
    PtrArrayPush(&one, Keep(Box(2)));
    std::string binary;
    ASSERT_EQ(kModelOk, KernelBodiesToBytes(&one, 0, &binary));
    ASSERT_EQ(0, KernelBodySetIsText(binary.data(), binary.size()));
    PtrArray sound;
    // The control: read directly, the same bytes give a body. The refusals below are thus owed to
    // the form and not to bad data.
    ASSERT_EQ(kModelOk, KernelBodiesFromBytes(binary.data(), binary.size(), &sound));
    ASSERT_EQ(1, PtrArrayCount(&sound));
    Keep(static_cast<KernelBody*>(sound.items[0]));

    KindFiler file(kFilerKindFile);
    // Version 1 transforms the chunks, and the reader's own transform turns them back into the
    // binary set before its form is judged.
    HandRecord(&file, 1, binary);
    file.Rewind();
    PtrArray out;
    EXPECT_EQ(kModelFailed, BodiesRead(&file, &out));
    EXPECT_EQ(0, PtrArrayCount(&out));

    KindFiler paging(kFilerKindFullState);
    // Written out by hand because HandRecord makes the chunked form; this one has a false file
    // flag and one length with one block.
    paging.WriteBool(false);
    paging.WriteBool(false);
    paging.WriteInt16(1);
    paging.WriteInt32(static_cast<std::int32_t>(binary.size()));
    paging.WriteBytes(binary.data(), binary.size());
    paging.Rewind();
    EXPECT_EQ(kModelFailed, BodiesRead(&paging, &out));
    EXPECT_EQ(0, PtrArrayCount(&out));
}

TEST_F(BodyRecords, FitDataAndFaceTagsSurviveSaveAndRestore) {
    // The y values alternate between 0 and 1, so a lost or shifted point shows in the y comparison
    // further down.
    const Point3 fit[4] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    const Vector3 start(1, 0, 0);
    const Vector3 none;
    Point3Array points;
    for (const Point3& p : fit) Point3ArrayAppend(&points, p);
    // Gives a start tangent and leaves the end tangent at zero; both, and the tolerance of 0.01,
    // must come back with the points.
    KernelBody* spline = Keep(KernelSplineFit(points, 4, 0.01, start, none));
    ASSERT_NE(nullptr, spline);
    KernelBody* box = Keep(Box(3));
    PtrArray faces;
    BodyFaces(box, &faces, 0);
    ASSERT_EQ(6, faces.count);
    // The six faces get the tags 10 to 15 by their place in the list, so the check after the
    // restore also proves that the faces come back in the same order.
    for (int i = 0; i < faces.count; ++i)
        SubentityTagsSet(static_cast<KernelEntity*>(faces.items[i]), 10 + i, 1);
    // An empty point set keeps its tangents and tolerance.
    PtrArray edges;
    BodyEdges(box, &edges, 0);
    const Vector3 tangents[2] = {Vector3(0, 0, 1), Vector3(0, 1, 0)};
    ASSERT_EQ(kModelOk, KernelEdgeAttach(static_cast<KernelEntity*>(edges.items[0]),
                                         new PointSetAttribute(0, nullptr, tangents, 0.25)));

    PtrArray bodies;
    PtrArrayPush(&bodies, spline);
    PtrArrayPush(&bodies, box);
    // One kind files the text in chunks and the other as a single block, so the attributes go down
    // both roads.
    for (FilerKind kind : {kFilerKindFile, kFilerKindUndoSnapshot}) {
        SCOPED_TRACE(kind);
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, BodiesWrite(&filer, &bodies));
        filer.Rewind();
        PtrArray back;
        ASSERT_EQ(kStatusOk, BodiesRead(&filer, &back));
        ASSERT_EQ(2, PtrArrayCount(&back));
        auto* splineBack = Keep(static_cast<KernelBody*>(back.items[0]));
        auto* boxBack = Keep(static_cast<KernelBody*>(back.items[1]));
        PointSetAttribute* set =
            PointSetAttributeOf(KernelEdgeAttribute(KernelBodyFirstWireEdge(splineBack)));
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(4, set->FitPointCount());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fit[i].y, set->FitPointAt(i).y);
        EXPECT_EQ(1.0, set->TangentAt(0).x);
        EXPECT_EQ(0.0, set->TangentAt(1).x);
        // Compared exactly, without a tolerance: the text form has to carry a double such as 0.01
        // without losing a bit.
        EXPECT_EQ(0.01, set->Tolerance());
        PtrArray facesBack;
        BodyFaces(boxBack, &facesBack, 0);
        ASSERT_EQ(6, facesBack.count);
        for (int i = 0; i < 6; ++i) {
            // No face has the tag -1, so a tag that was lost cannot pass for one that was read.
            int value = -1;
            SubentityTagValue(static_cast<KernelEntity*>(facesBack.items[i]), &value);
            EXPECT_EQ(10 + i, value);
        }
        PtrArray edgesBack;
        BodyEdges(boxBack, &edgesBack, 0);
        PointSetAttribute* empty =
            PointSetAttributeOf(KernelEdgeAttribute(static_cast<KernelEntity*>(edgesBack.items[0])));
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0, empty->FitPointCount());
        // With no points stored, the two tangents (0, 0, 1) and (0, 1, 0) are still told apart by
        // the component that is 1.
        EXPECT_EQ(1.0, empty->TangentAt(0).z);
        EXPECT_EQ(1.0, empty->TangentAt(1).y);
        EXPECT_EQ(0.25, empty->Tolerance());
    }
    // The same bodies give the same bytes again (attributes in sub-entity order).
    std::string first, second;
    ASSERT_EQ(kModelOk, KernelBodiesToBytes(&bodies, 1, &first));
    PtrArray back;
    ASSERT_EQ(kModelOk, KernelBodiesFromBytes(first.data(), first.size(), &back));
    for (int i = 0; i < back.count; ++i) Keep(static_cast<KernelBody*>(back.items[i]));
    ASSERT_EQ(kModelOk, KernelBodiesToBytes(&back, 1, &second));
    EXPECT_EQ(first, second);
}

TEST_F(BodyRecords, NamedFilesInBothFormsAndTheirRefusals) {
    PtrArray one;
    PtrArrayPush(&one, Keep(Box(2)));
    const std::string dir = testing::TempDir();
    // 1 is the text form and 0 the binary form; save and restore are given the same value.
    for (int text : {1, 0}) {
        SCOPED_TRACE(text);
        const std::string name = dir + "/body_records_test.dfv";
        ASSERT_EQ(kModelOk, KernelSaveBodies(name.c_str(), text, &one));
        PtrArray out;
        // Restoring adds to the list, unlike BodiesRead, which empties it first. The box of 5
        // stays at index 0 and the restored one lands at index 1.
        PtrArrayPush(&out, Keep(Box(5)));
        ASSERT_EQ(kModelOk, KernelRestoreBodies(name.c_str(), text, &out));
        ASSERT_EQ(2, PtrArrayCount(&out));  // appended
        EXPECT_NEAR(12.0, Volume(Keep(static_cast<KernelBody*>(out.items[1]))), 1e-9);
        std::remove(name.c_str());
    }
    PtrArray out;
    // A missing name is told apart from a file that cannot be opened: the first is not applicable,
    // the second a failed transfer file.
    EXPECT_EQ(kModelNotApplicable, KernelSaveBodies(nullptr, 1, &one));
    EXPECT_EQ(kModelNotApplicable, KernelRestoreBodies(nullptr, 1, &out));
    EXPECT_EQ(kModelTransferFileFailed, KernelSaveBodies("/nonexistent-dir/x.dfv", 1, &one));
    EXPECT_EQ(kModelTransferFileFailed, KernelRestoreBodies("/nonexistent-dir/x.dfv", 1, &out));
    // Neither failed restore may leave anything in the list.
    EXPECT_EQ(0, PtrArrayCount(&out));
}

}  // namespace body_records_test
}  // namespace drafter
