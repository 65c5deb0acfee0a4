#pragma once
// A login profile, in a TmuxFixture's HOME, whose search path is one private folder: programs
// put there are all the login shell finds, so a test decides whether tmux and brew exist. The
// profile counts its own runs (one per probe through the login shell). A fake `brew` speaks the
// real protocol: "brew install tmux", then tmux is there or not.

#include <QString>

class TmuxFixture;

class SearchPathProfile {
public:
    enum class Brew { Missing, Installs, Fails };

    explicit SearchPathProfile(const TmuxFixture &fixture, Brew brew = Brew::Missing);

    QString binDir() const { return _bin; }
    // Puts a program on the search path (a shell script).
    void addProgram(const QString &name, const QByteArray &script = "#!/bin/sh\nexit 0\n") const;
    // A stand-in tmux on the search path, as after an installation.
    void installTmux() const { addProgram(QStringLiteral("tmux")); }
    // How often a login shell has read the profile.
    int loginShellRuns() const;
    // The arguments brew was run with, one run a line.
    QStringList brewRuns() const;
    // An installation waits for this before it ends, once `holdInstallation` was called.
    void holdInstallation() const;
    void releaseInstallation() const;

private:
    QString _home;
    QString _bin;
};
