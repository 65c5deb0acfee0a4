/*
 * Draws a ring that spins a short arc while _percent is negative, or otherwise fills a clockwise
 * arc from twelve o'clock with the number shown in the middle. A timer advances the spinning arc
 * by 12 degrees every 30 ms. It runs only while the widget is shown and no percent is set, and
 * setPercent, showEvent and hideEvent keep it in step with that rule.
 */
#include "widgets/progress_ring.h"

#include "style/theme.h"

#include <QPainter>

namespace {
constexpr int kSpinStepMs = 30;
constexpr int kSpinStepDegrees = 12;
constexpr int kPen = 3;
} // namespace

ProgressRing::ProgressRing(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    _spin.setInterval(kSpinStepMs);
    connect(&_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + kSpinStepDegrees) % 360;
        update();
    });
}

void ProgressRing::setPercent(int percent)
{
    // Any negative value becomes -1, which means the progress is unknown and the ring spins, 0 to
    // 100 is a share, and larger values become 100.
    _percent = std::clamp(percent, -1, 100);
    if (_percent >= 0)
        _spin.stop();
    else if (isVisible())
        _spin.start();
    update();
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_percent < 0)
        _spin.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _spin.stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring sits 10 pixels inside each edge, so in a 28-pixel widget it is 8 pixels across.
    const int inset = 10;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(QColor(255, 255, 255, 40), kPen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(theme::kSeed, kPen, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles are in sixteenths of a degree, counter-clockwise from three o'clock.
    if (_percent < 0) {
        // A 100-degree arc whose start moves clockwise as _angle grows.
        painter.drawArc(ring, (90 - _angle) * 16, -100 * 16);
        return;
    }
    // Example: 25 percent gives -25 * 360 * 16 / 100 = -1440, a quarter turn clockwise from twelve
    // o'clock.
    painter.drawArc(ring, 90 * 16, -_percent * 360 * 16 / 100);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(theme::kText);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(_percent));
}
