/*
 * Captures the start-up banner as text and spreads it over the tiles of a modal dialog. The text
 * is gathered by swapping the start-up output function for a collector that appends to a string
 * reached through a file-level pointer, so capture is not thread-safe. Defining and filling the
 * dialog share one key function, which keeps the tile names in step. The definition must be
 * registered before the dialog is started.
 */
#include "app/information_box.h"

#include <cstdio>

#include "app/engine_startup.h"
#include "app/services/message_boxes.h"
#include "commands/dialogs/dialog_model.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

std::string* g_bannerCollector = nullptr;

// Adds a line end only where the text lacks one, because InformationBoxFill splits at '\n'.
void CollectBannerLine(const char* line, int) {
    if (!g_bannerCollector || !line) return;
    *g_bannerCollector += line;
    if (g_bannerCollector->empty() || g_bannerCollector->back() != '\n') *g_bannerCollector += '\n';
}

std::string TileKey(int index) {
    if (index == 0) return kInformationDialog;
    char key[16];
    std::snprintf(key, sizeof key, kInformationKeyFormat, index);
    return key;
}

void InformationAccept(Dialog* dialog, const char*) {
    DialogEnd(dialog, kDialogStatusAccept);
}

}  // namespace

void InformationDialogDefine() {
    if (DialogDefinitionFind(kInformationDialog)) return;
    DialogDefinition definition;
    definition.name = kInformationDialog;
    for (int i = 0; i < kInformationLinesMax; ++i) {
        DialogTile tile;
        tile.key = TileKey(i);
        tile.kind = kDialogTileText;
        definition.tiles.push_back(tile);
    }
    DialogTile accept;
    accept.key = kDialogAcceptKey;
    accept.kind = kDialogTileButton;
    accept.label = "OK";
    definition.tiles.push_back(accept);
    DialogDefinitionAdd(definition);
}

std::string StartupBannerText(int mode) {
    std::string text;
    // The outer collector and the previous output function are both put back afterwards, so a
    // nested capture leaves the outer one intact.
    std::string* outer = g_bannerCollector;
    g_bannerCollector = &text;
    const StartupOutputFn previous = StartupOutputSet(&CollectBannerLine);
    (void)StartupBannerShow(mode);
    StartupOutputSet(previous);
    g_bannerCollector = outer;
    return text;
}

// Lines beyond the ninth are dropped. For "  A\nB", "A" goes to "about", the unended "B" to
// "line1", the notes to "line2" and "line3", and the result is 4. Eight banner lines leave room
// for the first note only, giving 9.
int InformationBoxFill(Dialog* dialog, const std::string& banner) {
    int index = 0;
    std::size_t at = 0;
    while (index < kInformationLinesMax) {
        const std::size_t end = banner.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = banner.substr(at, end - at);
        if (index == 0)
            line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                           : line.find_first_not_of(' '));
        TileSetValue(dialog, TileKey(index).c_str(), line.c_str());
        ++index;
        at = end + 1;
    }
    // A last piece without a line end, while tiles are left.
    if (index < kInformationLinesMax && at < banner.size()) {
        TileSetValue(dialog, TileKey(index).c_str(), banner.substr(at).c_str());
        ++index;
    }
    if (index <= kInformationLinesMax - 1) {
        TileSetValue(dialog, TileKey(index).c_str(), MsgTextOr(44, kInformationFirstNote, ""));
        ++index;
        if (index <= kInformationLinesMax - 1) {
            TileSetValue(dialog, TileKey(index).c_str(), MsgTextOr(44, kInformationSecondNote, ""));
            ++index;
        }
    }
    return index;
}

void InformationBox(int mode) {
    const std::string banner = StartupBannerText(mode);
    InformationDialogDefine();
    Dialog* dialog = DialogStart(kInformationDialog, nullptr, nullptr, 0);
    if (!dialog) {
        (void)MessageBoxAsk(0, banner.c_str());
        return;
    }
    InformationBoxFill(dialog, banner);
    TileSetAction(dialog, kDialogAcceptKey, &InformationAccept);
    (void)DialogRun(dialog);
    DialogRelease(dialog);
}

}  // namespace drafter
