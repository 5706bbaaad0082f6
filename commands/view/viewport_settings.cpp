// Viewport settings in viewport entities and the paper layout (viewport_settings.h).
#include "commands/view/viewport_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/common/distance_angle_text.h"
#include "commands/view/ucs_commands.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "display/highlight_control.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_tables.h"
#include "devices/mode_values.h"
#include "editing/undo_log.h"
#include "editing/viewport_words.h"
#include "entities/ext_data.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// ---- The table's fields -----------------------------------------------------------------------------------

void Put(double v[3], double x, double y = 0.0, double z = 0.0) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}
std::int16_t Short(const double v[3]) {
    return static_cast<std::int16_t>(std::lround(v[0]));
}

// Each of these macros expands to a whole table row: kind, name, getter and setter. The field
// argument is pasted into both lambdas, so it must be an expression on p that can also be assigned
// to.
#define VP_REAL(name, field)                                       \
    {                                                              \
        40, name, [](Viewport* p, double v[3]) { Put(v, field); }, \
            [](Viewport* p, const double v[3]) { field = v[0]; }   \
    }
// Kind 70 rows widen the 16-bit field to a double on reading and round it back through Short on
// writing.
#define VP_SHORT(name, field)                                        \
    {                                                                \
        70, name, [](Viewport* p, double v[3]) { Put(v, field); },   \
            [](Viewport* p, const double v[3]) { field = Short(v); } \
    }
// A pair is stored as a point of kind 10 with z 0; the setter ignores the third value.
#define VP_PAIR(name, fx, fy)                                                                            \
    {                                                                                                    \
        10, name, [](Viewport* p, double v[3]) { Put(v, fx, fy); }, [](Viewport* p, const double v[3]) { \
            fx = v[0];                                                                                   \
            fy = v[1];                                                                                   \
        }                                                                                                \
    }

}  // namespace

// Stored in every drawing: never change the order, kinds or fields.
const ViewportSettingsEntry ViewportSettingsTable[kViewportSettingsCount + 1] = {
    {70, "version", nullptr, nullptr},
    {10, "view target",
     [](Viewport* p, double v[3]) { Put(v, p->viewTarget.x, p->viewTarget.y, p->viewTarget.z); },
     [](Viewport* p, const double v[3]) {
         p->viewTarget = Point3{v[0], v[1], v[2]};
     }},
    {10, "view direction",
     [](Viewport* p, double v[3]) {
         Put(v, p->viewDirection().x, p->viewDirection().y, p->viewDirection().z);
     },
     [](Viewport* p, const double v[3]) { p->viewDirection() = Vector3(v[0], v[1], v[2]); }},
    VP_PAIR("view centre", p->viewCentreX, p->viewCentreY),
    VP_REAL("view height", p->viewHeight()),
    VP_REAL("lens length", p->lensLength()),
    VP_REAL("front clip", p->frontClip()),
    VP_REAL("back clip", p->backClip()),
    VP_REAL("twist angle", p->twistAngle),
    VP_REAL("snap angle", p->snapAngle),
    VP_PAIR("snap base", p->snapBaseX, p->snapBaseY),
    VP_PAIR("snap spacing", p->snapSpacingX, p->snapSpacingY),
    VP_PAIR("grid spacing", p->gridSpacingX, p->gridSpacingY),
    VP_SHORT("view mode", p->viewMode),
    VP_SHORT("view kind", p->viewKind),
    VP_SHORT("curve resolution", p->curveResolution),
    VP_SHORT("fast zoom", p->fastZoom),
    VP_SHORT("marker setting", p->markerSetting),
    VP_SHORT("snap on", p->snapOn),
    VP_SHORT("grid on", p->gridOn),
    VP_SHORT("snap style", p->snapStyle),
    VP_SHORT("iso plane", p->isoPlane),
    VP_SHORT("grid shown", p->gridShown),
    VP_SHORT("thin thickness", p->thinThickness),
    VP_SHORT("axis flip x", p->axisFlipX),
    VP_SHORT("axis flip y", p->axisFlipY),
};

// The keys are row numbers of ViewportSettingsTable. Key 3, the view centre, is left out, so
// ViewportXdataWriteModes keeps the centre already stored in the entity.
const int kViewportModeKeys[24] = {1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

namespace {

// ---- Module state ---------------------------------------------------------------------------------------

std::int16_t g_currentSetting = 1;
// Upper limit on the length of the viewport list, the overall view counted in; ViewportFromEntity
// makes nothing once the list has reached it.
std::int16_t g_activeMax = 64;
// When nonzero, ViewportSpaceSettingsSelect judges the space by CurrentViewport instead of by the
// head of the list.
std::int16_t g_testCurrent = 0;

// A viewport record files only its name and one flag bit (active). The name carries the rest, in this
// program's own form: "<number>F<flags>N<next>C<current>" (current: record 1's current-viewport setting,
// 0 elsewhere). Stored in every drawing: never change. A record is never erased in the table (that would
// move the numbers of the records after it): "erased" is bit 7 of the flags in the name.
constexpr const char* kRecordNameFormat = "%dF%dN%dC%d";

// The z the overall viewport entity's centre takes.
constexpr double kOverallCentreZ = 0.0;

void Say(int item, const char* fallback) {
    MessagePrint(MsgTextOr(kViewportSettingsGroup, item, fallback));
}

// A damaged section: (350, 100 + code).
void SayDamaged(int code) {
    // The fallback is null on purpose, so a missing message can be told apart and replaced by a
    // text that carries the code.
    const char* text = MsgTextOr(kViewportSettingsGroup, kMsgSettingsDamagedBase + code, nullptr);
    char line[160];
    if (text) {
        // The message goes through "%s" so that a percent sign in it is not taken as a format; the
        // buffer cuts it at 159 characters.
        std::snprintf(line, sizeof line, "%s", text);
    } else {
        std::snprintf(line, sizeof line,
                      "The viewport settings of the entity are damaged (%d); defaults used.\n", code);
    }
    MessagePrint(line);
}

[[noreturn]] void ViewportSettingsFatal(int code) {
    FatalReport("viewport settings: internal error %d", code);
}

// ---- Items ---------------------------------------------------------------------------------------------

struct Items {
    // The vector owns what its items point to, because the destructor clears each one. Copying is
    // deleted since two copies would clear the same values twice, and code that moves an item
    // elsewhere must leave an empty one in its place.
    std::vector<ExtDataItem> v;
    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() {
        for (ExtDataItem& item : v) ExtDataItemClear(&item);
    }
};

ExtDataItem Make(int kind) {
    ExtDataItem item{};
    item.Kind = static_cast<std::uint8_t>(kind);
    return item;
}
// Control items bracket the group of frozen layers: value 0 opens it and value 1 closes it.
ExtDataItem Control(int value) {
    ExtDataItem item = Make(2);
    item.Value.control = static_cast<std::uint8_t>(value);
    return item;
}
ExtDataItem ValueItem(int kind, const double v[3]) {
    ExtDataItem item = Make(kind);
    // The kind selects the member of Value that is filled: 10 a point, 40 a real, and the
    // remaining kind of the table, 70, a 16-bit integer. ValueOf must read the same member back.
    if (kind == 10) {
        for (int i = 0; i < 3; ++i) item.Value.point[i] = v[i];
    } else if (kind == 40) {
        item.Value.real = v[0];
    } else {
        item.Value.int16 = Short(v);
    }
    return item;
}
void ValueOf(const ExtDataItem& item, double v[3]) {
    if (item.Kind == 10) {
        for (int i = 0; i < 3; ++i) v[i] = item.Value.point[i];
    } else if (item.Kind == 40) {
        // Put fills y and z with 0, so a one-number value leaves nothing stale in the other two
        // places.
        Put(v, item.Value.real);
    } else {
        Put(v, item.Value.int16);
    }
}

void ReadAll(ExtDataList* list, Items* out) {
    // A first ExtDataReadNext that answers 0 leaves the output empty.
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    if (!ExtDataReadNext(list, &item)) return;
    while (ExtDataReadItem(list, &item)) {
        out->v.push_back(item);
        // The pushed item has taken over the value, so the scratch item starts afresh; otherwise
        // the next read would work on a value the vector now owns.
        item = ExtDataItem{};
        item.Kind = kExtDataItemEmpty;
    }
}

// The legacy index of the viewport application; registered first when create is set. -1 when none.
int AppIndex(int create) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableAppId);
    if (!table || table->tableId == kNullObjectId) return -1;
    LegacyTableEntry entry{};
    int index = TableLookupByNameInTables(table, kExtDataViewportAppName, &entry);
    if (index >= 0 || !create) return index;
    entry = LegacyTableEntry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", kExtDataViewportAppName);
    // The new entry is stored at the index equal to the count, which appends it. The name is then
    // looked up again, so the index returned is one the table really answers with, or a negative
    // number if the store did not take.
    index = LegacyTableCount(table);
    LegacyTableStore(table, index, &entry);
    return TableLookupByNameInTables(table, kExtDataViewportAppName, &entry);
}

