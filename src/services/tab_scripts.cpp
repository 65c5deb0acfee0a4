/*
 * Builds the shell scripts a tab's child runs, wraps them into a local or ssh command line, and
 * reduces the environment handed to that child. Every project value reaches a script through
 * shellQuote, and tmux names also pass through the tmux_text helpers first. A caller picks a
 * script (plain, attach, reattach or probe), wraps it with localTabCommand or remoteTabCommand,
 * and starts it with tabChildEnvironment. For a remote plain tab, announcedShellPid reads the
 * shell's pid back out of the terminal's OSC stream, and foregroundProgramScript later asks the
 * server what that shell runs.
 */
#include "services/tab_scripts.h"

#include "platform/process_runner.h"
#include "services/ssh_connection.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"

namespace {

QString sessionTarget(const Project &project)
{
    // Quoting keeps the shell from splitting or expanding the tmux target before tmux sees it.
    return shellQuote(tmuxSessionTarget(project.tmux));
}

QString windowTarget(const Project &project)
{
    return shellQuote(tmuxWindowTarget(project.tmux));
}

// Errors are silenced because new-session fails when the session already exists, and every script
// using this goes on after ';' either way.
QString newSessionCommand(const Project &project)
{
    return QStringLiteral("tmux new-session -d -s ") + shellQuote(tmuxFormatLiteral(project.tmux))
        + QStringLiteral(" -c ") + shellQuote(tmuxFormatLiteral(project.path)) + QStringLiteral(" 2>/dev/null");
}

} // namespace

QString plainTabScript(const Project &project)
{
    // A missing folder makes cd fail quietly and ';' still runs the login shell in the folder the
    // child started in; exec makes that shell the child itself.
    return QStringLiteral("cd ") + shellQuote(project.path) + QStringLiteral(" 2>/dev/null; exec $SHELL -l");
}

QString remotePlainTabScript(const Project &project)
{
    // $$ is the shell that the exec below becomes: its process id stays.
    return QStringLiteral("printf '\\033]%1;kestrune-shell=%s\\007' \"$$\"; ").arg(QLatin1String(kShellAnnouncementOsc))
        + plainTabScript(project);
}

std::optional<qint64> announcedShellPid(const QStringList &oscArguments)
{
    static const QString prefix = QStringLiteral("kestrune-shell=");
    // Exactly one argument after the OSC code, beginning with the prefix; the prefix followed by
    // 4242 yields 4242.
    if (oscArguments.size() != 1 || !oscArguments.first().startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = oscArguments.first().mid(prefix.size()).toLongLong(&ok, 10);
    // Text that is no decimal number, such as "12a", and any value of 1 or below are refused
    // alike.
    if (!ok || pid <= 1)
        return std::nullopt;
    return pid;
}

QString foregroundProgramScript(qint64 shellPid)
{
    const QString pid = QString::number(shellPid);
    // tpgid is the terminal's foreground process group; when it equals the shell's pid the shell
    // has the foreground and nothing is printed, else the group leader's name is. exit 0 makes
    // empty output mean "at the prompt", not failure.
    return QStringLiteral("g=$(ps -o tpgid= -p %1 | tr -d ' '); [ -n \"$g\" ] && [ \"$g\" -gt 0 ] && "
                          "[ \"$g\" != %1 ] && ps -o comm= -p \"$g\"; exit 0")
        .arg(pid);
}

QString attachTabScript(const Project &project)
{
    // Mouse is turned on globally and the window's own mouse setting is unset so the global one
    // applies; attach -d detaches other clients, and exec makes tmux's end the child's end.
    return newSessionCommand(project)
        + QStringLiteral("; tmux set -g mouse on; tmux set -u -t ") + windowTarget(project)
        + QStringLiteral(" mouse 2>/dev/null; tmux set -g set-clipboard on; exec tmux attach -d -t ")
        + sessionTarget(project);
}

QString reattachTabScript(const Project &project)
{
    // A missing session makes the child exit with status 0 instead of creating the session again.
    return QStringLiteral("tmux has-session -t ") + sessionTarget(project)
        + QStringLiteral(" 2>/dev/null || exit 0; exec tmux attach -d -t ") + sessionTarget(project);
}

QString takeoverProbeScript(const Project &project)
{
    // The session is created first, so a missing one counts 0 clients rather than failing; this
    // tab is not attached yet and is not counted.
    return newSessionCommand(project) + QStringLiteral("; tmux list-clients -t ") + sessionTarget(project)
        + QStringLiteral(" 2>/dev/null | wc -l");
}

QStringList localTabCommand(const QString &script)
{
    // The script stays one argv element, so no further quoting is needed locally.
    return {loginShell(), QStringLiteral("-l"), QStringLiteral("-c"), script};
}

QString remoteLoginShellCommand(const QString &script)
{
    return QStringLiteral("$SHELL -lc \"") + escapeForDoubleQuotes(script) + QLatin1Char('"');
}

QStringList remoteTabCommand(const SshConnection &connection, const QString &script)
{
    return QStringList{QStringLiteral("ssh")} + connection.interactiveArgs()
        + QStringList{connection.target(), remoteLoginShellCommand(script)};
}

QProcessEnvironment tabChildEnvironment(const QProcessEnvironment &from)
{
    // Starts empty rather than from a copy of `from`: only the two fixed values and those listed
    // names present in `from` reach the child, and absent names stay unset, not empty.
    QProcessEnvironment env;
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // LC_TYPE is kept for users who set it by that name; LC_CTYPE is the variable systems read.
    // TMUX_TMPDIR makes the tab attach to the same tmux server that the listings and probes see.
    static const char *const copied[] = {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "LC_CTYPE",
                                         "HOME", "PATH", "TMUX_TMPDIR"};
    for (const char *name : copied) {
        const QString key = QString::fromLatin1(name);
        if (from.contains(key))
            env.insert(key, from.value(key));
    }
    return env;
}
