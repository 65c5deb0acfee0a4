#pragma once
// What a tab's child runs: the scripts (every value single-quoted, every tmux target in the
// exact-match form so that a missing session is never confused with one whose name it prefixes),
// the command line and the environment it is given.

#include "models/project.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

class SshConnection;

// A tab without tmux: a login shell in the folder.
QString plainTabScript(const Project &project);
// The same on a server, whose shell first tells the tab its process id (a private OSC the terminal
// does not show): the tab asks the server what that shell runs before it ends it.
QString remotePlainTabScript(const Project &project);
// The OSC code of that message, and the process id it carries; none for anything else.
inline constexpr const char *kShellAnnouncementOsc = "5379";
std::optional<qint64> announcedShellPid(const QStringList &oscArguments);
// What a server runs to name the program in the foreground of that shell's terminal (nothing
// when the shell itself has it).
QString foregroundProgramScript(qint64 shellPid);
// Creates the folder's tmux session when it is missing, then attaches to it.
QString attachTabScript(const Project &project);
// Attaches to the folder's tmux session again after a lost connection; a session that has ended
// meanwhile is not made anew: the script ends at once and the tab closes.
QString reattachTabScript(const Project &project);
// Creates the session when missing and counts the clients already attached to it.
QString takeoverProbeScript(const Project &project);
// The login shell running `script` on this computer.
QStringList localTabCommand(const QString &script);
// The remote command that runs `script` in a server's login shell: "$SHELL -lc" and the script
// between double quotes, escaped so that the outer shell hands it over unchanged.
QString remoteLoginShellCommand(const QString &script);
// ssh with a remote terminal, over the connection's master, running `script` in the server's
// login shell.
QStringList remoteTabCommand(const SshConnection &connection, const QString &script);
// What the child sees of Kestrune's environment; nothing else leaks into the tab.
QProcessEnvironment tabChildEnvironment(const QProcessEnvironment &from);
