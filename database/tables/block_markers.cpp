// The block begin and end markers: the block record they stand for, and their filing.
#include "database/tables/block_markers.h"

#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace block_markers_detail {

// Being noreturn, it lets callers go on without a branch of their own: after a failed check they
// may use the pointer they tested. The line is the caller's __LINE__, handed down through
// RecordUse::Close and RecordName so that the report names the place of the call and not the
// helper.
[[noreturn]] void MarkerFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

}  // namespace block_markers_detail

// The fallback texts, used as formats by the reports below, so the placeholders of each must match
// its arguments: none for a missing name, two for a mismatch (the record's name, then the
// section's), one for the others. The default serves the refused name and any unknown item, so the
// result is not null.
const char* BlockMarkerBuiltInText(int item) {
    switch (item) {
        case kBlockMarkerMsgNotFound:
            return "Block %s not found.";
        case kBlockMarkerMsgNoName:
            return "Block definition without a name.";
        case kBlockMarkerMsgEmptyPath:
            return "Empty path of block %s.";
        case kBlockMarkerMsgMismatch:
            return "Block %s is named %s in its definition.";
        case kBlockMarkerMsgErased:
            return "Block %s is marked as erased.";
        default:
            return "Block name %s not accepted.";
    }
}

namespace block_markers_detail {

const char* ReportText(int item) {
    return MsgTextOr(kBlockMarkerMessageGroup, item, BlockMarkerBuiltInText(item));
}

// Tests the runtime class before the static cast. Null, an object without a class descriptor and
// an object of another class all give null, which callers take as "not a block record".
ApiBlockRecord* AsBlockRecord(ObjectBase* object) {
    if (!object || !object->ClassDesc() || !IsKindOf(object->ClassDesc(), ApiBlockRecordClassDesc()))
        return nullptr;
    return static_cast<ApiBlockRecord*>(object);
}

// The raw owner id of the marker (slot 0), also while a stand-alone record is held.
ObjectId StoredOwner(const EntityMarkerImpl* marker) {
    return static_cast<ObjectId>(marker->SlotWord(0));
}

// Whether the node of an id is erased (the open-erased flag of the record's opens).
int NodeErased(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    // The flag is read from the resolved node, since the id's own node may only forward to it. The
    // conditional covers the whole "and", so an id without a node gives 0.
    return node && (HandleNodeResolve(node)->flags & kHandleNodeErased) ? 1 : 0;
}

// The object of an id, made resident (forwarded nodes followed) → 0, or the load's failure (a damaged
// drawing's marker may name an owner that does not read). *out is null when the node holds no object.
int LoadObject(ObjectId id, ApiObject** out) {
    *out = nullptr;
    HandleNode* node = ObjectIdToNode(id);
    // An id without a node is no failure: the answer is 0 with *out null, so callers must test the
    // pointer as well as the status.
    if (!node) return kStatusOk;
    return ObjectLoad(HandleNodeResolve(node), out);
}

// A block record in use by the marker's filing: opened here (for read or write) when it was not open so.
struct RecordUse {
    // Set before Open is called, and not owned. There is no destructor that closes, so each return
    // after a successful Open has to call Close first.
    ApiBlockRecord* record = nullptr;
    bool opened = false;

    // → 0, or the open's failure (a record of a damaged drawing that cannot be opened so).
    int Open(int mode, int openErased) {
        DbObjectImpl* impl = ObjectImpl(record);
        // A read request is content with any open mode, so a record already open for write is used
        // as it is; a write request needs the record open for write.
        const bool enough =
            mode == kOpenForWrite ? impl->IsWriteOpen() != 0 : impl->OpenMode() != kOpenModeClosed;
        if (enough) return kStatusOk;
        ApiObject* object = nullptr;
        if (const int status = ObjectOpen(&object, ObjectIdFromNode(impl->Node()), mode, openErased);
            status != kStatusOk) {
            return status;
        }
        opened = true;
        return kStatusOk;
    }
    void Close(int line) {
        // A record that was already open when Open was called stays open for whoever opened it.
        // Clearing the flag makes a second Close do nothing.
        if (!opened) return;
        opened = false;
        if (const int status = ObjectClose(record); status != kStatusOk) MarkerFatal(line, status);
    }
};

// The record's three flags by bit value (1, 2, 4): the setters that pair with the record's flag queries.
void SetRecordFlag(ApiBlockRecord* record, int bit, int on) {
    auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(record));
    if (!impl) MarkerFatal(__LINE__, kStatusWrongClass);
    // Comes before the assignment: table record setters assert a write open and record the change
    // for undo, which needs the old value still in place.
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    // Bits 1, 2 and 4 go to flags[0], flags[1] and flags[2]. Any other bit would land in flags[2]
    // too, so pass just these three. The value may be a masked bit such as 4; it is stored as 1.
    const int index = bit == kBlockFlag1 ? 0 : bit == kBlockFlag2 ? 1 : 2;
    impl->flags[index] = on ? 1 : 0;
}

