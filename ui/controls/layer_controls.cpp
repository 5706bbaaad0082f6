// The property controls' entries, state blocks, idle refreshes, zones and linetype sample (layer_controls.h).
#include "ui/controls/layer_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/application.h"
#include "commands/display/segment_output.h"
#include "commands/view/view_changes.h"
#include "commands/view/viewport_settings.h"
#include "database/tables/header_vars.h"
#include "display/viewport.h"
#include "editing/legacy_tables.h"
#include "ui/framework/tool_bar_items.h"

namespace drafter {

// ---- Entries ----------------------------------------------------------------------------------------------

LayerItem LayerItemFromEntry(const LegacyTableEntry& entry, int number, int layoutMode, int viewportBit) {
    LayerItem item;
    // A locked entry has value bit 0 set but not the restricting bit 2, so LayerItemIsGreyed does
    // not grey a layer for being locked.
    item.states[0] = (entry.flags & kLayerFlagLocked) ? 1 : 0;
    // 0x000C joins the restricting bit and the fixed-on-current bit. A thawed layer gets 0x000D; a
    // frozen one stays at 0x000C, which is the pattern LayerItemIsGreyed looks for.
    item.states[1] = static_cast<std::uint16_t>(0x000C | ((entry.flags & kLayerFlagFrozen) ? 0 : 1));
    // The viewport bit means frozen, while the state means thawed, so the bit is inverted. In a
    // non-zero layout mode the word is 2 (does not apply) and the bit is ignored.
    item.states[2] = layoutMode != 0 ? 2 : (viewportBit ? 0 : 1);
    // The sign carries on and off: colour 7 gives state 1, while -7 and 0 give state 0. The
    // magnitude is kept separately in colour below.
    item.states[3] = entry.colorIndex > 0 ? 1 : 0;
    item.usable = (entry.flags & kLayerFlagDependent) ? 0 : 1;
    item.name = entry.name;
    item.number = static_cast<std::int16_t>(number);
    item.colour = std::abs(static_cast<int>(entry.colorIndex));
    return item;
}

// With the words LayerItemFromEntry builds, the thawed state alone can grey an entry, because the
// other three never carry bit 2. The usable word is tested last.
int LayerItemIsGreyed(const LayerItem& item) {
    for (const std::uint16_t s : item.states)
        if ((s & kLayerStateRestricts) && !(s & kLayerStateValue)) return 1;
    return (item.usable & 1) ? 0 : 1;
}

std::string LayerItemName(const LayerItem& item) {
    return item.name;
}
std::string LinetypeItemName(const LinetypeItem& item) {
    return item.text;
}

// ---- The drawing's current values ----------------------------------------------------------------------

int PropertySessionActive() {
    // The handle is tested before its tableId is read, so a missing layer table gives 0 instead of
    // a null dereference.
    return HeaderLegacyHooksGet().copy && LegacyTableHandleOf(kLegacyTableLayer) &&
                   LegacyTableHandleOf(kLegacyTableLayer)->tableId != kNullObjectId
               ? 1
               : 0;
}

// Without a header copy the number is 0, the same value a real layer may have, so callers that
// must tell them apart ask PropertySessionActive first.
int CurrentLayerNumber() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->values[kHeaderPosCurrentIds] : 0;
}
int CurrentColourNumber() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->values[kHeaderPosColor] : 256;
}
// The current linetype sits two words after the current layer in the header values. Without a
// drawing the answer is by layer.
int CurrentLinetypeNumber() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->values[kHeaderPosCurrentIds + 2] : kLinetypeByLayer;
}

int CurrentViewportLayerBit(int layer) {
    return CurrentViewport ? ViewportBitTest(CurrentViewport, layer) : 0;
}

