// The class map and the class-record section.
#include "database/core/class_map.h"

#include <cstring>

#include "database/filing/object_reader.h"
#include "foundation/dictionary.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace {

// Returns a MemAlloc copy that the caller owns and must release with MemFree. Null comes back both
// for an absent text and when memory runs out, so ClassMapAdd compares the source with the copy to
// tell the two apart.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text);
    // The extra byte holds the terminating zero, which the copy below takes along: "AB" needs 3
    // bytes.
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

const char* TextOf(const TextString* text) {
    return text ? text->Text() : nullptr;
}

// Equal texts; two absent texts count as equal.
bool SameText(const char* a, const char* b) {
    // With at least one side null, the pointers are equal only if both are null. This also keeps
    // null away from strcmp.
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// Releases an entry and the three name copies it owns. It does not touch the maps, so the caller
// must see to it that no look-up still leads to the entry.
void FreeEntry(ClassMapEntry* entry) {
    if (!entry) return;
    MemFree(entry->recordName);
    MemFree(entry->className);
    MemFree(entry->applicationName);
    MemFree(entry);
}

std::uintptr_t Key(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address);
}
// A negative number widens to a very large key. ClassMapAdd refuses numbers below 1, so no entry
// is ever stored under such a key.
std::uintptr_t Key(int number) {
    return static_cast<std::uintptr_t>(number);
}

// Stores a value under a key of an address-keyed map; false when memory runs out.
bool Put(HashMap* map, std::uintptr_t key, std::uintptr_t value) {
    std::uintptr_t* slot = HashMapAt(map, key);
    if (!slot) return false;
    *slot = value;
    return true;
}
bool PutText(HashMap* map, const char* text, std::uintptr_t value) {
    std::uintptr_t* slot = HashMapAtText(map, text);
    if (!slot) return false;
    *slot = value;
    return true;
}

// The table holds the getter and not the descriptor, so a descriptor is only asked for when the
// table is walked, not while static data is being initialised.
struct FixedClass {
    int number;
    ClassDescriptor* (*getter)();
};