// The name of a record (fatal when it cannot be had); the caller frees it.
char* RecordName(ApiBlockRecord* record, int line) {
    char* name = nullptr;
    if (const int status = ApiTableRecordGetName(record, &name); status != kStatusOk)
        MarkerFatal(line, status);
    // May still be null after a successful call, so callers test it before using it as text.
    return name;
}

// One item of the section being read, with its value copied.
struct SectionItem {
    std::int16_t code = 0;
    std::string text;
    Point3 point{0.0, 0.0, 0.0};
    std::int32_t integer = 0;
    ObjectId id = kNullObjectId;
};

// Reads the items of the current section → 0 with the items, or the filer's failure.
int ReadSection(FilerStub* filer, std::vector<SectionItem>* out) {
    // The section is gathered whole before any item is applied, because ReadImport needs the name
    // to find its record wherever the name stands among the items.
    for (;;) {
        TypedValueNode node{};
        // Preset so that a read which succeeds without delivering an item is recognised below as
        // the end of the section, just like the end-of-data status.
        node.item.code = kNoGroupCode;
        const int status = filer->ReadNext(&node);
        if (status == kStatusEndOfData) return kStatusOk;
        if (status != kStatusOk) return status;
        if (node.item.code == kNoGroupCode) return kStatusOk;
        SectionItem item;
        item.code = node.item.code;
        // The group code decides which member of the value union is valid. Both integer widths end
        // up in the 32-bit field, a 16-bit one sign-extended. Codes of other kinds are kept with
        // empty values, and a null text becomes an empty one.
        switch (GroupCodeValueKind(item.code)) {
            case kGroupKindText:
                item.text = node.item.value.text ? node.item.value.text : "";
                break;
            case kGroupKindPoint:
                item.point =
                    Point3{node.item.value.point[0], node.item.value.point[1], node.item.value.point[2]};
                break;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                item.integer = node.item.value.int16;
                break;
            case kGroupKindInt32:
                item.integer = node.item.value.int32;
                break;
            case kGroupKindSoftPointer:
            case kGroupKindHardPointer:
            case kGroupKindSoftOwner:
            case kGroupKindHardOwner:
                item.id = node.item.value.id;
                break;
            default:
                break;
        }
        out->push_back(std::move(item));
    }
}

// The variant reader: the marker's own block record takes the section's name, path and base point.
int ReadVariant(EntityBlockBeginImpl* marker, FilerStub* filer, const std::vector<SectionItem>& items) {
    // The record is the one BlockBeginGetRecord answers: a held stand-alone record, the owner, or
    // one made for the marker. Items are applied in the order they were read; a refusal returns at
    // once, and what earlier items stored is not taken back here.
    RecordUse use;
    use.record = BlockBeginGetRecord(marker);
    if (!use.record) return kStatusNotOpen;
    // The open-erased flag follows the owner's node, so that the marker of an erased block can
    // still reach its record. BlockBeginWriteBinary, BlockBeginWriteTagged and BlockBeginSetOwner
    // open their records the same way.
    if (const int status = use.Open(kOpenForWrite, NodeErased(StoredOwner(marker))); status != kStatusOk)
        return status;
    for (const SectionItem& item : items) {
        switch (item.code) {
            case kBlockCodeName:
                if (ApiTableRecordSetName(use.record, item.text.c_str()) != kStatusOk) {
                    use.Close(__LINE__);
                    return filer->Report(kBlockMarkerNoBlock, ReportText(kBlockMarkerMsgNameRefused),
                                         item.text.c_str());
                }
                break;
            // In the variant form this code carries the path, as BlockBeginWriteTagged writes it;
            // the other form repeats the block name here and gives the path a code of its own.
            case kBlockCodeNameAgain: {
                if (item.text.empty()) {
                    // The name is copied while the record is still open, because the report is
                    // made after the close. The report's status is kept in a local so that the
                    // copy can be freed before returning.
                    char* name = RecordName(use.record, __LINE__);
                    use.Close(__LINE__);
                    const int status =
                        filer->Report(kBlockMarkerNoBlock, ReportText(kBlockMarkerMsgEmptyPath), name);
                    MemFree(name);
                    return status;
                }
                ApiBlockRecordSetText(use.record, item.text.c_str());
                break;
            }
            case kBlockCodeBasePoint:
                ApiBlockRecordSetOrigin(use.record, item.point);
                break;
            default:
                break;
        }
    }
    use.Close(__LINE__);
    return kStatusOk;
}