namespace {

// The current layer's record fetched once for the three refreshes of one idle pass (nothing changes the
// drawing between them); empty outside the pass.
struct PassLayer {
    // result keeps a failed fetch too, so a record that cannot be read is not tried again by the
    // later refreshes of the same pass.
    int active = 0, fetched = 0, result = 0, number = -1;
    LegacyTableEntry entry{};
};
PassLayer g_pass;

// The current layer's record, read at most once an idle pass and read in place (no copy): null when there is
// no session, no layer table or the record does not fetch. Outside a pass it is read again each call.
const LegacyTableEntry* CurrentLayerRecord() {
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (!PropertySessionActive() || !layers) return nullptr;
    const int number = CurrentLayerNumber();
    // The kept record serves only within a pass and for the same layer number; a change of current
    // layer forces a new fetch.
    if (!(g_pass.active && g_pass.fetched && g_pass.number == number)) {
        g_pass.result = LegacyTableFetch(layers, number, &g_pass.entry) == 0 ? 1 : 0;
        // Outside a pass active is 0, so the record is never marked as fetched and the next call
        // reads the table again.
        g_pass.fetched = g_pass.active;
        g_pass.number = number;
    }
    // The pointer leads into g_pass, and a later fetch overwrites what it shows. Use it at once or
    // copy it, as CurrentLayerFetch does.
    return g_pass.result ? &g_pass.entry : nullptr;
}

}  // namespace

int CurrentLayerFetch(LegacyTableEntry* entry) {
    const LegacyTableEntry* record = CurrentLayerRecord();
    if (!record) return 0;
    *entry = *record;
    return 1;
}

int CurrentLayerItem(LayerItem* item) {
    const LegacyTableEntry* record = CurrentLayerRecord();
    if (!record) return 0;
    const int number = CurrentLayerNumber();
    *item = LayerItemFromEntry(*record, number, LayoutModeWord(), CurrentViewportLayerBit(number));
    // The current layer counts as usable even when its record is dependent. It can still be greyed
    // by its frozen state.
    item->usable = 1;
    return 1;
}

namespace {

// The by-layer and by-block texts, read once (every idle refresh of a by-layer linetype asks for them).
const std::string& FixedLinetypeText(int id, const char* fallback) {
    // Slot 0 holds string 8310 and slot 1 any other id. The texts are static, so the returned
    // reference stays valid.
    static std::string texts[2];
    std::string& text = texts[id == 8310 ? 0 : 1];
    if (text.empty()) {
        char buffer[64];
        ResStringLoad(id, fallback, buffer, sizeof buffer);
        text = buffer;
    }
    return text;
}

}  // namespace

// The two reserved numbers are answered before the table is asked, since they stand for no record
// of their own. A record that does not load gives an empty text.
std::string LinetypeNumberText(int number) {
    if (number == kLinetypeByLayer) return FixedLinetypeText(8310, "ByLayer");
    if (number == kLinetypeByBlock) return FixedLinetypeText(8311, "ByBlock");
    LegacyTableEntry entry{};
    if (LinetypeEntryLoad(number, &entry) != 0) return std::string();
    return entry.name;
}

// ---- Controls and state blocks ---------------------------------------------------------------------------

LayerControlsBlock& LayerBlock() {
    static LayerControlsBlock block;
    return block;
}
LinetypeControlsBlock& LinetypeBlock() {
    static LinetypeControlsBlock block;
    return block;
}
ColourControlsBlock& ColourBlock() {
    static ColourControlsBlock block;
    return block;
}

// Puts the entries and flags back to their start but leaves controls and disabled alone, so lists
// already registered stay registered. One entry is kept so that selected 0 points at a real row.
void LayerListStateInit() {
    LayerControlsBlock& b = LayerBlock();
    b.current = LayerItem{};
    b.current.name = kLayerInitialText;
    b.previous = LayerItem{};
    b.previous.name = kLayerPreviousText;
    b.entries.assign(1, b.current);
    b.selected = b.filling = b.listed = b.force = b.forcedByList = 0;
    b.accepted = 1;
    b.ready = 1;
}

void LinetypeListStateInit() {
    LinetypeControlsBlock& b = LinetypeBlock();
    b.current = LinetypeItem{kLinetypeInitialText, 0};
    b.previous = LinetypeItem{kLinetypePreviousText, 0};
    b.entries.assign(1, b.current);
    // The sample cache starts over with the list. Reserving the full limit up front lets
    // LinetypeSegmentAdd append without reallocating, and the marker text matches no linetype
    // name, so the first sample is computed.
    LinetypeCache().segments.clear();
    LinetypeCache().segments.reserve(kLinetypeCacheMax);
    LinetypeCache().text = kLinetypeCacheInitialText;
    b.selected = b.filling = b.listed = b.force = b.forcedByList = 0;
    b.accepted = 1;
    b.ready = 1;
}

