#pragma once
// The row of on-screen keys under the active terminal (escape, tab, return, control keys,
// arrows) and, at its right edge, the switch that shows or hides the compose bar.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QToolButton;

class KeyBar : public QWidget {
    Q_OBJECT
public:
    struct Key {
        QString label;
        QByteArray bytes;
    };
    // The keys in their order. The arrows send the normal-mode sequences whatever cursor-key mode
    // a program has set: the tab's tmux reads both forms and hands the program the one it asked for.
    static const QList<Key> &keys();

    static constexpr int kHeight = 42;

    explicit KeyBar(QWidget *parent = nullptr);

    std::function<void(const QByteArray &bytes)> onSend;
    std::function<void()> onToggleCompose;
    void setComposeVisible(bool visible);

    QToolButton *keyButton(const QString &label) const;
    QToolButton *composeToggle() const { return _composeToggle; }

private:
    QToolButton *_composeToggle;
    QList<QToolButton *> _keys;
};