// The import reader: the named block record of the current drawing becomes the block under definition
// and takes the section's path, base point and flags.
int ReadImport(FilerStub* filer, const std::vector<SectionItem>& items) {
    // Points into items, which stays unchanged for the whole call. The first name item picks the
    // record; it also supplies the name for the later reports.
    const SectionItem* named = nullptr;
    for (const SectionItem& item : items) {
        if (item.code == kBlockCodeName) {
            named = &item;
            break;
        }
    }
    if (!named) {
        // A failure already on the filer explains the missing name better than a report about the
        // name would, so it goes first.
        if (const int status = filer->Status(); status != kStatusOk) return status;
        return filer->Report(kBlockMarkerNoName, ReportText(kBlockMarkerMsgNoName));
    }
    // The drawing the section is read into may have no block table (or one that does not open), or no
    // block record of the name that opens: the block is not found, a status, never a fatal report.
    const auto notFound = [&] {
        return filer->Report(kBlockMarkerNoBlock, ReportText(kBlockMarkerMsgNotFound), named->text.c_str());
    };
    ApiBlockTable* table = nullptr;
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database || ApiDatabaseGetBlockTable(database, &table, kOpenForRead) != kStatusOk || !table)
        return notFound();
    SymbolTableImpl* tableImpl = SymbolTableImplOf(table);
    ApiTableRecord* found = nullptr;
    // The record is opened for write by name while the table itself is open only for read. The
    // last argument 0 asks for no erased records, so an erased block counts as not found.
    const int lookup =
        tableImpl ? tableImpl->GetRecord(named->text.c_str(), kOpenForWrite, &found, 0) : kStatusWrongClass;
    ApiBlockRecord* record = lookup == kStatusOk ? AsBlockRecord(found) : nullptr;
    if (!record) {
        // A record can be handed out and still be unusable, being of another class or coming with
        // a failing status. It is closed here, ahead of the table, before the block is reported as
        // not found.
        if (found) {
            if (const int closed = ObjectClose(found); closed != kStatusOk) MarkerFatal(__LINE__, closed);
        }
        if (const int closed = ObjectClose(table); closed != kStatusOk) MarkerFatal(__LINE__, closed);
        return notFound();
    }
    RecordUse use;
    use.record = record;
    // GetRecord has already opened the record, so Open is not called; setting the flag by hand
    // makes Close responsible for closing it.
    use.opened = true;
    EditStateSetBlockUnderDefinition(ObjectImpl(use.record)->Node());
    // The table was needed only for the lookup. The record stays open for write on its own while
    // the items are applied.
    if (const int closed = ObjectClose(table); closed != kStatusOk) MarkerFatal(__LINE__, closed);

    for (const SectionItem& item : items) {
        switch (item.code) {
            case kBlockCodePath:
                if (item.text.empty()) {
                    use.Close(__LINE__);
                    return filer->Report(kBlockMarkerNoBlock, ReportText(kBlockMarkerMsgEmptyPath),
                                         named->text.c_str());
                }
                ApiBlockRecordSetText(use.record, item.text.c_str());
                break;
            case kBlockCodeName: {
                char* name = RecordName(use.record, __LINE__);
                // This compare is exact, while the table lookup folds case: a section name "door"
                // can find a record named "DOOR" and is then refused here as a mismatch. Each name
                // item of the section is checked, not just the one used for the lookup.
                const bool same = std::strcmp(name ? name : "", item.text.c_str()) == 0;
                if (!same) {
                    use.Close(__LINE__);
                    const int status =
                        filer->Report(kBlockMarkerNameMismatch, ReportText(kBlockMarkerMsgMismatch),
                                      name ? name : "", item.text.c_str());
                    MemFree(name);
                    return status;
                }
                MemFree(name);
                break;
            }
            case kBlockCodeBasePoint:
                ApiBlockRecordSetOrigin(use.record, item.point);
                break;
            case kBlockCodeFlags: {
                // The mask undoes the sign extension of the 16-bit item: -1 becomes 65535, so the
                // bit tests work on the 16 filed bits alone.
                int flags = item.integer & 0xFFFF;
                // With this flag on, the resolved bit is dropped before the common record flags
                // are applied, so the section cannot mark such a block as resolved.
                if (flags & kBlockFlag4) flags &= ~kBlockFlagResolved;
                TableRecordApplyFlags(TableRecordImplOf(use.record), flags);
                // The common flags are applied above; the block's own three are stored one by one.
                // A word of 5 sets the first and third flags and clears the second.
                SetRecordFlag(use.record, kBlockFlag1, flags & kBlockFlag1);
                SetRecordFlag(use.record, kBlockFlag4, flags & kBlockFlag4);
                SetRecordFlag(use.record, kBlockFlag2, flags & kBlockFlag2);
                // Tested after the flags are stored, so a section marked as erased still updates
                // the record before it is refused.
                if (flags & kBlockFlagErased) {
                    use.Close(__LINE__);
                    return filer->Report(kBlockMarkerErasedFlag, ReportText(kBlockMarkerMsgErased),
                                         named->text.c_str());
                }
                break;
            }
            default:
                break;
        }
    }
    use.Close(__LINE__);
    return filer->Status();
}

}  // namespace block_markers_detail

