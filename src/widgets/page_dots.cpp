/*
 * Draws a row of rounded bars, one per page, where the current bar is kCurrentDot wide and the
 * others kDot wide. Each bar's width is interpolated between a _from width and a _to width by a
 * single animation running from 0 to 1. setCurrent takes the widths shown at that moment as the
 * new start, so a change made during a running animation continues from where the bars already
 * are.
 */
#include "widgets/page_dots.h"

#include "style/theme.h"

#include <QPainter>

PageDots::PageDots(int count, QWidget *parent)
    : QWidget(parent), _count(count), _from(count, kDot), _to(count, kDot)
{
    // With zero pages both vectors are empty, and there is no bar to widen.
    if (count > 0)
        _from[0] = _to[0] = kCurrentDot;
    _progress.setDuration(kAnimationMs);
    _progress.setStartValue(0.0);
    _progress.setEndValue(1.0);
    _progress.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_progress, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setFixedSize(sizeHint());
}

QSize PageDots::sizeHint() const
{
    // Example: 4 pages give 22 + 3 * (8 + 6) = 64 pixels wide by 8 high.
    return {kCurrentDot + (_count - 1) * (kDot + kGap), kDot};
}

qreal PageDots::dotWidth(int index) const
{
    // When the animation is not running, every bar is drawn at its end width.
    const qreal t = _progress.state() == QAbstractAnimation::Running ? _progress.currentValue().toReal() : 1.0;
    return _from[index] + (_to[index] - _from[index]) * t;
}

void PageDots::setCurrent(int index)
{
    if (index == _current || index < 0 || index >= _count)
        return;
    // The widths shown right now become the starting points, so an interrupted animation does not
    // jump.
    for (int i = 0; i < _count; ++i)
        _from[i] = dotWidth(i);
    _current = index;
    for (int i = 0; i < _count; ++i)
        _to[i] = i == index ? kCurrentDot : kDot;
    _progress.stop();
    _progress.start();
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qreal x = 0;
    for (int i = 0; i < _count; ++i) {
        const qreal w = dotWidth(i);
        p.setBrush(i == _current ? theme::kSeed : QColor(0xFF, 0xFF, 0xFF, 0x40));
        p.drawRoundedRect(QRectF(x, 0, w, kDot), kDot / 2.0, kDot / 2.0);
        x += w + kGap;
    }
}
