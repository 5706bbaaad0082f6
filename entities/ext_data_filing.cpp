// Extended data filing: binary, tagged and legacy forms, clone translation and the object layer's hooks.
#include "entities/ext_data_filing.h"

#include <cstring>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/handle_node.h"
#include "database/core/hash_map.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace {
// The drawing of ExtDataReadDatabaseScope (null outside one).
thread_local ApiDatabase* g_readDatabase = nullptr;
}  // namespace

namespace ext_data_filing_detail {

std::size_t DefaultStreamRead(void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    return StreamRead(buffer, size, count, stream);
}
std::size_t DefaultStreamWrite(const void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    return StreamWrite(buffer, size, count, stream);
}
// These two are plain globals shared by all threads, unlike the thread-local g_readDatabase. They
// start at the defaults, and ExtDataStreamHooksSet turns a null into a default again, so WriteAll
// and ReadAll can call them without a null test.
ExtDataStreamReadHook g_streamRead = &DefaultStreamRead;
ExtDataStreamWriteHook g_streamWrite = &DefaultStreamWrite;

// Built-in texts of the message group, by item, for a session without a message file.
const char* const kBuiltInTexts[] = {"", "", "Application %s is not registered.",
                                     "Extended data item of group code %d refused."};
// MessageText passes this as the size of its output buffer, so a caller's buffer must hold at
// least this many chars.
constexpr std::size_t kMessageSize = 256;

// The item indexes kBuiltInTexts without a range test, so it must be 0 to 3. The result is a
// format string for Report: item 2 needs one string argument and item 3 one int.
const char* MessageText(int item, char* out) {
    return MsgTextCopyOr(kExtDataMessageGroup, item, kBuiltInTexts[item], out, kMessageSize);
}

// With an item size of 1 the hook's result is a byte count, so a short write shows up as a result
// other than n. Zero bytes succeed without calling the hook, as for an empty text.
bool WriteAll(const void* bytes, std::size_t n, PagedFile* stream) {
    return n == 0 || g_streamWrite(bytes, 1, n, stream) == n;
}
bool ReadAll(void* bytes, std::size_t n, PagedFile* stream) {
    return n == 0 || g_streamRead(bytes, 1, n, stream) == n;
}
// Writes three bytes: the code, then the index with its low byte first. Layer index 0x0123 under
// code 0x03 goes out as 03 23 01. The format has room for 16 bits of index.
bool WriteIndex(std::uint8_t code, int index, PagedFile* stream) {
    const std::uint8_t bytes[3] = {code, static_cast<std::uint8_t>(index & 0xFF),
                                   static_cast<std::uint8_t>((index >> 8) & 0xFF)};
    return WriteAll(bytes, 3, stream);
}

// The id of a legacy table index of the database's table of the record kind (ObjectIdFromIndexSlow).
int ObjectIdFromIndexSlow(ApiDatabase* database, int recordKind, int index, ObjectId* out) {
    *out = kNullObjectId;
    // Without a database there is no table to look in; the out id has already been set to null, so
    // a caller that ignores the status still sees no object.
    const DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return kStatusNoHandle;
    ApiSymbolTable* table = nullptr;
    if (const int status = ObjectOpenAsTable(&table, db->TableId(recordKind), kOpenForRead, 0);
        status != kStatusOk)
        return status;
    // A missing implementation becomes a status instead of an early return, so that the opened
    // table still reaches ObjectClose below.
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int status = impl ? impl->SymbolTableRecordIdAt(index, out) : kStatusIndexOutOfRange;
    ObjectClose(table);
    return status;
}

// Hands the references to a collecting filer (other filers of kind 1 keep none). → status.
int FilerAddReferences(FilerBase* filer, RefList* list) {
    if (auto* collecting = KindCast<RefCollectingFiler>(filer))
        return RefCollectingMergeList(collecting, list);
    return kStatusOk;
}

// Writes one named-form item; a handle goes as the handle kind its group code has.
int WriteNamedItem(FilerStub* filer, const TypedValueNode* item) {
    // A handle item carries its handle as hex text. It is parsed to the 64-bit value and sent
    // through the filer's own handle call, while the other items go out as they are.
    if (item->item.code == kXdHandle) {
        const Handle64 handle = Handle64FromHex(item->item.value.text);
        return filer->WriteGroupHandle(kXdHandle, &handle);
    }
    return filer->WriteItem(item);
}

}  // namespace ext_data_filing_detail

// Passing null for either hook brings back its default stream function, so a caller that replaced
// the hooks can undo that with two nulls.
void ExtDataStreamHooksSet(ExtDataStreamReadHook read, ExtDataStreamWriteHook write) {
    ext_data_filing_detail::g_streamRead = read ? read : &ext_data_filing_detail::DefaultStreamRead;
    ext_data_filing_detail::g_streamWrite = write ? write : &ext_data_filing_detail::DefaultStreamWrite;
}

