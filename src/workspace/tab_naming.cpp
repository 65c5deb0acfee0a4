/*
 * Derives a tab's identity and shown text from its session's connection and project, reading
 * custom labels and local roots from `Settings`. `labelOf` prefers a stored label, then falls back
 * to "group / name", where the group is the first folder under the project's root. `_rootOf` gives
 * that root: a remote connection's resolved root, or the first local root that holds the path.
 */
#include "workspace/tab_naming.h"

#include "services/settings.h"
#include "services/ssh_connection.h"
#include "services/tmux_session.h"

QString connectionIdOf(const TmuxSession *session)
{
    const auto connection = session->connection();
    // A session without a connection is a local tab.
    return connection ? connection->profile().id : QStringLiteral("local");
}

QString tabKeyOf(const TmuxSession *session)
{
    // For example, connection "local" and tmux name "ot-a-1" give "local::ot-a-1".
    return connectionIdOf(session) + QStringLiteral("::") + session->project().tmux;
}

QStringList relativeParentSegments(const QString &root, const QString &path)
{
    if (root.isEmpty() || !path.startsWith(root))
        return {};
    // For example, root "/home/u/p" and path "/home/u/p/clients/acme" give "clients", "acme". The
    // project's own folder is then removed, leaving {"clients"}.
    QStringList pieces = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return {};
    pieces.removeLast();
    return pieces;
}

QString TabNaming::_rootOf(const TmuxSession *session) const
{
    if (const auto connection = session->connection())
        return connection->projectsRootResolved();
    const QString path = session->project().path;
    // The order of `projectsRoots()` decides when roots nest. The "/" test keeps root "/a/pro"
    // from claiming "/a/proj".
    for (const QString &root : _settings.projectsRoots())
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return root;
    return QString();
}

std::optional<QString> TabNaming::parentGroupOf(const TmuxSession *session) const
{
    const QStringList segments = relativeParentSegments(_rootOf(session), session->project().path);
    if (segments.isEmpty())
        return std::nullopt;
    return segments.first();
}

void TabNaming::rename(const TmuxSession *session, const std::optional<QString> &label)
{
    _settings.setTabLabel(tabKeyOf(session), label);
}

QString TabNaming::labelOf(const TmuxSession *session) const
{
    // A stored empty label falls back like a missing one. `hasCustomLabel` still counts it as
    // present.
    const QString custom = _settings.tabLabels().value(tabKeyOf(session));
    if (!custom.isEmpty())
        return custom;
    const std::optional<QString> group = parentGroupOf(session);
    const QString name = session->project().name;
    // For example, "clients / acme".
    return group ? *group + QStringLiteral(" / ") + name : name;
}

bool TabNaming::hasCustomLabel(const TmuxSession *session) const
{
    return _settings.tabLabels().contains(tabKeyOf(session));
}

QString TabNaming::displayPathOf(const TmuxSession *session) const
{
    const QString root = _rootOf(session);
    const QString path = session->project().path;
    if (root.isEmpty())
        return path;
    if (path.startsWith(root))
        return root.split(QLatin1Char('/')).last() + path.mid(root.size());
    return path;
}
