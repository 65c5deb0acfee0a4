#pragma once
// A round progress indicator: an arc that fills with the percentage shown in its middle, or a
// turning arc while the amount is not known yet.

#include <QTimer>
#include <QWidget>

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size, QWidget *parent = nullptr);
    // 0 to 100, or -1 while unknown.
    void setPercent(int percent);
    int percent() const { return _percent; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _percent = -1;
    int _angle = 0;
    QTimer _spin;
};
