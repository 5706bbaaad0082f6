// Text typed on screen (typed_text.h).
#include "commands/draw/typed_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/draw/attribute_definition.h"
#include "commands/common/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/packed_codec.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/scalar_math.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

namespace {

// Entities appended by the latest entry. It is reset when an entry begins, so it reads 0 after a
// cancelled entry or one whose stream could not be opened.
int g_lastCount = 0;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kTypedTextGroup, item, fallback);
}

// Shifting writes the lowest byte first whatever the machine's byte order: 0x01020304 is stored as
// 04 03 02 01. GetU32 must mirror this order.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The double's bit pattern is copied into an integer, so the value survives the stream exactly,
// without rounding through text.
void PutDouble(std::uint8_t* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
double GetDouble(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The entry's typed-character stream and its counters.
struct TypedStream {
    PagedFile* file = nullptr;
    int records = 0;
    int lines = 0;
    int longest = 0;
    int current = 0;  // characters of the line being typed
};

// Only a record written in full is counted; a short write returns false and leaves the count
// alone.
bool Put(TypedStream* s, std::int32_t code, std::int32_t word, const Point3& point) {
    std::uint8_t bytes[kTypedRecordBytes];
    TypedRecordEncode(TypedRecord{code, word, point}, bytes);
    if (StreamWrite(bytes, 1, sizeof bytes, s->file) != sizeof bytes) return false;
    ++s->records;
    return true;
}

// Opens a line by saving both points of the current record. The replay places the line from these
// two records, so the current record may move on while typing continues.
void LineStart(TypedStream* s) {
    const LegacyEntityRecord& r = EntityRecord();
    Put(s, 0, kTypedWordStart, r.TextPoint);
    Put(s, 0, kTypedWordAlign, r.AlignPoint);
    s->current = 0;
    ++s->lines;
}

// Closes a line. The replay builds the entity at the end record; it has no branch for the close
// words and passes over them. The longest count is updated here, before LineStart clears the
// current one.
void LineEnd(TypedStream* s) {
    Put(s, kTypedEndOfLine, kTypedWordEnd, Point3());
    Put(s, 0, kTypedWordClose, Point3());
    Put(s, 0, kTypedWordClose, Point3());
    if (s->current > s->longest) s->longest = s->current;
}

// The key handler: one record per character; 13 ends the line and starts the next below → 1 when the
// entry ends (never: the end key ends it in the reading loop).
void Key(TypedStream* s, std::int32_t code) {
    if (code == kTypedEndOfLine) {
        LineEnd(s);
        // The next line starts one line down, as TEXT continues below the last text.
        IgnoreResult(TextNextLine(1));
        // Must follow the move to the next line, because LineStart saves the points as they stand
        // in the record at that moment.
        LineStart(s);
        return;
    }
    Put(s, code, kTypedWordChar, EntityRecord().TextPoint);
    ++s->current;
}

bool Blank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t') return false;
    return true;
}

}  // namespace

// Layout: code in bytes 0-3, word in 4-7, then x, y and z at 8, 16 and 24, eight bytes each, 32 in
// all. TypedRecordDecode reads the same offsets, so change both together.
void TypedRecordEncode(const TypedRecord& record, std::uint8_t out[kTypedRecordBytes]) {
    PutU32(out, static_cast<std::uint32_t>(record.code));
    PutU32(out + 4, static_cast<std::uint32_t>(record.word));
    PutDouble(out + 8, record.point.x);
    PutDouble(out + 16, record.point.y);
    PutDouble(out + 24, record.point.z);
}

TypedRecord TypedRecordDecode(const std::uint8_t in[kTypedRecordBytes]) {
    TypedRecord r;
    r.code = static_cast<std::int32_t>(GetU32(in));
    r.word = static_cast<std::int32_t>(GetU32(in + 4));
    r.point = Point3(GetDouble(in + 8), GetDouble(in + 16), GetDouble(in + 24));
    return r;
}

// Turns codes back into bytes, high byte first for a double-byte code, which reverses the pairing
// done while the line was read.
std::string TypedLineText(const std::vector<std::int32_t>& codes) {
    std::string text;
    for (std::int32_t code : codes) {
        if (code >= kTypedDoubleByteFirst) {
            text += static_cast<char>((code >> 8) & 0xFF);
            text += static_cast<char>(code & 0xFF);
        } else {
            text += static_cast<char>(code);
        }
    }
    return text;
}

int TextTypedLastCount() {
    return g_lastCount;
}

