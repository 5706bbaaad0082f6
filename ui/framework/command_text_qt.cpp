// The window host's side of the command-text services (command_text_qt.h).
#include "ui/framework/command_text_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>

#include "commands/session/batch_output.h"
#include "platform/message_box.h"
#include "ui/framework/command_text.h"

namespace drafter {

namespace {

// Backs the Qt-free command services with Qt widgets and the Qt clipboard. CommandTextQtInstall is
// the entry point: it registers the message box hook and fills the clipboard and plot progress
// tables with the functions above it. From then on commands reach Qt through those pointers, and
// the plot dialog travels as an untyped window pointer that each callback casts back. The
// clipboard callbacks return 0 when the application has no clipboard. The placement and text width
// helpers are called directly and need no installation.
struct BoxButtons {
    unsigned style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first, second;
};
// The first row doubles as the fallback for an unlisted style. The last two columns are the
// buttons that can be the default, so the third button of a three-button box never is.
constexpr BoxButtons kBoxButtons[] = {
    {kBoxOk, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
    {kBoxOkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
    {kBoxAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
     QMessageBox::Retry},
    {kBoxYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
     QMessageBox::No},
    {kBoxYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
    {kBoxRetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Cancel},
};

// A result that is none of the listed buttons counts as Cancel, so a box closed without a choice
// never reads as consent.
int AnswerOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return kBoxAnswerOk;
        case QMessageBox::Cancel:
            return kBoxAnswerCancel;
        case QMessageBox::Abort:
            return kBoxAnswerAbort;
        case QMessageBox::Retry:
            return kBoxAnswerRetry;
        case QMessageBox::Ignore:
            return kBoxAnswerIgnore;
        case QMessageBox::Yes:
            return kBoxAnswerYes;
        case QMessageBox::No:
            return kBoxAnswerNo;
        default:
            return kBoxAnswerCancel;
    }
}

int ClipboardGet(std::string* utf8) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    const QString text = clipboard->text();
    // A null string means no text and leaves the output untouched; an empty but non-null string is
    // still delivered, with 1.
    if (text.isNull()) return 0;
    *utf8 = text.toStdString();
    return 1;
}

int ClipboardPut(const std::string& utf8) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    clipboard->setText(QString::fromStdString(utf8));
    return 1;
}

// The typed pieces as one mime-data record, in their order.
int ClipboardDataPut(const std::vector<ClipboardData>& pieces) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    // Made without a parent because setMimeData below hands it to the clipboard, which then owns
    // and deletes it.
    auto* mime = new QMimeData();
    for (const ClipboardData& piece : pieces)
        mime->setData(QString::fromStdString(piece.format),
                      QByteArray(reinterpret_cast<const char*>(piece.bytes.data()),
                                 static_cast<qsizetype>(piece.bytes.size())));
    clipboard->setMimeData(mime);
    return 1;
}

// Appends to the caller's vector without clearing it. A clipboard with no mime data is a success
// that adds nothing; only a missing clipboard gives 0.
int ClipboardDataTake(std::vector<ClipboardData>* pieces) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime) return 1;
    for (const QString& format : mime->formats()) {
        const QByteArray bytes = mime->data(format);
        pieces->push_back(ClipboardData{format.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    return 1;
}

// The plot progress dialog: three text fields, modeless, owned by the active window.
void* PlotDialogMake(PlotProgressDialog*) {
    auto* dialog = new QDialog(QApplication::activeWindow());
    dialog->setObjectName("PlotProgress");
    auto* layout = new QVBoxLayout(dialog);
    for (int i = 0; i < 3; ++i) layout->addWidget(new QLabel(dialog));
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

void PlotDialogDestroy(void* window) {
    delete static_cast<QDialog*>(window);
}

void PlotDialogLineSet(void* window, int line, const char* text) {
    auto* dialog = static_cast<QDialog*>(window);
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (line >= 0 && line < labels.size()) labels[line]->setText(QString::fromUtf8(text));
}

// Handles what is pending and returns without waiting for more. User input is included, so other
// handlers can run inside the caller's loop.
void BusyPump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

int QtMessageBox(const char* text, const char* caption, unsigned style) {
    const BoxButtons* row = &kBoxButtons[0];
    // The mask drops the icon and default bits, so only the button part of the style picks the
    // row.
    for (const BoxButtons& candidate : kBoxButtons)
        if (candidate.style == (style & kBoxButtonMask)) row = &candidate;
    QMessageBox box(style & kBoxIconStop ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromUtf8(caption ? caption : ""), QString::fromUtf8(text ? text : ""),
                    row->buttons, QApplication::activeWindow());
    box.setDefaultButton(style & kBoxDefaultSecond ? row->second : row->first);
    // Escape is Cancel where there is one, else the default.
    const int button = box.exec();
    return AnswerOf(button);
}

void WindowPlaceInside(QWidget* outer, QWidget* window, int type) {
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // The whole screen counts, not just the part left free by task bars; without any screen a 1024
    // by 768 area stands in.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect frame = window->frameGeometry();
    // QRect's right and bottom are the last pixel inside, RectI's the first one outside: left 10
    // and width 100 give right() 109, stored as 110.
    const RectI w{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    RectI o;
    if (outer) {
        const QRect g = outer->frameGeometry();
        o = RectI{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    }
    const PointI at = WindowPlaceInsidePosition(outer ? &o : nullptr, w, type, area.width(), area.height());
    window->move(at.x, at.y);
}

void WindowPlaceInParent(QWidget* window, int type) {
    if (window) WindowPlaceInside(window->parentWidget(), window, type);
}

int TextExtentX(const QFontMetrics& metrics, const char* text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text ? text : ""));
}

// The length counts UTF-8 bytes, not characters: an accented letter stored in two bytes needs n =
// 2. Null text is measured as empty whatever n says.
int TextExtentXn(const QFontMetrics& metrics, const char* text, int n) {
    return metrics.horizontalAdvance(QString::fromUtf8(text ? text : "", text ? n : 0));
}

// OUTPUT's clipboard kind: the picture's SVG text as the clipboard's text.
int OutputToClipboard(const char* svg) {
    // The output service wants 0 for success and -1 for failure, the reverse sense of
    // ClipboardPut's 1 and 0.
    if (!svg || !QGuiApplication::clipboard()) return -1;
    return ClipboardPut(svg) ? 0 : -1;
}

void CommandTextQtInstall() {
    (void)MessageBoxSetHook(&QtMessageBox);
    ClipboardServices clipboard;
    clipboard.textGet = &ClipboardGet;
    clipboard.textSet = &ClipboardPut;
    clipboard.dataGet = &ClipboardDataTake;
    clipboard.dataSet = &ClipboardDataPut;
    (void)ClipboardServicesSet(clipboard);
    (void)OutputClipboardSet(&OutputToClipboard);
    PlotProgressServices plot;
    plot.make = &PlotDialogMake;
    plot.destroy = &PlotDialogDestroy;
    plot.lineSet = &PlotDialogLineSet;
    plot.pump = &BusyPump;
    (void)PlotProgressServicesSet(plot);
}

}  // namespace drafter
