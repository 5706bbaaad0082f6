// Collects what is printed on the program's console while it lives (tests only).
#pragma once

#include <string>

#include "foundation/console.h"

namespace drafter {

class ConsoleCapture {
public:
    // A terminal capture stands for a terminal (the progress line is rewritten in place) and keeps every
    // character as written; otherwise the capture is a log and keeps LF line ends only.
    explicit ConsoleCapture(bool terminal = false) : terminal_(terminal) {
        old_ = ConsoleWriterGet(&oldData_);
        oldTerminal_ = old_ && ConsoleIsTerminal();
        ConsoleWriterSet(Put, this, terminal);
    }
    ~ConsoleCapture() { ConsoleWriterSet(old_, oldData_, oldTerminal_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    const std::string& Text() const { return text_; }

private:
    // Console text carries CR LF line ends; a log keeps the LF only.
    static void Put(void* self, int c) {
        auto* capture = static_cast<ConsoleCapture*>(self);
        if (capture->terminal_ || c != '\r') capture->text_ += static_cast<char>(c);
    }
    bool terminal_ = false;
    ConsoleCharWriter old_ = nullptr;
    void* oldData_ = nullptr;
    bool oldTerminal_ = false;
    std::string text_;
};

}  // namespace drafter
