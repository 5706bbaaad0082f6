// Tool-bar settings and panel states in the profile: large or small buttons and tool tips (read when the main
// frame is made, written when it goes), and one entry per tool panel: its visibility, kind and place.
//
//     ToolBarSettingsLoad(ProfileFileName());   // buttons and tips from the profile
//     ToolPanelStateRead(&record, "DRAFTER", "Draw", file);   // 1: the record now says where the bar was
//
// A panel entry is a visibility token, a kind token and the numbers of the place, with nothing between
// (data/messages/0900_tool_bars.txt holds the texts): "ShowFloat120,80,2" or "HideLeft0,1".
#pragma once

#include <cstdint>
#include <string>

#include "ui/framework/tool_panel.h"

namespace drafter {

// ---- Settings ---------------------------------------------------------------------------------------------------

// The button image sizes: the small pair and the large pair.
constexpr int kToolImageSmallWidth = 16, kToolImageSmallHeight = 15;
constexpr int kToolImageLargeWidth = 32, kToolImageLargeHeight = 31;
// The read buffer of a profile value.
constexpr int kToolProfileValueChars = 120;

struct ToolBarSettings {
    std::int32_t smallButtons = 1;  // large buttons start off
    std::int16_t toolTips = 1;
};
ToolBarSettings& ToolBarSettingsGet();
// 16 with small buttons, else 32 (ToolButtonSize of tool_panel.h answers the same).
int ToolButtonSizeA();
int ToolButtonSizeB();
// Small-buttons flag = !large; the button image size from the pair of that size.
void ButtonSizeSet(int large);

// Reads key of the tool-bar section: the on text sets *value to 1, the off text to 0, any other text leaves it.
// 1 when the key could be read, 0 when the read failed.
int ProfileYesNoRead(const char* key, int* value, const char* file);

// Reads both keys (large buttons starting at 0, tips at 1) and applies them: the tips switch the tool bars'
// tip tracking asks (ToolBarSettings::toolTips) and the button size.
void ToolBarSettingsLoad(const char* file);
// Writes both keys: 1 when both were written.
int ToolBarSettingsSave(const char* file);

// ---- Panel entries ----------------------------------------------------------------------------------------------

// The side word of a record kind: 3 bottom, 4 left, 5 right, 2 and any other top.
std::uint32_t ToolPanelSideWord(int kind);

// What the writer needs of a panel holder and its window.
struct ToolPanelStateSource {
    const ToolPanelRecord* record = nullptr;
    std::string group;        // the menu group of the panel's menu
    int windowExists = 0;     // the panel has a window
    int windowVisible = 0;
    int frameMinimised = 0;   // the main frame is minimised
    int floatingQuery = 0;    // the window's own state query (floating): position from its frame
    int frameLeft = 0, frameTop = 0, currentValue = 0;  // the frame's screen corner, the current item's value
    int placeA = 0, placeB = 0;  // the docking layer's place of the window (0: none reported)
};
// The panel's profile key: its name, the separator and its group's name.
std::string ToolPanelKey(const ToolPanelStateSource& holder);
void ToolPanelPosition(const ToolPanelStateSource& holder, int* first, int* second, int* third);
int ToolPanelPlaceA(const ToolPanelStateSource& holder);
int ToolPanelPlaceB(const ToolPanelStateSource& holder);
int ToolPanelKind(const ToolPanelStateSource& holder);
std::int16_t ToolPanelRecordX(const ToolPanelStateSource& holder);
std::int16_t ToolPanelRecordY(const ToolPanelStateSource& holder);
std::int16_t ToolPanelRecordZ(const ToolPanelStateSource& holder);

// The entry's text for the holder; empty for a kind outside 1..5.
std::string ToolPanelStateFormat(const ToolPanelStateSource& holder);
// Fills the record from an entry's text: 1, or 0 with the record unchanged when the text does not match.
int ToolPanelStateParse(const char* text, ToolPanelRecord* record);
// Reads the panel's entry into the record: 1 when a complete entry was read.
int ToolPanelStateRead(ToolPanelRecord* record, const char* group, const char* name, const char* file);
// Writes the panel's entry: 1, or 0 for a kind outside 1..5 or a failed write.
int ToolPanelStateWrite(const ToolPanelStateSource& holder, const char* file);

}  // namespace drafter
