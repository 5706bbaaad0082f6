// Growable arrays with small-buffer storage: PtrArray (pointers) and the SmallArray template, one design
// for elements of 4, 8, 16 and 24 bytes (IntArray and DoubleArray here; Point2Array and Point3Array live
// with the points in geometry/point_arrays.h).
//
// Both keep up to 4 elements inside the record and move to a heap block of the default pool beyond that;
// they grow by a constant factor with a minimum step of 4, so appends are amortised constant and small
// arrays never allocate. Records are plain and embedded by value in their owners.
//
// Resize(n) is the one operation that changes storage:
//  - n = 0 frees a heap block and leaves the record uninitialised (capacity 0, count 0, data null);
//  - from uninitialised, n <= 4 takes the zeroed inline slots (capacity 4), n > 4 a zeroed heap block;
//  - growing moves inline elements to a zeroed block, or resizes the block and zeroes the new part;
//  - shrinking zeroes the dropped elements; a heap block shrunk to 4 or fewer moves its elements back
//    inline and is freed;
//  - afterwards count := min(count, capacity).
// Capacity is never below 4 once initialised, and the inline slots always serve 4 elements or fewer.
//
// The record points into its own inline slots, so it must never be copied as raw bytes: the copy and move
// operations below fix the pointer. The destructor frees a heap block (owners may still resize to 0).
//
// 64-bit: PtrArray items are pointer-sized; capacity and count stay signed 32-bit.
//
// Indices are not checked by get, set and element address: callers keep them within the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace drafter {

// Elements kept inside the record.
constexpr std::int32_t kSmallArrayInline = 4;
// Least number of slots a growth adds.
constexpr std::int32_t kSmallArrayMinGrowth = 4;

// Growth factors: a growth to n elements asks for trunc(n x factor) slots, at least capacity + 4.
inline constexpr double kPtrArrayGrowthFactor = 1.5;
inline constexpr double kIntArrayGrowthFactor = 1.5;
inline constexpr double kDoubleArrayGrowthFactor = 1.5;

// ---- Storage shared by every small-buffer array ----------------------------------------------------

// The resize rules above on a record given by its parts. Returns the new data pointer and updates
// capacity and count. A negative n counts as 0. A heap block that cannot be had ends the program through
// the out-of-memory report.
void* SmallStorageResize(void* data, std::int32_t* capacity, std::int32_t* count, void* inlineSlots,
                         std::size_t elementSize, std::int32_t n);
// The capacity a growth to n asks for: max(trunc(n x factor), capacity + 4), never below n and never
// beyond the largest 32-bit count; 4 (the inline slots) for n <= 4.
std::int32_t SmallStorageGrowTarget(std::int32_t capacity, std::int32_t n, double factor);

// ---- PtrArray --------------------------------------------------------------------------------------

// Items 0 .. count - 1 are in use; trailing null items are allowed and are trimmed by the operations
// that say so.
struct PtrArray {
    void** items = nullptr;     // the inline slots or a heap block
    std::int32_t capacity = 0;  // 0 = not yet initialised; 4 while inline
    std::int32_t count = 0;
    void* inlineItems[kSmallArrayInline] = {};

    PtrArray() = default;
    // As PtrArrayCopy into an empty array (trailing nulls of other are not copied).
    PtrArray(const PtrArray& other);
    // Takes other's heap block, or copies its inline items; other is left uninitialised.
    PtrArray(PtrArray&& other) noexcept;
    PtrArray& operator=(const PtrArray& other);
    PtrArray& operator=(PtrArray&& other) noexcept;
    // Frees a heap block.
    ~PtrArray();
};

