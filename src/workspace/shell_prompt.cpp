#include "workspace/shell_prompt.h"

#include <QRegularExpression>
#include <QString>

namespace {

constexpr QChar kEsc(0x1B);
constexpr QChar kBel(0x07);

// Operating-system commands ended by BEL or ESC \, control sequences, two-character escapes, and
// escapes with intermediate bytes: "ESC ( B" (the character set) precedes most attribute resets
// that terminfo writes (tput sgr0, tmux's own drawing), so a coloured prompt ends with it.
const QRegularExpression &ansiEscape()
{
    static const QRegularExpression re(QStringLiteral(
        "\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)|\\x1B\\[[0-?]*[ -/]*[@-~]|\\x1B[@-Z\\\\-_]|\\x1B[ -/]+[0-~]"));
    return re;
}

// "$", "%" or "#" and at least one space at the very end; or "❯", "➜", "»", "λ" and any spaces.
const QRegularExpression &shellPrompt()
{
    static const QRegularExpression re(QStringLiteral("(?:[\\$%#] +|[❯➜»λ] *)$"));
    return re;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Whether the line break at `at` lies inside an operating-system command that the escape pattern
// removes. Only such a command can hold a line break (the other escapes are made of characters
// from 0x20 up), it begins at the last ESC before the break, and an ESC followed by "]" is never
// inside another escape, so the answer needs only the text around the break.
bool insideOperatingSystemCommand(QStringView text, qsizetype at)
{
    const qsizetype esc = text.first(at).lastIndexOf(kEsc);
    if (esc < 0 || text.at(esc + 1) != QLatin1Char(']') || text.sliced(esc, at - esc).contains(kBel))
        return false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) == kBel)
            return true;
        if (text.at(i) == kEsc)
            return i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\\');
    }
    return false; // never ended: the pattern takes only its first two characters
}

// Where the last line of the text without its escapes begins, in the text itself.
qsizetype lastLineStart(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype at = end - 1;
        while (at >= 0 && !isLineBreak(text.at(at)))
            --at;
        if (at < 0)
            return 0;
        if (!insideOperatingSystemCommand(text, at))
            return at + 1;
        end = text.first(at).lastIndexOf(kEsc); // look before the command that holds it
    }
    return 0;
}

} // namespace

bool endsWithShellPrompt(QStringView text)
{
    QString line = text.sliced(lastLineStart(text)).toString();
    line.remove(ansiEscape());
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
    if (first == line.size())
        return false;
    if (line.at(first) == QChar(0x279C)) // ➜
        return true;
    return shellPrompt().match(line).hasMatch();
}
