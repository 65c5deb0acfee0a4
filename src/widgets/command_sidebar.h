#pragma once
// The quick commands panel at the window's right edge: the saved commands, each run in the active
// tab with a click, added, edited and deleted through a small dialog. Rebuilt from Settings at
// every change; it keeps nothing itself.

#include "models/saved_command.h"

#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class QVBoxLayout;
class Settings;

// One saved command: a click runs it; its options button offers "Modifier" and "Supprimer".
class CommandTile : public QFrame {
    Q_OBJECT
public:
    CommandTile(const SavedCommand &command, QWidget *parent = nullptr);

    std::function<void()> onRun;
    std::function<void()> onEdit;
    std::function<void()> onDelete;

    const SavedCommand &command() const { return _command; }
    QToolButton *optionsButton() const { return _options; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QCoro::Task<> _showOptions();
    void _setHovered(bool hovered);

    SavedCommand _command;
    QToolButton *_options;
};

class CommandSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;

    // `onRun` is the workspace's run-command action, given the command text.
    CommandSidebar(Settings &settings, std::function<void(const QString &command)> onRun, QWidget *parent = nullptr);

    QList<CommandTile *> tiles() const;
    QToolButton *addButton() const { return _addButton; }
    QLabel *emptyText() const { return _empty; }

private:
    void _rebuild();
    QCoro::Task<> _add();
    QCoro::Task<> _edit(int index, SavedCommand command);

    Settings &_settings;
    std::function<void(const QString &)> _onRun;
    QToolButton *_addButton;
    QLabel *_empty;
    QWidget *_list;
    QVBoxLayout *_listLayout;
};
