#include "terminal/view/terminal_words.h"

namespace {

// Letters and digits, and the characters of paths, URLs, addresses and options.
bool isWordCharacter(QChar c)
{
    static const QString extra = QStringLiteral("_-./~:@%+#?&=$,!*");
    return c.isLetterOrNumber() || c.isMark() || extra.contains(c);
}

bool endsASentence(QChar c)
{
    static const QString marks = QStringLiteral(".,;:!?");
    return marks.contains(c);
}

} // namespace

TextSpan wordSpanAt(const QString &text, int position)
{
    auto isWord = [&](int at) { return at >= 0 && at < text.size() && isWordCharacter(text.at(at)); };
    if (!isWord(position))
        return {position, position + 1};
    int first = position;
    int last = position + 1;
    while (isWord(first - 1))
        --first;
    while (isWord(last))
        ++last;
    // "see ~/notes/a.txt." selects the path without the full stop; a word made only of such marks
    // (".." in "cd ..") stays whole.
    int end = last;
    while (end > first && endsASentence(text.at(end - 1)))
        --end;
    if (end > first && end > position)
        last = end;
    return {first, last};
}
