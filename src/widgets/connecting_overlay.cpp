/*
 * Lays a ring and a centred message over a terminal pane while it connects. The overlay takes the
 * pane's size from the start and keeps it through an event filter on the pane. The label is plain
 * text, so a server name is never read as markup, and message() hands back exactly what the label
 * shows.
 */
#include "widgets/connecting_overlay.h"

#include "style/theme.h"
#include "util/visible_label.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ConnectingOverlay::ConnectingOverlay(const QString &server, QWidget *pane) : QWidget(pane)
{
    setObjectName(QStringLiteral("connectingOverlay"));
    setGeometry(pane->rect());
    // Keys and clicks reach the terminal underneath: ssh may ask something before the shell shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pane->installEventFilter(this);
    _message = new QLabel(messageFor(server), this);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(theme::rgba(theme::kDimText)));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(new ProgressRing(24, this), 0, Qt::AlignHCenter);
    column->addWidget(_message);
    column->addStretch();
}

QString ConnectingOverlay::messageFor(const QString &server)
{
    // No-break spaces hold the guillemets to the name when the label wraps.
    return QStringLiteral("Connexion à «\u00A0%1\u00A0»…").arg(visibleLabel(server));
}

QString ConnectingOverlay::message() const
{
    return _message->text();
}

bool ConnectingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The pane's events are only watched, never eaten: the base filter lets each one go on to the
    // pane.
    return QWidget::eventFilter(watched, event);
}