// ---- Binary -------------------------------------------------------------------------------------------

int ExtDataStoreWriteBinary(ExtDataStore* store, FilerBase* filer) {
    // The layout is a 16-bit length, the application id and the raw bytes for a section, then a
    // closing length of 0. Sections of 12 and 30 bytes give: 12, id, 12 bytes, 30, id, 30 bytes,
    // 0. ExtDataStoreReadBinary depends on this order.
    for (const ExtDataSection* s = store->First(); s; s = s->next) {
        // An empty section must be left out, because its length of 0 would be read back as the end
        // of the data.
        if (s->length == 0) continue;
        filer->WriteUInt16(s->length);
        filer->WriteHardPointerId(s->application);
        filer->WriteBytes(s->buffer, s->length);
    }
    // Handles inside the raw bytes reach the filer as mere bytes, not as ids. For a memory filer
    // they are therefore gathered here and handed over as references, after the sections and
    // before the closing 0.
    if (filer->Kind() == kFilerKindMemory) {
        RefList list;
        int status = kStatusOk;
        for (const ExtDataSection* s = store->First(); s && status == kStatusOk; s = s->next) {
            int position = -1;
            // The step starts from -1 and moves the position to the code byte of the next item; a
            // result other than OK ends this section.
            while (status == kStatusOk && ExtDataSectionStep(s, &position) == kStatusOk) {
                const std::uint8_t code = s->buffer[position];
                // Codes 0x03 (layer) and 0x05 are the two item kinds whose 8 bytes after the code
                // are an object's handle.
                if (code != 0x03 && code != 0x05) continue;
                ObjectId id = kNullObjectId;
                const int found = ExtDataIdOfHandleBytes(store->Database(), s->buffer + position + 1, &id);
                // A handle without an object is simply no reference and is passed over; another
                // failure ends the gathering and becomes the result.
                if (found == kStatusHandleNotFound) continue;
                if (found != kStatusOk) {
                    status = found;
                    break;
                }
                if (code == 0x03) {
                    // A layer whose resolved node is erased is not listed as a hard pointer. Items
                    // of code 0x05 skip this test and are listed even when their object is erased.
                    const HandleNode* node = ObjectIdToNode(id);
                    if (node && HandleNodeIsErased(HandleNodeResolve(node))) continue;
                }
                status = RefListAppend(&list, id, code == 0x03 ? kRefHardPointer : kRefSoftPointer);
            }
        }
        if (status == kStatusOk) status = ext_data_filing_detail::FilerAddReferences(filer, &list);
        // On failure the status is also set on the filer and the closing 0 is not written, so the
        // data on the filer is incomplete.
        if (status != kStatusOk) {
            filer->SetStatus(status);
            return status;
        }
    }
    return filer->WriteUInt16(0);
}

int ExtDataStoreReadBinary(ExtDataStore* store, FilerBase* filer, ApiObject* object, int noMark,
                           int firstLength) {
    // The old sections go before the first length is tested, so a refused length leaves the store
    // empty, not as it was. The caller has already read that first length from the filer, since it
    // needs it to tell whether data follows.
    ExtDataStoreClear(store);
    if (firstLength < 1) {
        filer->SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    int length = firstLength;
    int sections = 0;
    // The length of a section is read at the end of the previous pass, so one pass takes the id,
    // the bytes and then the next length. With 12, 30, 0 the loop runs twice.
    while (length != 0) {
        ObjectId application = kNullObjectId;
        if (const int status = filer->ReadHardPointerId(&application); status != kStatusOk) return status;
        if (const int status = ExtDataStoreAddSection(store, application); status != kStatusOk) {
            filer->SetStatus(status);
            return status;
        }
        // The code takes the section it has just added to be the last one of the store.
        ExtDataSection* section = store->Last();
        section->buffer = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(length)));
        if (!section->buffer) {
            filer->SetStatus(kStatusOutOfMemory);
            return kStatusOutOfMemory;
        }
        section->length = static_cast<std::uint16_t>(length);
        // The buffer is allocated to exactly the filed length, so the section has no spare room
        // and a later append has to enlarge it.
        section->capacity = static_cast<std::uint32_t>(length);
        if (const int status = filer->ReadBytes(section->buffer, section->length); status != kStatusOk)
            return status;
        std::uint16_t next = 0;
        if (const int status = filer->ReadUInt16(&next); status != kStatusOk) return status;
        length = next;
        ++sections;
    }
    // The object is marked after the closing 0 has been read, so a read that failed earlier leaves
    // the mark alone. A non-zero noMark suppresses it.
    if (sections && object && !noMark) {
        if (DbObjectImpl* impl = ObjectImpl(object)) DbObjectMarkExtDataChanged(impl);
    }
    // The purge belongs to reads from a file filer. Other kinds, such as the memory copy, keep the
    // sections just as they were read.
    if (filer->Kind() != kFilerKindFile) return kStatusOk;
    return ExtDataStorePurge(store);
}

