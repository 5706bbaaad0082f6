// Dictionary objects: persistent maps from entry names to object ids.
//
// A DictionaryImpl is the implementation behind ApiDictionary: the database's named-object dictionary,
// the extension dictionaries of objects and the dictionaries made inside them. It owns its entries'
// objects: each object added gets the dictionary as its owner and as a persistent reactor, so that
// erasing the object tells the dictionary (ObjectErased), and an object belongs to one dictionary at a
// time.
//
// Entries live in a foundation Dictionary (not owning, with key index) keyed by the entry name; each
// value is an IntValue holding the entry's object id. Entry numbers are the 1-based slot numbers of that
// dictionary (the order of addition); the key index gives the name order (case-blind). Names pass
// DictionaryNameValid (dictionary_name.h) or are refused with 33; a name beginning with '*' asks for an
// anonymous entry, which is named from kDictionaryAnonymousPrefix and its entry number.
//
// Undo: changes record partial undo records tagged with the dictionary's class (property 1 an entry was
// removed: name, id; 2 an entry was added: name; 3 an entry was renamed: new name, old name), which
// PartialUndo replays. Filing: binary (entry-number order) and group codes (100 marker, then 3 / 350 in
// name order, leaving out entries that cannot be opened and proxies).
//
// Every operation asserts that the dictionary is open (fatal report 44); changing ones assert write (45).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/dictionary_name.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

// Output modes of a group-code filer (FilerStub::OutputMode) that the dictionary's read tells apart: the
// interchange file (entries read) and programs' item lists (entries passed).
constexpr int kFilerOutputModeExchange = 0;
constexpr int kFilerOutputModePrograms = 3;

class Dictionary;
class DictionaryIter;
class DictionaryIterator;
class FilerBase;
class FilerStub;
class ListCollection;
class TextString;
class UndoSnapshotFiler;

// The partial undo properties of a dictionary.
constexpr std::int16_t kDictionaryUndoRemoved = 1;  // name, id: put the entry back
constexpr std::int16_t kDictionaryUndoAdded = 2;    // name: remove the entry
constexpr std::int16_t kDictionaryUndoRenamed = 3;  // new name, old name: rename back

// The initial slots of the entries dictionary.
constexpr std::uint32_t kDictionaryInitialSlots = 10;

// The group codes of the entries.
constexpr std::int16_t kDictionaryNameCode = 3;
constexpr std::int16_t kDictionaryIdCode = 350;

// Iterator modes.
constexpr int kDictionaryIterateByNumber = 0;  // entry-number order
constexpr int kDictionaryIterateByName = 1;    // name order

// Messages of the dictionary's group-code reading (the filer reports them).
constexpr int kDictionaryMessageGroup = 688;
constexpr int kDictionaryMsgNoId = 1;     // an entry name not followed by its id
constexpr int kDictionaryMsgBadName = 2;  // %s: a name that is not valid
constexpr int kDictionaryMsgNotSet = 3;   // %s: an entry that could not be set
// The text of message (688, item): from the message file when it is open, else the built-in text.
const char* DictionaryMessageText(int item);

class DictionaryImpl : public DbObjectImpl {
public:
    // DictionaryImplInit: the base, the entries dictionary (10 slots, not owning, key index) and the
    // iterator list, both from the dictionary service of the model's service directory (made directly
    // when the registry has no such service). A failed allocation is a fatal report.
    explicit DictionaryImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    // DictionaryImplDestroy: releases the live iterators (they stay usable, done), deletes the entries'
    // values, the entries dictionary and the iterator list, then the base.
    ~DictionaryImpl() override;
    DictionaryImpl(const DictionaryImpl&) = delete;
    DictionaryImpl& operator=(const DictionaryImpl&) = delete;

    // DictionaryImplClassDesc (the descriptor of ApiDictionary).
    ClassDescriptor* ClassDesc() const override;

