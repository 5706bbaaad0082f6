// The window host on Qt (qt_host.h).
#include "ui/framework/qt_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>

#include "ui/framework/paint_utils.h"
#include "ui/input/input_events.h"

namespace drafter {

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
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return HasMainWindow();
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
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

void QtInputLayerInstall(Host* host) {
    InputEventsInstall(host, 1);
    ProfileScreenServicesQtInstall();
}

}  // namespace drafter
