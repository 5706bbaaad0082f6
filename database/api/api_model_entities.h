// Public region, solid and embedded-frame classes, and the word pair of the modelling layer.
//
// The region and the solid wrap kernel-backed entities of the modelling bridge, the embedded frame an
// entity that holds an embedded document; all three are made and forward as the other public entity
// classes do (api_entity_classes.h). Operations known only by their shape are named by position and
// pass their words unchanged. The status queries answer non-zero when the kernel did not build the body.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"

namespace drafter {

#define DRAFTER_API_MODEL_ENTITY_CLASS(Cls)                         \
    class Cls : public ApiEntity {                                  \
    public:                                                         \
        Cls();                                                      \
        ~Cls() override;                                            \
        ClassDescriptor* ClassDesc() const override;                \
    };                                                              \
    ClassDescriptor* Cls##ClassDesc();                              \
    template <>                                                     \
    struct ClassTraits<Cls> {                                       \
        static ClassDescriptor* Desc() { return Cls##ClassDesc(); } \
    };

DRAFTER_API_MODEL_ENTITY_CLASS(ApiRegion)
DRAFTER_API_MODEL_ENTITY_CLASS(ApiSolid)
DRAFTER_API_MODEL_ENTITY_CLASS(ApiOleFrame)

#undef DRAFTER_API_MODEL_ENTITY_CLASS

// A new solid (the solid commands construct one, call one constructive operation and delete the solid
// when the status is not 0); null when the modelling implementation is not installed.
inline ApiSolid* ApiSolidCreate() {
    return ApiCreatedOrNull(new ApiSolid());
}
inline ApiSolid* ApiBodyCreate() {
    return ApiCreatedOrNull(new ApiSolid());
}

int ApiRegionQuery1(const ApiRegion* object, std::uintptr_t word1);
int ApiRegionQuery2(const ApiRegion* object, std::uintptr_t word1);
int ApiRegionQuery3(const ApiRegion* object);
int ApiRegionWideQuery(const ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2,
                       std::uintptr_t word3, std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6,
                       std::uintptr_t word7, std::uintptr_t word8, std::uintptr_t word9,
                       std::uintptr_t word10, std::uintptr_t word11, std::uintptr_t word12,
                       std::uintptr_t word13);
int ApiRegionQuery5(const ApiRegion* object, std::uintptr_t word1);
int ApiRegionStatus(const ApiRegion* object);
int ApiRegionQuery7(const ApiRegion* object, std::uintptr_t word1);
int ApiRegionQuery8(const ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiRegionQuery9(const ApiRegion* object, std::uintptr_t word1);
int ApiRegionChange(ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiRegionQuery11(const ApiRegion* object, std::uintptr_t word1);
int ApiSolidBuild1(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6);
int ApiSolidBuild2(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6, std::uintptr_t word7,
                   std::uintptr_t word8);
int ApiSolidBuild3(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidBuild4(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4);
int ApiSolidBuild5(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6);
int ApiSolidBuild6(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5);
int ApiSolidBuild7(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidBuild8(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5);
int ApiSolidQuery1(const ApiSolid* object, std::uintptr_t word1);
int ApiSolidQuery2(const ApiSolid* object);
int ApiSolidQuery3(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4);
int ApiSolidQuery4(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6, std::uintptr_t word7,
                   std::uintptr_t word8);
int ApiSolidStatus(const ApiSolid* object);
int ApiSolidQuery6(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidQuery7(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidChange1(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidChange2(ApiSolid* object, std::uintptr_t word1);
int ApiSolidChange3(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3);
int ApiSolidQuery8(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidQuery9(const ApiSolid* object, std::uintptr_t word1);
int ApiOleFrameObjectOp1(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp2(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp3(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp4(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp5(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp6(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp1(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp2(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp3(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameQuery(const ApiOleFrame* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiOleFrameChange(ApiOleFrame* object, std::uintptr_t word1);

// Two 32-bit words, first and second.
struct WordPair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};
WordPair WordPairInit(std::uint32_t first, std::uint32_t second);
// 1 when both words are equal, else 0.
int WordPairEquals(const WordPair& pair, const WordPair& other);
std::uint32_t WordPairFirst(const WordPair& pair);
std::uint32_t WordPairSecond(const WordPair& pair);

}  // namespace drafter