    // ---- Look-up ----------------------------------------------------------------------------------
    // The id of the entry: 0; 22 when absent (out null); 33 for a null or invalid name.
    int GetIdAt(const char* name, ObjectId* outId) const;
    // By entry number: 0; 22 when the number has no entry (out null).
    int GetIdAtNumber(std::uint32_t number, ObjectId* outId) const;
    // Opens the entry's object (mode 0 read, 1 write, 2 notify): the look-up's status, or the open's.
    // *out is null whenever the status is not 0.
    int GetAt(const char* name, int mode, ApiObject** out) const;
    int GetAtNumber(std::uint32_t number, int mode, ApiObject** out) const;
    // The entry number of the name, or 0.
    std::uint32_t Has(const char* name) const;
    // The name of the first entry (entry-number order) that holds the id, as a MemAlloc copy the caller
    // frees: 0; 22 when none (out null); 6 when the copy cannot be made.
    int NameOf(ObjectId id, char** outName) const;
    // The number of entries.
    std::uint32_t Count() const;
    // The name at an entry number; null when the number has no entry.
    const char* NameAt(std::uint32_t number) const;

    // ---- Change -----------------------------------------------------------------------------------
    // Adds (or replaces) the entry of the name with the object (open for write): see the class comment.
    // 0; 20 no object; 45 the object not open for write; 33 bad name; 25 an anonymous name that could
    // not be given; 57 a persistent reactor of the object could not be opened (the entry is made).
    int SetAt(const char* name, ApiObject* object, ObjectId* outId);
    // The object of an entry number: 24 when it has no entry; else SetAt under its name.
    int SetAtNumber(std::uint32_t number, ApiObject* object);
    // Removal: 0; 22 absent; 33 bad name. By number: 24 when the number has no entry. By id: 22 when no
    // entry holds it. The status of the removed object's open is returned (its reactor is left when it
    // cannot be opened).
    int Remove(const char* name);
    int RemoveAtNumber(std::uint32_t number);
    int RemoveId(ObjectId id);
    // Renames: 0 (and nothing) when either name is null; 33 for an invalid name; 22 when the old name is
    // absent; 25 when the new name names another entry.
    int Rename(const char* oldName, const char* newName);
    // Renames the entry of a number (full snapshot): 24 when it has no entry, else as Rename.
    int RenameAtNumber(std::uint32_t number, const char* newName);
    // Every entry: its object opened for write (skipped when that fails), the entry removed, the
    // dictionary removed from its persistent reactors, the object erased (flag 1) or unerased (0) and
    // closed. 0.
    int EraseAll(int erase);
    // The reaction to an object it is a persistent reactor of being erased (erased 1) or unerased (0):
    // the entry holding it is removed (with undo) and the dictionary leaves its persistent reactors.
    // Expects the dictionary open for notify (or write).
    int ObjectErased(ApiObject* object, int erased);

    // ---- Filing -----------------------------------------------------------------------------------
    // Binary: the common object header, the 32-bit number of entries, then each entry's name and id in
    // entry-number order. Reading places the i-th entry read at entry number i and drops the entries
    // past the last one read; a damaged entry (no or an invalid name) fails with 33.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // Group codes: the common header, 100 with the marker, then 3 (name) and 350 (id) in name order,
    // leaving out entries that cannot be opened for read and proxies. Reading: an interchange-file filer
    // (kind 0) reads the entries; an item-list filer (kind 3) passes their pairs; any other kind is a
    // fatal report. A 3 without its 350, an invalid name or an entry that cannot be set ends the read
    // with the error the filer reports; the entries read before stay.
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    // The replay of a partial undo record whose class the replay has read: 0 handled, 2 a property the
    // dictionary does not know; records of another class go to the root class's replay. Failures of
    // the replay's open, set or close are fatal reports.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* desc) override;

    // ---- Iterators --------------------------------------------------------------------------------
    // A new iterator (mode 0 entry-number order, 1 name order), registered with the dictionary; null
    // when memory runs out. The caller deletes it.
    DictionaryIterator* NewIterator(int mode);
    // Takes the iterator out of the list of live iterators.
    void Unregister(DictionaryIterator* iterator);
    // The number of live iterators.
    std::uint32_t IteratorCount() const;

    // The entries dictionary (for iterators and tests).
    Dictionary* Entries() const { return entries_; }

