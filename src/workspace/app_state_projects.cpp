// The projects of each connection: discovery, favourites, hidden names, expansion, and the marks
// the sidebar draws from the open tabs.
#include "workspace/app_state.h"

#include "services/projects.h"
#include "services/settings.h"
#include "services/ssh_connection.h"
#include "util/detached_task.h"

// Refreshes only this computer's projects; servers are refreshed through refreshConnection with
// their own view.
QCoro::Task<> AppState::refreshProjects()
{
    co_await refreshConnection(localView());
}

QCoro::Task<> AppState::refreshConnection(ConnectionViewPtr view)
{
    QPointer<AppState> self(this);
    QList<Project> found;
    try {
        if (view->isLocal()) {
            found = Projects::discover(_settings.projectsRoots());
        } else {
            // A disconnected server keeps its last list and only has its stored favourites and
            // hidden names applied again.
            if (!view->connection()->connected()) {
                _loadPrefs(view);
                co_return;
            }
            found = co_await view->connection()->discoverProjects();
        }
    } catch (...) {
        // The previous list stays: a failed listing is no reason to empty the sidebar.
        _loadPrefs(view);
        co_return;
    }
    // After the await the model may be gone, so nothing is stored.
    if (!self)
        co_return;
    view->projects().replace(std::move(found), _settings.favoritesFor(view->id()), _settings.hiddenFor(view->id()));
    // Live sessions and Git state load in the background; this task ends without waiting for them.
    startDetached(_refreshLive(view));
    startDetached(refreshGitInfo(view));
}

void AppState::_loadPrefs(const ConnectionViewPtr &view)
{
    view->projects().setPreferences(_settings.favoritesFor(view->id()), _settings.hiddenFor(view->id()));
}

QCoro::Task<> AppState::toggleFavorite(ConnectionViewPtr view, QString name)
{
    // The whole favourites list of the connection is saved under its id after each toggle.
    view->projects().toggleFavorite(name);
    _settings.saveFavorites(view->id(), view->projects().favorites());
    co_return;
}

QCoro::Task<> AppState::setHidden(ConnectionViewPtr view, Project project, bool hide)
{
    view->projects().setHidden(project.name, hide);
    _settings.saveHidden(view->id(), view->projects().hidden());
    co_return;
}

QCoro::Task<> AppState::toggleExpand(ConnectionViewPtr view, Project project)
{
    ProjectList &projects = view->projects();
    // Subprojects load only when toggleExpanded returns true and none are stored yet, so expanding
    // again reuses the first list.
    if (!projects.toggleExpanded(project.path) || projects.subprojectsOf(project.path))
        co_return;

    QPointer<AppState> self(this);
    QList<Project> list;
    try {
        // A disconnected server leaves the list empty, and that empty list is stored as its
        // subprojects.
        if (view->isLocal())
            list = Projects::subprojects(project);
        else if (view->connection()->connected())
            list = co_await view->connection()->discoverSubprojects(project);
    } catch (...) {
        // Left expanded with no list: the loading row stays until the user collapses it.
        co_return;
    }
    if (!self)
        co_return;
    projects.setSubprojects(project.path, list);

    QStringList paths;
    for (const Project &sub : list)
        paths.append(sub.path);
    // With no subprojects the path list is empty and refreshGitInfo runs no script.
    startDetached(refreshGitInfo(view, paths));
}

bool AppState::isExpanded(const ConnectionViewPtr &view, const Project &project) const
{
    return view->projects().isExpanded(project.path);
}

std::optional<QList<Project>> AppState::subprojectsOf(const ConnectionViewPtr &view, const Project &project) const
{
    return view->projects().subprojectsOf(project.path);
}

bool AppState::isProjectOpen(const ConnectionViewPtr &view, const Project &project) const
{
    // A folder counts as open if tmux on that connection reports its session alive or a tab shows
    // it.
    return view->liveSessions().contains(project.tmux) || _tabs.indexFor(view->id(), project.tmux) >= 0;
}

bool AppState::isProjectActive(const ConnectionViewPtr &view, const Project &project) const
{
    const TmuxSession *active = activeSession();
    // The connection id is compared as well, since the same tmux name can exist on several
    // connections.
    return active && active->project().tmux == project.tmux && connectionIdOf(active) == view->id();
}

