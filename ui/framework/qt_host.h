// The window host: the program's host on Qt. It pumps Qt's events for the editor (PumpPending, WaitEvent),
// keeps the monotonic clock, closes the main window and shows message boxes.
//
//     QApplication qt(argc, argv);
//     QtHost host;
//     host.MainWindowSet(&frame);     // the window whose end ends the session
//     AppInputLayerSet(&QtInputLayerInstall);
//     return AppMain(argc, argv, host);
//
// Waiting uses QEventLoop::WaitForMoreEvents, woken by a single-shot timer when the wait has a time-out.
// Before it waits, the host's idle pass runs the application's idle step (AppOnIdle) with a rising count
// while no event is waiting; the window host's start-up (QtInputLayerInstall) installs its record.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/application.h"

namespace drafter {

class QtHost : public Host {
public:
    QtHost();
    ~QtHost() override;

    int Platform() const override;
    // A main window is set and not closed (without one set: 1 until MainWindowClose).
    int HasMainWindow() const override;
    int IdlePumpStep() override;
    void MainWindowClose() override;
    void MessageBoxShow(const char* text, unsigned flags, int kind) override;
    void PumpPending() override;
    int WaitEvent(int timeoutMs) override;
    std::int64_t Ticks() const override;

    void MainWindowSet(QWidget* window);

private:
    // Dispatches what waits; when nothing did, idles, then (wait) waits for the next event.
    void PumpWithIdle(int wait);

    QPointer<QWidget> main_;
    bool hadMain_ = false;
    bool closed_ = false;
    QElapsedTimer clock_;
    QTimer wake_;
};

// The input layer of the window host (AppInputLayerSet): InputEventsInstall on the host as a window host.
int QtInputLayerInstall(Host* host);
// The same without the splash (the window layer shows it once the frame and the templates are made).
int QtInputServicesInstall(Host* host);

}  // namespace drafter
