// Typed values: one group code with one value, the item of group-code lists.
//
// A TypedValue is a 16-bit group code and a 24-byte value whose layout the code's value kind decides
// (GroupCodeValueKind, group_code_filer.h): a real, a 32-bit or 16-bit integer, a text pointer, a binary
// chunk, a handle in byte form, an object id or a point of three doubles. Texts and chunk bytes that an
// item owns are pool blocks (MemAlloc) and are released with GroupValueFree.
//
// 64-bit: the value keeps its 24 bytes; text and chunk pointers are pointer-sized and fit in it, object
// references stay 32-bit ids. In memory the value is 8-aligned, so a TypedValue takes 32 bytes (2 code
// bytes, 6 padding bytes, 24 value bytes); records that cross a process boundary write the code and the
// value field by field in 26 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

// The code of "no item": the current item of a group-code filer before the first read and after a release.
constexpr std::int16_t kNoGroupCode = -9999;

// A binary chunk: the byte count, then the owned bytes.
struct GroupChunk {
    std::int16_t count;
    std::uint8_t* bytes;
};

// The 24-byte value of a typed value; which member is in use follows from the code's value kind.
union TypedValueData {
    double real;             // kind 1
    std::int32_t int32;      // kind 2
    std::int16_t int16;      // kinds 3 and 4
    char* text;              // kind 5, NUL-terminated
    GroupChunk chunk;        // kind 6
    std::uint8_t handle[8];  // kind 7: a Handle64 in byte form, most significant byte first
    ObjectId id;             // kinds 8 to 11
    double point[3];         // kind 12
    std::uint8_t bytes[24];
};
static_assert(sizeof(TypedValueData) == 24, "a typed value holds 24 value bytes");

struct TypedValue {
    std::int16_t code;
    TypedValueData value;
};

// A list node of typed values: the successor, then the value.
struct TypedValueNode {
    TypedValueNode* next;
    TypedValue item;
};

}  // namespace drafter
