// Banded raster rendering of a captured view.
//
// After a capture with the export switch set (capture.h) has written its polygons to the export file,
// BandedPolygonRender renders them into a raster of the current viewport's size, band by band with a
// 16-bit depth buffer, and hands each finished row (row 0 at the bottom) to the raster device installed in
// the services:
//
//     BandedRasterServices services = BandedRasterServicesGet();
//     services.device = &device;            // a RasterDevice (raster_device.h)
//     BandedRasterServicesSet(services);
//     CaptureCommandRun(&Draw, context, [](PagedFile*) { BandedPolygonRender(); });
//
// The export file holds tagged records: 1 an attribute (its colour becomes the fill colour), 2 a polygon
// (|count| points of x and y, 32 bits each, bit 15 of x: the edge from that point is not outlined; a
// positive count is followed by the depth plane a', b', c'), 3 the end. The shaded-edge mode decides the
// look: 0 fill only; 1 and 3 fill, then outline the visible edges in colour 0; 2 fill polygons of more than
// two points in colour 0, then outline them in their colour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class RasterDevice;

// Module constants: the band budget (bytes of pixel and depth rows together), the depth steps of the
// buffer (nearest 0; kRasterDepthEmpty marks a pixel nothing was drawn on), the fill colour before the first
// attribute, and the raster kind handed to the device at its begin and end.
constexpr std::size_t kRasterBandBudget = 4u << 20;
constexpr double kRasterDepthSteps = 65534.0;
constexpr std::uint16_t kRasterDepthEmpty = 0xFFFF;
constexpr std::int32_t kRasterStartColour = 7;
constexpr int kRasterBeginCode = 10;
constexpr int kRasterBeginArgs[3] = {-1, 7, 0};
constexpr int kRasterEndCode = 10;

// The services the renderer takes from above: the shaded-edge mode of the drawing (least form 0, fill
// only), the refresh of the current view (commands/; least form: nothing), and the raster device (none:
// nothing is rendered).
struct BandedRasterServices {
    int (*shadeEdgeMode)() = nullptr;
    void (*viewRefreshCurrentOnly)() = nullptr;
    RasterDevice* device = nullptr;
};
BandedRasterServices BandedRasterServicesSet(const BandedRasterServices& services);
const BandedRasterServices& BandedRasterServicesGet();

// The band allocator's budget in bytes (tests lower it to force bands; 0 restores kRasterBandBudget).
void BandedRasterBudgetSet(std::size_t bytes);

// Rows per band the budget grants for a raster of height rows, with pixel rows of rowBytes and depth
// rows of depthBytes (0 when not even one row fits).
int RasterBandRows(int height, std::size_t rowBytes, std::size_t depthBytes);

// Renders the export file (Capture.exportFile, depth range Capture.depthMin..depthMax) into the current
// viewport's raster.
void BandedPolygonRender();

// What the last render did: passes, polygons skipped by the band test, problems counted.
struct BandedRasterStats {
    int passes;
    int rowsPerBand;
    std::int32_t skipped;
    std::int32_t problems;
};
BandedRasterStats BandedRasterLastStats();

}  // namespace drafter
