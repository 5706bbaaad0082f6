// The window side's colour chooser (colour_chooser_qt.h).
#include "ui/dialogs/colour_chooser_qt.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "app/colour_chooser.h"
#include "foundation/message_file.h"
#include "ui/framework/dialog_parent.h"

namespace drafter {

namespace {

// Mirrors a ColourChooserDialog model in Qt widgets; apart from widget state, nothing about the
// choice is kept here. A user action goes through Send or Scrolled to ColourChooserProc, which
// works on the model, and Sync then copies the model back into the widgets, so the screen ends up
// showing what the model accepted. Sync also closes the window once the model has ended, and
// ColourChooserQtHost takes its answer from the model, not from exec. The model must be
// initialised before the window is built, because the constructor reads its lists, rectangles and
// limits, and it must outlive the window.
constexpr int kFieldIds[3] = {kChooserFieldRed, kChooserFieldGreen, kChooserFieldBlue};
// Index i means the same component in kFieldIds, kBarIds, kTextFields and kFieldFallbacks, and it
// also indexes the model's field and scroll arrays, so the order red, green, blue must change in
// all of them together.
constexpr int kBarIds[3] = {kChooserScrollRed, kChooserScrollGreen, kChooserScrollBlue};
// The dialog's texts (group 359): its title, the field labels, the box and the buttons.
constexpr int kTextTitle = 11;
constexpr int kTextFields[3] = {12, 13, 14};
constexpr const char* kFieldFallbacks[3] = {"Red:", "Green:", "Blue:"};
constexpr int kTextToggle = 15;
constexpr int kTextReset = 16;
constexpr int kTextOk = 17;
constexpr int kTextCancel = 18;

QString Text(int item, const char* fallback) {
    return QString::fromLocal8Bit(MsgTextOr(kColourChooserGroup, item, fallback));
}
constexpr int kPreviewSize = 48;
constexpr int kSwatchMargin = 4;

QColor QtColour(std::uint32_t colour) {
    return QColor(ColourRed(colour), ColourGreen(colour), ColourBlue(colour));
}

// The model's right and bottom are exclusive, while a QRect built from two points includes both,
// hence the - 1. With left 10, right 30 and an origin x of 6 the result runs from 4 to 23, which
// is again 20 pixels wide.
QRect QtRect(const ChooserRect& r, QPoint origin) {
    return QRect(QPoint(r.left, r.top) - origin, QPoint(r.right - 1, r.bottom - 1) - origin);
}

// The scroll codes of the slider actions.
constexpr int kScrollCodes[][2] = {
    {QAbstractSlider::SliderSingleStepSub, kScrollLineLeft},
    {QAbstractSlider::SliderSingleStepAdd, kScrollLineRight},
    {QAbstractSlider::SliderPageStepSub, kScrollPageLeft},
    {QAbstractSlider::SliderPageStepAdd, kScrollPageRight},
    {QAbstractSlider::SliderMove, kScrollThumbTrack},
    {QAbstractSlider::SliderToMinimum, kScrollLeftEnd},
    {QAbstractSlider::SliderToMaximum, kScrollRightEnd},
};
// The scroll code of a slider action; -1 for none.
int ScrollCode(int action) {
    // Slider actions without a row, such as SliderNoAction, give -1, and Scrolled then sends
    // nothing.
    for (const auto& row : kScrollCodes)
        if (row[0] == action) return row[1];
    return -1;
}

// The painted part: the basic colour buttons and the role labels at the model's places (moved so that the
// first of them sits at the margin); a click on a button or a label is its command.
class Swatches : public QWidget {
public:
    Swatches(ColourChooserDialog* model, std::function<void(int)> command)
        : model_(model), command_(std::move(command)) {
        // The box around all buttons and labels is grown from an inverted start, so the first
        // rectangle taken replaces left and top.
        int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
        const auto take = [&](const ChooserRect& r) {
            left = std::min(left, r.left);
            top = std::min(top, r.top);
            right = std::max(right, r.right);
            bottom = std::max(bottom, r.bottom);
        };
        for (const ChooserButton& b : model_->buttons) take(b.rect);
        for (const ChooserLabel& l : model_->labels) take(l.rect);
        // With no buttons and no labels left is still INT_MAX; without this reset the size
        // computed below would be meaningless.
        if (left > right) left = top = 0;
        // The origin is subtracted from every model rectangle when painting and when testing
        // clicks. If the rectangles span x 100 to 180, the origin is 96, the first one lands at 4,
        // and the minimum width is 180 - 96 + 4 = 88, a margin on both sides.
        origin_ = QPoint(left - kSwatchMargin, top - kSwatchMargin);
        setMinimumSize(right - origin_.x() + kSwatchMargin, bottom - origin_.y() + kSwatchMargin);
    }
    QRect ButtonRect(int id) const {
        for (const ChooserButton& b : model_->buttons)
            if (b.id == id) return QtRect(b.rect, origin_);
        return QRect();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const ChooserButton& b : model_->buttons) {
            const QRect r = QtRect(b.rect, origin_);
            painter.fillRect(r, QtColour(b.colour));
            painter.setPen(palette().color(QPalette::WindowText));
            // drawRect with a thin pen draws its right and bottom edges one pixel outside the
            // rectangle, so it is shrunk by one to keep the frame on the filled area.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        for (const ChooserLabel& l : model_->labels)
            painter.drawText(QtRect(l.rect, origin_), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QString::fromLocal8Bit(l.text.c_str()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // Buttons are tested before labels and the first hit returns, so one press sends at most
        // one command, and a button wins where the two overlap.
        for (const ChooserButton& b : model_->buttons)
            if (QtRect(b.rect, origin_).contains(at)) return command_(b.id);
        for (const ChooserLabel& l : model_->labels)
            if (QtRect(l.rect, origin_).contains(at)) return command_(l.id);
    }

private:
    ColourChooserDialog* model_;
    std::function<void(int)> command_;
    QPoint origin_;
};

// The preview: the colour the model shows.
class Preview : public QWidget {
public:
    explicit Preview(const ColourChooserDialog* model) : model_(model) {
        setFixedSize(kPreviewSize, kPreviewSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is read from the model at each paint, which is why Sync only has to call
        // update.
        painter.fillRect(rect(), QtColour(model_->preview));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    const ColourChooserDialog* model_;
};

class ChooserWindow : public QDialog {
public:
    ChooserWindow(ColourChooserDialog* model, QWidget* parent) : QDialog(parent), model_(model) {
        setObjectName(QString::fromLatin1(kColourChooserObjectName));
        setWindowTitle(Text(kTextTitle, "Colour"));
        auto* layout = new QHBoxLayout(this);
        roles_ = new QListWidget;
        roles_->setObjectName(QStringLiteral("roles"));
        for (const std::string& name : model_->roleList)
            roles_->addItem(QString::fromLocal8Bit(name.c_str()));
        // Sync moves the current row itself, which raises this signal too; syncing_ keeps that
        // from going back to the model as a user's choice. Row -1 means that no row is current.
        QObject::connect(roles_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (!syncing_ && row >= 0) Send(kChooserRoleList, kChooserNotifySelect, row);
        });
        layout->addWidget(roles_);
        auto* right = new QVBoxLayout;
        swatches_ = new Swatches(model_, [this](int id) { Send(id, 0, 0); });
        swatches_->setObjectName(QStringLiteral("swatches"));
        right->addWidget(swatches_);
        auto* grid = new QGridLayout;
        for (int i = 0; i < 3; ++i) {
            fields_[i] = new QLineEdit;
            fields_[i]->setObjectName(QStringLiteral("field%1").arg(kFieldIds[i]));
            // A limit of zero or less in the model falls back to the constant; the bars' range
            // below does the same.
            fields_[i]->setMaxLength(model_->fieldLimit > 0 ? model_->fieldLimit : kColourFieldLimit);
            // textEdited comes only from the user's editing, not from setText, so the text Sync
            // writes is not sent back.
            QObject::connect(fields_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
                // The message carries a bare pointer to these characters, so the string must stay
                // alive until Send returns; the pointer is dead after this handler.
                const std::string typed = text.toStdString();
                Send(kFieldIds[i], kChooserNotifyChange, reinterpret_cast<std::intptr_t>(typed.c_str()));
            });
            bars_[i] = new QScrollBar(Qt::Horizontal);
            bars_[i]->setObjectName(QStringLiteral("bar%1").arg(kBarIds[i]));
            bars_[i]->setRange(0, model_->scrollMax > 0 ? model_->scrollMax : kColourComponentMax);
            bars_[i]->setPageStep(kColourPageStep);
            // actionTriggered arrives after the slider position has moved but before the value
            // follows, which lets Scrolled still replace the position.
            QObject::connect(bars_[i], &QAbstractSlider::actionTriggered, this,
                             [this, i](int action) { Scrolled(i, action); });
            grid->addWidget(new QLabel(Text(kTextFields[i], kFieldFallbacks[i])), i, 0);
            grid->addWidget(fields_[i], i, 1);
            grid->addWidget(bars_[i], i, 2);
        }
        preview_ = new Preview(model_);
        preview_->setObjectName(QStringLiteral("preview"));
        grid->addWidget(preview_, 0, 3, 3, 1);
        right->addLayout(grid);
        auto* buttons = new QHBoxLayout;
        toggle_ = new QCheckBox(Text(kTextToggle, "Alternate colours"));
        toggle_->setObjectName(QStringLiteral("toggle"));
        QObject::connect(toggle_, &QCheckBox::clicked, this, [this] { Send(kChooserToggle, 0, 0); });
        buttons->addWidget(toggle_);
        const auto button = [&](const char* name, const QString& text, int id) {
            auto* b = new QPushButton(text);
            b->setObjectName(QString::fromLatin1(name));
            // Push buttons in a dialog are auto-default, so a focused Reset or Cancel would take
            // the Enter key. With this off, Enter stays with OK, the default button.
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, this, [this, id] { Send(id, 0, 0); });
            buttons->addWidget(b);
            return b;
        };
        (void)button("reset", Text(kTextReset, "Reset"), kChooserReset);
        button("ok", Text(kTextOk, "OK"), kChooserOk)->setDefault(true);
        (void)button("cancel", Text(kTextCancel, "Cancel"), kChooserCancel);
        right->addLayout(buttons);
        // The widgets were created without a parent; joining the layouts to the dialog's own
        // layout makes the dialog their parent, and it deletes them with itself.
        layout->addLayout(right);
        // The first Sync fills the controls and needs all the widget pointers set, so it comes
        // last.
        Sync();
    }

    // The window's own close (Escape, the title bar) is the Cancel button.
    void reject() override {
        // Once the model has ended no second Cancel is sent, and the base class just closes the
        // window.
        if (!model_->ended) {
            Send(kChooserCancel, 0, 0);  // the model ends: Sync closes the window
            return;
        }
        QDialog::reject();
    }

private:
    // The id fills the low 16 bits and the notification the bits above: id 5 with notification 2
    // gives 0x00020005. An id over 0xFFFF would spill into the notification.
    void Send(int id, int notify, std::intptr_t lParam) {
        (void)ColourChooserProc(model_, kChooserMsgCommand,
                                static_cast<std::uintptr_t>(id) | (static_cast<std::uintptr_t>(notify) << 16),
                                lParam);
        Sync();
    }
    void Scrolled(int i, int action) {
        const int code = ScrollCode(action);
        if (code < 0) return;
        // The position is read instead of the value because the value still holds the state before
        // the action. It is kept at zero or above, since a negative number cast to unsigned would
        // set the high bits of the packed word.
        const std::uintptr_t thumb = static_cast<std::uintptr_t>(std::max(0, bars_[i]->sliderPosition()));
        (void)ColourChooserProc(model_, kChooserMsgHScroll, static_cast<std::uintptr_t>(code) | (thumb << 16),
                                kBarIds[i]);
        // The bar takes the model's position once the action is done.
        bars_[i]->setSliderPosition(model_->scroll[static_cast<std::size_t>(i)]);
        Sync();
    }
    // Shows the model: fields, bars, list selection, toggle, the painted parts; ends when the model ended.
    void Sync() {
        syncing_ = true;
        for (int i = 0; i < 3; ++i) {
            const QString text = QString::fromStdString(model_->field[static_cast<std::size_t>(i)]);
            // setText moves the cursor to the end and drops the selection, so a field that already
            // shows the model's text is left alone while the user types in it.
            if (fields_[i]->text() != text) fields_[i]->setText(text);
            // Silences the bar's own signals, such as valueChanged, while the model's position is
            // written; the block ends with each pass of the loop.
            const QSignalBlocker block(bars_[i]);
            bars_[i]->setValue(model_->scroll[static_cast<std::size_t>(i)]);
        }
        // A refused entry leaves the field's text selected.
        for (int i = 0; i < 3; ++i)
            if (model_->selectedField == kFieldIds[i]) {
                fields_[i]->selectAll();
                fields_[i]->setFocus();
            }
        // The request is used once. Left set, it would pull the focus back and select the text
        // again at every later Sync.
        model_->selectedField = 0;
        if (roles_->currentRow() != model_->listSelection) roles_->setCurrentRow(model_->listSelection);
        // A click has already flipped the box; this puts it back to the model's word. The box is
        // connected through clicked, which setChecked does not raise, so no message follows.
        toggle_->setChecked(model_->state.words[kColourWordToggle] != 0);
        swatches_->update();
        preview_->update();
        syncing_ = false;
        // Closing comes last, after the widgets show the final state and syncing_ is down again.
        if (model_->ended) done(model_->result ? QDialog::Accepted : QDialog::Rejected);
    }

    ColourChooserDialog* model_;
    QListWidget* roles_ = nullptr;
    QLineEdit* fields_[3] = {};
    QScrollBar* bars_[3] = {};
    Swatches* swatches_ = nullptr;
    Preview* preview_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    // True only while Sync writes to the widgets; the role list's handler is the one that checks
    // it.
    bool syncing_ = false;
};

}  // namespace

// A null model gives -1, which a caller can tell from 0 for cancel.
int ColourChooserQtHost(ColourChooserDialog* dialog) {
    if (!dialog) return -1;
    ChooserWindow window(dialog, ProgrammableDialogParent());
    (void)window.exec();
    // A model that has not ended counts as cancel, whatever way the window was closed.
    return dialog->ended && dialog->result ? 1 : 0;
}

}  // namespace drafter
