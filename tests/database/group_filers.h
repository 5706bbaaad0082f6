// Test filers for the group-code forms. GroupRecorder records every typed group write as an item;
// GroupServer serves a list of items back to a reader, stopping at structural codes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/object_id.h"
#include "foundation/status.h"
#include "geometry/point_vector.h"

namespace drafter {
namespace group_filers_test {

// Which typed write recorded an item (kNone: an item made by the test).
enum class GroupWrite { kNone, kText, kInt16, kInt32, kReal, kPoint, kId, kHandle, kChunk };

// One group item: the code and the value of its kind. A recorded item also keeps the write that made it and
// the precision of a real or point write; those two are not compared.
struct GroupItem {
    int code = 0;
    std::string text;
    int value = 0;  // a 16- or 32-bit integer
    double real = 0.0;
    Point3 point{};
    ObjectId id = kNullObjectId;
    std::vector<std::uint8_t> bytes;  // a binary chunk
    GroupWrite write = GroupWrite::kNone;
    int precision = 0;
    bool operator==(const GroupItem& other) const {
        return code == other.code && text == other.text && value == other.value && real == other.real &&
               point.x == other.point.x && point.y == other.point.y && point.z == other.point.z &&
               id == other.id && bytes == other.bytes;
    }
};

// Items made by the test: a text, an integer, a real, a point, an object id or a chunk of the code.
inline GroupItem T(int code, const std::string& text) {
    GroupItem item;
    item.code = code;
    item.text = text;
    return item;
}
inline GroupItem I(int code, int value) {
    GroupItem item;
    item.code = code;
    item.value = value;
    return item;
}
inline GroupItem R(int code, double value) {
    GroupItem item;
    item.code = code;
    item.real = value;
    return item;
}
inline GroupItem P(int code, const Point3& point) {
    GroupItem item;
    item.code = code;
    item.point = point;
    return item;
}
inline GroupItem P(int code, double x, double y, double z = 0.0) {
    return P(code, Point3{x, y, z});
}
inline GroupItem D(int code, ObjectId id) {
    GroupItem item;
    item.code = code;
    item.id = id;
    return item;
}
// A binary chunk item of the code.
inline GroupItem C(int code, std::vector<std::uint8_t> bytes) {
    GroupItem item;
    item.code = code;
    item.bytes = std::move(bytes);
    return item;
}

// The codes of the items, in order.
inline std::vector<int> Codes(const std::vector<GroupItem>& items) {
    std::vector<int> codes;
    for (const GroupItem& item : items) codes.push_back(item.code);
    return codes;
}

// Whether a typed write suits the value kind of its code (the kind a reader stores the value as). A
// handle may stand under a text code: the object's own handle codes are texts in the format.
inline bool GroupWriteSuitsKind(GroupWrite write, int code) {
    const int kind = GroupCodeValueKind(code);
    switch (write) {
        case GroupWrite::kText:
            return kind == kGroupKindText;
        case GroupWrite::kInt16:
            return kind == kGroupKindInt16 || kind == kGroupKindInt16Small;
        case GroupWrite::kInt32:
            return kind == kGroupKindInt32;
        case GroupWrite::kReal:
            return kind == kGroupKindReal;
        case GroupWrite::kPoint:
            return kind == kGroupKindPoint;
        case GroupWrite::kId:
            // The entity-name codes (-1, -2) are 32-bit values that hold the id's token as it stands.
            return (kind >= kGroupKindSoftPointer && kind <= kGroupKindHardOwner) || kind == kGroupKindInt32;
        case GroupWrite::kHandle:
            return kind == kGroupKindHandle || kind == kGroupKindText;
        case GroupWrite::kChunk:
            return kind == kGroupKindChunk;
        case GroupWrite::kNone:
            break;
    }
    return true;
}

// Records every typed group write; the variant and the output mode are settable. Every write is checked
// against the value kind of its code, so that each tagged writer a test runs proves that a reader gets
// its values back.
class GroupRecorder : public FilerStub {
public:
    explicit GroupRecorder(int variant = 0, int outputMode = 0)
        : variant_(variant), outputMode_(outputMode) {}
    int Variant() override { return variant_; }
    int OutputMode() override { return outputMode_; }
    int WriteGroupText(std::int16_t code, const char* text) override {
        GroupItem item = T(code, text ? text : "");
        return Add(item, GroupWrite::kText);
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        return Add(I(code, value), GroupWrite::kInt16);
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        return Add(I(code, value), GroupWrite::kInt32);
    }
    int WriteGroupReal(std::int16_t code, double value, int precision) override {
        return Add(R(code, value), GroupWrite::kReal, precision);
    }
    int WriteGroupPoint(std::int16_t code, const double* xyz, int precision) override {
        return Add(P(code, xyz[0], xyz[1], xyz[2]), GroupWrite::kPoint, precision);
    }
    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        return Add(D(code, *id), GroupWrite::kId);
    }
    int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) override {
        return Add(C(code, {chunk->bytes, chunk->bytes + chunk->count}), GroupWrite::kChunk);
    }
    int WriteGroupHandle(std::int16_t code, const Handle64*) override {
        GroupItem item;
        item.code = code;
        return Add(item, GroupWrite::kHandle);
    }