using Span = ExtDataItemSection;
Span FindSection(const Items& items, int app) {
    // In the span, app is the place of the application's own item, begin the first item of its
    // content and end one past the last. app and begin are negative when the list has no such
    // section.
    return ExtDataSectionFind(items.v, app);
}

// What a parse found wrong, and the code each use gives it.
enum Fault {
    // The order matters: a fault is the column number in kFaultCodes.
    kFaultNone,
    kFaultMissing,
    kFaultNotVersion,
    kFaultKind,
    kFaultShort,
    kFaultNoOpener,
    kFaultNoCloser
};
// A use is the row number in kFaultCodes, so the order here must match the order of its rows.
enum Use { kUseRead, kUseList, kUseWrite, kUseRebuild };
// The same fault gets a different code depending on who asks. Reading gives a missing opener and a
// missing closer one code, while writing keeps them apart. A value added to either enum needs its
// place here too.
constexpr int kFaultCodes[4][7] = {
    {0, kVpCodeReadNoSection, kVpCodeReadNotVersion, kVpCodeReadFieldKind, kVpCodeReadShort,
     kVpCodeReadNoOpener, kVpCodeReadNoOpener},
    {0, kVpCodeListNoSection, kVpCodeListNotVersion, kVpCodeListNoOpener, kVpCodeListNoOpener,
     kVpCodeListNoOpener, kVpCodeRebuildNoCloser},
    {0, kVpCodeWriteNoSection, kVpCodeWriteNotVersion, kVpCodeWriteFieldKind, kVpCodeWriteShort,
     kVpCodeWriteNoOpener, kVpCodeWriteNoCloser},
    {0, kVpCodeReadNoSection, kVpCodeReadNotVersion, kVpCodeReadFieldKind, kVpCodeReadShort,
     kVpCodeReadNoOpener, kVpCodeRebuildNoCloser},
};

struct Parsed {
    Fault fault = kFaultNone;
    std::int16_t version = 0;
    // Indexed by key minus 1, because key 0 is the version and has its own member. After a fault,
    // the places not reached stay 0.
    double values[kViewportSettingsCount][3] = {};
    int opener = -1;  // index of the group opener
    int closer = -1;  // index of the group closer
    std::vector<std::int16_t> layers;
};

// Accepts one exact sequence: a version of kind 70, the 25 settings in table order, the opener,
// layer items of kind 3 and the closer. With the section beginning at b, the setting with key k is
// at b + k and the opener at b + 26. What was read before a fault stays in the result, and callers
// may use it.
Parsed Parse(const Items& items, const Span& s) {
    Parsed p;
    if (s.begin < 0) {
        p.fault = kFaultMissing;
        return p;
    }
    int i = s.begin;
    if (i >= s.end || items.v[i].Kind != 70) {
        p.fault = kFaultNotVersion;
        return p;
    }
    p.version = items.v[i++].Value.int16;
    // Starts at 1 because row 0 of the table is the version, read just above, whose getter and
    // setter are null.
    for (int key = 1; key <= kViewportSettingsCount; ++key, ++i) {
        if (i >= s.end) {
            p.fault = kFaultShort;
            return p;
        }
        // The kinds must agree with the table row by row, so a reordered table would make sections
        // already stored fail here.
        if (items.v[i].Kind != ViewportSettingsTable[key].kind) {
            p.fault = kFaultKind;
            return p;
        }
        ValueOf(items.v[i], p.values[key - 1]);
    }
    if (i >= s.end || items.v[i].Kind != 2 || items.v[i].Value.control != 0) {
        p.fault = kFaultNoOpener;
        return p;
    }
    p.opener = i++;
    for (; i < s.end; ++i) {
        const ExtDataItem& it = items.v[i];
        // Layer items may repeat any number of times, including none; the first item that is
        // neither a layer nor the closer ends the loop and leaves the closer missing.
        if (it.Kind == 3) {
            p.layers.push_back(it.Value.index);
            continue;
        }
        if (it.Kind == 2 && it.Value.control == 1) {
            p.closer = i;
            return p;
        }
        break;
    }
    p.fault = kFaultNoCloser;
    return p;
}

// The list rebuilt with the section replaced by the given items (consumed); the other sections kept in
// place, the section appended when there was none.
void Replace(ExtDataList* list, Items* items, const Span& s, int app, std::vector<ExtDataItem>* section) {
    // The new list is built completely before the old one is released, since list is overwritten
    // only at the end.
    ExtDataList fresh{};
    ExtDataItem scratch{};
    ExtDataListInit(&fresh);
    ExtDataListRewind(&fresh, &scratch);
    auto putSection = [&] {
        ExtDataItem appItem = Make(1);
        appItem.Value.index = static_cast<std::int16_t>(app);
        ExtDataAppend(&fresh, &appItem);
        for (ExtDataItem& it : *section) ExtDataAppend(&fresh, &it);
        section->clear();
    };
    for (int i = 0; i < static_cast<int>(items->v.size()); ++i) {
        if (i == s.app) {
            putSection();
            // The jump goes to the last old item and the loop's own increment moves past it: with
            // the section ending at 33, i becomes 32 and the next item copied is 33.
            i = s.end - 1;
            continue;
        }
        ExtDataAppend(&fresh, &items->v[i]);
    }
    if (s.app < 0) putSection();
    // The flags are saved before the release and the assignment, both of which replace what list
    // holds. They are then put back with the no-data bit cleared and the changed bit set.
    const std::uint16_t flags = list->Flags;
    ObjectPairRelease(list);
    *list = fresh;
    list->Flags = static_cast<std::uint16_t>((flags & ~kExtDataListNoData) | kExtDataListChanged);
}

// The section from the viewport's fields: version, the 25 settings, then the layer group (layers given, or
// the old group copied).
void BuildSection(Viewport* v, const Parsed* old, const std::vector<std::int16_t>* layers,
                  std::vector<ExtDataItem>* out) {
    double value[3];
    Put(value, kViewportSettingsVersion);
    out->push_back(ValueItem(70, value));
    // Follows the order Parse expects; the two must change together.
    for (int key = 1; key <= kViewportSettingsCount; ++key) {
        ViewportSettingsTable[key].get(v, value);
        out->push_back(ValueItem(ViewportSettingsTable[key].kind, value));
    }
    out->push_back(Control(0));
    // Layers given by the caller win. Without them the old group is carried over, but only from a
    // section that parsed without fault; after a fault the group comes out empty.
    const std::vector<std::int16_t>* group =
        layers ? layers : (old && old->fault == kFaultNone ? &old->layers : nullptr);
    if (group) {
        for (std::int16_t layer : *group) {
            ExtDataItem item = Make(3);
            item.Value.index = layer;
            out->push_back(item);
        }
    }
    // Opener and closer are written even with no layer between them, because Parse requires both.
    out->push_back(Control(1));
}

void WriteSection(ExtDataList* list, Viewport* v, const std::vector<std::int16_t>* layers) {
    // Registers the application name when the drawing does not have it yet; without an index
    // nothing is written and the caller is not told.
    const int app = AppIndex(1);
    if (app < 0) return;
    Items items;
    ReadAll(list, &items);
    const Span s = FindSection(items, app);
    // The old section is parsed for its layer group alone; the settings come from the viewport's
    // fields.
    const Parsed old = Parse(items, s);
    std::vector<ExtDataItem> section;
    BuildSection(v, &old, layers, &section);
    Replace(list, &items, s, app, &section);
}

// Bit n of byte i stands for layer 8 * i + n, lowest bit first, so bit 2 of byte 1 gives layer 10.
// The result is in ascending order.
std::vector<std::int16_t> LayersOfBits(const Viewport* v) {
    std::vector<std::int16_t> layers;
    for (int i = 0; i < v->layerBitsLength; ++i) {
        for (int n = 0; n < 8; ++n) {
            if (v->layerBits[i] & (1u << n)) layers.push_back(static_cast<std::int16_t>(8 * i + n));
        }
    }
    return layers;
}

ExtDataList* CurrentList() {
    // This is the list inside the current-entity record. A change to it stays in that record until
    // the caller commits the object.
    return &EntityRecord().ExtData;
}

}  // namespace