// ---- Tagged -------------------------------------------------------------------------------------------

int ExtDataStoreWriteTagged(ExtDataStore* store, FilerStub* filer, int all, const std::uint8_t* mask) {
    // Without a mask there is no selection to go by, so nothing is written unless all is set; this
    // is a success and not an error.
    if (!all && !mask) return kStatusOk;
    bool announced = false;
    for (ExtDataSection* s = store->First(); s; s = s->next) {
        if (!all) {
            int index = -1;
            // The mask is laid out by legacy table index, so an application without such an index
            // cannot be selected and is skipped.
            if (TableIndexOfId(&index, s->application, kLegacyKindAppId) != kStatusOk || index < 0) continue;
            // One bit stands for one application, lowest bit first. Index 11 is tested in byte 11
            // / 8 = 1 at bit 11 % 8 = 3, which is the value 8.
            if (!(mask[index / 8] & (1u << (index % 8)))) continue;
        }
        if (s->length == 0) continue;
        // The start of the extended data is written once, just before the first section that has
        // something to write. A store with no selected or only empty sections therefore leaves no
        // trace in the output.
        if (!announced) {
            announced = true;
            if (const int status = filer->WriteXdataStart(); status != kStatusOk) return status;
        }
        ExtDataIterator it(store);
        it.SeekApp(s->application);
        // The iterator runs over the whole store, so this comparison is what stops the output at
        // the end of the section; the next section is again tested against the mask first.
        while (it.Section() == s) {
            TypedValueNode item{};
            const int read = it.GetItem(&item);
            if (read == kStatusOk) {
                const int written = ext_data_filing_detail::WriteNamedItem(filer, &item);
                // The item is freed before the write status is looked at, so a failed write does
                // not leak what GetItem put into it.
                ExtDataItemFree(&item);
                if (written != kStatusOk) return written;
            } else if (read != kStatusErased) {
                return read;
            }
            const int step = it.Next();
            // The done status is no failure here; leaving the loop is left to the section test at
            // its top.
            if (step != kStatusOk && step != kStatusIteratorDone) return step;
        }
    }
    return kStatusOk;
}

namespace {

// The read of ExtDataStoreReadTagged once the filer stands at the extended data (the at-test answered 1).
int ReadTaggedAtExtendedData(ExtDataStore* store, FilerStub* filer, ApiDatabase* database, ApiObject* object,
                             int noMark) {
    // The mark is set before the first item is read, so the object counts as changed even if the
    // items are then refused.
    if (object && !noMark) {
        if (DbObjectImpl* impl = ObjectImpl(object)) DbObjectMarkExtDataChanged(impl);
    }
    // Mode 0 holds for the items of this loop and is set back to 1 below. The loop is left by
    // break and not by return, so that the mode is restored on errors too.
    filer->SetMode(0);
    char message[ext_data_filing_detail::kMessageSize];
    TypedValueNode item{};
    while (filer->ReadNext(&item) == kStatusOk && item.item.code != kNoGroupCode) {
        const std::int16_t code = item.item.code;
        if (code < kXdText) {
            // The item belongs to what follows the extended data.
            filer->PushBack();
            break;
        }
        if (code == kXdApplication) {
            // The name is looked up first, so an application that is not registered ends the read
            // before an existing section is touched.
            const ObjectId application = ExtDataAppIdByName(item.item.value.text, database);
            if (application == kNullObjectId) {
                // The name is used for a %s in the message, so a null text is replaced by an empty
                // one.
                const char* name = item.item.value.text ? item.item.value.text : "";
                filer->Report(kStatusAppNotRegistered,
                              ext_data_filing_detail::MessageText(kExtDataMsgAppNotRegistered, message),
                              name);
                break;
            }
            // Items read for an application replace what the store held for it. This also applies
            // within one read: if an application comes twice, the later group wins. The
            // application item itself then goes on to the append below.
            ExtDataStoreRemoveSection(store, application, nullptr);
        }
        int status;
        if (code == kXdHandle) {
            // The group-code filers give a handle item its 8 bytes: that is already the raw form.
            status = store->Last() ? ExtDataSectionAppend(store->Last(), &item) : kStatusBadSeekMode;
        } else {
            // The other codes, the application item included, go through the store, which is given
            // the database as well.
            status = ExtDataStoreAppendItem(store, &item, database);
        }
        if (status != kStatusOk) {
            // The refused item ends the read, but items accepted before it stay in the store.
            filer->Report(status, ext_data_filing_detail::MessageText(kExtDataMsgItemRefused, message),
                          static_cast<int>(code));
            break;
        }
        item = TypedValueNode{};
    }
    // The last section gets its closing work here, since no further application follows it. If it
    // stayed empty it is removed; otherwise it is trimmed. This also runs after a break on an
    // error.
    if (ExtDataSection* last = store->Last()) {
        if (last->length == 0) {
            ExtDataStoreRemoveSection(store, last->application, nullptr);
        } else {
            ExtDataSectionTrim(last);
        }
    }
    filer->SetMode(1);
    // The result is the filer's status, not the local one, so an error has to go through Report to
    // reach the caller.
    return filer->Status();
}

}  // namespace

