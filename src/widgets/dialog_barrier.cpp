/*
 * Dims a whole window under a dialog, swallowing presses and wheel turns and forwarding presses to
 * onClick. An event filter on the window keeps it the window's size.
 */
#include "widgets/dialog_barrier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

DialogBarrier::DialogBarrier(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("overlayBarrier"));
    setGeometry(window->rect());
    window->installEventFilter(this);
}

void DialogBarrier::paintEvent(QPaintEvent *)
{
    // Black at alpha 140 of 255, a little over half opaque.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140));
}

void DialogBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onClick)
        onClick();
}

void DialogBarrier::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

bool DialogBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
