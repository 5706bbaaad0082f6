// Root object, class descriptors and the class table.
#include "foundation/object_base.h"

#include <functional>
#include <new>

#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/list_map.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"

namespace drafter {

// The names live with the registry's other fixed names.
const char* const kRootClassName = kRootClassNameText;
// The root's base name names no class, so that resolution leaves the root without base.
const char* const kRootBaseName = "";
const char* const kClassDescriptorClassName = kClassDescriptorClassNameText;
const char* const kClassTableServiceName = kClassTableName;

const char* const kClassDuplicateFormat = "Class %s is already registered.";
const char* const kClassMissingBaseFormat = "Class %s names base class %s, which is not registered.";
const char* const kClassRootTwiceFormat = "The root class is already registered.";
const char* const kClassStillDerivedFormat = "Class %s is destroyed while classes still derive from it.";
const char* const kClassNoMemberFormat = "No class has a member named %s.";

int ClassTeardownFlag = 0;
int ClassTreeDepth = 0;
ClassDescriptor* g_RootClassDesc = nullptr;

namespace {

// The same table that is entered in the ServiceRegistry, kept here for direct access.
// ClassTableCreate sets it and ClassTableDestroy clears it.
Dictionary* g_classTable = nullptr;

// The text of a descriptor's name, "" when it has none.
const char* TextOf(const TextString* s) {
    // Covers both a missing TextString and one without text, so the result can go straight to a %s
    // format.
    const char* text = s ? s->Text() : nullptr;
    return text ? text : "";
}

// Null stays null, which keeps an absent text distinct from an empty one; baseName_ relies on
// this, since null there means nothing is left to resolve.
TextString* NewText(const char* text) {
    return text ? new TextString(text) : nullptr;
}

}  // namespace

// ---- ObjectBase -----------------------------------------------------------------------------------

ObjectBase::~ObjectBase() = default;

// Null until the root is registered; KindCast lets an object with a null descriptor pass.
ClassDescriptor* ObjectBase::ClassDesc() const {
    return g_RootClassDesc;
}

// A class that relies on this default needs a factory and its own CopyFrom; with the root's
// CopyFrom the result is just a default instance.
ObjectBase* ObjectBase::Clone() const {
    return ObjectDuplicate(this);
}

ObjectBase* ObjectBase::CopyFrom(const ObjectBase*) {
    return this;
}

int ObjectBase::Equals(const ObjectBase* other) const {
    return other == this ? 1 : 0;
}

int ObjectBase::Compare(const ObjectBase* other) const {
    if (other == this) return 0;
    // std::less gives a total order even for pointers into unrelated objects, which the built-in <
    // does not promise.
    return std::less<const ObjectBase*>()(this, other) ? -1 : 1;
}

void ObjectBase::Print() const {
    const ClassDescriptor* d = ClassDesc();
    ErrorLogf("<%s>", d ? d->NameText() : kRootClassName);
}

void* ObjectBase::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ObjectBase::operator delete(void* address) noexcept {
    if (address) MemFreeObject(address);
}

void ObjectDelete(ObjectBase* object, unsigned flags) {
    if (!object) return;
    if (flags & kDeleteFreeStorage) {
        delete object;
    } else {
        // Only the destructor runs, so the caller still owns the storage, as for an object made
        // with placement new.
        object->~ObjectBase();
    }
}

ObjectBase* ObjectDuplicate(const ObjectBase* object) {
    if (!object) return nullptr;
    const ClassDescriptor* d = object->ClassDesc();
    if (!d) return nullptr;
    // ClassDesc and CopyFrom are both virtual, so the copy is made and filled by the object's
    // actual class, not by the static type of the pointer.
    ObjectBase* copy = d->CreateInstance();
    if (copy) copy->CopyFrom(object);
    return copy;
}

ObjectBase* NullFactory() {
    return nullptr;
}

// ---- Root class -----------------------------------------------------------------------------------

// The root class is registered without factory: nothing makes a bare root object by class.
ClassDescriptor* RootClassRegister() {
    // Checked here because ClassRegisterInto would quietly answer the existing descriptor instead
    // of reporting the second registration.
    if (g_RootClassDesc) FatalReport(kClassRootTwiceFormat);
    return ClassRegisterInto(&g_RootClassDesc, kRootClassName, kRootBaseName, 0, nullptr, nullptr, nullptr);
}

ClassDescriptor* RootClassDesc() {
    return g_RootClassDesc;
}

// ---- ClassDescriptor ------------------------------------------------------------------------------

DRAFTER_DEFINE_ABSTRACT_CLASS(ClassDescriptor, kClassDescriptorClassName, kRootClassName)

ClassDescriptor::ClassDescriptor(const char* name, const char* baseName, std::int32_t value,
                                 ClassFactory factory, const char* firstExtra, const char* secondExtra)
    : name_(NewText(name)),
      baseName_(NewText(baseName)),
      derived_(ListCollectionNew()),
      factory_(factory ? factory : &NullFactory),
      secondExtraName_(NewText(secondExtra)),
      firstExtraName_(NewText(firstExtra)),
      value_(value),
      members_(new ListMap(0, 0)) {}

ClassDescriptor::~ClassDescriptor() {
    // During table teardown the descriptors are deleted without regard to derivation, so a base
    // may already be gone or still list derived classes. The check and the unlinking are therefore
    // skipped then.
    if (!ClassTeardownFlag) {
        if (derived_ && derived_->Count() != 0) FatalReport(kClassStillDerivedFormat, NameText());
        if (base_ && base_->derived_) base_->derived_->Remove(this);
    }
    // A clone has no global_, so deleting it leaves the registered descriptor's global untouched.
    if (global_ && *global_ == this) *global_ = nullptr;
    delete name_;
    delete baseName_;
    delete secondExtraName_;
    delete firstExtraName_;
    delete derived_;
    delete members_;
}

const char* ClassDescriptor::NameText() const {
    return TextOf(name_);
}

TextString* ClassDescriptor::Name() const {
    return name_;
}

ObjectBase* ClassDescriptor::CreateInstance() const {
    return factory_ ? factory_() : nullptr;
}

// Walks the base links, which exist only after ClassResolveBases; before that a descriptor matches
// only itself. Descriptors are matched by address, so a clone with the same name does not count.
int ClassDescriptor::IsKindOf(const ClassDescriptor* wanted) const {
    for (const ClassDescriptor* d = this; d; d = d->base_) {
        if (d == wanted) return 1;
    }
    return 0;
}

int ClassDescriptor::Equals(const ObjectBase* other) const {
    const ClassDescriptor* that = KindCast<ClassDescriptor>(other);
    // A descriptor without a name equals nothing, not even itself.
    if (!that || !name_) return 0;
    return name_->Equals(that->name_);
}

int ClassDescriptor::Compare(const ObjectBase* other) const {
    const ClassDescriptor* that = KindCast<ClassDescriptor>(other);
    const TextString* otherName = that ? that->name_ : nullptr;
    // Without a name, this sorts before any non-empty name and ties with an empty or absent one.
    if (!name_) return otherName && otherName->Length() ? -1 : 0;
    return name_->Compare(otherName);
}

ObjectBase* ClassDescriptor::Clone() const {
    // Resolution deletes baseName_, so a resolved descriptor takes the name from its base link
    // instead. The clone starts unregistered and unresolved, with neither the members nor the
    // derived list copied.
    const char* baseName = base_ ? base_->NameText() : (baseName_ ? baseName_->Text() : nullptr);
    return new ClassDescriptor(name_ ? name_->Text() : nullptr, baseName, value_, factory_,
                               firstExtraName_ ? firstExtraName_->Text() : nullptr,
                               secondExtraName_ ? secondExtraName_->Text() : nullptr);
}

void ClassDescriptor::AddMember(ObjectBase* key, ObjectBase* value) {
    if (members_) members_->Set(key, value);
}

// The nearest class wins: a key set on a derived class hides the same key further up the base
// chain.
ObjectBase* ClassDescriptor::FindMember(const ObjectBase* key) const {
    for (const ClassDescriptor* d = this; d; d = d->base_) {
        if (ObjectBase* value = d->members_ ? d->members_->Find(key) : nullptr) return value;
    }
    const TextString* keyText = KindCast<TextString>(key);
    FatalReport(kClassNoMemberFormat, TextOf(keyText));
}

void ClassDescriptor::PrintIndented(int depth) const {
    for (int i = 0; i < depth; ++i) ErrorLogf("  ");
    ErrorLogf("%s\n", NameText());
}

// Recurses to the top before printing, so the root comes out first at the starting depth and each
// level below adds one. With root, middle and this class, the depths are 0, 1 and 2.
// ClassTreeDepth is left at this class's depth, and Print relies on that when it calls
// PrintDerived next.
void ClassDescriptor::PrintAncestors() const {
    if (base_) {
        base_->PrintAncestors();
        ++ClassTreeDepth;
    }
    PrintIndented(ClassTreeDepth);
}

void ClassDescriptor::PrintDerived() const {
    if (!derived_) return;
    // Raised for the children and lowered again after the loop, so siblings line up whatever the
    // depth of the subtrees between them. For a class at depth 2, its children print at 3 and
    // theirs at 4.
    ++ClassTreeDepth;
    for (ListCollectionIter it(derived_); it.Valid(); it.Next()) {
        const ClassDescriptor* d = KindCast<ClassDescriptor>(it.Current());
        if (!d) continue;
        d->PrintIndented(ClassTreeDepth);
        d->PrintDerived();
    }
    --ClassTreeDepth;
}

void ClassDescriptor::Print() const {
    ErrorLogf("Class tree of %s:\n", NameText());
    // Reset because PrintAncestors leaves the counter raised after an earlier print.
    ClassTreeDepth = 0;
    PrintAncestors();
    PrintDerived();
    ErrorLogf("End of class tree\n");
}

int IsKindOf(const ClassDescriptor* descriptor, const ClassDescriptor* wanted) {
    return descriptor ? descriptor->IsKindOf(wanted) : 0;
}

// ---- Registration ---------------------------------------------------------------------------------

ClassDescriptor* ClassRegister(const char* name, const char* baseName, std::int32_t value,
                               ClassFactory factory, const char* firstExtra, const char* secondExtra) {
    if (!name) return nullptr;
    // The first registration makes the table, so no separate set-up call has to come before it.
    Dictionary* table = g_classTable ? g_classTable : ClassTableCreate();
    if (!table) return nullptr;
    ClassDescriptor* d = new ClassDescriptor(name, baseName, value, factory, firstExtra, secondExtra);
    if (!d) return nullptr;
    // A duplicate ends the program; the earlier descriptor stays in the table.
    if (table->Contains(d->name_)) FatalReport(kClassDuplicateFormat, name);
    // The key passed is the descriptor's own name TextString, not a separate copy.
    table->Add(d->name_, d, nullptr);
    return d;
}

ClassDescriptor* ClassRegisterInto(ClassDescriptor** global, const char* name, const char* baseName,
                                   std::int32_t value, ClassFactory factory, const char* firstExtra,
                                   const char* secondExtra) {
    // Makes repeated calls harmless: without it the second call would reach the duplicate report
    // in ClassRegister.
    if (*global) return *global;
    ClassDescriptor* d = ClassRegister(name, baseName, value, factory, firstExtra, secondExtra);
    if (d) {
        d->global_ = global;
        *global = d;
    }
    return d;
}

// Runs after a whole family is registered, so a class may be registered before its base. It can
// run again after each family, as it handles only descriptors that still hold a base name.
void ClassResolveBases(Dictionary* table) {
    if (!table) return;
    // The iterator is built in this stack buffer, so it is ended by the explicit destructor call
    // below and not by delete.
    alignas(DictionaryIter) unsigned char storage[sizeof(DictionaryIter)];
    DictionaryIter* it = table->InitIterator(storage, kDictIterKeyOrder);
    for (; it->Valid(); it->Next()) {
        // This cast works before any base link exists, because a descriptor's own class is the
        // wanted one and matches at the first step.
        ClassDescriptor* d = KindCast<ClassDescriptor>(it->Value());
        if (!d || !d->baseName_) continue;  // resolved by an earlier family
        ClassDescriptor* base = KindCast<ClassDescriptor>(table->Find(d->baseName_));
        if (!base) {
            // The root is expected to find no base, so it passes without a report and keeps a null
            // base_.
            if (d != g_RootClassDesc)
                FatalReport(kClassMissingBaseFormat, d->NameText(), TextOf(d->baseName_));
        } else {
            d->base_ = base;
            base->derived_->Add(d);
        }
        // Dropping the name marks the descriptor as resolved; otherwise a later run would enter it
        // in the base's derived list a second time.
        delete d->baseName_;
        d->baseName_ = nullptr;
    }
    it->~DictionaryIter();
}

void ClassResolveAll() {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return;
    // A missing table gives null here, which ClassResolveBases ignores.
    ClassResolveBases(KindCast<Dictionary>(registry->FindText(kClassTableServiceName)));
}

// ---- The class table ------------------------------------------------------------------------------

Dictionary* ClassTableGet() {
    return g_classTable;
}

Dictionary* ClassTableCreate() {
    if (g_classTable) return g_classTable;
    Dictionary* registry = ServiceRegistryNew();
    if (!registry) return nullptr;
    Dictionary* table = DictionaryNew(200, 1, 1);
    if (!table) return nullptr;
    registry->AddText(kClassTableServiceName, table, nullptr);
    // Set only once the table is in the registry, so a failure above leaves it null and a later
    // call tries again.
    g_classTable = table;
    return table;
}

void ClassTableDestroy() {
    Dictionary* table = g_classTable;
    if (!table) return;
    // Cleared before the deletion, so ClassTableGet no longer hands out the table while its
    // descriptors are being destroyed.
    g_classTable = nullptr;
    if (Dictionary* registry = ServiceRegistryGet()) {
        // The entry goes only when it still refers to this table, and before the delete, so the
        // registry does not keep a pointer to a destroyed table.
        if (registry->FindText(kClassTableServiceName) == table) registry->RemoveText(kClassTableServiceName);
    }
    // Must surround the delete: ~ClassDescriptor reads it, and without it a base deleted before
    // its derived classes would raise the fatal report.
    ClassTeardownFlag = 1;
    delete table;
    ClassTeardownFlag = 0;
}

}  // namespace drafter
