// Small holders and helpers of the object layer.
//
// The object layer passes texts, buffers and ids through one-word holders, deletes objects through their
// deleting destructors and keeps chunk chains and object lists of its own. Each helper here is
// mechanical; larger modules name them instead of repeating them.
//
// Also of this family, kept beside the structures they serve: the id holder (ObjectIdHolder, ObjectIdCopy
// in handle_node.h), ChunkListClear (hash_map.h), HashFind and HashFindValue (hash_map.h), the dictionary's
// set-up and binary read (dictionary_impl.h) and the day-number and time conversions (date_value.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- Text and buffer holders -----------------------------------------------------------------------

// Frees the owned text (when there is one) and clears the holder. → MemFree's result (0 without text).
int StringHolderFree(char** holder);
// An uninitialised buffer of n bytes (MemAlloc) into the holder: 0, or 6 with the holder null.
int BufferAlloc(void** holder, std::size_t n);
// A null text stores null (0); else a copy of the text (length + 1 bytes): 0, or 6 with the holder null.
// The holder's old text is not freed (StringHolderAssign does that).
int StringHolderSet(const char* text, char** holder);
// StringHolderFree, then StringHolderSet.
int StringHolderAssign(const char* text, char** holder);

// ---- Ids ---------------------------------------------------------------------------------------------

// A two-word record of an id and a pointer; cleared it is {0, null}.
struct IdPointerRecord {
    ObjectId id = kNullObjectId;
    void* pointer = nullptr;
};
inline void IdPointerRecordClear(IdPointerRecord* record) {
    record->id = kNullObjectId;
    record->pointer = nullptr;
}

// ---- Objects -----------------------------------------------------------------------------------------

// Deletes the object through its deleting destructor; nothing for null.
void ObjectDeleteIfAny(ObjectBase* object);

// Two owned objects, a count and a 16-bit field.
struct ObjectPair {
    ObjectBase* first = nullptr;
    ObjectBase* second = nullptr;
    std::int32_t count = 0;
    std::int16_t field = 0;
};
// Deletes the second and then the first object and clears all four fields; a null holder is a fatal
// report. → 0.
int ObjectPairRelease(ObjectPair* pair);

// The base of objects that hold one data pointer for their class.
class DataHolder : public ObjectBase {
public:
    explicit DataHolder(void* data) : data_(data) {}
    void* Data() const { return data_; }

private:
    void* data_;
};

// ---- Chunk chains and object lists -------------------------------------------------------------------

// A chunk chain: allocations (MemAlloc) whose first word links to the next. Frees the first chunk and
// makes its link the new first; nothing on an empty chain.
void ChunkStackPop(void** chain);

// An object list: an intrusive singly linked list whose nodes are taken out by the owner's remove
// operation.
struct ObjectListNode {
    ObjectListNode* next = nullptr;
};
class ObjectListOwner {
public:
    virtual ~ObjectListOwner() = default;
    // Takes the node out of the list (and frees it as the owner's nodes are freed). → a result passed back.
    virtual int Remove(ObjectListNode* node) = 0;
};
struct ObjectList {
    ObjectListNode* head = nullptr;
    ObjectListNode* tail = nullptr;
    ObjectListOwner* owner = nullptr;
    std::int32_t count = 0;
};
// Removes every node through the owner's remove operation (the next node is taken before each removal),
// then clears head and tail. → the last removal's result (0 for an empty list or without owner).
int ObjectListClear(ObjectList* list);
// The same, and the count becomes 0.
int ObjectListClearCounted(ObjectList* list);

}  // namespace drafter
