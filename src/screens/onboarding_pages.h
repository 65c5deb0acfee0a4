#pragma once
// The onboarding's pages: a slide (icon, title, text), the tmux check with its installation,
// and the choice of the projects folder.

#include "widgets/line_icons.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class CommandBox;
class ElidedLabel;
class QLabel;
class QPushButton;
class StatusLine;

struct Slide {
    LineIcon icon;
    QString title;
    QString text;
};

class SlideView : public QWidget {
    Q_OBJECT
public:
    explicit SlideView(const Slide &slide, QWidget *parent = nullptr);
};

// Checks for tmux as soon as it is made (it is made each time it comes into view); without tmux
// it shows the install command and, with Homebrew, offers to install it.
class TmuxCheckPage : public QWidget {
    Q_OBJECT
public:
    explicit TmuxCheckPage(QWidget *parent = nullptr);

    bool checking() const { return _checking; }
    bool available() const { return _available; }
    bool hasBrew() const { return _hasBrew; }
    bool installing() const { return _installing; }
    std::optional<QString> error() const { return _error; }

    // Read by tests.
    IconView *icon() const { return _icon; }
    StatusLine *statusLine() const { return _status; }
    CommandBox *commandBox() const { return _command; }
    StatusLine *installLine() const { return _installLine; }
    QPushButton *installButton() const { return _install; }
    QPushButton *recheckButton() const { return _recheck; }
    QLabel *errorLabel() const { return _errorLabel; }
    QLabel *notBlockingLine() const { return _notBlocking; }

private:
    QCoro::Task<> _check();
    QCoro::Task<> _installTmux();
    void _refresh();

    bool _checking = true;
    bool _available = false;
    bool _hasBrew = false;
    bool _installing = false;
    std::optional<QString> _error;
    const std::optional<QString> _systemCommand;

    IconView *_icon;
    StatusLine *_status;
    QWidget *_missing;
    CommandBox *_command;
    StatusLine *_installLine;
    QWidget *_buttons;
    QPushButton *_install;
    QPushButton *_recheck;
    QLabel *_errorLabel;
    QLabel *_notBlocking;
};

// The projects folder: its button picks a folder, the chosen path shows under it.
class ProjectsRootPage : public QWidget {
    Q_OBJECT
public:
    ProjectsRootPage(std::optional<QString> root, std::function<void()> onPick, QWidget *parent = nullptr);
    void setRoot(const std::optional<QString> &root);

    QPushButton *pickButton() const { return _pick; }
    ElidedLabel *pathLabel() const { return _path; }

private:
    QPushButton *_pick;
    ElidedLabel *_path;
};
