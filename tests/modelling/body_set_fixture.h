// A body set of one body in kernel text or binary form, and the fixture that reads such a set and requires
// that a body read writes again in the same form and reads back to the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/small_array.h"
#include "modelling/kernel/body_transfer.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {

// A body set of one body with no attributes; text 1 for the kernel's text form, 0 for its binary form.
inline std::string BodySetOfOne(int text, const std::string& kernelData) {
    return std::string("DRAFTER-BODIES 1 ") + (text ? "T" : "B") + " 1\n" + std::to_string(kernelData.size()) +
           "\n" + kernelData + "\n0\n";
}

class BodySetTest : public KernelSessionTest {
protected:
    // Reads the set (nothing kept on a refusal); a body read is written again in the given form, and that
    // must read back to the same bytes. Answers the read's status.
    int ReadBackIn(int text, const std::string& set) {
        PtrArray out;
        const int status = KernelBodiesFromBytes(set.data(), set.size(), &out);
        if (status != kModelOk) {
            EXPECT_EQ(0, PtrArrayCount(&out));
            return status;
        }
        EXPECT_EQ(1, PtrArrayCount(&out));
        std::string again, third;
        EXPECT_EQ(kModelOk, KernelBodiesToBytes(&out, text, &again));
        PtrArray back;
        EXPECT_EQ(kModelOk, KernelBodiesFromBytes(again.data(), again.size(), &back));
        EXPECT_EQ(kModelOk, KernelBodiesToBytes(&back, text, &third));
        EXPECT_EQ(again, third);
        for (PtrArray* list : {&out, &back})
            for (int i = 0; i < PtrArrayCount(list); ++i) Keep(static_cast<KernelBody*>(list->items[i]));
        return status;
    }
};

}  // namespace drafter