    // The items from the first subclass marker of that text on (empty without one).
    std::vector<GroupItem> From(const char* marker) const {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].code == kGroupCodeSubclass && items[i].text == marker)
                return {items.begin() + static_cast<std::ptrdiff_t>(i), items.end()};
        }
        return {};
    }
    // The items after the first subclass marker of that text (empty without one).
    std::vector<GroupItem> After(const char* marker) const {
        std::vector<GroupItem> from = From(marker);
        if (!from.empty()) from.erase(from.begin());
        return from;
    }
    // The items from the first subclass marker on.
    std::vector<GroupItem> Own() const {
        std::vector<GroupItem> own;
        bool started = false;
        for (const GroupItem& item : items) {
            started = started || item.code == kGroupCodeSubclass;
            if (started) own.push_back(item);
        }
        return own;
    }
    // The first item of the code, or null.
    const GroupItem* Find(int code) const {
        for (const GroupItem& item : items)
            if (item.code == code) return &item;
        return nullptr;
    }

    std::vector<GroupItem> items;

private:
    int Add(GroupItem item, GroupWrite write, int precision = 0) {
#ifdef EXPECT_TRUE
        // In the tests (the fuzz corpus maker shares this recorder without the test library).
        EXPECT_TRUE(GroupWriteSuitsKind(write, item.code))
            << "code " << item.code << " written as write kind " << static_cast<int>(write)
            << " but read as value kind " << GroupCodeValueKind(item.code);
#endif
        item.write = write;
        item.precision = precision;
        items.push_back(std::move(item));
        return Status();
    }
    int variant_;
    int outputMode_;
};

// How a GroupServer presents itself: the variant and output mode it answers, its filer kind, and the index
// of the item whose read fails with status 61 (never when negative; a pushed-back item is served again).
struct GroupServerOptions {
    int variant = 0;
    FilerKind kind = kFilerKindGroupCode;
    int outputMode = 0;
    int failAt = -1;
};

// Serves a list of items, each in the value field of its code's kind, stopping at structural codes.
class GroupServer : public GroupCodeFiler {
public:
    explicit GroupServer(std::vector<GroupItem> items, GroupServerOptions options = {})
        : items_(std::move(items)), options_(options) {
        SetStopAtStructure(1);
    }
    FilerKind Kind() const override { return options_.kind; }
    int Variant() override { return options_.variant; }
    int OutputMode() override { return options_.outputMode; }
    int ReadNext(TypedValueNode* out) override {
        if (!PushedBack() && options_.failAt >= 0 && static_cast<int>(next_) == options_.failAt) {
            SetStatus(kStatusChunkTooLong);
            return kStatusChunkTooLong;
        }
        return GroupCodeFiler::ReadNext(out);
    }
    int FetchRawItem() override {
        if (ConsumePushBack()) return 1;
        if (next_ >= items_.size()) return 0;
        const GroupItem& item = items_[next_++];
        TypedValueNode* current = CurrentItem();
        current->item.code = static_cast<std::int16_t>(item.code);
        std::memset(&current->item.value, 0, sizeof current->item.value);
        switch (GroupCodeValueKind(static_cast<std::int16_t>(item.code))) {
            case kGroupKindText: {
                auto* text = static_cast<char*>(MemAlloc(item.text.size() + 1));
                std::memcpy(text, item.text.c_str(), item.text.size() + 1);
                current->item.value.text = text;
                break;
            }
            case kGroupKindReal:
                current->item.value.real = item.real;
                break;
            case kGroupKindInt16:
            case kGroupKindInt16Small:
                current->item.value.int16 = static_cast<std::int16_t>(item.value);
                break;
            case kGroupKindInt32:
                current->item.value.int32 = item.value;
                break;
            case kGroupKindChunk: {
                auto* bytes = static_cast<std::uint8_t*>(MemAlloc(item.bytes.size() + 1));
                if (!item.bytes.empty()) std::memcpy(bytes, item.bytes.data(), item.bytes.size());
                current->item.value.chunk.count = static_cast<std::int16_t>(item.bytes.size());
                current->item.value.chunk.bytes = bytes;
                break;
            }
            case kGroupKindPoint:
                current->item.value.point[0] = item.point.x;
                current->item.value.point[1] = item.point.y;
                current->item.value.point[2] = item.point.z;
                break;
            default:
                current->item.value.id = item.id;
                break;
        }
        return 1;
    }

private:
    std::vector<GroupItem> items_;
    std::size_t next_ = 0;
    GroupServerOptions options_;
};

}  // namespace group_filers_test
}  // namespace drafter
