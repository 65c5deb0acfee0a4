#pragma once
// Pieces shared by the onboarding's tmux page and the tmux missing dialog: a status line (an
// icon and a text in one colour) and the command box with its copy button.

#include "widgets/line_icons.h"

#include <QFrame>
#include <QVariantAnimation>

class QLabel;
class QToolButton;

class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);
    void set(LineIcon icon, const QString &text, const QColor &color);
    QString text() const;
    LineIcon icon() const;

private:
    IconView *_icon;
    QLabel *_text;
};

// A dark box holding an install command in a monospaced font, and a button that copies it.
class CommandBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 4000;
    explicit CommandBox(const QString &command, QWidget *parent = nullptr);
    void setCommand(const QString &command);
    QString command() const;
    QToolButton *copyButton() const { return _copy; }

private:
    void _copyCommand();
    QLabel *_command;
    QToolButton *_copy;
};

// A small spinning progress indicator, turning while it is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation _turn;
};

namespace install_colors {
inline const QColor kGreen{0x3D, 0xD6, 0x8C};
inline const QColor kOrange{0xFF, 0x9F, 0x43};
}
