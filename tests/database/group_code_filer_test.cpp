/*
 * Drives the group code reader and the stub filer through prepared input and checks every answer.
 * ArrayFiler feeds an array of items to the base class through FetchRawItem, so that push-back,
 * structural stops, header reading and error reports run without a real file. Stream cases pair
 * such an array with a script of steps run in order on one filer, and since a status or a
 * push-back lasts from one step to the next, the order of the steps matters. RecordingStub takes
 * the other direction and turns each typed write into text that can be compared. Calls that end
 * the process are run as exit tests.
 */
#include "database/filing/group_code_filer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/filer_stub.h"
#include "database/core/handle_node.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {
namespace group_code_filer_test {
namespace {

using testing::ExitedWithCode;

// ---- Test filers ---------------------------------------------------------------------------------------

// One item of a test stream: the code and the value its kind uses.
struct Spec {
    // Selects which of the fields below FetchRawItem reads, by way of GroupCodeValueKind.
    std::int16_t code;
    double real = 0;
    std::int32_t integer = 0;
    // Borrowed, not copied: the characters must outlive the filer, which reads them when the item
    // is fetched and not when the filer is built.
    const char* text = nullptr;
};

Spec Int(std::int16_t code, std::int32_t value) {
    return Spec{code, 0, value, nullptr};
}
Spec Real(std::int16_t code, double value) {
    return Spec{code, value, 0, nullptr};
}
Spec Text(std::int16_t code, const char* text) {
    return Spec{code, 0, 0, text};
}

// Allocates with MemAlloc, terminator included, because the copy is handed to an item whose text
// GroupValueFree releases.
char* OwnedCopy(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// Serves the items of an array, each with an owned copy of its text, as the derived filers of an item
// source do.
class ArrayFiler : public GroupCodeFiler {
public:
    // The items are moved in, but their texts stay where the caller keeps them.
    explicit ArrayFiler(std::vector<Spec> items, int keepRecordType = 0)
        : items_(std::move(items)), keep_(keepRecordType) {}

    // With 1 a code 0 met while reading the header is taken as the record type; with 0 it is
    // delivered like an ordinary item.
    int KeepRecordType() override { return keep_; }
    // Puts the next item into CurrentItem and answers 1, or answers 0 when the array is used up.
    // The base class does the rest, such as skipping comments, stopping and reading the header.
    int FetchRawItem() override {
        ++fetches;
        // A pushed-back item is still in CurrentItem, so it is served again by leaving both it and
        // next_ alone. This must come before the end check, or an item pushed back after the last
        // fetch would be lost.
        if (ConsumePushBack()) return 1;
        if (next_ >= items_.size()) return 0;
        const Spec& spec = items_[next_++];
        TypedValueNode* current = CurrentItem();
        current->item.code = spec.code;
        TypedValueData& value = current->item.value;
        // Cleared first because some kinds fill just part of the value: a point gets its x from
        // the spec, and y and z stay 0.
        std::memset(&value, 0, sizeof value);
        switch (GroupCodeValueKind(spec.code)) {
            case kGroupKindReal:
                value.real = spec.real;
                break;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                // The spec holds 32 bits and the item 16, so test values have to fit; -7 and -9999
                // do.
                value.int16 = static_cast<std::int16_t>(spec.integer);
                break;
            case kGroupKindText:
                // The storage is asked for the length plus the terminator. A text of 500
                // characters needs 501 bytes.
                if (spec.text && useTextStorage) {
                    const std::size_t n = std::strlen(spec.text) + 1;
                    value.text = TextStorage(n);
                    std::memcpy(value.text, spec.text, n);
                } else {
                    // A spec without text gives a null text, not an empty one.
                    value.text = spec.text ? OwnedCopy(spec.text) : nullptr;
                }
                break;
            case kGroupKindPoint:
                value.point[0] = spec.real;
                break;
            // Also reached by -3, whose kind is none; its integer is 0 in the scripts.
            default:
                value.int32 = spec.integer;
                break;
        }
        return 1;
    }
    using GroupCodeFiler::PushedBack;

    int fetches = 0;
    // Texts go into the filer's kept text storage, as the interchange reader's do.
    bool useTextStorage = false;

private:
    std::vector<Spec> items_;
    // Index of the next item not yet fetched. A push-back does not move it back.
    std::size_t next_ = 0;
    int keep_;
};

// Records the typed group writes.
class RecordingStub : public FilerStub {
public:
    // One call of a writer: which one, the group code, and the value put into text so that a
    // single comparison covers every kind.
    struct Write {
        std::string op;
        int code;
        std::string value;
    };
    std::vector<Write> writes;

    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        // Reads through the pointer, so the id must not be null.
        return Add("id", code, std::to_string(*id));
    }
    int WriteGroupText(std::int16_t code, const char* text) override { return Add("text", code, text); }
    int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) override {
        // Notes the count and the first byte, as in "3:9" for the bytes 9, 8, 7; the chunk must
        // hold at least one byte.
        return Add("chunk", code, std::to_string(chunk->count) + ":" + std::to_string(chunk->bytes[0]));
    }
    int WriteGroupHandle(std::int16_t code, const Handle64* handle) override {
        return Add("handle", code, std::to_string(handle->high) + "/" + std::to_string(handle->low));
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        return Add("int32", code, std::to_string(value));
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        return Add("int16", code, std::to_string(value));
    }
    int WriteGroupReal(std::int16_t code, double value, int precision) override {
        // The precision is noted as well. std::to_string prints six decimals, so 2.5 with
        // precision -1 becomes "2.500000 p-1".
        return Add("real", code, std::to_string(value) + " p" + std::to_string(precision));
    }
    int WriteGroupPoint(std::int16_t code, const double* xyz, int precision) override {
        return Add("point", code,
                   std::to_string(xyz[0]) + "," + std::to_string(xyz[1]) + "," + std::to_string(xyz[2]) +
                       " p" + std::to_string(precision));
    }

private:
    // Answers the stub's own status, so a write succeeds as long as no error has been reported on
    // the stub.
    int Add(const char* op, int code, std::string value) {
        writes.push_back({op, code, std::move(value)});
        return Status();
    }
};

// ---- Value kinds ---------------------------------------------------------------------------------------

TEST(GroupCodeValueKind, CodesTheFilersRelyOn) {
    // Neighbouring codes can differ in kind, so they are listed one by one: 10 is a point while 38
    // is a real, and 5 and 105 are both texts.
    const struct {
        int code;
        int kind;
    } cases[] = {
        {-3, kGroupKindNone},       {1001, kGroupKindText},       {-1, kGroupKindInt32},
        {0, kGroupKindText},        {5, kGroupKindText},          {105, kGroupKindText},
        {6, kGroupKindText},        {8, kGroupKindText},          {38, kGroupKindReal},
        {39, kGroupKindReal},       {48, kGroupKindReal},         {60, kGroupKindInt16},
        {62, kGroupKindInt16},      {67, kGroupKindInt16},        {100, kGroupKindText},
        {999, kGroupKindText},      {10, kGroupKindPoint},        {310, kGroupKindChunk},
        {320, kGroupKindHandle},    {330, kGroupKindSoftPointer}, {340, kGroupKindHardPointer},
        {350, kGroupKindSoftOwner}, {360, kGroupKindHardOwner},   {290, kGroupKindInt16Small},
        {1004, kGroupKindChunk},    {1071, kGroupKindInt32},
        // The normal and the further directions and offsets after it are points.
        {210, kGroupKindPoint},     {211, kGroupKindPoint},       {212, kGroupKindPoint},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupCodeValueKind(c.code), c.kind) << "code " << c.code;
    }
    for (int code = 50; code <= 59; ++code) {
        EXPECT_EQ(GroupCodeValueKind(code), kGroupKindReal) << code;
    }
}