// The built-in classes and their fixed numbers. Numbers 9 and 43 are not used.
const FixedClass kFixedClasses[] = {
    {kClassNumberText, &TextClassDesc},
    {kClassNumberAttribute, &AttributeClassDesc},
    {kClassNumberAttributeDefinition, &AttributeDefinitionClassDesc},
    {kClassNumberBlockBegin, &EntityBlockBeginImplClassDesc},
    {kClassNumberBlockEnd, &EntityBlockEndImplClassDesc},
    {kClassNumberSequenceEnd, &EntitySeqEndImplClassDesc},
    {kClassNumberBlockReference, &BlockReferenceClassDesc},
    {kClassNumberBlockReferenceArray, &MultipleInsertClassDesc},
    {kClassNumberVertex2d, &EntityVertex2dImplClassDesc},
    {kClassNumberVertex3d, &EntityVertex3dImplClassDesc},
    {kClassNumberPolygonMeshVertex, &EntityMeshVertexImplClassDesc},
    {kClassNumberPolyFaceMeshVertex, &EntityFaceMeshVertexImplClassDesc},
    {kClassNumberPolyFaceRecord, &EntityPolyFaceRecordImplClassDesc},
    {kClassNumberPolyline2d, &EntityPolyline2dImplClassDesc},
    {kClassNumberPolyline3d, &EntityPolyline3dImplClassDesc},
    {kClassNumberArc, &ArcClassDesc},
    {kClassNumberCircle, &CircleClassDesc},
    {kClassNumberLine, &LineClassDesc},
    {kClassNumberDimOrdinate, &EntityDimOrdinateImplClassDesc},
    {kClassNumberDimRotated, &EntityDimRotatedImplClassDesc},
    {kClassNumberDimAligned, &EntityDimAlignedImplClassDesc},
    {kClassNumberDimAngularPoints, &EntityDimAngularPointsImplClassDesc},
    {kClassNumberDimAngularLines, &EntityDimAngularLinesImplClassDesc},
    {kClassNumberDimRadius, &EntityDimRadiusImplClassDesc},
    {kClassNumberDimDiameter, &EntityDimDiameterImplClassDesc},
    {kClassNumberPoint, &PointClassDesc},
    {kClassNumberFace, &FaceClassDesc},
    {kClassNumberPolyFaceMesh, &EntityPolyFaceMeshImplClassDesc},
    {kClassNumberPolygonMesh, &EntityPolyMeshImplClassDesc},
    {kClassNumberTrace, &TraceClassDesc},
    {kClassNumberSolid, &EntityQuadVariantImplClassDesc},
    {kClassNumberShape, &EntityShapeImplClassDesc},
    {kClassNumberViewport, &EntityViewportImplClassDesc},
    {kClassNumberBodyFirst + 0, &BodyClass35Desc},
    {kClassNumberBodyFirst + 1, &BodyClass36Desc},
    {kClassNumberBodyFirst + 2, &BodyClass37Desc},
    {kClassNumberBodyFirst + 3, &BodyClass38Desc},
    {kClassNumberBodyFirst + 4, &BodyClass39Desc},
    {kClassNumberRay, &EntityRayImplClassDesc},
    {kClassNumberConstructionLine, &EntityConstructionLineImplClassDesc},
    {kClassNumberDictionary, &DictionaryImplClassDesc},
    {kClassNumberFormattedText, &EntityFormattedTextImplClassDesc},
    {kClassNumberLeader, &EntityLeaderImplClassDesc},
    {kClassNumberToleranceFrame, &EntityToleranceFrameImplClassDesc},
    {kClassNumberMultiline, &EntityMultilineImplClassDesc},
    // The twelve tables and their records, in record-kind order.
    {48, &BlockTableImplClassDesc},
    {49, &BlockRecordImplClassDesc},
    {50, &LayerTableImplClassDesc},
    {51, &LayerRecordImplClassDesc},
    {52, &TextStyleTableImplClassDesc},
    {53, &TextStyleRecordImplClassDesc},
    {54, &FourthTableImplClassDesc},
    {55, &FourthRecordImplClassDesc},
    {56, &LinetypeTableImplClassDesc},
    {57, &LinetypeRecordImplClassDesc},
    {58, &ViewTableBaseImplClassDesc},
    {59, &ViewTableRecordImplClassDesc},
    {60, &ViewTableImplClassDesc},
    {61, &ViewRecordImplClassDesc},
    {62, &UcsTableImplClassDesc},
    {63, &UcsRecordImplClassDesc},
    {64, &ViewportTableImplClassDesc},
    {65, &ViewportRecordImplClassDesc},
    {66, &AppIdTableImplClassDesc},
    {67, &AppIdRecordImplClassDesc},
    {68, &DimStyleTableImplClassDesc},
    {69, &DimStyleRecordImplClassDesc},
    {70, &ViewportNumberTableImplClassDesc},
    {71, &ViewportNumberRecordImplClassDesc},
    {kClassNumberGroup, &GroupObjectImplClassDesc},
    {kClassNumberMlineStyle, &MlineStyleImplClassDesc},
    {kClassNumberProxyEntity, &ProxyEntityClass},
    {kClassNumberProxyObject, &ProxyObjectClass},
};

// True for the two descriptors that stand in for every unknown class. They are shared, so a match
// says nothing about which class is meant.
bool IsProxyDescriptor(const ClassDescriptor* descriptor) {
    return descriptor && (descriptor == ProxyEntityClass() || descriptor == ProxyObjectClass());
}

}  // namespace

// Searches the built-in table alone and needs no map. A number that is not in the table gives
// null.
ClassDescriptor* ClassMapFixedDescriptor(int number) {
    for (const FixedClass& fixed : kFixedClasses) {
        if (fixed.number == number) return fixed.getter();
    }
    return nullptr;
}

// ---- The map -----------------------------------------------------------------------------------------

ClassMap::ClassMap()
    : descriptorToNumber(kClassMapEntriesPerBlock),
      numberToDescriptor(kClassMapEntriesPerBlock),
      recordNameToDescriptor(kClassMapEntriesPerBlock, HashKeyKind::kText),
      recordNameToEntry(kClassMapEntriesPerBlock, HashKeyKind::kText),
      descriptorToEntry(kClassMapEntriesPerBlock),
      numberToEntry(kClassMapEntriesPerBlock),
      entryToNumber(kClassMapEntriesPerBlock) {}

// The destructor body runs before the members are destroyed, so numberToEntry can still be
// searched here. Gaps in the numbering give null, which FreeEntry accepts. An entry numbered above
// highest would be missed, which is why ClassMapAdd raises highest for each entry it keeps.
ClassMap::~ClassMap() {
    // The entries 1 .. highest, then the maps (their own destructors).
    for (std::int32_t number = 1; number <= highest; ++number) {
        FreeEntry(ClassMapFindEntry(this, number));
    }
}

