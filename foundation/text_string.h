// TextString: the foundation's string object.
//
// A heap-held, NUL-terminated byte text with its length and capacity, derived from ObjectBase so that it
// can be kept in the collections, compared, ordered and printed. It is the key type of every Dictionary
// and SkipListMap. Comparison is case-blind through the character classes (StrEqualNoCase).
//
// Capacity counts text bytes without the NUL (the buffer holds capacity + 1 bytes); it grows exactly to
// what is needed and never shrinks except by Release. A string that never held a text has a null buffer,
// so Text() answers null.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class TextString : public ObjectBase {
public:
    // TextStringEmpty: length 0, capacity 0, no buffer.
    TextString() = default;
    // Empty, then Assign(text).
    explicit TextString(const char* text);
    // Copies the other's text (through Append).
    TextString(const TextString& other);
    TextString& operator=(const TextString& other);
    // Release, then the root destructor.
    ~TextString() override;

    // Root operations.
    ClassDescriptor* ClassDesc() const override;             // TextStringClassDesc()
    ObjectBase* Clone() const override;                      // a new TextString with the same text
    ObjectBase* CopyFrom(const ObjectBase* other) override;  // AssignObject(other)
    // 0 when other does not pass KindCast to TextString; 1 when both are empty; 0 when exactly one is;
    // else 1 exactly when the texts are equal case-blind.
    int Equals(const ObjectBase* other) const override;
    // Other's text null: 1 when this is not empty, else 0. This empty: -1. Else the case-blind ordering.
    // The other's text is asked through KindCast to TextString (an object that does not pass has none).
    int Compare(const ObjectBase* other) const override;
    void Print() const override;  // the text through ErrorLogf

    // Own operations, in slot order.
    virtual const char* Text() const;                      // the buffer (null when there never was one)
    virtual char* CopyText() const;                        // a MemAlloc copy of the text ("" when none)
    virtual ObjectBase* Append(const ObjectBase* object);  // appends the object's text; returns null
    virtual std::uint32_t Length() const;

    // Frees the buffer; length, capacity and buffer become 0.
    void Release();
    // Copies text; returns the number of bytes copied (0 for a null or empty text). A null text only sets
    // the length to 0 (and ends the text) and keeps the buffer.
    std::uint32_t Assign(const char* text);
    // Empties the text, then Append(object).
    void AssignObject(const ObjectBase* object);
    int NotEmpty() const { return length_ != 0 ? 1 : 0; }
    std::uint32_t Capacity() const { return capacity_; }
    // The byte at index when index < length, else 0.
    int CharAt(std::uint32_t index) const;
    // Stores value at index: 1 when index < length and 0 <= value <= 255, else 0 and nothing changes.
    int SetCharAt(std::uint32_t index, int value);

private:
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
    char* buffer_ = nullptr;
};

DRAFTER_DECLARE_CLASS(TextString)

// MemAlloc(n); null on failure.
char* TextAlloc(std::size_t n);

// A new TextString holding the object's text (empty, then AssignObject); null when allocation fails.
TextString* TextStringFromObject(const ObjectBase* object);
// Deleting destructor: destroys s, and frees its storage when bit 0 of flags is set.
void TextStringDelete(TextString* s, unsigned flags);

// Part-named forms of the operations.
inline void TextStringRelease(TextString* s) {
    s->Release();
}
inline std::uint32_t TextStringAssign(TextString* s, const char* text) {
    return s->Assign(text);
}
inline void TextStringAssignObject(TextString* s, const ObjectBase* object) {
    s->AssignObject(object);
}
inline ObjectBase* TextStringAppend(TextString* s, const ObjectBase* object) {
    return s->Append(object);
}
inline int TextStringNotEmpty(const TextString* s) {
    return s->NotEmpty();
}
inline const char* TextStringText(const TextString* s) {
    return s->Text();
}
inline char* TextStringCopyText(const TextString* s) {
    return s->CopyText();
}
inline std::uint32_t TextStringLength(const TextString* s) {
    return s->Length();
}
inline int TextStringEquals(const TextString* s, const ObjectBase* other) {
    return s->Equals(other);
}
inline int TextStringCompare(const TextString* s, const ObjectBase* other) {
    return s->Compare(other);
}
inline int TextStringCharAt(const TextString* s, std::uint32_t index) {
    return s->CharAt(index);
}
inline int TextStringSetCharAt(TextString* s, std::uint32_t index, int value) {
    return s->SetCharAt(index, value);
}
inline void TextStringPrint(const TextString* s) {
    s->Print();
}

}  // namespace drafter
