#pragma once
// Shown at start when this computer has no tmux: tabs will be plain shells that do not outlive
// the program. Shows the install command, installs through Homebrew when it is there, checks
// again on request, or lets the user go on without tmux. Only its buttons close it.

#include "services/tmux_check.h"
#include "widgets/overlay_dialog.h"

#include <optional>
#include <qcoro/qcorotask.h>

class CommandBox;
class QLabel;
class QPushButton;

class TmuxMissingDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    // `systemCommand`: this system's own install command, shown while Homebrew is not found.
    explicit TmuxMissingDialog(QWidget *host, std::optional<QString> systemCommand = TmuxCheck::systemInstallCommand());

    bool hasBrew() const { return _hasBrew; }
    // The Homebrew check started with the dialog has answered.
    bool homebrewKnown() const { return _homebrewKnown; }
    bool installing() const { return _installing; }
    std::optional<QString> error() const { return _error; }

    // Read by tests.
    CommandBox *commandBox() const { return _command; }
    QLabel *homebrewLine() const { return _homebrewLine; }
    QWidget *progressRow() const { return _progress; }
    QLabel *errorLabel() const { return _errorLabel; }
    QPushButton *laterButton() const { return _later; }
    QPushButton *retryButton() const { return _retry; }
    QPushButton *installButton() const { return _install; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _lookForHomebrew();
    QCoro::Task<> _retryCheck();
    QCoro::Task<> _installTmux();
    void _refresh();

    bool _hasBrew = false;
    bool _installing = false;
    bool _lookedForHomebrew = false;
    bool _homebrewKnown = false;
    std::optional<QString> _error;
    const std::optional<QString> _systemCommand;

    CommandBox *_command;
    QLabel *_homebrewLine;
    QWidget *_progress;
    QLabel *_errorLabel;
    QPushButton *_later;
    QPushButton *_retry;
    QPushButton *_install;
};

// Shows the dialog over `host`'s window and completes once it is closed.
QCoro::Task<> showTmuxMissingDialog(QWidget *host);
