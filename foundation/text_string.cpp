// TextString: owned, case-blind byte texts.
#include "foundation/text_string.h"

#include <cstring>

#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

// Holds one heap text per object, together with its length and the room its buffer has. Assign
// takes plain C texts, while copy construction, AssignObject, Clone and CopyFrom go through
// Append, which checks the object's class before it copies bytes. Both routes end the buffer with
// a NUL and keep capacity_ one below the bytes allocated, so a text of 5 bytes in a new buffer has
// capacity 5 in a block of 6. Equals and Compare ignore case and also accept objects of other
// classes.
DRAFTER_DEFINE_CLASS(TextString, "TextString", kRootClassName)

char* TextAlloc(std::size_t n) {
    return static_cast<char*>(MemAlloc(n));
}

TextString::TextString(const char* text) {
    Assign(text);
}

TextString::TextString(const TextString& other) : ObjectBase(other) {
    AssignObject(&other);
}

TextString& TextString::operator=(const TextString& other) {
    AssignObject(&other);
    return *this;
}

TextString::~TextString() {
    Release();
}

void TextString::Release() {
    if (buffer_) MemFree(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

std::uint32_t TextString::Assign(const char* text) {
    length_ = 0;
    if (!text) {
        // Keep the buffer, but end the text there so that Text() no longer shows the old one.
        if (buffer_) buffer_[0] = '\0';
        return 0;
    }
    const std::size_t n = std::strlen(text);
    if (n == 0) {
        if (buffer_) buffer_[0] = '\0';
        return 0;
    }
    // memmove, because text may point into buffer_ itself, as when a tail of the held text is
    // assigned.
    if (buffer_ && capacity_ >= n) {
        std::memmove(buffer_, text, n + 1);
    } else {
        // Exact growth: the new buffer holds the text and its NUL, nothing more.
        char* block = TextAlloc(n + 1);
        if (!block) {
            // A failed allocation drops the old text too: the string ends empty and without a
            // buffer, and the caller sees 0, the same answer as for an empty text.
            Release();
            return 0;
        }
        std::memcpy(block, text, n + 1);
        if (buffer_) MemFree(buffer_);
        buffer_ = block;
        capacity_ = static_cast<std::uint32_t>(n);
    }
    length_ = static_cast<std::uint32_t>(n);
    return length_;
}

void TextString::AssignObject(const ObjectBase* object) {
    // Assigning a string to itself keeps it (emptying first would lose the source).
    if (object == this) return;
    // A length above 0 implies a buffer, so the write has a target. An object that is not a
    // TextString leaves this string empty, since Append then adds nothing.
    if (length_ != 0) {
        length_ = 0;
        buffer_[0] = '\0';
    }
    Append(object);
}

// Answers null on success and on failure alike; a caller that must know has to compare Length()
// before and after.
ObjectBase* TextString::Append(const ObjectBase* object) {
    const TextString* other = KindCast<TextString>(object);
    if (!other) return nullptr;
    const char* source = other->Text();
    if (!source) return nullptr;
    // Take the source's length and bytes before anything is reallocated: the source may be this string.
    const std::size_t sourceLength = std::strlen(source);
    const std::size_t needed = length_ + sourceLength;
    char* oldBuffer = nullptr;
    if (!buffer_ || capacity_ < needed) {
        char* block = TextAlloc(needed + 1);
        if (!block) return nullptr;
        if (length_ != 0) std::memcpy(block, buffer_, length_);
        block[length_] = '\0';
        oldBuffer = buffer_;
        buffer_ = block;
        capacity_ = static_cast<std::uint32_t>(needed);
    }
    std::memmove(buffer_ + length_, source, sourceLength);
    buffer_[needed] = '\0';
    length_ = static_cast<std::uint32_t>(needed);
    // Freed last because source may lie in it: appending "abc" to itself at capacity 3 allocates 7
    // bytes and copies the second half from the old block.
    if (oldBuffer) MemFree(oldBuffer);
    return nullptr;
}

const char* TextString::Text() const {
    return buffer_;
}

std::uint32_t TextString::Length() const {
    return length_;
}

char* TextString::CopyText() const {
    const char* text = Text();
    if (!text) text = "";
    const std::size_t n = std::strlen(text);
    char* copy = TextAlloc(n + 1);
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

ObjectBase* TextString::Clone() const {
    TextString* copy = new TextString();
    if (copy) copy->AssignObject(this);
    return copy;
}

ObjectBase* TextString::CopyFrom(const ObjectBase* other) {
    AssignObject(other);
    return this;
}

int TextString::Equals(const ObjectBase* other) const {
    const TextString* that = KindCast<TextString>(other);
    if (!that) return 0;
    const bool thisEmpty = Length() == 0;
    const bool thatEmpty = that->Length() == 0;
    // Settled before the comparison, because an empty string may have a null buffer.
    if (thisEmpty && thatEmpty) return 1;
    if (thisEmpty || thatEmpty) return 0;
    return StrEqualNoCase(Text(), that->Text()) == 0 ? 1 : 0;
}

int TextString::Compare(const ObjectBase* other) const {
    const TextString* that = KindCast<TextString>(other);
    // An object of another class counts as having no text, so a non-empty string orders after it.
    const char* otherText = that ? that->Text() : nullptr;
    if (!otherText) return Length() != 0 ? 1 : 0;
    if (Length() == 0) return -1;
    const int order = StrEqualNoCase(Text(), otherText);
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

void TextString::Print() const {
    const char* text = Text();
    ErrorLogf("%s", text ? text : "");
}

int TextString::CharAt(std::uint32_t index) const {
    if (index >= length_) return 0;
    // The cast makes byte 0xE9 come back as 233 and not as a negative number.
    return static_cast<unsigned char>(buffer_[index]);
}

int TextString::SetCharAt(std::uint32_t index, int value) {
    if (index >= length_ || value < 0 || value > 255) return 0;
    buffer_[index] = static_cast<char>(value);
    return 1;
}

TextString* TextStringFromObject(const ObjectBase* object) {
    TextString* s = new TextString();
    if (s) s->AssignObject(object);
    return s;
}

void TextStringDelete(TextString* s, unsigned flags) {
    ObjectDelete(s, flags);
}

}  // namespace drafter
