// The header-variable block of a database.
#include "database/tables/header_vars.h"

#include <cstring>
#include <utility>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/holders.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Gives a drawing's header variables their starting values, hands out a few ids and the handle
// seed, and fills the block from a drawing file. HeaderVarsRead lets SectionLoad check the whole
// frame and append its body to a local object reader, then rewinds that reader and takes the
// fields in filed order. The table ids share one array with the unfiled current-record id in slot
// 5, so the slot map, the accessors and the read loop must agree on that gap. One hook, shared by
// all headers, hears of current-record ids stored for the current database.
const std::int32_t kHeaderFlagDefaults[kHeaderFlagCount] = {1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0,
                                                            0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0};
// Entry i is the value of position 38 + i: position 50, for example, is entry 12, which is 1.
// Inserting or reordering entries would move defaults onto other variables.
const std::int16_t kHeaderShortDefaults[kHeaderShortCount] = {
    0, 2, 3020, 2, 4, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 8, 6, 6, 6, 6, 6, 6, 3, 70, 0, 16, 4, 0, 50};

namespace header_vars_detail {

HeaderCurrentIdHook g_headerCurrentIdHook = nullptr;

// The table-id slots of record kinds 1..11 (kind 4 has none: its table is never filed).
constexpr int kHeaderTableSlots[12] = {-1, 0, 1, 2, -1, 3, 4, 6, 7, 8, 9, 10};

// The filer works on a bool while the block keeps 32-bit integers, so the value passes through a
// local. The local starts from the current flag, and whatever comes back is stored as exactly 0 or
// 1.
void HeaderReadFlag(FilerBase* filer, std::int32_t* flag) {
    bool value = *flag != 0;
    filer->ReadBool(&value);
    *flag = value ? 1 : 0;
}

void HeaderReadVector(FilerBase* filer, Vector3* vector) {
    Point3 p{vector->x, vector->y, vector->z};
    filer->ReadPoint3(&p);
    *vector = Vector3{p.x, p.y, p.z};
}

// Reads exactly n bytes through the filer's raw operation → the filer's status.
int HeaderReadExact(FilerBase* filer, void* buffer, std::size_t n) {
    // An empty section body has a null buffer, so a zero-byte read skips the raw operation and
    // just reports the filer's status.
    return n == 0 ? filer->Status() : filer->ReadBytes(buffer, n);
}

ApiDatabase* HeaderPublicOf(const HeaderVars* header) {
    return header->database ? header->database->PublicDatabase() : nullptr;
}

}  // namespace header_vars_detail

using namespace header_vars_detail;

// ---- HeaderVars ----------------------------------------------------------------------------------------

HeaderVars::HeaderVars(DatabaseImpl* owner) : database(owner) {
    codePage = static_cast<std::int16_t>(FilerCurrentCodePage());
    StringHolderSet(kHeaderDefaultText, &texts[0]);
    color.Set(0);
    for (int i = 0; i < kHeaderFlagCount; ++i) flags[i] = kHeaderFlagDefaults[i];
    for (int i = 0; i < kHeaderShortCount; ++i) shorts[i] = kHeaderShortDefaults[i];
    reals[0] = kHeaderRealK1;
    reals[1] = kHeaderRealK2;
    reals[2] = kHeaderRealK3;
    reals[3] = kHeaderRealK4;
    // Slots 4 to 15 are zero and the loop below fills 16 to 20, which together with the four above
    // covers all 21 reals. The array has no initializer of its own, so a slot left out here would
    // hold garbage.
    for (int i = 4; i < 16; ++i) reals[i] = kHeaderRealK0;
    for (int i = 0; i < 5; ++i) reals[16 + i] = kHeaderFurtherReals[i];
    StringHolderSet(kHeaderSecondDefaultText, &text);
    secondColor.Set(kColorIndexMax);
    handleSeed = Handle64FromHex(kInitialHandleSeedText);
    for (HeaderViewBlock& view : views) {
        view.points[0] = Point3{0.0, 0.0, 0.0};
        view.points[1] = Point3{0.0, 0.0, 0.0};
        view.points[2] = Point3{0.0, 0.0, 0.0};
        view.planePoints[0] = Point2{0.0, 0.0};
        view.planePoints[1] = Point2{kDefaultLimitsRight, kDefaultLimitsTop};
        view.real = kHeaderRealK0;
        view.origin = Point3{0.0, 0.0, 0.0};
        view.axes[0] = Vector3{1.0, 0.0, 0.0};
        view.axes[1] = Vector3{0.0, 1.0, 0.0};
        view.ucsId = kNullObjectId;
    }
    // DimVarsInit does not release earlier contents, so it must run once on the raw block, as
    // here. Calling it again on a filled block would leak the five texts.
    DimVarsInit(&dimVars);
}

// The texts are plain char pointers and DimVars is a plain struct without a destructor, so both
// must be released by hand here.
HeaderVars::~HeaderVars() {
    for (char*& t : texts) StringHolderFree(&t);
    StringHolderFree(&text);
    DimVarsRelease(&dimVars);
}

