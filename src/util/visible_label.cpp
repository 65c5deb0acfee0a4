/*
 * Maps each UTF-16 unit of a name through pictureOf, so the label keeps its length and only
 * control-like units change.
 */
#include "util/visible_label.h"

namespace {
constexpr char16_t kControlPictures = 0x2400; // U+2400 "␀" pictures U+0000, and so on to U+241F
constexpr char16_t kDeletePicture = 0x2421;
constexpr char16_t kNewlinePicture = 0x2424;
constexpr char16_t kPilcrow = 0x00B6;
constexpr char16_t kReplacement = 0xFFFD;

char16_t pictureOf(char16_t c)
{
    // A line feed, 0x0A, plus 0x2400 gives U+240A, its control picture.
    if (c < 0x20)
        return char16_t(kControlPictures + c);
    if (c == 0x7F)
        return kDeletePicture;
    // The C1 controls have no picture block, so all of them share the replacement character.
    if (c >= 0x80 && c < 0xA0)
        return kReplacement;
    if (c == 0x2028)
        return kNewlinePicture;
    if (c == 0x2029)
        return kPilcrow;
    return c;
}
} // namespace

QString visibleLabel(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = QChar(pictureOf(c.unicode()));
    return out;
}
