// Servers joining the workspace: the saved profiles the connections dialog lists, a logged-in
// server becoming a section with its projects and tabs, and what is live.
#include "workspace/app_state.h"

#include "services/secure_store.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "util/detached_task.h"

namespace {

const QString kAlreadyJoined = QStringLiteral("Ce serveur est déjà connecté.");

QString errorText(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

QCoro::Task<> AppState::loadProfiles()
{
    QPointer<AppState> self(this);
    QList<SshProfile> profiles = co_await _store->loadProfiles();
    if (self)
        _servers.replace(std::move(profiles));
}

std::shared_ptr<SshConnection> AppState::liveConnection(const QString &id) const
{
    const ConnectionViewPtr view = viewById(id);
    return view ? view->connection() : nullptr;
}

QCoro::Task<bool> AppState::adoptConnection(std::shared_ptr<SshConnection> connection, SshProfile profile)
{
    QPointer<AppState> self(this);
    _servers.setConnectionError(std::nullopt);
    // A live section already rides on this profile's master: ending it here would cut that one.
    if (isConnectionLive(connection->profile().id)) {
        _servers.setConnectionError(kAlreadyJoined);
        co_return false;
    }

    const ConnectionViewPtr view = ConnectionView::remote(connection);
    std::optional<QString> failure;
    try {
        const bool tmux = co_await connection->hasTmux();
        if (!self)
            co_return false;
        view->setTmuxAvailable(tmux);
        QList<Project> projects = co_await connection->discoverProjects();
        if (!self)
            co_return false;
        view->projects().replace(std::move(projects), _settings.favoritesFor(view->id()),
                                 _settings.hiddenFor(view->id()));
        if (!_connections.add(view))
            throw SshException(kAlreadyJoined);
        co_await _store->saveActiveProfileId(profile.id);
        if (!self)
            co_return false;
        startDetached(refreshGitInfo(view));
        // Renames legacy sessions and lists the live ones, which the tabs of the last run need.
        co_await migrateSessionNames(view);
        if (!self)
            co_return false;
        co_await restoreOpenTabs(view);
        if (!self)
            co_return false;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        co_await _abandonJoin(view, connection, *failure);
        co_return false;
    }
    emit changed();
    co_return true;
}

QCoro::Task<> AppState::_abandonJoin(ConnectionViewPtr view, std::shared_ptr<SshConnection> connection,
                                     QString error)
{
    QPointer<AppState> self(this);
    // The section leaves before its tabs close, so that the tabs remembered for the next join stay.
    if (_isListed(view)) {
        _connections.remove(view->id());
        co_await _closeTabsOf(view->id());
        if (!self)
            co_return;
    }
    co_await connection->disconnect();
    if (self)
        _servers.setConnectionError(error);
}
