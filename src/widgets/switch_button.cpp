/*
 * Paints a checkable button as a track and knob placed by one animated value, 0 for off and 1 for
 * on. A user flip slides the knob from wherever it is. A state set from code puts both ends of the
 * animation at the new value, so the knob jumps. paintEvent reads the animation only while it
 * runs, and the checked state otherwise.
 */
#include "widgets/switch_button.h"

#include "style/theme.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    _knob.setDuration(150);
    _knob.setStartValue(0.0);
    _knob.setEndValue(0.0);
    connect(&_knob, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize SwitchButton::sizeHint() const
{
    return {40, 22};
}

// Set from outside (the stored value): the knob jumps there.
void SwitchButton::checkStateSet()
{
    _knob.stop();
    _knob.setStartValue(isChecked() ? 1.0 : 0.0);
    _knob.setEndValue(isChecked() ? 1.0 : 0.0);
    update();
}

// Flipped by the user: the knob slides.
void SwitchButton::nextCheckState()
{
    // Starting from the current value lets a flip in mid-slide turn back smoothly.
    const double from = _knob.currentValue().toDouble();
    QAbstractButton::nextCheckState();
    _knob.stop();
    _knob.setStartValue(from);
    _knob.setEndValue(isChecked() ? 1.0 : 0.0);
    _knob.start();
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _knob.state() == QAbstractAnimation::Running ? _knob.currentValue().toDouble()
                                                                  : (isChecked() ? 1.0 : 0.0);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor off(0x3A, 0x3A, 0x3E);
    QColor on = theme::kSeed;
    // Each channel is blended linearly between off and on, e.g. halfway at t = 0.5.
    QColor fill(int(off.red() + (on.red() - off.red()) * t), int(off.green() + (on.green() - off.green()) * t),
                int(off.blue() + (on.blue() - off.blue()) * t));
    if (!isEnabled())
        fill.setAlpha(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // With the 40×22 hint, the track is 38×20 and the knob 16 across, so x runs from 3 when off to
    // 21 when on.
    const qreal x = track.left() + 2 + (track.width() - d - 4) * t;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setPen(QPen(theme::kSeed.lighter(140), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}