// ---- Writing and reading
// ------------------------------------------------------------------------------------

void ViewportSettingsToList(ExtDataList* list) {
    if (!list || !CurrentViewport) return;
    WriteSection(list, CurrentViewport, nullptr);
}

void ViewportSettingsToXdata() {
    if (!CurrentViewport) return;
    // No layers are passed, so the frozen layers already stored in the entity are kept and layer
    // bits changed in the viewport are not written. ViewportXdataWriteWithLayers is the variant
    // that writes them. Neither commits the entity.
    WriteSection(CurrentList(), CurrentViewport, nullptr);
    EntityRecord().ViewportIndex = CurrentViewport->number;
}

void ViewportXdataWriteWithLayers() {
    if (!CurrentViewport) return;
    // The layer group is replaced by the viewport's own bits, so a layer thawed in the viewport
    // drops out of the entity's list as well.
    const std::vector<std::int16_t> layers = LayersOfBits(CurrentViewport);
    WriteSection(CurrentList(), CurrentViewport, &layers);
    EntityRecord().ViewportIndex = CurrentViewport->number;
}

int ViewportSectionParse(ExtDataList* list, std::int16_t* version, double values[kViewportSettingsCount][3],
                         std::int16_t* layers, int layerMax, int* layerCount) {
    // Each output is optional. Values and layers are handed over even when a fault code is
    // returned, as far as the parse got.
    Items items;
    ReadAll(list, &items);
    const Parsed p = Parse(items, FindSection(items, AppIndex(0)));
    if (version) *version = p.version;
    if (values) std::memcpy(values, p.values, sizeof p.values);
    const int n = static_cast<int>(p.layers.size());
    if (layers) {
        for (int i = 0; i < n && i < layerMax; ++i) layers[i] = p.layers[i];
    }
    // The count is the full number of layers found, not the number copied: with 10 layers and room
    // for 4, four are stored and 10 is reported, so the caller can see that its array was too
    // small.
    if (layerCount) *layerCount = n;
    return kFaultCodes[kUseRead][p.fault];
}

namespace {

// The current entity's number, settings and frozen layers into v → 0, or the read code of a damaged
// section (message printed, v unchanged).
int ReadInto(Viewport* v) {
    Items items;
    ReadAll(CurrentList(), &items);
    const Parsed p = Parse(items, FindSection(items, AppIndex(0)));
    // The section is parsed as a whole before the first assignment to v; this is what keeps v
    // unchanged on damage.
    if (p.fault != kFaultNone) {
        const int code = kFaultCodes[kUseRead][p.fault];
        SayDamaged(code);
        return code;
    }
    v->number = EntityRecord().ViewportIndex;
    for (int key = 1; key <= kViewportSettingsCount; ++key)
        ViewportSettingsTable[key].set(v, p.values[key - 1]);
    ViewportViewModeSync(v);
    // The two layer calls work on CurrentViewport, so v is made current around them.
    // ViewportFreeData must come before the loop, as the bits are set afterwards from the section
    // alone.
    Viewport* const saved = CurrentViewport;
    CurrentViewport = v;
    ViewportFreeData();
    for (std::int16_t layer : p.layers) {
        if (layer >= 0) IgnoreResult(ViewportLayerBitSet(layer));
    }
    CurrentViewport = saved;
    return 0;
}

}  // namespace

int ViewportSettingsFromXdata() {
    Viewport* v = CurrentViewport;
    // Returns 1 only when the section was read and the derived parameters could be computed. After
    // a failed derivation the fields have already taken the entity's values.
    if (!v || ReadInto(v) != 0) return 0;
    return ViewportDeriveParams(v) == 0 ? 1 : 0;
}

// keys ends with a 0, and places[i] receives the value of keys[i]. The kind in the table decides
// what each place must point at: three doubles for kind 10, one double for 40 and a 16-bit integer
// for 70.
int ViewportXdataReadFields(void* const* places, const int* keys) {
    Items items;
    ReadAll(CurrentList(), &items);
    const Parsed p = Parse(items, FindSection(items, AppIndex(0)));
    if (p.fault != kFaultNone) return kFaultCodes[kUseRead][p.fault];
    for (int i = 0; keys[i] != 0; ++i) {
        const int key = keys[i];
        // Places before the bad key have been filled by now. The version cannot be asked for,
        // since its key 0 ends the list.
        if (key < 1 || key > kViewportSettingsCount) return kVpCodeReadFieldKind;
        const double* value = p.values[key - 1];
        switch (ViewportSettingsTable[key].kind) {
            case 10:
                std::memcpy(places[i], value, 3 * sizeof(double));
                break;
            case 40:
                *static_cast<double*>(places[i]) = value[0];
                break;
            default:
                *static_cast<std::int16_t*>(places[i]) = Short(value);
                break;
        }
    }
    return 0;
}

// The counterpart of ViewportXdataReadFields, with the same pairing of keys and places. The
// section must already be there and parse without fault, as single values are replaced in place;
// the layer group is carried along untouched.
int ViewportXdataWriteFields(const void* const* places, const int* keys) {
    const int app = AppIndex(0);
    Items items;
    ReadAll(CurrentList(), &items);
    const Span s = FindSection(items, app);
    const Parsed p = Parse(items, s);
    if (p.fault != kFaultNone) return kFaultCodes[kUseWrite][p.fault];
    for (int i = 0; keys[i] != 0; ++i) {
        const int key = keys[i];
        // The edits so far are in the local items only, so returning here leaves the entity's list
        // as it was.
        if (key < 1 || key > kViewportSettingsCount) return kVpCodeWriteFieldKind;
        // Parse has proved the layout, so the key is the distance from the version item: the view
        // height, key 4, is four items after it.
        ExtDataItem& item = items.v[s.begin + key];
        switch (item.Kind) {
            case 10:
                std::memcpy(item.Value.point, places[i], 3 * sizeof(double));
                break;
            case 40:
                item.Value.real = *static_cast<const double*>(places[i]);
                break;
            default:
                item.Value.int16 = *static_cast<const std::int16_t*>(places[i]);
                break;
        }
    }
    // The whole section is taken, version and layer group included, because Replace writes exactly
    // the items it is given.
    std::vector<ExtDataItem> section(items.v.begin() + s.begin, items.v.begin() + s.end);
    // The section's items move into the new list; the old places are emptied so nothing is freed twice.
    for (int i = s.begin; i < s.end; ++i) items.v[i] = Make(kExtDataItemEmpty);
    Replace(CurrentList(), &items, s, app, &section);
    return 0;
}

int ViewportXdataWriteModes() {
    // Answers 0 without a current viewport, the same as after a successful write.
    if (!CurrentViewport) return 0;
    double values[24][3];
    const void* places[24];
    int keys[25];
    for (int i = 0; i < 24; ++i) {
        const int key = kViewportModeKeys[i];
        ViewportSettingsTable[key].get(CurrentViewport, values[i]);
        keys[i] = key;
    }
    // The terminator ViewportXdataWriteFields stops at, which is why the array has 25 places for
    // 24 keys.
    keys[24] = 0;
    // Places by kind: the points and reals point at the doubles; the 16-bit values need their own words.
    std::int16_t shorts[24];
    // The places point into the two local arrays, so both must live until the call at the end has
    // returned.
    for (int i = 0; i < 24; ++i) {
        if (ViewportSettingsTable[keys[i]].kind == 70) {
            shorts[i] = Short(values[i]);
            places[i] = &shorts[i];
        } else {
            places[i] = values[i];
        }
    }
    return ViewportXdataWriteFields(places, keys);
}

int ViewportFrozenLayersList() {
    Items items;
    ReadAll(CurrentList(), &items);
    const Parsed p = Parse(items, FindSection(items, AppIndex(0)));
    // A missing closer is tolerated here because the layers read before it are already in the
    // result.
    if (p.fault != kFaultNone && p.fault != kFaultNoCloser) {
        const int code = kFaultCodes[kUseList][p.fault];
        SayDamaged(code);
        // Damage comes back as a negative code, so it cannot be mistaken for the count of layers
        // returned below.
        return -code;
    }
    if (p.layers.empty()) {
        Say(kMsgNoFrozenLayers, "No layers are frozen in this viewport.\n");
        return 0;
    }
    LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    const char* format = MsgTextOr(kViewportSettingsGroup, kMsgFrozenLayerLine, "%s\n");
    for (std::int16_t index : p.layers) {
        LegacyTableEntry entry{};
        // A layer that cannot be fetched is passed over in the listing but still counted in the
        // result: with three indices and one of them unreadable, two lines are printed and 3 is
        // returned.
        if (LegacyTableFetchAltInTables(layers, index, &entry) != 0) continue;
        ConsolePrint(format, entry.name);
    }
    return static_cast<int>(p.layers.size());
}

