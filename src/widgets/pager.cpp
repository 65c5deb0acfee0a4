/*
 * Lays out the pages side by side at full size, shifted by _offset pages, and builds a page from
 * its factory only when part of it comes into view. All movement goes through _setOffset, whether
 * it comes from the _move animation started by animateTo or from a drag. When the animation
 * finishes, _settle drops every page except _target. Mouse and wheel events for this pager and its
 * descendants in the same window are caught by an application-wide event filter, so a drag can
 * begin on any control of a page.
 */
#include "widgets/pager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr qreal kDragStart = 10; // pixels before a press becomes a page drag
}

Pager::Pager(QVector<PageFactory> pages, QWidget *parent)
    : QWidget(parent), _factories(std::move(pages)), _pages(_factories.size())
{
    _move.setDuration(kMoveMs);
    _move.setEasingCurve(QEasingCurve::OutCubic);
    // Each frame of the animation moves the strip, and its end settles the pager.
    connect(&_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { _setOffset(value.toReal()); });
    connect(&_move, &QVariantAnimation::finished, this, &Pager::_settle);
    // Drags and swipes start on whatever child is under the pointer.
    qApp->installEventFilter(this);
    // Page 0 is built at once when there is one, since _offset starts at 0.
    _layoutPages();
}

Pager::~Pager()
{
    qApp->removeEventFilter(this);
}

QWidget *Pager::page(int index) const
{
    return index >= 0 && index < _pages.size() ? _pages[index].data() : nullptr;
}

bool Pager::isSettled() const
{
    // Settled means no animation, no drag, and an offset exactly on the target page.
    return _move.state() != QAbstractAnimation::Running && !_dragging && _offset == _target;
}

void Pager::animateTo(int index)
{
    // An index out of range goes to the first or the last page.
    index = std::clamp(index, 0, int(count()) - 1);
    _target = index;
    _move.stop();
    // Starting from the current offset lets a move begin in the middle of a drag or an animation
    // without a jump.
    _move.setStartValue(_offset);
    _move.setEndValue(qreal(index));
    _move.start();
}

void Pager::_setOffset(qreal offset)
{
    // The offset stays within 0..count-1, so a drag past the first or the last page stops at that
    // page.
    _offset = std::clamp(offset, 0.0, qreal(count() - 1));
    _layoutPages();
}

// Makes the pages in view and places every page at its place along the strip.
void Pager::_layoutPages()
{
    // Example: offset 1.5 makes pages 1 and 2, while offset 2.0 makes only page 2.
    const int first = int(std::floor(_offset));
    const int last = int(std::ceil(_offset));
    for (int i = first; i <= last && i < count(); ++i) {
        if (!_pages[i]) {
            QWidget *page = _factories[i]();
            page->setParent(this);
            _pages[i] = page;
            page->show();
        }
    }
    for (int i = 0; i < count(); ++i)
        if (_pages[i])
            _pages[i]->setGeometry(int(std::round((i - _offset) * width())), 0, width(), height());
}

void Pager::_settle()
{
    // A drag that has begun or an animation that has restarted since then keeps all the pages.
    if (_dragging || _move.state() == QAbstractAnimation::Running)
        return;
    // The pager rests exactly on the target page.
    _offset = _target;
    for (int i = 0; i < count(); ++i) {
        if (i != _target && _pages[i]) {
            _pages[i]->hide();
            // The page is hidden at once but deleted later, so it is not destroyed while one of
            // its events may still be running.
            _pages[i]->deleteLater();
            _pages[i] = nullptr;
        }
    }
    _layoutPages();
    // Emitted after the other pages are dropped, so only the target page is left.
    emit settled(_target);
}

void Pager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutPages();
}

