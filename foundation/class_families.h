// The class registration families: start-up functions that register a fixed group of classes in a
// fixed order and end with ClassResolveAll, then make the family's service objects.
//
// Start-up order (the application core): RegistryInit (which runs FoundationClassesRegister),
// ServicesRegister, the object-model family (ObjectModelFamilyRun), SupportClassesRegister,
// LateClassRegister; WindowClassesRegister when the main window is made. Shut-down in reverse:
// ModuleManagerCall (unload all), the object-model shut-down, LateServiceDelete, ServicesShutdown,
// RegistryShutdown. A family run again registers nothing and makes no second set of service objects.
#pragma once

#include <cstddef>

#include "foundation/object_base.h"

namespace drafter {

// The 32 foundation classes (run by RegistryInit after the ClassTable exists).
void FoundationClassesRegister();
// The 11 service classes; then the relation registry, the family's buffered object, the event hub and
// the service directories and entries the foundation provides (only when they are absent).
void ServicesRegister();
// The 11 abstract support classes; then the family's buffered object.
void SupportClassesRegister();
// The late family's class; then its buffered object.
void LateClassRegister();
// The 8 abstract classes of the window side (no factories).
void WindowClassesRegister();

// The object-model family: installed by the object model's start-up code, run by the application's
// start-up between ServicesRegister and SupportClassesRegister. Without one installed, running it does
// nothing.
using ObjectModelFamily = void (*)();
// Installs the family (null removes it); answers the previous one.
ObjectModelFamily ObjectModelFamilySet(ObjectModelFamily family);
void ObjectModelFamilyRun();

// Shut-down of the service objects, run before RegistryShutdown: the late family's object is found
// again in its directory and deleted.
void LateServiceDelete();
// Deletes the relation registry, the services and support families' buffered objects, the event hub,
// and the directories and entries that ServicesRegister made, taking each out of the ServiceRegistry.
void ServicesShutdown();

// The descriptors of the support (11) and window (8) families by position (0-based), null before
// registration or out of range; the late family's class is LateBufferedObjectClassDesc().
ClassDescriptor* SupportClassDesc(std::size_t index);
ClassDescriptor* WindowClassDesc(std::size_t index);
constexpr std::size_t kSupportClassCount = 11;
constexpr std::size_t kWindowClassCount = 8;
constexpr std::size_t kFoundationClassCount = 32;
constexpr std::size_t kServicesClassCount = 11;

// The foundation family's descriptors in registration order (null before registration).
ClassDescriptor* FoundationClassDesc(std::size_t index);

}  // namespace drafter