int ViewportSettingsStamp() {
    const int app = AppIndex(1);
    Items items;
    ReadAll(CurrentList(), &items);
    const Span s = FindSection(items, app);
    // A section whose first item is of kind 70 counts as stamped, whatever number it holds.
    if (s.begin >= 0 && s.begin < s.end && items.v[s.begin].Kind == 70) return 0;
    std::vector<ExtDataItem> section;
    double value[3];
    Put(value, kViewportSettingsVersion);
    section.push_back(ValueItem(70, value));
    // The old items follow the new version item in their old order. With no section at all, the
    // result holds the version alone, which Parse reports as too short. The caller has to commit
    // the entity.
    if (s.begin >= 0) {
        for (int i = s.begin; i < s.end; ++i) {
            section.push_back(items.v[i]);
            items.v[i] = Make(kExtDataItemEmpty);
        }
    }
    Replace(CurrentList(), &items, s, app, &section);
    return 1;
}

// The marker is a string at the very start of the section. Without removeFlag this is a pure test;
// with it, the marker is taken off, the rest of the section is kept and the entity is committed
// here. The answer says whether the marker was there on entry.
int ViewportXdataMarker(int removeFlag) {
    const int app = AppIndex(0);
    Items items;
    ReadAll(CurrentList(), &items);
    const Span s = FindSection(items, app);
    const bool there = s.begin >= 0 && s.begin < s.end && items.v[s.begin].Kind == 0 &&
                       items.v[s.begin].Value.string.text &&
                       std::strcmp(items.v[s.begin].Value.string.text, kViewportXdataMarkerText) == 0;
    if (!removeFlag || !there) return there ? 1 : 0;
    std::vector<ExtDataItem> section;
    // Starting one past begin leaves the marker behind in items, whose destructor then clears it.
    for (int i = s.begin + 1; i < s.end; ++i) {
        section.push_back(items.v[i]);
        items.v[i] = Make(kExtDataItemEmpty);
    }
    Replace(CurrentList(), &items, s, app, &section);
    IgnoreResult(CurrentObjectCommit());
    return 1;
}

// ---- Records
// --------------------------------------------------------------------------------------------------

namespace {

LegacyTableHandle* RecordTable() {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewportEntity);
    return table && table->tableId != kNullObjectId ? table : nullptr;
}

// The paper-space viewport entity of each number, found by one walk of paper space.
std::vector<ObjectId> EntitiesByNumber() {
    std::vector<ObjectId> byNumber;
    const ObjectId paper = PaperSpaceId();
    if (paper == kNullObjectId) return byNumber;
    // The reader's position is kept and restored, but the walk reads entities into the
    // current-entity record, so a caller that needs that record must load its entity again.
    const ReaderPosition kept = EntityReaderPosition();
    IdResolveAndForward(&GlobalEntityReader(), paper, 0);
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeViewport || r.ViewportIndex <= 0) continue;
        // The number is used directly as the index, so number 5 makes the vector at least 6 long.
        // Numbers of 0 or below were skipped above.
        if (static_cast<int>(byNumber.size()) <= r.ViewportIndex)
            byNumber.resize(r.ViewportIndex + 1, kNullObjectId);
        // When two entities carry the same number, the first one met in the walk is kept.
        if (byNumber[r.ViewportIndex] == kNullObjectId) byNumber[r.ViewportIndex] = CurrentEntityId();
    }
    EntityReaderSeek(kept);
    return byNumber;
}

// Result of the last walk of paper space, so that looking up many records costs one walk. It goes
// stale when viewport entities are added, erased or renumbered; EntitiesForget must then run
// before the next look-up.
std::vector<ObjectId> g_entities;
bool g_entitiesKnown = false;

ObjectId EntityOfNumber(int number) {
    if (!g_entitiesKnown) {
        g_entities = EntitiesByNumber();
        g_entitiesKnown = true;
    }
    // A number beyond the vector is ordinary, since the vector ends at the highest number found,
    // and gives the null id.
    return number >= 0 && number < static_cast<int>(g_entities.size()) ? g_entities[number] : kNullObjectId;
}
void EntitiesForget() {
    g_entitiesKnown = false;
    g_entities.clear();
}

// The fields a record's name carries → 1, or 0 for a name of another form.
struct NameFields {
    int number = 0, flags = 0, next = 0, current = 0;
};
int NameParse(const char* name, NameFields* f) {
    // The extra %c catches trailing text: "2F1N3C0" converts four fields and passes with number 2,
    // flags 1, next 3 and current 0, whereas "2F1N3C0x" converts five and is refused.
    char tail = 0;
    return std::sscanf(name, "%dF%dN%dC%d%c", &f->number, &f->flags, &f->next, &f->current, &tail) == 4 ? 1
                                                                                                        : 0;
}

// The current-viewport setting kept in record 1 (0 when none).
int StoredCurrentSetting() {
    // A count of 1 means that only record 0 exists, so there is no record 1 to ask.
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewportEntity);
    if (!table || table->tableId == kNullObjectId || LegacyTableCount(table) <= 1) return 0;
    LegacyTableEntry entry{};
    NameFields f;
    if (LegacyTableFetchAltInTables(table, 1, &entry) != 0 || !NameParse(entry.name, &f)) return 0;
    return f.current;
}

}  // namespace

int ViewportRecordCount() {
    LegacyTableHandle* table = RecordTable();
    // Counts records, not usable viewports: record 0 and the erased ones are included, so loops
    // over viewports run from 1 to below this count.
    return table ? LegacyTableCount(table) : 0;
}

namespace {

// The record's flags and link (no entity look-up) → 0, or -1.
int RecordFetchPlain(int number, ViewportRecord* record) {
    LegacyTableHandle* table = RecordTable();
    *record = ViewportRecord{kVpRecordErased, kNullObjectId, 0};
    // The output was set to an erased record with no entity beforehand, so a caller that ignores
    // -1 still does not see a live viewport.
    if (!table || number < 0 || number >= LegacyTableCount(table)) return -1;
    LegacyTableEntry entry{};
    if (LegacyTableFetchAltInTables(table, number, &entry) != 0) return -1;
    NameFields f;
    if (NameParse(entry.name, &f)) {
        // The active bit comes from the table entry and the other bits from the name. If the two
        // disagree on active, the entry wins.
        record->flags =
            static_cast<std::uint8_t>((f.flags & ~kVpRecordActive) | (entry.flags & kVpRecordActive));
        record->next = static_cast<std::int16_t>(f.next);
    } else {
        // A record of another form: its table flags, no link.
        record->flags = entry.flags;
        record->next = 0;
    }
    return 0;
}

}  // namespace

int ViewportRecordFetchPlain(int number, ViewportRecord* record) {
    return RecordFetchPlain(number, record);
}

int ViewportRecordNameParse(const char* name, int* number, int* flags, int* next, int* current) {
    NameFields f;
    // The four outputs are written only when the name has parsed; on 0 they keep what the caller
    // put there.
    if (!name || !NameParse(name, &f)) return 0;
    *number = f.number;
    *flags = f.flags;
    *next = f.next;
    *current = f.current;
    return 1;
}

void ViewportEntitiesForget() {
    EntitiesForget();
}

int ViewportRecordFetch(int number, ViewportRecord* record) {
    // The cheap fetch comes first; paper space is walked only for a record not marked erased. An
    // answer of 0 does not promise an entity, so callers test the id as well.
    if (RecordFetchPlain(number, record) != 0) return -1;
    record->entity = (record->flags & kVpRecordErased) ? kNullObjectId : EntityOfNumber(number);
    return 0;
}