// Because this operator is noexcept, a null result makes the new expression yield null without
// running the constructor. ClassMapInit can therefore return null, and the functions taking a map
// test for it.
void* ClassMap::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ClassMap::operator delete(void* address) noexcept {
    if (address) MemFreeObject(address);
}

ClassMap* ClassMapInit() {
    return new ClassMap();
}

void ClassMapDestroy(ClassMap* map) {
    delete map;
}

// Enters one class under a number that must be positive and still free; an occupied number gives
// null and the first entry stays as it was. The entry takes its own copies of the names, and a
// name may be null. The maps hold plain addresses of entries and descriptors; only the entry is
// freed with the map.
ClassMapEntry* ClassMapAdd(ClassMap* map, ClassDescriptor* descriptor, int number, const char* className,
                           const char* recordName, const char* applicationName) {
    if (!map || number <= 0 || ClassMapFindEntry(map, number)) return nullptr;
    auto* entry = static_cast<ClassMapEntry*>(MemAllocZeroed(sizeof(ClassMapEntry)));
    if (!entry) return nullptr;
    entry->number = number;
    entry->recordName = CopyText(recordName);
    entry->className = CopyText(className);
    entry->applicationName = CopyText(applicationName);
    // A copy that is null although its source was not means memory ran out. A name that was absent
    // from the start is no failure.
    if ((recordName && !entry->recordName) || (className && !entry->className) ||
        (applicationName && !entry->applicationName)) {
        FreeEntry(entry);
        return nullptr;
    }
    // Only the low 16 bits of the descriptor's value are kept. ClassRecordRegister later replaces
    // this and isEntity with what the record says.
    entry->proxyFlags = descriptor ? static_cast<std::uint16_t>(descriptor->Value()) : 0;
    entry->isEntity = IsKindOf(descriptor, EntityClassDesc()) ? 1 : 0;
    // The number test keeps a proxy descriptor entered below kClassNumberFirstFree as an ordinary
    // entry with its own descriptor. Only from that number on does a proxy descriptor mean that
    // the class is unknown.
    entry->placeholder = (number >= kClassNumberFirstFree && IsProxyDescriptor(descriptor)) ? 1 : 0;
    // A placeholder stands for a class this program does not have: it has no descriptor of its own.
    ClassDescriptor* mapped = entry->placeholder ? nullptr : descriptor;

    // The entry's own maps first: without them the entry cannot be found again.
    if (!Put(&map->numberToEntry, Key(number), Key(entry))) {
        FreeEntry(entry);
        return nullptr;
    }
    // If this second store fails, the first one is undone by setting its value to 0.
    // ClassMapFindEntry turns 0 into null, so the freed entry cannot be reached and the number
    // counts as free again.
    if (!Put(&map->entryToNumber, Key(entry), Key(number))) {
        *HashMapAt(&map->numberToEntry, Key(number)) = 0;
        FreeEntry(entry);
        return nullptr;
    }
    // The other look-ups: an entry missing from one of them would be found by number but not by class, and
    // the drawing would be saved with a different class list. The entry stays the map's (it is reached by
    // number), but the add answers null as for memory that ran out.
    bool complete = Put(&map->numberToDescriptor, Key(number), Key(mapped));
    // A placeholder gets no descriptor keys, since all placeholders share the two proxy
    // descriptors and each would overwrite the one before.
    if (mapped) {
        // The store stands to the left of && so that it runs even after an earlier one failed; the
        // other way round, one failure would skip the remaining maps.
        complete = Put(&map->descriptorToNumber, Key(mapped), Key(number)) && complete;
        complete = Put(&map->descriptorToEntry, Key(mapped), Key(entry)) && complete;
    }
    if (recordName) {
        complete = PutText(&map->recordNameToEntry, recordName, Key(entry)) && complete;
        // For a placeholder the value stored here is 0, until ClassMapNumberOf puts a real
        // descriptor in its place.
        complete = PutText(&map->recordNameToDescriptor, recordName, Key(mapped)) && complete;
    }
    // This happens even when a look-up store failed, because the entry stays in the map: the
    // destructor must reach it, and highest + 1 must not hand out its number again.
    if (number > map->highest) map->highest = number;
    return complete ? entry : nullptr;
}

// Takes the three names from the descriptor itself: the class name from its name text, the record
// name from the first extra name and the application name from the second. A missing extra name is
// passed on as null.
ClassMapEntry* ClassMapAddDescriptor(ClassMap* map, ClassDescriptor* descriptor, int number) {
    if (!descriptor) return nullptr;
    return ClassMapAdd(map, descriptor, number, descriptor->NameText(), TextOf(descriptor->FirstExtraName()),
                       TextOf(descriptor->SecondExtraName()));
}

