/*
 * Reports whether any character of a text has Unicode category Cc, a control character.
 */
#include "util/control_characters.h"

namespace {
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}
} // namespace

bool containsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}