void ViewportRecordStore(int number, const ViewportRecord& record) {
    LegacyTableHandle* table = RecordTable();
    if (!table || number < 0) return;
    // Records below the number are appended first so that the number is the record's place.
    for (int i = LegacyTableCount(table); i < number; ++i) {
        // Fillers are marked erased, so walks pass them over. Storing record 4 in a table of 2
        // first appends 2 and 3.
        LegacyTableEntry filler{};
        std::snprintf(filler.name, sizeof filler.name, kRecordNameFormat, i, kVpRecordErased, 0, 0);
        LegacyTableStore(table, i, &filler);
    }
    LegacyTableEntry entry{};
    // An existing entry is fetched first so that fields not set below keep their values; if it
    // cannot be read, a blank one is used.
    if (number < LegacyTableCount(table) && LegacyTableFetchAltInTables(table, number, &entry) != 0)
        entry = LegacyTableEntry{};
    // Only record 1 carries the current-viewport setting, so a new setting reaches the table when
    // record 1 is stored and not before. Code that changes g_currentSetting must do so before
    // storing the records.
    std::snprintf(entry.name, sizeof entry.name, kRecordNameFormat, number, record.flags, record.next,
                  number == 1 ? g_currentSetting : 0);
    entry.flags = record.flags & kVpRecordActive;
    entry.viewportEntityValue = record.flags & kVpRecordActive;
    LegacyTableStore(table, number, &entry);
}

std::int16_t& CurrentViewportSetting() {
    return g_currentSetting;
}
std::int16_t& ActiveViewportMax() {
    return g_activeMax;
}
std::int16_t& SpaceTestCurrentViewport() {
    return g_testCurrent;
}

int LayoutModeWord() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    // The header copy, when there is one, outranks TiledLayout. The answer is 1 for tiled model
    // viewports and 0 for the paper layout.
    if (copy) return copy->values[kHeaderPosLayoutMode] != 0 ? 1 : 0;
    return TiledLayout != 0 ? 1 : 0;
}

void LayoutModeWordSet(int mode) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    // Both places are written so that code reading TiledLayout directly agrees with
    // LayoutModeWord.
    if (copy) copy->values[kHeaderPosLayoutMode] = mode ? 1 : 0;
    TiledLayout = static_cast<std::int16_t>(mode ? 1 : 0);
}

// ---- Lookups
// --------------------------------------------------------------------------------------------------

Viewport* ViewportLookupModeA(int number) {
    Viewport* v = ViewportByNumber(number);
    // Does not return, so callers may use the result without a null test.
    if (!v) ViewportSettingsFatal(kVpCodeLookupA);
    return v;
}

Viewport* ViewportLookupModeB(int number) {
    // Searches the active chain, not the whole list: a viewport that exists but is not chained is
    // a fatal error here, while ViewportLookupModeA looks it up by number without regard to this
    // chain.
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        if (v->number == number) return v;
    }
    ViewportSettingsFatal(kVpCodeLookupB);
}

// ---- Chain
// ----------------------------------------------------------------------------------------------------

namespace {

// The overall paper viewport alone on the list and the chain.
void PaperChainReset() {
    if (ViewportListHead) ViewportsDeleteAll();
    // A tiled list may not hold the overall viewport: take every other record off.
    while (ViewportListHead && ViewportListHead != &OverallPaperView) {
        // ViewportDelete takes no argument and works on CurrentViewport, so the head is made
        // current before each call.
        CurrentViewport = ViewportListHead;
        ViewportDelete();
    }
    ViewportListHead = &OverallPaperView;
    // The overall view is a lasting object, not one made per layout, so links left from an earlier
    // list must be cut.
    OverallPaperView.next = nullptr;
    OverallPaperView.chainNext = nullptr;
    OverallPaperView.self = &OverallPaperView;
    if (OverallPaperView.number == 0) OverallPaperView.number = 1;
    ActiveChainHead = &OverallPaperView;
    SecondaryChainHead = nullptr;
    CurrentViewport = &OverallPaperView;
    // The word file is created only when the view has none, so repeated resets keep the existing
    // one.
    if (!OverallPaperView.wordFile) IgnoreResult(ViewportWordsCreateFor(&OverallPaperView));
}

// One tiled viewport (not the overall one) alone on the list.
void TiledChainReset() {
    if (ViewportListHead) ViewportsDeleteAll();
    Viewport* tile = nullptr;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        // Among the viewports that survived the deletion, the last one on the list that is not the
        // overall view is reused.
        if (v != &OverallPaperView) tile = v;
    }
    if (!tile) {
        // ViewportCreate runs with a current viewport and a list in place, so the overall view
        // stands in for both until the new tile replaces it below.
        CurrentViewport = &OverallPaperView;
        if (!ViewportListHead) {
            ViewportListHead = &OverallPaperView;
            ActiveChainHead = &OverallPaperView;
            OverallPaperView.next = OverallPaperView.chainNext = nullptr;
        }
        tile = ViewportCreate();
        if (!tile) ViewportSettingsFatal(kVpCodeLookupA);
        IgnoreResult(ViewportWordsCreateFor(tile));
    }
    ViewportListHead = tile;
    ActiveChainHead = tile;
    // The tile's links and those of the overall view are both cut, so neither can lead into the
    // other's list.
    tile->next = tile->chainNext = nullptr;
    OverallPaperView.next = OverallPaperView.chainNext = nullptr;
    SecondaryChainHead = nullptr;
    CurrentViewport = tile;
    tile->number = 1;
}

bool InChain(const std::vector<int>& chain, int number) {
    for (int n : chain) {
        if (n == number) return true;
    }
    return false;
}

// Puts v at the end of the list (and chain).
void MoveToEnd(Viewport* v) {
    Viewport** at = &ViewportListHead;
    while (*at && *at != v) at = &(*at)->next;
    // A viewport that is not on the list is left alone; appending it would add a foreign record.
    if (!*at) return;
    *at = v->next;
    v->next = nullptr;
    // The end is searched for again after the unlinking, because v may itself have been the last
    // one.
    at = &ViewportListHead;
    while (*at) at = &(*at)->next;
    *at = v;
}

void MoveToHead(Viewport* v) {
    // Only the next links change here. The active chain still has the old order until
    // ViewportsChainAll is called, as ViewportsRebuildFromEntities does at its end.
    Viewport** at = &ViewportListHead;
    while (*at && *at != v) at = &(*at)->next;
    if (!*at) return;
    *at = v->next;
    v->next = ViewportListHead;
    ViewportListHead = v;
}

}  // namespace

void ViewportTableRefresh() {
    // The cached entity numbers are dropped first, so the records are checked against paper space
    // as it is now.
    EntitiesForget();
    const int count = ViewportRecordCount();
    for (int n = 1; n < count; ++n) {
        ViewportRecord r{};
        if (ViewportRecordFetch(n, &r) != 0) continue;
        // A record whose entity is gone is turned into an erased one without a link. It keeps its
        // place, because a record's place is its number.
        if ((r.flags & kVpRecordErased) || r.entity == kNullObjectId) {
            r.flags = kVpRecordErased;
            r.next = 0;
            r.entity = kNullObjectId;
        } else if (EntityLoadById(r.entity) != 0) {
            // An entity that exists but does not load leaves its record as it stands.
            continue;
        }
        ViewportRecordStore(n, r);
    }
}

int ViewportEntityVisible() {
    const LegacyEntityRecord& r = EntityRecord();
    const double x0 = r.Center.x - r.SpanWidth / 2, x1 = r.Center.x + r.SpanWidth / 2;
    const double y0 = r.Center.y - r.SpanHeight / 2, y1 = r.Center.y + r.SpanHeight / 2;
    // Written as negated comparisons so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!(r.SpanWidth > 0.0) || !(r.SpanHeight > 0.0)) return 0;
    // The overall view's window; an overall view with no window yet sees everything.
    const Viewport& o = OverallPaperView;
    const double wx0 = o.geometry.windowMin.x, wx1 = o.geometry.windowMax.x;
    const double wy0 = o.geometry.windowMin.y, wy1 = o.geometry.windowMax.y;
    if (!(wx1 > wx0) || !(wy1 > wy0)) return 1;
    // Touching edges count as visible: with a window ending at x 12, an entity centred at 13 and 2
    // wide begins at 12 and is accepted.
    return x1 >= wx0 && x0 <= wx1 && y1 >= wy0 && y0 <= wy1 ? 1 : 0;
}

