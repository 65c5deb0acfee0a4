#include "services/live_sessions.h"

#include "services/host_shell.h"
#include "services/remote_shell_channel.h"

namespace {

// What the login shell prints before the answer: a greeting of its start files stands before it.
const QString kAnswerMarker = QStringLiteral("kestrune-tmux");
const QString kEnvironmentMarker = QStringLiteral("kestrune-environment");
const QString kFormat = QStringLiteral("#{session_name}: #{session_alerts}");

// tmux's words when no server listens on its socket (they are never translated).
bool saysNoServer(const QString &errors)
{
    return errors.contains(QLatin1String("no server running on"))
        || errors.contains(QLatin1String("error connecting to"));
}

} // namespace

QString liveSessionsCommand()
{
    return QStringLiteral("tmux list-sessions -F '") + kFormat + QLatin1Char('\'');
}

QString tmuxLocationCommand()
{
    return QStringLiteral("echo ") + kAnswerMarker + QStringLiteral("; command -v tmux; echo ") + kEnvironmentMarker
        + QStringLiteral("; env");
}

std::optional<TmuxLocation> parseTmuxLocation(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    const qsizetype marker = lines.indexOf(kEnvironmentMarker);
    if (marker < 0)
        return std::nullopt;
    // The last answer marker before the environment: a banner may even repeat the marker's words.
    const qsizetype answer = lines.first(marker).lastIndexOf(kAnswerMarker);
    if (answer < 0)
        return std::nullopt;
    TmuxLocation location;
    for (const QString &line : lines.sliced(answer + 1, marker - answer - 1)) {
        if (line.startsWith(QLatin1Char('/')))
            location.program = line.trimmed();
        else if (!line.trimmed().isEmpty())
            return std::nullopt; // an alias or a function: only the shell knows what it runs
    }
    const QString socketFolder = QStringLiteral("TMUX_TMPDIR=");
    for (const QString &line : lines.sliced(marker + 1)) {
        if (line.startsWith(socketFolder))
            location.socketFolder = line.mid(socketFolder.size());
    }
    return location;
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

namespace {

std::optional<LiveSessions> liveSessionsOf(const std::optional<ProbeOutcome> &outcome)
{
    if (!outcome)
        return std::nullopt;
    if (outcome->succeeded)
        return parseLiveListing(outcome->output);
    if (saysNoServer(outcome->errors))
        return LiveSessions{};
    return std::nullopt;
}

} // namespace

HostTmux::HostTmux() = default;
HostTmux::~HostTmux() = default;

QCoro::Task<std::optional<LiveSessions>> listLiveSessions(HostShell shell, HostTmuxPtr host)
{
    if (!host->location) {
        const std::optional<ProbeOutcome> answer = co_await shell.probeOutcome(tmuxLocationCommand());
        if (!answer || answer->timedOut)
            co_return std::nullopt; // nothing can run there now; asking again another way would wait as long
        const std::optional<TmuxLocation> location =
            answer->succeeded ? parseTmuxLocation(answer->output) : std::nullopt;
        if (location && location->program.isEmpty())
            co_return std::nullopt; // no tmux on that host
        if (!location)
            co_return liveSessionsOf(co_await shell.probeOutcome(liveSessionsCommand()));
        host->location = location;
    }
    const TmuxLocation location = *host->location;
    // -u: the names as they are (UTF-8), whatever locale the program runs in.
    const QStringList arguments{QStringLiteral("-u"), QStringLiteral("list-sessions"), QStringLiteral("-F"), kFormat};
    QMap<QString, std::optional<QString>> environment;
    environment.insert(QStringLiteral("TMUX_TMPDIR"), location.socketFolder);

    std::optional<ProbeOutcome> outcome;
    if (const std::shared_ptr<SshConnection> &connection = shell.connection()) {
        if (!host->channel)
            host->channel = std::make_unique<RemoteShellChannel>(connection);
        outcome = co_await host->channel->run(HostShell::commandLine(location.program, arguments, environment));
    }
    if (!outcome) {
        QStringList args = arguments;
        outcome = co_await shell.probeProgram(location.program, std::move(args), std::move(environment));
    }
    // No answer at all: the host's tmux is where it was, the link is what failed.
    if (outcome && outcome->timedOut)
        co_return std::nullopt;
    const std::optional<LiveSessions> live = liveSessionsOf(outcome);
    // tmux moved or went away, or the host changed: ask its login shell again next time.
    if (!live && host->location == location)
        host->location.reset();
    co_return live;
}