// The extremes of a 16-bit code, -32768 and 32767, are included because a table lookup without a
// bounds check would read far outside its table for them. 80, 101, 1020 and 1050 lie between
// ranges and must not take the kind of a neighbour.
TEST(GroupCodeValueKind, CodesOutsideTheRangesAnswerUnknown) {
    // Outside the span (never indexed) and gaps inside it.
    for (int code : {-32768, -6, 1072, 32767, 80, 101, 1020, 1050}) {
        EXPECT_EQ(GroupCodeValueKind(code), kGroupKindUnknown) << code;
    }
}

// A strict "less than" between the end of one range and the start of the next proves both the
// order and that no code belongs to two ranges. Gaps are allowed. The first and last ranges must
// agree with the two limit constants, so a range added at either end means changing the constant
// too.
TEST(GroupCodeValueKind, TableIsOrderedAndSpansLowestToHighest) {
    EXPECT_EQ(kGroupCodeRanges[0].first, kGroupCodeLowest);
    EXPECT_EQ(kGroupCodeRanges[kGroupCodeRangeCount - 1].last, kGroupCodeHighest);
    for (std::size_t i = 0; i < kGroupCodeRangeCount; ++i) {
        const GroupCodeRange& r = kGroupCodeRanges[i];
        EXPECT_LE(r.first, r.last) << i;
        // The first range has no predecessor to compare with.
        if (i > 0) {
            EXPECT_LT(kGroupCodeRanges[i - 1].last, r.first) << i;
        }
        // Every code of a range answers the range's kind.
        for (int code = r.first; code <= r.last; ++code) {
            // Asserts, so that a wrong range ends the test at its first code instead of reporting
            // each one.
            ASSERT_EQ(GroupCodeValueKind(code), r.kind) << code;
        }
    }
}

// The item's code decides what is released: a text for 1, the bytes of a chunk for 310, nothing
// for 40. Released pointers are set to null, which keeps a second release from touching the same
// block. The node itself is not freed, since here it lives on the stack.
TEST(GroupCodeValueFree, ReleasesOwnedTextAndChunkOnly) {
    TypedValueNode text{};
    text.item.code = 1;
    text.item.value.text = OwnedCopy("owned");
    GroupValueFree(&text);
    EXPECT_EQ(text.item.value.text, nullptr);

    TypedValueNode chunk{};
    chunk.item.code = 310;
    chunk.item.value.chunk.count = 4;
    chunk.item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(4));
    GroupValueFree(&chunk);
    EXPECT_EQ(chunk.item.value.chunk.bytes, nullptr);

    TypedValueNode real{};
    real.item.code = 40;
    real.item.value.real = 2.5;
    GroupValueFree(&real);
    EXPECT_EQ(real.item.value.real, 2.5);
    // A null node is accepted and does nothing.
    GroupValueFree(nullptr);
}

