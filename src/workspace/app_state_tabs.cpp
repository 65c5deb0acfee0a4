// Opening, selecting, closing, reordering, remembering and restoring tabs: the flows over the
// strip model, which re-read the model after every wait.
#include "workspace/app_state.h"

#include "services/app_notifications.h"
#include "services/settings.h"
#include "terminal/core/terminal_emulator.h"
#include "util/detached_task.h"
#include "util/visible_label.h"

int AppState::tabIndexForPath(const ConnectionViewPtr &view, const QString &path) const
{
    return _tabs.indexForPath(view->id(), path);
}

void AppState::selectTab(int index)
{
    if (!_tabs.select(index))
        return;
    _tabShown(_tabs.activeSession());
    emit tabSelected(index);
}

QCoro::Task<> AppState::openProject(ConnectionViewPtr view, Project project,
                                    std::optional<AsyncQuestion> confirmTakeover)
{
    // A second open of a tab still being opened (a double-click) leaves it to the first.
    const QString key = view->id() + QStringLiteral("::") + project.tmux;
    if (_opening.contains(key))
        co_return;
    _opening.insert(key);
    QPointer<AppState> self(this);
    try {
        co_await _openNew(view, std::move(project), std::move(confirmTakeover));
    } catch (...) {
        if (self)
            _opening.remove(key);
        throw;
    }
    if (self)
        _opening.remove(key);
}

QCoro::Task<> AppState::_openNew(ConnectionViewPtr view, Project project, std::optional<AsyncQuestion> confirmTakeover)
{
    QPointer<AppState> self(this);
    co_await view->ready().wait();
    if (!self || !_isListed(view))
        co_return;
    if (const int existing = _tabs.indexFor(view->id(), project.tmux); existing >= 0) {
        selectTab(existing);
        co_return;
    }

    QPointer<TmuxSession> session(_makeSession(view, project));
    if (!session)
        co_return;
    session->setParent(this);
    _wireActivity(session);
    connect(session, &TmuxSession::exited, this, [this, session] { startDetached(_handleSessionExit(session)); });
    connect(session, &TmuxSession::outputReceived, this, [this, session] { _noteConnected(session); });

    // The tab shows at once, connecting: on a slow server the probe and the login take seconds.
    TmuxSession *const previous = _tabs.activeSession();
    _tabs.insert(session);
    if (confirmTakeover) {
        const bool otherClient = co_await session->hasOtherClient();
        bool accepted = !otherClient;
        if (otherClient && self && session && _tabs.contains(session)) {
            AsyncQuestion question = *confirmTakeover;
            accepted = co_await question();
        }
        // The wait may have seen the tab closed, or its connection leave.
        if (!self || !session || !_tabs.contains(session))
            co_return;
        if (!accepted || !_isListed(view)) {
            _tabs.remove(session);
            session->deleteLater();
            if (const int before = int(_tabs.sessions().indexOf(previous)); before >= 0)
                _tabs.select(before);
            co_return;
        }
    }
    co_await session->start();
}

void AppState::_noteConnected(TmuxSession *session)
{
    if (!_tabs.isConnecting(session))
        return;
    // A tmux tab is there once tmux has attached (it draws on the alternate screen); a plain shell
    // once it says anything.
    if (session->useTmux() && !(session->terminal() && session->terminal()->altScreenActive()))
        return;
    _tabs.setConnected(session);
}

QCoro::Task<> AppState::closeSession(QPointer<TmuxSession> session, bool remember)
{
    if (!session || !_tabs.contains(session))
        co_return;
    if (remember)
        _tabs.remember(session);

    // The pointer's value stays the key in the tracker even if the object goes away meanwhile.
    TmuxSession *const key = session.data();
    const QString tabKey = tabKeyOf(key);
    QPointer<AppState> self(this);
    _activity.markClosing(key);
    _reconnect.forgetTab(key);
    _cancelPendingFinish(key);
    session->disconnect(this);
    co_await session->dispose();
    if (!self)
        co_return;

    _tabs.remove(key);
    _activity.forget(key);
    _notifications.dismiss(tabKey);
    if (session)
        session->deleteLater();
}