// Kinds above 6 skip slot 5, which holds the current-record id: kind 6 gives slot 4, kind 7 gives
// slot 6. Callers must test for -1 before indexing.
int HeaderTableSlot(int kind) {
    return kind >= 1 && kind <= 11 ? kHeaderTableSlots[kind] : -1;
}

void HeaderVarsGetHandleSeed(const HeaderVars* header, Handle64* out) {
    *out = header->handleSeed;
}

int HeaderVarsSetHandleSeed(HeaderVars* header, Handle64 value) {
    header->handleSeed = value;
    return kStatusOk;
}

// A kind without a slot, such as 4 or 12, yields the null id rather than an error.
ObjectId* HeaderVarsGetTableId(const HeaderVars* header, int kind, ObjectId* out) {
    const int slot = HeaderTableSlot(kind);
    *out = slot >= 0 ? header->tableIds[slot] : kNullObjectId;
    return out;
}

ObjectId* HeaderVarsGetRootDictionaryId(const HeaderVars* header, ObjectId* out) {
    *out = header->dictionaryIds[2];
    return out;
}

ObjectId* HeaderVarsGetCurrentId(const HeaderVars* header, ObjectId* out) {
    *out = header->tableIds[kHeaderCurrentRecordSlot];
    return out;
}

// Returns the previous hook so that a caller can put it back later; null switches the notification
// off.
HeaderCurrentIdHook HeaderCurrentIdHookSet(HeaderCurrentIdHook hook) {
    return std::exchange(g_headerCurrentIdHook, hook);
}

// Both branches finish their checks before anything is stored, so a refusal leaves the old id in
// place. When an object is given, its own id replaces the id argument, which is then ignored.
int HeaderVarsSetCurrentId(HeaderVars* header, ObjectId id, ApiObject* object) {
    ApiDatabase* own = HeaderPublicOf(header);
    if (object) {
        if (DbObjectDatabase(object) != own) return kStatusNoDatabase;
        DbObjectGetId(object, &id);
    } else {
        if (id == kNullObjectId) return kStatusNullArgument;
        const HandleNode* node = ObjectIdToNode(id);
        if (!node || HandleNodeDatabase(node) != own) return kStatusNoDatabase;
    }
    header->tableIds[kHeaderCurrentRecordSlot] = id;
    // The test of own keeps a header without a public database from matching when there is no
    // current database either. The id is already stored when the hook runs, so a hook that reads
    // the header sees the new value.
    if (own && own == CurrentDatabaseWrapper() && g_headerCurrentIdHook) g_headerCurrentIdHook(id);
    return kStatusOk;
}

// ---- Reading -----------------------------------------------------------------------------------------

int HeaderViewBlockRead(HeaderViewBlock* block, FilerBase* filer) {
    for (Point3& p : block->points) filer->ReadPoint3(&p);
    for (Point2& p : block->planePoints) filer->ReadPoint2(&p);
    filer->ReadDouble(&block->real);
    filer->ReadPoint3(&block->origin);
    for (Vector3& v : block->axes) HeaderReadVector(filer, &v);
    filer->ReadHardPointerId(&block->ucsId);
    return filer->Status();
}

int SectionLoad(ObjectReader* reader, FilerBase* filer, const std::uint8_t sentinel[kSectionSentinelSize],
                int withCrc, int checkCrc) {
    if (!reader || !filer || !sentinel) return kStatusNullArgument;
    std::uint8_t mark[kSectionSentinelSize];
    if (HeaderReadExact(filer, mark, sizeof mark) != kStatusOk) return filer->Status();
    if (std::memcmp(mark, sentinel, sizeof mark) != 0) return kStatusSentinelMismatch;
    std::uint8_t lengthBytes[4];
    if (HeaderReadExact(filer, lengthBytes, sizeof lengthBytes) != kStatusOk) return filer->Status();
    // The length is filed low byte first and assembled by shifts, so the host's byte order does
    // not matter: 10 02 00 00 gives 0x210, or 528 bytes.
    const std::uint32_t length = std::uint32_t{lengthBytes[0]} | (std::uint32_t{lengthBytes[1]} << 8) |
                                 (std::uint32_t{lengthBytes[2]} << 16) |
                                 (std::uint32_t{lengthBytes[3]} << 24);
    // A damaged file may claim up to 4 GB: a length past the end of a file's stream fails as the short read
    // it would be, before a buffer of that size is made.
    if (auto* stream = KindCast<StreamFiler>(filer)) {
        // Measures what remains by seeking to the end and back; without the return seek the body
        // would be read from the wrong place. At offset 100 of a 150-byte stream, a length of 60
        // exceeds the remaining 50 and fails. Other kinds of filer skip this test.
        const std::int64_t at = stream->Tell();
        if (at >= 0 && stream->Seek(0, kSeekFromEnd) == kStatusOk) {
            const std::int64_t end = stream->Tell();
            if (stream->Seek(at, kSeekFromStart) != kStatusOk) return filer->Status();
            if (end >= at && length > static_cast<std::uint64_t>(end - at)) {
                filer->SetStatus(kStatusIoError);
                return kStatusIoError;
            }
        }
    }
    // The body goes through a buffer of its own so that the CRC is checked before the reader uses it.
    auto* body = static_cast<std::uint8_t*>(length ? MemAlloc(length) : nullptr);
    if (length && !body) return kStatusOutOfMemory;
    int status = HeaderReadExact(filer, body, length);
    // The CRC word is consumed whenever the frame has one, even if checkCrc is 0, because the
    // closing sentinel follows it.
    if (status == kStatusOk && withCrc) {
        std::uint8_t crcBytes[2];
        status = HeaderReadExact(filer, crcBytes, sizeof crcBytes);
        if (status == kStatusOk && checkCrc) {
            Crc16Register crc;
            Crc16Seed(&crc);
            // The checksum runs over the four length bytes and then the body, in that order; the
            // sentinels are not part of it.
            Crc16UpdateState(&crc, lengthBytes, sizeof lengthBytes);
            if (length) Crc16UpdateState(&crc, body, length);
            const std::uint16_t stored = static_cast<std::uint16_t>(crcBytes[0] | (crcBytes[1] << 8));
            if (stored != Crc16Value(crc)) status = kStatusCrcMismatch;
        }
    }
    if (status == kStatusOk) {
        status = HeaderReadExact(filer, mark, sizeof mark);
        if (status == kStatusOk) {
            for (std::size_t i = 0; i < kSectionSentinelSize; ++i) {
                // The complement is computed as an int, so it must be cut back to a byte before
                // comparing: A7 becomes 58.
                if (mark[i] != static_cast<std::uint8_t>(~sentinel[i])) {
                    status = kStatusSentinelMismatch;
                    break;
                }
            }
        }
    }
    // The reader receives the body only after the closing sentinel has matched, so a rejected
    // section adds nothing to its stream.
    if (status == kStatusOk && length) {
        status = BitStreamWriteBytes(&reader->Stream(), body, length);
        if (status != kStatusOk) reader->SetStatus(status);
    }
    MemFree(body);
    return status;
}

