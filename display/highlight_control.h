// The selection highlight, the marker points and the viewport marker kept in step with the screen.
//
// Commands and object selection ask for display changes through one letter-coded operation:
//
//     HighlightControl('S', &markers, &highlight);   // both sets replaced, the screen changed only where
//     needed HighlightControl('H', nullptr, nullptr);        // the settings applied if
//     (HighlightControl('Q', nullptr, nullptr)) ... // 1: highlighting is on and the highlight set has
//     members
//
// HighlightSet holds the highlighted selection, MarkerSet the entities whose marker points are shown,
// PreviousSet the previous selection; every call opens the four sets first. The marker points themselves
// live in the marker index of the commands (commands/modify/marker_index.h), reached through MarkerIndexServices,
// which that module installs; without it no marker is listed and showing marker points fails.
//
// ViewportMarkerState keeps bit 0 of the current viewport's markerState (the viewport marker drawn).
//
// HighlightControlInstall installs the display services the selection sets call (editing/selection_set.h).
#pragma once

#include <cstdint>

#include "editing/selection_set.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct Viewport;
struct ViewportSetNode;

// ---- State ------------------------------------------------------------------------------------------------

extern SelectionSet HighlightSet;
extern SelectionSet MarkerSet;
extern SelectionSet PreviousSet;
extern SelectionSet SpareSet;
// 1 while HighlightSet's members are drawn highlighted; 1 while MarkerSet's members show their marker points.
extern std::int32_t HighlightApplied;
extern std::int32_t MarkersShown;
// Cleared by the letters "W" and "Z".
extern std::int32_t MarkerSelection;

// ---- The marker index -------------------------------------------------------------------------------------

// A marker record: kind 1 is a marker point of an entity, drawn in the viewports of its viewport set at a
// screen pixel, with the depth of its point.
constexpr std::int32_t kMarkerKindPoint = 1;
struct MarkerRecord {
    std::int32_t kind;
    ObjectId entity;
    std::uint32_t viewports;  // viewport-set token
    std::int32_t x, y;        // screen pixels
    double depth;
};

struct MarkerIndexServices {
    // Adds the entity's marker points in the current space → 1, or 0 on failure.
    int (*pointsInSpace)(ObjectId entity) = nullptr;
    // Unlinks, bucket by bucket, every kind-1 record of the entity (every entity for 0); erase gets each
    // before it is freed. → the index's last result.
    int (*removeEntity)(ObjectId entity, void (*erase)(const MarkerRecord& record)) = nullptr;
    // Erases a marker in the current viewport.
    void (*eraseInCurrent)(const MarkerRecord& record) = nullptr;
    // Shows every listed marker again; drops the markers of one viewport.
    void (*redisplay)() = nullptr;
    void (*dropViewport)(Viewport* viewport) = nullptr;
    // Converts a point to its screen pixel and depth in the current viewport → 1, or 0.
    int (*convertPoint)(const Point3* point, std::int32_t* x, std::int32_t* y, double* depth) = nullptr;
    // Every record in the buckets that the pixel rectangle touches.
    void (*forEachIn)(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      void (*each)(const MarkerRecord& record, void* context), void* context) = nullptr;
    // The marker size settings (0 or less: not set).
    int (*markerSize)() = nullptr;
    int (*markerSizeSecond)() = nullptr;
};
// Installs the services → the previous ones.
MarkerIndexServices MarkerIndexServicesSet(const MarkerIndexServices& services);

// The marker size when neither setting is positive; the smallest horizontal half size taken from the
// aspect, and the one used below it (pixels).
constexpr int kMarkerSizeDefault = 1;
constexpr double kMarkerHalfMinimum = 1.0;
constexpr int kMarkerHalfDefault = 1;

// ---- Operations -------------------------------------------------------------------------------------------

// The letter operations → 1 when highlighting is on and HighlightSet has a member, else 0.
int HighlightControl(char letter, SelectionSet* a, SelectionSet* b);
// The viewport-marker letters on the current viewport: C, I, E, T, U → 0; any other letter is returned.
int ViewportMarkerState(char letter);
// The node of every viewport, in list order (CurrentViewport kept).
ViewportSetNode* ViewportSetAll();
// Removes the marker points of one entity (every entity for 0) from the index and the screen → the index's
// last result.
int MarkersRemove(ObjectId entity);
// The marker nearest to a point among those shown in the current viewport, or null.
const MarkerRecord* MarkerNearest(const Point3* point);
// Shows the marker points of every live member → 1, or 0 at the first failure.
int SetMarkersShow(SelectionSet* set);
// The entity's marker points added to the marker index → 1, or 0 on failure.
int EntityMarkerPointsInSpace(ObjectId entity);

// Installs the selection sets' display services (highlight, redraw, extents, marker points).
void HighlightControlInstall();
// Frees the four sets and clears the words (the drawing is closed).
void HighlightControlReset();

}  // namespace drafter
