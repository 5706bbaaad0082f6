// Typed collections and the integer value: TypedMap (a ListMap with a key class and a value class),
// TypedDictionary (a Dictionary of one element class) and IntValue.
//
// A class check passes an object whose class descriptor is null or is, or derives from, the class; a
// null class stands for the root class (everything passes).
#pragma once

#include <cstdint>

#include "foundation/dictionary.h"
#include "foundation/list_map.h"

namespace drafter {

// 1 when the object's descriptor is null or IsKindOf cls (a null cls passes everything); 0 for null.
int ClassCheck(const ObjectBase* object, const ClassDescriptor* cls);

// ---- TypedMap -------------------------------------------------------------------------------------

class TypedMap : public ListMap {
public:
    // Owning neither, any key and value class.
    TypedMap() = default;
    TypedMap(int ownsKeys, int ownsValues, ClassDescriptor* keyClass, ClassDescriptor* valueClass);

    ClassDescriptor* ClassDesc() const override;
    // A new TypedMap with the same flags and classes; owned keys and values cloned, others shared.
    ObjectBase* Clone() const override;
    // The other must be a TypedMap with equal key and value classes; then the ListMap comparison.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // both class names, then the pairs

    int CheckKey(const ObjectBase* key) const { return ClassCheck(key, keyClass_); }
    int CheckValue(const ObjectBase* value) const { return ClassCheck(value, valueClass_); }
    // Null for a null value (nothing is stored); otherwise ListMap::Set.
    ObjectBase* Set(ObjectBase* key, ObjectBase* value);

    ClassDescriptor* KeyClass() const { return keyClass_; }
    ClassDescriptor* ValueClass() const { return valueClass_; }

private:
    ClassDescriptor* keyClass_ = nullptr;
    ClassDescriptor* valueClass_ = nullptr;
};
DRAFTER_DECLARE_CLASS(TypedMap)

inline int TypedMapCheckKey(const TypedMap* m, const ObjectBase* key) {
    return m->CheckKey(key);
}
inline int TypedMapCheckValue(const TypedMap* m, const ObjectBase* value) {
    return m->CheckValue(value);
}
inline ObjectBase* TypedMapSet(TypedMap* m, ObjectBase* key, ObjectBase* value) {
    return m->Set(key, value);
}
inline int TypedMapEquals(const TypedMap* m, const ObjectBase* other) {
    return m->Equals(other);
}
inline ObjectBase* TypedMapClone(const TypedMap* m) {
    return m->Clone();
}
inline void TypedMapDump(const TypedMap* m) {
    m->Print();
}

// ---- TypedDictionary ------------------------------------------------------------------------------

// A Dictionary without key index, capacity 0, not owning, whose values are of one class.
class TypedDictionary : public Dictionary {
public:
    TypedDictionary() = default;  // element class null: any class
    explicit TypedDictionary(ClassDescriptor* elementClass) : elementClass_(elementClass) {}

    ClassDescriptor* ClassDesc() const override;
    // A new TypedDictionary of the same element class holding the same entries.
    ObjectBase* Clone() const override;
    // The other must be a TypedDictionary with an equal element class; then the Dictionary comparison.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the element class, then the dictionary

    // A null value is refused: null, nothing changes.
    ObjectBase* SetValueAt(std::uint32_t index, ObjectBase* value) override;

    int Check(const ObjectBase* object) const { return ClassCheck(object, elementClass_); }
    ClassDescriptor* ElementClass() const { return elementClass_; }

private:
    ClassDescriptor* elementClass_ = nullptr;
};
DRAFTER_DECLARE_CLASS(TypedDictionary)

inline int TypedDictionaryCheck(const TypedDictionary* d, const ObjectBase* object) {
    return d->Check(object);
}
inline ObjectBase* TypedDictionarySetValueAt(TypedDictionary* d, std::uint32_t index, ObjectBase* value) {
    return d->SetValueAt(index, value);
}
inline int TypedDictionaryEquals(const TypedDictionary* d, const ObjectBase* other) {
    return d->Equals(other);
}
inline void TypedDictionaryDump(const TypedDictionary* d) {
    d->Print();
}

// ---- IntValue -------------------------------------------------------------------------------------

class IntValue : public ObjectBase {
public:
    IntValue() = default;
    explicit IntValue(std::int32_t value) : value_(value) {}

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* CopyFrom(const ObjectBase* other) override;  // the other IntValue's number
    // The other must be an IntValue with the same number.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;

    std::int32_t Get() const { return value_; }

private:
    std::int32_t value_ = 0;
};
DRAFTER_DECLARE_CLASS(IntValue)

inline std::int32_t IntValueGet(const IntValue* v) {
    return v->Get();
}
inline int IntValueEquals(const IntValue* v, const ObjectBase* other) {
    return v->Equals(other);
}
inline void IntValueDump(const IntValue* v) {
    v->Print();
}

}  // namespace drafter