namespace {

// Takes out every occurrence and does nothing when the control is absent. The blocks hold plain
// pointers and do not own the controls, so nothing is deleted here.
void Remove(std::vector<PropertyControl*>& list, PropertyControl* control) {
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
}

}  // namespace

void LayerControlAdd(PropertyControl* control) {
    // The constructor of a list refills itself right after registering, so the block must have its
    // entry by then.
    if (!LayerBlock().ready) LayerListStateInit();
    LayerBlock().controls.push_back(control);
}
void LayerComboDestroyed(PropertyControl* control) {
    // Called from the control's destructor; were the pointer left in the list, the next refresh
    // would call a destroyed object.
    Remove(LayerBlock().controls, control);
}
void LinetypeControlAdd(PropertyControl* control) {
    if (!LinetypeBlock().ready) LinetypeListStateInit();
    LinetypeBlock().controls.push_back(control);
}
void LinetypeComboDestroyed(PropertyControl* control) {
    Remove(LinetypeBlock().controls, control);
}
void ColourButtonAdd(PropertyControl* control) {
    ColourBlock().buttons.push_back(control);
}
void ColourButtonRemove(PropertyControl* control) {
    Remove(ColourBlock().buttons, control);
}

void LayerCombosEnable(int flag) {
    // This does not touch the block's disabled flag. A later refresh that passes its checks
    // enables the controls again through Repaint, so a lasting disable needs that flag as well.
    for (PropertyControl* c : LayerBlock().controls) c->PropertyEnable(flag);
}
void LinetypeCombosEnable(int flag) {
    for (PropertyControl* c : LinetypeBlock().controls) c->PropertyEnable(flag);
}

int ToolBarComboDropped() {
    for (const PropertyControl* c : LayerBlock().controls)
        if (c->PropertyDropped()) return 1;
    for (const PropertyControl* c : LinetypeBlock().controls)
        if (c->PropertyDropped()) return 1;
    return 0;
}

// ---- Idle refreshes ---------------------------------------------------------------------------------------

namespace {

// The conditions every refresh shares.
bool RefreshAllowed(int flag) {
    return flag == 0 && PropertySessionActive() && ViewCommandActive == 0 && ToolPanelsBusy() == 0;
}

// Compares just what the closed field shows. number and usable are left out: another layer shows
// by its name, and CurrentLayerItem always sets usable to 1.
bool LayerItemsDiffer(const LayerItem& a, const LayerItem& b) {
    if (a.name != b.name || a.colour != b.colour) return true;
    for (int i = 0; i < 4; ++i)
        if (a.states[i] != b.states[i]) return true;
    return false;
}

// Repaints every control after a change (enables a disabled one instead), or enables the disabled ones.
void Repaint(const std::vector<PropertyControl*>& controls, bool changed) {
    for (PropertyControl* c : controls) {
        if (!c->PropertyEnabled())
            c->PropertyEnable(1);
        else if (changed)
            c->PropertyInvalidate();
    }
}

// The entries back to the current one alone (selected); the controls refilled, with redrawing off, when the
// list held more or a refill was asked for. 1 when the refresh was forced (the caller marks the previous
// entry so that it repaints); both flags are cleared.
template <typename Block>
int EntriesToCurrent(Block& b) {
    // The size is taken before the assignment, which always leaves one entry; read afterwards, a
    // list that held 40 layers would not be refilled.
    const std::size_t had = b.entries.size();
    b.entries.assign(1, b.current);
    b.selected = 0;
    if (had > 1 || b.force || b.forcedByList)
        for (PropertyControl* c : b.controls) c->PropertyRefill();
    // Only force is reported back. forcedByList causes a refill but does not make the caller mark
    // its previous entry.
    const int forced = b.force;
    b.force = b.forcedByList = 0;
    return forced;
}

}  // namespace

