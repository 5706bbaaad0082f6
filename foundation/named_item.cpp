// NamedItem.
#include "foundation/named_item.h"

#include <cstring>

#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/registry_names.h"

namespace drafter {

// Keeps a name in an owned inner TextString, forwards the text operations to it, and compares
// names on upper-cased copies so that case does not matter. The inner object can be null after a
// failed allocation or clone, so the forwarders test it before use. The two definitions supply the
// descriptors that KindCast needs for these types.
DRAFTER_DEFINE_ABSTRACT_CLASS(NamedItemInterface, kNamedItemInterfaceClassName, kTextStringClassName)
DRAFTER_DEFINE_CLASS(NamedItem, kNamedItemClassName, kNamedItemInterfaceClassName)

NamedItem::NamedItem() : inner_(new TextString(kNamedItemDefaultName)) {}

NamedItem::NamedItem(const char* text) : inner_(new TextString(text)) {}

NamedItem::NamedItem(const NamedItem& other) : NamedItemInterface() {
    ObjectBase* copy = other.inner_ ? other.inner_->Clone() : nullptr;
    // Clone answers a plain ObjectBase, so the kind is checked before it is kept. A copy that
    // fails the check has no other owner and is deleted here.
    inner_ = KindCast<TextString>(copy);
    if (!inner_) delete copy;
}

NamedItem::~NamedItem() {
    delete inner_;
}

ObjectBase* NamedItem::Clone() const {
    return new NamedItem(*this);
}

ObjectBase* NamedItem::CopyFrom(const ObjectBase* other) {
    if (other == this) return this;
    if (!inner_) inner_ = new TextString();
    // Tested again because the class-level operator new can yield null instead of throwing.
    if (inner_) inner_->AssignObject(other);
    return this;
}

const char* NamedItem::Text() const {
    return inner_ ? inner_->Text() : nullptr;
}

char* NamedItem::CopyText() const {
    if (inner_) return inner_->CopyText();
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    return TextString::CopyText();
}

ObjectBase* NamedItem::Append(const ObjectBase* object) {
    return inner_ ? inner_->Append(object) : nullptr;
}

std::uint32_t NamedItem::Length() const {
    return inner_ ? inner_->Length() : 0;
}

int NamedItem::Equals(const ObjectBase* other) const {
    const NamedItem* that = KindCast<NamedItem>(other);
    if (!that) return 0;
    char* a = CopyText();
    char* b = that->CopyText();
    int equal = 0;
    // A missing copy on either side means not equal. Otherwise "Arial" and "ARIAL" both become
    // "ARIAL" and give 1.
    if (a && b) {
        StrUpperInPlace(a);
        StrUpperInPlace(b);
        equal = std::strcmp(a, b) == 0 ? 1 : 0;
    }
    if (a) MemFree(a);
    if (b) MemFree(b);
    return equal;
}

int NamedItem::Compare(const ObjectBase* other) const {
    // The order must agree with Equals (an indexed dictionary keyed by names finds keys by it): the
    // upper-cased copies, byte by byte.
    const TextString* that = KindCast<TextString>(other);
    char* a = CopyText();
    char* b = that ? that->CopyText() : nullptr;
    if (a) StrUpperInPlace(a);
    if (b) StrUpperInPlace(b);
    const int order = std::strcmp(a ? a : "", b ? b : "");
    if (a) MemFree(a);
    if (b) MemFree(b);
    // strcmp promises only a sign, so the result is narrowed to -1, 0 or 1.
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

void NamedItem::Print() const {
    ErrorLogf("NamedItem <");
    if (inner_) inner_->Print();
    ErrorLogf(">\n");
}

NamedItemInterface* NamedItemMake(const char* text) {
    ObjectBase* item = new NamedItem(text);
    NamedItemInterface* checked = KindCast<NamedItemInterface>(item);
    if (!checked) delete item;
    return checked;
}

}  // namespace drafter
