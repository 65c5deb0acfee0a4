/*
 * Builds a dimming cover over a pane, with a progress ring, a centred message and two buttons
 * stacked in a centred column, over the window colour at 62% opacity. The constructor sizes the
 * cover to the pane and filters the pane's events, so each resize of the pane resizes the cover
 * too. setLoginNeeded switches between two states: reconnecting, with the ring shown and the login
 * button hidden, and login needed, with the ring hidden, the login button shown and another
 * message. The close button stays in both states. The buttons only emit closeRequested and
 * loginRequested, and acting on them is left to whoever connects to those signals.
 */
#include "widgets/lost_connection_overlay.h"

#include "style/buttons.h"
#include "style/theme.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Alpha of the veil, so the pane's last screen still shows through it.
constexpr double kVeilOpacity = 0.62;
constexpr int kRingSize = 28;
} // namespace

const QString LostConnectionOverlay::kReconnectingText = QStringLiteral("Connexion perdue — reconnexion…");
const QString LostConnectionOverlay::kLoginNeededText =
    QStringLiteral("Connexion perdue — le serveur demande de vous identifier à nouveau.");
const QString LostConnectionOverlay::kCloseText = QStringLiteral("Fermer l'onglet");
const QString LostConnectionOverlay::kLoginText = QStringLiteral("Se reconnecter…");

LostConnectionOverlay::LostConnectionOverlay(QWidget *pane) : QWidget(pane)
{
    setObjectName(QStringLiteral("lostConnectionOverlay"));
    // The geometry is set once here, then again on each Resize of the pane, which the filter
    // installed next catches.
    setGeometry(pane->rect());
    pane->installEventFilter(this);

    _ring = new ProgressRing(kRingSize, this);
    _message = new QLabel(kReconnectingText, this);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    QFont font = _message->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    _message->setFont(font);
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, theme::kText);
    _message->setPalette(palette);

    _login = new QPushButton(kLoginText, this);
    theme::makeMainButton(_login);
    // Hidden at first because the overlay starts in the reconnecting state, matching the default
    // false of _loginNeeded.
    _login->hide();
    _close = new QPushButton(kCloseText, this);
    theme::makeOutlinedButton(_close);
    connect(_login, &QPushButton::clicked, this, &LostConnectionOverlay::loginRequested);
    connect(_close, &QPushButton::clicked, this, &LostConnectionOverlay::closeRequested);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Stretches on both sides keep the two buttons together in the middle of the row.
    buttons->addStretch();
    buttons->addWidget(_login);
    buttons->addWidget(_close);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    // The stretches above and below centre the whole group vertically in the pane.
    column->addStretch();
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    column->addWidget(_message);
    column->addLayout(buttons);
    column->addStretch();
}

void LostConnectionOverlay::setLoginNeeded(bool needed)
{
    _loginNeeded = needed;
    _message->setText(needed ? kLoginNeededText : kReconnectingText);
    // After this call only one of the ring and the login button is visible.
    _ring->setVisible(!needed);
    _login->setVisible(needed);
}

QString LostConnectionOverlay::message() const
{
    return _message->text();
}

bool LostConnectionOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Only the pane's resizes matter here, and the base class's answer lets the event still reach
    // the pane.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LostConnectionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The window colour with partial alpha dims the pane instead of hiding it, and the children
    // draw on top of it.
    QColor veil = theme::kWindow;
    veil.setAlphaF(kVeilOpacity);
    painter.fillRect(rect(), veil);
}
