// Public region, solid and embedded-frame classes, and the word pair.
#include "database/api/api_model_entities.h"

#include "database/core/object_model.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_API_WRAPPER_DEFINE(ApiRegion, ApiEntity, kRegion, BodyClass37Desc())
DRAFTER_API_WRAPPER_DEFINE(ApiSolid, ApiEntity, kSolid, BodyClass38Desc())
DRAFTER_API_WRAPPER_DEFINE(ApiOleFrame, ApiEntity, kOleFrame, EntityOleFrameImplClassDesc())

int ApiRegionQuery1(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery1(word1);
}
int ApiRegionQuery2(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery2(word1);
}
int ApiRegionQuery3(const ApiRegion* object) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery3();
}
int ApiRegionWideQuery(const ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2,
                       std::uintptr_t word3, std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6,
                       std::uintptr_t word7, std::uintptr_t word8, std::uintptr_t word9,
                       std::uintptr_t word10, std::uintptr_t word11, std::uintptr_t word12,
                       std::uintptr_t word13) {
    return ApiImplRead<RegionImplInterface>(object)->RegionWideQuery(
        word1, word2, word3, word4, word5, word6, word7, word8, word9, word10, word11, word12, word13);
}
int ApiRegionQuery5(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery5(word1);
}
int ApiRegionStatus(const ApiRegion* object) {
    return ApiImplRead<RegionImplInterface>(object)->RegionStatus();
}
int ApiRegionQuery7(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery7(word1);
}
int ApiRegionQuery8(const ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery8(word1, word2);
}
int ApiRegionQuery9(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery9(word1);
}
int ApiRegionChange(ApiRegion* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplWrite<RegionImplInterface>(object)->RegionChange(word1, word2);
}
int ApiRegionQuery11(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery11(word1);
}
int ApiSolidBuild1(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild1(word1, word2, word3, word4, word5, word6);
}
int ApiSolidBuild2(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6, std::uintptr_t word7,
                   std::uintptr_t word8) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild2(word1, word2, word3, word4, word5, word6,
                                                                 word7, word8);
}
int ApiSolidBuild3(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild3(word1, word2);
}
int ApiSolidBuild4(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild4(word1, word2, word3, word4);
}
int ApiSolidBuild5(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild5(word1, word2, word3, word4, word5, word6);
}
int ApiSolidBuild6(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild6(word1, word2, word3, word4, word5);
}
int ApiSolidBuild7(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild7(word1, word2);
}
int ApiSolidBuild8(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBuild8(word1, word2, word3, word4, word5);
}
int ApiSolidQuery1(const ApiSolid* object, std::uintptr_t word1) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery1(word1);
}
int ApiSolidQuery2(const ApiSolid* object) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery2();
}
int ApiSolidQuery3(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery3(word1, word2, word3, word4);
}
int ApiSolidQuery4(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                   std::uintptr_t word4, std::uintptr_t word5, std::uintptr_t word6, std::uintptr_t word7,
                   std::uintptr_t word8) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery4(word1, word2, word3, word4, word5, word6,
                                                                word7, word8);
}
int ApiSolidStatus(const ApiSolid* object) {
    return ApiImplRead<SolidImplInterface>(object)->SolidStatus();
}
int ApiSolidQuery6(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery6(word1, word2);
}
int ApiSolidQuery7(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery7(word1, word2);
}
int ApiSolidChange1(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidChange1(word1, word2);
}
int ApiSolidChange2(ApiSolid* object, std::uintptr_t word1) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidChange2(word1);
}
int ApiSolidChange3(ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidChange3(word1, word2, word3);
}
int ApiSolidQuery8(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery8(word1, word2);
}
int ApiSolidQuery9(const ApiSolid* object, std::uintptr_t word1) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery9(word1);
}
int ApiOleFrameObjectOp1(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp1(word1);
}
int ApiOleFrameObjectOp2(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp2(word1);
}
int ApiOleFrameObjectOp3(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp3(word1);
}
int ApiOleFrameObjectOp4(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp4(word1);
}
int ApiOleFrameObjectOp5(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp5(word1);
}
int ApiOleFrameObjectOp6(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp6(word1);
}
int ApiOleFrameEntityOp1(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameEntityOp1(word1);
}
int ApiOleFrameEntityOp2(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameEntityOp2(word1);
}
int ApiOleFrameEntityOp3(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameEntityOp3(word1);
}
int ApiOleFrameQuery(const ApiOleFrame* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameQuery(word1, word2);
}
int ApiOleFrameChange(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameChange(word1);
}

WordPair WordPairInit(std::uint32_t first, std::uint32_t second) {
    return WordPair{first, second};
}
int WordPairEquals(const WordPair& pair, const WordPair& other) {
    return pair.first == other.first && pair.second == other.second ? 1 : 0;
}
std::uint32_t WordPairFirst(const WordPair& pair) {
    return pair.first;
}
std::uint32_t WordPairSecond(const WordPair& pair) {
    return pair.second;
}

}  // namespace drafter
