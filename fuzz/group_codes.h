// The group-code fuzz targets' common part: a group-code filer whose item source is the fuzzer's bytes, in
// the tagged text form (a code line, then the value's line) or in the binary form (a 16-bit code, then the
// value in the width its kind gives; a point as the three groups of the interchange file's binary form),
// and the run that hands it to an object's group-code read.
//
// The first byte chooses the class of the object that reads (an entity, a table record or an object of
// the drawing); the rest is the item source. The object is added to a new drawing, so that names and
// handles in the items can be looked up in its tables, read, closed, and deleted with the drawing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/exchange/exchange_streams.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_geometry.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

namespace drafter {
namespace group_codes_fuzz {

using Maker = ApiObject* (*)();
template <typename T>
ApiObject* Make() {
    return new T();
}
// The classes whose group-code reads are driven.
inline const Maker kMakers[] = {
    Make<ApiLine>,          Make<ApiArc>,          Make<ApiCircle>,          Make<ApiPolyline2d>,
    Make<ApiPolyline3d>,    Make<ApiText>,         Make<ApiAttribute>,       Make<ApiBlockReference>,
    Make<ApiVertex2d>,      Make<ApiVertex3d>,     Make<ApiPolyFaceMesh>,    Make<ApiPolygonMesh>,
    Make<ApiFace>,          Make<ApiQuadrangle>,   Make<ApiPoint>,           Make<ApiViewport>,
    Make<ApiRay>,           Make<ApiConstructionLine>, Make<ApiDimRotated>,  Make<ApiDimRadius>,
    Make<ApiLayerRecord>,   Make<ApiTextStyleRecord>, Make<ApiLinetypeRecord>, Make<ApiAppIdRecord>,
    Make<ApiDimStyleRecord>, Make<ApiViewportRecord>, Make<ApiBlockRecord>,  Make<ApiDictionary>,
    Make<ApiMlineStyle>,    Make<ApiGroup>,
};
inline constexpr std::size_t kMakerCount = sizeof kMakers / sizeof kMakers[0];

// Serves the items of the bytes; each fetch decodes one item (0 at the end or at an item that does not
// decode).
class ByteItemFiler : public GroupCodeFiler {
public:
    ByteItemFiler(const std::uint8_t* data, std::size_t size, bool binary, DatabaseImpl* db)
        : data_(data), size_(size), binary_(binary), db_(db) {
        SetStopAtStructure(1);
    }
    FilerKind Kind() const override { return kFilerKindGroupCode; }
    int FetchRawItem() override {
        if (ConsumePushBack()) return 1;
        TypedValueNode* current = CurrentItem();
        // The previous item's value was the filer's and is released by it; start from a clean value.
        GroupValueFree(current);
        std::memset(&current->item.value, 0, sizeof current->item.value);
        return binary_ ? NextBinary(current) : NextText(current);
    }

private:
    // ---- Text form
    bool Line(std::string* out) { return ExchangeTextLine(data_, size_, &at_, out); }
    int NextText(TypedValueNode* current) {
        std::string line;
        if (!Line(&line)) return 0;
        char* end = nullptr;
        const long code = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str() || code < -32768 || code > 32767) return 0;
        current->item.code = static_cast<std::int16_t>(code);
        const int kind = GroupCodeValueKind(current->item.code);
        if (kind == kGroupKindNone) return 1;
        std::string value;
        if (!Line(&value)) return 0;
        TypedValueData& v = current->item.value;
        switch (kind) {
            case kGroupKindText:
            case kGroupKindUnknown: {
                if (kind == kGroupKindUnknown) return 1;
                auto* text = static_cast<char*>(MemAlloc(value.size() + 1));
                if (!text) return 0;
                std::memcpy(text, value.c_str(), value.size() + 1);
                v.text = text;
                return 1;
            }
            case kGroupKindReal:
                v.real = std::strtod(value.c_str(), nullptr);
                return 1;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                v.int16 = static_cast<std::int16_t>(std::strtol(value.c_str(), nullptr, 10));
                return 1;
            case kGroupKindInt32:
                v.int32 = static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10));
                return 1;
            case kGroupKindPoint: {
                const char* p = value.c_str();
                for (double& c : v.point) {
                    char* next = nullptr;
                    c = std::strtod(p, &next);
                    p = next;
                    while (*p == ',' || *p == ' ') ++p;
                }
                return 1;
            }
            case kGroupKindChunk: {
                std::size_t count = value.size() / 2;
                if (count > 32767) count = 32767;
                auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count + 1));
                if (!bytes) return 0;
                for (std::size_t i = 0; i < count; ++i)
                    bytes[i] = static_cast<std::uint8_t>(std::strtoul(value.substr(2 * i, 2).c_str(), nullptr, 16));
                v.chunk.count = static_cast<std::int16_t>(count);
                v.chunk.bytes = bytes;
                return 1;
            }
            default:
                return SetHandleValue(current, std::strtoull(value.c_str(), nullptr, 16));
        }
    }

    // ---- Binary form
    bool Take(void* out, std::size_t n) {
        if (size_ - at_ < n) return false;
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }
    template <typename T>
    bool TakeLittle(T* out) {
        std::uint8_t bytes[sizeof(T)];
        if (!Take(bytes, sizeof bytes)) return false;
        std::uint64_t value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
        if constexpr (sizeof(T) == 8) {
            std::memcpy(out, &value, 8);
        } else {
            *out = static_cast<T>(value);
        }
        return true;
    }
    int NextBinary(TypedValueNode* current) {
        std::int16_t code = 0;
        if (!TakeLittle(&code)) return 0;
        current->item.code = code;
        TypedValueData& v = current->item.value;
        switch (GroupCodeValueKind(code)) {
            case kGroupKindNone:
            case kGroupKindUnknown:
                return 1;
            case kGroupKindText: {
                const auto* begin = data_ + at_;
                const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, size_ - at_));
                if (!nul) return 0;
                const std::size_t n = static_cast<std::size_t>(nul - begin);
                auto* text = static_cast<char*>(MemAlloc(n + 1));
                if (!text) return 0;
                std::memcpy(text, begin, n + 1);
                at_ += n + 1;
                v.text = text;
                return 1;
            }
            case kGroupKindReal:
                return TakeLittle(&v.real) ? 1 : 0;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                return TakeLittle(&v.int16) ? 1 : 0;
            case kGroupKindInt32:
                return TakeLittle(&v.int32) ? 1 : 0;
            case kGroupKindPoint: {
                // Three groups, as the interchange file's binary form has them: code (x), code + 10 (y) and
                // an optional code + 20 (z, else 0 and the group is left for the next item).
                std::int16_t next = 0;
                if (!TakeLittle(&v.point[0]) || !TakeLittle(&next) || next != code + 10 || !TakeLittle(&v.point[1]))
                    return 0;
                v.point[2] = 0.0;
                const std::size_t mark = at_;
                if (TakeLittle(&next) && next == code + 20) return TakeLittle(&v.point[2]) ? 1 : 0;
                at_ = mark;
                return 1;
            }
            case kGroupKindChunk: {
                std::uint8_t count = 0;
                if (!Take(&count, 1)) return 0;
                auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count + 1u));
                if (!bytes) return 0;
                if (!Take(bytes, count)) {
                    MemFree(bytes);
                    return 0;
                }
                v.chunk.count = count;
                v.chunk.bytes = bytes;
                return 1;
            }
            default: {
                std::uint64_t handle = 0;
                if (!TakeLittle(&handle)) return 0;
                return SetHandleValue(current, handle);
            }
        }
    }

    // A handle item: in byte form for kind 7, else the id of the drawing's object (null when it has none).
    int SetHandleValue(TypedValueNode* current, std::uint64_t value) {
        TypedValueData& v = current->item.value;
        if (GroupCodeValueKind(current->item.code) == kGroupKindHandle) {
            for (int i = 0; i < 8; ++i) v.handle[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
            return 1;
        }
        HandleNode* node = HandleTableLookup(db_->Handles(), Handle64FromU64(value));
        v.id = node ? ObjectIdFromNode(node) : kNullObjectId;
        return 1;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool binary_;
    DatabaseImpl* db_;
};

inline int Run(const std::uint8_t* data, std::size_t size, bool binary) {
    FuzzWorldStart();
    if (size < 1) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    DatabaseImpl* db = DatabaseImplOf(database);
    ApiObject* object = kMakers[data[0] % kMakerCount]();
    ObjectId id = kNullObjectId;
    if (db->AddObject(&id, object) != 0) {
        delete object;
    } else {
        ByteItemFiler filer(data + 1, size - 1, binary, db);
        ApiObjectReadGroupCodes(object, &filer);
        ObjectClose(object);
    }
    FuzzDrawingDelete(database);
    return 0;
}

}  // namespace group_codes_fuzz
}  // namespace drafter
