// End to end: a drawing with two embedded objects (one placed in the paper layout) saved, reopened, exported
// in the tagged form and imported into another drawing keeps each object's corners, viewport, layout and
// client part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_numbers.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/entity/entity_impl.h"
#include "entities/container_items.h"
#include "entities/geometry_helpers.h"
#include "entities/ole_frame.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace embedded_items_session_test {

// What the probe saw: each item's record (placement and client part), in a fixed order.
std::vector<std::vector<std::uint8_t>> g_records;

int Look(const char*) {
    g_records.clear();
    for (ContainerItem* item : ContainerDocumentGet()->items) {
        if (item->erased) continue;
        std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        if (OleItemSaveToBytes(item, item->entityId, &bytes, &length)) g_records.emplace_back(bytes, bytes + length);
        MemFree(bytes);
    }
    std::sort(g_records.begin(), g_records.end());
    return kCommandDone;
}

// A frame in the current space holding a new item.
void AddFrame(int layoutMode, std::int32_t viewportId, double x, const char* mime, std::vector<std::uint8_t> blob) {
    auto* frame = new ApiOleFrame();
    auto* impl = KindCast<EntityOleFrameImpl>(ObjectImpl(frame));
    ASSERT_NE(nullptr, impl);
    ASSERT_EQ(kStatusOk, EntitySetDatabaseDefaults(impl, nullptr));
    ContainerItem* item = ContainerItemCreate(kNullObjectId, blob.data(), blob.size(), Point3(x, 1, 0), Point3(x + 4, 3, 0));
    item->layoutMode = layoutMode;
    item->viewportId = viewportId;
    item->autoSize = 0;
    item->kind = kOleItemLinked;
    item->mimeType = mime;
    item->className = "Picture";
    item->documentName = "/tmp/picture.png";
    item->itemName = "all";
    item->sizeWidth = 4000;
    item->sizeHeight = 2000;
    item->preview = {0x89, 'P', 'N', 'G'};
    impl->OleFrameSetItem(item);
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, EntityAddToSpaceOrFree(frame, &id));
    OleItemBind(item, id);
}

class EmbeddedItemsSession : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        Probe(kCmdStatus, &Look);
    }
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    int scripts_ = 0;
};

TEST_F(EmbeddedItemsSession, ItemsSurviveSaveReopenExportAndImport) {
    std::vector<std::vector<std::uint8_t>> made;
    const std::string plan = MakeDrawing("plan", [&made] {
        AddFrame(1, 2, 0, "image/png", {1, 2, 3});
        AddFrame(0, 1, 10, "text/plain", std::vector<std::uint8_t>(300, 0x5A));
        Look(nullptr);
        made = g_records;
    });
    ASSERT_EQ(2u, made.size());
    // The program's session end empties the document; the drawing made here had no session.
    ContainerDocumentReset();
    // Reopened: the same records; then exported.
    EXPECT_EQ(0, Session(plan, "STATUS\nEXPORTTAGGED\nplan\n\nQUIT\n"));
    EXPECT_EQ(made, g_records) << Output();
    ASSERT_TRUE(Exists(Path(std::string("plan") + kInterchangeExtension))) << Output();
    // Imported into a new drawing: nothing before, the same records after.
    const std::string copy = Path("copy.dfd");
    EXPECT_EQ(0, Session(copy, "STATUS\nIMPORTTAGGED\nplan\nSTATUS\nQUIT\n"));
    EXPECT_EQ(made, g_records) << Output();
}

}  // namespace embedded_items_session_test
}  // namespace drafter