// ---- Reading streams -----------------------------------------------------------------------------------

enum class Op { kRead, kPushBack, kAtObjectEnd, kAtSubclass, kAtExtendedData, kClearStatus };

// One step of a script: the operation and what it must answer; a read also names the delivered code
// (kNoGroupCode when nothing was delivered) and, for texts, the delivered text.
struct Step {
    Op op;
    // For a read or a push-back this is the status returned; for an at-test it is the answer, 1 or
    // 0.
    int result;
    int code = kNoGroupCode;
    // A subclass step uses this for the name to ask for instead of a text to expect.
    const char* text = nullptr;
};

Step Read(int result, int code, const char* text = nullptr) {
    return Step{Op::kRead, result, code, text};
}
Step Pushback(int result) {
    return Step{Op::kPushBack, result};
}
Step ObjectEnd(int answer) {
    return Step{Op::kAtObjectEnd, answer};
}
// Unlike the other at-tests this one takes an argument, the name, which travels in the step's
// text.
Step Subclass(const char* name, int answer) {
    return Step{Op::kAtSubclass, answer, kNoGroupCode, name};
}
Step ExtendedData(int answer) {
    return Step{Op::kAtExtendedData, answer};
}

struct StreamCase {
    const char* name;
    // Nonzero makes reads stop with 41 in front of the structural items 0, 100, -3 and 1001
    // instead of delivering them.
    int stopAtStructure;
    // Nonzero makes reads take header codes into the filer's fields and go on to the first item
    // that is not one.
    int readHeader;
    std::vector<Spec> items;
    std::vector<Step> steps;
    // Compared with StatusWord, the raw word. Status would answer 0 for a stop of 41 and hide one
    // left over.
    int finalStatusWord;
};

