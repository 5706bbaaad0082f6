// Viewport records and the current viewport.
//
// Every view window of the drawing has one Viewport: the view it shows, the mapping of that view to
// drawing-window coordinates and screen pixels, its snap and grid settings and the state of its display
// list. Display code never passes a viewport as an argument: it works on CurrentViewport, and code that
// visits several viewports makes each one current in turn and restores the previous one. The usual walk:
//
//     Viewport* saved = CurrentViewport;
//     CurrentViewport = ViewportListHead;
//     while (ViewportEnsureCurrent()) {
//         ... work on CurrentViewport ...
//         CurrentViewport = CurrentViewport->next;
//     }
//     CurrentViewport = saved;  // without this the walk leaves the list head current
//
// Records are chained in the viewport list (next, front to back), the regeneration list (regenNext) and
// the active display chain (chainNext, viewport_chain.h). OverallPaperView is one static record, the
// overall view of the paper layout. A viewport's entity word file is the access file of the entity access
// data (database/entity/entity_access_data.h); ViewportListInstall hands the list to it.
//
// One copy of the view values: the values the geometry library reads (view matrix and inverse, direction,
// lens, height, aspect, window, clipping and the perspective values) live in the embedded ViewportGeometry,
// reached by the accessors below under the record's own names. viewMode (1 perspective, 2 front clipping,
// 4 back clipping, 0x10 front clip at the eye) is copied into its flags by ViewportViewModeSync.
//
// 64-bit: the links and savedChainNext are pointers in memory; nothing here leaves the process as an
// address (the stored view record is written field by field).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/entity/entity_access.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

struct PagedFile;
struct LegacyTableEntry;

// ---- Constants
// ---------------------------------------------------------------------------------------------

// Levels of the chain stack (viewport_chain.h).
constexpr int kChainLevels = 50;
// The most viewports a configuration may restore.
constexpr int kMaxViewports = 64;
// Bytes of the display-list window and of the list-start record.
constexpr int kDisplayListWindowSize = 1024;
constexpr int kDisplayListStartSize = 48;

// viewMode bits.
constexpr std::int16_t kViewModePerspective = 0x01;
constexpr std::int16_t kViewModeFrontClip = 0x02;
constexpr std::int16_t kViewModeBackClip = 0x04;
constexpr std::int16_t kViewModeFrontAtEye = 0x10;
// viewKind values of this subsystem.
constexpr std::int16_t kViewKindPlan = 0;
constexpr std::int16_t kViewKindRotated = 1;

// Defaults (choices of this program; not stored anywhere).
constexpr double kViewportGridStateInitial = 0.0;
constexpr double kPaperViewDefaultHeight = 9.0;
constexpr double kPaperViewDefaultLens = 50.0;
constexpr double kPaperViewDefaultSnap = 0.5;
constexpr std::int16_t kPaperViewCurveResolution = 100;

// The display-list file status codes of DisplayListWriteAt and DisplayListReadAt.
constexpr int kDisplayListSeekWriteFailed = 6;
constexpr int kDisplayListWriteFailed = 7;
constexpr int kDisplayListSeekReadFailed = 8;
constexpr int kDisplayListReadFailed = 9;

// PaperViewInitDefaults' answer.
constexpr int kPaperViewInitDone = 4419;
// Message of a configuration with too many viewports.
constexpr int kViewportMessageGroup = 363;
constexpr int kViewportTooManyItem = 1;

// ---- The record -------------------------------------------------------------------------------------------

// The display-list state of a viewport (display/display_list.h writes and reads it). Positions in the
// window are byte offsets from its start.
struct ViewportDisplayList {
    PagedFile* listStream;  // the display-list file, none until first needed
    std::uint8_t window[kDisplayListWindowSize];
    std::int32_t writePos;
    std::int16_t polygonMode;    // 0 none, 1 polygon with centroid, 2 collecting vertices
    std::int16_t recordedLayer;  // last written to the list; -1 none
    std::int16_t recordedColour;
    std::int16_t currentLayer;  // of the items being written or read
    std::int16_t currentColour;
    EntityAccessRecord listStart;  // its list position word (companionWord) starts DisplayListRewind
    std::uint32_t listEnd;         // where the next chunk goes
    std::int32_t readPos;
    std::int32_t refillLimit;
    std::int32_t dataEnd;
    std::uint32_t readFilePos;  // file offset of the next refill
    std::uint32_t bytesLeft;    // bytes of the list still in the file after readFilePos
    std::int16_t entityEmpty;
    std::int16_t shortRefill;
    std::int32_t refillNext;  // bytes the next refill after the short one reads; 0: the whole window
    std::int32_t counters[2];
    std::int32_t markerReference;
    std::int32_t subEntityMarker;
    std::uint32_t chunkStart;
    // The append pass: its flag, colour and layer (-1: none open), the committed position, the list end
    // saved when the pass began, and whether it has unflushed items.
    std::uint8_t appendFlag;
    std::uint8_t appendColour;
    std::int16_t appendLayer;
    std::uint32_t appendCommitted;
    std::uint32_t savedEnd;
    std::int16_t appendOpen;
    std::int16_t polygonCount;
    std::int16_t polygonFillMode;
    std::int32_t polygonVertices[11][2];
    std::int16_t regenRequired;  // the list was discarded after a file error
};

