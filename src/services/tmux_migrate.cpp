/*
 * Finds tmux sessions of the older naming scheme and renames them to their folder's canonical name
 * in one script. migrateTmuxSessions lists name, path, attached and activity through
 * listSessionRecords, and _parse keeps the "ot-" lines as LiveSessions. legacyGroups drops names
 * already in canonical form and groups the rest by the canonical name of their pane's path. Each
 * group's best session takes the name when no listed session holds it, and every other session of
 * the group is reported as an orphan.
 */
#include "services/tmux_migrate.h"

#include "models/project.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"

#include <QSet>
#include <algorithm>

namespace tmux_migrate {

const QRegularExpression &_canonicalFormat()
{
    // Anchored at the end: "x-0123456789abcdef" and "x-0123456789abcdef-2" match, while upper-case
    // hex or 15 digits do not.
    static const QRegularExpression format(QStringLiteral("-[0-9a-f]{16}(-\\d+)?$"));
    return format;
}

QList<LiveSession> _parse(const QString &output)
{
    QList<LiveSession> sessions;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1String("ot-")))
            continue;
        // The name ends at the first bar and the last two fields follow the last two bars, so the
        // path keeps any bars of its own: "ot-a|/x|y|1|1700" gives path "/x|y", attached 1,
        // activity 1700.
        const qsizetype first = line.indexOf(QLatin1Char('|'));
        const qsizetype last = line.lastIndexOf(QLatin1Char('|'));
        // With last at 0, last - 1 would be -1, which Qt reads as searching from the end, hence
        // the direct -1.
        const qsizetype beforeLast = last > 0 ? line.lastIndexOf(QLatin1Char('|'), last - 1) : -1;
        // Fewer than three bars leaves first at or past beforeLast, and the line is skipped.
        if (first < 0 || first >= beforeLast)
            continue;
        LiveSession session;
        session.path = line.mid(first + 1, beforeLast - first - 1);
        if (session.path.isEmpty())
            continue;
        session.name = line.left(first);
        session.attached = int(listedNumber(QStringView(line).mid(beforeLast + 1, last - beforeLast - 1)));
        session.activity = listedNumber(QStringView(line).mid(last + 1));
        sessions << session;
    }
    return sessions;
}

} // namespace tmux_migrate

namespace {

using tmux_migrate::LiveSession;

// This order must match _parse: name first, attached and activity last.
constexpr char kFields[] = "#{session_name}|#{pane_current_path}|#{session_attached}|#{session_activity}";

struct Group {
    QString canonical;
    QList<LiveSession> sessions;
};

// The legacy sessions by the canonical name of their folder, groups in the order first met.
QList<Group> legacyGroups(const QList<LiveSession> &sessions)
{
    QList<Group> groups;
    for (const LiveSession &session : sessions) {
        if (tmux_migrate::_canonicalFormat().match(session.name).hasMatch())
            continue;
        // The canonical name comes from the pane's current path, so sessions whose panes sit in
        // one folder compete for one name.
        const QString canonical = tmuxSessionForPath(session.path);
        // A linear search keeps the groups in the order first met.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.canonical == canonical; });
        if (group == groups.end())
            groups.append(Group{canonical, {session}});
        else
            group->sessions.append(session);
    }
    return groups;
}

QString renameCommand(const QString &listedName, const QString &newName)
{
    return QStringLiteral("tmux rename-session -t ") + shellQuote(tmuxListedSessionTarget(listedName)) + QLatin1Char(' ')
        + shellQuote(tmuxFormatLiteral(newName)) + QStringLiteral(" 2>/dev/null");
}

} // namespace

QCoro::Task<TmuxMigrationResult> migrateTmuxSessions(ShellRun run)
{
    const QString records = co_await listSessionRecords(run, QString::fromLatin1(kFields));
    const QList<LiveSession> sessions = tmux_migrate::_parse(records);
    if (sessions.isEmpty())
        co_return TmuxMigrationResult{};

    // Every listed name counts, canonical ones included, to tell whether a group's name is already
    // taken.
    QSet<QString> listed;
    for (const LiveSession &session : sessions)
        listed.insert(session.name);

    TmuxMigrationResult result;
    QStringList renames;
    for (Group group : legacyGroups(sessions)) {
        // More attached clients first, then later activity; attached 1 with activity 100 wins over
        // attached 0 with activity 200, and stable sorting keeps the listing's order on ties.
        std::stable_sort(group.sessions.begin(), group.sessions.end(), [](const LiveSession &a, const LiveSession &b) {
            return a.attached != b.attached ? a.attached > b.attached : a.activity > b.activity;
        });
        // Listed names are in tmux's stored form; so is the canonical name once tmux holds it.
        qsizetype orphansFrom = 0;
        // When the canonical name is taken, the whole group stays orphaned and nothing is renamed.
        if (!listed.contains(tmuxStoredName(group.canonical))) {
            // The listed name is targeted in its stored form through tmuxListedSessionTarget.
            renames << renameCommand(group.sessions.first().name, group.canonical);
            orphansFrom = 1;
        }
        for (qsizetype i = orphansFrom; i < group.sessions.size(); ++i)
            result.orphans << group.sessions.at(i).name;
    }
    // Counts the rename commands sent; their errors are silenced, so a failed rename is still
    // counted.
    result.renameCount = int(renames.size());
    if (!renames.isEmpty())
        co_await run(renames.join(QStringLiteral("; ")));
    co_return result;
}
