#pragma once
// White space as ECMAScript's `\s` and String.prototype.trim define it: the ASCII blanks, NBSP,
// U+FEFF, the Unicode space separators (Zs) and the line and paragraph separators. Qt's `\s`
// (ASCII only) and QString::trimmed (which also takes U+0085, not U+FEFF) differ on some of these.

#include <QString>
#include <QStringList>

bool isEcmaScriptWhiteSpace(char16_t c);

// The text cut at every run of such white space, empty parts skipped.
QStringList splitAtEcmaScriptWhiteSpace(const QString &text);
