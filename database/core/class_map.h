// The class map: a database's translation between class numbers and class descriptors.
//
// A drawing file names the class of each object record by number. Numbers below 500 are fixed for the
// built-in classes (every new map holds them); numbers from 500 are given to further classes in the order
// they are met and are described in the file's class-record section. A class the program does not have
// keeps its number as a placeholder: its entry carries the names from the file and no descriptor, and
// objects of it are read as proxies. When a descriptor of the same record, class and application names
// turns up later, it takes the placeholder's number over.
//
// The map is made of seven hash maps (descriptor -> number, number -> descriptor, record name ->
// descriptor, record name -> entry, descriptor -> entry, number -> entry, entry -> number) and the
// highest class number in use.
#pragma once

#include <cstdint>

#include "database/core/hash_map.h"
#include "database/core/object_model.h"
#include "foundation/object_base.h"

namespace drafter {

class FilerBase;

// ---- Fixed class numbers -----------------------------------------------------------------------------

constexpr int kClassNumberText = 1;
constexpr int kClassNumberAttribute = 2;
constexpr int kClassNumberAttributeDefinition = 3;
constexpr int kClassNumberBlockBegin = 4;
constexpr int kClassNumberBlockEnd = 5;
constexpr int kClassNumberSequenceEnd = 6;
constexpr int kClassNumberBlockReference = 7;
constexpr int kClassNumberBlockReferenceArray = 8;
constexpr int kClassNumberVertex2d = 10;
constexpr int kClassNumberVertex3d = 11;
constexpr int kClassNumberPolygonMeshVertex = 12;
constexpr int kClassNumberPolyFaceMeshVertex = 13;
constexpr int kClassNumberPolyFaceRecord = 14;
constexpr int kClassNumberPolyline2d = 15;
constexpr int kClassNumberPolyline3d = 16;
constexpr int kClassNumberArc = 17;
constexpr int kClassNumberCircle = 18;
constexpr int kClassNumberLine = 19;
constexpr int kClassNumberDimOrdinate = 20;
constexpr int kClassNumberDimRotated = 21;
constexpr int kClassNumberDimAligned = 22;
constexpr int kClassNumberDimAngularPoints = 23;
constexpr int kClassNumberDimAngularLines = 24;
constexpr int kClassNumberDimRadius = 25;
constexpr int kClassNumberDimDiameter = 26;
constexpr int kClassNumberPoint = 27;
constexpr int kClassNumberFace = 28;
constexpr int kClassNumberPolyFaceMesh = 29;
constexpr int kClassNumberPolygonMesh = 30;
constexpr int kClassNumberTrace = 31;
constexpr int kClassNumberSolid = 32;
constexpr int kClassNumberShape = 33;
constexpr int kClassNumberViewport = 34;
constexpr int kClassNumberBodyFirst = 35;  // 35-39: the five model-body classes
constexpr int kClassNumberRay = 40;
constexpr int kClassNumberConstructionLine = 41;
constexpr int kClassNumberDictionary = 42;
constexpr int kClassNumberFormattedText = 44;
constexpr int kClassNumberLeader = 45;
constexpr int kClassNumberToleranceFrame = 46;
constexpr int kClassNumberMultiline = 47;
constexpr int kClassNumberTableFirst = 48;  // 48-71: twelve tables (even) and their records (odd)
constexpr int kClassNumberGroup = 72;
constexpr int kClassNumberMlineStyle = 73;
constexpr int kClassNumberProxyEntity = 498;
constexpr int kClassNumberProxyObject = 499;
// The first number given to further classes, and the highest number of a map without class records.
constexpr int kClassNumberFirstFree = 500;
// Asks ClassRecordRegister for the next free number.
constexpr int kClassNumberNext = 999999;

// ---- Descriptor getters under the names the class map's table uses ----------------------------------

inline ClassDescriptor* TextClassDesc() {
    return EntityTextImplClassDesc();
}
inline ClassDescriptor* AttributeClassDesc() {
    return EntityAttributeImplClassDesc();
}
inline ClassDescriptor* AttributeDefinitionClassDesc() {
    return EntityAttributeDefImplClassDesc();
}
inline ClassDescriptor* BlockReferenceClassDesc() {
    return EntityBlockRefImplClassDesc();
}
inline ClassDescriptor* MultipleInsertClassDesc() {
    return EntityBlockRefArrayImplClassDesc();
}
inline ClassDescriptor* ArcClassDesc() {
    return EntityArcImplClassDesc();
}
inline ClassDescriptor* CircleClassDesc() {
    return EntityCircleImplClassDesc();
}
inline ClassDescriptor* LineClassDesc() {
    return EntityLineImplClassDesc();
}
inline ClassDescriptor* PointClassDesc() {
    return EntityPointImplClassDesc();
}
inline ClassDescriptor* FaceClassDesc() {
    return EntityFaceImplClassDesc();
}
// The trace is the four-corner figure of the first kind; the solid the second.
inline ClassDescriptor* TraceClassDesc() {
    return EntityQuadImplClassDesc();
}
inline ClassDescriptor* ProxyEntityClass() {
    return ProxyEntityClassDesc();
}
inline ClassDescriptor* ProxyObjectClass() {
    return ProxyObjectClassDesc();
}
inline ClassDescriptor* SymbolTableDescriptor() {
    return ApiSymbolTableClassDesc();
}
inline ClassDescriptor* TableRecordDescriptor() {
    return ApiTableRecordClassDesc();
}

// The descriptor that owns a fixed class number below 500, or null (an unused number, or a class not
// registered in this run).
ClassDescriptor* ClassMapFixedDescriptor(int number);

// ---- The map -----------------------------------------------------------------------------------------

// One class of the map (owned by the map).
struct ClassMapEntry {
    std::int32_t number;
    std::uint16_t proxyFlags;   // filed with the class record
    std::uint8_t savedAsProxy;  // the file's saved-as-proxy flag
    char* recordName;           // owned texts (MemAlloc); null when not given
    char* className;
    char* applicationName;
    std::uint8_t isEntity;
    std::uint8_t placeholder;  // a number of 500 or more whose class this program does not have
};

constexpr std::uint32_t kClassMapEntriesPerBlock = 10;

struct ClassMap {
    ClassMap();
    ~ClassMap();  // ClassMapDestroy
    ClassMap(const ClassMap&) = delete;
    ClassMap& operator=(const ClassMap&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

    HashMap descriptorToNumber;
    HashMap numberToDescriptor;
    HashMap recordNameToDescriptor;  // text keys
    HashMap recordNameToEntry;       // text keys
    HashMap descriptorToEntry;
    HashMap numberToEntry;
    HashMap entryToNumber;
    std::int32_t highest = 0;
};

// A new empty map (no built-in classes), or null when memory runs out.
ClassMap* ClassMapInit();
// Frees the entries with their texts, then the map.
void ClassMapDestroy(ClassMap* map);

// Makes an entry (texts copied, proxy flags from the descriptor, is-entity from a kind test against the
// entity class, placeholder for a proxy descriptor at 500 or more, entered with a null descriptor) and
// puts it into the maps; the highest number becomes at least this number. Null, with nothing added, when
// memory runs out or when the number is not above 0 or already has an entry; also null when memory ran out
// for one of the look-ups by class or record name (the entry then stays in the map, found by its number).
ClassMapEntry* ClassMapAdd(ClassMap* map, ClassDescriptor* descriptor, int number, const char* className,
                           const char* recordName, const char* applicationName);
// ClassMapAdd with the descriptor's own names (class name, record name, application name).
ClassMapEntry* ClassMapAddDescriptor(ClassMap* map, ClassDescriptor* descriptor, int number);
// Raises the highest number by 1 and adds the descriptor under it with its own names (nothing for a
// descriptor that already has a number).
void ClassMapAddNext(ClassMap* map, ClassDescriptor* descriptor);
// Registers every built-in class of this run under its fixed number; the highest number becomes 499.
// → 0, or 6 when an entry could not be made whole (memory ran out; also for a null map).
int ClassMapAddBuiltIns(ClassMap* map);

ClassMapEntry* ClassMapFindEntry(const ClassMap* map, int number);
// The descriptor of a number (null for an unknown number and for a placeholder).
ClassDescriptor* ClassMapDescriptorOf(const ClassMap* map, int number);
// The number of a descriptor, or 0. A descriptor not in the map takes over a placeholder registered under
// its record name when the placeholder's class and application names are its own.
int ClassMapNumberOf(ClassMap* map, ClassDescriptor* descriptor);

// Registers a class record (number, or kClassNumberNext for the next free one): nothing when one of the
// three names is null. The descriptor is found by class name in the class table; an unknown class gets
// the proxy class of its kind. With kClassNumberNext a class that already has a number is not entered
// again (a proxy descriptor always takes a new number). The new entry keeps the proxy flags, is-entity and
// saved-as-proxy flags given.
void ClassRecordRegister(ClassMap* map, int number, const char* className, const char* recordName,
                         const char* applicationName, int savedAsProxy, int isEntity, int proxyFlags);

// Reads the class-record section through a fresh object reader loaded with the whole section (size bytes
// from the filer's current position) → status. The map's highest number becomes the highest number seen,
// at least 499.
int ClassRecordsReadBinary(ClassMap* map, FilerBase* filer, std::size_t size);

}  // namespace drafter
