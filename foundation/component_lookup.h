// Component look-ups and component proxies.
//
// Components (parts of the program supplied by other libraries) are entered in the Components
// directory of the ServiceRegistry. A look-up finds one by its pair of names and caches what it found;
// a look-up that found nothing tries again next time. The component factory is a service entry of
// that directory; the component proxies obtain their inner objects from it and forward their
// operations to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/service_objects.h"

namespace drafter {

struct Matrix44;

// ---- Component look-ups ---------------------------------------------------------------------------

constexpr std::size_t kComponentLookupCount = 10;
// The component under pair number slot (0 to 9) of kComponentLookupNames; null when absent (then
// looked up again on the next call) or for a slot out of range. No class checks.
ObjectBase* ComponentLookup(std::size_t slot);
// Forgets every cached component and the cached factory (at shut-down, before the registry goes).
void ComponentLookupReset();

// ---- The component factory ------------------------------------------------------------------------

// The objects the factory makes for the proxies: one generic operation, reached by slot number.
class ComponentObject : public ObjectBase {
public:
    virtual std::intptr_t Invoke(int operation, std::intptr_t a, std::intptr_t b, std::intptr_t c) = 0;
};

class ComponentFactory : public ServiceEntry {
public:
    ClassDescriptor* ClassDesc() const override;

    // Its operations in slot order.
    // For the second, third and fourth proxy classes (kind 2, 3 or 4).
    virtual ComponentObject* CreateInner(int kind) = 0;
    // For the first proxy class, from 15 integers.
    virtual ComponentObject* CreateFirstFrom(const std::int32_t values[15]) = 0;
    // For the first proxy class, without arguments.
    virtual ComponentObject* CreateFirst() = 0;
    virtual void ReleaseInner(int kind, ComponentObject* inner) = 0;
    virtual void ReleaseFirst(ComponentObject* inner) = 0;
};
DRAFTER_DECLARE_CLASS(ComponentFactory)

// The factory: the Components directory (checked as directory), in it the factory entry (checked as
// service entry, then as ComponentFactory). Cached once found.
ComponentFactory* ComponentFactoryLookup();

// ---- Component proxies ----------------------------------------------------------------------------

// The common base of the proxies: one field, the inner object.
class ComponentProxy : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    ComponentObject* Inner() const { return inner_; }
    // ComponentProxyForward: the inner object's operation of that slot; 0 without inner object.
    std::intptr_t Forward(int operation, std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0);

protected:
    ComponentObject* inner_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ComponentProxy)

class ComponentProxyFirst : public ComponentProxy {
public:
    ComponentProxyFirst();
    explicit ComponentProxyFirst(const std::int32_t values[15]);
    ~ComponentProxyFirst() override;
    ComponentProxyFirst(const ComponentProxyFirst&) = delete;
    ComponentProxyFirst& operator=(const ComponentProxyFirst&) = delete;
};

// The second, third and fourth proxy classes (kind 2, 3, 4).
template <int Kind>
class ComponentProxyOf : public ComponentProxy {
public:
    ComponentProxyOf() {
        if (ComponentFactory* factory = ComponentFactoryLookup()) inner_ = factory->CreateInner(Kind);
    }
    ~ComponentProxyOf() override {
        if (!inner_) return;
        if (ComponentFactory* factory = ComponentFactoryLookup()) factory->ReleaseInner(Kind, inner_);
        inner_ = nullptr;
    }
    ComponentProxyOf(const ComponentProxyOf&) = delete;
    ComponentProxyOf& operator=(const ComponentProxyOf&) = delete;
};
using ComponentProxySecond = ComponentProxyOf<2>;
using ComponentProxyThird = ComponentProxyOf<3>;
using ComponentProxyFourth = ComponentProxyOf<4>;

// ---- The matrix entries of the group --------------------------------------------------------------

// Sets a 4 x 4 matrix to the identity (the geometry library's, installed at start-up).
using Matrix44IdentityHook = Matrix44* (*)(Matrix44* m);
Matrix44IdentityHook ComponentMatrixIdentityHookSet(Matrix44IdentityHook hook);
// The two entries: set m to the identity and return it. Without the hook installed, a fatal report.
Matrix44* ComponentMatrixIdentityA(Matrix44* m);
Matrix44* ComponentMatrixIdentityB(Matrix44* m);
// The group's empty operation.
void ComponentNoOperation();

}  // namespace drafter
