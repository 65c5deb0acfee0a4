#include "services/live_sessions.h"

#include "services/host_shell.h"

namespace {

// tmux's words when no server listens on its socket (they are never translated).
bool saysNoServer(const QString &errors)
{
    return errors.contains(QLatin1String("no server running on"))
        || errors.contains(QLatin1String("error connecting to"));
}

} // namespace

QString liveSessionsCommand()
{
    return QStringLiteral("tmux list-sessions -F '#{session_name}: #{session_alerts}'");
}

LiveSessions parseLiveListing(const QString &listing)
{
    LiveSessions live;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon).trimmed();
        if (!name.startsWith(QLatin1String("ot-")))
            continue;
        live.names.insert(name);
        if (colon >= 0 && line.indexOf(QLatin1Char('!'), colon) >= 0)
            live.ringing.insert(name);
    }
    return live;
}

QSet<QString> parseLiveSessions(const QString &listing)
{
    return parseLiveListing(listing).names;
}

QCoro::Task<std::optional<LiveSessions>> listLiveSessions(HostShell shell)
{
    const std::optional<ProbeOutcome> outcome = co_await shell.probeOutcome(liveSessionsCommand());
    if (!outcome)
        co_return std::nullopt;
    if (outcome->succeeded)
        co_return parseLiveListing(outcome->output);
    if (saysNoServer(outcome->errors))
        co_return LiveSessions{};
    co_return std::nullopt;
}
