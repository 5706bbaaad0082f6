/*
 * Reads and writes streams of groups, each a code and a value, either as two text lines or as
 * little-endian binary fields. A reader works over bytes in memory and shows the current group
 * through function pointers and value slots, so its user need not know which form is underneath;
 * the file reader loads a stream whole and picks the form. The code alone decides how a value is
 * read. Tagged mode adds the file-level rules, such as cutting long texts. A writer gathers its
 * output in memory and passes it to its stream only when it is asked for its state or finished.
 */
#include "commands/exchange/exchange_streams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "database/filing/group_code_filer.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace {
constexpr std::size_t kMarksHeld = 8;
}  // namespace

// The bytes are not copied, so they must outlive the reader. The interface built here holds this
// object's address and the addresses of its members; a reader copied or moved to another place
// would leave it pointing at the old one.
ExchangeStreamReader::ExchangeStreamReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    seam_.context = this;
    seam_.readNext = [](void* c) { return static_cast<ExchangeStreamReader*>(c)->Read(); };
    // Reads on until the wanted code is current and returns 1. The groups passed over are lost to
    // the caller unless it marked the position first. -1 means a value did not fit its code, 0
    // that the data ended or a group was malformed.
    seam_.findGroup = [](void* c, int wanted) {
        auto* reader = static_cast<ExchangeStreamReader*>(c);
        while (reader->Read())
            if (reader->code_ == wanted) return 1;
        return reader->badValue_ ? -1 : 0;
    };
    seam_.badValue = [](void* c) { return static_cast<ExchangeStreamReader*>(c)->badValue_; };
    // A mark is the byte offset where the next group starts. In tagged mode the group counter is
    // stored beside it, because the counter cannot be worked out from the offset when the reader
    // comes back.
    seam_.markPosition = [](void* c) {
        auto* r = static_cast<ExchangeStreamReader*>(c);
        r->keeping_ = true;
        r->keptSinceMark_ = 0;
        if (r->tagged_) {
            const int now = r->groups_;
            auto found = std::find_if(r->marks_.begin(), r->marks_.end(),
                                      [r](const auto& m) { return m.first == r->at_; });
            // Marking the same offset again renews its entry, so an offset is held at most once
            // and the search on return finds the right counter.
            if (found != r->marks_.end()) {
                found->second = now;
            } else {
                // Marks nest shallowly: the oldest goes once a few are held.
                if (r->marks_.size() >= kMarksHeld) r->marks_.erase(r->marks_.begin());
                r->marks_.emplace_back(r->at_, now);
            }
        }
        return static_cast<std::int64_t>(r->at_);
    };
    // Moves back to the mark and lets the text reader serve the groups it kept. The code, text and
    // value slots still show the last group read until the next read replaces them.
    seam_.returnToMark = [](void* c, std::int64_t mark) {
        auto* r = static_cast<ExchangeStreamReader*>(c);
        r->at_ = static_cast<std::size_t>(mark);
        r->keeping_ = false;
        r->replaying_ = true;
        if (!r->tagged_) return;
        for (auto it = r->marks_.begin(); it != r->marks_.end(); ++it) {
            if (it->first != r->at_) continue;
            r->groups_ = it->second;
            // A mark's counter is used up by the return; a caller that wants to come back here a
            // second time marks the position again.
            r->marks_.erase(it);
            break;
        }
    };
    // The user of the interface holds these addresses and looks through them after each read, so
    // the slots must stay members that are overwritten in place.
    seam_.code = &code_;
    seam_.text = &textPointer_;
    seam_.x = &x_;
    seam_.y = &y_;
    seam_.real = &real_;
    seam_.angle = &angle_;
    seam_.longValue = &long_;
    seam_.shortValue = &short_;
}

// Completes every successful read. The text pointer is taken anew because assigning text_ may have
// moved its buffer. A point arrives as separate groups ten codes apart: where 10 is a point code,
// group 10 sets x_, and group 20 sets y_ because 20 - 10 is 10.
int ExchangeStreamReader::Current(std::int16_t code) {
    code_ = code;
    textPointer_ = text_.c_str();
    if (GroupCodeValueKind(code_) == kGroupKindPoint) x_ = real_;
    if (GroupCodeValueKind(code_ - 10) == kGroupKindPoint) y_ = real_;
    return 1;
}

