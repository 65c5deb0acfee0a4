#pragma once
// A private world for tests that run the real login shell and the real tmux: a temporary HOME
// with a quiet login profile, SHELL set to a real shell, and a private tmux server (TMUX_TMPDIR)
// that is killed when the fixture goes away. One fixture per test function keeps tests apart.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PtyProcess;
class TerminalEmulator;

class TmuxFixture {
public:
    TmuxFixture();
    ~TmuxFixture();
    TmuxFixture(const TmuxFixture &) = delete;
    TmuxFixture &operator=(const TmuxFixture &) = delete;

    bool isValid() const { return !_root.isEmpty(); }
    QString root() const { return _root; }
    QString home() const { return _root + QStringLiteral("/home"); }
    // Kept short: a tmux socket path must fit in about 100 bytes.
    QString tmuxTmpDir() const { return _root + QStringLiteral("/t"); }
    QString shell() const { return _shell; }

    // Creates HOME/projets/<name> (any characters but '/') and returns its absolute path.
    QString makeFolder(const QString &name) const;

    // Kestrune's environment while the fixture lives (HOME, SHELL, TMUX_TMPDIR set; TMUX unset).
    QProcessEnvironment environment() const;

    // Runs tmux on the private server and waits for it; the standard output, or nothing on failure.
    QByteArray tmux(const QStringList &args, int *exitCode = nullptr) const;
    // Session names as tmux lists them (tmuxStoredName of the names they were created with).
    QStringList sessions() const;
    // The session, name and other arguments as given to new-session, exists.
    bool hasSession(const QString &name) const;
    // The terminals of the clients attached to exactly that session.
    QStringList clients(const QString &session) const;
    // `#{...}` format of the session's active pane, e.g. "#{pane_current_path}".
    QString paneFormat(const QString &session, const QString &format) const;
    bool newSession(const QString &name, const QString &folder) const;

    // A second, real tmux client attached from outside Kestrune (another terminal or device).
    std::unique_ptr<PtyProcess> attachOutsideClient(const QString &session) const;

    void killServer() const;

private:
    QString _root;
    QString _shell;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> _savedEnvironment;
};

// Processes events until `condition` holds or the time runs out; whether it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

// Every line of the emulator's screen and scroll-back, joined with '\n'.
QString terminalText(const TerminalEmulator &terminal);
