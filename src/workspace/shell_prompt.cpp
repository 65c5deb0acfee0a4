#include "workspace/shell_prompt.h"

#include "util/ecma_white_space.h"

#include <QString>

// The rule is written with two ECMAScript regular expressions:
//   escapes: \x1B\][^\x07\x1B]*(?:\x07|\x1B\\)|\x1B\[[0-?]*[ -/]*[@-~]|\x1B[@-Z\\-_]|\x1B[ -/]+[0-~]
//   prompt:  (?:[\$%#] +|[❯➜»λ] *)$
// It runs on every chunk of every tab's output, so both are matched by hand here, on the chunk's
// last line only; the tests hold the expressions and check that the answers are the same.
// (The last kind of escape, with intermediate bytes, is "ESC ( B": terminfo writes it before most
// attribute resets, tput sgr0 and tmux's own drawing included, so a coloured prompt ends with it.)

namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;

bool inRange(char16_t c, char16_t low, char16_t high)
{
    return c >= low && c <= high;
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// The length of the escape sequence that starts at `at` (an ESC), as the escapes pattern matches
// it there; 0 when it matches nothing (the ESC then stays as a character).
qsizetype escapeLength(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    if (at + 1 >= size)
        return 0;
    const char16_t kind = text.at(at + 1).unicode();
    if (kind == u']') {
        // Operating-system command: up to BEL or ESC \; never ended, only its first two characters go.
        for (qsizetype i = at + 2; i < size; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == kBel)
                return i + 1 - at;
            if (c == kEsc)
                return i + 1 < size && text.at(i + 1) == u'\\' ? i + 2 - at : 2;
        }
        return 2;
    }
    if (kind == u'[') {
        // Control sequence: parameters, intermediates, a final byte; without the final byte, nothing.
        qsizetype i = at + 2;
        while (i < size && inRange(text.at(i).unicode(), u'0', u'?'))
            ++i;
        while (i < size && inRange(text.at(i).unicode(), u' ', u'/'))
            ++i;
        return i < size && inRange(text.at(i).unicode(), u'@', u'~') ? i + 1 - at : 0;
    }
    if (inRange(kind, u'@', u'Z') || inRange(kind, u'\\', u'_'))
        return 2;
    if (inRange(kind, u' ', u'/')) {
        qsizetype i = at + 2;
        while (i < size && inRange(text.at(i).unicode(), u' ', u'/'))
            ++i;
        return i < size && inRange(text.at(i).unicode(), u'0', u'~') ? i + 1 - at : 0;
    }
    return 0;
}

// Whether the line break at `at` lies inside an operating-system command that the escapes pattern
// removes. Only such a command can hold a line break (every other escape is made of characters
// from 0x20 up), it begins at the last ESC before the break, and an ESC followed by "]" is never
// inside another escape, so the answer needs only the text around the break. `firstEsc`: where the
// text's first ESC is, if anywhere (most output has none: one fast scan then settles it).
bool insideOperatingSystemCommand(QStringView text, qsizetype at, qsizetype firstEsc)
{
    if (firstEsc < 0 || firstEsc > at)
        return false;
    const qsizetype esc = text.first(at).lastIndexOf(QChar(kEsc));
    if (text.at(esc + 1) != u']' || text.sliced(esc, at - esc).contains(QChar(kBel)))
        return false;
    return escapeLength(text, esc) > at - esc;
}

// Where the last line of the text without its escapes begins, in the text itself.
qsizetype lastLineStart(QStringView text)
{
    const qsizetype firstEsc = text.indexOf(QChar(kEsc));
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype at = end - 1;
        while (at >= 0 && !isLineBreak(text.at(at).unicode()))
            --at;
        if (at < 0)
            return 0;
        if (!insideOperatingSystemCommand(text, at, firstEsc))
            return at + 1;
        end = text.first(at).lastIndexOf(QChar(kEsc)); // look before the command that holds it
    }
    return 0;
}

} // namespace

bool endsWithShellPrompt(QStringView text)
{
    constexpr char16_t kArrow = 0x279C; // ➜
    // One pass over the last line, escapes skipped: its first character that is not white space,
    // and its last one that is not a space with the spaces after it.
    const QStringView line = text.sliced(lastLineStart(text));
    char16_t first = 0;
    char16_t last = 0;
    qsizetype spacesAfterLast = 0;
    for (qsizetype i = 0; i < line.size();) {
        const char16_t c = line.at(i).unicode();
        const qsizetype escape = c == kEsc ? escapeLength(line, i) : 0;
        if (escape) {
            i += escape;
            continue;
        }
        if (!first && !isEcmaScriptWhiteSpace(c))
            first = c;
        if (c == u' ') {
            ++spacesAfterLast;
        } else {
            last = c;
            spacesAfterLast = 0;
        }
        ++i;
    }
    if (!first)
        return false;
    if (first == kArrow)
        return true;
    // (?:[\$%#] +|[❯➜»λ] *)$
    if (last == u'$' || last == u'%' || last == u'#')
        return spacesAfterLast > 0;
    return last == 0x276F || last == kArrow || last == 0x00BB || last == 0x03BB;
}