struct Viewport {
    double limitWindow[4];   // xMin, xMax, yMin, yMax
    double marginWindow[4];  // limitWindow widened by the margin
    std::int32_t pixelExtentX, pixelExtentY;
    std::int32_t windowPixelX0, windowPixelX1, windowPixelY0, windowPixelY1;
    std::uint32_t screenWidth, screenHeight;
    double virtualScaleX, virtualScaleY;
    std::int16_t pixelScaleFrozen;
    std::int16_t virtualScreenOn;
    std::int16_t viewKind;          // 0 plan, 1 rotated or perspective
    std::int16_t listRecordingOff;  // chain-stack level at which recording was suspended
    std::int16_t number;            // unique; 1 for the first viewport
    double cornerX0, cornerY0, cornerX1, cornerY1;
    Viewport* next;
    Viewport* regenNext;
    Viewport* chainNext;
    Viewport* savedChainNext[kChainLevels];
    ViewportDisplayList displayList;
    PagedFile* wordFile;  // the entity word file (the access file), none until created
    std::int32_t pixelX0, pixelY0, pixelX1, pixelY1;
    double viewCentreX, viewCentreY;  // with viewHeight(): the requested view
    double virtualHeight, virtualCentreX, virtualCentreY, virtualAspect;
    double displayHeight, displayCentreX, displayCentreY;
    std::int32_t virtualScreenWidth, virtualScreenHeight;
    double pixelScaleMin;
    double virtualPixelsX, virtualPixelsY;
    double unitsPerVirtualPixelX, unitsPerVirtualPixelY;
    double unitsPerPixelX, unitsPerPixelY;
    double screenPerVirtualX, screenPerVirtualY;
    Point3 viewTarget;
    std::int16_t viewMode;  // kViewMode...
    double twistAngle;
    double matrixScale;
    std::int32_t viewMatrixChanged;
    double planeA, planeB, planeC, planeD;  // the construction plane in eye coordinates
    std::int16_t fastZoom;
    std::int16_t curveResolution;
    double plotValue;
    std::int32_t crossAxis1[2];
    std::int32_t crossAxis2[2];
    std::int16_t axisFlipX, axisFlipY;
    Viewport* self;
    std::int16_t markerSetting;  // the entry's flags word (bits 0-1: the marker command's)
    std::int16_t markerState;
    std::int16_t historyCount, historyNext;
    std::int16_t snapOn, gridOn, snapStyle, isoPlane;
    double snapAngle, snapBaseX, snapBaseY, snapSpacingX, snapSpacingY, gridSpacingX, gridSpacingY;
    double gridState;
    double gridStepX, gridStepY;
    std::int16_t gridShown;
    std::int16_t windowValue;
    std::int16_t flushMarker;
    std::int16_t windowObscured;
    std::int32_t hookValue;
    std::int16_t thinThickness;
    std::int16_t layerBitsLength;
    std::uint8_t* layerBits;  // one bit per layer index: set = frozen here
    std::int16_t drawingCommandWord;
    std::int16_t viewChanged;
    std::int16_t viewShareId;
    ViewportGeometry geometry;
    // The layer filter's skip mark (display/regen.h: RegenSkipMark).
    std::int16_t skipMark;
    // The view-history ring's store (display/undo_display.h), none until the first view is pushed.
    PagedFile* historyFile;

    // The view values kept in geometry, under the record's names.
    double& viewHeight() { return geometry.viewSize; }
    Vector3& viewDirection() { return geometry.viewDirection; }
    double& lensLength() { return geometry.lensLength; }
    double& frontClip() { return geometry.frontClip; }
    double& backClip() { return geometry.backClip; }
    double& aspectRatio() { return geometry.aspect; }
    Transform34& viewMatrix() { return geometry.viewTransform; }
    Transform34& inverseViewMatrix() { return geometry.viewTransformInverse; }
    double& eyeDistance() { return geometry.eyeDistance; }
    double& windowXMin() { return geometry.windowMin.x; }
    double& windowXMax() { return geometry.windowMax.x; }
    double& windowYMin() { return geometry.windowMin.y; }
    double& windowYMax() { return geometry.windowMax.y; }
};

// ---- Global viewport state
// ---------------------------------------------------------------------------------

extern Viewport* CurrentViewport;
extern Viewport* ViewportListHead;    // linked through next, front to back
extern Viewport* ActiveChainHead;     // linked through chainNext
extern Viewport* SecondaryChainHead;  // cleared whenever the active chain is rebuilt
extern Viewport OverallPaperView;
extern std::int16_t TiledLayout;  // non-zero while tiled viewports are shown
// Set while a session runs without a display (a plot or export run): a drawing then gets no viewports of
// its own, and the regeneration and redraw drivers draw nothing. Both hosts leave it clear: the console
// host has a screen of its own (devices/console_screen.h).
extern std::int16_t DisplayOffFlag;
// 0 while paper space is the selected space of the paper layout (the command layer's space selection sets
// it; the input's active-space answer reads it), else 1.
extern std::int16_t ModelTileWord;
extern std::int16_t MultipleViewports;  // 1 while more than one viewport exists; changes recorded for undo

