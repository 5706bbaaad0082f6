// The plain ends of the interchange file (.dfi), text form: the reader that serves the import filer
// (editing/exchange_import.h) its groups from bytes in memory, a code line then a value line. Angles
// (codes 50 to 59) are read in degrees and handed on in radians; x and y keep the latest point coordinates
// (a point code, and a point code + 10).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editing/exchange_import.h"

namespace drafter {

// The next line of the text form from data[*at] (its '\n' and a trailing '\r' dropped) into out, *at moved
// past it → false at the end of the bytes.
bool ExchangeTextLine(const std::uint8_t* data, std::size_t size, std::size_t* at, std::string* out);

class ExchangeTextReader {
public:
    // Reads the bytes (they stay the caller's and must outlive the reader).
    ExchangeTextReader(const std::uint8_t* data, std::size_t size);
    const ExchangeReaderInterface* Interface() const { return &seam_; }
    // Reads a group → 1, or 0 at the end or at a code line that is not a number.
    int Read();
    std::int16_t Code() const { return code_; }
    const char* Text() const { return text_.c_str(); }

private:
    bool Line(std::string* out);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::int16_t code_ = 0;
    std::string text_;
    const char* textPointer_ = "";
    double x_ = 0, y_ = 0, real_ = 0, angle_ = 0;
    std::int32_t long_ = 0;
    std::int16_t short_ = 0;
    ExchangeReaderInterface seam_{};
};

}  // namespace drafter
