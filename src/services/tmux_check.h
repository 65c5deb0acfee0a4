#pragma once
// Whether tmux (and Homebrew, to install it) can be found on this computer, and its installation.
// Every probe runs through the user's login shell, so that the search path set up by the user's
// profile (where Homebrew's programs live) applies. Nothing here fails toward its caller: a shell
// that cannot start, fails or gives no answer in time means "not found".

#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class TmuxCheck {
public:
    TmuxCheck() = delete;

    // A login profile that waits on something must not hold up the start.
    static constexpr std::chrono::milliseconds kProbeLimit{10'000};
    // Past this an installation counts as failed, so that the waiting dialog can be left.
    static constexpr std::chrono::milliseconds kInstallLimit{15 * 60'000};

    // The login shell the probes and local tabs run.
    static QString shell();
    // `command -v program` in the login shell printed something within `limit`.
    static QCoro::Task<bool> has(QString program, std::chrono::milliseconds limit = kProbeLimit);
    static QCoro::Task<bool> isAvailable();
    static QCoro::Task<bool> hasHomebrew();
    // Runs "brew install tmux" to its end, whatever it prints or answers, then looks for tmux again.
    static QCoro::Task<bool> installViaHomebrew();

    static QString homebrewInstallCommand();
    // The command that installs tmux with this system's own package manager, read from the
    // os-release file (/etc/os-release, else /usr/lib/os-release); none on macOS or when unknown.
    static std::optional<QString> systemInstallCommand(const QString &osReleasePath = {});
};

// The package manager's command for tmux from the text of an os-release file: its ID first, then
// each ID_LIKE entry in order; none when no known family matches.
std::optional<QString> tmuxInstallCommandFor(const QString &osRelease);
