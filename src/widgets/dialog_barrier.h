#pragma once
// A dimmed pane over a whole window, under a dialog: it takes every click and wheel turn meant
// for the window, and tells of a click so that the dialog may close. It follows the window's size.

#include <QWidget>
#include <functional>

class DialogBarrier : public QWidget {
    Q_OBJECT
public:
    explicit DialogBarrier(QWidget *window);

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
