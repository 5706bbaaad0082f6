// A fresh kernel session for each test, and the kernel entities the test keeps: deleted when it ends.
#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "modelling/kernel/kernel.h"

namespace drafter {

class KernelSessionTest : public testing::Test {
protected:
    void SetUp() override {
        KernelSessionEnd();
        CsgKernelInstall(nullptr);
        KernelStartup();
    }
    void TearDown() override {
        for (KernelEntity* entity : kept_) KernelDeleteEntity(entity);
        for (KernelBody* body : variables_) KernelDeleteEntity(KernelBodyEntity(body));
        kept_.clear();
        variables_.clear();
        KernelSessionEnd();
    }
    // Keeps a body or a standalone edge (null is ignored); returns it.
    KernelEntity* Keep(KernelEntity* entity) {
        if (entity) kept_.push_back(entity);
        return entity;
    }
    KernelBody* Keep(KernelBody* body) {
        Keep(KernelBodyEntity(body));
        return body;
    }
    // A variable that holds a body which operations replace (the body it holds at the end is deleted);
    // the reference stays valid for the whole test.
    KernelBody*& Variable(KernelBody* body) {
        variables_.push_back(body);
        return variables_.back();
    }

private:
    std::deque<KernelEntity*> kept_;
    std::deque<KernelBody*> variables_;
};

}  // namespace drafter
