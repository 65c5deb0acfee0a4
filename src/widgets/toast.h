#pragma once
// A short message at the bottom of a window for two seconds; a new message replaces the shown one.

#include <QLabel>
#include <QTimer>

class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    explicit Toast(QWidget *host);
    void showMessage(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    QTimer _hideTimer;
};
