/*
 * Derives project orders from the view's lists: the sorted list puts favourites first, the visible
 * list drops hidden names from that order, and the hidden list is sorted by name.
 */
#include "workspace/connection_view.h"

#include "services/projects.h"

QList<Project> ConnectionView::projectsSorted() const
{
    QList<Project> list = projects;
    Projects::sortFavoritesFirst(list, favorites);
    return list;
}

QList<Project> ConnectionView::visibleProjects() const
{
    QList<Project> list = projectsSorted();
    // Hiding is matched by project name, so two projects with one name hide together.
    list.removeIf([this](const Project &p) { return hidden.contains(p.name); });
    return list;
}

QList<Project> ConnectionView::hiddenProjects() const
{
    QList<Project> list;
    for (const Project &p : projects)
        if (hidden.contains(p.name))
            list.append(p);
    Projects::sortByName(list);
    return list;
}