    // Whether undo is recorded for the dictionary's changes: enabled, not suppressed, neither the
    // no-undo flag 0x0200 nor the new flag 0x0400.
    int UndoRecorded() const;

private:
    // The undo record of a property: a partial snapshot tagged with the dictionary's class and the
    // property; the filer to write the payload into, or null when undo is not recorded (write is then
    // only asserted).
    FilerBase* BeginUndoRecord(std::int16_t property);
    // Appends or replaces the entry of a valid name that is not anonymous (for SetAt).
    int SetNamed(const char* name, ApiObject* object);
    // Appends an anonymous entry (for SetAt); name (kDictionaryAnonymousNameSize bytes) receives
    // the name it was given.
    int SetAnonymous(ApiObject* object, char* name);
    // Removes entry number n (the key's text is copied first) and finishes with RemoveValue.
    int RemoveNumber(std::uint32_t number);
    // DictionaryImplRemoveValue: the object leaves the dictionary's persistent reactors, the value is
    // deleted, property 1 recorded.
    int RemoveValue(ObjectBase* value, const char* name);
    // Sets entry number n to the name and id while reading (an entry of the name elsewhere is dropped,
    // one at n takes the name and id). 0, 25 when it could not be set.
    int PlaceEntry(std::uint32_t number, const char* name, ObjectId id);
    // Drops every entry past number n (after a read).
    void DropEntriesAfter(std::uint32_t number);
    // Deletes the value of an entry taken out of the entries dictionary.
    static void DeleteValue(ObjectBase* value);

    Dictionary* entries_ = nullptr;
    ListCollection* iterators_ = nullptr;
};

// The implementation of a public dictionary (null when the object is not one).
DictionaryImpl* DictionaryImplOf(const ApiObject* object);
// The factory's create operation of ApiDictionary (MemAllocTracked storage); null without memory.
DictionaryImpl* DictionaryImplCreate(ApiObject* object);

// ---- Deferred removal of erased entries ----------------------------------------------------------------
//
// An erased entry's object tells its dictionary in the middle of its own close, while its reactor list is
// walked and its undo is already flushed: the entry cannot be taken out then. The dictionary's erase
// notice (ApiDictionary::Erased) posts the pair instead, and the queue runs once the outermost close is
// over (DbObjectImplClose calls DictionaryRemovalQueueRun). Each pair is worked by ObjectErased with the
// dictionary open for notify and the object open for write, both by id, so the queue holds no pointers
// and survives whatever ran in between: an object that is no longer erased (unerased, or its erase
// undone) keeps its entry; a pair whose dictionary or object cannot be opened now (busy, open elsewhere,
// in an undo replay) waits for the next run; one whose objects are gone is dropped. Closes of an undo
// replay post nothing (the replay brings the dictionary's own records back), and no run starts while a
// replay is in progress.

// Posts the removal of the object's entry from the dictionary (ids); a pair already waiting is not
// posted twice.
void DictionaryRemovalPost(ObjectId dictionary, ObjectId object);
// Works the waiting pairs (nothing while a replay or another run is in progress).
void DictionaryRemovalQueueRun();
// The number of pairs waiting.
std::size_t DictionaryRemovalQueueSize();

// ---- DictionaryIterator -----------------------------------------------------------------------------

class DictionaryIterator : public ObjectBase {
public:
    // A position on the dictionary's entries in the mode (0 entry-number order, 1 name order). Use
    // DictionaryImpl::NewIterator for a registered one.
    DictionaryIterator(DictionaryImpl* dictionary, int mode);
    // DictionaryIteratorDetach.
    ~DictionaryIterator() override;
    DictionaryIterator(const DictionaryIterator&) = delete;
    DictionaryIterator& operator=(const DictionaryIterator&) = delete;

    ClassDescriptor* ClassDesc() const override;  // DictionaryIteratorClassDesc()

    // No position, or the position is past the end.
    int Done() const;
    // Steps on; a step that finds no further entry unregisters the iterator. Returns !Done().
    int Next();
    // The current entry's name; null without a position or entry.
    const char* Name() const;
    // The current entry's id into *outId (null without an entry); answers the id.
    ObjectId Id(ObjectId* outId) const;
    // Opens the current entry's object: 130 without a position, 129 without a current entry, else the
    // open's status (kept as the last status); *out is null on failure.
    int GetObject(int mode, ApiObject** out);
    int LastStatus() const { return lastStatus_; }
    // A new position in the iterator's mode, stepped to the entry holding the id: 1 found, 0 at the end.
    int Seek(ObjectId id);
    // Both iterators of the same dictionary, standing on the same entry.
    int Equal(const DictionaryIterator* other) const;
    // Unregisters and frees the position.
    void Detach();
    // The dictionary is going away: forget it and the position (nothing is unregistered).
    void Release();

