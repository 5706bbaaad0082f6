// The captured-primitive visibility pass.
//
// While a capture is active, the output of entity drawing is intercepted: attribute changes reach
// CaptureAttrHook and CaptureEndHook, drawn faces and lines reach CapturePolygonHook as polygons in display
// coordinates with the surface that gives their depth. One of three back ends, fixed at the start, takes
// them: the export file (CaptureExportSwitch set) for a raster renderer, the grid visibility engine
// (kVisibilityGrid in VisibilityOptions, capture_grid.h), or the scanline back end (capture_scan.h).
//
//     CaptureControl(1, attr, end, vector, nullptr);   // start: saves the output in force
//     ... CaptureAttrHook / CapturePolygonHook / CaptureEndHook while drawing ...
//     CaptureReplay(1);                                  // grid: the visible and hidden pieces re-emitted
//     CaptureAbort();                                    // stop
//
// The module also keeps the registry of named support files and converts between the active display chain
// and viewport sets.
#pragma once

#include <cstdint>

#include "display/capture/capture_grid.h"
#include "display/draw_state.h"

namespace drafter {

struct PagedFile;
struct ViewportSetNode;

// ---- Capture state ---------------------------------------------------------------------------------------------

constexpr int kCaptureIdle = 0;
constexpr int kCaptureActive = 1;
constexpr int kCaptureStopRequest = 2;

enum class CaptureBackEnd { kExport, kGrid, kScanline };

// The attribute callback the capture saves (the display's attribute callbacks answer nothing; the capture
// keeps its own signature with a status for its interceptors).
using CaptureAttrFn = OutputAttrFn;

// Set by the capture command: the export back end.
extern int CaptureExportSwitch;

// The surface of a captured face: its plane {A, B, C, D} in display coordinates (A x + B y + C z + D = 0)
// and its colour.
struct CaptureSurface {
    double plane[4];
    int colour;
};

// An input vertex of the polygon interceptor.
struct CaptureInputVertex {
    std::int32_t flags;  // kCaptureEdgeNotDrawn: the edge from this vertex to the next is not drawn
    double x, y;         // display coordinates
    std::int32_t position;
};

struct CaptureState {
    int state;
    CaptureBackEnd backEnd;
    OutputAttrFn attr;
    OutputEndFn end;
    OutputVectorFn vector;
    void* report;
    // The capture window (display coordinates: xMin, xMax, yMin, yMax), origin and scales.
    double window[4];
    double originX, originY;
    double scaleX, scaleY;
    // Export: the file, the current colour (-1 while the layer is off), polygons written, depth range.
    PagedFile* exportFile;
    int currentColour;
    std::int32_t polygonCount;
    double depthMin, depthMax;
};
extern CaptureState Capture;

// Module constants: the capture window's margin factor (of its width and height on each side), the
// tolerance of the window test (display units), the clipping tolerance factor (of the larger capture-unit
// size) and the start values of the export depth range.
constexpr double kCaptureWindowMargin = 0.0;
constexpr double kCaptureWindowTolerance = 0.0;
constexpr double kCaptureClipFactor = 0.5;
constexpr double kCaptureDepthMinStart = 1.0e300;
constexpr double kCaptureDepthMaxStart = -1.0e300;

int CaptureControl(int mode, OutputAttrFn attr, OutputEndFn end, OutputVectorFn vector, void* report);
int CaptureAbort();
void CaptureViewSet(double originX, double originY, double scaleX, double scaleY, double xMin, double yMin,
                    double xMax, double yMax);
int CaptureAttrHook(int kind, int layer, int colour, std::int32_t value);
// CaptureAttrHook as an attribute callback.
void CaptureAttrOutput(int kind, int layer, int colour, ObjectId reference);
int CaptureEndHook(int kind);
// surface null: a polygon without surface.
int CapturePolygonHook(const CaptureSurface* surface, int count, CaptureInputVertex* vertices);
int CapturePolygonPrepare(const CaptureSurface* surface, int count, CaptureInputVertex* vertices);
int CaptureReplay(int restart);

// The orientation test: 1 counter-clockwise or zero area, 0 clockwise, -1 undetermined (a point not finite).
int CapturePolygonOrientation(int count, const CaptureInputVertex* vertices);

// The capture command: draws through draw (with the interceptors installed) into a capture of the current
// viewport, then replays it (or ends the export file, which is handed to render when given and closed).
// 0, or 1 when the start, replay or stop failed.
int CaptureCommandRun(void (*draw)(void* context), void* context, void (*render)(PagedFile* exportFile));

// ---- Grid back end: attribute records ------------------------------------------------------------------------

// The grid attribute step (the grid path of CaptureAttrHook).
int CaptureGridAttribute(int kind, int layer, int colour, std::int32_t value);
void CaptureRecordFlush();
int CaptureRecordSeal(std::int32_t offset);
// The current record offset and the chain head.
std::int32_t CaptureRecordCurrent();
std::int32_t CaptureRecordHead();
// The alternate layer of a layer (-1: none): the layer of the bound drawing named by kCaptureAlternatePrefix
// and the layer's name. A hook can stand in for it (a null hook restores the lookup by name).
constexpr const char* kCaptureAlternatePrefix = "DF";
using CaptureAlternateLayerFn = int (*)(int layer);
CaptureAlternateLayerFn CaptureAlternateLayerSet(CaptureAlternateLayerFn fn);
int CaptureAlternateLayer(int layer);

// Enters a polygon (stored at offset) into the grid: edge cells with the edge's index, cells inside with
// -1; crossings with edges already in a cell become split points → 0, or -1 on a store error.
int CapturePolygonRasterise(CapturePolygon* polygon, std::int32_t offset, void* report);
// Makes the polygon in the polygon buffer the newest pending polygon of the current record, stores it at
// offset and, unless it has no surface, rasterises it → 0, or 1 on a store error.
int CapturePolygonLink(std::int32_t offset, void* report);
// Replays the pending polygons of a record (newest first) / the edges of one polygon; replay and record
// are the replay's own state and attribute record → the first nonzero result of an edge walk.
int CapturePolygonsResolve(void* replay, const void* record);
int CapturePolygonEdges(const CapturePolygon& polygon, void* replay, const void* record);
// Classifies a point (capture units) against the grid: 0 visible, the number of polygons in front of it
// (counting mode) or 1 (test mode) when hidden, -1 on a store error.
int CapturePointHidden(double x, double y, const double plane[3]);
// Walks one edge of a polygon of the record (record: the replay's attribute record) → 1 after a user break,
// -1 on a store error, else 0.
int CaptureVectorSplit(const CapturePolygon& polygon, int vertex, int nextVertex, int* state, void* replay,
                       const void* record);

// ---- Progress, support files, chain sets ----------------------------------------------------------------------

void RenderProgress(int step);
// The two-character prefix of registered support-file names.
constexpr const char* kSupportFilePrefix = "DF";
int SupportFileRegister(const char* name, const char* setting, const char* defaultName, std::int32_t value);
int SupportFileLoadByName(const char* name);
// The support-file loader (until it lands it answers 1).
using SupportFileLoadFn = int (*)(const char* setting, const char* defaultName, std::int32_t value);
SupportFileLoadFn SupportFileLoadSet(SupportFileLoadFn fn);
int SupportFileCount();
void SupportFileRegistryClear();

ViewportSetNode* ViewportSetOfChain();
void ViewportChainFromSet(ViewportSetNode* set);

}  // namespace drafter
