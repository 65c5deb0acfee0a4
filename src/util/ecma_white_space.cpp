/*
 * Classifies UTF-16 units as ECMAScript white space and splits text at runs of it.
 */
#include "util/ecma_white_space.h"

bool isEcmaScriptWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QStringList splitAtEcmaScriptWhiteSpace(const QString &text)
{
    QStringList parts;
    qsizetype start = -1;
    // The loop runs one past the end and treats that position as blank, so a final word is
    // flushed: " a  b" gives "a" and "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isEcmaScriptWhiteSpace(text[i].unicode());
        if (blank && start >= 0) {
            parts.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return parts;
}
