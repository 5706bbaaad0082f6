// Root object, class descriptors and the class table.
//
// Every class of the foundation and of the object model derives from ObjectBase. Each class has one
// ClassDescriptor, made once by its registration function; the descriptors live in the process-wide
// ClassTable (a Dictionary keyed by class name, entered in the ServiceRegistry). After each family of
// registrations ClassResolveAll turns base names into base links, so that a descriptor answers
// IsKindOf by walking its base chain. Every typed use of an object goes through KindCast, never
// dynamic_cast.
//
// Declaring a class (the macro pair):
//
//   // header, at namespace scope after the class; the class itself declares
//   //   ClassDescriptor* ClassDesc() const override;
//   class Widget : public ObjectBase { ... ClassDescriptor* ClassDesc() const override; ... };
//   DRAFTER_DECLARE_CLASS(Widget)
//
//   // source, at namespace scope inside namespace drafter
//   DRAFTER_DEFINE_CLASS(Widget, "Widget", "ObjectBase")            // factory: new Widget()
//   DRAFTER_DEFINE_ABSTRACT_CLASS(Shape, "Shape", "ObjectBase")     // factory: NullFactory
//
// The declaration gives: the descriptor global g_WidgetClassDesc (null until registration),
// WidgetClassRegister() (idempotent: registers once, then answers the same descriptor), the getter
// WidgetClassDesc() (the global, null before registration), the factory WidgetFactory(), and makes
// KindCast<Widget> work. The definition also defines Widget::ClassDesc() (answers the global).
//
// Deleting destructor: the virtual destructor plus the class-level operator delete. ObjectDelete
// (object, flags) is the flag form: destroy, and free the storage when bit 0 is set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class ClassDescriptor;
class Dictionary;
class ListCollection;
class ListMap;
class ObjectBase;
class TextString;

// The descriptor getter of a class, for KindCast<T>; specialised by DRAFTER_DECLARE_CLASS.
template <typename T>
struct ClassTraits;

// A factory makes a new default-constructed instance of its class, or null.
using ClassFactory = ObjectBase* (*)();

// ---- ObjectBase -----------------------------------------------------------------------------------

class ObjectBase {
public:
    ObjectBase() = default;
    ObjectBase(const ObjectBase&) = default;
    ObjectBase& operator=(const ObjectBase&) = default;

    // Virtual operations in slot order.
    // 1. deleting destructor (with the class-level operator delete).
    virtual ~ObjectBase();
    // 2. the object's class descriptor, or null (the root answers RootClassDesc()).
    virtual ClassDescriptor* ClassDesc() const;
    // 3. a new object equal to this one. The root answers ObjectDuplicate(this).
    virtual ObjectBase* Clone() const;
    // 4. copies the other object's state into this one and returns this. The root copies nothing.
    virtual ObjectBase* CopyFrom(const ObjectBase* other);
    // 5. 1 equal, 0 different. The root compares identity.
    virtual int Equals(const ObjectBase* other) const;
    // 6. -1 this sorts before, 0 equal, 1 after. The root orders by address (0 only for itself).
    virtual int Compare(const ObjectBase* other) const;
    // 7. writes a readable form through ErrorLogf. The root prints its class name and address.
    virtual void Print() const;