int ExtDataStoreReadTagged(ExtDataStore* store, FilerStub* filer, ApiDatabase* database, ApiObject* object,
                           int noMark) {
    // The store is bound before the filer is asked for extended data, so it belongs to the
    // database afterwards even when the filer has none.
    if (const int status = ExtDataStoreBindDatabase(store, database); status != kStatusOk)
        return filer->Report(status, kExtDataBindFailedText);
    if (!filer->AtExtendedData()) return filer->Status();
    return ReadTaggedAtExtendedData(store, filer, database, object, noMark);
}

// ---- Legacy -------------------------------------------------------------------------------------------

int ExtDataStoreWriteLegacy(ExtDataStore* store, PagedFile* stream) {
    // The legacy form has neither a total length nor an end mark, so the reader must be given the
    // byte count from elsewhere. An empty section is still written as its three-byte application
    // record.
    for (const ExtDataSection* s = store->First(); s; s = s->next) {
        int index = -1;
        // The legacy form can name an application by table index alone, so one without an index
        // fails the write instead of being skipped as in the tagged form.
        if (const int status = TableIndexOfId(&index, s->application, kLegacyKindAppId); status != kStatusOk)
            return status;
        if (!ext_data_filing_detail::WriteIndex(0x01, index, stream)) return kStatusIoError;
        int position = 0;
        while (position < s->length) {
            const std::uint8_t* p = s->buffer + position;
            const int left = s->length - position;
            if (p[0] == 0x00) {
                if (left < 4) return kStatusBadSeekMode;
                // A stored text is the code, a 16-bit length with its low byte first, a code page
                // byte and the characters, hence length + 4. A text of 5 characters takes 9 bytes
                // here. At least 4 bytes must be left before the length can be used.
                const int packed = static_cast<int>(p[1] | (p[2] << 8)) + 4;
                if (packed > left) return kStatusBadSeekMode;
                int n = 0;
                const char* text = nullptr;
                char* holder = nullptr;
                ExtDataTextToLegacy(&n, &text, &holder, p + 1, s->application);
                // The legacy text has a one-byte length and no code page: the 5 characters take 2
                // + 5 = 7 bytes if the conversion keeps their number.
                const std::uint8_t head[2] = {0x00, static_cast<std::uint8_t>(n)};
                const bool ok = ext_data_filing_detail::WriteAll(head, 2, stream) &&
                                ext_data_filing_detail::WriteAll(text, static_cast<std::size_t>(n), stream);
                // The text may point into the holder, so the holder is freed after the write, and
                // before the result is tested so that a failure frees it too.
                MemFree(holder);
                if (!ok) return kStatusIoError;
                position += packed;
            } else if (p[0] == 0x03) {
                // A stored layer is the code and an 8-byte handle, 9 bytes; the legacy one is the
                // code and a 16-bit table index, 3 bytes. The handle is therefore resolved to an
                // id and the id to an index, and a failure of either ends the write.
                if (left < 9) return kStatusBadSeekMode;
                ObjectId layer = kNullObjectId;
                if (const int status = ExtDataIdOfHandleBytes(store->Database(), p + 1, &layer);
                    status != kStatusOk)
                    return status;
                int layerIndex = -1;
                if (const int status = TableIndexOfId(&layerIndex, layer, kLegacyKindLayer);
                    status != kStatusOk)
                    return status;
                if (!ext_data_filing_detail::WriteIndex(0x03, layerIndex, stream)) return kStatusIoError;
                position += 9;
            } else {
                int size = 0;
                // The remaining kinds are the same in both forms and are copied unchanged. These
                // sizes count the code byte, so they are one more than the reader's fixed sizes.
                switch (p[0]) {
                    case 0x02:
                        size = 2;
                        break;
                    case 0x04:
                        // A chunk is the code, a length byte and the data, so a length of 10 makes
                        // 12 bytes. If just the code byte is left, size becomes left + 1 = 2,
                        // which fails the test below without reading past the end.
                        size = left >= 2 ? p[1] + 2 : left + 1;
                        break;
                    case 0x05:
                    case 0x28:
                    case 0x29:
                    case 0x2A:
                        size = 9;
                        break;
                    case 0x0A:
                    case 0x0B:
                    case 0x0C:
                    case 0x0D:
                        size = 25;
                        break;
                    case 0x46:
                        size = 3;
                        break;
                    case 0x47:
                        size = 5;
                        break;
                    default:
                        return kStatusBadSeekMode;
                }
                // This one test covers the kinds above, so that a truncated item is refused before
                // a byte of it is written.
                if (size > left) return kStatusBadSeekMode;
                if (!ext_data_filing_detail::WriteAll(p, static_cast<std::size_t>(size), stream))
                    return kStatusIoError;
                position += size;
            }
        }
    }
    return kStatusOk;
}

