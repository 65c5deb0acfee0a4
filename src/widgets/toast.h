#pragma once
// A short message at the bottom of a window for two seconds; a new message replaces the shown one.

#include <QLabel>
#include <QTimer>

class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 2000;
    // A failure of the connections dialogs stands out on dark red.
    enum class Kind { Info, Failure };

    explicit Toast(QWidget *host);
    void showMessage(const QString &message, Kind kind = Kind::Info);
    Kind kind() const { return _kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    void _setKind(Kind kind);
    QTimer _hideTimer;
    Kind _kind = Kind::Info;
};
