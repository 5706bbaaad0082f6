// Entities that own a sequence of sub-entities, and the mapping from the command layer's legacy
// entity type codes to the classes of the model.
//
// The command layer describes the current entity by a 16-bit type code and a few fields of its record
// (polyline and vertex flags, dimension kind, column and row counts). ClassDescForTypeCode turns them into
// the class the model makes for that entity; codes with no class (5, 6, 10, 18, 21, unknown codes and
// unknown dimension kinds) answer null, which the create operation reports as 21.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

// ---- Legacy type codes -------------------------------------------------------------------------------

// The fields of the command layer's entity record that pick the class (the type codes and flag bits are
// those of the legacy record: never change).
struct LegacyTypeFields {
    std::int16_t typeCode;
    std::uint16_t polylineFlags;
    std::uint16_t vertexFlags;
    std::uint16_t dimensionKind;
    std::int16_t columns;
    std::int16_t rows;
};

constexpr std::int16_t kTypeCodeBlockRef = 14;
constexpr std::int16_t kTypeCodePolyline = 19;
constexpr std::int16_t kTypeCodeVertex = 20;
constexpr std::int16_t kTypeCodeDimension = 23;
// Polyline flags that pick the class, tested in this order.
constexpr std::uint16_t kPolylineFlagPolyFace = 0x40;
constexpr std::uint16_t kPolylineFlagMesh = 0x10;
constexpr std::uint16_t kPolylineFlag3d = 0x08;
// Vertex flags.
constexpr std::uint16_t kVertexFlagFaceRecord = 0x80;
constexpr std::uint16_t kVertexFlagMesh = 0x40;
constexpr std::uint16_t kVertexFlag3d = 0x20;
// Bits 4-7 of the dimension kind are option flags.
constexpr std::uint16_t kDimensionKindMask = 0xFF0F;

// The class for the fields (null when the code maps to none or the class is not registered).
ClassDescriptor* ClassDescForTypeCodeOf(const LegacyTypeFields& fields);

// The command layer's current record, as the fields above; null when there is none. The command layer
// installs it; the installer returns the previous one.
using LegacyTypeFieldsHook = const LegacyTypeFields* (*)();
LegacyTypeFieldsHook LegacyTypeFieldsHookSet(LegacyTypeFieldsHook hook);

// The class for the current record's fields; null without a record or when the code maps to none.
ClassDescriptor* ClassDescForTypeCode();

}  // namespace drafter