int ExtDataStoreReadLegacy(ExtDataStore* store, PagedFile* stream, int count) {
    // The legacy form holds table indexes, which mean something only within a drawing, so the
    // store must be bound before the read.
    if (!store->Database()) return kStatusNoHandle;
    // The binding is taken before the clear and set again after it, so the store stays with its
    // drawing whatever the clear does to it.
    ApiDatabase* database = store->Database();
    ExtDataStoreClear(store);
    store->SetDatabase(database);
    // The count is the number of bytes still to be read. It is compared with the size of a field
    // before the field is read, so the read does not run into what follows in the stream.
    while (count > 0) {
        std::uint8_t code = 0;
        if (!ext_data_filing_detail::ReadAll(&code, 1, stream)) return kStatusIoError;
        count -= 1;
        if (code == 0x01) {
            // A new application means that the section before it gets no more items and can be
            // trimmed; the last one is trimmed after the loop.
            if (store->Last()) ExtDataSectionTrim(store->Last());
            std::uint8_t bytes[2];
            if (count < 2) return kStatusBadSeekMode;
            if (!ext_data_filing_detail::ReadAll(bytes, 2, stream)) return kStatusIoError;
            count -= 2;
            if (count == 0) break;  // a last application without items gets no section
            ObjectId application = kNullObjectId;
            if (const int status = ext_data_filing_detail::ObjectIdFromIndexSlow(
                    database, kRecordKindAppId, bytes[0] | (bytes[1] << 8), &application);
                status != kStatusOk)
                return status;
            if (const int status = ExtDataStoreAddSection(store, application); status != kStatusOk)
                return status;
            continue;
        }
        ExtDataSection* section = store->Last();
        // An item needs a section to go into, so data that does not begin with an application
        // record is refused.
        if (!section) return kStatusBadSeekMode;
        // The sizes of the item after its code byte; a text, layer or chunk is laid out below.
        int fixed = 0;
        // An unknown code is refused before anything is reserved, because without its size the
        // next item could not be found.
        switch (code) {
            case 0x00:
            case 0x03:
            case 0x04:
                break;
            case 0x02:
                fixed = 1;
                break;
            case 0x05:
            case 0x28:
            case 0x29:
            case 0x2A:
                fixed = 8;
                break;
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
                fixed = 24;
                break;
            case 0x46:
                fixed = 2;
                break;
            case 0x47:
                fixed = 4;
                break;
            default:
                return kStatusBadSeekMode;
        }
        // The longest item (a text of 255 bytes) must still fit the section's 16-bit length.
        if (section->length + 4 + kExtDataLegacyTextMax > kExtDataSectionMax) return kStatusExtDataTooLarge;
        // The reserves below lengthen the section, so the length is kept here to take the whole
        // item back if a later part of it fails.
        const std::uint16_t lengthBefore = section->length;
        section->legacySize = -1;
        // The code byte has a reserve of its own and is stored at once. The rest of the item is
        // reserved separately and written through the new pointer, so an older pointer is not used
        // after the buffer may have moved.
        std::uint8_t* at = ExtDataSectionReserve(section, 1);
        if (!at) return kStatusOutOfMemory;
        *at = code;
        int status = kStatusOk;
        if (code == 0x00 || code == 0x04) {
            std::uint8_t n = 0;
            if (count < 1) {
                status = kStatusBadSeekMode;
            } else if (!ext_data_filing_detail::ReadAll(&n, 1, stream)) {
                status = kStatusIoError;
            } else if ((count -= 1) < n) {
                status = kStatusBadSeekMode;
            } else {
                // A text gets three bytes between its code and its characters: the low and high
                // length bytes and the code page. A chunk gets its length byte alone. A legacy
                // text of 5 characters, 7 bytes, is thus stored as 1 + 3 + 5 = 9 bytes, the layout
                // ExtDataStoreWriteLegacy expects.
                const int head = code == 0x00 ? 3 : 1;
                std::uint8_t* p = ExtDataSectionReserve(section, static_cast<std::uint32_t>(n + head));
                if (!p) {
                    status = kStatusOutOfMemory;
                } else {
                    p[0] = n;
                    if (code == 0x00) {
                        // The legacy length is one byte, so the high byte of the stored length is
                        // 0.
                        p[1] = 0;
                        // A legacy text does not carry a code page, so it takes that of the stream
                        // it is read from.
                        p[2] = stream->codePage;
                    }
                    if (!ext_data_filing_detail::ReadAll(p + head, n, stream)) status = kStatusIoError;
                    count -= n;
                }
            }
        } else if (code == 0x03) {
            std::uint8_t bytes[2];
            ObjectId layer = kNullObjectId;
            if (count < 2) {
                status = kStatusBadSeekMode;
            } else if (!ext_data_filing_detail::ReadAll(bytes, 2, stream)) {
                status = kStatusIoError;
            } else {
                count -= 2;
                // The index is resolved before the 8 handle bytes are reserved; a layer that is
                // not in the table makes the item fail and the section goes back to its former
                // length.
                status = ext_data_filing_detail::ObjectIdFromIndexSlow(database, kRecordKindLayer,
                                                                       bytes[0] | (bytes[1] << 8), &layer);
            }
            if (status == kStatusOk) {
                std::uint8_t* p = ExtDataSectionReserve(section, 8);
                if (!p) {
                    status = kStatusOutOfMemory;
                } else {
                    ExtDataHandleBytesOfId(layer, p);
                }
            }
        } else if (count < fixed) {
            status = kStatusBadSeekMode;
        } else {
            std::uint8_t* p = ExtDataSectionReserve(section, static_cast<std::uint32_t>(fixed));
            if (!p) {
                status = kStatusOutOfMemory;
            } else if (!ext_data_filing_detail::ReadAll(p, static_cast<std::size_t>(fixed), stream)) {
                status = kStatusIoError;
            } else {
                count -= fixed;
            }
        }
        if (status != kStatusOk) {
            // The damaged item does not stay half packed.
            section->length = lengthBefore;
            // The items and sections before the damaged one stay in the store, so a failed read
            // does not leave it as it was before the call.
            return status;
        }
    }
    if (store->Last()) ExtDataSectionTrim(store->Last());
    return kStatusOk;
}

