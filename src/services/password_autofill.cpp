/*
 * Keeps the tail of one terminal's output and types the password plus a carriage return the first
 * time its last line matches the prompt.
 */
#include "services/password_autofill.h"

const QRegularExpression &PasswordAutofill::prompt()
{
    static const QRegularExpression prompt(QStringLiteral("password\\s*:\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return prompt;
}

PasswordAutofill::PasswordAutofill(QString password, TypeAction type)
    : _password(std::move(password)), _type(std::move(type))
{
}

bool PasswordAutofill::feed(const QString &text)
{
    _buffer += text;
    // Text is appended before the checks, so a prompt split across chunks still matches once
    // answering is switched on.
    if (_buffer.size() > kBufferLimit)
        _buffer = _buffer.right(kBufferLimit);
    if (_done || !_enabled)
        return false;
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // Only text after the last CR or LF counts, so a prompt already followed by a line break never
    // matches.
    const QString lastLine = _buffer.split(lineBreak).constLast();
    if (!prompt().match(lastLine).hasMatch())
        return false;
    _done = true;
    _type(_password + u'\r');
    return true;
}