// Each case runs on a filer of its own. Two kinds of status behave differently: 41 is a stop that
// a matching at-test clears, while an error such as 206 stays, and later reads, at-tests and
// push-backs are refused until it is cleared.
TEST(GroupCodeFilerStreams, DeliverItemsAndStatusesAsScripted) {
    // Take 10, 0 "ARC", 8 with stopping on. The first read gives 10, and the next two both answer
    // 41 without delivering anything. AtObjectEnd then answers 1 and lifts the stop, so the
    // following read delivers the 0 itself, and the next one the 8. Markers differ in what
    // survives the test: a matched 100 or a -3 is used up, while a 0 or a 1001 is still delivered.
    // A failed AtSubclass leaves 206, but a failed AtObjectEnd or AtExtendedData leaves no error.
    const StreamCase cases[] = {
        {"plain items, then the end of the source",
         0,
         0,
         {Real(10, 1.0), Text(0, "LINE"), Int(70, 3)},
         {Read(0, 10), Read(0, 0, "LINE"), Read(0, 70), Read(0, kNoGroupCode), Read(0, kNoGroupCode)},
         0},
        {"a second push back answers 53 and the item comes once more only",
         0,
         0,
         {Real(10, 1.0), Real(20, 2.0)},
         {Read(0, 10), Pushback(0), Pushback(kStatusIoError), Read(0, 10), Read(0, 20),
          Read(0, kNoGroupCode)},
         0},
        {"stop at object end: the 0 comes again after the at-test",
         1,
         0,
         {Real(10, 1.0), Text(0, "ARC"), Text(8, "L")},
         {Read(0, 10), Read(41, kNoGroupCode), Read(41, kNoGroupCode), ObjectEnd(1), Read(0, 0, "ARC"),
          Read(0, 8, "L")},
         0},
        {"extended data: after -3 the first 1001 comes, a later 1001 stops again",
         1,
         0,
         {Int(-3, 0), Text(1001, "APP1"), Int(1070, 5), Text(1001, "APP2"), Int(1070, 6)},
         {Read(41, kNoGroupCode), ExtendedData(1), Read(0, 1001, "APP1"), Read(0, 1070),
          Read(41, kNoGroupCode), ExtendedData(1), Read(0, 1001, "APP2"), Read(0, 1070),
          Read(0, kNoGroupCode)},
         0},
        {"a matching subclass test uses the marker up; the next marker stops again",
         1,
         0,
         {Text(100, "EntityData"), Text(100, "LineData"), Real(10, 1.0)},
         {Read(41, kNoGroupCode), Subclass("EntityData", 1), Read(41, kNoGroupCode), Subclass("LineData", 1),
          Read(0, 10)},
         0},
        {"subclass names compare byte for byte",
         1,
         0,
         {Text(100, "LineData"), Real(10, 1.0)},
         {Subclass("linedata", 0), Read(kStatusNoSubclassMarker, kNoGroupCode)},
         kStatusNoSubclassMarker},
        {"a missing subclass marker reports 206 and the error stands",
         1,
         0,
         {Real(10, 1.0), Text(0, "LINE")},
         {Subclass("LineData", 0), Read(kStatusNoSubclassMarker, kNoGroupCode), ObjectEnd(0),
          Pushback(kStatusNoSubclassMarker)},
         kStatusNoSubclassMarker},
        {"an at-test meeting an ordinary item puts it back",
         1,
         0,
         {Real(10, 1.0), Real(20, 2.0)},
         {ObjectEnd(0), ExtendedData(0), Read(0, 10), Read(0, 20), ObjectEnd(0), Read(0, kNoGroupCode)},
         0},
        {"at object end stopped at a subclass marker answers 0 and the stop stays",
         1,
         0,
         {Text(100, "LineData"), Real(10, 1.0)},
         {Read(41, kNoGroupCode), ObjectEnd(0), ExtendedData(0), Subclass("LineData", 1), Read(0, 10)},
         0},
        {"without stop-at-structure the structural codes are ordinary items",
         0,
         0,
         {Int(-3, 0), Text(1001, "APP"), Text(100, "LineData"), Text(0, "LINE")},
         {Read(0, -3), Read(0, 1001, "APP"), Read(0, 100, "LineData"), Read(0, 0, "LINE")},
         0},
        {"comments are skipped everywhere",
         0,
         0,
         {Text(999, "one"), Real(10, 1.0), Text(999, "two"), Text(999, "three"), Real(20, 2.0)},
         {Read(0, 10), Read(0, 20), Read(0, kNoGroupCode)},
         0},
        {"header codes are consumed on the way",
         0,
         1,
         {Text(8, "WALLS"), Int(62, 3), Text(999, "note"), Real(10, 1.0)},
         {Read(0, 10), Read(0, kNoGroupCode)},
         0},
        {"a zero handle in the header is reported with 12",
         0,
         1,
         {Text(5, "0"), Real(10, 1.0)},
         {Read(kStatusZeroHandle, kNoGroupCode), Read(kStatusZeroHandle, kNoGroupCode)},
         kStatusZeroHandle},
        {"the record type is not consumed unless the filer keeps it",
         0,
         1,
         {Text(0, "LINE"), Real(10, 1.0)},
         {Read(0, 0, "LINE"), Read(0, 10)},
         0},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayFiler filer(c.items);
        // Both switches are set before the first read, because they decide what happens to an item
        // as it is fetched.
        filer.SetStopAtStructure(c.stopAtStructure);
        filer.SetReadHeader(c.readHeader);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (step.op) {
                case Op::kRead: {
                    TypedValueNode out{};
                    // A code that no script uses. When nothing is delivered, finding kNoGroupCode
                    // here proves that ReadNext wrote it and did not just leave the node alone.
                    out.item.code = 12345;
                    EXPECT_EQ(filer.ReadNext(&out), step.result);
                    EXPECT_EQ(out.item.code, step.code);
                    // Compared before the next step runs, since a later fetch may replace the
                    // filer's current item.
                    if (step.text) {
                        ASSERT_NE(out.item.value.text, nullptr);
                        EXPECT_STREQ(out.item.value.text, step.text);
                    }
                    break;
                }
                case Op::kPushBack:
                    EXPECT_EQ(filer.PushBack(), step.result);
                    break;
                case Op::kAtObjectEnd:
                    EXPECT_EQ(filer.AtObjectEnd(), step.result);
                    break;
                case Op::kAtSubclass:
                    EXPECT_EQ(filer.AtSubclass(step.text), step.result);
                    break;
                case Op::kAtExtendedData:
                    EXPECT_EQ(filer.AtExtendedData(), step.result);
                    break;
                case Op::kClearStatus:
                    filer.ClearStatus();
                    break;
            }
        }
        EXPECT_EQ(filer.StatusWord(), c.finalStatusWord);
    }
}

// Texts served through the kept text storage read back whole one after another, whatever their lengths,
// with and without a push-back between, and the at-tests still see the marker they stop at.
TEST(GroupCodeFilerStreams, TextsInTheKeptStorageReadBackOneAfterAnother) {
    const std::string longText(500, 'x');
    // The lengths run 1, 500, 2, 0, 501, 8, 1, so the storage has to grow, serve shorter texts
    // after longer ones, hold an empty one and grow again by a single byte.
    const std::vector<std::string> texts = {"a", longText, "bc", "", longText + "y", "DrEntity", "z"};
    std::vector<Spec> items;
    // The specs point into these strings, so texts must stay unchanged for as long as the filer is
    // read.
    for (const std::string& text : texts) items.push_back(Text(1, text.c_str()));
    items.push_back(Text(100, "DrLine"));
    ArrayFiler filer(items);
    filer.useTextStorage = true;
    filer.SetStopAtStructure(1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        TypedValueNode out{};
        ASSERT_EQ(filer.ReadNext(&out), kStatusOk);
        EXPECT_EQ(out.item.code, 1);
        EXPECT_EQ(std::string(out.item.value.text), texts[i]);
        if (i == 2) {
            // Pushed back: the same text again, not the next one's storage.
            ASSERT_EQ(filer.PushBack(), kStatusOk);
            ASSERT_EQ(filer.ReadNext(&out), kStatusOk);
            EXPECT_EQ(std::string(out.item.value.text), texts[i]);
        }
    }
    // No read has stopped at the marker yet; the at-test fetches it by itself.
    EXPECT_EQ(filer.AtSubclass("DrLine"), 1);
}

