#pragma once
// One connection's projects as the sidebar shows them: the discovered list, the favourite and
// hidden names, the expanded projects with their subproject lists, and the Git state by path.

#include "models/git_info.h"
#include "models/project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

class ProjectList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<Project> &all() const { return _projects; }
    QList<Project> projectsSorted() const;  // favourites first, then by name ignoring case
    QList<Project> visibleProjects() const; // projectsSorted without the hidden names
    QList<Project> hiddenProjects() const;  // the hidden ones, by name ignoring case
    // Insertion-ordered sets of project names.
    const QStringList &favorites() const { return _favorites; }
    const QStringList &hidden() const { return _hidden; }

    bool isExpanded(const QString &path) const { return _expanded.contains(path); }
    // Nothing while the list of an expanded project is still loading.
    std::optional<QList<Project>> subprojectsOf(const QString &path) const;
    std::optional<GitInfo> gitInfoAt(const QString &path) const;
    const QHash<QString, GitInfo> &gitInfo() const { return _gitInfo; }

    // A new discovery, with the favourite and hidden names stored for it: what was expanded,
    // listed or known of Git belonged to the old list.
    void replace(QList<Project> projects, QStringList favorites, QStringList hidden);
    void setPreferences(QStringList favorites, QStringList hidden);
    void toggleFavorite(const QString &name);
    void setHidden(const QString &name, bool hide);
    // Whether the project is expanded afterwards.
    bool toggleExpanded(const QString &path);
    void setSubprojects(const QString &path, QList<Project> list);
    // Every path of `paths` loses its state, then `found` is added: a folder that printed nothing
    // is no longer a repository.
    void updateGitInfo(const QStringList &paths, const QHash<QString, GitInfo> &found);

signals:
    void changed();

private:
    QList<Project> _projects;
    QStringList _favorites;
    QStringList _hidden;
    QSet<QString> _expanded;
    QHash<QString, QList<Project>> _subprojectLists;
    QHash<QString, GitInfo> _gitInfo;
};
