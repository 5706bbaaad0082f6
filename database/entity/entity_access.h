// The legacy entity layer's view of an entity: its access record, filled from and stored back into the
// entity's companion record.
//
// The access record is 48 bytes with 32-bit ids (the layout of the legacy layer's record; never change):
//   flags byte: bits 0-1 the kind (1 has sub-entities, 2 object flag 0x4000, 3 sequence end, 0 other),
//               0x08 erased, 0x80 / 0x40 bit 0 of the companion's third / fourth word, 0x20 bit 30 of its
//               first word;
//   colour byte: the colour index with 0 stored as 7 and 256 as 0;
//   linetype index (16 bits), paper-space flag (16 bits), the owner of a sequence end (32 bits), the
//   companion's second word (32 bits), two id words (the companion's fourth and third words without
//   bit 0), 24 data bytes.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "foundation/object_id.h"

namespace drafter {

struct EntityAccessRecord {
    std::uint8_t flags;
    std::uint8_t color;
    std::uint16_t linetypeIndex;
    std::uint16_t paperSpace;
    std::uint32_t seqEndOwner;
    std::uint32_t companionWord;
    std::uint32_t idWords[2];
    std::uint8_t data[24];
};
static_assert(sizeof(EntityAccessRecord) == 48);

constexpr std::uint8_t kAccessKindMask = 0x03;
constexpr std::uint8_t kAccessKindSubEntities = 1;
constexpr std::uint8_t kAccessKindFlagged = 2;
constexpr std::uint8_t kAccessKindSeqEnd = 3;
constexpr std::uint8_t kAccessErased = 0x08;
constexpr std::uint8_t kAccessThirdWordBit = 0x80;
constexpr std::uint8_t kAccessFourthWordBit = 0x40;
constexpr std::uint8_t kAccessFirstWordBit = 0x20;
// The object flag that gives kind 2.
constexpr std::uint32_t kDbFlagAccessKind2 = 0x4000;

// The legacy index of a linetype id (the legacy layer installs it; without it 0).
using LegacyLinetypeIndexHook = std::uint16_t (*)(ObjectId linetype);
LegacyLinetypeIndexHook LegacyLinetypeIndexHookSet(LegacyLinetypeIndexHook hook);

// The companion record of the entity (loaded when not resident); null for no entity or no companion.
void* EntityAccessOf(ObjectId id);
// Fills the record. loadedOnly: the entity is only loaded (a load failure is a fatal report); otherwise
// it is opened for read as an entity, erased allowed, and that status is answered on failure. The
// public object goes to *out when out is given; otherwise an object opened here is closed again.
int EntityAccessFill(ObjectId id, EntityAccessRecord* record, ApiObject** out, int loadedOnly);
// Of the record EntityAccessFill would fill (the entity opened for read, erased allowed, and closed again),
// only its kind bits and its list position word (companionWord); every other field is zero. This is what a
// replay of the entity's display-list chunk reads from it. Answers the open's status (the record zero on
// failure).
int EntityAccessKindAndWord(ObjectId id, EntityAccessRecord* record);
// For kind bits 0 and 1, writes the record's id words (with their flag bits) and data back into the
// long companion record. Answers the record's kind bits. A load failure is a fatal report.
int EntityAccessStore(ObjectId id, const EntityAccessRecord* record);

}  // namespace drafter
