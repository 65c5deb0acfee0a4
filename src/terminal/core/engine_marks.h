#pragma once
// Which code points libvterm joins to the character before them, as it decides it (its table of
// combining characters, which it does not export).

namespace terminal {

// Asked of a small private libvterm instance, once per code point and thread.
bool engineJoinsToPrevious(char32_t codePoint);

} // namespace terminal
