#include "workspace/app_state.h"

#include "util/detached_task.h"
#include "services/projects.h"
#include "services/settings.h"
#include "services/ssh_connection.h"

namespace {

bool sameTab(const AppState &state, const TmuxSession *session, const ConnectionViewPtr &view, const Project &project)
{
    return session && session->project().tmux == project.tmux && state._connId(session) == view->id;
}

void toggleName(QStringList &set, const QString &name, bool present)
{
    if (present && !set.contains(name))
        set.append(name);
    else if (!present)
        set.removeAll(name);
}

} // namespace

QCoro::Task<> AppState::refreshProjects()
{
    co_await refreshConnection(localView());
}

QCoro::Task<> AppState::refreshConnection(ConnectionViewPtr view)
{
    QPointer<AppState> self(this);
    QList<Project> found;
    try {
        _loadPrefs(view);
        if (view->isLocal()) {
            found = Projects::discover(_settings.projectsRoots());
        } else {
            if (!view->connection->connected())
                co_return;
            found = co_await view->connection->discoverProjects();
        }
    } catch (...) {
        // The previous list stays: a failed listing is no reason to empty the sidebar.
        co_return;
    }
    if (!self)
        co_return;
    view->projects = found;
    view->expanded.clear();
    view->subprojectLists.clear();
    view->gitInfo.clear();
    emit changed();
    startDetached(_refreshLive(view));
    startDetached(refreshGitInfo(view));
}

void AppState::_loadPrefs(const ConnectionViewPtr &view)
{
    view->favorites = _settings.favoritesFor(view->id);
    view->hidden = _settings.hiddenFor(view->id);
}

QCoro::Task<> AppState::toggleFavorite(ConnectionViewPtr view, QString name)
{
    toggleName(view->favorites, name, !view->favorites.contains(name));
    emit changed();
    _settings.saveFavorites(view->id, view->favorites);
    co_return;
}

QCoro::Task<> AppState::setHidden(ConnectionViewPtr view, Project project, bool hide)
{
    toggleName(view->hidden, project.name, hide);
    emit changed();
    _settings.saveHidden(view->id, view->hidden);
    co_return;
}

QCoro::Task<> AppState::toggleExpand(ConnectionViewPtr view, Project project)
{
    if (view->expanded.remove(project.path)) {
        emit changed();
        co_return;
    }
    view->expanded.insert(project.path);
    emit changed();
    if (view->subprojectLists.contains(project.path))
        co_return;

    QPointer<AppState> self(this);
    QList<Project> list;
    try {
        if (view->isLocal())
            list = Projects::subprojects(project);
        else if (view->connection->connected())
            list = co_await view->connection->discoverSubprojects(project);
    } catch (...) {
        // Left expanded with no list: the loading row stays until the user collapses it.
        co_return;
    }
    if (!self)
        co_return;
    view->subprojectLists.insert(project.path, list);
    emit changed();

    QStringList paths;
    for (const Project &sub : list)
        paths.append(sub.path);
    startDetached(refreshGitInfo(view, paths));
}

bool AppState::isExpanded(const ConnectionViewPtr &view, const Project &project) const
{
    return view->expanded.contains(project.path);
}

std::optional<QList<Project>> AppState::subprojectsOf(const ConnectionViewPtr &view,
                                                      const Project &project) const
{
    const auto it = view->subprojectLists.constFind(project.path);
    if (it == view->subprojectLists.constEnd())
        return std::nullopt;
    return *it;
}

void AppState::toggleSection(const ConnectionViewPtr &view)
{
    view->sectionExpanded = !view->sectionExpanded;
    emit changed();
}

void AppState::toggleHiddenGroup(const ConnectionViewPtr &view)
{
    view->showHidden = !view->showHidden;
    emit changed();
}

bool AppState::isProjectOpen(const ConnectionViewPtr &view, const Project &project) const
{
    if (view->liveSessions.contains(project.tmux))
        return true;
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const TmuxSession *s) { return sameTab(*this, s, view, project); });
}

bool AppState::isProjectActive(const ConnectionViewPtr &view, const Project &project) const
{
    if (activeIndex < 0 || activeIndex >= sessions.size())
        return false;
    return sameTab(*this, sessions.at(activeIndex), view, project);
}

bool AppState::tabNeedsAttention(const ConnectionViewPtr &view, const Project &project) const
{
    return std::any_of(attention.begin(), attention.end(),
                       [&](const TmuxSession *s) { return sameTab(*this, s, view, project); });
}