// Makes a display viewport from the current entity. Null means the list is full, the entity is off
// the sheet, or creation, the word file or the settings failed; callers that must tell these apart
// test again themselves. On success and failure alike the caller's current viewport is put back.
Viewport* ViewportFromEntity(int maximum) {
    int count = 0;
    for (Viewport* v = ViewportListHead; v; v = v->next) ++count;
    if (count >= maximum || !ViewportEntityVisible()) return nullptr;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &OverallPaperView;
    Viewport* created = ViewportCreate();
    if (!created) {
        CurrentViewport = saved;
        return nullptr;
    }
    CurrentViewport = created;
    // Its own entity word file: the drawing's entities keep a word for every viewport.
    created->number = EntityRecord().ViewportIndex;
    if (ViewportWordsCreateFor(created) != 0) {
        // The new viewport is current at this point, which is what makes ViewportDelete take off
        // the right one.
        IgnoreResult(ViewportDelete());
        CurrentViewport = saved;
        return nullptr;
    }
    const LegacyEntityRecord& r = EntityRecord();
    // The corners are the entity's frame in paper units: a centre at 5 with a width of 4 gives 3
    // and 7.
    created->cornerX0 = r.Center.x - r.SpanWidth / 2;
    created->cornerY0 = r.Center.y - r.SpanHeight / 2;
    created->cornerX1 = r.Center.x + r.SpanWidth / 2;
    created->cornerY1 = r.Center.y + r.SpanHeight / 2;
    created->number = r.ViewportIndex;
    // A zero height would divide by zero, so the ratio falls back to 1.
    created->aspectRatio() = r.SpanHeight != 0.0 ? r.SpanWidth / r.SpanHeight : 1.0;
    if (ReadInto(created) != 0) {
        // A damaged section: the viewport is not made (the entity is passed over).
        IgnoreResult(ViewportDelete());
        CurrentViewport = saved;
        return nullptr;
    }
    // A viewport too small to show keeps its record: the recompute's answer does not undo the creation.
    IgnoreResult(ViewportDeriveParams(created));
    CurrentViewport = saved;
    return created;
}

void ViewportOverallRecompute(int redraw) {
    if (!CurrentViewport) return;
    if (TiledLayout == 0 && CurrentViewport == &OverallPaperView) {
        Viewport* v = &OverallPaperView;
        // The overall view has no frame of its own in the paper layout: it fills the screen, takes
        // the screen's aspect when that is known, and displays its view height and centre
        // unchanged.
        ViewportFullScreenRect(v);
        const double aspect = ScreenAspect();
        if (aspect > 0.0) v->aspectRatio() = aspect;
        v->displayHeight = v->viewHeight();
        v->displayCentreX = v->viewCentreX;
        v->displayCentreY = v->viewCentreY;
    } else {
        IgnoreResult(ViewportDeriveParams(CurrentViewport));
    }
    // The window and the matrix are computed only for a viewport with a real screen size.
    if (CurrentViewport->screenWidth > 0 && CurrentViewport->screenHeight > 0) {
        IgnoreResult(ViewportComputeWindow(0));
        IgnoreResult(ViewportBuildViewMatrix());
    }
    if (redraw && CurrentViewport != &OverallPaperView) ViewportsRegenAll();
}

int ViewportsRebuildFromEntities(int numberFlag) {
    ViewportTableRefresh();
    ViewportRecord first{};
    // Record 1 is read before the chain is reset, and its result is judged after, so the overall
    // view is in place on the early returns too.
    const int got = ViewportRecordFetch(1, &first);
    PaperChainReset();
    if (got != 0 || (first.flags & kVpRecordErased) || first.entity == kNullObjectId) {
        if (InputShouldEchoPrompts())
            Say(kMsgNoFirstViewport, "No usable paper viewport; the default is used.\n");
        IgnoreResult(ViewportSpaceSettingsSelect());
        return 0;
    }
    // Record 1 must lead to a viewport entity that carries number 1 itself, as its settings are
    // about to become those of the overall view.
    if (EntityLoadById(first.entity) != 0 || EntityRecord().TypeCode != kTypeCodeViewport ||
        EntityRecord().ViewportIndex != 1) {
        SayDamaged(kVpCodeFirstNotViewport);
        IgnoreResult(ViewportSpaceSettingsSelect());
        return 0;
    }
    CurrentViewport = &OverallPaperView;
    IgnoreResult(ReadInto(&OverallPaperView));
    // ReadInto copies the number from the entity; number 1 is set again here so that it holds
    // whatever the outcome of the read.
    OverallPaperView.number = 1;
    const LegacyEntityRecord& r1 = EntityRecord();
    if (r1.SpanHeight != 0.0) OverallPaperView.aspectRatio() = r1.SpanWidth / r1.SpanHeight;
    ViewportOverallRecompute(0);

    // The setting as the records were last synchronised (a reopened drawing starts where it was saved).
    if (const int stored = StoredCurrentSetting(); stored > 0)
        g_currentSetting = static_cast<std::int16_t>(stored);
    const int setting = g_currentSetting > 0 ? g_currentSetting : 1;
    const int count = ViewportRecordCount();
    std::vector<int> chain;
    // The walk begins at the current viewport's record and follows the next links. A record that
    // is out of range, erased or inactive ends it, and the viewports made so far stay.
    int c = setting;
    while (c > 0) {
        ViewportRecord rec{};
        if (c >= count || ViewportRecordFetch(c, &rec) != 0 || (rec.flags & kVpRecordErased) ||
            !(rec.flags & kVpRecordActive))
            break;
        int next = rec.next;
        if (next == 1 && c == 1) next = 0;
        // A link back to the record itself or to one already walked is cut. With 2 leading to 3
        // and 3 back to 2, the link is set to 0 at record 3 and the loop ends after it.
        if (next != 0 && (next == c || InChain(chain, next))) next = 0;
        chain.push_back(c);
        if (c == 1) {
            // When a model viewport is the current one, the overall view goes behind the viewports
            // made so far and does not stay at the head, which would make paper space current.
            if (setting != 1) MoveToEnd(&OverallPaperView);
        } else {
            if (rec.entity == kNullObjectId || EntityLoadById(rec.entity) != 0) break;
            if (numberFlag) EntityRecord().ViewportIndex = static_cast<std::int16_t>(c);
            if (EntityRecord().TypeCode != kTypeCodeViewport) {
                SayDamaged(kVpCodeChainedNotViewport);
                break;
            }
            Viewport* made = ViewportFromEntity(g_activeMax);
            if (made) {
                // The viewport the setting names goes to the head, since the head becomes current
                // after the walk.
                if (c == setting) MoveToHead(made);
            } else if (!ViewportEntityVisible()) {
                // An entity off the sheet gets no viewport; the walk goes on.
            } else {
                // The entity is visible, yet no viewport came of it. A full list ends the walk, as
                // no later record could succeed; otherwise this one alone failed and the walk goes
                // on.
                int all = 0;
                for (Viewport* v = ViewportListHead; v; v = v->next) ++all;
                if (all >= g_activeMax) break;
            }
        }
        c = next;
    }
    // The chain head becomes current and its number the setting.
    CurrentViewport = ViewportListHead;
    // The setting is taken from the list as it turned out, so it cannot name a viewport that was
    // not made.
    g_currentSetting = ViewportListHead ? ViewportListHead->number : 1;
    ViewportsChainAll();
    IgnoreResult(SpaceSettingsSelect());
    return 1;
}

int ViewportsSyncRecords(int linkFlag) {
    if (LayoutModeWord() != 0 || !ViewportListHead) return 0;
    EntitiesForget();
    // Set before the loop because storing record 1 writes this value into its name.
    g_currentSetting = ViewportListHead->number;
    CurrentViewport = ViewportListHead;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        ViewportRecord rec{};
        if (ViewportRecordFetch(v->number, &rec) != 0 || rec.entity == kNullObjectId) continue;
        if (EntityLoadById(rec.entity) != 0) continue;
        // Settings go into the current-entity record, so this must stand between loading the
        // entity and committing it.
        ViewportSettingsToXdata();
        LegacyEntityRecord& r = EntityRecord();
        // The overall view's entity follows the view: its frame is centred on the view centre, as
        // high as the view and as wide as the height times the aspect. A height of 9 with an
        // aspect of 1.5 gives a width of 13.5.
        if (v == &OverallPaperView) {
            r.Center = Point3{v->viewCentreX, v->viewCentreY, kOverallCentreZ};
            const double aspect = ScreenAspect() > 0.0 ? ScreenAspect() : v->aspectRatio();
            r.SpanWidth = v->viewHeight() * aspect;
            r.SpanHeight = v->viewHeight();
        }
        IgnoreResult(CurrentObjectCommit());
        // A viewport on the display list is live by definition, so its record loses the erased bit
        // and gains the active one.
        rec.flags = static_cast<std::uint8_t>((rec.flags & ~kVpRecordErased) | kVpRecordActive);
        // The links repeat the order of the list, ending with 0. Without linkFlag the stored links
        // stay as they are.
        if (linkFlag) rec.next = v->next ? v->next->number : 0;
        ViewportRecordStore(v->number, rec);
    }
    CurrentViewport = ViewportListHead;
    IgnoreResult(ViewportEnsureCurrent());
    return 0;
}