bool ExchangeTextLine(const std::uint8_t* data, std::size_t size, std::size_t* at, std::string* out) {
    // Only the end of the data gives false. A last line without a line end is still returned, and
    // a line end at the very end of the data does not add an empty line.
    if (*at >= size) return false;
    const auto* begin = data + *at;
    const std::size_t rest = size - *at;
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', rest));
    const std::size_t upToLf = lf ? static_cast<std::size_t>(lf - begin) : rest;
    // A CR before the LF ends the line by itself unless the LF follows it at once.
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(begin, '\r', upToLf));
    std::size_t n = upToLf;
    std::size_t skip = lf ? 1 : 0;
    if (cr) {
        n = static_cast<std::size_t>(cr - begin);
        // Taking CR and LF together keeps a CR LF file from showing an empty line after each real
        // one. For "AB\r\n" n is 2 and upToLf is 3, so both are skipped and the offset moves by 4.
        // For "A\rB\n" only the CR is skipped, and "B" is the next line.
        skip = n + 1 == upToLf && lf ? 2 : 1;
    }
    out->assign(reinterpret_cast<const char*>(begin), n);
    *at += n + skip;
    return true;
}

// ---- Value lines of the text form ----------------------------------------------------------------------

int ExchangeTextValueRule(int code) {
    const int kind = GroupCodeValueKind(code);
    // The entity handle's code 5 is a text of the file's class 0 (a dimension style files a block name under
    // it): the import filer checks it as a handle where it is one.
    if (code == kGroupCodeRecordHandle || kind == kGroupKindHandle ||
        (kind >= kGroupKindSoftPointer && kind <= kGroupKindHardOwner))
        return kExchangeRuleHandle;
    // These two ranges are decided before the binary table is asked, since that table has no
    // boolean or 64-bit class to answer with.
    if (code >= kExchangeFlagCodeFirst && code <= kExchangeFlagCodeLast) return kExchangeRuleBoolean;
    if (code >= kExchangeInt64CodeFirst && code <= kExchangeInt64CodeLast) return kExchangeRuleInt64;
    switch (ExchangeBinaryValueKind(code)) {
        // In the text form a chunk is a line of hexadecimal digits, so it is taken as text and not
        // turned into bytes here.
        case kExchangeBinaryText:
        case kExchangeBinaryChunk:
            return kExchangeRuleText;
        case kExchangeBinaryReal:
            return kExchangeRuleReal;
        case kExchangeBinaryInt16:
            return kExchangeRuleInt16;
        case kExchangeBinaryInt32:
            return kExchangeRuleInt32;
        default:
            break;
    }
    // Codes outside the file's classes that the objects still file (points and reals of 110 to 139):
    // their kind's rule; any other code is the import filer's to refuse.
    switch (kind) {
        case kGroupKindReal:
        case kGroupKindPoint:
            return kExchangeRuleReal;
        default:
            return kExchangeRuleNone;
    }
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal integer: an optional sign, then digits, nothing else.
bool ScanInteger(const std::string& text, long long low, long long high, long long* out) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
    if (at == text.size()) return false;
    // Accumulated negatively, so that the lowest value of 64 bits fits.
    long long value = 0;
    const long long lowest = std::numeric_limits<long long>::min();
    for (; at < text.size(); ++at) {
        if (!IsDigit(text[at])) return false;
        const int digit = text[at] - '0';
        // Tests for overflow before it can happen. With value at -922337203685477580, digit 8
        // gives a bound of the same number and passes, landing exactly on the lowest value; digit
        // 9 gives a bound ending in 579, and the text is refused.
        if (value < (lowest + digit) / 10) return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 without
        // a minus is refused before the negation could overflow.
        if (value == lowest) return false;
        value = -value;
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// A decimal real in fixed or exponent notation (what every writer of the format wrote), finite.
bool ScanReal(const std::string& text, double* out) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t digits = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) ++digits;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && IsDigit(text[at]); ++at) ++digits;
    }
    // Digits are counted on both sides of the point together, so "5." and ".5" pass while "." and
    // a lone sign do not.
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        std::size_t exponent = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) ++exponent;
        if (exponent == 0) return false;
    }
    // Nothing may follow the number. Together with the digit tests this also keeps out "inf",
    // "nan" and hexadecimal forms, which a library conversion might accept.
    if (at != text.size()) return false;
    // The text is a plain decimal number now: converted without the locale's machinery (the same nearest
    // double as strtod; a value beyond the range of a double is refused either way).
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    // std::from_chars takes a leading minus but no plus, which is why the start was moved past a
    // plus. Reading text[0] is possible because at least one digit has been found.
    double value = 0;
    const std::from_chars_result done = std::from_chars(first, text.data() + text.size(), value);
    if (done.ec != std::errc() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// A handle: one to sixteen hexadecimal digits.
bool ScanHandle(const std::string& text) {
    // Only the form is checked; the handle stays in text_ for whoever uses it. Sixteen digits are
    // the most that fit in 64 bits.
    if (text.empty() || text.size() > 16) return false;
    for (const char c : text)
        if (!IsDigit(c) && !((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// Checks text_ against the rule and fills the value slots that belong to it, returning 0 where it
// does not fit. Text and handle rules leave the number slots as the previous group set them.
int ExchangeTextReader::Value(int rule) {
    if (rule == kExchangeRuleText) {
        // A zero byte would cut the text where nothing shows it.
        return text_.find('\0') == std::string::npos ? 1 : 0;
    }
    if (rule == kExchangeRuleNone) {
        // Without a rule nothing is refused: as much of the line as looks like a number is taken,
        // and 0 where nothing does. "12.7" gives 12.7 in real_ and 12 in long_.
        real_ = std::strtod(text_.c_str(), nullptr);
        if (!std::isfinite(real_)) real_ = 0;
        angle_ = real_ * std::acos(-1.0) / 180.0;
        const long value = std::strtol(text_.c_str(), nullptr, 10);
        long_ = static_cast<std::int32_t>(value);
        short_ = static_cast<std::int16_t>(value);
        return 1;
    }
    // Numbers and handles: blanks around the value are allowed, and dropped.
    std::size_t first = 0, last = text_.size();
    while (first < last && IsBlank(text_[first])) ++first;
    while (last > first && IsBlank(text_[last - 1])) --last;
    // The tail goes before the front because both indexes count from the untrimmed start. For " 12
    // " first is 1 and last is 3: the text is resized to 3 and then loses 1. A line of blanks
    // becomes empty, which every scanner below refuses.
    if (last < text_.size()) text_.resize(last);
    if (first > 0) text_.erase(0, first);
    long long integer = 0;
    switch (rule) {
        case kExchangeRuleHandle:
            return ScanHandle(text_) ? 1 : 0;
        case kExchangeRuleReal:
            if (!ScanReal(text_, &real_)) return 0;
            // The file holds degrees and angle_ holds radians, so 180 becomes pi.
            angle_ = real_ * std::acos(-1.0) / 180.0;
            return 1;
        case kExchangeRuleInt16:
            if (!ScanInteger(text_, INT16_MIN, INT16_MAX, &integer)) return 0;
            break;
        case kExchangeRuleInt32:
            if (!ScanInteger(text_, INT32_MIN, INT32_MAX, &integer)) return 0;
            break;
        case kExchangeRuleInt64:
            if (!ScanInteger(text_, INT64_MIN, INT64_MAX, &integer)) return 0;
            break;
        case kExchangeRuleBoolean:
            if (!ScanInteger(text_, 0, 1, &integer)) return 0;
            break;
        default:
            return 0;
    }
    // An integer fills all three number slots. The narrower ones keep only the low bits: 70000
    // under the 32-bit rule leaves 4464 in short_. A 64-bit value is complete only in text_, since
    // real_ may round it beyond 2^53.
    real_ = static_cast<double>(integer);
    long_ = static_cast<std::int32_t>(integer);
    short_ = static_cast<std::int16_t>(integer);
    return 1;
}

namespace {

// The group reader's report of (158, item) with one number, when the prompt echo allows it.
int (*g_echo)() = nullptr;
// The reader that ExchangeTaggedReadGroup reads from. It is not owned: whoever sets it must clear
// or replace it before that reader is destroyed.
ExchangeStreamReader* g_inUse = nullptr;

void ReadReport(int item, int number) {
    if (g_echo && !g_echo()) return;
    char fallback[64];
    // Copied through "%s" so that the %d stays in the fallback; the number is put in by
    // ConsolePrint, as it is for the message file's own text.
    std::snprintf(fallback, sizeof fallback, "%s",
                  item == kExchangeMsgChunkTooLong ? "Binary data longer than %d bytes in the interchange file.\n"
                                                   : "Text longer than %d characters cut in the interchange file.\n");
    ConsolePrint(MsgTextOr(kExchangeReadMessageGroup, item, fallback), number);
}

// A text of more than kExchangeTextKeep characters is cut to them, with the report.
void KeepAtMost(std::string* text) {
    if (text->size() <= static_cast<std::size_t>(kExchangeTextKeep)) return;
    text->resize(static_cast<std::size_t>(kExchangeTextKeep));
    ReadReport(kExchangeMsgTextCut, kExchangeTextKeep);
}

}  // namespace

// Switches the reader to tagged mode as well. Passing null only clears the pointer; the former
// reader stays tagged.
void ExchangeTaggedReaderUse(ExchangeStreamReader* reader) {
    g_inUse = reader;
    if (reader) reader->SetTagged(1);
}

ExchangeStreamReader* ExchangeTaggedReaderInUse() {
    return g_inUse;
}

int ExchangeTaggedReadGroup() {
    // With no reader in use the answer is 0, the same as at the end of the data.
    return g_inUse ? g_inUse->Read() : 0;
}

void ExchangeTaggedEchoUse(int (*echo)()) {
    // The callback silences the reports by returning 0. With null they are printed.
    g_echo = echo;
}

// Undoes the escapes that the writer's Text makes: a caret and a blank become a caret, and a caret
// and another character become that character less the offset. So "a^b" is written as "a^ b" and
// comes back as "a^b".
int ExchangeTextReader::Unescape() {
    // Most texts have neither a caret nor a byte that may lead a double-byte character: nothing to undo.
    bool plain = true;
    for (const char c : text_) {
        if (c == kExchangeEscapeCaret || static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) return 1;
    std::string out;
    out.reserve(text_.size());
    for (std::size_t i = 0; i < text_.size(); ++i) {
        const char c = text_[i];
        // A lead byte keeps the byte after it, whatever that is (a caret there is no escape).
        if (CharDbcsKind(static_cast<unsigned char>(c)) != 0 && i + 1 < text_.size()) {
            out += c;
            out += text_[++i];
            continue;
        }
        if (c != kExchangeEscapeCaret) {
            out += c;
            continue;
        }
        // A caret at the end has nothing to combine with. The read fails, and text_ still holds
        // the escaped line because the result is swapped in only at the end.
        if (i + 1 == text_.size()) return 0;
        const char next = text_[++i];
        out += next == ' ' ? kExchangeEscapeCaret : static_cast<char>(next - kExchangeEscapeOffset);
    }
    text_.swap(out);
    return 1;
}

// Returns 1 with the group current, or 0. badValue_ separates the two kinds of 0: it is set only
// when the group was well formed but its value did not fit the code's rule.
int ExchangeTextReader::Read() {
    badValue_ = 0;
    if (replaying_) {
        // After a return to a mark, kept groups are matched by the offset they started at. The
        // tagged state must match too, because it decides whether comments are dropped and escapes
        // undone. The first group not found ends the replay, and parsing goes on from the same
        // offset.
        for (const KeptGroup& kept : kept_) {
            if (kept.from != at_ || kept.tagged != tagged_) continue;
            at_ = kept.to;
            // Adds what the first reading added, comments included, so the counter is the same
            // whether a group was replayed or parsed.
            groups_ += kept.groups;
            text_ = kept.text;
            return Current(kept.code);
        }
        replaying_ = false;
    }
    // Taken before the loop so that a kept group covers any comments passed over in front of it.
    const std::size_t from = at_;
    const int groupsBefore = groups_;
    bool cut = false;
    std::string line;
    long code = 0;
    for (;;) {
        // Counted before each line is fetched, so the counter names the line that failed. After
        // three plain groups it stands at 6, and a bad code line in the fourth leaves it at 7.
        ++groups_;
        if (!ExchangeTextLine(data_, size_, &at_, &line)) return 0;
        // The code: leading blanks, a sign, digits (what follows them is not looked at).
        const char* at = line.c_str();
        while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
        const bool negative = *at == '-';
        if (*at == '-' || *at == '+') ++at;
        unsigned long magnitude = 0;
        const std::from_chars_result done = std::from_chars(at, line.c_str() + line.size(), magnitude);
        // The sign was taken off above, so a second one fails here, as does an empty line. 32768
        // is let through at this point only for the negative case; the range test below refuses it
        // as a positive code.
        if (done.ec != std::errc() || magnitude > 32768) return 0;
        code = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
        if (code < -32768 || code > 32767) return 0;
        // In tagged mode a code without a value class ends the read, with badValue_ left at 0. The
        // comment code is exempt because its group is dropped below.
        if (tagged_ && code != kExchangeCommentCode &&
            ExchangeBinaryValueKind(static_cast<int>(code)) == kExchangeBinaryInvalid)
            return 0;
        ++groups_;
        if (!ExchangeTextLine(data_, size_, &at_, &text_)) return 0;
        // A comment's value line is passed over, and the next group read.
        if (!tagged_ || code != kExchangeCommentCode) break;
    }
    const int rule = ExchangeTextValueRule(static_cast<int>(code));
    if (tagged_ && rule == kExchangeRuleText) {
        // Unescaping comes before the cut, so the limit applies to the real characters and cannot
        // split an escape pair.
        if (!Unescape()) return 0;
        // A cut text is not kept for replay: a replayed group returns before KeepAtMost, and the
        // report would be missing.
        cut = text_.size() > static_cast<std::size_t>(kExchangeTextKeep);
        KeepAtMost(&text_);
    }
    if (!Value(rule)) {
        // The group stays current for the report (its code and its line); no value slot takes it.
        badValue_ = 1;
        code_ = static_cast<std::int16_t>(code);
        textPointer_ = text_.c_str();
        return 0;
    }
    // A text or handle group sets no value slot (nor x or y: its code is no point's): kept after a mark,
    // its read is taken again as it is.
    if (keeping_ && !cut && keptSinceMark_ < kKeptGroups &&
        (rule == kExchangeRuleText || rule == kExchangeRuleHandle) &&
        GroupCodeValueKind(static_cast<int>(code)) != kGroupKindPoint &&
        GroupCodeValueKind(static_cast<int>(code) - 10) != kGroupKindPoint) {
        // The slots are reused in a ring, but no more than kKeptGroups are kept after one mark.
        // The groups nearest the mark therefore survive, and those are the ones a replay asks for
        // first.
        KeptGroup& kept = kept_[keptNext_];
        keptNext_ = (keptNext_ + 1) % kKeptGroups;
        ++keptSinceMark_;
        kept.from = from;
        kept.to = at_;
        kept.groups = groups_ - groupsBefore;
        kept.tagged = tagged_;
        kept.code = static_cast<std::int16_t>(code);
        kept.text = text_;
    }
    return Current(static_cast<std::int16_t>(code));
}

// ---- Binary form ------------------------------------------------------------------------------------------

int ExchangeBinaryValueKind(int code) {
    if (code >= -9 && code <= -1) return kExchangeBinaryText;
    // These single codes and ranges are tested before the table of tens because they differ from
    // their neighbours: 1004 would fall under 100 as text, 1071 under 107 as a 16-bit number, and
    // 310 to 319 under 31 as text.
    if ((code >= 310 && code <= 319) || code == 1004) return kExchangeBinaryChunk;
    if (code == 1071) return kExchangeBinaryInt32;
    if (code < 0) return kExchangeBinaryInvalid;
    // The class fixes how many bytes the binary reader takes for a value. A code put in the wrong
    // row makes every later group start at the wrong byte.
    switch (code / 10) {
        case 0: case 10: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 100:
            return kExchangeBinaryText;
        case 1: case 2: case 3: case 4: case 5: case 14: case 21: case 22: case 23:
        case 101: case 102: case 103: case 104:
            return kExchangeBinaryReal;
        case 6: case 7: case 17: case 27: case 28: case 107:
            return kExchangeBinaryInt16;
        case 9:
            return kExchangeBinaryInt32;
        default:
            return kExchangeBinaryInvalid;
    }
}

bool ExchangeBinaryReader::Take(void* out, std::size_t n) {
    // Compares with what is left instead of adding to the offset, so a large n cannot wrap around.
    // On failure the offset does not move.
    if (size_ - at_ < n) return false;
    std::memcpy(out, data_ + at_, n);
    at_ += n;
    return true;
}

namespace {

std::uint64_t FromLittle(const std::uint8_t* bytes, int n) {
    std::uint64_t value = 0;
    // Built up from the highest byte down, so the result does not depend on the machine's byte
    // order: 2C 01 gives 1, then 256 + 44 = 300.
    for (int i = n; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

int ExchangeBinaryReader::Read() {
    std::uint8_t bytes[8];
    // A binary group counts as two, like the two lines of the text form, so that position reports
    // mean the same in both.
    groups_ += 2;
    if (!Take(bytes, 2)) return 0;
    const auto code = static_cast<std::int16_t>(FromLittle(bytes, 2));
    text_.clear();
    switch (ExchangeBinaryValueKind(code)) {
        case kExchangeBinaryText: {
            const auto* begin = data_ + at_;
            const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, size_ - at_));
            // A text must end with a zero byte inside the data; one that runs to the end without
            // it fails the read.
            if (!nul) return 0;
            text_.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin));
            // The offset must move while text_ still has its full length. After the cut it would
            // stop inside the text, and the rest would be read as a group code.
            at_ += text_.size() + 1;
            // A longer text is cut; the reader goes on after its zero byte.
            if (tagged_) KeepAtMost(&text_);
            break;
        }
        case kExchangeBinaryChunk: {
            // The count byte stays in front of the bytes: the import filer reads it from there.
            std::uint8_t count = 0;
            if (!Take(&count, 1)) return 0;
            if (tagged_ && count > kExchangeBinaryChunkMax) {
                ReadReport(kExchangeMsgChunkTooLong, kExchangeBinaryChunkMax);
                return 0;
            }
            if (size_ - at_ < count) return 0;
            text_.assign(1, static_cast<char>(count));
            text_.append(reinterpret_cast<const char*>(data_ + at_), count);
            at_ += count;
            break;
        }
        case kExchangeBinaryReal: {
            if (!Take(bytes, 8)) return 0;
            const std::uint64_t value = FromLittle(bytes, 8);
            std::memcpy(&real_, &value, 8);
            // An infinity or NaN is replaced by 0 and the read goes on, while the text form
            // refuses such a value.
            if (!std::isfinite(real_)) real_ = 0;
            angle_ = real_ * std::acos(-1.0) / 180.0;
            break;
        }
        case kExchangeBinaryInt16:
            if (!Take(bytes, 2)) return 0;
            short_ = static_cast<std::int16_t>(FromLittle(bytes, 2));
            // Widened from the signed value, so the bytes FF FF give -1 in both slots.
            long_ = short_;
            break;
        case kExchangeBinaryInt32:
            if (!Take(bytes, 4)) return 0;
            long_ = static_cast<std::int32_t>(FromLittle(bytes, 4));
            short_ = static_cast<std::int16_t>(long_);
            break;
        default:
            // Without a class the length of the value is unknown, so the next group cannot be
            // found and reading stops.
            return 0;
    }
    return Current(code);
}

// ---- Over a file ------------------------------------------------------------------------------------------

int ExchangeFileReader::Load(PagedFile* stream, int binary) {
    // Reads from the stream's present position to its end. Each load destroys the previous reader,
    // so an interface fetched before it must be fetched again.
    bytes_.clear();
    form_.reset();
    binary_ = binary ? 1 : 0;
    if (!stream) return kStatusIoError;
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t n = StreamRead(block, 1, sizeof block, stream);
        bytes_.insert(bytes_.end(), block, block + n);
        // A short block means the end or an error, and the error test after the loop tells which.
        // A file of exactly 131072 bytes takes three reads, the last one returning 0.
        if (n < sizeof block) break;
    }
    if (StreamHasError(stream)) {
        bytes_.clear();
        return kStatusIoError;
    }
    if (binary_) {
        // The reader points into bytes_, so it is made only after the last insert; growing the
        // vector later could move the bytes away from under it.
        form_ = std::make_unique<ExchangeBinaryReader>(bytes_.data(), bytes_.size());
    } else {
        form_ = std::make_unique<ExchangeTextReader>(bytes_.data(), bytes_.size());
    }
    return kStatusOk;
}

namespace {

// What a reader without a file serves: nothing.
struct EmptyForm {
    std::int16_t code = 0;
    const char* text = "";
    double value = 0;
    std::int32_t longValue = 0;
    std::int16_t shortValue = 0;
    ExchangeReaderInterface seam{};
    // The slots point at this object's own members, so a filer can look through them even when no
    // file is loaded.
    EmptyForm() {
        seam.readNext = [](void*) { return 0; };
        seam.findGroup = [](void*, int) { return 0; };
        seam.markPosition = [](void*) { return std::int64_t{0}; };
        seam.returnToMark = [](void*, std::int64_t) {};
        seam.code = &code;
        seam.text = &text;
        seam.x = seam.y = seam.real = seam.angle = &value;
        seam.longValue = &longValue;
        seam.shortValue = &shortValue;
    }
};

const EmptyForm& Empty() {
    // Made once and kept for the rest of the run, so the address handed out by Interface() stays
    // valid.
    static const EmptyForm empty;
    return empty;
}

}  // namespace

const ExchangeReaderInterface* ExchangeFileReader::Interface() const {
    return form_ ? form_->Interface() : &Empty().seam;
}

int ExchangeFileReader::Read() {
    return form_ ? form_->Read() : 0;
}

std::int16_t ExchangeFileReader::Code() const {
    return form_ ? form_->Code() : 0;
}

const char* ExchangeFileReader::Text() const {
    return form_ ? form_->Text() : "";
}

// ---- Writers ----------------------------------------------------------------------------------------------

int ExchangeTextPlaces(int precision) {
    // Out of range on either side gives the most places, not the nearest limit: -1 yields
    // kExchangeTextPlacesMax, not 0.
    if (precision < 0 || precision > kExchangeTextPlacesMax) return kExchangeTextPlacesMax;
    return precision;
}

ExchangeStreamWriter::ExchangeStreamWriter(int binary, std::int16_t precision)
    : binary_(binary ? 1 : 0), precision_(binary ? static_cast<std::int16_t>(-1) : precision) {
    seam_.context = this;
    seam_.writeGroupCode = [](void* c, int code) { return static_cast<ExchangeStreamWriter*>(c)->Code(code); };
    seam_.writeShort = [](void* c, std::int16_t v) { return static_cast<ExchangeStreamWriter*>(c)->Short(v); };
    // The formats have no one-byte value, so a byte is widened and takes two bytes in the binary
    // form.
    seam_.writeByte = [](void* c, std::int8_t v) { return static_cast<ExchangeStreamWriter*>(c)->Short(v); };
    seam_.writeLong = [](void* c, std::int32_t v) { return static_cast<ExchangeStreamWriter*>(c)->Long(v); };
    seam_.writeReal = [](void* c, double v) { return static_cast<ExchangeStreamWriter*>(c)->Real(v); };
    seam_.writePoint2 = [](void* c, int code, const double* p) {
        return static_cast<ExchangeStreamWriter*>(c)->Point(code, p, 2);
    };
    seam_.writePoint3 = [](void* c, int code, const double* p) {
        return static_cast<ExchangeStreamWriter*>(c)->Point(code, p, 3);
    };
    seam_.writeText = [](void* c, const char* t) { return static_cast<ExchangeStreamWriter*>(c)->Text(t); };
    seam_.writeChunk = [](void* c, int code, int count, const std::uint8_t* bytes) {
        return static_cast<ExchangeStreamWriter*>(c)->Chunk(code, count, bytes);
    };
    // Asking for the state also writes out what has been gathered, so a user that polls this now
    // and then keeps the buffer small.
    seam_.failed = [](void* c) { return static_cast<ExchangeStreamWriter*>(c)->Failed(); };
    seam_.precision = &precision_;
}

ExchangeStreamWriter::ExchangeStreamWriter(int binary, std::int16_t precision, PagedFile* stream)
    : ExchangeStreamWriter(binary, precision) {
    stream_ = stream;
    // A null stream given here is a failure from the start. The constructor without a stream
    // argument makes a writer that simply keeps its output in out_.
    if (!stream_) failed_ = 1;
}

void ExchangeStreamWriter::Drain() {
    if (!stream_) return;
    // After a failure nothing more is written, but the buffer is still emptied so it does not
    // grow. failed_ is not reset here, so an early error is still seen at the end.
    if (!out_.empty() && !failed_) {
        if (StreamWrite(out_.data(), 1, out_.size(), stream_) != out_.size()) failed_ = 1;
    }
    out_.clear();
    if (StreamHasError(stream_)) failed_ = 1;
}

int ExchangeStreamWriter::Failed() {
    Drain();
    return failed_;
}

// To be called after the last group: whatever was gathered since the last drain is still in
// memory, and the flush can bring out an error that the writes did not show.
int ExchangeStreamWriter::Finish() {
    Drain();
    if (stream_ && StreamFlush(stream_) != 0) failed_ = 1;
    return failed_ ? kStatusIoError : kStatusOk;
}

void ExchangeStreamWriter::Little(std::uint64_t value, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int ExchangeStreamWriter::Line(const std::string& text) {
    return Line(text.data(), text.size());
}

int ExchangeStreamWriter::Line(const char* text, std::size_t size) {
    // Like the other write methods this returns 0 whatever happens; errors show only through
    // failed_.
    out_.append(text, size);
    out_ += '\n';
    return 0;
}

namespace {

// The decimal text of an integer into buffer (at least 12 bytes) → its length.
std::size_t IntegerText(char* buffer, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters. No terminating zero is written, so the
    // length must be used.
    return static_cast<std::size_t>(std::to_chars(buffer, buffer + 12, value).ptr - buffer);
}

}  // namespace

int ExchangeStreamWriter::Code(int code) {
    if (!binary_) {
        char buffer[12];
        return Line(buffer, IntegerText(buffer, code));
    }
    // A negative code goes out as its two's complement: -5 is written as FB FF, and the reader's
    // cast to 16 bits makes it -5 again.
    Little(static_cast<std::uint16_t>(code), 2);
    return 0;
}

int ExchangeStreamWriter::Short(std::int16_t value) {
    if (!binary_) {
        char buffer[12];
        return Line(buffer, IntegerText(buffer, value));
    }
    Little(static_cast<std::uint16_t>(value), 2);
    return 0;
}

int ExchangeStreamWriter::Long(std::int32_t value) {
    if (!binary_) {
        char buffer[12];
        return Line(buffer, IntegerText(buffer, value));
    }
    Little(static_cast<std::uint32_t>(value), 4);
    return 0;
}

int ExchangeStreamWriter::Real(double value) {
    if (binary_) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        Little(bits, 8);
        return 0;
    }
    // Fixed notation with the places in force: a value comes back within half a unit of its last place
    // whatever its size (the largest double takes 309 digits before the point). The conversion gives the
    // printf form of "%.*f" without its formatting machinery.
    char buffer[400];
    const std::to_chars_result done =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, ExchangeTextPlaces(precision_));
    if (done.ec == std::errc()) return Line(buffer, static_cast<std::size_t>(done.ptr - buffer));
    std::snprintf(buffer, sizeof buffer, "%.*f", ExchangeTextPlaces(precision_), value);
    return Line(buffer, std::strlen(buffer));
}

int ExchangeStreamWriter::Text(const char* text) {
    const char* value = text ? text : "";
    if (!binary_ && tagged_) {
        // Most texts hold nothing to escape: plain printable characters go out as they are.
        const char* end = value;
        // The terminating zero is below 32 and stops the scan too, so standing on it afterwards
        // means the whole text was plain.
        while (static_cast<unsigned char>(*end) >= 32 && static_cast<unsigned char>(*end) < 0x80 &&
               *end != kExchangeEscapeCaret)
            ++end;
        if (!*end) return Line(value, static_cast<std::size_t>(end - value));
        std::string escaped;
        for (const char* at = value; *at; ++at) {
            const auto c = static_cast<unsigned char>(*at);
            // A lead byte and its partner are copied untouched, matching the reader, which looks
            // for no escape in the second byte. A lead byte at the very end has no partner and is
            // copied alone.
            if (CharDbcsKind(c) != 0 && at[1]) {
                escaped += *at;
                escaped += *++at;
            } else if (c == static_cast<unsigned char>(kExchangeEscapeCaret)) {
                escaped += kExchangeEscapeCaret;
                escaped += ' ';
            } else if (c < 32) {
                escaped += kExchangeEscapeCaret;
                // A line feed written as it is would end the value line early, and the rest of the
                // text would be read as the next code.
                escaped += static_cast<char>(c + kExchangeEscapeOffset);
            } else {
                escaped += *at;
            }
        }
        return Line(escaped);
    }
    if (!binary_) return Line(value);
    // The length plus one includes the terminating zero, which is what the binary reader searches
    // for.
    out_.append(value, std::strlen(value) + 1);
    return 0;
}

int ExchangeStreamWriter::Point(int code, const double* p, int n) {
    for (int i = 0; i < n; ++i) {
        // The coordinates go out ten codes apart, so a point at 10 is written as groups 10, 20 and
        // 30, each with its own code.
        Code(code + 10 * i);
        Real(p[i]);
    }
    return 0;
}

int ExchangeStreamWriter::Chunk(int code, int count, const std::uint8_t* bytes) {
    Code(code);
    if (binary_) {
        // One count byte: a longer chunk cannot be written in the binary form.
        if (count > kExchangeBinaryChunkMax) {
            failed_ = 1;
            // Shortened so that the count byte and the bytes after it agree; the loss is recorded
            // in failed_ because the return value stays 0.
            count = kExchangeBinaryChunkMax;
        }
        out_.push_back(static_cast<char>(count));
        out_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        return 0;
    }
    std::string hex;
    char digits[3];
    for (int i = 0; i < count; ++i) {
        // Always two digits per byte, so that pairs can be told apart: 0A FF becomes "0AFF".
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        hex += digits;
    }
    return Line(hex);
}

}  // namespace drafter
