#pragma once
// Which code points libvterm joins to the character before them, and how wide it draws the others,
// as it decides it (its tables of combining and wide characters, which it does not export).

namespace terminal {

// Asked of a small private libvterm instance, once per code point and thread.
bool engineJoinsToPrevious(char32_t codePoint);

// The width libvterm gives the code point as a glyph of its own (1 or 2), or 0 when it draws none
// (a mark, a zero-width character). Asked the same way.
int engineGlyphWidth(char32_t codePoint);

} // namespace terminal
