// TypedMap, TypedDictionary and IntValue.
#include "foundation/typed_collections.h"

#include "foundation/fatal.h"
#include "foundation/registry_names.h"

namespace drafter {

// Implements collections that carry class descriptors beside their contents, and a small integer
// object. The descriptors do not filter what is stored: storing refuses only null values, while
// ClassCheck is the separate test behind the check methods. They do take part in comparison,
// cloning and printing, after which the work passes to the base ListMap or Dictionary.
DRAFTER_DEFINE_CLASS(TypedMap, kTypedMapClassName, kListMapClassName)
DRAFTER_DEFINE_CLASS(TypedDictionary, kTypedDictionaryClassName, kFoundationDictionaryClassName)
DRAFTER_DEFINE_CLASS(IntValue, kIntValueClassName, kRootClassNameText)

namespace {

// Two class slots are equal when both are null or the descriptors are equal by name.
int ClassesEqual(const ClassDescriptor* a, const ClassDescriptor* b) {
    // A null slot equals only another null slot, although ClassCheck lets a null class pass
    // everything just as the root class would.
    if (!a || !b) return a == b ? 1 : 0;
    return ClassDescriptorEquals(a, b);
}

const char* ClassName(const ClassDescriptor* d) {
    return d ? d->NameText() : kRootClassNameText;
}

}  // namespace

int ClassCheck(const ObjectBase* object, const ClassDescriptor* cls) {
    if (!object) return 0;
    // A null object has already failed here, so a missing descriptor on either side means "no
    // restriction" and passes before IsKindOf could see a null.
    const ClassDescriptor* have = object->ClassDesc();
    if (!have || !cls) return 1;
    return IsKindOf(have, cls);
}

// ---- TypedMap -------------------------------------------------------------------------------------

TypedMap::TypedMap(int ownsKeys, int ownsValues, ClassDescriptor* keyClass, ClassDescriptor* valueClass)
    : ListMap(ownsKeys, ownsValues), keyClass_(keyClass), valueClass_(valueClass) {}

ObjectBase* TypedMap::Set(ObjectBase* key, ObjectBase* value) {
    if (!value) return nullptr;
    return ListMap::Set(key, value);
}

ObjectBase* TypedMap::Clone() const {
    TypedMap* copy = new TypedMap(OwnsKeys(), OwnsValues(), keyClass_, valueClass_);
    if (!copy) return nullptr;
    // Owned items are cloned so that the two maps never own the same object; items not owned are
    // shared by pointer.
    for (ListMapIter it(this); it.Valid(); it.Next()) {
        ObjectBase* key = it.Key();
        ObjectBase* value = it.Value();
        if (OwnsKeys() && key) key = key->Clone();
        if (OwnsValues() && value) value = value->Clone();
        // Calling the base Set directly bypasses the null refusal of TypedMap::Set, so a pair
        // holding a null value is still handed to the copy.
        copy->ListMap::Set(key, value);
    }
    return copy;
}

int TypedMap::Equals(const ObjectBase* other) const {
    const TypedMap* that = KindCast<TypedMap>(other);
    if (!that) return 0;
    // Classes are compared before contents, so two empty maps with different key classes are
    // unequal.
    if (!ClassesEqual(keyClass_, that->keyClass_) || !ClassesEqual(valueClass_, that->valueClass_)) return 0;
    return ListMap::Equals(other);
}

void TypedMap::Print() const {
    ErrorLogf("TypedMap of %s to %s\n", ClassName(keyClass_), ClassName(valueClass_));
    ListMap::Print();
}

// ---- TypedDictionary ------------------------------------------------------------------------------

ObjectBase* TypedDictionary::SetValueAt(std::uint32_t index, ObjectBase* value) {
    if (!value) return nullptr;
    return Dictionary::SetValueAt(index, value);
}

ObjectBase* TypedDictionary::Clone() const {
    TypedDictionary* copy = new TypedDictionary(elementClass_);
    // The constructor sets only the element class; Assign brings over the entries.
    if (copy) copy->Assign(this);
    return copy;
}

int TypedDictionary::Equals(const ObjectBase* other) const {
    const TypedDictionary* that = KindCast<TypedDictionary>(other);
    if (!that || !ClassesEqual(elementClass_, that->elementClass_)) return 0;
    return Dictionary::Equals(other);
}

void TypedDictionary::Print() const {
    ErrorLogf("TypedDictionary of %s\n", ClassName(elementClass_));
    Dictionary::Print();
}

// ---- IntValue -------------------------------------------------------------------------------------

ObjectBase* IntValue::CopyFrom(const ObjectBase* other) {
    // An object of another kind leaves the number as it was, and the call still returns this
    // object.
    if (const IntValue* that = KindCast<IntValue>(other)) value_ = that->value_;
    return this;
}

int IntValue::Equals(const ObjectBase* other) const {
    const IntValue* that = KindCast<IntValue>(other);
    return that && that->value_ == value_ ? 1 : 0;
}

void IntValue::Print() const {
    ErrorLogf("IntValue %d\n", static_cast<int>(value_));
}

}  // namespace drafter