int ViewportsSaveAll() {
    if (!CurrentDatabaseWrapper()) return 0;
    return ViewportsSyncRecords(1);
}

int ViewportListMatchEntities(Viewport** first, Viewport** second, int count) {
    int matched = 0;
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v && matched < count; v = v->next) {
        // The overall view is passed over, so first and second receive model viewports only. They
        // stay null when fewer are matched, and the walk stops once count is reached.
        if (v == &OverallPaperView) continue;
        ViewportRecord rec{};
        if (ViewportRecordFetch(v->number, &rec) != 0 || rec.entity == kNullObjectId) continue;
        if (EntityLoadById(rec.entity) != 0 || !ViewportEntityVisible()) continue;
        CurrentViewport = v;
        IgnoreResult(ViewportDeriveParams(v));
        if (matched == 0 && first) *first = v;
        if (matched == 1 && second) *second = v;
        ++matched;
    }
    CurrentViewport = saved;
    return matched;
}

int ViewportFromChangedEntity(const void*, const void*, int scaleFlag, const Point3* base, double scale) {
    LegacyEntityRecord& r = EntityRecord();
    // May be null: an entity can have changed while it has no display viewport. In that case the
    // view is read from and written to its extended data instead.
    Viewport* v = ViewportByNumber(r.ViewportIndex);
    if (scaleFlag && base) {
        double height = 0.0, centre[3] = {0, 0, 0};
        void* places[2] = {&height, centre};
        const int keys[3] = {kVpKeyViewHeight, kVpKeyViewCentre, 0};
        if (v) {
            height = v->viewHeight();
        } else if (ViewportXdataReadFields(places, keys) != 0) {
            return 0;
        }
        // The view height is divided by the scale: a height of 10 with scale 2 becomes 5. A scale
        // of 0 leaves it alone.
        const double newHeight = scale != 0.0 ? height / scale : height;
        const bool zeroOffset = v && (v->markerSetting & 1);
        // The entity centre's distance from the base is converted from paper to view units by the
        // new view height over the frame height. Centre 8, base 2, view height 5 and frame height
        // 10 give 6 * 0.5 = 3, which is added to the view centre. Bit 0 of the marker setting
        // suppresses the shift.
        const double cx =
            zeroOffset ? 0.0 : (r.Center.x - base->x) * (newHeight / (r.SpanHeight != 0 ? r.SpanHeight : 1));
        const double cy =
            zeroOffset ? 0.0 : (r.Center.y - base->y) * (newHeight / (r.SpanHeight != 0 ? r.SpanHeight : 1));
        if (v) {
            v->viewHeight() = newHeight;
            v->viewCentreX += cx;
            v->viewCentreY += cy;
            // ViewportSettingsToXdata writes the current viewport, so v is made current just for
            // the call.
            Viewport* const saved = CurrentViewport;
            CurrentViewport = v;
            ViewportSettingsToXdata();
            CurrentViewport = saved;
        } else {
            centre[0] += cx;
            centre[1] += cy;
            const void* out[2] = {&newHeight, centre};
            IgnoreResult(ViewportXdataWriteFields(out, keys));
        }
    }
    IgnoreResult(CurrentObjectCommit());
    // The frame of an existing viewport is taken over from the entity even when no scaling was
    // asked for.
    if (v) {
        v->cornerX0 = r.Center.x - r.SpanWidth / 2;
        v->cornerX1 = r.Center.x + r.SpanWidth / 2;
        v->cornerY0 = r.Center.y - r.SpanHeight / 2;
        v->cornerY1 = r.Center.y + r.SpanHeight / 2;
        IgnoreResult(ViewportDeriveParams(v));
        return 1;
    }
    ViewportRecord rec{};
    // No display viewport exists, but the record is active, so the change may have brought the
    // entity onto the sheet; ViewportFromEntity decides that.
    if (ViewportRecordFetch(r.ViewportIndex, &rec) == 0 && (rec.flags & kVpRecordActive))
        return ViewportFromEntity(g_activeMax) ? 1 : 0;
    return 0;
}

int ViewportEntityWriteBack() {
    if (LayoutModeWord() != 0) return 0;
    // An entity without a display viewport has nothing newer to write, so it is left uncommitted
    // and the answer is 0.
    Viewport* v = ViewportByNumber(EntityRecord().ViewportIndex);
    if (!v) return 0;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = v;
    ViewportSettingsToXdata();
    CurrentViewport = saved;
    IgnoreResult(CurrentObjectCommit());
    return 1;
}

// ---- Layout switches
// -------------------------------------------------------------------------------------------

int LayoutRefresh() {
    if (LayoutModeWord() != 0) {
        TiledChainReset();
        // Defaults are set up when the table has no usable viewports under the active name; the
        // head is then made current and the list chained.
        if (!ViewportsFromTable(kViewportActiveName)) ViewportInitDefaults();
        CurrentViewport = ViewportListHead;
        ViewportsChainAll();
        return 1;
    }
    return ViewportsRebuildFromEntities(0);
}

int TiledLayoutEnter() {
    if (LayoutModeWord() != 0) return 0;
    // Must come before the mode word changes, because ViewportsSyncRecords does nothing once the
    // layout is tiled.
    IgnoreResult(ViewportsSaveAll());
    UndoRecordViews(0);
    if (ViewportListHead == &OverallPaperView && OverallPaperView.next) {
        // The overall viewport takes over the view of the viewport that follows it.
        CurrentViewport = OverallPaperView.next;
        // The settings serve as the carrier: the first model viewport's view is written into them
        // and read back with the overall view current.
        ViewportToSettings();
        CurrentViewport = &OverallPaperView;
        ViewportFromSettings();
    }
    PendingUiRefresh();
    // The mode word is set before the two calls below, since both choose their branch by it.
    LayoutModeWordSet(1);
    IgnoreResult(SpaceSettingsSelect());
    IgnoreResult(LayoutRefresh());
    DisplayStatusLayerItemUpdate();
    return 1;
}

namespace {
std::int16_t g_displayMode = 0;
}  // namespace

std::int16_t DisplayModeValue() {
    return g_displayMode;
}

void DisplayModeValueRecordUndo() {
    std::uint16_t region = 0, offset = 0;
    // A failed encoding means the undo log does not know this variable yet, so it is registered
    // before the change is recorded.
    if (!UndoAddressEncode(&g_displayMode, sizeof g_displayMode, &region, &offset))
        UndoRegionRegister(&g_displayMode, sizeof g_displayMode);
    UndoRecordChange(0, &g_displayMode, sizeof g_displayMode, 1, "display mode");
}

void DisplayModeValueSet(int value, int recordUndo) {
    // Recorded before the assignment, while the word still holds the value to go back to.
    if (recordUndo) DisplayModeValueRecordUndo();
    g_displayMode = static_cast<std::int16_t>(value);
    ModeValueSet(kDisplayModeFrame, value);
}

int PaperLayoutEnter() {
    if (LayoutModeWord() == 0) return 0;
    UndoRecordViews(0);
    // The tiled viewports are filed under the active name, replacing the older entries, so that
    // LayoutRefresh can load them when the tiled layout returns. This needs the list as it is now,
    // before the mode changes.
    if (ViewportListHead && LegacyTableHandleOf(kLegacyTableViewport)->tableId != kNullObjectId) {
        ViewportTableEraseName(kViewportActiveName);
        IgnoreResult(ViewportsApplyAll(kViewportActiveName));
    }
    // The saved frame's display goes off in the paper layout (undone with the switch).
    DisplayModeValueSet(0, 1);
    PendingUiRefresh();
    LayoutModeWordSet(0);
    IgnoreResult(SpaceSettingsSelect());
    IgnoreResult(LayoutRefresh());
    return 1;
}

namespace {

void MarkersUpdateAll() {
    Viewport* const raised = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        // ViewportMarkerState works on the current viewport, so the global walks the list and is
        // put back afterwards.
        CurrentViewport = v;
        IgnoreResult(ViewportMarkerState('U'));
    }
    CurrentViewport = raised;
}

}  // namespace

int PaperSpaceActivate() {
    // Tiled model viewports have no paper space to switch to: the overall viewport is not on their list, so
    // there is nothing to raise (answered 0, as before the paper layout existed).
    if (LayoutModeWord() != 0) return 0;
    // Whether paper space is active is told by the overall view being the head of the list, so
    // raising it is the switch itself.
    if (ViewportListHead != &OverallPaperView) {
        IgnoreResult(ViewportRaise(&OverallPaperView));
        IgnoreResult(SpaceSettingsSelect());
        MarkersUpdateAll();
        return 1;
    }
    if (InputShouldEchoPrompts()) Say(kMsgPaperAlreadyActive, "The paper layout is already active.\n");
    return 0;
}

