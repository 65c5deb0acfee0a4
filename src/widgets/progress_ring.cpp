#include "widgets/progress_ring.h"

#include "style/theme.h"

#include <QPainter>
#include <QPen>

namespace {
constexpr int kFrameMs = 16;
constexpr int kStepDegrees = 8;
constexpr int kArcDegrees = 270;
} // namespace

ProgressRing::ProgressRing(int diameter, QWidget *parent) : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    _timer.setInterval(kFrameMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + kStepDegrees) % 360;
        update();
    });
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _timer.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _timer.stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, width() / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(QPen(theme::kSeed, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise: minus turns it clockwise.
    painter.drawArc(box, -_angle * 16, kArcDegrees * 16);
}
