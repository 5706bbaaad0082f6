// NamedItem: a name object that compares case-blind. It is a TextString whose own text stays empty; its
// text operations forward to an inner TextString that holds the name.
#pragma once

#include <cstdint>

#include "foundation/text_string.h"

namespace drafter {

// The interface of name objects (a TextString).
class NamedItemInterface : public TextString {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(NamedItemInterface)

class NamedItem : public NamedItemInterface {
public:
    // Inner := a TextString of the default name.
    NamedItem();
    // Inner := a TextString of the text.
    explicit NamedItem(const char* text);
    // Inner := a clone of the other's inner TextString.
    NamedItem(const NamedItem& other);
    NamedItem& operator=(const NamedItem&) = delete;
    // Deletes the inner TextString.
    ~NamedItem() override;

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* Clone() const override;                      // a NamedItem with a copy of the name
    ObjectBase* CopyFrom(const ObjectBase* other) override;  // the other's text becomes the name
    // NamedItemEquals: the other must be a NamedItem; the two names are compared byte by byte after
    // upper-casing copies of them (double-byte characters untouched).
    int Equals(const ObjectBase* other) const override;
    // The case-blind order of the names (for indexed dictionaries keyed by name): the upper-cased copies
    // byte by byte, so that it agrees with Equals.
    int Compare(const ObjectBase* other) const override;
    void Print() const override;  // NamedItemDump

    // Forwarded to the inner TextString (NamedItemForward).
    const char* Text() const override;
    char* CopyText() const override;
    ObjectBase* Append(const ObjectBase* object) override;
    std::uint32_t Length() const override;

    TextString* Inner() const { return inner_; }

private:
    TextString* inner_ = nullptr;
};
DRAFTER_DECLARE_CLASS(NamedItem)

// A new NamedItem of the text, checked against the named-item interface; null when allocation fails.
NamedItemInterface* NamedItemMake(const char* text);
inline int NamedItemEquals(const NamedItem* item, const ObjectBase* other) {
    return item->Equals(other);
}
inline void NamedItemDump(const NamedItem* item) {
    item->Print();
}

}  // namespace drafter
