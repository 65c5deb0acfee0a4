/*
 * Shows a QDialog as a child widget inside its host's window, on top of a barrier widget that
 * covers the whole window. The constructor creates the barrier, reparents the dialog into it and
 * filters the window's events, so each window resize calls relayout, which centres the dialog and
 * bounds its size by both the window and _maximumSize. setVisible shows and raises the barrier
 * before the dialog and records the focused widget, and showEvent then lays out the dialog and
 * focuses its first control. On finished, the barrier is hidden and deleted later, and focus goes
 * back. Escape, clicks and Tab are handled so that the user stays inside the dialog.
 */
#include "widgets/overlay_dialog.h"

#include "style/theme.h"
#include "widgets/dialog_barrier.h"
#include "widgets/line_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QKeyEvent>
#include <QLayout>

OverlayDialog::OverlayDialog(QWidget *host, Dismissal dismissal, QSize maximumSize)
    : QDialog(nullptr), _window(host->window()), _dismissal(dismissal), _maximumSize(maximumSize)
{
    auto *barrier = new DialogBarrier(_window);
    _barrier = barrier;
    // Qt::Widget clears the dialog's window flag, so it is drawn inside the barrier instead of in
    // a window of its own.
    setParent(barrier, Qt::Widget);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "OverlayDialog { background: #1B1B1B; border: 1px solid #2C2C30; border-radius: 12px; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: #3A3A3E; border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    setFocusPolicy(Qt::StrongFocus);
    // Only this mode gives the barrier a click action, and that action rejects the dialog.
    if (dismissal == Dismissal::OutsideClickOrEscape)
        barrier->onClick = [this] { reject(); };
    _window->installEventFilter(this);
    // The barrier goes once the dialog has finished; it takes the dialog with it.
    connect(this, &QDialog::finished, barrier, [barrier] {
        barrier->hide();
        // Deferred deletion lets finished reach its other receivers, such as _returnFocus, before
        // the barrier and the dialog it holds are destroyed.
        barrier->deleteLater();
    });
    connect(this, &QDialog::finished, this, &OverlayDialog::_returnFocus);
}

void OverlayDialog::_returnFocus()
{
    QWidget *before = _focusBefore;
    // The saved widget is skipped when it has been deleted (the QPointer is then null), when it
    // lies inside this dialog, or when it cannot take focus right now.
    if (before && !isAncestorOf(before) && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

OverlayDialog::~OverlayDialog()
{
    // _window is a QPointer, so the filter is removed only while the window still exists.
    if (_window)
        _window->removeEventFilter(this);
}

int OverlayDialog::preferredHeight(int width) const
{
    // A height-for-width layout gives the height its content needs at exactly this width, and any
    // other layout falls back to the size hint.
    if (layout() && layout()->hasHeightForWidth())
        return layout()->totalHeightForWidth(width);
    return sizeHint().height();
}

void OverlayDialog::relayout()
{
    // Both are QPointers and may be null once deleted, and then there is nothing to place the
    // dialog in.
    if (!_barrier || !_window)
        return;
    _barrier->setGeometry(_window->rect());
    // Example: a 1000x700 window leaves room of 952x652 after the 24-pixel margins, so a 640x900
    // maximum gives width 640 (unless the minimum size hint is larger) and a height of at most
    // 652.
    const QSize room = _barrier->size() - QSize(2 * kWindowMargin, 2 * kWindowMargin);
    // The minimum size hint wins over the room, so in a very small window the dialog can be wider
    // than the window less its margins.
    const int width = std::max(std::min(_maximumSize.width(), room.width()), minimumSizeHint().width());
    const int height = std::min({preferredHeight(width), _maximumSize.height(), room.height()});
    // Centred in the barrier, in the barrier's coordinates.
    setGeometry((_barrier->width() - width) / 2, (_barrier->height() - height) / 2, width, height);
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    // In ButtonsOnly mode Escape is swallowed, and in the other mode QDialog's own handling
    // rejects the dialog.
    if (event->key() == Qt::Key_Escape && _dismissal == Dismissal::ButtonsOnly) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Tab and Shift+Tab go round the dialog's own controls, never to the screen underneath.
bool OverlayDialog::focusNextPrevChild(bool next)
{
    QWidget *from = QApplication::focusWidget();
    // When the focus lies outside the dialog, the walk starts from the dialog itself.
    QWidget *candidate = from && isAncestorOf(from) ? from : this;
    const QWidget *start = candidate;
    // The step cap ends the walk even if the focus chain never leads back to its start.
    for (int steps = 0; steps < 10000; ++steps) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == start)
            break;
        // Widgets outside the dialog are passed over, which keeps Tab inside it, and a control
        // must also be visible, enabled and accept Tab focus.
        if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // False when no control qualifies, and showEvent then focuses the dialog itself.
    return false;
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Each window resize centres and sizes the dialog again, and the event is not stopped.
    if (watched == _window && event->type() == QEvent::Resize)
        relayout();
    return QDialog::eventFilter(watched, event);
}

// The barrier comes first: a child of a hidden widget cannot be shown.
void OverlayDialog::setVisible(bool visible)
{
    // Focus is recorded only when the dialog goes from hidden to shown, so a repeated show does
    // not replace it with a widget inside the dialog.
    if (visible && !isVisible())
        _focusBefore = QApplication::focusWidget();
    if (visible && _barrier) {
        _barrier->show();
        _barrier->raise();
    }
    QDialog::setVisible(visible);
}

void OverlayDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // relayout runs on every show, so the dialog fits the window's current size.
    relayout();
    // Focus goes to the first control in Tab order, or to the dialog itself if no control can take
    // it.
    if (!focusNextPrevChild(true))
        setFocus(Qt::PopupFocusReason);
}

QWidget *overlayHeader(OverlayDialog *dialog, const QString &title)
{
    auto *header = new QWidget(dialog);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 14, 14);
    auto *label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = label->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setIcon(lineIcon(LineIcon::Close, theme::kDimText, 16));
    close->setIconSize(QSize(16, 16));
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; border-radius: 6px; }"
                                        "QToolButton:hover { background: #2A2A2E; }"));
    // The close button rejects, as Escape or a click on the barrier does in OutsideClickOrEscape
    // mode.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(label, 1);
    // Stretch 1 gives the title all the spare width and pushes the close button to the right end,
    // and AlignTop keeps the button level with the top of the row.
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *overlayDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    // The colour comes from the style sheet, and WA_StyledBackground makes a plain QWidget paint
    // that background.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kDivider.name()));
    return line;
}
