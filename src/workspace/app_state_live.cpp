// Which tmux sessions are alive on each connection.
#include "workspace/app_state.h"

#include "platform/process_runner.h"

// Keeps the part of each line before the first colon when it starts with ot-; for example, ot-foo:
// 1 windows gives ot-foo.
QSet<QString> AppState::_parseLive(const QString &listing)
{
    QSet<QString> live;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name.startsWith(QLatin1String("ot-")))
            live.insert(name);
    }
    return live;
}

QCoro::Task<> AppState::refreshLiveSessions()
{
    const QList<ConnectionViewPtr> views = connections;
    QPointer<AppState> self(this);
    for (const ConnectionViewPtr &view : views) {
        co_await _refreshLive(view);
        if (!self)
            co_return;
    }
}

QCoro::Task<> AppState::_refreshLive(ConnectionViewPtr view)
{
    // Servers are listed once remote connections join the workspace; until then only this
    // computer's sessions are refreshed.
    if (!view->isLocal())
        co_return;
    QPointer<AppState> self(this);
    ProcessResult result;
    // stderr is discarded; with no tmux server running the command fails and its result is dropped
    // below.
    QString script = QStringLiteral("tmux list-sessions 2>/dev/null");
    try {
        result = co_await runLoginShell(std::move(script));
    } catch (...) {
        co_return;
    }
    // A failed or unsuccessful run leaves the known sessions as they were instead of emptying
    // them.
    if (!self || !result.ok())
        co_return;
    const QSet<QString> live = _parseLive(QString::fromUtf8(result.standardOutput));
    // Listeners hear changed only when the set of names differs from the last one.
    if (live == view->liveSessions)
        co_return;
    view->liveSessions = live;
    emit changed();
}