void ClassMapAddNext(ClassMap* map, ClassDescriptor* descriptor) {
    if (!map || !descriptor) return;
    // A class that has a number keeps it: a second number would split its objects between two.
    std::uintptr_t number = 0;
    if (HashFindValue(&map->descriptorToNumber, Key(descriptor), &number)) return;
    // With highest at 510 the class gets 511, and ClassMapAdd then raises highest to 511 for the
    // next call.
    ClassMapAddDescriptor(map, descriptor, map->highest + 1);
}

// Goes on after a failure, so as many built-in classes as possible are entered, and reports the
// failure at the end. ClassMapAdd also answers null for an occupied number, so the map must not
// hold these numbers yet.
int ClassMapAddBuiltIns(ClassMap* map) {
    if (!map) return kStatusOutOfMemory;
    int status = kStatusOk;
    for (const FixedClass& fixed : kFixedClasses) {
        ClassDescriptor* descriptor = fixed.getter();
        if (descriptor && !ClassMapAddDescriptor(map, descriptor, fixed.number)) status = kStatusOutOfMemory;
    }
    // Numbers given out later start above kClassNumberProxyObject, even if the last entries of the
    // table could not be added.
    if (map->highest < kClassNumberProxyObject) map->highest = kClassNumberProxyObject;
    return status;
}

ClassMapEntry* ClassMapFindEntry(const ClassMap* map, int number) {
    std::uintptr_t value = 0;
    if (!map || !HashFindValue(&map->numberToEntry, Key(number), &value)) return nullptr;
    return reinterpret_cast<ClassMapEntry*>(value);
}

// Null means either that the number is unknown or that it belongs to a placeholder;
// ClassMapFindEntry tells the two cases apart.
ClassDescriptor* ClassMapDescriptorOf(const ClassMap* map, int number) {
    std::uintptr_t value = 0;
    if (!map || !HashFindValue(&map->numberToDescriptor, Key(number), &value)) return nullptr;
    return reinterpret_cast<ClassDescriptor*>(value);
}

// Returns the number of a class, or 0 if it has none. The look-up can change the map: a class that
// became available after its record was read is bound to the waiting placeholder. If record number
// 512 was entered as a placeholder, a descriptor with the same three names gets 512, and
// ClassMapDescriptorOf(512) then returns that descriptor.
int ClassMapNumberOf(ClassMap* map, ClassDescriptor* descriptor) {
    if (!map || !descriptor) return 0;
    std::uintptr_t value = 0;
    if (HashFindValue(&map->descriptorToNumber, Key(descriptor), &value)) return static_cast<int>(value);

    // A placeholder of the same record, class and application names is taken over.
    const char* recordName = TextOf(descriptor->FirstExtraName());
    if (!recordName) return 0;
    HashEntry* found = HashFindText(&map->recordNameToEntry, recordName, nullptr);
    auto* entry = found ? reinterpret_cast<ClassMapEntry*>(found->value) : nullptr;
    // Entries below kClassNumberFirstFree are never taken over, even when the record name matches.
    if (!entry || entry->number < kClassNumberFirstFree) return 0;
    // The record name only finds the candidate. Class and application names must match too, byte
    // for byte, or the class stays without a number.
    if (!SameText(entry->className, descriptor->NameText()) ||
        !SameText(entry->applicationName, TextOf(descriptor->SecondExtraName()))) {
        return 0;
    }
    // The chain stops at the first store that fails. descriptorToNumber comes last because it
    // feeds the quick look-up at the top: a descriptor found there has passed the other three
    // stores, while after a failure the next call goes through the matching again.
    if (!Put(&map->numberToDescriptor, Key(entry->number), Key(descriptor)) ||
        !PutText(&map->recordNameToDescriptor, recordName, Key(descriptor)) ||
        !Put(&map->descriptorToEntry, Key(descriptor), Key(entry)) ||
        !Put(&map->descriptorToNumber, Key(descriptor), Key(entry->number))) {
        return 0;
    }
    // The class is known now: its objects are no longer read as proxies.
    entry->placeholder = 0;
    return entry->number;
}

