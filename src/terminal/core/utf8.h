#pragma once
// Encoding and decoding of well-formed UTF-8 (the control-string filter has checked it already).

#include <cstddef>

namespace terminal {

// Writes the code point's bytes (1 to 4) and returns how many.
inline size_t encodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xc0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xe0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3f));
        out[2] = char(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = char(0xf0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3f));
    out[2] = char(0x80 | ((c >> 6) & 0x3f));
    out[3] = char(0x80 | (c & 0x3f));
    return 4;
}

// The code point that starts at `p` (well-formed, at least one byte); `length` becomes its size.
inline char32_t decodeUtf8(const char *p, size_t &length)
{
    const auto lead = static_cast<unsigned char>(p[0]);
    length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3f >> (length - 1));
    for (size_t i = 1; i < length; ++i)
        c = c << 6 | (static_cast<unsigned char>(p[i]) & 0x3f);
    return c;
}

} // namespace terminal