ApiBlockRecord* BlockBeginGetRecord(EntityBlockBeginImpl* marker) {
    using namespace block_markers_detail;
    // The held stand-alone record goes first, then the owner, and a new record is made last. An
    // owner that fails to load gives null and no replacement, whereas an owner id whose node holds
    // no object falls through to making one. A held object of another class gives null.
    if (ObjectBase* held = EntityMarkerPendingList(marker)) return AsBlockRecord(held);
    const ObjectId owner = StoredOwner(marker);
    if (owner != kNullObjectId) {
        ApiObject* object = nullptr;
        if (LoadObject(owner, &object) != kStatusOk) return nullptr;
        if (object) return AsBlockRecord(object);
    }
    // No owner yet: the marker stands for a record of its own until it is attached.
    ApiTableRecord* made = ApiTableRecordNewOfKind(kRecordKindBlock);
    ApiBlockRecord* record = AsBlockRecord(made);
    // Once the marker has accepted the record, later calls find it through the pending list. When
    // that fails the record still belongs to this function and is deleted; if none was made, the
    // delete does nothing.
    if (!record || EntityMarkerSetPendingList(marker, record) != kStatusOk) {
        delete made;
        return nullptr;
    }
    return record;
}

void BlockBeginSetOwner(EntityBlockBeginImpl* marker, ObjectId recordId) {
    using namespace block_markers_detail;
    // Three cases: a marker with a stand-alone record hands its contents to the new owner; one
    // without it that already has an owner is a fatal error, since a marker is not moved between
    // records; one with neither just takes the owner id at the end. Failures here are fatal
    // because the function has no status to return.
    if (ApiBlockRecord* standAlone = AsBlockRecord(EntityMarkerPendingList(marker))) {
        ApiObject* loaded = nullptr;
        if (const int status = LoadObject(recordId, &loaded); status != kStatusOk) MarkerFatal(__LINE__, status);
        ApiBlockRecord* record = AsBlockRecord(loaded);
        if (!record) MarkerFatal(__LINE__, kStatusWrongClass);
        RecordUse use;
        use.record = record;
        if (const int status = use.Open(kOpenForWrite, NodeErased(recordId)); status != kStatusOk)
            MarkerFatal(__LINE__, status);
        // The record takes over what the stand-alone record was given: name, flags, base point, path.
        char* name = RecordName(standAlone, __LINE__);
        // An empty name is not carried over, so the record keeps the one it has. The path below is
        // likewise copied only when there is one.
        if (name && *name) ApiTableRecordSetName(record, name);
        MemFree(name);
        SetRecordFlag(record, kBlockFlag1, ApiBlockRecordFlag1(standAlone));
        SetRecordFlag(record, kBlockFlag2, ApiBlockRecordFlag2(standAlone));
        SetRecordFlag(record, kBlockFlag4, ApiBlockRecordFlag4(standAlone));
        Point3 origin{0.0, 0.0, 0.0};
        ApiBlockRecordSetOrigin(record, *ApiBlockRecordGetOrigin(standAlone, &origin));
        char* path = nullptr;
        if (ApiBlockRecordGetValue(standAlone, &path) == kStatusOk && path)
            ApiBlockRecordSetText(record, path);
        MemFree(path);
        use.Close(__LINE__);
        // Must follow the last use of standAlone. With the pending list empty, BlockBeginGetRecord
        // answers the owner from the next call on.
        EntityMarkerSetPendingList(marker, nullptr);
    } else if (StoredOwner(marker) != kNullObjectId) {
        MarkerFatal(__LINE__, kStatusAlreadyHasId);
    }
    DbObjectSetOwnerId(marker, recordId);
}