// A stop at structure counts as success for Status, so code that must notice it has to ask
// AtGroupEnd or StatusWord. Both go on showing the stop until the status is cleared.
TEST(GroupCodeFilerStreams, StatusQueryAnswersEndOfGroupAsSuccess) {
    ArrayFiler filer({Text(0, "LINE")});
    filer.SetStopAtStructure(1);
    // A null target is allowed: the read runs as usual and no item is handed out.
    EXPECT_EQ(filer.ReadNext(nullptr), kStatusEndOfData);
    EXPECT_EQ(filer.StatusWord(), kStatusEndOfData);
    EXPECT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(FilerStubStatusForward(&filer), kStatusOk);
    EXPECT_EQ(filer.AtGroupEnd(), 1);
    EXPECT_STREQ(filer.MessageText(), "End of object.");
    filer.ClearStatus();
    EXPECT_EQ(filer.AtGroupEnd(), 0);
}

TEST(GroupCodeFilerStreams, SubclassStopNamesTheMarkerInTheMessage) {
    ArrayFiler filer({Text(100, "LineData")});
    filer.SetStopAtStructure(1);
    EXPECT_EQ(filer.ReadNext(nullptr), kStatusEndOfData);
    EXPECT_STREQ(filer.MessageText(), "Start of subclass LineData.");
    // The stop is at LineData, so asking for another name turns the 41 into the error 206 and
    // replaces the message. The first message names the marker found, the second the one wanted.
    EXPECT_EQ(filer.AtSubclass("CircleData"), 0);
    EXPECT_EQ(filer.StatusWord(), kStatusNoSubclassMarker);
    EXPECT_STREQ(filer.MessageText(), "Subclass marker CircleData expected.");
}

// An at-test normally puts back the item it looked at. At the end there is none, and a push-back
// would make the next read serve an item that was never fetched.
TEST(GroupCodeFilerStreams, AtTestAtTheEndOfTheSourcePushesNothingBack) {
    ArrayFiler filer({});
    EXPECT_EQ(filer.AtObjectEnd(), 0);
    EXPECT_EQ(filer.PushedBack(), 0);
    // A second push-back in a row would answer kStatusIoError, so success here confirms that none
    // was pending.
    EXPECT_EQ(filer.PushBack(), kStatusOk);  // nothing pushed back before
}

// ---- The entity header ---------------------------------------------------------------------------------

TEST(GroupCodeFilerHeader, EveryHeaderCodeFillsItsField) {
    // A single read takes in all the codes up to the 0 and delivers the 10. The record type comes
    // last here and is still kept, because the filer is built with 1.
    ArrayFiler filer(
        {Int(-1, 77), Text(5, "1F"), Text(6, "DASHED"), Text(8, "L1"), Real(38, 1.5), Real(39, 2.5),
         Real(48, 0.5), Int(60, 1), Int(62, -7), Int(67, 1), Text(0, "LINE"), Real(10, 4.0)},
        1);
    filer.SetReadHeader(1);
    TypedValueNode out{};
    ASSERT_EQ(filer.ReadNext(&out), kStatusOk);
    EXPECT_EQ(out.item.code, 10);
    EXPECT_EQ(out.item.value.point[0], 4.0);
    EXPECT_EQ(filer.EntityName(), 77);
    // Handle texts are hexadecimal: "1F" is 16 + 15 = 31.
    EXPECT_EQ(Handle64ToU64(filer.Handle()), 0x1Fu);
    EXPECT_STREQ(filer.Linetype(), "DASHED");
    EXPECT_STREQ(filer.Layer(), "L1");
    EXPECT_EQ(filer.Elevation(), 1.5);
    EXPECT_EQ(filer.Thickness(), 2.5);
    EXPECT_EQ(filer.LinetypeScale(), 0.5);
    EXPECT_EQ(filer.Visibility(), 1);
    EXPECT_EQ(filer.Color(), -7);  // widened with its sign
    EXPECT_EQ(filer.Space(), 1);
    EXPECT_STREQ(filer.RecordType(), "LINE");
}

// A header text met again replaces the one before, whether it is longer, shorter or as long (the holder's
// block is reused while it fits).
TEST(GroupCodeFilerHeader, ARepeatedHeaderTextReplacesTheOneBefore) {
    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        std::vector<std::string> layers;
    };
    // A reused block must take the new terminator too: "L2" copied over "A_LONGER_LAYER_NAME"
    // without it would read "L2LONGER_LAYER_NAME".
    const Case cases[] = {
        {"shorter after longer", {"A_LONGER_LAYER_NAME", "L2"}},
        {"longer after shorter", {"L1", "A_LONGER_LAYER_NAME"}},
        {"as long", {"L1", "L2"}},
        {"empty between", {"L1", "", "L3"}},
        {"long, short, long", {longName, "L", longName + "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> linetypes;
        // All names are built before any pointer to them is taken. Growing the vector moves its
        // strings, which could leave earlier pointers dangling.
        for (const std::string& layer : c.layers) linetypes.push_back(layer + "-LT");
        std::vector<Spec> items;
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            items.push_back(Text(8, c.layers[i].c_str()));
            items.push_back(Text(6, linetypes[i].c_str()));
        }
        // Not a header code, so it ends the header and lets one read get through all the repeats.
        items.push_back(Real(10, 1.0));
        ArrayFiler filer(items, 1);
        filer.SetReadHeader(1);
        ASSERT_EQ(filer.ReadNext(nullptr), kStatusOk);
        // The last text wins. Layers and linetypes alternate in the stream and differ by "-LT", so
        // a mix-up between the two holders would show.
        EXPECT_EQ(std::string(filer.Layer()), c.layers.back());
        EXPECT_EQ(std::string(filer.Linetype()), c.layers.back() + "-LT");
    }
}

