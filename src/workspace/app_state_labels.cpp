// What a tab shows: its label, its path, its group, the colour of its connection; and where a new
// tab goes in the strip.
#include "workspace/app_state.h"

#include "services/settings.h"
#include "services/ssh_connection.h"

namespace {
const QString kLocalId = QStringLiteral("local");
}

// A session without a connection is on this computer and gets the fixed local id, which
// connectionColor checks for.
QString AppState::_connId(const TmuxSession *session) const
{
    const auto connection = session->connection();
    return connection ? connection->profile().id : kLocalId;
}

// The key is the connection id, two colons, then the tmux name, so tabs with the same tmux name on
// different connections keep separate custom labels.
QString AppState::_notifKey(const TmuxSession *session) const
{
    return _connId(session) + QStringLiteral("::") + session->project().tmux;
}

// A server tab uses its connection's resolved root; a local tab takes the first configured root
// equal to its path or a parent of it, the added slash keeping root /a/p from claiming /a/p2.
QString AppState::_rootOfSession(const TmuxSession *session) const
{
    if (const auto connection = session->connection())
        return connection->projectsRootResolved();
    const QString path = session->project().path;
    for (const QString &root : _settings.projectsRoots())
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return root;
    return QString();
}

QStringList AppState::_relativeParentSegments(const QString &root, const QString &path)
{
    // Example: root /r and path /r/g/p split to g and p, and dropping the last leaves g; path /r/p
    // has one piece and gives no group.
    if (root.isEmpty() || !path.startsWith(root))
        return {};
    QStringList pieces = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return {};
    pieces.removeLast();
    return pieces;
}

std::optional<QString> AppState::parentGroupOf(const TmuxSession *session) const
{
    const QStringList segments = _relativeParentSegments(_rootOfSession(session), session->project().path);
    if (segments.isEmpty())
        return std::nullopt;
    return segments.first();
}

int AppState::_insertionIndexFor(const TmuxSession *session) const
{
    const QString connectionId = _connId(session);
    const std::optional<QString> group = parentGroupOf(session);
    // A new tab goes after the last tab of its connection and group, else after the last tab of
    // its connection, else at the end.
    for (int i = int(sessions.size()) - 1; i >= 0; --i)
        if (_connId(sessions.at(i)) == connectionId && parentGroupOf(sessions.at(i)) == group)
            return i + 1;
    for (int i = int(sessions.size()) - 1; i >= 0; --i)
        if (_connId(sessions.at(i)) == connectionId)
            return i + 1;
    return int(sessions.size());
}

void AppState::renameSession(TmuxSession *session, const std::optional<QString> &label)
{
    _settings.setTabLabel(_notifKey(session), label);
}

QString AppState::tabLabelOf(const TmuxSession *session) const
{
    // A stored but empty label counts as none here, although hasCustomLabel still sees its key.
    const QString custom = _settings.tabLabels().value(_notifKey(session));
    if (!custom.isEmpty())
        return custom;
    const std::optional<QString> group = parentGroupOf(session);
    const QString name = session->project().name;
    return group ? *group + QStringLiteral(" / ") + name : name;
}

bool AppState::hasCustomLabel(const TmuxSession *session) const
{
    return _settings.tabLabels().contains(_notifKey(session));
}

QString AppState::displayPathOf(const TmuxSession *session) const
{
    const QString root = _rootOfSession(session);
    const QString path = session->project().path;
    if (root.isEmpty())
        return path;
    // Example: root /home/u/code and path /home/u/code/a/b show as code/a/b.
    if (path.startsWith(root))
        return root.split(QLatin1Char('/')).last() + path.mid(root.size());
    return path;
}

QColor AppState::localConnectionColor()
{
    return QColor(0x6B, 0x77, 0x85);
}

const QList<QColor> &AppState::remoteConnectionPalette()
{
    static const QList<QColor> palette{
        QColor(0x4F, 0x9C, 0xF9), // blue
        QColor(0x3D, 0xD6, 0x8C), // green
        QColor(0xE0, 0xA0, 0x30), // amber
        QColor(0xB5, 0x7B, 0xE0), // violet
        QColor(0xF2, 0x68, 0x5C), // red
        QColor(0x34, 0xC0, 0xC8), // teal
    };
    return palette;
}

QColor AppState::connectionColor(const QString &connectionId) const
{
    if (connectionId == kLocalId)
        return localConnectionColor();
    const auto known = _connectionColors.constFind(connectionId);
    if (known != _connectionColors.constEnd())
        return *known;
    const QList<QColor> &palette = remoteConnectionPalette();
    // Colours go out in order of first request and wrap, so the seventh server gets the first
    // colour again; the local id is never stored, so it takes no slot.
    const QColor color = palette.at(_connectionColors.size() % palette.size());
    _connectionColors.insert(connectionId, color);
    return color;
}

QColor AppState::sessionColor(const TmuxSession *session) const
{
    return connectionColor(_connId(session));
}
