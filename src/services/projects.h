#pragma once
// Which folders are projects and subprojects: the folders directly inside a projects root, and
// the folders directly inside a project. Local listings read the file system; remote ones go
// through one shell command whose output `dirNames` parses.

#include "models/project.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// A folder that exists but cannot be listed: the whole discovery fails so that the caller keeps
// the list it had rather than showing an empty one.
class ListingError : public std::runtime_error {
public:
    explicit ListingError(const QString &folder)
        : std::runtime_error(("cannot list " + folder).toStdString()) {}
};

namespace Projects {

// The projects of every root, in the roots' order, merged and sorted by name ignoring case.
QList<Project> discover(const QStringList &roots);
// The same on the roots of the shared settings.
QList<Project> discover();
// The folders directly inside `root` (dot folders skipped, links to folders followed), unsorted.
// Empty when the root does not exist; ListingError when it exists but cannot be read.
QList<Project> discoverIn(const QString &root);
// The folders directly inside a local project, sorted by name ignoring case.
QList<Project> subprojects(const Project &project);

// Order A: names compared in lower case, code unit by code unit.
bool lessByName(const Project &a, const Project &b);
void sortByName(QList<Project> &projects);
// Order F: favourites (by name) first, then order A.
void sortFavoritesFirst(QList<Project> &projects, const QStringList &favorites);

// The shell command that prints the sub-folders of `folder`, one "name/" per line, dot folders
// left out. It succeeds with empty output when the folder is missing or holds no sub-folder.
QString listingCommand(const QString &folder);
// The folder names of one listing: trimmed, blank lines dropped, one trailing slash removed,
// sorted by plain code-unit order.
QStringList dirNames(const QString &output);
// One project per name, each at `parent` + "/" + name.
QList<Project> projectsNamed(const QString &parent, const QStringList &names);

} // namespace Projects
