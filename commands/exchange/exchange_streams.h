// The plain ends of the interchange file (.dfi): the readers that serve the import filer
// (editing/exchange_import.h) its groups from bytes in memory or from a file, and the writers behind the
// export's ExchangeWriterInterface (editing/exchange_writer.h) that append to a byte buffer or write to a
// file (PagedFile). The import and export commands open the file, frame it (the binary form's sentinel)
// and hand the stream, standing at the first group, to these ends:
//
//   ExchangeStreamWriter out(binary, places, stream);
//   int status = ExchangeWriteTablesSection(out.Interface());   // 53 once a write to the file failed
//   if (status == 0) status = out.Finish();                     // what is held goes out, flushed
//
//   ExchangeFileReader in;
//   if (in.Load(stream, binary) == 0) ExchangeReadTablesSection(in.Interface(), binary);
//
// Text form: a code line, then a value line. Binary form: a 16-bit little-endian code, then the value in
// the width of the code's class (ExchangeBinaryValueKind): texts up to a zero byte, binary chunks (310-319,
// 1004) a count byte and that many bytes, reals 8 bytes, 16-bit integers 2 bytes (1071: 4), 32-bit
// integers (90-99) 4 bytes. A point is three groups in both forms: code (x), code + 10 (y), code + 20
// (z). Angles (codes 50 to 59) are read in degrees and handed on in radians; x and y keep the latest point
// coordinates (a point code, and a point code + 10).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>
#include <utility>
#include <vector>

#include "editing/exchange_import.h"
#include "editing/exchange_writer.h"

