// A database's class records: the class map under the names of the drawing-file side, and the writers and
// the tagged reader of the class-record list.
//
// Binary section (sentinel kDrawingSentinelClassRecords, with CRC): a packed body of one record per number
// from 500 upward while the map has a record for it: the number and the proxy flags (packed 16-bit), the
// application, class and record names (packed texts), one bit was-proxy, and 498 for an entity class or
// 499 for another (packed 16-bit). ClassRecordsReadBinary (class_map.h) reads the body.
//
// Tagged form, per record: (0, "CLASS"), (1, record name), (2, class name), (3, application name),
// (90, proxy flags, 32-bit), (280, was proxy), (281, is entity). The reader reports a missing item with
// error 50 and message (677, n), n = 1 to 6 for the codes 1, 2, 3, 90, 280, 281.
#pragma once

#include <cstdint>

#include "database/core/class_map.h"

namespace drafter {

class FilerBase;
class FilerStub;

using ClassRecordTable = ClassMap;
using ClassRecord = ClassMapEntry;

// The text of item 0 that opens a class record in the tagged form.
inline constexpr char kClassRecordMarker[] = "CLASS";

// Message group of the tagged reader's reports; item n: the nth item of a record is missing.
constexpr int kClassRecordMessageGroup = 677;
constexpr int kClassRecordMsgNoRecordName = 1;
constexpr int kClassRecordMsgNoClassName = 2;
constexpr int kClassRecordMsgNoApplicationName = 3;
constexpr int kClassRecordMsgNoProxyFlags = 4;
constexpr int kClassRecordMsgNoWasProxy = 5;
constexpr int kClassRecordMsgNoIsEntity = 6;

// The tagged codes of a record.
constexpr std::int16_t kClassRecordCodeRecordName = 1;
constexpr std::int16_t kClassRecordCodeClassName = 2;
constexpr std::int16_t kClassRecordCodeApplicationName = 3;
constexpr std::int16_t kClassRecordCodeProxyFlags = 90;
constexpr std::int16_t kClassRecordCodeWasProxy = 280;
constexpr std::int16_t kClassRecordCodeIsEntity = 281;

// Registers a program class under the next free number with its own names. Answers 1.
int ClassRecordRegisterNext(ClassRecordTable* table, ClassDescriptor* descriptor);
// The highest number in use.
int ClassRecordCount(const ClassRecordTable* table);
// The record's is-entity flag; 0 for a number without record.
int ClassRecordIsEntity(const ClassRecordTable* table, int number);
// The record of a number, or null.
ClassRecord* ClassRecordGet(const ClassRecordTable* table, int number);
// A new copy (MemAlloc, the caller frees it) of the record name of the descriptor's record; null when the
// class has no record or the record no name.
char* ClassRecordName(const ClassRecordTable* table, ClassDescriptor* descriptor);
// The descriptor registered under a record name, or null.
ClassDescriptor* ClassRecordDescriptor(const ClassRecordTable* table, const char* recordName);

// Writes the class-record section at the filer's position. → the section write's status.
int ClassRecordsWriteBinary(const ClassRecordTable* table, FilerBase* filer);
// Writes the seven items of every record from 500 upward. → the filer's status.
int ClassRecordsWriteTagged(const ClassRecordTable* table, FilerStub* filer);
// Reads class records while the next item is (0, "CLASS"), registering each under the next free number;
// the first item that opens no record is pushed back for the next reader. → the filer's status.
int ClassRecordsReadTagged(ClassRecordTable* table, FilerStub* filer);

}  // namespace drafter