ApiObject* BlockMarkerOwnerObject(EntityMarkerImpl* marker) {
    ObjectId owner = kNullObjectId;
    // Asks the marker's OwnerId instead of reading the raw slot as StoredOwner does. No owner, a
    // failed load, a node without an object and an owner of another class all give null.
    marker->OwnerId(&owner);
    if (owner == kNullObjectId) return nullptr;
    ApiObject* object = nullptr;
    if (block_markers_detail::LoadObject(owner, &object) != kStatusOk) return nullptr;
    return block_markers_detail::AsBlockRecord(object);
}

int BlockBeginWriteBinary(EntityBlockBeginImpl* marker, FilerBase* filer) {
    using namespace block_markers_detail;
    // Called for its loading alone: the result is dropped, and an owner that can be read is
    // resident before the entity part is written.
    BlockMarkerOwnerObject(marker);
    EntityImplWriteBinary(marker, filer);
    // Only a file filer gets the block name after the entity data; for any other kind the record
    // is not even looked up.
    if (filer->Kind() != kFilerKindFile || filer->Status() != kStatusOk) return filer->Status();
    RecordUse use;
    use.record = BlockBeginGetRecord(marker);
    // The record of a damaged drawing's marker that does not read: the write fails with the status.
    const int opened = use.record ? use.Open(kOpenForRead, NodeErased(StoredOwner(marker))) : kStatusNotOpen;
    if (opened != kStatusOk) {
        // Stored on the filer as well as returned, so that a caller checking either one sees the
        // failure.
        filer->SetStatus(opened);
        return opened;
    }
    char* name = RecordName(use.record, __LINE__);
    // A record without a name still writes a string, an empty one, so the layout after the entity
    // data stays the same.
    filer->WriteString(name ? name : "");
    MemFree(name);
    use.Close(__LINE__);
    return filer->Status();
}

