/*
 * Reads the tmux listing of folder sessions and narrows it to one folder. sessionsForFolder lists
 * records with kFolderSessionFields through listSessionRecords, and parseSessions turns the "ot-"
 * lines into FolderSessions. Only sessions whose path equals the folder exactly are kept, most
 * recent activity first.
 */
#include "services/tmux_sessions.h"

#include <QStringList>
#include <algorithm>

bool FolderSession::looksBusy() const
{
    static const QStringList shells{QStringLiteral("zsh"), QStringLiteral("-zsh"), QStringLiteral("bash"),
                                    QStringLiteral("-bash"), QStringLiteral("sh"), QStringLiteral("fish"),
                                    QStringLiteral("tmux")};
    // Matching is exact, so any other command, an empty one included, counts as busy.
    return !shells.contains(command);
}

QList<FolderSession> parseSessions(const QString &output)
{
    QList<FolderSession> sessions;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1String("ot-")))
            continue;
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        // The four fixed fields are taken from the end and the rest is joined again as the path,
        // so "/a|b" survives; fewer than five pieces after the name cannot hold every field.
        QStringList pieces = line.mid(bar + 1).split(QLatin1Char('|'));
        if (pieces.size() < 5)
            continue;
        FolderSession session;
        session.name = line.left(bar);
        session.command = pieces.takeLast().trimmed();
        // A field that is no number reads as 0, which becomes the epoch.
        session.lastActivity = QDateTime::fromSecsSinceEpoch(listedNumber(pieces.takeLast()));
        session.attached = int(listedNumber(pieces.takeLast()));
        session.created = QDateTime::fromSecsSinceEpoch(listedNumber(pieces.takeLast()));
        session.path = pieces.join(QLatin1Char('|'));
        if (session.path.isEmpty())
            continue;
        sessions << session;
    }
    return sessions;
}

QCoro::Task<QList<FolderSession>> sessionsForFolder(ShellRun run, QString folder)
{
    const QString records = co_await listSessionRecords(std::move(run), QString::fromLatin1(kFolderSessionFields));
    QList<FolderSession> sessions;
    for (const FolderSession &session : parseSessions(records))
        if (session.path == folder)
            sessions << session;
    // Stable sorting keeps tmux's order among equal activity times.
    std::stable_sort(sessions.begin(), sessions.end(), [](const FolderSession &a, const FolderSession &b) {
        return a.lastActivity > b.lastActivity;
    });
    co_return sessions;
}
