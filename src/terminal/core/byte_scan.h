#pragma once
// Scans over runs of text eight bytes at a time: most of a program's output is long runs of
// printable ASCII, which every layer of the emulator has to walk past.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace terminal {

namespace byte_scan {
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t load(const unsigned char *p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Non-zero when some byte is below 0x20 (a borrow only follows a byte that is).
inline uint64_t controlBytes(uint64_t word) { return (word - 0x20 * kOnes) & ~word & kHighBits; }
// Non-zero when some byte is 0x7f or above (a carry only leaves a byte that is).
inline uint64_t highBytes(uint64_t word) { return (word | (word + kOnes)) & kHighBits; }
} // namespace byte_scan

// Past the printable ASCII (0x20 to 0x7e) from `pos` on, up to `limit`.
inline size_t skipPrintableAscii(const unsigned char *bytes, size_t pos, size_t limit)
{
    while (pos + 8 <= limit) {
        const uint64_t word = byte_scan::load(bytes + pos);
        if (byte_scan::controlBytes(word) | byte_scan::highBytes(word))
            break;
        pos += 8;
    }
    while (pos < limit && bytes[pos] >= 0x20 && bytes[pos] < 0x7f)
        ++pos;
    return pos;
}

// Past the ASCII bytes (below 0x80) from `pos` on, up to `limit`.
inline size_t skipAscii(const unsigned char *bytes, size_t pos, size_t limit)
{
    while (pos + 8 <= limit && !(byte_scan::load(bytes + pos) & byte_scan::kHighBits))
        pos += 8;
    while (pos < limit && bytes[pos] < 0x80)
        ++pos;
    return pos;
}

// Past the bytes of text (anything but C0 controls and DEL) from `pos` on, up to `limit`.
inline size_t skipTextBytes(const unsigned char *bytes, size_t pos, size_t limit)
{
    while (pos + 8 <= limit) {
        const uint64_t word = byte_scan::load(bytes + pos);
        const uint64_t del = word ^ (0x7f * byte_scan::kOnes); // a DEL byte becomes zero
        if (byte_scan::controlBytes(word) | ((del - byte_scan::kOnes) & ~del & byte_scan::kHighBits))
            break;
        pos += 8;
    }
    while (pos < limit && bytes[pos] >= 0x20 && bytes[pos] != 0x7f)
        ++pos;
    return pos;
}

} // namespace terminal
