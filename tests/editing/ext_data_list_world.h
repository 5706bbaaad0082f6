// The drawing the extended-data list tests share: the legacy tables' drawing with the extended-data hooks
// installed, the program's own application, a viewport application, another one and the layer WALLS, and
// small makers of items and of whole lists.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "drawingfile/new_drawing.h"
#include "editing/ext_data_list.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/memory.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace ext_data_list_world {

// Items passed to ExtDataAppend give up their text, so it must come from MemAlloc and not be a
// literal. The extra byte holds the terminator.
inline char* HeapText(const char* text) {
    auto* copy = static_cast<char*>(MemAlloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

// Value starts as zeros, so a test sets just the fields it cares about. The kind is cut to 8 bits.
inline ExtDataItem Item(int kind) {
    ExtDataItem item{};
    item.Kind = static_cast<std::uint8_t>(kind);
    return item;
}
// Serves kind 1, application names, and kind 3, layers, which share the index field. The index is
// not checked here, so a test can pass one that names nothing.
inline ExtDataItem Index(int kind, int index) {
    ExtDataItem item = Item(kind);
    item.Value.index = static_cast<std::int16_t>(index);
    return item;
}
// The length leaves out the terminator: "abc" has length 3 in a block of 4 bytes.
inline ExtDataItem String(const char* text) {
    ExtDataItem item = Item(0);
    item.Value.string.length = static_cast<std::int32_t>(std::strlen(text));
    item.Value.string.text = HeapText(text);
    return item;
}
inline ExtDataItem Short(int value) {
    ExtDataItem item = Item(70);
    item.Value.int16 = static_cast<std::int16_t>(value);
    return item;
}

// An item as text, for comparing whole lists.
inline std::string Describe(const ExtDataItem& item) {
    // Kind decides which field of the value is read; the others mean nothing for that item.
    const ExtDataValue& v = item.Value;
    std::string kind = std::to_string(item.Kind) + ":";
    switch (item.Kind) {
        // Takes the text by its length, so a wrong stored length shows up in the comparison.
        case 0: return kind + std::string(v.string.text, static_cast<std::size_t>(v.string.length));
        case 1:
        case 3: return kind + std::to_string(v.index);
        case 2: return kind + std::to_string(v.control);
        case 4: return kind + std::string(reinterpret_cast<const char*>(v.chunk.bytes),
                                          static_cast<std::size_t>(v.chunk.length));
        case 5: return kind + std::to_string(v.handle[0]) + "." + std::to_string(v.handle[7]);
        // The middle coordinate is left out, so a difference there goes unseen.
        case 10: return kind + std::to_string(v.point[0]) + "," + std::to_string(v.point[2]);
        case 40: return kind + std::to_string(v.real);
        case 70: return kind + std::to_string(v.int16);
        case 71: return kind + std::to_string(v.int32);
        // Kinds without a case, the empty one among them, still give a string, and a stray item
        // shows up in a comparison.
        default: return kind + "?";
    }
}

inline std::vector<std::string> ReadAll(ExtDataList* list) {
    std::vector<std::string> out;
    ExtDataItem item{};
    // Starts over at the first item, so the list may be read repeatedly. An empty list answers 0
    // here and gives an empty result.
    if (!ExtDataReadNext(list, &item)) return out;
    while (ExtDataReadItem(list, &item)) {
        out.push_back(Describe(item));
        // Each read hands out its own copy of any text, which has to be freed before the item is
        // used again.
        ExtDataItemClear(&item);
    }
    return out;
}

// SetUp saves the process-wide hooks before installing its own, and TearDown puts them back, so
// tests do not see each other's hooks.
class ExtDataListWorld : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        rootBefore_ = DbObjectRootGetHooks();
        readerBefore_ = ObjectReaderGetHooks();
        // The setter returns the hook it replaces, so one call both saves the old one and takes it
        // out before the installs below.
        contentBefore_ = DbObjectSetExtDataContentHook(nullptr);
        ExtDataHooksInstall();
        ExtDataListHooksInstall();
        own_ = ExtDataAppIdByName(kProgramAppIdName, first_);
        ASSERT_NE(kNullObjectId, own_);
        viewport_ = Add<ApiAppIdRecord>(kRecordKindAppId, kExtDataViewportAppName);
        other_ = Add<ApiAppIdRecord>(kRecordKindAppId, "OTHER");
        walls_ = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
        // The list items store these table indexes, not object ids, so they are looked up once the
        // records have been added.
        ownIndex_ = IndexFromObjectId(own_, kLegacyKindAppId);
        viewportIndex_ = IndexFromObjectId(viewport_, kLegacyKindAppId);
        otherIndex_ = IndexFromObjectId(other_, kLegacyKindAppId);
        wallsIndex_ = IndexFromObjectId(walls_, kLegacyKindLayer);
        ASSERT_GE(ownIndex_, 0);
        ASSERT_GT(wallsIndex_, 0);
    }
    void TearDown() override {
        // Lists go first, while the drawing and the hooks they were made with are still there. A
        // list the test already released is accepted.
        ObjectPairRelease(&list_);
        ObjectPairRelease(&other_list_);
        ExtDataStreamHooksSet(nullptr, nullptr);
        DbObjectRootSetHooks(rootBefore_);
        ObjectReaderSetHooks(readerBefore_);
        DbObjectSetExtDataContentHook(contentBefore_);
        ExtDataFilingHooksSet(nullptr, nullptr);
        LegacyTableWorld::TearDown();
    }

    // A fresh list holding the items (each consumed).
    void Build(ExtDataList* list, std::vector<ExtDataItem> items) {
        ExtDataItem scratch{};
        ExtDataListInit(list);
        // ExtDataListRewind follows Init to make the list ready for appending, and it needs an
        // item to work on.
        ExtDataListRewind(list, &scratch);
        // By reference, because appending empties the item it is given. The vector is this call's
        // own copy, but its text pointers are the caller's, so an item with text can be passed
        // just once.
        for (ExtDataItem& item : items) {
            EXPECT_EQ(0, ExtDataAppend(list, &item));
            EXPECT_EQ(kExtDataItemEmpty, item.Kind);
        }
    }
    // The layer WALLS given one application name and n - 1 shorts as its extended data.
    void GiveWallsItems(int n) {
        // Sized up front and not grown later, because the nodes point at one another inside the
        // vector.
        std::vector<TypedValueNode> nodes(static_cast<std::size_t>(n));
        // A writable copy, as the node takes its text as a plain char pointer. The name and its
        // terminator must fit in 16 bytes.
        char name[16];
        std::strcpy(name, kProgramAppIdName);
        for (int i = 0; i < n; ++i) {
            nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
            // The data must open with an application name. For n = 3 the chain is name, 1, 2; n
            // has to be at least 1.
            nodes[i].item.code = i == 0 ? kXdApplication : kXdInt16;
            if (i == 0) nodes[i].item.value.text = name;
            else nodes[i].item.value.int16 = static_cast<std::int16_t>(i);
        }
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls_, kOpenForWrite, 0));
        // The nodes and the name live on until this function returns, and tests read the data
        // after that, so the entity keeps its own copy.
        EXPECT_EQ(kStatusOk, DbObjectSetExtDataItems(ApiImplOfForWrite(object), nodes.data()));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }

    DbObjectRootHooks rootBefore_{};
    ObjectReaderHooks readerBefore_{};
    ExtDataHasContentHook contentBefore_ = nullptr;
    ObjectId own_ = kNullObjectId, viewport_ = kNullObjectId, other_ = kNullObjectId, walls_ = kNullObjectId;
    int ownIndex_ = 0, viewportIndex_ = 0, otherIndex_ = 0, wallsIndex_ = 0;
    // Both are released by TearDown, so a test may leave them filled.
    ExtDataList list_{};
    ExtDataList other_list_{};
};

}  // namespace ext_data_list_world
}  // namespace drafter