// ---- Clones -------------------------------------------------------------------------------------------

int ExtDataIdMapLookup(ApiIdMapping* map, ObjectId* id) {
    // The id is changed on a hit alone. On a miss, or with a null map, it keeps its value and the
    // result is 0, so callers must test the result before using the id as a translated one.
    IdPair pair;
    pair.key = *id;
    if (!map || !ApiIdMappingCompute(map, &pair)) return 0;
    *id = pair.value;
    return 1;
}

int ExtDataStoreTranslateIds(ExtDataStore* store, ApiIdMapping* map) {
    // These bytes stand in for a handle that has no translation. They are as long as a handle, so
    // they can be written over one in place.
    std::uint8_t substitute[8];
    Handle64ToBytes(Handle64FromHex(kExtDataSubstituteHandleHex), substitute);
    // The handles name objects of the source: a store read from a copy's filing is not bound yet, and the
    // source is then the database of its first application.
    ApiDatabase* source = store->Database();
    if (!source && store->First()) source = ExtDataDatabaseOfId(store->First()->application);
    for (ExtDataSection* s = store->First(); s; s = s->next) {
        // A section cannot exist without its application, so a missing translation ends the call,
        // while a missing one for a handle inside the section gets the substitute.
        if (!ExtDataIdMapLookup(map, &s->application)) return kStatusInvalidName;
        int position = -1;
        while (ExtDataSectionStep(s, &position) == kStatusOk) {
            std::uint8_t* p = s->buffer + position;
            // Items of other codes hold no handles and are carried over unchanged.
            if (p[0] != 0x03 && p[0] != 0x05) continue;
            ObjectId id = kNullObjectId;
            const int found = ExtDataIdOfHandleBytes(source, p + 1, &id);
            // A handle without an object in the source is expected and gets the substitute below;
            // other failures end the call.
            if (found != kStatusOk && found != kStatusHandleNotFound) return found;
            if (found == kStatusOk && ExtDataIdMapLookup(map, &id)) {
                // The new handle overwrites the 8 old bytes, so the section keeps its length and
                // the position stays valid for the next step.
                ExtDataHandleBytesOfId(id, p + 1);
            } else {
                std::memcpy(p + 1, substitute, 8);
            }
        }
    }
    // This must come last, since the handles are looked up in the source. By now the first
    // application id is a translated one, so it leads to the target database; a store without
    // sections ends up unbound.
    store->SetDatabase(store->First() ? ExtDataDatabaseOfId(store->First()->application) : nullptr);
    return kStatusOk;
}

// The former value is kept in the scope object, so scopes can be nested on one thread and the
// inner one hides the outer. The value serves as the last choice in HookReadExtCodes and in a
// first deferred read.
ExtDataReadDatabaseScope::ExtDataReadDatabaseScope(ApiDatabase* database) : previous_(g_readDatabase) {
    g_readDatabase = database;
}

ExtDataReadDatabaseScope::~ExtDataReadDatabaseScope() {
    g_readDatabase = previous_;
}

// ---- Store operations reached through the store's interface ------------------------------------------

int ExtDataStore::ReadTagged(FilerStub* filer, ApiDatabase* database, ApiObject* object, int noMark) {
    return ExtDataStoreReadTagged(this, filer, database, object, noMark);
}

int ExtDataStore::ReadBinary(FilerBase* filer, ApiObject* object, int noMark, std::uint16_t firstLength) {
    return ExtDataStoreReadBinary(this, filer, object, noMark, firstLength);
}