int ModelViewportActivate() {
    if (LayoutModeWord() != 0 || ViewportListHead != &OverallPaperView) {
        if (InputShouldEchoPrompts()) Say(kMsgPaperNotActive, "The paper layout is not active.\n");
        return 0;
    }
    // The candidate is the viewport after the current one. A null current viewport, or one at the
    // end of the list, leads to the message below.
    Viewport* const following = CurrentViewport ? CurrentViewport->next : nullptr;
    if (!following) {
        Say(kMsgNoModelViewport, "The paper layout has no model viewport.\n");
        return 0;
    }
    IgnoreResult(ViewportRaise(following));
    CurrentViewport = following;
    IgnoreResult(SpaceSettingsSelect());
    MarkersUpdateAll();
    return 1;
}

int ViewportSpaceSettingsSelect() {
    const Viewport* probe = g_testCurrent ? CurrentViewport : ViewportListHead;
    // Paper space needs both conditions: the paper layout, and the overall view as the viewport
    // tested.
    const int paper = LayoutModeWord() == 0 && probe == &OverallPaperView ? 1 : 0;
    ModelTileWord = static_cast<std::int16_t>(paper ? 0 : 1);
    DisplayUcsRecordSelect(paper);
    IgnoreResult(SelectSpaceSettings());
    return paper;
}

int SpaceSettingsSelect() {
    // Adds the recomputing of the viewports and the status display to the bare selection.
    // ViewportsRebuildFromEntities uses the bare one when it gives up early.
    const int paper = ViewportSpaceSettingsSelect();
    ViewportsRecomputeAll();
    DisplayStatusLayerItemUpdate();
    return paper;
}

// ---- Maps
// -------------------------------------------------------------------------------------------------------

void ViewportDeviceToPaper(double x, double y, double* outX, double* outY) {
    // A straight linear map from the window to the viewport's frame on the sheet, each axis on its
    // own. With a window from 0 to 100 and corners at 2 and 6, x 25 becomes 3. An axis of zero
    // extent passes its value through. There must be a current viewport.
    Viewport* v = CurrentViewport;
    const double w = v->windowXMax() - v->windowXMin(), h = v->windowYMax() - v->windowYMin();
    const double paperH = v->cornerY1 - v->cornerY0, paperW = v->cornerX1 - v->cornerX0;
    *outX = w != 0.0 ? v->cornerX0 + (x - v->windowXMin()) / w * paperW : x;
    *outY = h != 0.0 ? v->cornerY0 + (y - v->windowYMin()) / h * paperH : y;
}

void ViewportPaperToDevice(double x, double y, double* outX, double* outY) {
    // The inverse of ViewportDeviceToPaper: with the same window and corners, 3 goes back to 25.
    // Here it is a frame of zero size that passes the value through.
    Viewport* v = CurrentViewport;
    const double w = v->windowXMax() - v->windowXMin(), h = v->windowYMax() - v->windowYMin();
    const double paperH = v->cornerY1 - v->cornerY0, paperW = v->cornerX1 - v->cornerX0;
    *outX = paperW != 0.0 ? v->windowXMin() + (x - v->cornerX0) / paperW * w : x;
    *outY = paperH != 0.0 ? v->windowYMin() + (y - v->cornerY0) / paperH * h : y;
}

void RectangleCornersFromDiagonal() {
    LegacyEntityRecord& r = EntityRecord();
    // P1 and P3 are taken as opposite corners in either order. From (5, 1) and (2, 4) the result
    // is P1 (2, 1), P2 (5, 1), P3 (5, 4) and P4 (2, 4). The z of the original P1 goes to all four,
    // so the rectangle is flat.
    Point3 a = r.P1, c = r.P3;
    if (a.x > c.x) std::swap(a.x, c.x);
    if (a.y > c.y) std::swap(a.y, c.y);
    r.P1 = a;
    r.P3 = Point3{c.x, c.y, a.z};
    r.P2 = Point3{r.P3.x, r.P1.y, r.P1.z};
    r.P4 = Point3{r.P1.x, r.P3.y, r.P1.z};
}

// ---- Seams
// ---------------------------------------------------------------------------------------------------------

void ViewportSettingsToErasedEntity(ApiObject*, int number) {
    // The entity is open for write in its erase; the settings go into the record's list when it stands
    // for that entity, which the erase through the record makes so.
    if (EntityRecord().TypeCode != kTypeCodeViewport && EntityRecord().TypeCode != -kTypeCodeViewport) return;
    // The number guards against writing one viewport's settings into another entity that happens
    // to be in the record.
    if (EntityRecord().ViewportIndex != number || !CurrentViewport) return;
    WriteSection(CurrentList(), CurrentViewport, nullptr);
}

namespace {

// Before a regeneration: the records take the chain as it is shown (links and the current-viewport
// setting). The entities are left alone here: a command may hold its entity in the current-entity record
// around the regeneration; the settings go into the entities when the drawing is saved.
void ViewportSyncAllStep() {
    if (LayoutModeWord() != 0 || !CurrentDatabaseWrapper() || !ViewportListHead) return;
    // Set before the loop so that storing record 1 carries the new setting into its name.
    g_currentSetting = ViewportListHead->number;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        ViewportRecord rec{};
        // The plain fetch is used because looking up the entity could start a walk of paper space,
        // which would overwrite the current-entity record.
        if (RecordFetchPlain(v->number, &rec) != 0 || (rec.flags & kVpRecordErased)) continue;
        rec.next = v->next ? v->next->number : 0;
        ViewportRecordStore(v->number, rec);
    }
}

// The save's step before this one was installed: the drawing's own view settings into its active record,
// which is all a session without display viewports (the console) has to keep.
void (*g_saveWithoutViewports)(int layoutMode) = nullptr;

void SaveViewportsStep(int layoutMode) {
    // An empty list means there is nothing on display to save, so the step that was installed
    // before takes over if there was one.
    if (!ViewportListHead) {
        if (g_saveWithoutViewports) g_saveWithoutViewports(layoutMode);
        return;
    }
    // In the tiled layout the table entries under the active name are replaced as a set; erasing
    // first keeps viewports that no longer exist from staying behind.
    if (layoutMode) {
        ViewportTableEraseName(kViewportActiveName);
        IgnoreResult(ViewportsApplyAll(kViewportActiveName));
        return;
    }
    IgnoreResult(ViewportsSaveAll());
    // Runs after the entities are written, so the records are checked against what was just saved.
    ViewportTableRefresh();
}

}  // namespace

void ViewportSettingsInstall() {
    InputCommandServices services{};
    services.paperLayoutSwitch = &PaperSpaceActivate;
    services.modelSpaceSwitch = &ModelViewportActivate;
    // A viewport change the input makes is undone with the viewport list the undo log records.
    services.undoRecordViewportList = &UndoRecordViewportList;
    // Typed distances in the drawing's units, feet and inches, fractions and suffixes.
    services.parseDistanceText = &ParseDistanceTextHook;
    InputCommandServicesSet(services);
    ViewportEntitySyncAllHookSet(&ViewportSyncAllStep);
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    // The test makes a second installation harmless: without it SaveViewportsStep would be kept as
    // its own predecessor and would call itself without end when the list is empty.
    if (hooks.saveViewports != &SaveViewportsStep) g_saveWithoutViewports = hooks.saveViewports;
    hooks.saveViewports = &SaveViewportsStep;
    HeaderLegacyHooksSet(hooks);
}

// ---- Commands
// -----------------------------------------------------------------------------------------------------

int ModelSpaceCommand() {
    return ModelViewportActivate();
}

int PaperSpaceCommand() {
    return PaperSpaceActivate();
}

int LayoutModeCommand() {
    char prompt[128];
    std::snprintf(prompt, sizeof prompt, "%s <%d>: ",
                  MsgTextOr(kViewportSettingsGroup, kMsgLayoutModePrompt,
                            "Tiled model viewports (1) or paper layout (0)"),
                  LayoutModeWord());
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = prompt;
    int value = LayoutModeWord();
    const int answer = InputGetIntegerInRange(&request, &value, 0, 1);
    // An empty answer keeps the layout, as does one that is not a valid number. Naming the layout
    // already in use also gives 0, because both enter functions test the mode first.
    if (answer == kInputEmpty) return 0;
    if (answer != kInputOk) return 0;
    return value ? TiledLayoutEnter() : PaperLayoutEnter();
}

}  // namespace drafter