// Resizes the storage to n slots (see the rules at the top).
void PtrArrayResize(PtrArray* array, std::int32_t n);
// When capacity < n, resizes to max(trunc(n x factor), capacity + 4).
void PtrArrayGrow(PtrArray* array, std::int32_t n);
// The count without trailing null items (0 when every item is null).
std::int32_t PtrArrayCount(const PtrArray* array);
// Sets the count to PtrArrayCount; returns it.
std::int32_t PtrArrayTrim(PtrArray* array);
// Appends p after trimming trailing nulls when the last item is null; returns p's index.
std::int32_t PtrArrayPush(PtrArray* array, void* p);
// Inserts p at index (trailing nulls trimmed first), shifting the items from index up; an index at or
// beyond the count appends at the end.
void PtrArrayInsertAt(PtrArray* array, std::int32_t index, void* p);
// Makes the array a copy of other's items up to its last non-null item; nothing when other is array.
void PtrArrayCopy(PtrArray* array, const PtrArray* other);
// Appends other's items up to its last non-null one after the array's own trimmed items; nothing when
// other is array or has no non-null item.
void PtrArrayAppendArray(PtrArray* array, const PtrArray* other);
// Removes the item at index, shifting the rest down; the freed last slot becomes null. Nothing for an
// index outside 0 .. count - 1. The item itself is not released.
void PtrArrayRemoveAt(PtrArray* array, std::int32_t index);
// Removes the first item equal to p; returns its index, or -1 when p is not an item.
std::int32_t PtrArrayRemoveValue(PtrArray* array, void* p);
// Pushes p unless it is null or already an item (trailing nulls are trimmed either way); 1 added, 0 not.
int PtrArrayAddUnique(PtrArray* array, void* p);
// PtrArrayAddUnique of each of other's items (its count, nulls included); returns the number added.
std::int32_t PtrArrayMergeUnique(PtrArray* array, const PtrArray* other);
// Exchanges items i and j.
void PtrArraySwap(PtrArray* array, std::int32_t i, std::int32_t j);
// The first index >= start (and below the count) whose item is p, or -1.
std::int32_t PtrArrayFindFrom(const PtrArray* array, const void* p, std::int32_t start);
// Empties the array and sizes it to n null slots (n = -1 keeps the old capacity); the count becomes 0.
void PtrArrayReset(PtrArray* array, std::int32_t n);

// ---- SmallArray ------------------------------------------------------------------------------------

// One small-buffer array design for an element type T copied as raw bytes; GrowthFactor is the
// instance's own factor. Elements between the count and the capacity hold whatever the storage holds
// (zero for storage that was never used).
template <typename T, const double& GrowthFactor>
struct SmallArray {
    static_assert(std::is_trivially_copyable_v<T>, "SmallArray elements are copied as raw bytes");

    T* data = nullptr;          // the inline slots or a heap block
    std::int32_t capacity = 0;  // 0 = not yet initialised; 4 while inline
    std::int32_t count = 0;
    T inlineSlots[kSmallArrayInline]{};  // value-initialised: the element type's default constructor

    // Init: capacity 0, count 0.
    SmallArray() = default;
    // Init with a capacity: resized to it, count 0.
    explicit SmallArray(std::int32_t initialCapacity) { Resize(initialCapacity); }
    // Copy-construct: count := other's count, resize to it, copy the elements.
    SmallArray(const SmallArray& other) { Assign(other); }
    // Takes other's heap block, or copies its inline elements; other is left uninitialised.
    SmallArray(SmallArray&& other) noexcept { TakeFrom(other); }
    SmallArray& operator=(const SmallArray& other) {
        Assign(other);
        return *this;
    }
    SmallArray& operator=(SmallArray&& other) noexcept {
        if (&other != this) {
            Resize(0);
            TakeFrom(other);
        }
        return *this;
    }
    ~SmallArray() { Resize(0); }

    // Releases any storage and sizes the array to initialCapacity (0 leaves it uninitialised).
    void Init(std::int32_t initialCapacity = 0) {
        Resize(0);
        if (initialCapacity > 0) Resize(initialCapacity);
    }
    // Frees the storage: count and capacity 0.
    void Clear() { Resize(0); }

    void Resize(std::int32_t n) {
        data = static_cast<T*>(SmallStorageResize(data, &capacity, &count, inlineSlots, sizeof(T), n));
    }
    // When capacity < n, resizes to max(trunc(n x factor), capacity + 4).
    void Grow(std::int32_t n) {
        if (capacity < n) Resize(SmallStorageGrowTarget(capacity, n, GrowthFactor));
    }

    // Element i; an index at or beyond the count extends the count to i + 1 (and the capacity as needed).
    T& At(std::int32_t i) {
        if (i >= count) {
            if (i >= capacity) Grow(i + 1);
            count = i + 1;
        }
        return data[i];
    }
    const T& Get(std::int32_t i) const { return data[i]; }
    void Set(std::int32_t i, const T& value) { data[i] = value; }
    T* ElementAddress(std::int32_t i) { return data + i; }
    std::int32_t Count() const { return count; }
    T* Data() { return data; }
    const T* Data() const { return data; }

