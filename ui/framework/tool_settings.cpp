// Tool-bar settings and panel states in the profile (tool_settings.h).
#include "ui/framework/tool_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "platform/ini.h"

namespace drafter {

namespace {

// The texts of the entries: their string ids and built-in defaults.
enum ToolText {
    kTextSection = 8560,
    kTextLargeKey = 8561,
    kTextTipsKey = 8562,
    kTextOn = 8563,
    kTextOff = 8564,
    kTextPanelSection = 8565,
    kTextKeySeparator = 8566,
    kTextShown = 8567,
    kTextHidden = 8568,
    kTextKindFloat = 8569,  // kinds 1 to 5 follow in order
};
// ToolText indexes this table with id - kTextSection, so its order and length must follow the
// enum. The kind texts start at index 9: kind 5 (right) has id 8569 + 5 - 1 = 8573, index 13.
const char* const kToolTextDefaults[] = {
    "ToolBars", "LargeButtons", "ToolTips", "Y", "N", "ToolPanels", "@",
    "Show", "Hide", "Float", "Top", "Bottom", "Left", "Right",
};

std::string ToolText(int id) {
    char buffer[64];
    ResStringLoad(id, kToolTextDefaults[id - kTextSection], buffer, sizeof buffer);
    return buffer;
}

// The number formats of the entries.
constexpr const char* kTwoNumbers = "%d,%d";
constexpr const char* kThreeNumbers = "%d,%d,%d";

// The reader's cursor: a token matches when the text at the cursor starts with it.
int ToolTokenMatch(const char** cursor, const std::string& token) {
    // An empty token is refused, because a comparison over zero characters would match at every
    // position. The cursor moves only on a match, so after a failure the caller can try another
    // token at the same place.
    if (token.empty() || std::strncmp(*cursor, token.c_str(), token.size()) != 0) return 0;
    *cursor += token.size();
    return 1;
}
// One decimal number, after the separator of the formats when there is one.
int ToolNumberScan(const char** cursor, int* out, int first) {
    // Scanning works on a copy, so a failed number leaves both the cursor and *out as they were.
    const char* p = *cursor;
    if (!first) {
        if (*p != ',') return 0;
        ++p;
    }
    char* end = nullptr;
    // strtol would also accept leading blanks and a plus sign; this test rejects both, so "120,
    // 80" fails at the blank after the comma.
    if (!(*p == '-' || (*p >= '0' && *p <= '9'))) return 0;
    const long value = std::strtol(p, &end, 10);
    // A lone "-" passes the test above but leaves end at p. The range is that of the 16-bit
    // placement fields, so 32767 is accepted and 32768 refused, and the narrowing in
    // ToolPanelStateParse loses nothing.
    if (end == p || value < -32768 || value > 32767) return 0;
    *out = static_cast<int>(value);
    *cursor = end;
    return 1;
}

}  // namespace

// ---- Settings ---------------------------------------------------------------------------------------------------

ToolBarSettings& ToolBarSettingsGet() {
    static ToolBarSettings settings;
    return settings;
}

int ToolButtonSize() {
    return ToolBarSettingsGet().smallButtons ? 16 : 32;
}
int ToolButtonSizeA() {
    return ToolButtonSize();
}
int ToolButtonSizeB() {
    return ToolButtonSize();
}

// The flag and the image size change together here, so ToolButtonSize and the shared button
// geometry keep agreeing. Any nonzero argument means large, giving 32 by 31 images; 0 gives 16 by
// 15.
void ButtonSizeSet(int large) {
    ToolBarSettingsGet().smallButtons = large == 0 ? 1 : 0;
    ToolButtonGeometry& g = ToolButtonGeometryGet();
    g.imageWidth = large ? kToolImageLargeWidth : kToolImageSmallWidth;
    g.imageHeight = large ? kToolImageLargeHeight : kToolImageSmallHeight;
}

int ProfileYesNoRead(const char* key, int* value, const char* file) {
    if (!key || !value || !file) return 0;
    char text[kToolProfileValueChars];
    text[0] = '\0';
    const std::string section = ToolText(kTextSection);
    // The key is looked up first, so a missing key returns 0, while a key that is present but
    // empty still returns 1 with *value untouched.
    if (!IniHasKey(file, section.c_str(), key)) return 0;
    IniReadString(file, section.c_str(), key, "", text, sizeof text);
    // The comparison is exact, case included: with the default texts "Y" sets 1, but "y" leaves
    // the caller's value.
    if (ToolText(kTextOn) == text) *value = 1;
    else if (ToolText(kTextOff) == text) *value = 0;
    return 1;
}

void ToolBarSettingsLoad(const char* file) {
    // These starting values are the defaults: ProfileYesNoRead writes only for a recognised text,
    // so its results can be ignored below.
    int large = 0, tips = 1;
    (void)ProfileYesNoRead(ToolText(kTextLargeKey).c_str(), &large, file);
    (void)ProfileYesNoRead(ToolText(kTextTipsKey).c_str(), &tips, file);
    ToolBarSettingsGet().toolTips = static_cast<std::int16_t>(tips);
    ButtonSizeSet(large);
}

int ToolBarSettingsSave(const char* file) {
    const std::string section = ToolText(kTextSection);
    const std::string on = ToolText(kTextOn), off = ToolText(kTextOff);
    const ToolBarSettings& s = ToolBarSettingsGet();
    int ok = file != nullptr;
    if (ok) {
        // The key stores large buttons while the setting holds small ones, hence the swapped
        // texts: smallButtons 1 writes the off text. If this write fails, the tips key is not
        // attempted.
        ok = IniWriteString(file, section.c_str(), ToolText(kTextLargeKey).c_str(),
                            (s.smallButtons ? off : on).c_str()) &&
             IniWriteString(file, section.c_str(), ToolText(kTextTipsKey).c_str(),
                            (s.toolTips ? on : off).c_str());
    }
    return ok ? 1 : 0;
}

// ---- Panel entries ----------------------------------------------------------------------------------------------

std::uint32_t ToolPanelSideWord(int kind) {
    switch (kind) {
    case kToolPanelBottom: return 0x8200;
    case kToolPanelLeft: return 0x1400;
    case kToolPanelRight: return 0x4100;
    default: return 0x2800;
    }
}

std::string ToolPanelKey(const ToolPanelStateSource& holder) {
    // Without a record the key begins with the separator. ToolPanelStateRead builds its key in the
    // same form, so both must change together or saved entries are no longer found.
    const std::string name = holder.record ? holder.record->name : std::string();
    return name + ToolText(kTextKeySeparator) + holder.group;
}

// A is the second number of an entry (placement[1]) and B the first (placement[0]). An existing
// window's docking place takes precedence over the record.
int ToolPanelPlaceA(const ToolPanelStateSource& holder) {
    if (holder.windowExists) return holder.placeA;
    return holder.record ? holder.record->placement[1] : 0;
}
int ToolPanelPlaceB(const ToolPanelStateSource& holder) {
    if (holder.windowExists) return holder.placeB;
    return holder.record ? holder.record->placement[0] : 0;
}

// The place comes from one of three sources: the record while there is no window, the frame's
// corner and current value when the window reports itself floating, or else the docking place with
// 0 as third number.
void ToolPanelPosition(const ToolPanelStateSource& holder, int* first, int* second, int* third) {
    if (!holder.windowExists) {
        *first = ToolPanelRecordX(holder);
        *second = ToolPanelRecordY(holder);
        *third = ToolPanelRecordZ(holder);
    } else if (holder.floatingQuery) {
        *first = holder.frameLeft;
        *second = holder.frameTop;
        *third = holder.currentValue;
    } else {
        *first = ToolPanelPlaceB(holder);
        *second = ToolPanelPlaceA(holder);
        *third = 0;
    }
}

int ToolPanelKind(const ToolPanelStateSource& holder) {
    return holder.record ? holder.record->kind : 0;
}
std::int16_t ToolPanelRecordX(const ToolPanelStateSource& holder) {
    return holder.record ? holder.record->placement[0] : 0;
}
std::int16_t ToolPanelRecordY(const ToolPanelStateSource& holder) {
    return holder.record ? holder.record->placement[1] : 0;
}
std::int16_t ToolPanelRecordZ(const ToolPanelStateSource& holder) {
    return holder.record ? holder.record->placement[2] : 0;
}

std::string ToolPanelStateFormat(const ToolPanelStateSource& holder) {
    const int kind = ToolPanelKind(holder);
    // A holder without a record has kind 0 and also leaves here, with the empty text that
    // ToolPanelStateWrite takes as nothing to write.
    if (kind < kToolPanelFloating || kind > kToolPanelRight) return std::string();
    const bool shown = (holder.windowExists && holder.windowVisible) || holder.frameMinimised;
    std::string text = ToolText(shown ? kTextShown : kTextHidden);
    text += ToolText(kTextKindFloat + kind - 1);
    // Three 32-bit numbers need at most 3 * 11 characters, two commas and the terminator, 36 in
    // all, so 48 is enough.
    char numbers[48];
    if (kind == kToolPanelFloating) {
        int a = 0, b = 0, c = 0;
        ToolPanelPosition(holder, &a, &b, &c);
        std::snprintf(numbers, sizeof numbers, kThreeNumbers, a, b, c);
    } else {
        std::snprintf(numbers, sizeof numbers, kTwoNumbers, ToolPanelPlaceB(holder), ToolPanelPlaceA(holder));
    }
    return text + numbers;
}

// Everything is parsed into locals and the record is written only after the last check.
// "HideLeft0,1" gives shown 0, kind 4 and values 0 and 1, with the record's third number kept.
int ToolPanelStateParse(const char* text, ToolPanelRecord* record) {
    if (!text || !record) return 0;
    const char* cursor = text;
    int shown = 0;
    if (ToolTokenMatch(&cursor, ToolText(kTextShown))) shown = 1;
    else if (!ToolTokenMatch(&cursor, ToolText(kTextHidden))) return 0;
    // The kinds are tried left, right, top, bottom, then floating.
    static const int kOrder[] = {kToolPanelLeft, kToolPanelRight, kToolPanelTop, kToolPanelBottom,
                                 kToolPanelFloating};
    int kind = 0;
    // The first matching text wins, so if one kind's text began with another's, this order would
    // decide between them.
    for (int k : kOrder)
        if (ToolTokenMatch(&cursor, ToolText(kTextKindFloat + k - 1))) {
            kind = k;
            break;
        }
    if (kind == 0) return 0;
    int values[3] = {0, 0, record->placement[2]};  // the third stays for the docked kinds
    if (!ToolNumberScan(&cursor, &values[0], 1) || !ToolNumberScan(&cursor, &values[1], 0)) return 0;
    if (kind == kToolPanelFloating && !ToolNumberScan(&cursor, &values[2], 0)) return 0;
    // Leftover text refuses the entry: a docked "HideLeft0,1,2" stops before ",2" and fails.
    if (*cursor != '\0') return 0;
    for (int i = 0; i < 3; ++i) record->placement[i] = static_cast<std::int16_t>(values[i]);
    record->kind = kind;
    // Only bit 0 of shown changes; its other bits are kept.
    record->shown = shown ? (record->shown | 1) : (record->shown & ~1);
    return 1;
}

int ToolPanelStateRead(ToolPanelRecord* record, const char* group, const char* name, const char* file) {
    if (!record || !group || !name || !file) return 0;
    const std::string section = ToolText(kTextPanelSection);
    const std::string key = std::string(name) + ToolText(kTextKeySeparator) + group;
    // With no entry the function returns here and the record keeps the state it came with.
    if (!IniHasKey(file, section.c_str(), key.c_str())) return 0;
    char text[kToolProfileValueChars];
    text[0] = '\0';
    IniReadString(file, section.c_str(), key.c_str(), "", text, sizeof text);
    return ToolPanelStateParse(text, record);
}

int ToolPanelStateWrite(const ToolPanelStateSource& holder, const char* file) {
    const std::string value = ToolPanelStateFormat(holder);
    // Nothing is written for an empty text, so an entry already in the profile stays as it is.
    if (value.empty() || !file) return 0;
    return IniWriteString(file, ToolText(kTextPanelSection).c_str(), ToolPanelKey(holder).c_str(), value.c_str())
               ? 1
               : 0;
}

}  // namespace drafter
