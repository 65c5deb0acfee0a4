#pragma once
// OSC 52 from a program in a tab: the text it asks to put on the clipboard.

#include <QString>
#include <QStringList>
#include <optional>

// The decoded text of an OSC 52 "set clipboard" (code "52", the Base64 text as last argument).
// Nothing for another code, a query ("?": no program may read the clipboard), bad Base64, text
// that is not UTF-8, or an empty text.
std::optional<QString> clipboardTextFromOsc(const QString &code, const QStringList &args);
