// Id mapping and id iterator: the public objects over the table from source ids to the ids of their
// copies, and over its walk.
//
// ApiIdMapping and ApiIdIterator are thin public objects outside the persistent hierarchy: each holds
// its implementation in its second word (made by the object factory, owned, deleted with the public
// object) and forwards every operation to it directly, without the factory's bind or accessors. The
// implementations live in the drawing-file layer, which installs their makers here; the factory's
// create-id-mapping and create-id-iterator operations call them.
//
// A public object whose implementation could not be made answers failure: assign 6, compute 0, delete 0,
// query 0; an iterator is done at once and delivers nothing.
#pragma once

#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiIdMapping;

// ---- Implementation interfaces -------------------------------------------------------------------

// The id-mapping implementation. Operations in table order after the deleting destructor.
class IdMappingImpl : public ObjectBase {
public:
    // An operation that nothing calls; answers 0.
    virtual int Spare();
    // Enters the pair → status (non-zero is a failure the caller reports).
    virtual int Assign(const IdPair* pair) = 0;
    // Looks the pair's key up: non-zero when found, with the value and flags filled in.
    virtual int Compute(IdPair* pair) const = 0;
    // Removes the key's pair: 1 when one was removed, else 0.
    virtual int Delete(ObjectId key) = 0;
    // Yes/no property: unmapped ids translate to null when it answers non-zero.
    virtual int Query() const = 0;
};

// The iterator implementation over one mapping. Operations in table order after the deleting
// destructor.
class IdIteratorImpl : public ObjectBase {
public:
    // The spare operation (one word); answers 0.
    virtual int Spare(int word);
    // Puts the walk on the first pair.
    virtual void Start() = 0;
    // The current pair into *out: non-zero when a pair was delivered.
    virtual int GetId(IdPair* out) = 0;
    // Moves to the next pair.
    virtual void Step() = 0;
    // Non-zero when no pair is left.
    virtual int Done() const = 0;
};

// The makers of the two implementations (installed by the drawing-file layer, as a pair). The mapping
// maker takes the constructor's kind word; the iterator maker the public mapping to walk. Both answer
// null when memory runs out.
using IdMappingImplMaker = IdMappingImpl* (*)(int kind);
using IdIteratorImplMaker = IdIteratorImpl* (*)(ApiIdMapping* mapping);
void IdMappingMakersSet(IdMappingImplMaker mappingMaker, IdIteratorImplMaker iteratorMaker);
// The installed makers' results (null without makers).
IdMappingImpl* IdMappingImplMake(int kind);
IdIteratorImpl* IdIteratorImplMake(ApiIdMapping* mapping);

// ---- ApiIdMapping ----------------------------------------------------------------------------------

// The kind word the save and merge drivers pass.
constexpr int kIdMappingKindCopy = 1;

class ApiIdMapping : public ObjectBase {
public:
    // The implementation is the factory's create-id-mapping result for the kind word.
    explicit ApiIdMapping(int kind);
    // Deletes the implementation (deleting destructor, argument 1) when there is one.
    ~ApiIdMapping() override;
    ApiIdMapping(const ApiIdMapping&) = delete;
    ApiIdMapping& operator=(const ApiIdMapping&) = delete;

    // ApiIdMappingCompute, reachable through the table for callers that hold only the mapping.
    virtual int Compute(IdPair* pair) const;

    IdMappingImpl* Impl() const { return impl_; }

private:
    IdMappingImpl* impl_ = nullptr;
};

// Enters the pair → the implementation's status.
int ApiIdMappingAssign(ApiIdMapping* mapping, const IdPair* pair);
// Non-zero when the pair's key is present; the value and flags are then filled in.
int ApiIdMappingCompute(const ApiIdMapping* mapping, IdPair* pair);
// Removes the key's pair → the implementation's answer.
int ApiIdMappingDelete(ApiIdMapping* mapping, ObjectId key);
// The mapping's yes/no property (see IdMappingTranslate).
int ApiIdMappingQuery(const ApiIdMapping* mapping);

// The id an id becomes through the mapping: the copy's id when the id is mapped; else the null id when
// the mapping's query answers yes, otherwise the id itself.
ObjectId IdMappingTranslate(const ApiIdMapping* mapping, ObjectId id);

// ---- ApiIdIterator ---------------------------------------------------------------------------------

class ApiIdIterator : public ObjectBase {
public:
    // The implementation is the factory's create-id-iterator result for the mapping, which must
    // outlive the iterator (the pairs are not copied).
    explicit ApiIdIterator(ApiIdMapping* mapping);
    // Deletes the implementation (deleting destructor, argument 1) when there is one.
    ~ApiIdIterator() override;
    ApiIdIterator(const ApiIdIterator&) = delete;
    ApiIdIterator& operator=(const ApiIdIterator&) = delete;

    IdIteratorImpl* Impl() const { return impl_; }

private:
    IdIteratorImpl* impl_ = nullptr;
};

int ApiIdIteratorSpare(ApiIdIterator* iterator, int word);
void ApiIdIteratorStart(ApiIdIterator* iterator);
// The current pair into *out: non-zero when one was delivered; 0 ends the caller's walk.
int ApiIdIteratorGetId(ApiIdIterator* iterator, IdPair* out);
void ApiIdIteratorStep(ApiIdIterator* iterator);
// Non-zero when no pair is left.
int ApiIdIteratorDone(const ApiIdIterator* iterator);

}  // namespace drafter
