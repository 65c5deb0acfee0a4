#include "util/french_typography.h"

namespace {
constexpr QChar kNoBreakSpace(0x00A0);
constexpr QChar kNarrowNoBreakSpace(0x202F);
constexpr QChar kOpeningQuote(0x00AB);
constexpr QChar kClosingQuote(0x00BB);

bool isPlainSpace(QChar c)
{
    return c == u' ' || c == kNoBreakSpace || c == kNarrowNoBreakSpace;
}

// The no-break space that goes before a sign, or none for other characters.
QChar spaceBefore(QChar sign)
{
    if (sign == u'?' || sign == u'!' || sign == u';')
        return kNarrowNoBreakSpace;
    if (sign == u':' || sign == kClosingQuote)
        return kNoBreakSpace;
    return {};
}
} // namespace

QString frenchTypography(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar space = spaceBefore(c);
        if (!space.isNull()) {
            if (!out.isEmpty() && isPlainSpace(out.back()))
                out.back() = space;
            else if (c == kClosingQuote && !out.isEmpty() && !out.back().isSpace())
                out += space;
            out += c;
            continue;
        }
        out += c;
        if (c == kOpeningQuote) {
            // The space after «, added when missing; a « at the end of a line is left alone.
            qsizetype next = i + 1;
            while (next < text.size() && isPlainSpace(text.at(next)))
                ++next;
            if (next < text.size() && text.at(next) != u'\n') {
                out += kNoBreakSpace;
                i = next - 1;
            }
        }
    }
    return out;
}