QCoro::Task<> AppState::closeTab(QPointer<TmuxSession> session)
{
    if (!session || !_tabs.contains(session))
        co_return;
    QPointer<AppState> self(this);
    // Closing a tmux tab ends only its client; without tmux it ends the shell and what it runs.
    if (!session->useTmux() && _closeQuestion) {
        const std::optional<QString> program = co_await session->runningProgram();
        if (!self || !session || !_tabs.contains(session))
            co_return;
        if (program) {
            CloseQuestion question = _closeQuestion;
            const bool accepted = co_await question(*program);
            if (!self || !accepted)
                co_return;
        }
    }
    co_await closeSession(session, true);
}

QCoro::Task<> AppState::_handleSessionExit(QPointer<TmuxSession> session)
{
    if (!session)
        co_return;
    QPointer<AppState> self(this);
    // A server tab that lost its connection stays, to attach again once it is back.
    const bool kept = co_await _keepIfConnectionLost(session);
    if (!self || !session || kept)
        co_return;
    if (_tabs.isConnecting(session))
        emit notice(_failedOpeningText(session));
    _activity.markClosing(session);
    co_await closeSession(session, false);
    if (!self)
        co_return;
    co_await refreshLiveSessions();
}

QCoro::Task<> AppState::reopenLastClosedTab()
{
    const std::optional<ClosedTab> tab = _tabs.takeLastClosed();
    if (!tab)
        co_return;
    const ConnectionViewPtr view = viewById(tab->connectionId);
    if (!view)
        co_return;
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice.
    Project project{tab->name, tab->path, tab->tmux};
    co_await openProject(view, std::move(project));
}

void AppState::reorderSession(int from, int to)
{
    _tabs.move(from, to);
}

QCoro::Task<> AppState::restoreOpenTabs(ConnectionViewPtr view)
{
    if (!view->tmuxAvailable())
        co_return;
    const QList<Project> projects = _tabs.storedTabsToReopen(*view);
    // Read before the loop: every tab opened below stores the active tab again.
    const int storedActive = _tabs.storedActiveIndex();
    const QString lastActive = _tabs.storedLastActive(view->id());
    if (projects.isEmpty() && _settings.openTabsFor(view->id()).isEmpty())
        co_return;

    QPointer<AppState> self(this);
    for (Project project : projects) {
        if (_tabs.indexFor(view->id(), project.tmux) >= 0)
            continue;
        co_await openProject(view, std::move(project));
        if (!self || !_isListed(view))
            co_return;
    }
    // The connection's tab that was active last among its tabs comes back active; for this
    // computer, a record from before that was stored falls back to the strip's active index.
    const int lastActiveIndex = lastActive.isEmpty() ? -1 : _tabs.indexFor(view->id(), lastActive);
    if (lastActiveIndex >= 0)
        _tabs.select(lastActiveIndex);
    else if (view->isLocal() && lastActive.isEmpty())
        _tabs.select(storedActive);
    _tabs.persist();
}

QString AppState::_failedOpeningText(const TmuxSession *session) const
{
    QString text = QStringLiteral("«\u00A0%1\u00A0» n'a pas pu s'ouvrir").arg(visibleLabel(tabLabelOf(session)));
    // What the shell, ssh or tmux said last is the reason.
    if (const TerminalEmulator *terminal = session->terminal()) {
        for (int line = terminal->rows() - 1; line >= -terminal->scrollbackCount(); --line) {
            const QString said = terminal->lineText(line).trimmed();
            if (!said.isEmpty())
                return text + QStringLiteral("\u00A0: ") + visibleLabel(said);
        }
    }
    return text + u'.';
}
