// Id mapping and id iterator: the public forwarders and the factory's two create operations.
#include "database/core/api_id_mapping.h"

#include "database/core/api_object.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Both makers stay null until IdMappingMakersSet runs. A public object built before that keeps a
// null implementation for its whole life, because its constructor is the one place that asks for
// one.
IdMappingImplMaker g_mappingMaker = nullptr;
IdIteratorImplMaker g_iteratorMaker = nullptr;

// Public objects call the factory unconditionally: constructing one before the object model has a
// factory is a start-up fault.
ApiFactoryInterface* RequireFactory() {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}

}  // namespace

// ---- Implementation interfaces and makers ----------------------------------------------------------

int IdMappingImpl::Spare() {
    return 0;
}

int IdIteratorImpl::Spare(int) {
    return 0;
}

// Takes effect for later constructions only; mappings and iterators that already exist keep the
// implementation they were built with.
void IdMappingMakersSet(IdMappingImplMaker mappingMaker, IdIteratorImplMaker iteratorMaker) {
    g_mappingMaker = mappingMaker;
    g_iteratorMaker = iteratorMaker;
}

IdMappingImpl* IdMappingImplMake(int kind) {
    return g_mappingMaker ? g_mappingMaker(kind) : nullptr;
}

IdIteratorImpl* IdIteratorImplMake(ApiIdMapping* mapping) {
    return g_iteratorMaker ? g_iteratorMaker(mapping) : nullptr;
}

IdMappingImpl* ApiFactoryInterface::CreateIdMapping(int kind) {
    return IdMappingImplMake(kind);
}

IdIteratorImpl* ApiFactoryInterface::CreateIdIterator(ApiIdMapping* mapping) {
    return IdIteratorImplMake(mapping);
}

// ---- ApiIdMapping ----------------------------------------------------------------------------------

ApiIdMapping::ApiIdMapping(int kind) {
    impl_ = RequireFactory()->CreateIdMapping(kind);
}

ApiIdMapping::~ApiIdMapping() {
    // Cleared before the delete, so that code reached while the implementation goes finds no
    // implementation through Impl().
    IdMappingImpl* impl = impl_;
    impl_ = nullptr;
    ObjectDelete(impl, kDeleteFreeStorage);
}

int ApiIdMapping::Compute(IdPair* pair) const {
    return impl_ ? impl_->Compute(pair) : 0;
}

int ApiIdMappingAssign(ApiIdMapping* mapping, const IdPair* pair) {
    IdMappingImpl* impl = mapping->Impl();
    // A mapping whose implementation could not be made is first noticed here: construction reports
    // nothing, and compute, delete and query answer 0, which also means "not found" or "no".
    return impl ? impl->Assign(pair) : kStatusOutOfMemory;
}

int ApiIdMappingCompute(const ApiIdMapping* mapping, IdPair* pair) {
    return mapping->Compute(pair);
}

int ApiIdMappingDelete(ApiIdMapping* mapping, ObjectId key) {
    IdMappingImpl* impl = mapping->Impl();
    return impl ? impl->Delete(key) : 0;
}

int ApiIdMappingQuery(const ApiIdMapping* mapping) {
    const IdMappingImpl* impl = mapping->Impl();
    return impl ? impl->Query() : 0;
}

// Suppose id A is mapped to B: A gives B. An unmapped C gives the null id when the query answers
// non-zero, and C itself when it answers 0. A mapping without an implementation computes 0 and
// queries 0, so it hands every id back unchanged.
ObjectId IdMappingTranslate(const ApiIdMapping* mapping, ObjectId id) {
    IdPair pair;
    pair.Clear();
    pair.key = id;
    // Through the table: callers may hold a mapping of a derived kind.
    if (mapping->Compute(&pair)) return pair.value;
    return ApiIdMappingQuery(mapping) ? kNullObjectId : id;
}

// ---- ApiIdIterator ---------------------------------------------------------------------------------

ApiIdIterator::ApiIdIterator(ApiIdMapping* mapping) {
    impl_ = RequireFactory()->CreateIdIterator(mapping);
}

// The mapping is not touched here: the iterator owns its walk and not the table it walks over.
ApiIdIterator::~ApiIdIterator() {
    IdIteratorImpl* impl = impl_;
    impl_ = nullptr;
    ObjectDelete(impl, kDeleteFreeStorage);
}

int ApiIdIteratorSpare(ApiIdIterator* iterator, int word) {
    IdIteratorImpl* impl = iterator->Impl();
    return impl ? impl->Spare(word) : 0;
}

void ApiIdIteratorStart(ApiIdIterator* iterator) {
    if (IdIteratorImpl* impl = iterator->Impl()) impl->Start();
}

int ApiIdIteratorGetId(ApiIdIterator* iterator, IdPair* out) {
    IdIteratorImpl* impl = iterator->Impl();
    // Without an implementation *out is left as it was, so the caller must test the result before
    // reading the pair.
    return impl ? impl->GetId(out) : 0;
}

void ApiIdIteratorStep(ApiIdIterator* iterator) {
    if (IdIteratorImpl* impl = iterator->Impl()) impl->Step();
}

int ApiIdIteratorDone(const ApiIdIterator* iterator) {
    const IdIteratorImpl* impl = iterator->Impl();
    // The fallback is 1 and not 0, as in the other forwarders: a loop that steps until done would
    // never end on an iterator without an implementation.
    return impl ? impl->Done() : 1;
}

}  // namespace drafter
