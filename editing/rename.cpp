#include "editing/rename.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_record_filing.h"
#include "editing/editing_hooks.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "editing/table_command_messages.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/status.h"

namespace drafter {

namespace rename_detail {

// Layer 0 and the continuous linetype (index 0 of their tables) keep their names; anonymous blocks
// (flag 0x01) are not renamable; layers and linetypes hold the entries that depend on a block.
const RenameTableDescriptor kDescriptors[kRenameDescriptorCount] = {
    {kLegacyTableBlock, 0x01, 0x00, 0, 0, 1},    {kLegacyTableLayer, 0x00, 0x00, 1, 1, 2},
    {kLegacyTableLinetype, 0x00, 0x00, 1, 1, 3}, {kLegacyTableTextStyle, 0x00, 0x00, 0, 0, 4},
    {kLegacyTableTextFont, 0x00, 0x00, 0, 0, 5}, {kLegacyTableView, 0x00, 0x00, 0, 0, 6},
    {kLegacyTableUcs, 0x00, 0x00, 0, 0, 7},      {kLegacyTableViewport, 0x00, 0x00, 0, 0, 8},
    {kLegacyTableDimStyle, 0x00, 0x00, 0, 0, 9},
};
constexpr int kBlockDescriptor = 0;
constexpr int kLayerDescriptor = 1;
constexpr int kConfigurationDescriptor = 7;

// The new name's buffer: one character more than the longest name a record takes, and a terminator.
constexpr std::size_t kRenameNameBuffer = kTableRecordNameMax + 2;
static_assert(kRenameNameBuffer <= sizeof(LegacyTableEntry::name), "a name that fits is stored whole");
// A new name the record's setter refuses: the table's name, the setter's message and status.
constexpr int kRenameMsgNameRefused = 22;

constexpr int kAnswerValue = 0;
constexpr int kFailed = -1;

void Say(const char* format, const char* a = "", const char* b = "") {
    char text[1024];
    FormatToBufferN(text, sizeof text, format, a, b);
    ConsolePrint("%s", text);
}

// Builds the name of a dependent entry for the new block name → false when it cannot be built: no
// separator in the old name, longer than the longest name, or not a valid name.
bool DependentName(const char* blockName, const char* oldName, char* out, std::size_t size) {
    const char* tail = std::strchr(oldName, kDependentSeparator);
    if (!tail) return false;
    const std::size_t length = std::strlen(blockName) + std::strlen(tail);
    if (length > static_cast<std::size_t>(kRenameNameMax) || length + 1 > size) return false;
    std::snprintf(out, size, "%s%s", blockName, tail);
    return NameIsValid(out, 1) != 0;
}

// Renames the dependents of block index (now named newName) in every table with dependents → the
// descriptor and the entry that could not be renamed, or -1 when all were.
int RenameDependents(int block, const char* newName, int* failedDescriptor, LegacyTableEntry* failed) {
    auto entry = std::make_unique<LegacyTableEntry>();
    for (int d = 0; d < kRenameDescriptorCount; ++d) {
        const RenameTableDescriptor& descriptor = kDescriptors[d];
        if (!descriptor.hasDependents) continue;
        const LegacyTableHandle* handle = LegacyTableHandleOf(descriptor.table);
        const int count = LegacyTableCount(handle);
        for (int i = descriptor.minimumIndex; i < count; ++i) {
            if (LegacyTableFetch(handle, i, entry.get()) != 0) continue;
            if (entry->flags & kEntryNotInGroup) continue;
            if (!(entry->flags & kEntryDependsOnBlock) || entry->dependencyIndex != block) continue;
            if (descriptor.table == kLegacyTableBlock && (entry->flags & kBlockLeftOutOfDependents)) continue;
            char name[kLegacyNameMax + 1];
            if (!DependentName(newName, entry->name, name, sizeof name)) {
                *failedDescriptor = d;
                *failed = *entry;
                return i;
            }
            std::snprintf(entry->name, sizeof entry->name, "%s", name);
            LegacyTableStore(handle, i, entry.get());
        }
    }
    return -1;
}

}  // namespace rename_detail

using namespace rename_detail;

const RenameTableDescriptor* RenameDescriptors() {
    return kDescriptors;
}

int RenameDescriptorOfKeyword(int keyword) {
    if (keyword >= 1 && keyword <= 4) return keyword - 1;
    if (keyword >= 6 && keyword <= 9) return keyword - 1;
    return -1;
}

int RenameTableEntryCommand() {
    int status = 0;
    const int d = RenameDescriptorOfKeyword(EditingGetOption(TableCommandText(11), TableCommandText(12)));
    // The entry buffers (a table entry is large): the entry renamed and a scratch one.
    auto entry = std::make_unique<LegacyTableEntry>();
    auto other = std::make_unique<LegacyTableEntry>();
    while (d >= 0) {
        const RenameTableDescriptor& descriptor = kDescriptors[d];
        const LegacyTableHandle* handle = LegacyTableHandleOf(descriptor.table);
        if (!handle || handle->tableId == kNullObjectId) break;
        const char* tableName = TableCommandText(descriptor.item);
        char prompt[512];
        char typed[kLegacyNameMax + 1] = "";
        int index = -1;
        FormatToBufferN(prompt, sizeof prompt, TableCommandText(13), tableName);
        if (EditingGetTableRecordName(prompt, tableName, handle, entry.get(), &index, typed, sizeof typed) !=
            kAnswerValue)
            break;
        if (index < 0 || (entry->flags & descriptor.flagMask) != descriptor.flagValue) {
            Say(TableCommandText(14), tableName, typed);
            status = kFailed;
            break;
        }
        char oldName[kLegacyNameMax + 1];
        std::snprintf(oldName, sizeof oldName, "%s", entry->name);
        if (entry->flags & kEntryDependsOnBlock) {
            Say(TableCommandText(15));
            status = kFailed;
            break;
        }
        if (index < descriptor.minimumIndex) {
            Say(TableCommandText(16), tableName, entry->name);
            status = kFailed;
            break;
        }
        const bool rebuildDependents = d == kBlockDescriptor && (entry->flags & kBlockHasDependents);
        if (rebuildDependents) {
            Say(TableCommandText(17), entry->name);
            Say(TableCommandText(18));
            UndoSuspend(1);
            UndoRecordMark(kUndoMarkNested);
        }

        // One character more than a record holds: a longer name read into it is still too long, and is
        // refused below, never stored cut.
        char newName[kRenameNameBuffer] = "";
        int taken = -1;
        FormatToBufferN(prompt, sizeof prompt, TableCommandText(19), tableName);
        if (EditingGetTableRecordName(prompt, tableName, handle, other.get(), &taken, newName,
                                      sizeof newName) != kAnswerValue)
            break;
        // The record's own name setter takes at most kTableRecordNameMax characters: a longer name is
        // refused with its status and message.
        if (const int refused = TableRecordNameLengthCheck(newName); refused != kStatusOk) {
            char text[512];
            FormatToBufferN(text, sizeof text, TableCommandText(kRenameMsgNameRefused), tableName,
                            StatusText(refused), refused);
            ConsolePrint("%s", text);
            status = kFailed;
            break;
        }
        if (taken >= 0) {
            Say(TableCommandText(20), tableName, newName);
            status = kFailed;
            break;
        }

        std::snprintf(entry->name, sizeof entry->name, "%s", newName);
        LegacyTableStore(handle, index, entry.get());

        if (d == kConfigurationDescriptor) {
            // The viewports of one configuration share its name and follow one another.
            const int count = LegacyTableCount(handle);
            for (int i = index + 1; i < count; ++i) {
                if (LegacyTableFetch(handle, i, other.get()) != 0) break;
                if ((other->flags & kEntryNotInGroup) || std::strcmp(other->name, oldName) != 0) break;
                std::snprintf(other->name, sizeof other->name, "%s", newName);
                LegacyTableStore(handle, i, other.get());
            }
        }
        if (d == kLayerDescriptor) {
            const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
            if (copy && copy->values[kHeaderPosCurrentIds] == index) StatusLayerItemUpdate();
            LayerColourTableRebuild();
        }
        if (rebuildDependents) {
            int failedDescriptor = 0;
            if (RenameDependents(index, newName, &failedDescriptor, other.get()) >= 0) {
                Say(TableCommandText(21), TableCommandText(kDescriptors[failedDescriptor].item), other->name);
                UndoCheckEnabled(1);
                UndoSuspend(0);
                return kFailed;
            }
        }
        break;
    }
    UndoRecordMark(kUndoMarkModule);
    UndoSuspend(0);
    return status;
}

}  // namespace drafter