    // Storage of every object comes from MemAllocObject; null when that fails (the constructor is then
    // not run and the new-expression yields null).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;
    // Placement forms stay usable (objects made in place by collections and tests).
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// Destroys the object (virtual destructor); when bit 0 of flags is set, frees its storage with
// MemFreeObject as well. A null object is ignored.
void ObjectDelete(ObjectBase* object, unsigned flags);
constexpr unsigned kDeleteFreeStorage = 0x1;

// A new instance of the object's class through its descriptor's create-instance operation, with the
// object copied into it (CopyFrom). Null for a null object, a class without descriptor or without
// factory (NullFactory).
ObjectBase* ObjectDuplicate(const ObjectBase* object);

// The factory of classes that cannot be made by default: returns null.
ObjectBase* NullFactory();

// ---- ClassDescriptor ------------------------------------------------------------------------------

class ClassDescriptor : public ObjectBase {
public:
    // A new, unregistered, unresolved descriptor. Each text that is given is copied into a TextString;
    // a null factory becomes NullFactory. Use ClassRegister to make registered descriptors.
    ClassDescriptor(const char* name, const char* baseName, std::int32_t value, ClassFactory factory,
                    const char* firstExtra, const char* secondExtra);
    // Outside teardown: a descriptor that still has derived classes is a fatal report; a resolved one
    // removes itself from its base's derived list. Always frees its texts, derived list and members, and
    // clears the descriptor global it was registered for.
    ~ClassDescriptor() override;

    ClassDescriptor(const ClassDescriptor&) = delete;
    ClassDescriptor& operator=(const ClassDescriptor&) = delete;

    // Root operations.
    ClassDescriptor* ClassDesc() const override;          // ClassDescriptorClassDesc()
    ObjectBase* Clone() const override;                   // ClassDescriptorClone
    int Equals(const ObjectBase* other) const override;   // ClassDescriptorEquals: case-blind names
    int Compare(const ObjectBase* other) const override;  // ClassDescriptorCompare: order of names
    void Print() const override;                          // ClassDescriptorPrint: the class tree

    // Own operations, in slot order.
    virtual ObjectBase* CreateInstance() const;                 // the factory's result
    virtual TextString* Name() const;                           // the name TextString
    virtual int IsKindOf(const ClassDescriptor* wanted) const;  // 1 when wanted is this or an ancestor

    // Plain accessors.
    const char* NameText() const;  // the name's text
    std::int32_t Value() const { return value_; }
    TextString* FirstExtraName() const { return firstExtraName_; }
    TextString* SecondExtraName() const { return secondExtraName_; }
    ClassDescriptor* Base() const { return base_; }
    TextString* BaseName() const { return baseName_; }  // null once resolved
    ClassFactory Factory() const { return factory_; }
    ListCollection* Derived() const { return derived_; }
    ListMap* Members() const { return members_; }

    // Member map (a ListMap owning neither keys nor values).
    void AddMember(ObjectBase* key, ObjectBase* value);
    // The value for key here or along the base chain; a descriptor without base that lacks the key is a
    // fatal report naming the key.
    ObjectBase* FindMember(const ObjectBase* key) const;

    // Class-tree printing (through ErrorLogf, depth in ClassTreeDepth).
    void PrintAncestors() const;
    void PrintDerived() const;
    void PrintIndented(int depth) const;

private:
    friend ClassDescriptor* ClassRegister(const char*, const char*, std::int32_t, ClassFactory, const char*,
                                          const char*);
    friend void ClassResolveBases(Dictionary* table);
    friend ClassDescriptor* ClassRegisterInto(ClassDescriptor**, const char*, const char*, std::int32_t,
                                              ClassFactory, const char*, const char*);