// These values stand for fields that no header item has set. The three reals use kModelUnsetReal
// rather than 0, so an elevation of 0 can be told from a missing one.
TEST(GroupCodeFilerHeader, DefaultsBeforeAnyHeaderItem) {
    ArrayFiler filer({});
    EXPECT_EQ(filer.EntityName(), 0);
    EXPECT_EQ(filer.RecordType(), nullptr);
    EXPECT_TRUE(Handle64IsNull(filer.Handle()));
    EXPECT_EQ(filer.Color(), 257);
    EXPECT_EQ(filer.Visibility(), -9999);
    EXPECT_EQ(filer.LinetypeScale(), kModelUnsetReal);
    EXPECT_EQ(filer.Elevation(), kModelUnsetReal);
    EXPECT_EQ(filer.Thickness(), kModelUnsetReal);
    EXPECT_EQ(filer.Space(), 0);
    EXPECT_STREQ(filer.MessageText(), "No error.");
}

// Space answers 0 for -9999, the same as when no 67 was read, so callers cannot tell the two
// apart.
TEST(GroupCodeFilerHeader, SpaceOfMinus9999AnswersZero) {
    ArrayFiler filer({Int(67, -9999), Real(10, 0.0)});
    filer.SetReadHeader(1);
    ASSERT_EQ(filer.ReadNext(nullptr), kStatusOk);
    EXPECT_EQ(filer.Space(), 0);
}

// Reset clears the status, both switches and most header fields, yet elevation and thickness carry
// over to what is read next, and a pushed-back item is not lost. Code that reuses a filer has to
// allow for both.
TEST(GroupCodeFilerHeader, ResetKeepsElevationThicknessPushBackAndCurrentItem) {
    ArrayFiler filer({Text(8, "L1"), Int(62, 5), Real(38, 1.0), Real(39, 2.0), Real(48, 3.0), Int(60, 1),
                      Text(5, "AB"), Real(10, 9.0), Real(20, 8.0)});
    filer.SetReadHeader(1);
    filer.SetStopAtStructure(1);
    ASSERT_EQ(filer.ReadNext(nullptr), kStatusOk);
    ASSERT_EQ(filer.PushBack(), kStatusOk);
    // Set directly and not through Report, because reporting an error drops the current item and
    // its push-back, which this test needs to keep.
    filer.SetStatus(kStatusIoError);

    EXPECT_EQ(filer.Reset(), 1);
    EXPECT_EQ(filer.StatusWord(), 0);
    EXPECT_EQ(filer.ReadHeader(), 0);
    EXPECT_EQ(filer.StopAtStructure(), 0);
    EXPECT_EQ(filer.Layer(), nullptr);
    EXPECT_EQ(filer.Color(), 257);
    EXPECT_EQ(filer.Visibility(), -9999);
    EXPECT_EQ(filer.LinetypeScale(), kModelUnsetReal);
    EXPECT_TRUE(Handle64IsNull(filer.Handle()));
    EXPECT_EQ(filer.Elevation(), 1.0);
    EXPECT_EQ(filer.Thickness(), 2.0);
    // The pushed-back item comes again.
    TypedValueNode out{};
    // The source already stands at the 20, so getting the 10 with 9.0 shows that it came from the
    // push-back. Reading of the header is off by now.
    ASSERT_EQ(filer.ReadNext(&out), kStatusOk);
    EXPECT_EQ(out.item.code, 10);
    EXPECT_EQ(out.item.value.point[0], 9.0);
}

// ---- Reports -------------------------------------------------------------------------------------------

TEST(GroupCodeFilerReport, FirstErrorStandsAndReleasesTheCurrentItem) {
    ArrayFiler filer({Real(10, 1.0), Real(20, 2.0)});
    ASSERT_EQ(filer.ReadNext(nullptr), kStatusOk);
    ASSERT_EQ(filer.PushBack(), kStatusOk);
    // A stop is reported like an error but does not count as the first one: the next report
    // replaces its status and message.
    EXPECT_EQ(filer.Report(kStatusEndOfData, "stop %d", 1), kStatusEndOfData);
    EXPECT_STREQ(filer.MessageText(), "stop 1");
    EXPECT_EQ(filer.PushedBack(), 1);  // 41 keeps the current item and its push-back

    EXPECT_EQ(filer.Report(kStatusNotAHandle, "bad %s", "item"), kStatusNotAHandle);
    EXPECT_STREQ(filer.MessageText(), "bad item");
    EXPECT_EQ(filer.PushedBack(), 0);

    // Once an error stands, a report changes nothing and answers the earlier status, so the first
    // cause is the one that reaches the caller.
    EXPECT_EQ(filer.Report(kStatusIoError, "later"), kStatusNotAHandle);
    EXPECT_EQ(filer.Report52("later"), kStatusNotAHandle);
    EXPECT_STREQ(filer.MessageText(), "bad item");
    filer.ClearStatus();
    TypedValueNode out{};
    // Clearing the status does not bring the dropped item back. Reading goes on with 20, and the
    // 10 is gone.
    EXPECT_EQ(filer.ReadNext(&out), kStatusOk);
    EXPECT_EQ(out.item.code, 20);
}

