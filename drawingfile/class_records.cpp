/*
 * Looks up a database's class records by number, descriptor or record name, and moves the list to
 * and from drawing files. Both writers walk the numbers upward from the first free one and stop at
 * the first number without a record. The binary writer packs the whole body in memory before
 * handing it on as one section, while the tagged writer sends each item straight to the filer. The
 * tagged reader expects the items in the order the tagged writer gives them and registers a record
 * only when it is complete.
 */
#include "drawingfile/class_records.h"

#include <cstring>

#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/filing/object_reader.h"
#include "database/filing/section_frame.h"
#include "database/core/typed_value.h"
#include "drawingfile/file_layout.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace class_records_detail {

constexpr std::size_t kClassRecordMessageSize = 160;

// Indexed by message item, so the empty text at 0 keeps index and item number equal. The order has
// to follow the kClassRecordMsg constants 1 to 6.
const char* const kClassRecordBuiltInTexts[] = {
    "",
    "Class record without its record name (group code 1).",
    "Class record without its class name (group code 2).",
    "Class record without its application name (group code 3).",
    "Class record without its proxy flags (group code 90).",
    "Class record without its was-proxy flag (group code 280).",
    "Class record without its is-entity flag (group code 281).",
};

// Ends the tagged read: error 50 with message (677, item).
int ClassRecordFail(FilerStub* filer, int item) {
    char text[kClassRecordMessageSize];
    MsgTextCopyOr(kClassRecordMessageGroup, item, kClassRecordBuiltInTexts[item], text, sizeof text);
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    return filer->Report(kStatusUnexpectedGroupCode, "%s", text);
}

// Reads the next item; 1 when it has the code.
int ReadCode(FilerStub* filer, TypedValueNode* item, std::int16_t code) {
    // Cleared first so that the code of the previous item cannot pass for a match.
    item->item.code = kNoGroupCode;
    if (filer->ReadNext(item) != kStatusOk) return 0;
    return item->item.code == code;
}

// A null text is copied as an empty one, so a null result means only that the allocation failed.
// The caller frees the copy with MemFree.
char* CopyText(const char* text) {
    const std::size_t n = std::strlen(text != nullptr ? text : "") + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (copy != nullptr) std::memcpy(copy, text != nullptr ? text : "", n);
    return copy;
}

}  // namespace class_records_detail

int ClassRecordRegisterNext(ClassRecordTable* table, ClassDescriptor* descriptor) {
    ClassMapAddNext(table, descriptor);
    return 1;
}

// This is a number, not a tally: with records 500 to 502 it answers 502, not 3.
int ClassRecordCount(const ClassRecordTable* table) {
    return table->highest;
}

int ClassRecordIsEntity(const ClassRecordTable* table, int number) {
    const ClassRecord* record = ClassMapFindEntry(table, number);
    return record != nullptr ? record->isEntity : 0;
}

ClassRecord* ClassRecordGet(const ClassRecordTable* table, int number) {
    return ClassMapFindEntry(table, number);
}

char* ClassRecordName(const ClassRecordTable* table, ClassDescriptor* descriptor) {
    std::uintptr_t value = 0;
    if (table == nullptr || descriptor == nullptr ||
        !HashFindValue(&table->descriptorToEntry, reinterpret_cast<std::uintptr_t>(descriptor), &value)) {
        return nullptr;
    }
    // This hash holds the address of the record as an integer; the one searched by
    // ClassRecordDescriptor holds the address of the descriptor instead, so the two casts must not
    // be swapped.
    const auto* record = reinterpret_cast<const ClassRecord*>(value);
    return record->recordName != nullptr ? class_records_detail::CopyText(record->recordName) : nullptr;
}

ClassDescriptor* ClassRecordDescriptor(const ClassRecordTable* table, const char* recordName) {
    if (table == nullptr || recordName == nullptr) return nullptr;
    std::uint32_t bucket = 0;
    const HashEntry* entry = HashFindText(&table->recordNameToDescriptor, recordName, &bucket);
    return entry != nullptr ? reinterpret_cast<ClassDescriptor*>(entry->value) : nullptr;
}

int ClassRecordsWriteBinary(const ClassRecordTable* table, FilerBase* filer) {
    if (table == nullptr || filer == nullptr) return kStatusNullArgument;
    ObjectReader writer;
    writer.Rewind();
    // The first gap ends the list: with records 500, 501 and 503, the last is not written. Numbers
    // therefore have to be contiguous for a record to be saved.
    for (int number = kClassNumberFirstFree;; ++number) {
        const ClassRecord* record = ClassMapFindEntry(table, number);
        if (record == nullptr) break;
        writer.WriteInt16(static_cast<std::int16_t>(record->number));
        writer.WriteInt16(static_cast<std::int16_t>(record->proxyFlags));
        // The names go out as application, class, record, the reverse of the tagged form; the
        // order is part of the file format.
        writer.WriteString(record->applicationName);
        writer.WriteString(record->className);
        writer.WriteString(record->recordName);
        writer.WriteBool(record->savedAsProxy != 0);
        writer.WriteInt16(record->isEntity ? kClassNumberProxyEntity : kClassNumberProxyObject);
    }
    // A packing error returns before the filer has received a single byte.
    if (writer.Status() != kStatusOk) return writer.Status();
    return FileSectionWrite(&writer, filer, kDrawingSentinels[kDrawingSentinelClassRecords], 1, 1);
}