// Works in two passes: typed lines are first recorded in a temporary stream, then replayed into
// entities. Nothing is appended until typing has ended, so a cancel leaves the drawing without any
// of the lines. Returns 0 when at least one entity was made, kInputCancel on a cancel, and -1 if
// the stream cannot be opened or no entity results.
int TextTypedEntry() {
    g_lastCount = 0;
    TypedStream s;
    s.file = TempFileOpenNamed("typed");
    if (!s.file) return -1;
    LegacyEntityRecord& r = EntityRecord();
    // Aligned and fit texts turn towards their alignment point.
    if (r.HorizontalAlign == kJustifyAligned || r.HorizontalAlign == kJustifyFit) {
        // The angle runs from the text point to the alignment point: from (0,0) to (10,10) it is a
        // quarter of pi.
        r.Rotation =
            NormalizeAngle(std::atan2(r.AlignPoint.y - r.TextPoint.y, r.AlignPoint.x - r.TextPoint.x));
    }
    LineStart(&s);
    ConsolePrint("%s", Text(1, "Type the text; an empty line ends it.\n"));
    bool cancelled = false;
    for (;;) {
        std::string line;
        PromptShow(Text(2, "Text: "), 0);
        InputState& state = InputStateGet();
        state.promptShown = 0;
        LineRead(kLineKindText, 0);
        state.inputPending = 0;
        // Tested before the line is used, so whatever a cancelled read left in the state is not
        // recorded.
        if (InputWasCancelled()) {
            cancelled = true;
            break;
        }
        line = state.line;
        if (line.empty()) break;  // the end key
        // Two bytes of a lead byte and its trail make one double-byte code (high byte first).
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // The length test keeps a lead byte at the very end of the line from reading past it;
            // such a byte is recorded as a single code.
            if (c >= 0x80 && i + 1 < line.size() && CharIsLeadByte(c)) {
                // Bytes 0x82 0xA0 become the one code 0x82A0, and the extra increment skips the
                // trail byte.
                Key(&s, (static_cast<std::int32_t>(c) << 8) | static_cast<unsigned char>(line[i + 1]));
                ++i;
            } else {
                Key(&s, c);
            }
        }
        Key(&s, kTypedEndOfLine);
    }
    // A line is always open here, since each finished line starts the next. After an empty input
    // it holds no characters, and the replay drops it.
    LineEnd(&s);

    // Replay: each line's characters into the record, one entity per line with a visible character.
    StreamSeek(s.file, 0, SEEK_SET);
    ObjectId last = kNullObjectId;
    std::vector<char> buffer(static_cast<std::size_t>(TypedReplayBufferSize(s.longest)), '\0');
    std::uint8_t bytes[kTypedRecordBytes];
    TypedRecord start, align;
    std::vector<std::int32_t> codes;
    while (s.records > 1 && StreamRead(bytes, 1, sizeof bytes, s.file) == sizeof bytes) {
        const TypedRecord k = TypedRecordDecode(bytes);
        if (k.word == kTypedWordStart) {
            start = k;
            codes.clear();
        } else if (k.word == kTypedWordAlign) {
            align = k;
        } else if (k.word == kTypedWordChar) {
            codes.push_back(k.code);
        } else if (k.word == kTypedWordEnd) {
            const std::string text = TypedLineText(codes);
            // A blank line makes no entity but still takes up its place, as the points were saved
            // during typing: "A", spaces, "B" gives two entities, with B two lines below A.
            if (cancelled || text.empty() || Blank(text)) continue;
            // The record is packed before the line's points and text go in and unpacked after the
            // append, whether that succeeded or not, so one line's changes do not carry into the
            // next.
            PackedEntity* kept = EntityRecordPack();
            LegacyEntityRecord& e = EntityRecord();
            e.TextPoint = start.point;
            e.AlignPoint = align.point;
            StrDupInto(text.c_str(), &e.TextString);
            TextAlignForRecord(0);
            // A line that fails to append is left out of the count, and the replay goes on with
            // the next one.
            if (EntityAppendToSpace() == 0) {
                last = EntityState().CurrentEntityIdCopy;
                ++g_lastCount;
            }
            EntityRecordUnpack(kept);
        }
    }
    StreamCloseAndDelete(s.file);
    if (cancelled) return kInputCancel;
    TextDefaultsRecord();
    if (last == kNullObjectId) return -1;
    // Makes the last entity created the current record again, since the unpack after each append
    // had put the earlier contents back.
    IgnoreResult(EntityLoadById(last));
    return 0;
}

// The flag is raised only for the duration of this run and must be lowered afterwards, or later
// text commands would still see it set.
int TextTypedCommand() {
    TextTypedEntryFlag() = 1;
    TextContinuationRun();
    TextTypedEntryFlag() = 0;
    return 0;
}

}  // namespace drafter
