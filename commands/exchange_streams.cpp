/*
 * Turns interchange text held in memory into groups, a code line followed by a value line, and
 * offers them to the import through a table of callbacks and field pointers. Each successful read
 * parses the value line as text, real, angle and integers at once, so the consumer takes whichever
 * form its code calls for. One byte offset drives it all: reading advances it, and a mark saves it
 * for a later return.
 */
#include "commands/exchange_streams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "database/group_code_filer.h"

namespace drafter {

ExchangeTextReader::ExchangeTextReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    // The table points at this object and its fields, so the reader has to stay at one address
    // while an importer uses it.
    seam_.context = this;
    seam_.readNext = [](void* c) { return static_cast<ExchangeTextReader*>(c)->Read(); };
    seam_.findGroup = [](void* c, int wanted) {
        auto* reader = static_cast<ExchangeTextReader*>(c);
        while (reader->Read())
            if (reader->code_ == wanted) return 1;
        return 0;
    };
    seam_.markPosition = [](void* c) { return static_cast<std::int64_t>(static_cast<ExchangeTextReader*>(c)->at_); };
    // Only the offset goes back; the current code and values stay as they are until the next read.
    seam_.returnToMark = [](void* c, std::int64_t mark) {
        static_cast<ExchangeTextReader*>(c)->at_ = static_cast<std::size_t>(mark);
    };
    seam_.code = &code_;
    seam_.text = &textPointer_;
    seam_.x = &x_;
    seam_.y = &y_;
    seam_.real = &real_;
    seam_.angle = &angle_;
    seam_.longValue = &long_;
    seam_.shortValue = &short_;
}

bool ExchangeTextLine(const std::uint8_t* data, std::size_t size, std::size_t* at, std::string* out) {
    if (*at >= size) return false;
    const auto* begin = data + *at;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', size - *at));
    // A last line without '\n' runs to the end of the bytes. For "10\r\nAB" the first call takes 3
    // bytes, drops the '\r' and leaves the offset at 4; the second takes 2 and leaves it at 6.
    const std::size_t n = end ? static_cast<std::size_t>(end - begin) : size - *at;
    out->assign(reinterpret_cast<const char*>(begin), n);
    if (!out->empty() && out->back() == '\r') out->pop_back();
    *at += n + (end ? 1 : 0);
    return true;
}

bool ExchangeTextReader::Line(std::string* out) {
    return ExchangeTextLine(data_, size_, &at_, out);
}

int ExchangeTextReader::Read() {
    std::string line;
    if (!Line(&line)) return 0;
    char* end = nullptr;
    const long code = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || code < -32768 || code > 32767) return 0;
    if (!Line(&text_)) return 0;
    // Set only once both lines are in, so a failed read leaves the previous group's code and
    // values standing.
    code_ = static_cast<std::int16_t>(code);
    textPointer_ = text_.c_str();
    real_ = std::strtod(textPointer_, nullptr);
    if (!std::isfinite(real_)) real_ = 0;
    angle_ = real_ * std::acos(-1.0) / 180.0;
    const long value = std::strtol(textPointer_, nullptr, 10);
    long_ = static_cast<std::int32_t>(value);
    short_ = static_cast<std::int16_t>(value);
    if (GroupCodeValueKind(code_) == kGroupKindPoint) x_ = real_;
    // A y value carries its point's code plus 10: with 10 as a point code, group 20 is looked up
    // as 10 and sets y.
    if (GroupCodeValueKind(code_ - 10) == kGroupKindPoint) y_ = real_;
    return 1;
}

}  // namespace drafter