namespace drafter {

struct PagedFile;

// The next line of the text form from data[*at] into out, *at moved past it; a line ends with LF, CR LF or
// CR (dropped) → false at the end of the bytes.
bool ExchangeTextLine(const std::uint8_t* data, std::size_t size, std::size_t* at, std::string* out);

// The binary form's value of a code (the class code / 10 decides; interchange format: never change).
enum ExchangeBinaryKind : int {
    kExchangeBinaryInvalid = 0,
    kExchangeBinaryText = 1,
    kExchangeBinaryChunk = 2,
    kExchangeBinaryReal = 3,
    kExchangeBinaryInt16 = 4,
    kExchangeBinaryInt32 = 5,
};
int ExchangeBinaryValueKind(int code);

// The rule a value line of the text form is checked by, from its group code: the file's code classes
// (ExchangeBinaryValueKind) give texts, reals, and integers of 16 and 32 bits; handles and references
// (105, 320-369, 1005; not 5, which is also a text) are hexadecimal (1 to 16 digits), flags (290-299) 0
// or 1, integers of 160-169 64-bit. Numbers and handles may have blanks around them and nothing else; a
// text may hold anything but a zero byte. Reals and points of 110-139 (outside the classes) are reals; any
// other code outside the classes is not checked (the import filer refuses it by its kind).
enum ExchangeValueRule : int {
    kExchangeRuleNone = 0,
    kExchangeRuleText = 1,
    kExchangeRuleReal = 2,
    kExchangeRuleInt16 = 3,
    kExchangeRuleInt32 = 4,
    kExchangeRuleInt64 = 5,
    kExchangeRuleBoolean = 6,
    kExchangeRuleHandle = 7,
};
constexpr int kExchangeFlagCodeFirst = 290;
constexpr int kExchangeFlagCodeLast = 299;
constexpr int kExchangeInt64CodeFirst = 160;
constexpr int kExchangeInt64CodeLast = 169;
int ExchangeTextValueRule(int code);

// What both readers share: the bytes, the position and the current group's value slots behind the import
// filer's seam; Read (of the form) fills the slots.
class ExchangeStreamReader {
public:
    ExchangeStreamReader(const ExchangeStreamReader&) = delete;
    ExchangeStreamReader& operator=(const ExchangeStreamReader&) = delete;
    virtual ~ExchangeStreamReader() = default;
    const ExchangeReaderInterface* Interface() const { return &seam_; }
    // Reads a group → 1, or 0 at the end or at a group that does not decode.
    virtual int Read() = 0;
    std::int16_t Code() const { return code_; }
    const char* Text() const { return text_.c_str(); }
    // The tagged import's rules (ExchangeTaggedReadGroup): only codes of the file's classes, comments
    // (999) passed over in the text form and refused in the binary form, text escapes decoded, long texts
    // cut with a message, binary chunks over 127 bytes refused. Off: the plain readers' rules.
    void SetTagged(int tagged) { tagged_ = tagged ? 1 : 0; }
    int Tagged() const { return tagged_; }
    // The group counter: two per group read (its code line and its value line, in both forms); the
    // position report names it.
    int Groups() const { return groups_; }
    double X() const { return x_; }
    double Y() const { return y_; }
    double Real() const { return real_; }
    double Angle() const { return angle_; }
    std::int32_t Long() const { return long_; }
    std::int16_t Short() const { return short_; }

protected:
    // The bytes stay the caller's and must outlive the reader.
    ExchangeStreamReader(const std::uint8_t* data, std::size_t size);
    // The group read becomes current: its code, its text, and x or y for a point's coordinates.
    int Current(std::int16_t code);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::int16_t code_ = 0;
    std::string text_;
    const char* textPointer_ = "";
    double x_ = 0, y_ = 0, real_ = 0, angle_ = 0;
    std::int32_t long_ = 0;
    std::int16_t short_ = 0;
    // Set when the last read stopped at a value that does not fit its group's kind.
    int badValue_ = 0;
    int tagged_ = 0;
    int groups_ = 0;
    // Tagged: the counter at each mark, given back with the position on a return, so that the position
    // report names the group where reading stopped, not the groups looked at ahead.
    std::vector<std::pair<std::size_t, int>> marks_;
    ExchangeReaderInterface seam_{};
    // Text and handle groups read after a mark, kept by the position they start at, so that a read that
    // returns to the mark (a prescan of an object's header, then the object's own read) takes them again
    // without parsing their lines twice. Only groups whose read sets no value slot but the code and the
    // text are kept, and none that was cut with a report.
    struct KeptGroup {
        std::size_t from = SIZE_MAX;
        std::size_t to = 0;
        int groups = 0;
        int tagged = 0;
        std::int16_t code = 0;
        std::string text;
    };
    static constexpr int kKeptGroups = 8;
    KeptGroup kept_[kKeptGroups];
    int keptNext_ = 0;
    int keptSinceMark_ = 0;  // groups kept since the last mark; none once the ring is full
    bool keeping_ = false;   // from a mark to the return to a mark
    bool replaying_ = false;  // from a return to a mark to the first read of a group not kept
};

// The text form's reader.
class ExchangeTextReader : public ExchangeStreamReader {
public:
    ExchangeTextReader(const std::uint8_t* data, std::size_t size) : ExchangeStreamReader(data, size) {}
    // 0 also at a code line that is not a number, and at a value line that breaks its code's rule
    // (ExchangeTextValueRule): the group is current then, and the seam's badValue answers 1.
    int Read() override;

private:
    // Checks the value line by the rule and fills the value slots → 1, or 0 when it breaks the rule.
    int Value(int rule);
    // Tagged: the escapes of a text value decoded in place → 0 at a caret that ends the value.
    int Unescape();
};

// The binary form's reader (from the first group, after the file's sentinel).
class ExchangeBinaryReader : public ExchangeStreamReader {
public:
    ExchangeBinaryReader(const std::uint8_t* data, std::size_t size) : ExchangeStreamReader(data, size) {}
    // 0 also at a cut value or at a code of no class.
    int Read() override;

private:
    bool Take(void* out, std::size_t n);
};

// The import's reader over a file: the bytes from the stream's position to its end are read in once, then
// served in the text or the binary form (binary: the stream stands past the file's sentinel).
class ExchangeFileReader {
public:
    ExchangeFileReader() = default;
    ExchangeFileReader(const ExchangeFileReader&) = delete;
    ExchangeFileReader& operator=(const ExchangeFileReader&) = delete;
    // → 0, or 53 when the stream cannot be read (nothing is served then: Read answers 0).
    int Load(PagedFile* stream, int binary);
    const ExchangeReaderInterface* Interface() const;
    int Read();
    std::int16_t Code() const;
    const char* Text() const;
    int Binary() const { return binary_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<ExchangeStreamReader> form_;
    int binary_ = 0;
};

// ---- The tagged import's group reader ---------------------------------------------------------------------
//
// The import command reads its file one group at a time through ExchangeTaggedReadGroup, which serves the
// reader put in use by ExchangeTaggedReaderUse (tagged rules on). The group's values stay in the reader's
// slots (ExchangeTaggedReaderInUse()->Code(), Text(), X(), ...), where the section readers find them
// through its seam.

// Lines of the text form are read up to this many bytes, newline included (interchange format).
constexpr int kExchangeLineLimit = 2051;
// A text value keeps at most this many characters; a longer one is cut (message (158,98) with the count).
constexpr int kExchangeTextKeep = 2049;
// The comment code of the text form (refused in the binary form).
constexpr int kExchangeCommentCode = 999;
// The caret that opens an escape in a text value: caret blank → caret, caret c → c - 64.
constexpr char kExchangeEscapeCaret = '^';
constexpr int kExchangeEscapeOffset = 64;
// The message group of the group reader's and the import's reports, and its two items here.
constexpr int kExchangeReadMessageGroup = 158;
constexpr int kExchangeMsgChunkTooLong = 97;  // with kExchangeBinaryChunkMax
constexpr int kExchangeMsgTextCut = 98;       // with kExchangeTextKeep
// The class of a code (code / 10, toward zero) is one of the file's → its binary kind, else
// kExchangeBinaryInvalid (also for 999).
inline int ExchangeTaggedClassKind(int code) {
    return ExchangeBinaryValueKind(code);
}
// Puts the reader in use (tagged rules on) for ExchangeTaggedReadGroup; null: none.
void ExchangeTaggedReaderUse(ExchangeStreamReader* reader);
ExchangeStreamReader* ExchangeTaggedReaderInUse();
// Reads the next group of the reader in use into its slots → 1, or 0 at the end of the data, at an
// invalid group, or without a reader.
int ExchangeTaggedReadGroup();
// Whether the group reader's messages are printed (the import command installs the prompt-echo test;
// without one they are printed).
void ExchangeTaggedEchoUse(int (*echo)());

// The most decimal places of a real in the text form (the export's places are 0 to 16).
constexpr int kExchangeTextPlacesMax = 16;
// The decimal places a real is written with in the text form for the precision in force: the precision
// itself, or the most places when it is out of 0 to 16.
int ExchangeTextPlaces(int precision);

// The writers: groups appended to Bytes(), or written to a file. Text: reals in fixed notation with the
// precision's decimal places (ExchangeTextPlaces: the writer filer sets the places of each group, 16 for
// directions); binary: the precision is -1 and never used. Over a file, what is written goes out at every
// header step of the filer (its failed() query): a write the file refuses (a full disk, a stream not open
// for writing) makes failed() non-zero, which the filer turns into status 53.
class ExchangeStreamWriter {
public:
    // binary: the binary form; precision: the text form's places.
    ExchangeStreamWriter(int binary, std::int16_t precision);
    // The same, writing to the stream (not owned; the caller opens and closes it).
    ExchangeStreamWriter(int binary, std::int16_t precision, PagedFile* stream);
    ExchangeStreamWriter(const ExchangeStreamWriter&) = delete;
    ExchangeStreamWriter& operator=(const ExchangeStreamWriter&) = delete;
    const ExchangeWriterInterface* Interface() const { return &seam_; }
    // The bytes written (in memory), or held for the file.
    const std::string& Bytes() const { return out_; }
    void Clear() { out_.clear(); }
    int Binary() const { return binary_; }
    // The tagged export's text form: control characters and carets of text values written as escapes
    // (caret c + 64, caret blank), as the tagged reader decodes them.
    void SetTagged(int tagged) { tagged_ = tagged ? 1 : 0; }
    // The places of the text form from now on (the binary form keeps -1).
    void SetPlaces(std::int16_t places) {
        if (!binary_) precision_ = places;
    }
    std::int16_t Places() const { return precision_; }
    // Non-zero once a write failed (a file's, or a binary chunk too long for its count byte).
    int Failed();
    // Over a file: what is held goes out and the stream is flushed → 0, or 53 when anything failed. In
    // memory: 0, or 53 after a failed write.
    int Finish();

private:
    // Hands the held bytes to the file.
    void Drain();
    int Code(int code);
    int Line(const std::string& text);
    int Line(const char* text, std::size_t size);
    int Short(std::int16_t value);
    int Long(std::int32_t value);
    int Real(double value);
    int Text(const char* text);
    int Point(int code, const double* p, int n);
    int Chunk(int code, int count, const std::uint8_t* bytes);
    void Little(std::uint64_t value, int n);

    int binary_;
    std::int16_t precision_;
    int tagged_ = 0;
    int failed_ = 0;
    std::string out_;
    PagedFile* stream_ = nullptr;
    ExchangeWriterInterface seam_{};
};

}  // namespace drafter
