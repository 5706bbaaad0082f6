// Proxies: objects and entities of classes whose code this program does not have.
//
// A drawing may hold objects of run-time classes (class records from 500) that are not present. Such an
// object is read into a proxy that keeps its data untouched and writes it back unchanged: ProxyObject for
// non-graphical objects, ProxyEntity for entities, which also keeps the recorded graphics it was filed
// with. The data lives in a holder: ProxyDataStreams (the object's filed bytes and its references as two
// bit streams) or ProxyDataItems (tagged group values).
//
// The reference stream holds 5-byte items: a reference-kind byte (32 soft owner, 48 hard owner, 64 soft
// pointer, 80 hard pointer) and a 32-bit id token.
//
// Binary filing of a streams holder:
//   drawing-file filer (kind 0): the data bits are taken from / replayed into the object filer, the
//     references from its reference stream / through its reference write of each kind;
//   other filers: the two class numbers (32-bit; read also by kinds other than 5), then the data stream's
//     byte count and bytes, then the reference stream's count and bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/api_object.h"
#include "database/filing/bit_stream.h"
#include "database/filing/display_list_segment.h"
#include "database/core/typed_value.h"
#include "drawingfile/class_records.h"
#include "foundation/object_base.h"

namespace drafter {

class FilerBase;

// Holder kinds.
constexpr std::int32_t kProxyDataKindStreams = 0;
constexpr std::int32_t kProxyDataKindItems = 1;
// Page size of a holder's streams.
constexpr std::size_t kProxyStreamPageSize = 4088;
// The reference kinds of reference-stream items.
constexpr std::uint8_t kProxyRefSoftOwner = 32;
constexpr std::uint8_t kProxyRefHardOwner = 48;
constexpr std::uint8_t kProxyRefSoftPointer = 64;
constexpr std::uint8_t kProxyRefHardPointer = 80;

// Message group of ProxyList: application, class and record name of a proxy's class.
constexpr int kProxyMessageGroup = 680;
constexpr int kProxyMsgApplication = 1;
constexpr int kProxyMsgClass = 2;
constexpr int kProxyMsgRecord = 3;

// The data holder base: its proxy (not owned) and its kind.
class ProxyData : public ObjectBase {
public:
    ProxyData(ApiObject* owner, std::int32_t kind) : owner(owner), kind(kind) {}
    ApiObject* owner;
    std::int32_t kind;
};

class ProxyDataStreams : public ProxyData {
public:
    explicit ProxyDataStreams(ApiObject* owner) : ProxyData(owner, kProxyDataKindStreams) {}
    ~ProxyDataStreams() override;
    ProxyDataStreams(const ProxyDataStreams&) = delete;
    ProxyDataStreams& operator=(const ProxyDataStreams&) = delete;

    std::int32_t firstClassNumber = 0;
    std::int32_t secondClassNumber = 0;
    BitStream* data = nullptr;  // owned; null until the first read
    BitStream* references = nullptr;
};

class ProxyDataItems : public ProxyData {
public:
    explicit ProxyDataItems(ApiObject* owner) : ProxyData(owner, kProxyDataKindItems) {}
    ~ProxyDataItems() override;
    ProxyDataItems(const ProxyDataItems&) = delete;
    ProxyDataItems& operator=(const ProxyDataItems&) = delete;

    void* buffer = nullptr;           // owned (MemAlloc)
    TypedValueNode* items = nullptr;  // owned chain; each value freed with GroupValueFree
};

// The recorded graphics of a proxy entity: the bytes it was filed with (MemAlloc'd), written back as they
// came. Bytes that pass the segment's check are held by the segment (which owns them then) and play; bytes
// that fail it are owned here and never played.
struct ProxyGraphics {
    ProxyGraphics() = default;
    ~ProxyGraphics();
    ProxyGraphics(const ProxyGraphics&) = delete;
    ProxyGraphics& operator=(const ProxyGraphics&) = delete;
    // Frees what is held; the bytes (null: none) become the graphics.
    void Take(std::uint8_t* newBytes, std::size_t newCount);

    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    DisplayListSegment segment;
    bool playable = false;
};

// Reads the holder's data (see the head of this file). ownNumber is the database's class number of the
// proxy's own class, used by filers of kinds 0 and 5 together with the filer's current class number.
// *holder is made when null: an items holder when the two numbers are equal, else a streams holder.
// → 0, 6 (no memory), 53 (a damaged count) or the filer's status.
int ProxyDataRead(ProxyData** holder, ApiObject* owner, int ownNumber, FilerBase* filer);
// Writes a streams holder (see the head of this file): 53 for a holder without both streams or a
// reference item of another kind; else the filer's status. An items holder writes nothing here.
int ProxyDataWrite(const ProxyData* holder, FilerBase* filer);
// The class number of a proxy: ownNumber with an items holder (or none), the first number of a streams
// holder.
int ProxyDataClassNumber(const ProxyData* holder, int ownNumber);

// Prints (680, 1), (680, 2) and (680, 3) with the application, class and record names of the class
// record of the number; nothing when the number has no record. Answers the number of lines printed.
int ProxyList(const ClassRecordTable* table, int classNumber);

// ---- The public classes ---------------------------------------------------------------------------------

class ProxyObject : public ApiObject {
public:
    ProxyObject();
    ~ProxyObject() override;
    ProxyObject(const ProxyObject&) = delete;
    ProxyObject& operator=(const ProxyObject&) = delete;
    ClassDescriptor* ClassDesc() const override;

    ProxyData* data = nullptr;  // owned; null until the first read
};

class ProxyEntity : public ApiEntity {
public:
    ProxyEntity();
    ~ProxyEntity() override;
    ProxyEntity(const ProxyEntity&) = delete;
    ProxyEntity& operator=(const ProxyEntity&) = delete;
    ClassDescriptor* ClassDesc() const override;

    // Replays the recorded graphics (when they passed the check) into the draw context, a GraphicsContext;
    // answers 1.
    int Draw(void* context);

    ProxyData* data = nullptr;  // owned
    ProxyGraphics graphics;     // owned
};

// The proxy's binary read and write (the holder's, see ProxyDataRead / ProxyDataWrite).
int ProxyRead(ProxyObject* proxy, int ownNumber, FilerBase* filer);
int ProxyWrite(const ProxyObject* proxy, FilerBase* filer);
int ProxyRead(ProxyEntity* proxy, int ownNumber, FilerBase* filer);
int ProxyWrite(const ProxyEntity* proxy, FilerBase* filer);

// Hands recorded graphics read with a proxy entity (bytes MemAlloc'd, taken over) to its holder; for
// another object the bytes are freed.
void ProxyGraphicsTake(ApiObject* proxy, std::uint8_t* bytes, std::size_t count);
// Makes the two proxy descriptors create these classes (ProxyMakersSet) and installs ProxyGraphicsTake as
// the object reader's proxy-graphics hook (the other hooks are kept).
// The proxy-graphics hook is installed as well, and proxy entities answer the compile hook's question for
// stored graphics with their bytes (SegmentStoredGraphicsSet). A proxy entity drawn through the entity
// drawing (its implementation's DrawInto) plays its recorded graphics (EntityPublicDrawSet).
void ProxyHooksInstall();

}  // namespace drafter