    // Appends a copy of value; returns its index.
    std::int32_t Append(const T& value) {
        // Copy first: value may be an element of this array, which a growth moves.
        T copy = value;
        if (count == capacity) Grow(count + 1);
        data[count] = copy;
        return count++;
    }
    // Inserts value at i, shifting elements i .. count - 1 up; an index at or beyond the count appends.
    void InsertAt(std::int32_t i, const T& value) {
        T copy = value;
        if (count == capacity) Grow(count + 1);
        if (i < count) {
            std::memmove(static_cast<void*>(data + i + 1), data + i, sizeof(T) * (count - i));
            data[i] = copy;
        } else {
            data[count] = copy;
        }
        ++count;
    }
    // Removes element i, shifting the following elements down; the vacated last element is zeroed.
    // Nothing for an index outside 0 .. count - 1.
    void RemoveAt(std::int32_t i) {
        if (i < 0 || i >= count) return;
        std::memmove(static_cast<void*>(data + i), data + i + 1, sizeof(T) * (count - i - 1));
        --count;
        std::memset(static_cast<void*>(data + count), 0, sizeof(T));
    }
    // Reverses the element order in place.
    void Reverse() {
        for (std::int32_t k = 0; k < count / 2; ++k) {
            T swap = data[k];
            data[k] = data[count - 1 - k];
            data[count - 1 - k] = swap;
        }
    }
    // Assign: nothing when other is this; else count := other's count, resize to it, copy the elements.
    void Assign(const SmallArray& other) {
        if (&other == this) return;
        count = other.count;
        Resize(other.count);
        if (count > 0) std::memcpy(static_cast<void*>(data), other.data, sizeof(T) * count);
    }

private:
    // Moves other's storage into this uninitialised record and leaves other uninitialised.
    void TakeFrom(SmallArray& other) {
        if (other.capacity > kSmallArrayInline) {
            data = other.data;
            capacity = other.capacity;
            count = other.count;
            other.data = nullptr;
            other.capacity = 0;
            other.count = 0;
        } else if (other.capacity > 0) {
            std::memcpy(static_cast<void*>(inlineSlots), other.inlineSlots, sizeof(inlineSlots));
            data = inlineSlots;
            capacity = other.capacity;
            count = other.count;
            other.Resize(0);
        }
    }
};

// ---- IntArray: 4-byte integers ---------------------------------------------------------------------

using IntArray = SmallArray<std::int32_t, kIntArrayGrowthFactor>;
static_assert(sizeof(std::int32_t) == 4);

inline void IntArrayInit(IntArray* a, std::int32_t capacity = 0) {
    a->Init(capacity);
}
inline std::int32_t& IntArrayAt(IntArray* a, std::int32_t i) {
    return a->At(i);
}
inline std::int32_t IntArrayGet(const IntArray* a, std::int32_t i) {
    return a->Get(i);
}
inline std::int32_t* IntArrayElementAddress(IntArray* a, std::int32_t i) {
    return a->ElementAddress(i);
}
inline void IntArraySet(IntArray* a, std::int32_t i, std::int32_t value) {
    a->Set(i, value);
}
inline std::int32_t IntArrayCount(const IntArray* a) {
    return a->Count();
}
// Makes a a copy of other (the copy constructor's rule on an existing record).
inline void IntArrayCopy(IntArray* a, const IntArray* other) {
    a->Assign(*other);
}
inline std::int32_t IntArrayAppend(IntArray* a, std::int32_t value) {
    return a->Append(value);
}
inline void IntArrayRemoveAt(IntArray* a, std::int32_t i) {
    a->RemoveAt(i);
}
inline void IntArrayGrow(IntArray* a, std::int32_t n) {
    a->Grow(n);
}
inline void IntArrayResize(IntArray* a, std::int32_t n) {
    a->Resize(n);
}
inline void IntArrayClear(IntArray* a) {
    a->Clear();
}

// ---- DoubleArray: doubles --------------------------------------------------------------------------

using DoubleArray = SmallArray<double, kDoubleArrayGrowthFactor>;

inline void DoubleArrayInit(DoubleArray* a, std::int32_t capacity = 0) {
    a->Init(capacity);
}
inline void DoubleArrayClear(DoubleArray* a) {
    a->Clear();
}
inline double& DoubleArrayAt(DoubleArray* a, std::int32_t i) {
    return a->At(i);
}
inline double DoubleArrayGet(const DoubleArray* a, std::int32_t i) {
    return a->Get(i);
}
inline void DoubleArraySet(DoubleArray* a, std::int32_t i, double value) {
    a->Set(i, value);
}
inline std::int32_t DoubleArrayCount(const DoubleArray* a) {
    return a->Count();
}
inline double* DoubleArrayData(DoubleArray* a) {
    return a->Data();
}
inline const double* DoubleArrayData(const DoubleArray* a) {
    return a->Data();
}
inline std::int32_t DoubleArrayAppend(DoubleArray* a, double value) {
    return a->Append(value);
}
inline void DoubleArrayInsertAt(DoubleArray* a, std::int32_t i, double value) {
    a->InsertAt(i, value);
}
inline void DoubleArrayRemoveAt(DoubleArray* a, std::int32_t i) {
    a->RemoveAt(i);
}
inline void DoubleArrayReverse(DoubleArray* a) {
    a->Reverse();
}
inline void DoubleArrayResize(DoubleArray* a, std::int32_t n) {
    a->Resize(n);
}
inline void DoubleArrayGrow(DoubleArray* a, std::int32_t n) {
    a->Grow(n);
}

}  // namespace drafter
