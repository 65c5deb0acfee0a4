// The tmux sessions of a folder (listing, a fresh name, another session, killing one) and the
// renaming of a host's legacy sessions, which tabs on that connection wait for.
#include "workspace/app_state.h"

#include "services/host_shell.h"
#include "services/ssh_connection.h"
#include "services/tmux_migrate.h"
#include "util/shell_quote.h"
#include "util/tmux_text.h"

namespace {

// The shell is held by the task's own frame, so the run action may go before the script ends.
QCoro::Task<QString> runOn(HostShell shell, QString script)
{
    co_return co_await shell.run(std::move(script));
}

// Opens a connection's gate when the migration ends in any way: done, failed, or abandoned
// because the model went away.
struct OpenWhenDone {
    ConnectionViewPtr view;
    ~OpenWhenDone() { view->ready().open(); }
};

} // namespace

ShellRun AppState::_runActionOf(const ConnectionViewPtr &view) const
{
    return [shell = _shellOf(view)](QString script) { return runOn(shell, std::move(script)); };
}

bool AppState::isListingSessions(const ConnectionViewPtr &view, const QString &path) const
{
    return _listingFolders.contains(view->id() + QStringLiteral("::") + path);
}

QCoro::Task<QList<FolderSession>> AppState::folderSessions(ConnectionViewPtr view, QString path)
{
    if (!view->tmuxAvailable())
        co_return {};
    // Marked while it runs, however it ends: the sidebar shows the folder as being opened.
    const QString key = view->id() + QStringLiteral("::") + path;
    ++_listingFolders[key];
    emit changed();
    QPointer<AppState> self(this);
    const auto listed = std::shared_ptr<void>(nullptr, [self, key](void *) {
        if (!self || --self->_listingFolders[key] > 0)
            return;
        self->_listingFolders.remove(key);
        emit self->changed();
    });
    ShellRun run = _runActionOf(view);
    try {
        co_return co_await sessionsForFolder(std::move(run), std::move(path));
    } catch (...) {
        co_return {};
    }
}

Project AppState::freshSessionFor(const ConnectionViewPtr &view, const Project &project) const
{
    const QString base = tmuxSessionForPath(project.path);
    auto taken = [&](const QString &name) {
        return view->liveSessions().contains(tmuxStoredName(name)) || _tabs.indexFor(view->id(), name) >= 0;
    };
    if (!taken(base))
        return Project{project.name, project.path, base};
    for (int n = 2;; ++n) {
        const QString name = base + u'-' + QString::number(n);
        if (!taken(name))
            return Project{project.name + QStringLiteral(" (%1)").arg(n), project.path, name};
    }
}

QCoro::Task<> AppState::openAnotherSession(ConnectionViewPtr view, Project project)
{
    int n = 2;
    while (_tabs.indexFor(view->id(), project.tmux + u'-' + QString::number(n)) >= 0)
        ++n;
    Project another{project.name + QStringLiteral(" (%1)").arg(n), project.path,
                    project.tmux + u'-' + QString::number(n)};
    co_await openProject(std::move(view), std::move(another));
}

QCoro::Task<> AppState::killSession(ConnectionViewPtr view, QString name)
{
    QPointer<AppState> self(this);
    QList<QPointer<TmuxSession>> showing;
    for (TmuxSession *session : sessions())
        if (connectionIdOf(session) == view->id() && tmuxStoredName(session->project().tmux) == name)
            showing << session;
    for (const QPointer<TmuxSession> &session : showing) {
        co_await closeSession(session, false);
        if (!self)
            co_return;
    }
    co_await _killTmuxSession(view, name);
    if (!self)
        co_return;
    QStringList orphans = view->orphans();
    orphans.removeAll(name);
    view->setOrphans(orphans);
    emit changed();
}

QCoro::Task<> AppState::_killTmuxSession(ConnectionViewPtr view, QString name)
{
    if (!view->tmuxAvailable())
        co_return;
    // A server that is gone: what is known of its sessions stays as it was.
    if (!view->isLocal() && !view->connection()->connected())
        co_return;
    const QString command = QStringLiteral("tmux kill-session -t ") + shellQuote(tmuxListedSessionTarget(name))
        + QStringLiteral(" 2>/dev/null");
    const HostShell shell = _shellOf(view);
    // A session already gone fails here, unreported: either way it is no longer alive.
    co_await shell.probe(command);
    QSet<QString> live = view->liveSessions();
    live.remove(name);
    view->setLiveSessions(std::move(live));
}

QCoro::Task<> AppState::migrateSessionNames(ConnectionViewPtr view)
{
    const OpenWhenDone reopen{view};
    view->ready().close();
    if (!view->tmuxAvailable())
        co_return;
    QPointer<AppState> self(this);
    ShellRun run = _runActionOf(view);
    try {
        const TmuxMigrationResult result = co_await migrateTmuxSessions(std::move(run));
        if (self && _isListed(view))
            view->setOrphans(result.orphans);
    } catch (...) {
        // The orphans stay as they were; the listing below still refreshes what is alive.
    }
    if (!self)
        co_return;
    co_await _refreshLive(view);
    if (self)
        emit changed();
}