int ExtDataStore::WriteBinary(FilerBase* filer) {
    return ExtDataStoreWriteBinary(this, filer);
}

int ExtDataStore::WriteTaggedAll(FilerStub* filer) {
    return ExtDataStoreWriteTaggedAll(this, filer);
}

// ---- The object layer's hooks -------------------------------------------------------------------------

namespace ext_data_filing_detail {

// Gives null for a list of another class, and the hooks answer that differently: attaching fails,
// translating succeeds without work, and HasContent reports content. The const is cast away
// because several hooks with a const list call store functions that take a mutable store.
ExtDataStore* StoreOf(const ObjectBase* list) {
    return static_cast<ExtDataStore*>(KindCast(const_cast<ObjectBase*>(list), ExtDataStoreClassDesc()));
}

ObjectBase* HookMakeList() {
    return new ExtDataStore();
}

ObjectBase* HookCopyList(const ObjectBase* list) {
    auto* copy = new ExtDataStore();
    copy->Assign(list);
    return copy;
}

int HookAttachItems(ObjectBase* list, const TypedValueNode* items, ApiDatabase* database, ApiObject* object) {
    ExtDataStore* store = StoreOf(list);
    // Items that cannot be stored would be lost, so a list of another class is an error here.
    if (!store) return kStatusNotAHandle;
    return ExtDataStoreSetItems(store, items, database, object);
}

TypedValueNode* HookItemsOf(const ObjectBase* list, ObjectId application) {
    ExtDataStore* store = StoreOf(list);
    if (!store) return nullptr;
    TypedValueNode head{};
    // A null application id asks for the items of all applications.
    if (application == kNullObjectId) {
        ExtDataStoreGetAllItems(store, &head);
    } else {
        ExtDataStoreGetAppItems(store, &head, application);
    }
    // The chain hangs on the local head, which ends with this call. Its first node is set as the
    // store's held list and the same pointer is returned, so the caller does not receive a chain
    // of its own to free.
    store->SetHeldList(head.next);
    return head.next;
}

int HookTranslateIds(ObjectBase* list, ApiIdMapping* map) {
    ExtDataStore* store = StoreOf(list);
    return store ? ExtDataStoreTranslateIds(store, map) : kStatusOk;
}

int HookWriteExtCodes(const ObjectBase* list, FilerStub* filer, const char* application, int filter) {
    ExtDataStore* store = StoreOf(list);
    if (!store) return kStatusOk;
    if (!filter) return ExtDataStoreWriteTaggedAll(store, filer);
    const ObjectId id = ExtDataAppIdByName(application, store->Database());
    int index = -1;
    // An application that is unknown or has no legacy index has nothing to select, so nothing is
    // written and the call succeeds.
    if (id == kNullObjectId || TableIndexOfId(&index, id, kLegacyKindAppId) != kStatusOk || index < 0)
        return kStatusOk;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(index / 8 + 1), 0);
    mask[static_cast<std::size_t>(index / 8)] = static_cast<std::uint8_t>(1u << (index % 8));
    return ExtDataStoreWriteTagged(store, filer, 0, mask.data());
}

int HookReadExtCodes(ObjectBase* list, FilerStub* filer, ApiObject* object) {
    ExtDataStore* store = StoreOf(list);
    if (!store) return kStatusOk;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    // The drawing is looked for in the object first, then in the store and last in the scope of
    // the current thread, so an object not yet in a drawing can still have its application names
    // resolved.
    ApiDatabase* database = impl ? impl->Database() : store->Database();
    if (!database) database = store->Database() ? store->Database() : g_readDatabase;
    return ExtDataStoreReadTagged(store, filer, database, object, 0);
}

ObjectBase* HookReadExtCodesDeferred(DbObjectImpl* impl, FilerStub* filer, ApiDatabase** bound) {
    // The drawing a new empty list would be bound to on its first read, and held to on the next.
    ApiDatabase* database = impl->Database();
    if (*bound) {
        // A later read must stay with the drawing of the first one: an object without a database
        // takes the bound one, and an object of another drawing is refused.
        if (!database) database = *bound;
        if (database != *bound) {
            filer->Report(kStatusNoDatabase, kExtDataBindFailedText);
            return nullptr;
        }
    } else {
        if (!database) database = g_readDatabase;
        if (!database) {
            filer->Report(kStatusNoHandle, kExtDataBindFailedText);
            return nullptr;
        }
        *bound = database;
    }
    // The store is created after this test, so an object without extended data does not get an
    // empty one. A null result thus means either no data or a reported error, and the filer's
    // status tells them apart.
    if (!filer->AtExtendedData()) return nullptr;
    auto* store = new ExtDataStore();
    if (DbObjectSetExtData(impl, store) != kStatusOk) {
        // The object did not take the store, so it still belongs to this function and is deleted
        // here.
        ObjectDelete(store, kDeleteFreeStorage);
        filer->Report(kStatusOutOfMemory, nullptr);
        return nullptr;
    }
    ExtDataStoreBindDatabase(store, database);
    // The at-test was already answered above, so the read starts right at the items. Its outcome
    // stays on the filer, and the store is returned even if an item was refused.
    ReadTaggedAtExtendedData(store, filer, database, impl->PublicObject(), 0);
    return store;
}