    TextString* name_ = nullptr;
    TextString* baseName_ = nullptr;
    ClassDescriptor* base_ = nullptr;
    ListCollection* derived_ = nullptr;
    ClassFactory factory_ = nullptr;
    TextString* secondExtraName_ = nullptr;
    TextString* firstExtraName_ = nullptr;
    std::int32_t value_ = 0;
    ListMap* members_ = nullptr;
    // The descriptor global this descriptor was registered for; cleared when it is destroyed.
    ClassDescriptor** global_ = nullptr;
};

// Part-named forms of the descriptor operations.
inline TextString* ClassDescriptorName(const ClassDescriptor* d) {
    return d->Name();
}
inline std::int32_t ClassDescriptorValue(const ClassDescriptor* d) {
    return d->Value();
}
inline TextString* ClassDescriptorFirstExtraName(const ClassDescriptor* d) {
    return d->FirstExtraName();
}
inline TextString* ClassDescriptorSecondExtraName(const ClassDescriptor* d) {
    return d->SecondExtraName();
}
inline ClassDescriptor* ClassDescriptorBase(const ClassDescriptor* d) {
    return d->Base();
}
inline void ClassDescriptorAddMember(ClassDescriptor* d, ObjectBase* key, ObjectBase* value) {
    d->AddMember(key, value);
}
inline ObjectBase* ClassDescriptorFindMember(const ClassDescriptor* d, const ObjectBase* key) {
    return d->FindMember(key);
}
inline int ClassDescriptorEquals(const ClassDescriptor* d, const ObjectBase* other) {
    return d->Equals(other);
}
inline int ClassDescriptorCompare(const ClassDescriptor* d, const ObjectBase* other) {
    return d->Compare(other);
}
inline ObjectBase* ClassDescriptorClone(const ClassDescriptor* d) {
    return d->Clone();
}
inline void ClassDescriptorPrint(const ClassDescriptor* d) {
    d->Print();
}
inline void ClassDescriptorPrintAncestors(const ClassDescriptor* d) {
    d->PrintAncestors();
}
inline void ClassDescriptorPrintDerived(const ClassDescriptor* d) {
    d->PrintDerived();
}
inline void ClassDescriptorPrintIndented(const ClassDescriptor* d, int depth) {
    d->PrintIndented(depth);
}

// Depth counter shared by the class-tree printing operations.
extern int ClassTreeDepth;

// ---- Kind tests -----------------------------------------------------------------------------------

// 1 when wanted is the descriptor itself or one of its ancestors (identity by pointer); 0 otherwise and
// for a null descriptor.
int IsKindOf(const ClassDescriptor* descriptor, const ClassDescriptor* wanted);

// The checked cast: the object passes when its class descriptor is null or IsKindOf the wanted one;
// otherwise, and for a null object, the result is null.
inline ObjectBase* KindCast(ObjectBase* object, const ClassDescriptor* wanted) {
    if (!object) return nullptr;
    const ClassDescriptor* have = object->ClassDesc();
    if (!have || IsKindOf(have, wanted)) return object;
    return nullptr;
}
inline const ObjectBase* KindCast(const ObjectBase* object, const ClassDescriptor* wanted) {
    return KindCast(const_cast<ObjectBase*>(object), wanted);
}
template <typename T>
T* KindCast(ObjectBase* object) {
    return static_cast<T*>(KindCast(object, ClassTraits<T>::Desc()));
}
template <typename T>
const T* KindCast(const ObjectBase* object) {
    return static_cast<const T*>(KindCast(object, ClassTraits<T>::Desc()));
}

// ---- Registration and the class table -------------------------------------------------------------

// Registers a class: a new descriptor (MemAllocObject; null when that fails and nothing is registered)
// added to the ClassTable under its name. A name already in the table is a fatal report (the earlier
// descriptor stays). Returns the descriptor.
ClassDescriptor* ClassRegister(const char* name, const char* baseName, std::int32_t value,
                               ClassFactory factory, const char* firstExtra, const char* secondExtra);
// The idempotent form used by the registration functions: when *global is set, answers it; otherwise
// ClassRegister, stores the result in *global and remembers the global in the descriptor (which clears
// it when it is destroyed).
ClassDescriptor* ClassRegisterInto(ClassDescriptor** global, const char* name, const char* baseName,
                                   std::int32_t value, ClassFactory factory, const char* firstExtra,
                                   const char* secondExtra);

// Looks the ClassTable up in the ServiceRegistry and resolves its base names (ClassResolveBases).
void ClassResolveAll();
// Resolves every descriptor of the table whose base name is still set: links it to its base and enters
// it in the base's derived list. A missing base (the root excepted) is a fatal report.
void ClassResolveBases(Dictionary* table);

// The root class's descriptor global, registration (fatal report when it is already registered) and
// getter.
extern ClassDescriptor* g_RootClassDesc;
ClassDescriptor* RootClassRegister();
ClassDescriptor* RootClassDesc();

// The registered names of the root and descriptor classes, and the base name the root names.
extern const char* const kRootClassName;
extern const char* const kRootBaseName;
extern const char* const kClassDescriptorClassName;

// The ClassTable's service name in the ServiceRegistry.
extern const char* const kClassTableServiceName;
// The ClassTable (null before ClassTableCreate and after ClassTableDestroy).
Dictionary* ClassTableGet();
// Start-up step 2: makes the ClassTable (200 slots, owning its values, with key index) and adds it to the
// ServiceRegistry (made first when there is none). Answers the existing table when there is one.
Dictionary* ClassTableCreate();
// Sets ClassTeardownFlag, deletes the ClassTable with every descriptor, clears the flag; removes the
// table's entry from the ServiceRegistry.
void ClassTableDestroy();
// 1 only while ClassTableDestroy runs.
extern int ClassTeardownFlag;

// Formats of the class table's fatal reports.
extern const char* const kClassDuplicateFormat;     // %s: the class name
extern const char* const kClassMissingBaseFormat;   // %s: the class name, %s: the base name
extern const char* const kClassRootTwiceFormat;     // no argument
extern const char* const kClassStillDerivedFormat;  // %s: the class name
extern const char* const kClassNoMemberFormat;      // %s: the member key's text

template <>
struct ClassTraits<ObjectBase> {
    static ClassDescriptor* Desc() { return RootClassDesc(); }
};

// ---- The macro pair -------------------------------------------------------------------------------

#define DRAFTER_DECLARE_CLASS(Cls)                                    \
    extern ClassDescriptor* g_##Cls##ClassDesc;                       \
    ClassDescriptor* Cls##ClassRegister();                            \
    ClassDescriptor* Cls##ClassDesc();                                \
    ObjectBase* Cls##Factory();                                       \
    template <>                                                       \
    struct ClassTraits<Cls> {                                         \
        static ClassDescriptor* Desc() { return g_##Cls##ClassDesc; } \
    };

// Full form: registered name, base name, value, factory expression and the two extra names.
#define DRAFTER_DEFINE_CLASS_EX(Cls, name, baseName, value, factory, firstExtra, secondExtra)     \
    ClassDescriptor* g_##Cls##ClassDesc = nullptr;                                                \
    ClassDescriptor* Cls##ClassRegister() {                                                       \
        return ClassRegisterInto(&g_##Cls##ClassDesc, name, baseName, value, factory, firstExtra, \
                                 secondExtra);                                                    \
    }                                                                                             \
    ClassDescriptor* Cls##ClassDesc() {                                                           \
        return g_##Cls##ClassDesc;                                                                \
    }                                                                                             \
    ClassDescriptor* Cls::ClassDesc() const {                                                     \
        return g_##Cls##ClassDesc;                                                                \
    }

// A class made by default construction.
#define DRAFTER_DEFINE_CLASS(Cls, name, baseName) \
    ObjectBase* Cls##Factory() {                  \
        return new Cls();                         \
    }                                             \
    DRAFTER_DEFINE_CLASS_EX(Cls, name, baseName, 0, &Cls##Factory, nullptr, nullptr)

// A class without default instance (abstract, or no default constructor): NullFactory.
#define DRAFTER_DEFINE_ABSTRACT_CLASS(Cls, name, baseName) \
    ObjectBase* Cls##Factory() {                           \
        return nullptr;                                    \
    }                                                      \
    DRAFTER_DEFINE_CLASS_EX(Cls, name, baseName, 0, &NullFactory, nullptr, nullptr)

// The descriptor class itself (registered as "ClassDescriptor"; it has no default instance).
DRAFTER_DECLARE_CLASS(ClassDescriptor)

}  // namespace drafter
