/*
 * Derives a folder's project name and tmux session name from its path: the path is normalised, its
 * last segment sanitised, and the hash of the whole normalised path keeps apart folders with the
 * same last segment.
 */
#include "models/project.h"

#include "util/ecma_white_space.h"

#include <QRegularExpression>

namespace session_names {

QString _normalizePath(const QString &path)
{
    static const QRegularExpression slashes(QStringLiteral("/+"));
    QString n = path.trimmed();
    n.replace(slashes, QStringLiteral("/"));
    // Trailing slashes go, but a lone "/" stays: " /a//b/ " becomes "/a/b".
    while (n.size() > 1 && n.endsWith(u'/'))
        n.chop(1);
    return n;
}

QString _sanitize(const QString &segment)
{
    QString out = segment;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        if (c == u'.' || c == u':' || c == u'/' || isEcmaScriptWhiteSpace(c))
            ch = u'_';
    }
    return out;
}

QString _fnv1aHex(const QString &text)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        h ^= quint8(byte);
        h *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

} // namespace session_names

QString tmuxSessionForPath(const QString &path)
{
    using namespace session_names;
    const QString n = _normalizePath(path);
    const QString last = n.section(u'/', -1);
    return QStringLiteral("ot-") + _sanitize(last) + u'-' + _fnv1aHex(n);
}

Project projectForPath(const QString &path)
{
    const QString n = session_names::_normalizePath(path);
    // Normalising twice gives the same path, so tmuxSessionForPath agrees with the path stored
    // here. For "/" the last segment is empty: the name is empty and the session is "ot--"
    // followed by the hash.
    return Project{n.section(u'/', -1), n, tmuxSessionForPath(n)};
}