int HookApplicationLookup(ApiDatabase* database, const char* name, ObjectId* outId) {
    *outId = ExtDataAppIdByName(name, database);
    return *outId == kNullObjectId ? kStatusNameNotFound : kStatusOk;
}

// The trailer of the object's full state.
int TrailerWrite(ObjectBase* list, FilerBase* filer) {
    ExtDataStore* store = StoreOf(list);
    if (!store) return kStatusFailed;
    return ExtDataStoreWriteBinary(store, filer);
}

int TrailerRead(DbObjectImpl* impl, std::uint16_t count, FilerBase* filer) {
    // A store the object already has is used again; ExtDataStoreReadBinary clears it before
    // filling it.
    ExtDataStore* store = StoreOf(DbObjectGetExtData(impl));
    if (!store) {
        store = new ExtDataStore();
        if (DbObjectSetExtData(impl, store) != kStatusOk) {
            delete store;
            filer->SetStatus(kStatusOutOfMemory);
            return kStatusOutOfMemory;
        }
    }
    // Restoring a filed state is no change of the object; a memory copy is.
    const int noMark = filer->Kind() == kFilerKindMemory ? 0 : 1;
    return ExtDataStoreReadBinary(store, filer, impl->PublicObject(), noMark, count);
}

// The object record of the drawing file: the first length, then the sections.
int ReaderRead(ObjectBase** holder, ObjectReader* reader, ApiObject* object, int /*create*/) {
    std::uint16_t first = 0;
    // The first length is read here because 0 means that no data follows and needs its own
    // handling. ExtDataStoreReadBinary takes a length of 0 as an error.
    if (reader->ReadUInt16(&first) != kStatusOk) return reader->Status();
    ExtDataStore* store = StoreOf(*holder);
    if (first == 0) {
        // The record says the object has no extended data, so what the holder had is dropped and
        // the holder set to null.
        delete *holder;
        *holder = nullptr;
        return reader->Status();
    }
    if (!store) {
        // The holder may have a list of another class, which a store cannot be read into. It is
        // deleted and replaced; deleting null does nothing.
        delete *holder;
        store = new ExtDataStore();
        *holder = store;
    }
    // The noMark argument is 1, since loading an object from its record does not change it.
    return ExtDataStoreReadBinary(store, reader, object, 1, first);
}

int ReaderWrite(ObjectReader* writer, const ObjectBase* extData) {
    ExtDataStore* store = StoreOf(extData);
    // A single 0 is written, the same value that ends a list of sections, and ReaderRead takes it
    // as no data. This covers a list of another class and a store with empty sections.
    if (!store || ExtDataStoreTotalLength(store) == 0) return writer->WriteUInt16(0);
    return ExtDataStoreWriteBinary(store, writer);
}

int HasContent(const ObjectBase* data) {
    const ExtDataStore* store = StoreOf(data);
    // A list of another class counts as having content, because its contents cannot be judged
    // here. The conditional applies to the whole test before it, not to the comparison alone.
    return !store || ExtDataStoreTotalLength(store) != 0 ? 1 : 0;
}

}  // namespace ext_data_filing_detail

void ExtDataHooksInstall() {
    // The current table is fetched, changed and set back, so entries not named here keep their
    // values. The same is done for the reader hooks below.
    DbObjectRootHooks root = DbObjectRootGetHooks();
    root.makeList = &ext_data_filing_detail::HookMakeList;
    root.copyList = &ext_data_filing_detail::HookCopyList;
    root.attachItems = &ext_data_filing_detail::HookAttachItems;
    root.itemsOf = &ext_data_filing_detail::HookItemsOf;
    root.translateIds = &ext_data_filing_detail::HookTranslateIds;
    root.writeExtCodes = &ext_data_filing_detail::HookWriteExtCodes;
    root.readExtCodes = &ext_data_filing_detail::HookReadExtCodes;
    root.readExtCodesDeferred = &ext_data_filing_detail::HookReadExtCodesDeferred;
    root.applicationLookup = &ext_data_filing_detail::HookApplicationLookup;
    DbObjectRootSetHooks(root);
    ExtDataFilingHooksSet(&ext_data_filing_detail::TrailerWrite, &ext_data_filing_detail::TrailerRead);
    ObjectReaderHooks reader = ObjectReaderGetHooks();
    reader.extDataRead = &ext_data_filing_detail::ReaderRead;
    reader.extDataWrite = &ext_data_filing_detail::ReaderWrite;
    ObjectReaderSetHooks(reader);
    DbObjectSetExtDataContentHook(&ext_data_filing_detail::HasContent);
}

}  // namespace drafter