TEST(GroupCodeFilerReport, LongReportIsCutToTheBuffer) {
    ArrayFiler filer({});
    const std::string longText(500, 'x');
    filer.Report(kStatusFailed, "%s", longText.c_str());
    // The buffer size includes the terminator, so one character fewer than that is kept of the
    // 500.
    EXPECT_EQ(std::strlen(filer.MessageText()), kGroupCodeMessageSize - 1);
    // Without a format the message stays.
    filer.ClearStatus();
    // The status is set but the old text stays, so its length is still that of the cut message.
    filer.Report(kStatusFailed, nullptr);
    EXPECT_EQ(std::strlen(filer.MessageText()), kGroupCodeMessageSize - 1);
}

TEST(GroupCodeFilerReport, ReadHandleItem) {
    const struct {
        const char* name;
        std::int16_t code;
        const char* text;
        int status;
        std::uint64_t handle;
    } cases[] = {
        {"code 5", 5, "2A", 0, 0x2A},
        {"code 105", 105, "ffff0000", 0, 0xFFFF0000u},
        {"zero", 105, "0", kStatusZeroHandle, 0},
        {"not a handle", 10, nullptr, kStatusNotAHandle, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filer for each case, since the first error stands and would hide the result of the
        // next one.
        ArrayFiler filer({});
        TypedValueNode item{};
        item.item.code = c.code;
        // The item points at a literal, which holds as long as ReadHandleItem reads the text
        // without changing or freeing it.
        item.item.value.text = const_cast<char*>(c.text);
        EXPECT_EQ(filer.ReadHandleItem(&item), c.status);
        // "ffff0000" has its top 32-bit bit set, so a sign-extended conversion would fill the
        // upper half and fail here. The failing cases leave the handle at 0.
        EXPECT_EQ(Handle64ToU64(filer.Handle()), c.handle);
    }
    ArrayFiler filer({});
    // A null item gets the same status and message as an item with a code that is not a handle.
    filer.ReadHandleItem(nullptr);
    EXPECT_EQ(filer.StatusWord(), kStatusNotAHandle);
    EXPECT_STREQ(filer.MessageText(), "The group item is not a handle.");
}

// Checks that the texts built into the program match those of the message file, so a message
// changed in one place must be changed in the other. The table is closed and opened again in each
// round, since the built-in text is used while it is closed.
TEST(GroupCodeFilerReport, TextsComeFromTheMessageFile) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    char builtIn[kGroupCodeMessageSize];
    for (int item = 1; item <= 8; ++item) {
        int length = 0;
        const char* text = MsgTableLookup(kGroupCodeMessageGroup, item, &length);
        // Makes sure the lookup found the file's entry and did not fall back to a fixed text,
        // which would make the comparison pointless.
        ASSERT_FALSE(MsgTableIsFixedText(text)) << item;
        char fromFile[kGroupCodeMessageSize];
        GroupCodeMessageText(item, fromFile);
        // The looked-up text is cut to the length of the copy, so it need not end right there.
        // This is done before the table is closed, while the pointer into it is still in use.
        EXPECT_EQ(std::string(fromFile), std::string(text, std::strlen(fromFile))) << item;
        MsgTableClose(0);
        GroupCodeMessageText(item, builtIn);
        EXPECT_STREQ(builtIn, fromFile) << "built-in text of item " << item;
        ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    }
    // The last round opened the table again, so it is closed here to leave nothing open for later
    // tests.
    MsgTableClose(0);
}

// ---- The stub ------------------------------------------------------------------------------------------

