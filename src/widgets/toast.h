#pragma once
// A short message at the bottom of a window, two seconds unless told otherwise; a new message
// replaces the shown one.

#include <QLabel>
#include <QTimer>

class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    enum class Kind { Info, Failure };

    explicit Toast(QWidget *host);
    // The toast of a widget's window, made on first use.
    static Toast *ofWindow(QWidget *widget);
    void showMessage(const QString &message, int displayMs = kDisplayMs);
    // On dark red: a failure of the connections dialogs.
    void showFailure(const QString &message);
    Kind kind() const { return _kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    void _setKind(Kind kind);
    void _show(const QString &message, int displayMs);
    QTimer _hideTimer;
    Kind _kind = Kind::Info;
};
