#pragma once
// A short message at the bottom of a window, two seconds unless told otherwise; a new message
// replaces the shown one.

#include <QLabel>
#include <QTimer>

class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    explicit Toast(QWidget *host);
    // The toast of a widget's window, made on first use.
    static Toast *ofWindow(QWidget *widget);
    void showMessage(const QString &message, int displayMs = kDisplayMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    QTimer _hideTimer;
};
