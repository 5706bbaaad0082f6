// The object-list fuzz target's common part: the bytes decoded as group_codes.h does into the list
// programs hand back, the objects of a new drawing such a list may name, and the run.
//
// The first byte chooses the byte form (bit 0: binary, else text) and the object the list names (the rest
// of the byte, TargetOf); the items decoded from the bytes follow that object's entity name. The list
// changes the object (ObjectEntityModifyFromList) and, without its name, makes a record
// (ObjectEntityMakeFromList).
#pragma once

#include <cstring>

#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "editing/object_lists.h"
#include "editing/typed_value_filers.h"
#include "drawingfile/new_drawing.h"
#include "foundation/memory.h"
#include "fuzz/group_codes.h"

namespace drafter {

// The command layer's binding to a drawing (editing/legacy_tables.h, whose table numbers clash with the
// table-file constants the corpus maker also includes).
void LegacyDatabaseBind(ApiDatabase* database, int copyHeader);
void LegacyDatabaseForget();

namespace object_list_fuzz {

// The most items one input gives (more say nothing new).
constexpr int kMaxItems = 4096;

// A list node holding the item in the form programs hand over: texts and chunks copied, handles as their
// hexadecimal text, references sealed.
inline TypedValueNode* NodeOf(const TypedValueNode& item) {
    TypedValueNode* node = TypedValueFilerNodeAlloc(item.item.code);
    if (!node) return nullptr;
    const TypedValueData& v = item.item.value;
    switch (GroupCodeValueKind(item.item.code)) {
        case kGroupKindText: {
            const char* text = v.text ? v.text : "";
            const std::size_t n = std::strlen(text) + 1;
            node->item.value.text = static_cast<char*>(MemAlloc(n));
            if (node->item.value.text) std::memcpy(node->item.value.text, text, n);
            break;
        }
        case kGroupKindChunk: {
            const std::size_t n = v.chunk.count > 0 ? static_cast<std::size_t>(v.chunk.count) : 0;
            node->item.value.chunk.count = v.chunk.count;
            node->item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(n + 1));
            if (node->item.value.chunk.bytes && n > 0 && v.chunk.bytes)
                std::memcpy(node->item.value.chunk.bytes, v.chunk.bytes, n);
            break;
        }
        case kGroupKindHandle: {
            char hex[kHandleHexSize];
            HandleBytesToHex(v.handle, hex);
            node->item.value.text = static_cast<char*>(MemAlloc(std::strlen(hex) + 1));
            if (node->item.value.text) std::strcpy(node->item.value.text, hex);
            break;
        }
        case kGroupKindSoftPointer:
        case kGroupKindHardPointer:
        case kGroupKindSoftOwner:
        case kGroupKindHardOwner: {
            EntityName name{static_cast<std::uint32_t>(v.id), 0};
            EntityRefSeal(&name);
            std::memcpy(node->item.value.bytes, &name.id, 4);
            std::memcpy(node->item.value.bytes + 4, &name.check, 4);
            break;
        }
        default:
            node->item.value = v;
            break;
    }
    return node;
}

// The objects a list may name: the first record of each table, and the root dictionary.
inline ObjectId TargetOf(DatabaseImpl* db, int choice) {
    const int kind = choice % (kRecordKindDimStyle + 1);
    ObjectId id = kNullObjectId;
    if (kind == 0) {
        ApiDictionary* root = nullptr;
        if (db->OpenRootDictionary(&root, kOpenForRead) != 0) return kNullObjectId;
        DbObjectGetId(root, &id);
        ObjectClose(root);
        return id;
    }
    // The standard record of the table where a new drawing has one, else its first record.
    const char* standard = nullptr;
    switch (kind) {
        case kRecordKindBlock:
            standard = kBlockModelSpaceName;
            break;
        case kRecordKindTextStyle:
        case kRecordKindDimStyle:
            standard = kDefaultTextStyleName;
            break;
        case kRecordKindViewport:
            standard = kViewportActiveName;
            break;
        default:
            break;
    }
    ApiObject* table = nullptr;
    if (db->TableId(kind) == kNullObjectId || ObjectOpen(&table, db->TableId(kind), kOpenForRead, 0) != 0)
        return kNullObjectId;
    if (standard) {
        if (ApiSymbolTableGetRecordId(KindCast<ApiSymbolTable>(table), standard, &id, 0) != 0) id = kNullObjectId;
    } else if (SymbolTableImplOf(table)->TableRecordAt(0, &id) != 0) {
        id = kNullObjectId;
    }
    ObjectClose(table);
    return id;
}

inline int Run(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size < 1) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    DatabaseImpl* db = DatabaseImplOf(database);
    LegacyDatabaseBind(database, 0);

    TypedValueNode* list = TypedValueFilerNodeAlloc(kGroupCodeEntityName);
    if (list) {
        EntityName name{static_cast<std::uint32_t>(TargetOf(db, data[0] >> 1)), 0};
        EntityRefSeal(&name);
        std::memcpy(list->item.value.bytes, &name.id, 4);
        std::memcpy(list->item.value.bytes + 4, &name.check, 4);
        group_codes_fuzz::ByteItemFiler filer(data + 1, size - 1, (data[0] & 1) != 0, db);
        filer.SetStopAtStructure(0);
        TypedValueNode* tail = list;
        TypedValueNode item{};
        for (int count = 0; count < kMaxItems; ++count) {
            if (filer.ReadNext(&item) != 0 || item.item.code == kNoGroupCode) break;
            // The name is the harness's: the bytes' own entity names are dropped.
            if (item.item.code == kGroupCodeEntityName) continue;
            tail->next = NodeOf(item);
            if (!tail->next) break;
            tail = tail->next;
        }
        ObjectEntityModifyFromList(list);
        ObjectEntityMakeFromList(list->next);
        TypedValueFilerListFree(list);
    }
    LegacyDatabaseForget();
    FuzzDrawingDelete(database);
    return 0;
}

}  // namespace object_list_fuzz
}  // namespace drafter
