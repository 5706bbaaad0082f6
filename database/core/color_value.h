// Colour values and the value-filing helpers of small embedded value objects.
//
// A ColorValue is either a plain colour index or a reference to a ColorObject that several values share.
// One word tells them apart by its lowest bit: odd is an immediate index stored as index x 2 + 1, even is
// a pointer to the shared ColorObject. Setting the index of a value that shares an object changes every
// value sharing it. Colour indexes run from 0 to 256.
//
// 64-bit: the word is pointer-sized (uintptr_t) with the same odd/even rule; objects are at least 8-aligned,
// so a pointer is always even.
//
// ColorObjects belong to whoever made them; values only count references and the count never deletes an
// object made by an owner. The one exception is the object a ColorValue makes itself when it reads a
// shared colour while holding an immediate index: that object is freed when its last value releases it.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class FilerBase;
class FilerStub;
class TextString;

// The largest colour index a value accepts.
constexpr int kColorIndexMax = 256;
// The word that marks a shared colour object in the binary form.
constexpr std::int16_t kColorSharedMarker = 265;

// ---- Value objects and their filing helpers --------------------------------------------------------

// A small object filed inside the object that owns it.
class ValueObject : public ObjectBase {
public:
    virtual int ReadBinary(FilerBase* filer) = 0;
    virtual int WriteBinary(FilerBase* filer) = 0;
};

// Set bit 0 of the filer's status flags (an object header is being filed); answer the filer's status.
int ValueFilingBeginRead(FilerBase* filer);
int ValueFilingBeginWrite(FilerBase* filer);
// Clear bits 1 and 0 of the filer's status flags, let the object read or write itself; answer the filer's
// status.
int ValueFilingEmbeddedRead(ValueObject* object, FilerBase* filer);
int ValueFilingEmbeddedWrite(ValueObject* object, FilerBase* filer);
// The group-code counterparts of the four: they do nothing and answer 1.
int ValueFilingBeginCodesRead(FilerStub* filer);
int ValueFilingBeginCodesWrite(FilerStub* filer);
int ValueFilingBeginCodesEmbeddedRead(ValueObject* object, FilerStub* filer);
int ValueFilingBeginCodesEmbeddedWrite(ValueObject* object, FilerStub* filer);

// ---- ColorObject -----------------------------------------------------------------------------------

class ColorObject : public ValueObject {
public:
    // Count 0, index 0. Registers the class on first use.
    ColorObject();
    ClassDescriptor* ClassDesc() const override;
    // ColorObjectCopyFrom: count and index from another ColorObject; anything else changes nothing.
    ObjectBase* CopyFrom(const ObjectBase* other) override;

    // Operations in slot order.
    // The value-filing begin step, then the index as one 16-bit word.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // Count + 1; returns this object.
    virtual ColorObject* AddRef();
    // Count - 1 (never below 0); the object is not deleted here. Returns the new count.
    virtual int Release();
    virtual std::int16_t GetIndex() const;
    // 151 above kColorIndexMax (or below 0), else stores the index and answers 0.
    virtual int SetIndex(int index);

    // The index alone, without the begin step.
    int ReadBinaryData(FilerBase* filer);
    int WriteBinaryData(FilerBase* filer);
    // Group-code form: one item of code 62 with the index. Reading needs code 62 next (else 50, reported on
    // the filer); an index the object refuses is reported with 151. Both answer the filer's status.
    int ReadCodes(FilerStub* filer);
    int WriteCodes(FilerStub* filer);
    // Answers 1.
    int AnswerYes() const { return 1; }

    int RefCount() const { return refCount_; }
    // Set on an object a ColorValue made for itself (freed by the value at count 0).
    bool FreedByValues() const { return freedByValues_; }
    void SetFreedByValues(bool on) { freedByValues_ = on; }

private:
    std::int16_t refCount_ = 0;
    std::int16_t index_ = 0;
    bool freedByValues_ = false;
};
DRAFTER_DECLARE_CLASS(ColorObject)

// The class's two fixed names as new strings (null when out of memory).
TextString* ColorObjectClassName();
TextString* ColorObjectRecordName();
constexpr const char* kColorObjectClassName = "ColorObject";
constexpr const char* kColorObjectRecordName = "SHARED_COLOR";

inline int ColorObjectCopyFrom(ColorObject* object, const ObjectBase* other) {
    object->CopyFrom(other);
    return 0;
}
inline ColorObject* ColorObjectAddRef(ColorObject* object) {
    return object->AddRef();
}
inline int ColorObjectRelease(ColorObject* object) {
    return object->Release();
}
inline int ColorObjectSetIndex(ColorObject* object, int index) {
    return object->SetIndex(index);
}
inline int ColorObjectReadCodes(ColorObject* object, FilerStub* filer) {
    return object->ReadCodes(filer);
}
inline int ColorObjectWriteCodes(ColorObject* object, FilerStub* filer) {
    return object->WriteCodes(filer);
}

// ---- ColorValue ------------------------------------------------------------------------------------

class ColorValue {
public:
    // Index 0 (word 1).
    ColorValue();
    // Copies the word; a shared object gets one reference more.
    ColorValue(const ColorValue& other);
    // Releases the target's object, copies the source's word (a reference more on a shared object) and
    // answers a copy of the result.
    ColorValue operator=(const ColorValue& other);
    // Releases a shared object.
    virtual ~ColorValue();

    // A value that shares object (a reference is taken).
    explicit ColorValue(ColorObject* object);

    // Answers 1.
    virtual int AnswerYes() const { return 1; }

    // The index: the shared object's, or the immediate one.
    std::int16_t Get() const;
    // 151 for an index above 256 (or below 0), the value unchanged; else 0: a shared object takes the
    // index (every value sharing it changes), an immediate value becomes index x 2 + 1.
    int Set(int index);
    // Binary form: an immediate index as one 16-bit word; a shared object as 265 and then the object's
    // own data. Answers the filer's status.
    int Write(FilerBase* filer) const;
    // Reads one 16-bit word: 265 lets the shared object read its data (a value holding an immediate index
    // makes an object of its own for it); any other word is the index. Answers the filer's status.
    int Read(FilerBase* filer);

    // The raw word, and the shared object (null for an immediate index).
    std::uintptr_t Word() const { return word_; }
    ColorObject* Shared() const;

private:
    void ReleaseShared();

    std::uintptr_t word_;
};

inline std::int16_t ColorValueGet(const ColorValue* value) {
    return value->Get();
}
inline int ColorValueSet(ColorValue* value, int index) {
    return value->Set(index);
}
inline int ColorValueWrite(const ColorValue* value, FilerBase* filer) {
    return value->Write(filer);
}
inline int ColorValueRead(ColorValue* value, FilerBase* filer) {
    return value->Read(filer);
}

}  // namespace drafter
