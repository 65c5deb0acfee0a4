/*
 * Builds one shell script that asks git about many folders and parses its output back into GitInfo
 * by path.
 */
#include "services/git_status.h"

#include "util/shell_quote.h"

namespace {
const QString kSeparator = QStringLiteral("|@|");
}

QString gitStatusScript(const QStringList &paths)
{
    static const QString body = QStringLiteral(
        "b=$(git -C \"$p\" rev-parse --abbrev-ref HEAD 2>/dev/null)\n"
        "if [ -n \"$b\" ]; then\n"
        "  if git -C \"$p\" status --porcelain 2>/dev/null | grep -q .; then d=1; else d=; fi\n"
        "  echo \"$p|@|$b|@|$d\"\n"
        "fi\n");
    QString script;
    // Reserves about one body plus 64 characters of assignment per path, so appending rarely
    // reallocates.
    script.reserve(paths.size() * (body.size() + 64));
    for (const QString &path : paths) {
        script += QStringLiteral("p=") + shellQuote(path) + u'\n';
        script += body;
    }
    return script;
}

QHash<QString, GitInfo> parseGitStatus(const QString &output)
{
    QHash<QString, GitInfo> infos;
    for (const QString &line : output.split(u'\n')) {
        const QStringList parts = line.trimmed().split(kSeparator);
        // Each record has exactly three fields; an empty path or branch marks a line that is not a
        // record.
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
            continue;
        infos.insert(parts[0], GitInfo{parts[1], parts[2] == u"1"});
    }
    return infos;
}
