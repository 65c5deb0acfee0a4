#pragma once
// A small spinning ring: work is under way and has no known end.

#include <QTimer>
#include <QWidget>

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 16, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer _timer;
    int _angle = 0;
};
