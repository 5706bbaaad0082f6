// ABOUT: the information box. The start-up banner's lines go into the text tiles of a programmable dialog
// (at most nine lines: the first, with its leading blanks skipped, into the tile keyed by the dialog's name,
// line i into "line<i>"), followed, while tiles are left, by the copyright lines (44, 116) and (44, 117).
// Without a dialog host the banner is shown in a message box.
#pragma once

#include <string>

namespace drafter {

inline constexpr const char* kInformationDialog = "about";
inline constexpr const char* kInformationKeyFormat = "line%d";
constexpr int kInformationLinesMax = 9;
constexpr int kInformationFirstNote = 116;
constexpr int kInformationSecondNote = 117;

// The banner's text (StartupBannerShow with mode), its lines ended by '\n'.
std::string StartupBannerText(int mode);
// Places banner into dialog's tiles as described above → the index of the next free tile (9: none).
struct Dialog;
int InformationBoxFill(Dialog* dialog, const std::string& banner);
// Registers the dialog's definition (its text tiles and the button that closes it), once.
void InformationDialogDefine();
// The ABOUT command.
void InformationBox(int mode);

}  // namespace drafter
