// Entry of the drafter program. On a desktop (DISPLAY or WAYLAND_DISPLAY set, DRAFTER_CONSOLE unset) the
// window host runs the session in the main window (ui/framework/window_host.h); otherwise the console host,
// with the input layer that polls for the user's break (SIGINT) while the editor computes. The console host
// keeps one viewport over a screen of its own (devices/console_screen.h), so its commands see the view the
// window's would.
#include "app/application.h"
#include "ui/framework/host_choice.h"
#include "ui/framework/window_host.h"
#include "ui/input/input_events.h"
#include "ui/server/object_server.h"

int main(int argc, char** argv) {
    // The object server's embedding switch, read by either host's start-up.
    drafter::AppEmbeddingSwitch embedding;
    embedding.parse = &drafter::OleEmbeddingSwitchParse;
    embedding.index = &drafter::OleEmbeddingSwitchIndex;
    (void)drafter::AppEmbeddingSwitchSet(embedding);
    if (drafter::HostChoose() == drafter::HostKind::kWindow) return drafter::WindowHostMain(argc, argv);
    drafter::ConsoleHost host;
    drafter::AppInputLayerSet(&drafter::ConsoleInputLayerInstall);
    return drafter::AppMain(argc, argv, host);
}
