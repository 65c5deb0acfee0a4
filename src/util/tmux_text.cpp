#include "util/tmux_text.h"

#include <QList>
#include <clocale>
#include <cwchar>
#include <locale.h>
#include <optional>

QString tmuxFormatLiteral(const QString &text)
{
    QString out = text;
    out.replace(u'#', QStringLiteral("##"));
    return tmuxArgument(out);
}

QString tmuxArgument(const QString &text)
{
    // tmux reads an argument that ends in ';' as the end of a command, unless a backslash
    // stands before that ';' (and it then drops the backslash).
    return text.endsWith(u';') ? text.chopped(1) + QStringLiteral("\\;") : text;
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

// tmux keeps a character whose terminal width the C library knows (wcwidth in a UTF-8 locale,
// whatever the locale of the calling process); it writes the others byte by byte in octal.
bool tmuxKeepsCharacter(char32_t c)
{
    static const locale_t utf8 = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"})
            if (const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr)))
                return locale;
        return locale_t(nullptr);
    }();
    if (!utf8) {
        const QChar::Category category = QChar::category(c);
        return category != QChar::Other_Control && category != QChar::Other_NotAssigned
               && category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
    }
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(wchar_t(c));
    uselocale(previous);
    return width >= 0;
}

QString escapedBytes(char32_t c)
{
    QString out;
    for (const char byte : QString::fromUcs4(&c, 1).toUtf8())
        out += QStringLiteral("\\%1").arg(int(static_cast<unsigned char>(byte)), 3, 8, QLatin1Char('0'));
    return out;
}

// The name new-session receives is `tmuxFormatLiteral(name)`, which tmux expands as a format:
// "##" gives "#", except that a run of '#' before '[' (a style) is kept as it stands.
QString expandedLiteral(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        qsizetype end = i;
        while (end < name.size() && name[end] == u'#')
            ++end;
        if (end == i) {
            out += name[i++];
            continue;
        }
        const qsizetype run = end - i;
        out += QString(end < name.size() && name[end] == u'[' ? 2 * run : run, u'#');
        i = end;
    }
    return out;
}

} // namespace

QString tmuxStoredName(const QString &name)
{
    // new-session expands the name, replaces ':' and '.' (they separate targets), then escapes it
    // for display (its utf8_stravis with VIS_OCTAL, VIS_CSTYLE, VIS_TAB, VIS_NL and VIS_DQ).
    QString text = expandedLiteral(name);
    text.replace(u':', u'_').replace(u'.', u'_');
    const QList<uint> codePoints = text.toUcs4();
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'$' && i + 1 < codePoints.size() && codePoints[i + 1] < 0x80
                 && startsShellVariable(QChar(char16_t(codePoints[i + 1]))))
            out += QStringLiteral("\\$");
        else if (c < 0x20 || c == 0x7f)
            out += escapedControl(char16_t(c));
        else if (c < 0x80 || tmuxKeepsCharacter(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += escapedBytes(c);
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
    QByteArray bytes; // octal escapes in a row: the UTF-8 bytes of one character or more
    const auto flushBytes = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    for (qsizetype i = 0; i < listedName.size(); ++i) {
        const QChar c = listedName[i];
        const qsizetype rest = listedName.size() - i - 1;
        if (c == u'\\' && rest >= 3 && isOctalDigit(listedName[i + 1]) && isOctalDigit(listedName[i + 2])
            && isOctalDigit(listedName[i + 3])) {
            const uint value = listedName.mid(i + 1, 3).toUInt(nullptr, 8);
            if (value <= 0xff) {
                bytes += char(value);
                i += 3;
                continue;
            }
        }
        flushBytes();
        if (c == u'#') {
            // A run of '#' before '[' stands doubled (the name went through tmuxFormatLiteral).
            qsizetype end = i;
            while (end < listedName.size() && listedName[end] == u'#')
                ++end;
            const qsizetype run = end - i;
            out += QString(end < listedName.size() && listedName[end] == u'[' ? (run + 1) / 2 : run, u'#');
            i = end - 1;
            continue;
        }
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
        } else {
            out += c;
        }
    }
    flushBytes();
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
    return tmuxArgument(u'=' + listedName);
}

QString tmuxListedWindowTarget(const QString &listedName)
{
    return u'=' + listedName + u':';
}
