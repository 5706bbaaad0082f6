// The property controls of the tool bar without a window system: the layer list, the linetype list and the
// colour button. This module keeps their entries (LayerItem, LinetypeItem), the three state blocks, the idle
// refreshes that follow the drawing's current layer, colour and linetype, the greyed test, the click zones of
// a layer entry and the linetype sample with its segment cache. The Qt controls (layer_controls_qt.h)
// register with the blocks through PropertyControl and draw what these operations compute.
//
//     LayerControlsRefresh(count);     // the idle step, count 0 only: layer, then colour, then linetype
//     ColorControlsRefresh(count);
//     LinetypeControlsRefresh(count);
//     const LayerZone zone = LayerZoneAt(x);   // which part of a layer entry the pointer is over
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/tables/legacy_table.h"

namespace drafter {

// ---- Entries ----------------------------------------------------------------------------------------------

// State words of a layer entry: bit 0 the value the user toggles, bit 1 "does not apply", bit 2 a state
// that restricts the entry, bit 3 "cannot be changed on the current layer".
constexpr std::uint16_t kLayerStateValue = 0x1;
constexpr std::uint16_t kLayerStateNotApplicable = 0x2;
constexpr std::uint16_t kLayerStateRestricts = 0x4;
constexpr std::uint16_t kLayerStateFixedOnCurrent = 0x8;
// State numbers (1-based, as the lists apply them).
constexpr int kLayerStateLocked = 1, kLayerStateThawed = 2, kLayerStateViewportThawed = 3, kLayerStateOn = 4;
// Bits of the layer table's flag byte the entries read.
constexpr std::uint8_t kLayerFlagFrozen = 0x01;
constexpr std::uint8_t kLayerFlagLocked = 0x04;
constexpr std::uint8_t kLayerFlagDependent = 0x10;  // a layer of another drawing: not usable
constexpr std::uint8_t kLayerFlagErased = 0x80;     // the fetch of an erased record sets it

struct LayerItem {
    std::uint16_t states[4] = {0, 1, 9, 1};
    std::uint16_t usable = 1;
    std::string name;
    std::int16_t number = 0;
    std::int32_t colour = 0;  // the absolute value of the table's colour
    // State n (1..4); any other number reads as 0xFFFF.
    std::uint16_t State(int n) const { return n >= 1 && n <= 4 ? states[n - 1] : 0xFFFF; }
};

// The linetype numbers that stand for by layer and by block (the current-linetype word of the drawing).
constexpr int kLinetypeByLayer = 0x7FFF;
constexpr int kLinetypeByBlock = 32766;
struct LinetypeItem {
    std::string text;
    std::int16_t number = 0;
};

// The entry of a layer record: its states from the flag byte, the colour's sign, the layout mode word and
// the layer's bit in the current viewport (1 frozen there); usable unless the record is dependent (0x10).
LayerItem LayerItemFromEntry(const LegacyTableEntry& entry, int number, int layoutMode, int viewportBit);
// 1 when the entry is drawn greyed: a state word with bit 2 set and bit 0 clear, or usable bit 0 clear.
int LayerItemIsGreyed(const LayerItem& item);
std::string LayerItemName(const LayerItem& item);
std::string LinetypeItemName(const LinetypeItem& item);

// ---- The drawing's current values ----------------------------------------------------------------------

// 1 while a drawing is bound to the command layer (its legacy header copy and layer table are there).
int PropertySessionActive();
int CurrentLayerNumber();
int CurrentColourNumber();  // 0 by block, 256 by layer
int CurrentLinetypeNumber();
// The layer's bit in the current viewport (1: frozen there); 0 without a current viewport.
int CurrentViewportLayerBit(int layer);
// The current layer's record into entry → 1, or 0 when it cannot be fetched.
int CurrentLayerFetch(LegacyTableEntry* entry);
// The current layer's entry as the controls show it → 1, or 0 without a session.
int CurrentLayerItem(LayerItem* item);
// The text a linetype number shows: strings 8310 and 8311 for by layer and by block, else the record's name.
std::string LinetypeNumberText(int number);

// ---- Controls and state blocks ---------------------------------------------------------------------------

// What a live control window answers the blocks (the Qt controls implement it).
class PropertyControl {
public:
    virtual ~PropertyControl() = default;
    virtual int PropertyEnabled() const = 0;
    virtual void PropertyEnable(int on) = 0;
    // Repaints the control (erasing the background).
    virtual void PropertyInvalidate() = 0;
    // Lists the block's entries again with redrawing switched off around it.
    virtual void PropertyRefill() = 0;
    // 1 while the control's drop-down list is open.
    virtual int PropertyDropped() const { return 0; }
};

struct LayerControlsBlock {
    std::vector<PropertyControl*> controls;
    LayerItem current, previous;
    std::vector<LayerItem> entries;  // the listed entries; after a refresh only the current one
    int selected = 0;
    int disabled = 0, force = 0, forcedByList = 0;
    int accepted = 1, filling = 0, listed = 0;
    int ready = 0;
};
struct LinetypeControlsBlock {
    std::vector<PropertyControl*> controls;
    LinetypeItem current, previous;
    std::vector<LinetypeItem> entries;
    int selected = 0;
    int disabled = 0, force = 0, forcedByList = 0;
    int accepted = 1, filling = 0, listed = 0;
    int ready = 0;
};
struct ColourControlsBlock {
    std::vector<PropertyControl*> buttons;
    int disabled = 0;
    int lastColour = -1;  // unset until the first repaint
    int lastLayerColour = -1;
};
LayerControlsBlock& LayerBlock();
LinetypeControlsBlock& LinetypeBlock();
ColourControlsBlock& ColourBlock();

// The initial texts of the blocks (ours: the previous entries differ from any real name, so the first
// refresh repaints) and the marker a forced refresh gives the previous entry.
inline constexpr const char* kLayerInitialText = "";
inline constexpr const char* kLayerPreviousText = "\x01";
inline constexpr const char* kLinetypeInitialText = "";
inline constexpr const char* kLinetypePreviousText = "\x01";
inline constexpr const char* kLinetypeCacheInitialText = "\x02";
inline constexpr const char* kForcedRefreshMarker = "\x03";
void LayerListStateInit();
void LinetypeListStateInit();

// Adds or removes a live control of a kind (the Qt controls' creation and destruction: LayerComboDestroyed
// and LinetypeComboDestroyed take a destroyed list off its block).
void LayerControlAdd(PropertyControl* control);
void LayerComboDestroyed(PropertyControl* control);
void LinetypeControlAdd(PropertyControl* control);
void LinetypeComboDestroyed(PropertyControl* control);
void ColourButtonAdd(PropertyControl* control);
void ColourButtonRemove(PropertyControl* control);
// Enables or disables every live control of the kind.
void LayerCombosEnable(int flag);
void LinetypeCombosEnable(int flag);
// 1 when any layer or linetype list is dropped down.
int ToolBarComboDropped();

// ---- Idle refreshes ---------------------------------------------------------------------------------------

// Each acts only for flag 0 (the first idle pass), with a session, no view command running, the block not
// disabled, live controls of its kind, the item-browser panels not busy and no list of the kind open.
void LayerControlsRefresh(int flag);
void ColorControlsRefresh(int flag);
void LinetypeControlsRefresh(int flag);
// The three in their order, sharing one fetch of the current layer: the session refresh the idle step runs.
void PropertyControlsRefresh();

// ---- Layer entry zones ------------------------------------------------------------------------------------------

// The x of the four state icons, the swatch and the name in an entry (pixels from the list's left edge).
constexpr int kLayerIconX[4] = {2, 19, 36, 53};
constexpr int kLayerSwatchLeft = 72, kLayerSwatchRight = 80;
constexpr int kLayerNameLeft = 86;
// A release counts below this x, a double click below kLayerListNameZone.
constexpr int kLayerListClickLimit = 228;
constexpr int kLayerListNameZone = 85;
constexpr int kLayerEntryHeight = 16;
constexpr int kLayerFieldHeight = 21;
constexpr int kPropertyListItemHeight = 20;
constexpr int kLayerListDropHeight = 185;

struct LayerZone {
    enum Kind { kNone, kState, kSwatch, kName } kind = kNone;
    int state = 0;  // 1..4 for kState
    int left = 0, right = 0;
};
// The zone of x: 0-16, 18-33, 35-50, 52-67 states 1 to 4, 69-84 the swatch, 85-228 the name; 17, 34, 51 and
// 68 (and anything outside) none.
LayerZone LayerZoneAt(int x);

// ---- The linetype sample ----------------------------------------------------------------------------------------

// The sample runs from x = 5 to the sample rectangle's right edge (65).
constexpr int kLinetypeSampleLeft = 5;
constexpr int kLinetypeSampleRight = 65;
constexpr int kLinetypeSampleMaxCycles = 100;
// Pixels per pattern unit over the sample's width ((right - 5) x this); a pattern with a dash longer than the
// long-dash limit (drawing units) is drawn at the long-pattern scale (pixels per unit) instead. Ours.
constexpr double kLinetypeSampleScale = 0.25;
constexpr double kLinetypeLongDashLimit = 1.0;
constexpr double kLinetypeLongPatternScale = 4.0;
// The segment cache: four integers per segment (x1, y1, x2, y2), at most 1500.
constexpr int kLinetypeCacheMax = 1500;
struct LinetypeSampleCache {
    std::vector<std::int32_t> segments;
    std::string text = kLinetypeCacheInitialText;
};
LinetypeSampleCache& LinetypeCache();
// Appends a segment while no list is being filled, the cache's text differs from drawnText (it is being
// rebuilt) and fewer than 1500 integers are stored: 1 when appended.
int LinetypeSegmentAdd(int x1, int y1, int x2, int y2, const std::string& drawnText);
// The segments of a linetype's sample on the line y from x = 5 to right (linetype numbers: 0x7FFF the current
// layer's linetype; 0, 32766 and a pattern without dashes a solid line). Each segment is four integers; a
// dash that ends where it starts is (x, y)-(x + 1, y). At most 100 pattern cycles.
void LinetypeSampleSegments(int number, int right, int y, std::vector<std::int32_t>* out);
// The sample of the current entry for a closed list: from the cache while its text is the current entry's,
// else computed into the cache (LinetypeSegmentAdd) and the text recorded. The segments to draw.
const std::vector<std::int32_t>& LinetypeSampleCached(int number, const std::string& text, int right, int y);

}  // namespace drafter
