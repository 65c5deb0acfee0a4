/*
 * Keeps one connection's discovered projects together with the sidebar's state: favourite and
 * hidden names, expanded paths, subproject lists and Git state by path. The sorted, visible and
 * hidden lists are built on each call from `_projects`, which itself keeps the order it was given.
 * Every change that goes through emits `changed`. `replace` also drops the path-keyed state, while
 * `setPreferences` leaves it alone.
 */
#include "workspace/project_list.h"

#include "services/projects.h"

namespace {

// Whether the set changed.
bool setMember(QStringList &set, const QString &name, bool present)
{
    // Appends only when absent, so the list never holds a name twice. Returns false when the name
    // is already where it is asked to be, so callers can skip the signal.
    if (present == set.contains(name))
        return false;
    if (present)
        set.append(name);
    else
        set.removeAll(name);
    return true;
}

} // namespace

QList<Project> ProjectList::projectsSorted() const
{
    // The copy is what gets sorted and returned. `_projects` stays as discovered.
    QList<Project> list = _projects;
    Projects::sortFavoritesFirst(list, _favorites);
    return list;
}

QList<Project> ProjectList::visibleProjects() const
{
    QList<Project> list = projectsSorted();
    // Filtering after sorting keeps favourites first among the visible ones.
    list.removeIf([this](const Project &p) { return _hidden.contains(p.name); });
    return list;
}

QList<Project> ProjectList::hiddenProjects() const
{
    QList<Project> list;
    // Goes over `_projects`, so a hidden name with no matching project gives nothing. Favourites
    // get no priority here.
    for (const Project &p : _projects)
        if (_hidden.contains(p.name))
            list.append(p);
    Projects::sortByName(list);
    return list;
}

std::optional<QList<Project>> ProjectList::subprojectsOf(const QString &path) const
{
    const auto it = _subprojectLists.constFind(path);
    // No entry means not loaded yet. An empty list that was stored is returned as an empty list,
    // not as nothing.
    if (it == _subprojectLists.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<GitInfo> ProjectList::gitInfoAt(const QString &path) const
{
    const auto it = _gitInfo.constFind(path);
    if (it == _gitInfo.constEnd())
        return std::nullopt;
    return *it;
}

void ProjectList::replace(QList<Project> projects, QStringList favorites, QStringList hidden)
{
    _projects = std::move(projects);
    _favorites = std::move(favorites);
    _hidden = std::move(hidden);
    _expanded.clear();
    _subprojectLists.clear();
    _gitInfo.clear();
    emit changed();
}

void ProjectList::setPreferences(QStringList favorites, QStringList hidden)
{
    // Equal lists change nothing and emit nothing.
    if (favorites == _favorites && hidden == _hidden)
        return;
    _favorites = std::move(favorites);
    _hidden = std::move(hidden);
    emit changed();
}

void ProjectList::toggleFavorite(const QString &name)
{
    // The membership is flipped, so the set always changes and the signal is unconditional.
    setMember(_favorites, name, !_favorites.contains(name));
    emit changed();
}

void ProjectList::setHidden(const QString &name, bool hide)
{
    if (setMember(_hidden, name, hide))
        emit changed();
}

bool ProjectList::toggleExpanded(const QString &path)
{
    // `QSet::remove` reports whether the path was there. If it was, the project is now collapsed
    // and `expand` is false. Its subproject list stays stored.
    const bool expand = !_expanded.remove(path);
    if (expand)
        _expanded.insert(path);
    emit changed();
    return expand;
}

void ProjectList::setSubprojects(const QString &path, QList<Project> list)
{
    // Replaces any earlier list for the same path.
    _subprojectLists.insert(path, std::move(list));
    emit changed();
}

void ProjectList::updateGitInfo(const QStringList &paths, const QHash<QString, GitInfo> &found)
{
    // Clearing each queried path first means a path absent from `found` loses stale state. Entries
    // in `found` then overwrite existing ones.
    for (const QString &path : paths)
        _gitInfo.remove(path);
    _gitInfo.insert(found);
    emit changed();
}
