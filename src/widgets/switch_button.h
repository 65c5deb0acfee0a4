#pragma once
// An on/off switch: a rounded track with a sliding knob, accent-coloured when on.

#include <QAbstractButton>
#include <QVariantAnimation>

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation _knob; // 0 off, 1 on
};
