#include "services/live_sessions.h"

#include "services/host_shell.h"

QSet<QString> parseLiveSessions(const QString &listing)
{
    QSet<QString> live;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name.startsWith(QLatin1String("ot-")))
            live.insert(name);
    }
    return live;
}

QCoro::Task<std::optional<QSet<QString>>> listLiveSessions(HostShell shell)
{
    const std::optional<QString> listing = co_await shell.probe(QStringLiteral("tmux list-sessions 2>/dev/null"));
    if (!listing)
        co_return std::nullopt;
    co_return parseLiveSessions(*listing);
}
