#pragma once
// A pager's dots: one small rounded bar per page in a row, the current one wider and in the
// accent colour, its width changing over 200 ms.

#include <QVariantAnimation>
#include <QVector>
#include <QWidget>

class PageDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 8;
    static constexpr int kCurrentDot = 22;
    static constexpr int kGap = 6;
    static constexpr int kAnimationMs = 200;

    explicit PageDots(int count, QWidget *parent = nullptr);
    int current() const { return _current; }
    void setCurrent(int index);
    // The drawn width of each bar at this moment.
    qreal dotWidth(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count;
    int _current = 0;
    QVector<qreal> _from, _to;
    QVariantAnimation _progress;
};
