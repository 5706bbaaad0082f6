// The drawing the multiline tests share: the entity drawing with the segment services, multiline styles
// added by their element offsets, and multilines made outside the drawing on its layer and linetype. Each
// test file's fixture derives from MultilineDrawing and adds its own styles and ways of building a chain.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "entities/geometry_helpers.h"
#include "entities/multiline.h"
#include "foundation/object_id.h"
#include "foundation/status.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace multiline_fixture {

class MultilineDrawing : public entity_drawing_fixture::EntityDrawing {
protected:
    // The object model with the entity makers and the segment services, a current drawing with layer 0
    // and the continuous linetype.
    void StartMultilineDrawing() {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        SegmentServicesInstall();
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
    }
    // The style cache released, the made multilines deleted, the drawing closed and the makers of the
    // curve classes (and of the further classes named) removed before the object model stops.
    void StopMultilineDrawing(std::initializer_list<ApiClass> furtherMakers = {}) {
        MlineStyleCacheRelease();
        for (ApiObject* object : made_) delete object;
        CloseDrawing();
        EntitySegmentServicesSet(nullptr, nullptr);
        for (ApiClass cls : {ApiClass::kLine, ApiClass::kCircle, ApiClass::kArc, ApiClass::kMultiline}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        for (ApiClass cls : furtherMakers) ObjectFactoryMakerInstall(cls, nullptr);
        StopObjectModel();
    }
    // A multiline style in the drawing with one element at each offset; its id.
    ObjectId AddStyle(const char* name, const std::vector<double>& offsets) {
        auto* style = new ApiMlineStyle();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, style));
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
        impl->Reset();
        impl->SetName(name);
        for (double offset : offsets) impl->AddElement(nullptr, offset, 1, 0);
        EXPECT_EQ(kStatusOk, ObjectClose(style));
        return id;
    }
    // A write-open multiline outside the drawing on layer 0 with the continuous linetype and the style,
    // deleted at the end of the test.
    EntityMultilineImpl* NewMultiline(ObjectId style, ApiMultiline** outPublic = nullptr) {
        auto* mline = new ApiMultiline();
        made_.push_back(mline);
        auto* impl = static_cast<EntityMultilineImpl*>(ObjectImpl(mline));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        EXPECT_EQ(kStatusOk, impl->MlineSetStyle(style));
        if (outPublic) *outPublic = mline;
        return impl;
    }

    std::vector<ApiObject*> made_;
};

}  // namespace multiline_fixture
}  // namespace drafter