void LayerControlsRefresh(int flag) {
    LayerControlsBlock& b = LayerBlock();
    // While a list is open its entries are the user's unapplied changes: the refresh waits for the close.
    if (!RefreshAllowed(flag) || b.disabled || b.controls.empty() || b.filling) return;
    if (!b.ready) LayerListStateInit();
    LayerItem current;
    // When the current layer cannot be fetched, the block keeps its entries and force flags for a
    // later pass.
    if (!CurrentLayerItem(&current)) return;
    // EntriesToCurrent copies b.current into the list, so it must be set first.
    b.current = current;
    // The marker differs from a real layer name, so LayerItemsDiffer reports a change and the
    // controls repaint even if nothing else moved.
    if (EntriesToCurrent(b)) b.previous.name = kForcedRefreshMarker;
    const bool changed = LayerItemsDiffer(b.current, b.previous);
    Repaint(b.controls, changed);
    if (changed) {
        // These are the fields LayerItemsDiffer compares. Leaving one out would make each idle
        // pass see a change and repaint.
        std::copy(std::begin(b.current.states), std::end(b.current.states), std::begin(b.previous.states));
        b.previous.name = b.current.name;
        b.previous.colour = b.current.colour;
    }
}

void LinetypeControlsRefresh(int flag) {
    LinetypeControlsBlock& b = LinetypeBlock();
    if (!RefreshAllowed(flag) || b.disabled || b.controls.empty() || b.filling) return;
    if (!b.ready) LinetypeListStateInit();
    const int number = CurrentLinetypeNumber();
    // Both reserved numbers, 32767 and 32766, fit the 16-bit field.
    b.current = LinetypeItem{LinetypeNumberText(number), static_cast<std::int16_t>(number)};
    if (EntriesToCurrent(b)) b.previous.text = kForcedRefreshMarker;
    // The text is compared rather than the number, so renaming the current linetype repaints the
    // lists too.
    const bool changed = b.current.text != b.previous.text;
    Repaint(b.controls, changed);
    if (changed) b.previous = b.current;
}

void ColorControlsRefresh(int flag) {
    ColourControlsBlock& b = ColourBlock();
    if (!RefreshAllowed(flag) || b.disabled || b.buttons.empty()) return;
    const int colour = CurrentColourNumber();
    // A fixed colour that has not changed needs no look at the layer. By layer (256) goes on,
    // because the layer's own colour may have changed behind it.
    if (colour == b.lastColour && colour != 256) return;
    const LegacyTableEntry* layer = CurrentLayerRecord();
    // -1 stands for no record and cannot equal a colour, which is made non-negative here.
    const int layerColour = layer ? std::abs(static_cast<int>(layer->colorIndex)) : -1;
    // By layer before and now, with the same layer colour: nothing to show. If the layer went from
    // colour 1 to 5, the buttons repaint although the current colour is still 256.
    if (b.lastColour == 256 && colour == 256 && layerColour == b.lastLayerColour) return;
    b.lastColour = colour;
    for (PropertyControl* c : b.buttons) c->PropertyInvalidate();
    b.lastLayerColour = layerColour;
}

void PropertyControlsRefresh() {
    // Clearing fetched makes each pass start with a fresh record; clearing active at the end makes
    // calls between passes read the table again.
    g_pass.active = 1;
    g_pass.fetched = 0;
    LayerControlsRefresh(0);
    ColorControlsRefresh(0);
    LinetypeControlsRefresh(0);
    g_pass.active = 0;
}

// ---- Layer entry zones ------------------------------------------------------------------------------------------

LayerZone LayerZoneAt(int x) {
    struct Row {
        int left, right;
        LayerZone::Kind kind;
        int state;
    };
    static constexpr Row kZones[] = {
        {0, 16, LayerZone::kState, 1},   {18, 33, LayerZone::kState, 2},
        {35, 50, LayerZone::kState, 3},  {52, 67, LayerZone::kState, 4},
        {69, 84, LayerZone::kSwatch, 0}, {85, kLayerListClickLimit, LayerZone::kName, 0},
    };
    // Both ends of a row belong to it: x = 40 falls in 35-50 and gives state 3, while x = 51 falls
    // between two rows and gives kNone.
    for (const Row& r : kZones)
        if (x >= r.left && x <= r.right) return LayerZone{r.kind, r.state, r.left, r.right};
    return LayerZone{};
}