int BlockBeginWriteTagged(EntityBlockBeginImpl* marker, FilerStub* filer) {
    using namespace block_markers_detail;
    BlockMarkerOwnerObject(marker);
    RecordUse use;
    use.record = BlockBeginGetRecord(marker);
    if (!use.record) return kStatusNotOpen;
    if (const int status = use.Open(kOpenForRead, NodeErased(StoredOwner(marker))); status != kStatusOk)
        return status;
    // Name and path are both fetched before anything is written, so a failure to get them leaves
    // no half-written section. Both are copies, freed at the end, and nameText and pathText point
    // into them until then.
    char* name = RecordName(use.record, __LINE__);
    char* path = nullptr;
    if (const int status = ApiBlockRecordGetValue(use.record, &path); status != kStatusOk) {
        MemFree(name);
        use.Close(__LINE__);
        return status;
    }
    const char* nameText = name ? name : "";
    const char* pathText = path ? path : "";

    if (EntityImplWriteTagged(marker, filer) == kStatusOk) {
        filer->WriteGroupText(kGroupCodeSubclass, kBlockBeginSubclassMarker);
        const auto flags = static_cast<std::int16_t>(ApiBlockRecordFlagsWord(use.record));
        Point3 origin{0.0, 0.0, 0.0};
        ApiBlockRecordGetOrigin(use.record, &origin);
        const double xyz[3] = {origin.x, origin.y, origin.z};
        // The two layouts answer the two readers. The variant form has flags, base point, first
        // entity, name and path; ReadVariant takes the name, base point and path from it and
        // passes over the rest. The other form starts with the name and is read by ReadImport,
        // which ignores the repeated name.
        if (filer->Variant()) {
            auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(use.record));
            // The block's first entity; an empty block gives the reference of its end marker.
            const ObjectId first = impl && impl->firstEntityId != kNullObjectId ? impl->firstEntityId
                                   : impl                                       ? impl->endId
                                                                                : kNullObjectId;
            filer->WriteGroupInt16(kBlockCodeFlags, flags);
            filer->WriteGroupPoint(kBlockCodeBasePoint, xyz, -1);
            filer->WriteGroupId(kBlockCodeFirstEntity, &first);
            filer->WriteGroupText(kBlockCodeName, nameText);
            filer->WriteGroupText(kBlockCodeNameAgain, pathText);
        } else {
            filer->WriteGroupText(kBlockCodeName, nameText);
            filer->WriteGroupInt16(kBlockCodeFlags, flags);
            filer->WriteGroupPoint(kBlockCodeBasePoint, xyz, -1);
            filer->WriteGroupText(kBlockCodeNameAgain, nameText);
            // An empty path is refused when read (47): a block without one writes none.
            if (pathText[0] != '\0') filer->WriteGroupText(kBlockCodePath, pathText);
        }
    }
    MemFree(name);
    MemFree(path);
    use.Close(__LINE__);
    return filer->Status();
}

int BlockEndWriteTagged(EntityBlockEndImpl* marker, FilerStub* filer) {
    if (EntityImplWriteTagged(marker, filer) == kStatusOk) {
        filer->WriteGroupText(kGroupCodeSubclass, kBlockEndSubclassMarker);
    }
    return filer->Status();
}

int BlockEndReadTagged(EntityBlockEndImpl* marker, FilerStub* filer) {
    if (EntityImplReadTagged(marker, filer) != kStatusOk) return filer->Status();
    // A subclass that is not accepted gives no status of its own here; the filer's status is the
    // answer.
    if (!GroupCodeSubclassAccept(filer, kBlockEndSubclassMarker)) return filer->Status();
    return kStatusOk;
}

int BlockBeginReadTagged(EntityBlockBeginImpl* marker, FilerStub* filer) {
    using namespace block_markers_detail;
    if (EntityImplReadTagged(marker, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kBlockBeginSubclassMarker)) return filer->Status();
    std::vector<SectionItem> items;
    if (const int status = ReadSection(filer, &items); status != kStatusOk) return status;
    // The variant form fills the marker's own record. The other form does not use the marker at
    // all: its record is looked up by name in the current drawing.
    return filer->Variant() ? ReadVariant(marker, filer, items) : ReadImport(filer, items);
}

// ---- The marker classes' operations ----------------------------------------------------------------------

int EntityMarkerImpl::Erase(int flag) {
    // A marker cannot be erased by itself: the internal erase flag has to be set first. A call
    // with flag 0 skips this test and goes straight to the base.
    if (flag && !InternalEraseFlag()) return kBlockMarkerEraseRefused;
    return EntityImpl::Erase(flag);
}

int EntityBlockBeginImpl::WriteBinary(FilerBase* filer) {
    return BlockBeginWriteBinary(this, filer);
}

int EntityBlockBeginImpl::WriteGroupCodes(FilerStub* filer) {
    return BlockBeginWriteTagged(this, filer);
}

int EntityBlockBeginImpl::ReadGroupCodes(FilerStub* filer) {
    return BlockBeginReadTagged(this, filer);
}

int EntityBlockEndImpl::WriteGroupCodes(FilerStub* filer) {
    return BlockEndWriteTagged(this, filer);
}

int EntityBlockEndImpl::ReadGroupCodes(FilerStub* filer) {
    return BlockEndReadTagged(this, filer);
}

}  // namespace drafter
