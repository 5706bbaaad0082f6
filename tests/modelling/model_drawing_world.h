// A drawing world with the modelling classes: the kernel hooks, the ellipse, spline and solid makers and
// the drawing-file load hooks installed, and all of it taken down again after the test (the casters and
// makers emptied, the kernel hooks removed). MakersExtra installs a test's own makers before the load hooks.
#pragma once

#include <gtest/gtest.h>

#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "drawingfile/drawing_load.h"
#include "modelling/entities/model_entity.h"
#include "modelling/model_classes.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {

class ModelDrawingWorld : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ModellingHooksInstall();
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        ModelEntityMakersInstall();
        MakersExtra();
        DrawingLoadHooksInstall();
    }
    void TearDown() override {
        DropDrawings();
        DrawingLoadHooksRemove();
        ModelEntityCasterInstall(BodyClass35Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass36Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass38Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass37Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass39Desc(), nullptr);
        ObjectFactoryMakerInstall(ApiClass::kBody, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kRegion, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kSolid, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kEllipse, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kSpline, nullptr);
        StopDrawingWorld();
        BodyClassesRegisterHookSet(nullptr);
        ObjectModelKernelHooksSet(nullptr, nullptr);
    }
    virtual void MakersExtra() {}
};

}  // namespace drafter