// ---- The linetype sample ----------------------------------------------------------------------------------------

LinetypeSampleCache& LinetypeCache() {
    static LinetypeSampleCache cache;
    return cache;
}

int LinetypeSegmentAdd(int x1, int y1, int x2, int y2, const std::string& drawnText) {
    LinetypeSampleCache& cache = LinetypeCache();
    // The limit is tested for the whole segment: with 1496 integers stored one more fits, with
    // 1500 none, so the cache holds at most 375 segments.
    if (LinetypeBlock().filling || cache.text == drawnText ||
        static_cast<int>(cache.segments.size()) + 4 > kLinetypeCacheMax)
        return 0;
    cache.segments.insert(cache.segments.end(), {x1, y1, x2, y2});
    return 1;
}

void LinetypeSampleSegments(int number, int right, int y, std::vector<std::int32_t>* out) {
    out->clear();
    if (number == kLinetypeByLayer) {
        LegacyTableEntry layer{};
        // By layer is resolved first, so the tests below see the layer's own linetype. Without a
        // layer record 0 gives a solid line.
        number = CurrentLayerFetch(&layer) ? layer.linetypeIndex : 0;
    }
    LegacyTableEntry entry{};
    // The reserved numbers are tested again because a layer record may itself hold one. The table
    // is asked only for an ordinary number.
    const bool patterned = number != 0 && number != kLinetypeByBlock && number != kLinetypeByLayer &&
                           LinetypeEntryLoad(number, &entry) == 0 && entry.dashCount > 0;
    if (!patterned) {
        out->insert(out->end(), {kLinetypeSampleLeft, y, right, y});
        return;
    }
    // Bounded by the size of the dash array, whatever count the record states.
    const int count = std::min<int>(entry.dashCount, kLegacyDashMax);
    // With right = 65 this is 60 x 0.25 = 15 pixels per unit, so a dash of 0.5 covers 7.5 pixels.
    // One dash over the limit switches the whole pattern to 4 pixels per unit.
    double scale = (right - kLinetypeSampleLeft) * kLinetypeSampleScale;
    for (int i = 0; i < count; ++i)
        if (std::fabs(entry.dashLength[i]) > kLinetypeLongDashLimit) scale = kLinetypeLongPatternScale;
    int x = kLinetypeSampleLeft;
    for (int cycle = 0; cycle < kLinetypeSampleMaxCycles && x < right; ++cycle) {
        for (int i = 0; i < count && x < right; ++i) {
            const double length = entry.dashLength[i];
            // Cut at the right edge and truncated to a whole pixel. At 15 pixels per unit, lengths
            // 0.5 and -0.25 give a dash from 5 to 12, then a gap from 13 to 16, and the next dash
            // starts at 17.
            const int end = static_cast<int>(std::min<double>(right, x + std::fabs(length) * scale));
            // Negative lengths are gaps and add nothing; a zero length is a dot, widened to one
            // pixel so that it shows.
            if (length >= 0) out->insert(out->end(), {x, y, end == x ? x + 1 : end, y});
            // Moves on by at least one pixel even for a zero length, so x grows with each element.
            x = end + 1;
        }
    }
}

const std::vector<std::int32_t>& LinetypeSampleCached(int number, const std::string& text, int right, int y) {
    LinetypeSampleCache& cache = LinetypeCache();
    // The text alone decides a hit. number, right and y matter only when the sample is rebuilt,
    // and the kept segments stay on the y they were built for.
    if (cache.text == text) return cache.segments;
    cache.segments.clear();
    std::vector<std::int32_t> segments;
    LinetypeSampleSegments(number, right, y, &segments);
    for (std::size_t i = 0; i + 3 < segments.size(); i += 4)
        if (!LinetypeSegmentAdd(segments[i], segments[i + 1], segments[i + 2], segments[i + 3], text)) break;
    // Recorded after the loop, because LinetypeSegmentAdd refuses segments once the cache's text
    // equals the drawn text.
    cache.text = text;
    return cache.segments;
}

}  // namespace drafter
