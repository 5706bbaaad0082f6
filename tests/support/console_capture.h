// Collects what is printed on the program's console while it lives (tests only).
#pragma once

#include <string>

#include "foundation/console.h"

namespace drafter {

class ConsoleCapture {
public:
    ConsoleCapture() { old_ = ConsoleWriterGet(&oldData_), ConsoleWriterSet(Put, this); }
    ~ConsoleCapture() { ConsoleWriterSet(old_, oldData_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    const std::string& Text() const { return text_; }

private:
    // Console text carries CR LF line ends; keep the LF only.
    static void Put(void* self, int c) {
        if (c != '\r') static_cast<ConsoleCapture*>(self)->text_ += static_cast<char>(c);
    }
    ConsoleCharWriter old_ = nullptr;
    void* oldData_ = nullptr;
    std::string text_;
};

}  // namespace drafter
