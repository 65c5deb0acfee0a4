#include "services/projects.h"

#include "util/shell_quote.h"
#include "services/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Projects {

namespace {
Project projectAt(const QString &parent, const QString &name)
{
    const QString path = parent + u'/' + name;
    return Project{name, path, tmuxSessionForPath(path)};
}
} // namespace

QList<Project> discover(const QStringList &roots)
{
    QList<Project> all;
    for (const QString &root : roots)
        all += discoverIn(root);
    sortByName(all);
    return all;
}

QList<Project> discover()
{
    return discover(Settings::instance().projectsRoots());
}

QList<Project> discoverIn(const QString &root)
{
    const QFileInfo info(root);
    if (!info.isDir())
        return {};
    const QDir dir(root);
    if (!dir.isReadable())
        throw ListingError(root);
    // QDir::Dirs follows links, so a link to a folder counts and a broken link does not.
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    QList<Project> found;
    found.reserve(names.size());
    for (const QString &name : names) {
        if (!name.startsWith(u'.'))
            found.append(projectAt(root, name));
    }
    return found;
}

QList<Project> subprojects(const Project &project)
{
    QList<Project> list = discoverIn(project.path);
    sortByName(list);
    return list;
}

bool lessByName(const Project &a, const Project &b)
{
    return a.name.toLower() < b.name.toLower();
}

void sortByName(QList<Project> &projects)
{
    std::stable_sort(projects.begin(), projects.end(), lessByName);
}

void sortFavoritesFirst(QList<Project> &projects, const QStringList &favorites)
{
    std::stable_sort(projects.begin(), projects.end(), [&](const Project &a, const Project &b) {
        const bool fa = favorites.contains(a.name);
        const bool fb = favorites.contains(b.name);
        if (fa != fb)
            return fa;
        return lessByName(a, b);
    });
}

QString listingCommand(const QString &folder)
{
    // No glob: an unmatched "*/" is an error in zsh. `ls -L -p` marks folders and links to
    // folders with a slash and leaves dot entries out; the final `true` makes a missing folder
    // or an empty listing a success with no output.
    return QStringLiteral("cd ") + shellQuote(folder)
        + QStringLiteral(" 2>/dev/null && ls -1 -L -p 2>/dev/null | grep '/$'; true");
}

QStringList dirNames(const QString &output)
{
    QStringList names;
    for (const QString &line : output.split(u'\n')) {
        QString name = line.trimmed();
        if (name.isEmpty())
            continue;
        if (name.endsWith(u'/'))
            name.chop(1);
        names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QList<Project> projectsNamed(const QString &parent, const QStringList &names)
{
    QList<Project> list;
    list.reserve(names.size());
    for (const QString &name : names)
        list.append(projectAt(parent, name));
    return list;
}

} // namespace Projects
