// The window host on Qt (qt_host.h).
#include "ui/framework/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>

#include "database/core/def_load.h"
#include "ui/frame/splash_window.h"
#include "ui/frame/status_bar.h"
#include "ui/framework/app_fonts.h"
#include "ui/framework/app_fonts_qt.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text_qt.h"
#include "ui/framework/paint_utils.h"
#include "ui/input/input_events.h"

namespace drafter {

namespace {

// The class library's idle: one more pass after the first (Qt keeps no idle work of its own).
int QtBaseIdle(int count) {
    return count < 1 ? 1 : 0;
}

}  // namespace

QtHost::QtHost() {
    clock_.start();
    wake_.setSingleShot(true);
}

QtHost::~QtHost() = default;

int QtHost::Platform() const {
    return 1;
}

int QtHost::HasMainWindow() const {
    if (closed_) return 0;
    return !hadMain_ || !main_.isNull() ? 1 : 0;
}

int QtHost::IdlePumpStep() {
    if (closed_) return 0;
    // A session asked for is work waiting: the run loop takes it without waiting for an event.
    PumpWithIdle(AppGet().sessionRequest == 1 ? 0 : 1);
    return HasMainWindow();
}

void QtHost::PumpWithIdle(int wait) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                             : QEventLoop::AllEvents);
        return;
    }
    // The idle pass: while a dispatch finds nothing waiting, the application idles with a rising count;
    // when it wants no more, wait for the next event.
    int count = 0;
    while (!dispatcher->processEvents(QEventLoop::AllEvents)) {
        if (closed_ || !AppOnIdle(count++)) {
            if (wait && !closed_)
                dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            return;
        }
    }
}

void QtHost::MainWindowClose() {
    closed_ = true;
    if (!main_.isNull()) main_->close();
}

void QtHost::MessageBoxShow(const char* text, unsigned, int) {
    QMessageBox::warning(main_.data(), QString(), QString::fromUtf8(text ? text : ""));
}

void QtHost::PumpPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int QtHost::WaitEvent(int timeoutMs) {
    // The timer's own event ends the wait at the latest after the time-out.
    if (timeoutMs >= 0) wake_.start(timeoutMs);
    PumpWithIdle(1);
    wake_.stop();
    return 0;
}

std::int64_t QtHost::Ticks() const {
    return clock_.elapsed();
}

void QtHost::MainWindowSet(QWidget* window) {
    main_ = window;
    hadMain_ = window != nullptr;
}

int QtInputServicesInstall(Host* host) {
    InputEventsInstall(host, 1);
    // The idle pass of this host runs the application's idle step.
    AppWindowServicesInstall(&QtBaseIdle);
    (void)StatusBarIdleTextSet(&StatusBarIdleTextShow);
    ProfileScreenServicesQtInstall();
    CommandTextQtInstall();
    AppFontsQtInstall();
    // The window services, the profile's settings and the application's fonts.
    return AppWindowStartup() ? 1 : 0;
}

int QtInputLayerInstall(Host* host) {
    if (!QtInputServicesInstall(host)) return 0;
    (void)SplashWindowShow();
    return 1;
}

}  // namespace drafter
