// Fuzz target: the typed values of the profile (ProfileReadPlacement, ProfileReadColor, ProfileReadFont) and a
// tool panel's entry (ToolPanelStateRead). The bytes are the text of a profile file's section; its lines
// become the values of the show-state, rectangle, colour and font keys in turn, and the fifth the panel's. Whatever the readers take must come back equal through the
// writers and the readers again, and a refused text leaves the caller's value as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_world.h"
#include "ui/framework/tool_settings.h"
#include "ui/profile/profile_values.h"

namespace profile_values_fuzz {

using namespace drafter;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace profile_values_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    using namespace profile_values_fuzz;
    FuzzWorldStart();
    // The lines, in the order of the keys, as the section's values.
    const char* const keys[] = {"WinShow", "WinRect", "Back", "WinFont", "Draw@G"};
    std::string section = "[Frame]\n";
    std::size_t at = 0;
    for (const char* key : keys) {
        std::size_t end = at;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        // The panel's entry is in the panels' section.
        if (std::strcmp(key, "Draw@G") == 0) section += "[ToolPanels]\n";
        section +=
            std::string(key) + "=" + std::string(reinterpret_cast<const char*>(data) + at, end - at) + "\n";
        at = end < size ? end + 1 : size;
    }
    const char* path =
        FuzzFileOf(reinterpret_cast<const std::uint8_t*>(section.data()), section.size(), "in.ini");
    if (!path) return 0;
    const std::string in = path;

    RectI rect{1, 2, 3, 4};
    int show = 2;
    const int placed = ProfileReadPlacement("Frame", "Win", in.c_str(), &rect, &show);
    if (show < 0 || show > kShowStateMax) Fail("a show state outside 0..3 was taken");
    if (!placed && !(rect == RectI{1, 2, 3, 4})) Fail("a refused rectangle changed the caller's");
    std::uint32_t colour = 0x00ABCDEF;
    const int coloured = ProfileReadColor("Frame", "Back", 0, &colour, in.c_str());
    if (!coloured && colour != 0x00ABCDEF) Fail("a refused colour changed the caller's");
    LogicalFontRecord font;
    std::snprintf(font.faceName, sizeof font.faceName, "%s", "Before");
    const int fonted = ProfileReadFont("Frame", "Win", &font, in.c_str());
    if (!fonted && std::strcmp(font.faceName, "Before") != 0) Fail("a refused font changed the caller's");
    if (fonted && (font.faceName[0] == '\0' || std::strlen(font.faceName) > kFontFaceMax))
        Fail("a bad face was taken");

    // What was taken comes back through the writers.
    const std::string out = std::string(FuzzWorldDirectory()) + "/out.ini";
    std::remove(out.c_str());
    WindowPlacement placement{show, rect};
    if (placed && !ProfileWritePlacement("Frame", "Win", out.c_str(), &placement))
        Fail("the placement was not written");
    if (coloured && !ProfileWriteColor("Frame", "Back", colour, out.c_str()))
        Fail("the colour was not written");
    if (fonted && !ProfileWriteFont("Frame", "Win", font, out.c_str())) Fail("the font was not written");
    if (placed) {
        RectI back{0, 0, 1, 1};
        int backShow = 0;
        if (!ProfileReadPlacement("Frame", "Win", out.c_str(), &back, &backShow) || backShow != show) {
            Fail("the placement does not read back");
        }
        RectI normal = rect;
        if (RectIsOnScreen(&normal) && !(back == rect)) Fail("the rectangle does not read back");
    }
    if (coloured) {
        std::uint32_t back = 0;
        if (!ProfileReadColor("Frame", "Back", 0x123456, &back, out.c_str()) || back != colour) {
            Fail("the colour does not read back");
        }
    }
    if (fonted) {
        LogicalFontRecord back;
        if (!ProfileReadFont("Frame", "Win", &back, out.c_str()) ||
            std::strcmp(back.faceName, font.faceName) != 0 || back.height != font.height ||
            back.weight != font.weight || back.italic != font.italic) {
            Fail("the font does not read back");
        }
    }
    // The panel's entry: refused leaves the record as built; taken comes back through the writer.
    ToolPanelRecord record("Draw", 7, 8, 9, kToolPanelBottom, 0);
    const int entered = ToolPanelStateRead(&record, "G", "Draw", in.c_str());
    if (!entered && (record.kind != kToolPanelBottom || record.shown != 0 || record.placement[0] != 7 ||
                     record.placement[1] != 8 || record.placement[2] != 9))
        Fail("a refused panel entry changed the record");
    if (entered) {
        if (record.kind < kToolPanelFloating || record.kind > kToolPanelRight) Fail("a panel kind outside 1..5");
        ToolPanelStateSource source;
        source.record = &record;
        source.group = "G";
        source.frameMinimised = record.shown & 1;  // no window: shown only through the minimised frame
        if (!ToolPanelStateWrite(source, out.c_str())) Fail("the panel entry was not written");
        ToolPanelRecord back("Draw", 0, 0, record.placement[2], kToolPanelTop, record.shown ^ 1);
        if (!ToolPanelStateRead(&back, "G", "Draw", out.c_str()) || back.kind != record.kind ||
            (back.shown & 1) != (record.shown & 1) || back.placement[0] != record.placement[0] ||
            back.placement[1] != record.placement[1] || back.placement[2] != record.placement[2])
            Fail("the panel entry does not read back");
    }
    std::remove(out.c_str());
    return 0;
}
