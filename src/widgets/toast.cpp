/*
 * Shows a short message as a rounded label centred near the bottom of its host widget, on a
 * failure colour or the usual toast colour. A message path restyles the label through `_setKind`,
 * then `_show` sets the text, places it, shows and raises it, and restarts a single-shot timer
 * that hides it. The host's resize events come through `eventFilter`, which places the visible
 * label again.
 */
#include "widgets/toast.h"

#include "style/theme.h"

#include <QEvent>

namespace {
// Gap in pixels between the label's bottom edge and the host's bottom edge.
constexpr int kBottomMargin = 36;
}

Toast::Toast(QWidget *host) : QLabel(host)
{
    setObjectName(QStringLiteral("toast"));
    // Messages carry outside text (names, what a server said): never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Clicks go through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Applies the Info style even though `_kind` already starts as Info, because the style sheet
    // is still empty.
    _setKind(Kind::Info);
    hide();
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kDisplayMs);
    connect(&_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // Resizes of the host reach `eventFilter`, so the label stays centred.
    host->installEventFilter(this);
}

// Only a Toast carrying the `windowToast` property is reused, so toasts built directly with the
// constructor are never returned here.
Toast *Toast::ofWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    for (QObject *child : window->children())
        if (auto *toast = qobject_cast<Toast *>(child); toast && toast->property("windowToast").toBool())
            return toast;
    auto *toast = new Toast(window);
    toast->setProperty("windowToast", true);
    return toast;
}

void Toast::_setKind(Kind kind)
{
    if (kind == _kind && !styleSheet().isEmpty())
        return;
    _kind = kind;
    const QColor background = kind == Kind::Failure ? theme::kFailure : theme::kToast;
    setStyleSheet(QStringLiteral("#toast { background: %1; color: white; border-radius: 8px; padding: 10px 16px; }")
                      .arg(background.name()));
}

void Toast::showFailure(const QString &message)
{
    _setKind(Kind::Failure);
    _show(message, kDisplayMs);
}

void Toast::showMessage(const QString &message, int displayMs)
{
    _setKind(Kind::Info);
    _show(message, displayMs);
}

void Toast::_show(const QString &message, int displayMs)
{
    setText(message);
    _place();
    show();
    raise();
    // Restarting a running timer gives the new message its full display time.
    _hideTimer.start(displayMs);
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        _place();
    return QLabel::eventFilter(watched, event);
}

void Toast::_place()
{
    const QWidget *host = parentWidget();
    // A 300 px host gives 260; an 80 px host gives -20, which the next line raises to 120; a 1000
    // px host is capped at 560.
    const int width = std::min(560, host->width() - 40);
    setFixedWidth(std::max(width, 120));
    // Computes the wrapped text's height at the fixed width before `move` reads `height()`.
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - kBottomMargin);
}