bool Pager::eventFilter(QObject *watched, QEvent *event)
{
    auto *target = qobject_cast<QWidget *>(watched);
    // Events are left alone unless they go to this visible pager or one of its descendants in the
    // same window, and returning false lets them carry on.
    if (!target || !isVisible() || !(target == this || isAncestorOf(target)) || target->window() != window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return _handleMouse(target, static_cast<QMouseEvent *>(event));
    case QEvent::Wheel:
        return _handleWheel(static_cast<QWheelEvent *>(event));
    default:
        return false;
    }
}

bool Pager::_handleMouse(QWidget *target, QMouseEvent *event)
{
    // The position is mapped from global coordinates, so movement is measured in the pager's
    // coordinates whichever child received the event.
    const QPointF position = mapFromGlobal(event->globalPosition());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) {
            _pressed = true;
            _dragging = false;
            _pressPosition = position;
            _pressTarget = target;
        }
        // The press is only noted and still reaches the control, so a click works if no drag
        // follows.
        return false;
    case QEvent::MouseMove: {
        if (!_pressed || !(event->buttons() & Qt::LeftButton))
            return false;
        const QPointF moved = position - _pressPosition;
        if (!_dragging) {
            // A move must be at least 10 pixels across and more horizontal than vertical to become
            // a drag, and until then the child keeps the events.
            if (std::abs(moved.x()) < kDragStart || std::abs(moved.x()) < std::abs(moved.y()))
                return false;
            // The press becomes a page drag: the control under it no longer counts as pressed.
            _dragging = true;
            _move.stop();
            _pressOffset = _offset;
            // The position is reset here, so the page follows the pointer from this point and does
            // not jump by the 10 pixels already moved.
            _pressPosition = position;
            if (auto *button = qobject_cast<QAbstractButton *>(_pressTarget.data()))
                button->setDown(false);
            return true;
        }
        // Dragging one full width moves one page, and moving right lowers the offset, which brings
        // in the previous page; max(1, width) avoids a division by zero.
        _setOffset(_pressOffset - moved.x() / std::max(1, width()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton || !_pressed)
            return false;
        _pressed = false;
        if (!_dragging)
            return false;
        _finishDrag();
        return false; // the control under the pointer sees the release, not a click
    }
    default:
        return false;
    }
}

void Pager::_finishDrag()
{
    _dragging = false;
    const qreal moved = _offset - _pressOffset;
    // By default the drag falls back to the page it started from.
    int next = int(std::round(_pressOffset));
    // Example: from page 1, a drag to offset 1.3 (moved 0.3 > 0.2) turns to page 2, a drag to 1.15
    // falls back to page 1, and a drag to 0.7 turns to page 0.
    if (moved > kTurnShare)
        next = int(std::ceil(_offset));
    else if (moved < -kTurnShare)
        next = int(std::floor(_offset));
    animateTo(next);
}

bool Pager::_handleWheel(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Without a pixel delta, angleDelta (in eighths of a degree) is divided by 8, so a usual wheel
    // step of 120 counts as 15.
    const qreal dx = pixels.isNull() ? event->angleDelta().x() / 8.0 : pixels.x();
    const qreal dy = pixels.isNull() ? event->angleDelta().y() / 8.0 : pixels.y();
    // The start and the end of a trackpad gesture reset the count, so one gesture turns at most
    // one page.
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd) {
        _swipe = 0;
        _swipeTurned = false;
        return false;
    }
    // Mostly vertical scrolling is left to the page's own content.
    if (std::abs(dx) <= std::abs(dy))
        return false;
    _swipe += dx;
    if (!_swipeTurned && std::abs(_swipe) >= kSwipeTurn) {
        // Scrolling content to the left (a negative delta) brings the next page.
        _swipeTurned = true;
        // animateTo clamps the index, so a swipe past the last page only animates back to that
        // page.
        animateTo(_target + (_swipe < 0 ? 1 : -1));
    }
    // Without phases (a plain horizontal wheel), every step of the threshold turns one page.
    if (event->phase() == Qt::NoScrollPhase && _swipeTurned) {
        _swipe = 0;
        _swipeTurned = false;
    }
    // A horizontal step is consumed, so the content under the pointer does not receive it as well.
    return true;
}