// Enters one class record. The class name is looked up in the class table, and a name not found
// there falls back to the proxy entity or proxy object descriptor, as isEntity says. All three
// names are required; without one of them nothing is entered.
void ClassRecordRegister(ClassMap* map, int number, const char* className, const char* recordName,
                         const char* applicationName, int savedAsProxy, int isEntity, int proxyFlags) {
    if (!map || !className || !recordName || !applicationName) return;
    ClassDescriptor* descriptor = nullptr;
    if (Dictionary* table = ClassTableGet()) {
        descriptor =
            static_cast<ClassDescriptor*>(KindCast(table->FindText(className), ClassDescriptorClassDesc()));
    }
    if (!descriptor) descriptor = isEntity ? ProxyEntityClass() : ProxyObjectClass();
    // Proxy descriptors are left out of the duplicate test because every unknown class shares
    // them: once they have a number of their own, each unknown class would look like a duplicate.
    // For a known class the ClassMapNumberOf call may also take over a matching placeholder, and
    // then no new entry is made.
    if (number == kClassNumberNext) {
        // A class already in the map is a duplicate record and is not entered again; every unknown class
        // takes a number of its own.
        if (!IsProxyDescriptor(descriptor) && ClassMapNumberOf(map, descriptor) != 0) return;
        number = map->highest + 1;
    }
    ClassMapEntry* entry = ClassMapAdd(map, descriptor, number, className, recordName, applicationName);
    // Null also covers a number already in use: the record is dropped and the earlier entry keeps
    // its values.
    if (!entry) return;
    // The values from the record win over those ClassMapAdd took from the descriptor, which for an
    // unknown class is only the shared proxy.
    entry->proxyFlags = static_cast<std::uint16_t>(proxyFlags);
    entry->isEntity = isEntity ? 1 : 0;
    entry->savedAsProxy = savedAsProxy ? 1 : 0;
}

// ---- The class-record section ------------------------------------------------------------------------

int ClassRecordsReadBinary(ClassMap* map, FilerBase* filer, std::size_t size) {
    if (!map || !filer) return kStatusNullArgument;
    auto* reader = new ObjectReader();
    if (!reader) return kStatusOutOfMemory;
    int status = reader->Status();
    // Each step runs only if the one before succeeded, so the status returned is that of the first
    // failure.
    if (status == kStatusOk) status = reader->Load(filer, size);
    if (status == kStatusOk) status = reader->Rewind();
    if (status != kStatusOk) {
        delete reader;
        return status;
    }
    // Starting here keeps later numbers above the built-in ones even when the section holds no
    // records.
    std::int32_t highest = kClassNumberProxyObject;
    const std::uint64_t end = reader->LengthBits();
    // A record needs more than the padding of the last byte.
    while (reader->Position() + 7 < end) {
        std::int16_t number = 0;
        std::int16_t proxyFlags = 0;
        // The pointers are set to null anew for each record, so a read that stops early cannot
        // leave a string of the previous record to be freed twice.
        char* applicationName = nullptr;
        char* className = nullptr;
        char* recordName = nullptr;
        bool savedAsProxy = false;
        std::int16_t kind = 0;
        // The order of these reads is the layout of a record and must not change. The application
        // name comes first among the strings, whereas ClassRecordRegister takes it last.
        reader->ReadInt16(&number);
        reader->ReadInt16(&proxyFlags);
        reader->ReadString(&applicationName);
        reader->ReadString(&className);
        reader->ReadString(&recordName);
        reader->ReadBool(&savedAsProxy);
        reader->ReadInt16(&kind);
        status = reader->Status();
        if (status == kStatusOk) {
            // The number is unsigned in the file: 40000 arrives as -25536 and becomes 40000 again
            // here. Left negative, it would be refused by ClassMapAdd.
            const int classNumber = static_cast<std::uint16_t>(number);
            ClassRecordRegister(map, classNumber, className, recordName, applicationName,
                                savedAsProxy ? 1 : 0, kind == kClassNumberProxyEntity ? 1 : 0,
                                static_cast<std::uint16_t>(proxyFlags));
            // The number counts even if ClassRecordRegister entered nothing, so it is not given to
            // another class afterwards.
            if (classNumber > highest) highest = classNumber;
        }
        // The strings are released before the status is tested, so a record that failed halfway
        // does not leak them.
        MemFree(applicationName);
        MemFree(className);
        MemFree(recordName);
        if (status != kStatusOk) break;
    }
    delete reader;
    // Records registered before the failure stay in the map.
    if (status != kStatusOk) return status;
    if (highest > map->highest) map->highest = highest;
    return kStatusOk;
}

}  // namespace drafter