int HeaderVarsRead(HeaderVars* header, FilerBase* filer) {
    // 1. A reader for the database, with the filer's code page.
    ObjectReader reader(HeaderPublicOf(header), nullptr);
    FilerStatusRecord* readerRecord = reader.StatusRecord();
    const FilerStatusRecord* filerRecord = filer->StatusRecord();
    if (!readerRecord) return kStatusOutOfMemory;
    // Set before any field is read, so that the reader already carries the file's code page when
    // it comes to the texts.
    if (filerRecord) readerRecord->codePage = filerRecord->codePage;

    // 2. The framed section.
    if (const int status = SectionLoad(&reader, filer, kHeaderSectionSentinel, 1, 1); status != kStatusOk)
        return status;

    // 3. The fields, in filed order; the reader is sticky, so the first failure stops the rest.
    reader.Rewind();
    // From here on fields come from the buffered body. The filer itself already stands past the
    // closing sentinel, so a failing field does not change its position.
    FilerBase* in = &reader;
    for (double& r : header->unitReals) in->ReadDouble(&r);
    for (char*& t : header->texts) in->ReadString(&t);
    if (in->Status() != kStatusOk) return in->Status();
    if (const int status = header->date.Read(in); status != kStatusOk) return status;
    if (const int status = ColorValueRead(&header->color, in); status != kStatusOk) return status;
    in->ReadHardPointerId(&header->tableCurrentId);
    for (std::int32_t& f : header->flags) HeaderReadFlag(in, &f);
    for (std::int16_t& s : header->shorts) in->ReadInt16(&s);
    for (double& r : header->reals) in->ReadDouble(&r);
    in->ReadString(&header->text);
    if (in->Status() != kStatusOk) return in->Status();
    for (ApiDate& d : header->dates) {
        if (const int status = d.Read(in); status != kStatusOk) return status;
    }
    if (const int status = ColorValueRead(&header->secondColor, in); status != kStatusOk) return status;
    FilerReadHandleBytes(in, &header->handleSeed);
    for (ObjectId& id : header->currentIds) in->ReadHardPointerId(&id);
    for (HeaderViewBlock& view : header->views) {
        if (const int status = HeaderViewBlockRead(&view, in); status != kStatusOk) return status;
    }
    // Reading replaces the block's texts, so the block must already have been through DimVarsInit,
    // which the constructor sees to.
    if (const int status = DimVarsReadBinary(&header->dimVars, in); status != kStatusOk) return status;
    for (int i = 0; i < kHeaderTableIdCount; ++i) {
        // Slot 5 is not in the file. Reading an id for it would take the one meant for slot 6 and
        // shift every id after it.
        if (i != kHeaderCurrentRecordSlot) in->ReadHardOwnerId(&header->tableIds[i]);
    }
    in->ReadHardPointerId(&header->dictionaryIds[0]);
    in->ReadHardPointerId(&header->dictionaryIds[1]);
    in->ReadHardOwnerId(&header->dictionaryIds[2]);
    for (ObjectId& id : header->specialIds) in->ReadHardPointerId(&id);
    // 4. The reader goes with this scope.
    return in->Status();
}

}  // namespace drafter