    DictionaryImpl* Owner() const { return dictionary_; }
    int Mode() const { return mode_; }

private:
    // A fresh position of the mode on the entries (null without dictionary or memory).
    void NewPosition();
    void FreePosition();

    DictionaryIter* position_ = nullptr;
    DictionaryImpl* dictionary_ = nullptr;
    int lastStatus_ = 0;
    int mode_ = kDictionaryIterateByNumber;
};

template <>
struct ClassTraits<DictionaryIterator> {
    static ClassDescriptor* Desc();
};

// ---- The operations by their own names ---------------------------------------------------------------

inline int DictionaryImplGetIdAt(const DictionaryImpl* d, const char* name, ObjectId* outId) {
    return d->GetIdAt(name, outId);
}
inline int DictionaryImplGetAt(const DictionaryImpl* d, const char* name, int mode, ApiObject** out) {
    return d->GetAt(name, mode, out);
}
// Opens an entry's object in the mode, checked to be a database object (else closed again, 46); the open
// statuses a sound database cannot give here (92-94, 100) are fatal reports.
int DictionaryImplOpenEntry(ObjectId id, int mode, ApiObject** out);
inline std::uint32_t DictionaryImplHas(const DictionaryImpl* d, const char* name) {
    return d->Has(name);
}
inline int DictionaryImplNameOf(const DictionaryImpl* d, ObjectId id, char** outName) {
    return d->NameOf(id, outName);
}
inline int DictionaryImplSetAt(DictionaryImpl* d, const char* name, ApiObject* object, ObjectId* outId) {
    return d->SetAt(name, object, outId);
}
// The holder form of the name (null holder: 33).
int DictionaryImplSetAtHolder(DictionaryImpl* d, const TextString* name, ApiObject* object, ObjectId* outId);
inline int DictionaryImplRemove(DictionaryImpl* d, const char* name) {
    return d->Remove(name);
}
int DictionaryImplRemoveHolder(DictionaryImpl* d, const TextString* name);
inline int DictionaryImplRename(DictionaryImpl* d, const char* oldName, const char* newName) {
    return d->Rename(oldName, newName);
}
inline int DictionaryImplEraseAll(DictionaryImpl* d, int erase) {
    return d->EraseAll(erase);
}
inline int DictionaryImplObjectErased(DictionaryImpl* d, ApiObject* object, int erased) {
    return d->ObjectErased(object, erased);
}
inline int DictionaryImplReadBinary(DictionaryImpl* d, FilerBase* filer) {
    return d->ReadBinary(filer);
}
inline int DictionaryImplWriteBinary(DictionaryImpl* d, FilerBase* filer) {
    return d->WriteBinary(filer);
}
inline int DictionaryImplReadCodes(DictionaryImpl* d, FilerStub* filer) {
    return d->ReadGroupCodes(filer);
}
inline int DictionaryImplWriteCodes(DictionaryImpl* d, FilerStub* filer) {
    return d->WriteGroupCodes(filer);
}
inline DictionaryIterator* DictionaryImplNewIterator(DictionaryImpl* d, int mode) {
    return d->NewIterator(mode);
}
inline int DictionaryIteratorDone(const DictionaryIterator* it) {
    return it->Done();
}
inline int DictionaryIteratorNext(DictionaryIterator* it) {
    return it->Next();
}
inline const char* DictionaryIteratorName(const DictionaryIterator* it) {
    return it->Name();
}
inline ObjectId DictionaryIteratorId(const DictionaryIterator* it, ObjectId* outId) {
    return it->Id(outId);
}
inline int DictionaryIteratorGetObject(DictionaryIterator* it, int mode, ApiObject** out) {
    return it->GetObject(mode, out);
}
inline int DictionaryIteratorSeek(DictionaryIterator* it, ObjectId id) {
    return it->Seek(id);
}
inline int DictionaryIteratorEqual(const DictionaryIterator* it, const DictionaryIterator* other) {
    return it->Equal(other);
}
inline void DictionaryIteratorDetach(DictionaryIterator* it) {
    it->Detach();
}

}  // namespace drafter