int ClassRecordsWriteTagged(const ClassRecordTable* table, FilerStub* filer) {
    if (table == nullptr || filer == nullptr) return kStatusNullArgument;
    for (int number = kClassNumberFirstFree;; ++number) {
        const ClassRecord* record = ClassMapFindEntry(table, number);
        if (record == nullptr) break;
        filer->WriteGroupText(kGroupCodeRecordType, kClassRecordMarker);
        filer->WriteGroupText(kClassRecordCodeRecordName, record->recordName);
        filer->WriteGroupText(kClassRecordCodeClassName, record->className);
        filer->WriteGroupText(kClassRecordCodeApplicationName, record->applicationName);
        filer->WriteGroupInt32(kClassRecordCodeProxyFlags, record->proxyFlags);
        filer->WriteGroupInt16(kClassRecordCodeWasProxy, record->savedAsProxy);
        filer->WriteGroupInt16(kClassRecordCodeIsEntity, record->isEntity);
        // Checked once per record, so records written before a failure stay in the output.
        if (filer->Status() != kStatusOk) break;
    }
    return filer->Status();
}

int ClassRecordsReadTagged(ClassRecordTable* table, FilerStub* filer) {
    using namespace class_records_detail;
    if (table == nullptr || filer == nullptr) return kStatusNullArgument;
    TypedValueNode item{};
    for (;;) {
        item.item.code = kNoGroupCode;
        if (filer->ReadNext(&item) != kStatusOk) return filer->Status();
        if (item.item.code != kGroupCodeRecordType || item.item.value.text == nullptr ||
            std::strcmp(item.item.value.text, kClassRecordMarker) != 0) {
            break;
        }
        // The three texts are copied: the filer's copy lives only until the next read.
        char* texts[3] = {nullptr, nullptr, nullptr};
        // The position in this array serves twice: it picks the slot in texts and, plus one, the
        // message item. If code 3 is missing, i is 2 and failed becomes 3, the item for the
        // application name.
        const std::int16_t textCodes[3] = {kClassRecordCodeRecordName, kClassRecordCodeClassName,
                                           kClassRecordCodeApplicationName};
        int failed = 0;
        for (int i = 0; i < 3 && failed == 0; ++i) {
            if (!ReadCode(filer, &item, textCodes[i])) {
                failed = i + 1;
            } else {
                texts[i] = CopyText(item.item.value.text);
            }
        }
        std::int32_t proxyFlags = 0;
        std::int16_t wasProxy = 0;
        std::int16_t isEntity = 0;
        // Once failed is set, the remaining steps are skipped, so the first missing item is the
        // one reported and nothing more is read for this record.
        if (failed == 0) {
            if (ReadCode(filer, &item, kClassRecordCodeProxyFlags)) {
                proxyFlags = item.item.value.int32;
            } else {
                failed = kClassRecordMsgNoProxyFlags;
            }
        }
        if (failed == 0) {
            if (ReadCode(filer, &item, kClassRecordCodeWasProxy)) {
                wasProxy = item.item.value.int16;
            } else {
                failed = kClassRecordMsgNoWasProxy;
            }
        }
        if (failed == 0) {
            if (ReadCode(filer, &item, kClassRecordCodeIsEntity)) {
                isEntity = item.item.value.int16;
            } else {
                failed = kClassRecordMsgNoIsEntity;
            }
        }
        if (failed == 0) {
            // The class name comes before the record name here, although the file gives the record
            // name first, hence texts[1] ahead of texts[0].
            ClassRecordRegister(table, kClassNumberNext, texts[1], texts[0], texts[2], wasProxy, isEntity,
                                proxyFlags);
        }
        // Runs for complete and broken records alike; slots that were not reached are still null.
        // The buffers end here, so the registered record must not depend on them.
        for (char* text : texts) MemFree(text);
        // Records registered in earlier rounds stay in the table when a later one is broken.
        if (failed != 0) {
            ClassRecordFail(filer, failed);
            return filer->Status();
        }
    }
    // A list without any record also ends here, with its first item given back and no error.
    if (filer->Status() == kStatusOk) filer->PushBack();
    return filer->Status();
}

}  // namespace drafter
