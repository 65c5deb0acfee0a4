#include "util/tmux_text.h"

QString tmuxFormatLiteral(const QString &text)
{
    QString out = text;
    out.replace(u'#', QStringLiteral("##"));
    return out;
}

namespace {

bool startsShellVariable(QChar next)
{
    const char16_t c = next.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'{';
}

QString escapedControl(char16_t c)
{
    switch (c) {
    case u'\a': return QStringLiteral("\\a");
    case u'\b': return QStringLiteral("\\b");
    case u'\t': return QStringLiteral("\\t");
    case u'\n': return QStringLiteral("\\n");
    case u'\v': return QStringLiteral("\\v");
    case u'\f': return QStringLiteral("\\f");
    case u'\r': return QStringLiteral("\\r");
    default: return QStringLiteral("\\%1").arg(int(c), 3, 8, QLatin1Char('0'));
    }
}

} // namespace

QString tmuxStoredName(const QString &name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c == u':' || c == u'.')
            out += u'_';
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'$' && i + 1 < name.size() && startsShellVariable(name[i + 1]))
            out += QStringLiteral("\\$");
        else if (c < 0x20 || c == 0x7f)
            out += escapedControl(c);
        else
            out += QChar(c);
    }
    return out;
}

QString tmuxSessionTarget(const QString &name)
{
    return tmuxListedSessionTarget(tmuxStoredName(name));
}

QString tmuxWindowTarget(const QString &name)
{
    return tmuxListedWindowTarget(tmuxStoredName(name));
}

QString tmuxListedSessionTarget(const QString &listedName)
{
    return u'=' + listedName;
}

QString tmuxListedWindowTarget(const QString &listedName)
{
    return u'=' + listedName + u':';
}
