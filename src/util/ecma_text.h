#pragma once
// Text rules as ECMAScript states them, where Kestrune's behaviour is defined by them.

// ECMAScript's white space and line terminators (\s, and what trim removes): the ASCII blanks,
// NBSP, U+FEFF, the Unicode space separators and the line and paragraph separators. QChar::isSpace
// and PCRE's \s differ on some of these.
constexpr bool isEcmaWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
