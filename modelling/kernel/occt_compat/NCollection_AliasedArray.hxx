// Stand-in for a kernel header that Debian's libocct-foundation-dev 7.6.3 does not ship although
// Poly_ArrayOfNodes.hxx and Poly_ArrayOfUVNodes.hxx include it. Written here from those two users: an array
// of elements whose size (the stride) is chosen at run time. The data members keep the order and types the
// kernel's compiled code expects (pointer, stride, size, owner flag); only what the two users need exists.
// modelling/CMakeLists.txt puts this folder on the include path only when the system lacks the header.
#ifndef DRAFTER_OCCT_COMPAT_ALIASED_ARRAY
#define DRAFTER_OCCT_COMPAT_ALIASED_ARRAY

#include <Standard.hxx>
#include <Standard_DefineAlloc.hxx>
#include <Standard_OutOfMemory.hxx>
#include <Standard_RangeError.hxx>
#include <Standard_TypeDef.hxx>

#include <cstddef>

template <int MyAlignSize = 16>
class NCollection_AliasedArray {
public:
    DEFINE_STANDARD_ALLOC

    explicit NCollection_AliasedArray(Standard_Integer stride)
        : myData(nullptr), myStride(stride), mySize(0), myDeletable(false) {}

    NCollection_AliasedArray(Standard_Integer stride, Standard_Integer length)
        : myData(nullptr), myStride(stride), mySize(length), myDeletable(true) {
        if (length <= 0 || stride <= 0) throw Standard_RangeError("aliased array: bad size");
        myData = static_cast<Standard_Byte*>(Standard::AllocateAligned(Bytes(), MyAlignSize));
        if (!myData) throw Standard_OutOfMemory("aliased array: no memory");
    }

    NCollection_AliasedArray(NCollection_AliasedArray&& other)
        : myData(other.myData),
          myStride(other.myStride),
          mySize(other.mySize),
          myDeletable(other.myDeletable) {
        other.myDeletable = false;
    }

    // Wraps length elements starting at first without copying them.
    template <typename T>
    NCollection_AliasedArray(const T& first, Standard_Integer length)
        : myData(reinterpret_cast<Standard_Byte*>(const_cast<T*>(&first))),
          myStride(static_cast<Standard_Integer>(sizeof(T))),
          mySize(length),
          myDeletable(false) {}

    NCollection_AliasedArray(const NCollection_AliasedArray&) = delete;
    NCollection_AliasedArray& operator=(const NCollection_AliasedArray&) = delete;

    ~NCollection_AliasedArray() {
        if (myDeletable) Standard::FreeAligned(myData);
    }

    Standard_Integer Stride() const { return myStride; }
    Standard_Integer Size() const { return mySize; }
    Standard_Integer Length() const { return mySize; }
    Standard_Boolean IsEmpty() const { return mySize == 0; }
    Standard_Integer Lower() const { return 0; }
    Standard_Integer Upper() const { return mySize - 1; }
    Standard_Boolean IsDeletable() const { return myDeletable; }
    Standard_Size Bytes() const {
        return static_cast<Standard_Size>(myStride) * static_cast<Standard_Size>(mySize);
    }

    // Takes over the other array's storage; the other keeps pointing at it without owning it.
    NCollection_AliasedArray& Move(NCollection_AliasedArray& other) {
        if (&other != this) {
            if (myDeletable) Standard::FreeAligned(myData);
            myData = other.myData;
            myStride = other.myStride;
            mySize = other.mySize;
            myDeletable = other.myDeletable;
            other.myDeletable = false;
        }
        return *this;
    }

    template <typename T>
    const T& Value(Standard_Integer i) const {
        return *reinterpret_cast<const T*>(At(i));
    }
    template <typename T>
    T& ChangeValue(Standard_Integer i) {
        return *reinterpret_cast<T*>(At(i));
    }

protected:
    Standard_Byte* At(Standard_Integer i) const {
        if (i < 0 || i >= mySize) throw Standard_RangeError("aliased array: index out of range");
        return myData + static_cast<std::size_t>(myStride) * static_cast<std::size_t>(i);
    }

    Standard_Byte* myData;
    Standard_Integer myStride;
    Standard_Integer mySize;
    Standard_Boolean myDeletable;
};

#endif
