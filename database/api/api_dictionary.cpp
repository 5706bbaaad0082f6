// ApiDictionary operations: single forwards to the dictionary implementation.
#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"
#include "database/core/dictionary_impl.h"
#include "database/core/handle_node.h"

namespace drafter {

namespace api_dictionary_detail {
// The factory's accessors answer the dictionary's own implementation (made by its create operation).
const DictionaryImpl* ForRead(const ApiDictionary* dictionary) {
    // The downcast has no run-time check, so the accessor must answer a DictionaryImpl here. A
    // const ApiDictionary can reach its implementation through this path alone, and the lookups
    // and the count use it.
    return static_cast<const DictionaryImpl*>(ApiImplOfForRead(dictionary));
}
// Operations that take a mutable ApiDictionary come through here, so they pass through the
// factory's write accessor rather than the read one.
DictionaryImpl* ForWrite(ApiDictionary* dictionary) {
    return static_cast<DictionaryImpl*>(ApiImplOfForWrite(dictionary));
}
}  // namespace api_dictionary_detail

// Posts a removal for an object that has been erased, giving the dictionary's id first and the
// object's id second. Nothing is posted when erased is 0, so an unerase passes without effect.
void ApiDictionary::Erased(ApiObject* object, int erased) {
    // A null object becomes a null objectImpl, which the next test turns into an early return.
    DbObjectImpl* objectImpl = object ? ObjectImpl(object) : nullptr;
    // An undo replay's close brings the dictionary's own records back with it.
    if (!erased || !objectImpl || !objectImpl->Node() || (objectImpl->OpenMode() & kOpenModeUndo)) return;
    // Both ids are read from handle nodes, so a dictionary that has no implementation or no node
    // yet has nothing to post under.
    const DbObjectImpl* own = Impl();
    if (!own || !own->Node()) return;
    DictionaryRemovalPost(ObjectIdFromNode(own->Node()), ObjectIdFromNode(objectImpl->Node()));
}

int ApiDictionaryGetAt(const ApiDictionary* dictionary, const char* name, int mode, ApiObject** outObject) {
    return api_dictionary_detail::ForRead(dictionary)->GetAt(name, mode, outObject);
}
int ApiDictionaryGetIdAt(const ApiDictionary* dictionary, const char* name, ObjectId* outId) {
    return api_dictionary_detail::ForRead(dictionary)->GetIdAt(name, outId);
}
int ApiDictionaryNameOf(const ApiDictionary* dictionary, ObjectId id, char** outName) {
    const ObjectId held = id;
    return api_dictionary_detail::ForRead(dictionary)->NameOf(held, outName);
}
std::uint32_t ApiDictionaryCount(const ApiDictionary* dictionary) {
    return api_dictionary_detail::ForRead(dictionary)->Count();
}
// Creating an iterator uses the write path, so a caller holding a const dictionary cannot ask for
// one.
DictionaryIterator* ApiDictionaryNewIterator(ApiDictionary* dictionary, int flag) {
    return api_dictionary_detail::ForWrite(dictionary)->NewIterator(flag);
}
int ApiDictionaryRemoveId(ApiDictionary* dictionary, ObjectId id) {
    const ObjectId held = id;
    return api_dictionary_detail::ForWrite(dictionary)->RemoveId(held);
}
int ApiDictionaryRename(ApiDictionary* dictionary, const char* oldName, const char* newName) {
    return api_dictionary_detail::ForWrite(dictionary)->Rename(oldName, newName);
}
int ApiDictionarySetAt(ApiDictionary* dictionary, const char* name, ApiObject* object, ObjectId* outId) {
    return api_dictionary_detail::ForWrite(dictionary)->SetAt(name, object, outId);
}
int ApiDictionarySetAtNumber(ApiDictionary* dictionary, std::uint32_t number, ApiObject* object) {
    return api_dictionary_detail::ForWrite(dictionary)->SetAtNumber(number, object);
}

}  // namespace drafter