// ---- Walks, creation and deletion ----------------------------------------------------------------------

// 1 when CurrentViewport is set; otherwise seats it at ViewportListHead and answers 0.
int ViewportEnsureCurrent();
// Initialises the current viewport as the first viewport of a drawing.
void ViewportInitRecord();
// A copy of the current viewport appended to the list and the active chain; it does not become current.
Viewport* ViewportCreate();
// Removes the current viewport → its former next.
Viewport* ViewportDelete();
// Removes every viewport except OverallPaperView; the list head becomes current.
void ViewportsDeleteAll();
// Frees the current viewport's layer bits.
void ViewportFreeData();
// Drops the current viewport's view history (its store and the ring's count and next slot).
void ViewportHistoryRelease();
// The smallest number 2, 3, ... no viewport has.
std::int16_t ViewportNextNumber();
// A new number and full-screen tiled defaults for the current viewport.
void ViewportInitDefaults();

// ---- Look-ups -------------------------------------------------------------------------------------------

Viewport* ViewportByNumber(int number);
// The first viewport in list order whose pixel rectangle holds (x, y), edges included; OverallPaperView
// is skipped in the paper layout.
Viewport* ViewportAtPixel(int x, int y);

// ---- Layer bits -----------------------------------------------------------------------------------------

// Bit n of the viewport's layer bits (0 beyond the array).
int ViewportBitTest(const Viewport* viewport, int n);
// ceil(layer count / 8) zeroed bytes for the current viewport → the array, or null.
std::uint8_t* ViewportLayerBitsAlloc();
// Sets bit n in the current viewport, growing the array with zeroed bytes → 0, or -1 (nothing changed).
int ViewportLayerBitSet(int n);

// ---- The display-list file --------------------------------------------------------------------------------

// Makes sure the current viewport has a display-list file.
void ViewportStateRequire();
void ViewportListFileDiscard();
// length bytes at base + offset of the current viewport's display-list file → 0, or 6 / 7 (write), 8 / 9
// (read) for a failed seek / transfer.
int DisplayListWriteAt(long base, long offset, const void* data, std::size_t length);
int DisplayListReadAt(long base, long offset, void* data, std::size_t length);

// ---- Stored view and settings ---------------------------------------------------------------------------

// The stored view record (little-endian; written into the undo log and the view-history ring: never change).
constexpr std::size_t kStoredViewSize = 120;
void ViewportSaveView(std::uint8_t record[kStoredViewSize]);
// Where the stored view record keeps its fields (doubles; the two words are 16-bit).
constexpr int kStoredViewHeightAt = 0;
constexpr int kStoredViewCentreAt = 8;      // x, then y
constexpr int kStoredViewDirectionAt = 24;  // x, y, z
constexpr int kStoredViewKindAt = 48;       // word
constexpr int kStoredViewTargetAt = 56;     // x, y, z
constexpr int kStoredViewLensAt = 80;
constexpr int kStoredViewTwistAt = 88;
constexpr int kStoredViewFlagsAt = 96;  // word
constexpr int kStoredViewFrontClipAt = 104;
constexpr int kStoredViewBackClipAt = 112;
// A double or a word of the stored view record at a field's offset.
double StoredViewReal(const std::uint8_t* record, int offset);
std::int16_t StoredViewWord(const std::uint8_t* record, int offset);
// The global legacy viewport-table entry the settings copies use.
LegacyTableEntry* LegacyViewportEntry();
void ViewportToSettings();
void ViewportFromSettings();
// Copies viewMode into the geometry's perspective and clip flags.
void ViewportViewModeSync(Viewport* viewport);
// Rebuilds the viewports from the viewport-table entries named name → 1 when any matched.
int ViewportsFromTable(const char* name);
// 1 when the viewport table holds a live record of that name (a configuration ViewportsFromTable can load).
int ViewportTableHasName(const char* name);
void ViewportTableEraseName(const char* name);
// The overall paper view's defaults and the initial variable blocks → 4419.
int PaperViewInitDefaults();

// ---- Queries ----------------------------------------------------------------------------------------------

int ViewportSnapOn();
int ViewportGridShown();
double LayoutViewWidth();
double LayoutViewHeight();
double LayoutUnitsPerPixelX();
double LayoutUnitsPerPixelY();
double LayoutWindowXMin();
double LayoutWindowYMin();
double LayoutWindowXMax();
double LayoutWindowYMax();
int TiledLayoutIsOne();
int TransparentViewAllowed();

// ---- Start-up -------------------------------------------------------------------------------------------

// Hands the list to the entity access data (ViewportListHooksSet) and installs the geometry library's
// viewport seams (view services, eye maps, view-matrix hook). The application's start-up runs it once.
void ViewportListInstall();

}  // namespace drafter
