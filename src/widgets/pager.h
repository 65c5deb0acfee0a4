#pragma once
// Pages side by side, one shown at a time, changed by an animated move, by a horizontal drag
// anywhere on a page, or by a two-finger horizontal swipe on a trackpad. A page exists only while
// it is in view: it is made when it comes into view and dropped once the pager has settled on
// another page, so a page starts afresh each time it is shown.

#include <QPointer>
#include <QVariantAnimation>
#include <QVector>
#include <QWidget>
#include <functional>

class Pager : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *()>;
    static constexpr int kMoveMs = 260;
    // A drag or swipe shorter than this share of the width falls back to the page it left.
    static constexpr qreal kTurnShare = 0.2;
    static constexpr qreal kSwipeTurn = 60; // pixels of horizontal trackpad scrolling

    explicit Pager(QVector<PageFactory> pages, QWidget *parent = nullptr);
    ~Pager() override;

    int count() const { return _factories.size(); }
    // The page the pager rests on, or is moving to.
    int targetPage() const { return _target; }
    // The page widget while it is in view; null otherwise.
    QWidget *page(int index) const;
    bool isSettled() const;
    // Moves to a page with the 260 ms ease-out animation.
    void animateTo(int index);

signals:
    // The pager has come to rest on a page.
    void settled(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _setOffset(qreal offset);
    void _layoutPages();
    void _settle();
    bool _handleMouse(QWidget *target, QMouseEvent *event);
    bool _handleWheel(QWheelEvent *event);
    void _finishDrag();

    QVector<PageFactory> _factories;
    QVector<QPointer<QWidget>> _pages;
    qreal _offset = 0; // in pages: 1.5 shows half of page 1 and half of page 2
    int _target = 0;
    QVariantAnimation _move;

    // A drag: the press, and whether it has become a page drag.
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressPosition;
    qreal _pressOffset = 0;
    QPointer<QWidget> _pressTarget;
    // A trackpad swipe: the horizontal distance so far, and whether it already turned a page.
    qreal _swipe = 0;
    bool _swipeTurned = false;
};
