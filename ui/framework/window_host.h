// The window host's start-up of the program's windows: after the input layer of the window host
// (QtInputServicesInstall: window services, preferences, fonts), the main frame placed from the profile, the
// document templates, the splash, the docked console bar, and the session frame with the drawing view (which makes the
// main frame the programmable dialogs' parent); the session then draws into
// the view (its display driver entry) and the main frame is the window whose end ends the session.
//
//     QApplication qt(argc, argv);
//     QtHost host;
//     AppInputLayerSet(&QtWindowLayerInstall);
//     const int code = AppMain(argc, argv, host);
//     WindowHostRelease();   // the frame and its windows go, writing their settings
#pragma once

namespace drafter {

class Host;

// The input layer of the program on the window host: 1, or 0 when the start-up failed.
int QtWindowLayerInstall(Host* host);
// The frame menu's text of a command id (the tips' text): a tool button's first text, a menu item's label,
// from the loaded menus; its length, 0 when no item carries the id.
int FrameMenuText(int commandId, char* out, int size);
// The program on the window host: Qt's application, the host, AppMain with this input layer, then the
// windows released. Answers AppMain's exit code.
int WindowHostMain(int argc, char** argv);
// Closes the session document (its frame and view go), releases the templates and destroys the main frame
// (with its console bar) when one was made.
void WindowHostRelease();

}  // namespace drafter