TEST(FilerStubWriteItem, WritesEachValueKindThroughItsWriter) {
    struct Case {
        std::int16_t code;
        const char* op;
        const char* value;
    };
    // The pointer and owner kinds, 330 to 360, are expected at the 32-bit writer and not at
    // WriteGroupId. Reals and points are written with precision -1.
    const Case cases[] = {
        {40, "real", "2.500000 p-1"}, {90, "int32", "-5"},
        {70, "int16", "-5"},          {290, "int16", "-5"},  // kind 4 goes through the same 16-bit writer
        {1, "text", "hello"},         {310, "chunk", "3:9"},
        {320, "handle", "1/2"},       {330, "int32", "123"},
        {340, "int32", "123"},        {350, "int32", "123"},
        {360, "int32", "123"},        {10, "point", "1.000000,2.000000,3.000000 p-1"},
    };
    std::uint8_t bytes[3] = {9, 8, 7};
    char text[] = "hello";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RecordingStub stub;
        TypedValueNode item{};
        item.item.code = c.code;
        // Uses the same kind lookup as the writer, so the field filled here is the one that gets
        // read.
        switch (GroupCodeValueKind(c.code)) {
            case kGroupKindReal:
                item.item.value.real = 2.5;
                break;
            case kGroupKindInt32:
                item.item.value.int32 = -5;
                break;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                item.item.value.int16 = -5;
                break;
            case kGroupKindText:
                item.item.value.text = text;
                break;
            case kGroupKindChunk:
                item.item.value.chunk = GroupChunk{3, bytes};
                break;
            case kGroupKindHandle: {
                // The bytes run from the most significant down: the first four give high 1 and the
                // last four low 2, recorded as "1/2". Read the other way round, high would be
                // 16777216.
                const std::uint8_t handle[8] = {0, 0, 0, 1, 0, 0, 0, 2};
                std::memcpy(item.item.value.handle, handle, 8);
                break;
            }
            case kGroupKindPoint:
                item.item.value.point[0] = 1;
                item.item.value.point[1] = 2;
                item.item.value.point[2] = 3;
                break;
            default:
                // The four pointer and owner kinds store an id.
                item.item.value.id = 123;
                break;
        }
        // A flat copy for the last check: writing must leave the item as it was. For texts and
        // chunks this compares the pointers, not what they point to.
        const TypedValueNode before = item;
        EXPECT_EQ(FilerStubWriteItem(&stub, &item), kStatusOk);
        // Asserts because the checks below read writes[0], which must exist. It also rules out a
        // second write.
        ASSERT_EQ(stub.writes.size(), 1u);
        EXPECT_EQ(stub.writes[0].op, c.op);
        EXPECT_EQ(stub.writes[0].code, c.code);
        EXPECT_EQ(stub.writes[0].value, c.value);
        EXPECT_EQ(std::memcmp(&before.item.value, &item.item.value, sizeof item.item.value), 0);
    }
}

TEST(FilerStubWriteItem, ItemsWithoutValueAreFatal) {
    // The two ways of having no value: -3 is known but its kind is none, and 80 lies in no range.
    for (std::int16_t code : {std::int16_t{-3}, std::int16_t{80}}) {
        // The block runs in a child process that must exit with 1 and print the text, so the test
        // program itself goes on.
        EXPECT_EXIT(
            {
                RecordingStub stub;
                TypedValueNode item{};
                item.item.code = code;
                stub.WriteItem(&item);
            },
            ExitedWithCode(1), "no value to write")
            << code;
    }
}

TEST(FilerStubStatus, StatusReportsAndAnswers) {
    FilerStub stub;
    EXPECT_EQ(stub.Kind(), kFilerKindGroupCode);
    EXPECT_EQ(FilerStubStatus(&stub), 0);
    EXPECT_EQ(FilerStubAnswerNo(&stub), 0);
    EXPECT_EQ(stub.KeepRecordType(), 0);
    EXPECT_EQ(stub.Variant(), 0);
    // Formats like printf and answers the status that stands afterwards, here the one just
    // reported.
    EXPECT_EQ(FilerStubReport(&stub, kStatusFailed, "first %d", 1), kStatusFailed);
    EXPECT_EQ(FilerStubReport52(&stub, "second"), kStatusFailed);  // the first error stands
    EXPECT_EQ(FilerStubStatus(&stub), kStatusFailed);
    EXPECT_EQ(FilerStubStatusWord(&stub), kStatusFailed);
    EXPECT_EQ(FilerStubStatusForward(&stub), kStatusFailed);
    // The null check answers for itself: the result is kStatusNullArgument although kStatusFailed
    // still stands on the stub.
    EXPECT_EQ(FilerStubWriteItem(&stub, nullptr), kStatusNullArgument);
}

// The plain stub ends the process for operations it has no implementation for, so a derived filer
// must override each one its callers use, as RecordingStub does with the writers. Each message
// names the operation.
TEST(FilerStubStatus, UnsupportedOperationsAreFatal) {
    using Call = void (*)(FilerStub*);
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // table. Null arguments will do, as the calls are expected to exit rather than use them.
    const struct {
        const char* text;
        Call call;
    } cases[] = {
        {"read next", [](FilerStub* s) { s->ReadNext(nullptr); }},
        {"write id", [](FilerStub* s) { s->WriteGroupId(330, nullptr); }},
        {"write text", [](FilerStub* s) { s->WriteGroupText(1, "x"); }},
        {"write binary chunk", [](FilerStub* s) { s->WriteGroupChunk(310, nullptr); }},
        {"write handle", [](FilerStub* s) { s->WriteGroupHandle(320, nullptr); }},
        {"write 32-bit integer", [](FilerStub* s) { s->WriteGroupInt32(90, 1); }},
        {"write 16-bit integer", [](FilerStub* s) { s->WriteGroupInt16(70, 1); }},
        {"write real", [](FilerStub* s) { s->WriteGroupReal(40, 1.0, -1); }},
        {"write point", [](FilerStub* s) { s->WriteGroupPoint(10, nullptr, -1); }},
        {"push back", [](FilerStub* s) { s->PushBack(); }},
        {"fetch raw item", [](FilerStub* s) { s->FetchRawItem(); }},
        {"elevation", [](FilerStub* s) { s->Elevation(); }},
        {"thickness", [](FilerStub* s) { s->Thickness(); }},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                FilerStub stub;
                c.call(&stub);
            },
            ExitedWithCode(1), c.text);
    }
}

}  // namespace
}  // namespace group_code_filer_test
}  // namespace drafter
