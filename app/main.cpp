// Entry of the drafter program: the application on the console host, with the input layer that polls for
// the user's break (SIGINT) while the editor computes. The window host (ui/framework/qt_host.h, chosen by
// HostChoose) takes over here once the main frame exists.
#include "app/application.h"
#include "ui/input/input_events.h"

int main(int argc, char** argv) {
    drafter::ConsoleHost host;
    drafter::AppInputLayerSet(&drafter::ConsoleInputLayerInstall);
    return drafter::AppMain(argc, argv, host);
}
