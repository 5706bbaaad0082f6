// The picture block of a dimension entity.
//
// A dimension entity (type code 23) owns an anonymous block ("*D", the table numbers it) that holds its
// picture: lines, arrows, text and definition-point markers drawn from its definition points and its
// dimension variables (its style with its overrides). DimPictureRebuild works on the dimension in the
// current-entity record:
//
//     record = a dimension                  // EntityLoadById, or a new one the command filled
//     DimPictureRebuild();                  // the block redefined (owned) or made anew (BlockIndex -1)
//     CurrentObjectCommit();                // the record's block index written into the entity
//
// It leaves CurrentDimVars and the record as it found them, apart from the picture block index, the owned
// block flag (0x20), the reset placement (first point, rotation, scale triple), the text point and
// definition points 15 and 10. While DimPicture().preview is set the pieces are drawn as a preview: no
// block, no undo records, the block index unchanged.
//
// A block that cannot be made (the block table is full, an append refused) leaves the dimension without a
// picture (block index -1, the owned flag clear) and prints message (121, 20); no half block stays in the
// drawing (its record is erased).
//
// The program installs the rebuild at start-up (DimPictureServicesInstall): as the dimension services'
// picture rebuild and child-style and scale services, as the append step's regenerate and style hooks,
// as the angular picture's pieces and as the linear layout's helpers.
#pragma once

#include <cstdint>

namespace drafter {

class ApiObject;

// The anonymous-dimension-block name, the block entry's flags and the default scale triple.
inline constexpr const char* kDimPictureBlockName = "*D";
constexpr std::uint8_t kDimPictureBlockFlags = 0x41;
constexpr double kDimDefaultScale = 1.0;
// The report of a picture that could not be made: message (121, 20).
constexpr int kDimPictureFailedItem = 20;
inline constexpr const char* kDimPictureFailedText = "The dimension's picture could not be made.\n";

// Rebuilds the picture of the dimension in the current-entity record → 0, 1 when the picture could not
// be made, -1 when the record holds no dimension.
int DimPictureRebuild();
inline int DimensionPictureBuild() {
    return DimPictureRebuild();
}
// Draws the picture of the sub-type (0 to 15) from the working dimension record: the builder of the
// angular, diameter, radius and ordinate kinds, the linear one for every other.
void DimPictureOfSubtype(std::int16_t subtype);
// The definition-point routine: a point marker on the layer of definition points, into the block.
void DimDefinitionPointMark(const double point[3]);
// The points marked for a sub-type, in their order → their count (at most 5).
int DimMarkedPointsOf(std::int16_t subtype, const double** out);

// The rebuild of a dimension object (the entity class's re-evaluation): the object read into the record,
// rebuilt, its picture block and placement written back → 0, or nonzero when nothing was rebuilt.
int DimPictureRebuildObject(ApiObject* dimension);

// Installs the services and hooks named at the head of this file.
void DimPictureServicesInstall();

}  // namespace drafter
