#include "util/tmux_text.h"

#include <optional>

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

namespace {

// The character a C-style escape stands for ('n' for "\\n"), or none.
std::optional<char16_t> unescapedControl(char16_t letter)
{
    switch (letter) {
    case u'a': return u'\a';
    case u'b': return u'\b';
    case u't': return u'\t';
    case u'n': return u'\n';
    case u'v': return u'\v';
    case u'f': return u'\f';
    case u'r': return u'\r';
    default: return std::nullopt;
    }
}

bool isOctalDigit(QChar c)
{
    return c >= u'0' && c <= u'7';
}

} // namespace

QString tmuxGivenName(const QString &listedName)
{
    QString out;
    out.reserve(listedName.size());
    for (qsizetype i = 0; i < listedName.size(); ++i) {
        const QChar c = listedName[i];
        const qsizetype rest = listedName.size() - i - 1;
        if (c != u'\\' || rest == 0) {
            out += c;
            continue;
        }
        const QChar next = listedName[i + 1];
        if (next == u'\\' || next == u'$') {
            out += next;
            i += 1;
        } else if (const auto control = unescapedControl(next.unicode())) {
            out += QChar(*control);
            i += 1;
        } else if (rest >= 3 && isOctalDigit(next) && isOctalDigit(listedName[i + 2]) && isOctalDigit(listedName[i + 3])) {
            out += QChar(char16_t(listedName.mid(i + 1, 3).toUInt(nullptr, 8)));
            i += 3;
        } else {
            out += c;
        }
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
