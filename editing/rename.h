// The rename command: a new name for an entry of one of the named tables.
//
// The command asks which table (keywords of message (167, 12)), the old name and the new name, and writes
// the new name through the legacy table access (legacy_tables.h). It refuses entries of the wrong kind,
// entries that depend on a block and entries below the table's minimum index, and names already taken.
// The entries that form one viewport configuration (same name, one after another) are renamed together.
// Renaming a block that other entries depend on (flag 0x04) rebuilds their names (block name, the
// separator, own name) with undo switched on for the command: when one of them cannot be rebuilt the whole
// rename is taken back, so nothing is left half renamed.
#pragma once

#include <cstdint>

namespace drafter {

// One table the command offers.
struct RenameTableDescriptor {
    int table;                   // legacy table number (legacy_tables.h)
    std::uint8_t flagMask;       // bits of the entry's flags that are tested
    std::uint8_t flagValue;      // their required value for a renamable entry
    std::uint8_t hasDependents;  // the table holds entries whose names depend on a block
    std::int8_t minimumIndex;    // entries below keep their names
    std::int32_t item;           // message item (group 167) of the table's name
};

// The descriptors, by keyword: 0 blocks, 1 layers, 2 linetypes, 3 text styles, 4 text fonts (no keyword),
// 5 views, 6 coordinate systems, 7 viewport configurations, 8 dimension styles.
constexpr int kRenameDescriptorCount = 9;
const RenameTableDescriptor* RenameDescriptors();
// The descriptor a keyword (1..9) picks, or -1 (keyword 5 and every other answer end the command).
int RenameDescriptorOfKeyword(int keyword);

// Entry flags the command reads.
constexpr std::uint8_t kEntryDependsOnBlock = 0x10;
constexpr std::uint8_t kBlockHasDependents = 0x04;
constexpr std::uint8_t kBlockLeftOutOfDependents = 0x01;
constexpr std::uint8_t kEntryNotInGroup = 0x80;  // also: the entry is erased
// The separator of a dependent name (block name, separator, own name) and the longest name.
constexpr char kDependentSeparator = '|';
constexpr int kRenameNameMax = 248;

// The command → 0, or -1 when it failed (a message said why).
int RenameTableEntryCommand();

}  // namespace drafter
