/*
 * Records the characters typed after an output line matches the password prompt, until Enter.
 */
#include "services/password_recorder.h"

#include "services/password_autofill.h"

void PasswordRecorder::outputLine(const QString &lastLine)
{
    if (!PasswordAutofill::prompt().match(lastLine).hasMatch())
        return;
    _capturing = true;
    _typed.clear();
}

void PasswordRecorder::input(const QString &text)
{
    if (!_capturing)
        return;
    for (const uint ch : text.toUcs4()) {
        if (ch == '\r' || ch == '\n') {
            _capturing = false;
            // An empty entry keeps the password captured before.
            if (!_typed.isEmpty())
                _captured = _typed;
            _typed.clear();
            return;
        }
        // DEL or backspace removes the last code point, which is two UTF-16 units outside the
        // basic plane; other control characters are dropped.
        if (ch == 127 || ch == 8) {
            if (!_typed.isEmpty())
                _typed.chop(QChar::requiresSurrogates(_typed.toUcs4().constLast()) ? 2 : 1);
        } else if (ch > 31) {
            _typed += QString::fromUcs4(reinterpret_cast<const char32_t *>(&ch), 1);
        }
    }
}
