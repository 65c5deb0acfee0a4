/*
 * Quotes text for a POSIX shell, either in single quotes or with the four characters special
 * inside double quotes escaped.
 */
#include "util/shell_quote.h"

QString shellQuote(const QString &value)
{
    QString inner = value;
    // For example, it's becomes 'it'\''s'.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

QString escapeForDoubleQuotes(const QString &script)
{
    QString out;
    out.reserve(script.size() + 8);
    for (const QChar c : script) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            out += u'\\';
        out += c;
    }
    return out;
}
