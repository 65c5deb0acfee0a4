#pragma once
// Lines that scrolled off the top of the primary screen, kept compactly: each line is its text
// (one code per cell, one to three bytes wide as the line needs, then any combining marks)
// followed by the runs of identical colours and attributes, packed one after the other in large
// blocks that are recycled oldest first. A 120-column ASCII line costs about 150 bytes instead of
// 1920 as cells; a line of CJK text about 270.

#include "terminal/core/screen_grid.h"
#include "terminal/core/terminal_emulator.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace terminal {

class Scrollback {
public:
    explicit Scrollback(int limit);

    int limit() const { return m_limit; }
    int count() const { return int(m_count); }

    // Stores one line; the oldest one goes when the limit is reached.
    void push(const TerminalCell *cells, int columns, const RowInfo &info);
    // Line `index` (0 = oldest) as exactly `columns` cells, padded with `blank` or cut.
    void read(int index, int columns, const TerminalCell &blank, std::vector<TerminalCell> &out) const;
    // The same, with the line's combining marks (by column) in `info`.
    void read(int index, int columns, const TerminalCell &blank, std::vector<TerminalCell> &out, RowInfo &info) const;
    bool wrapped(int index) const;
    // The cell's code point and its combining marks; empty for an empty cell.
    std::u32string cellText(int index, int column) const;
    // Takes the newest line back (a screen that grows taller pulls its lines down again).
    bool popNewest(int columns, const TerminalCell &blank, std::vector<TerminalCell> &out, RowInfo &info);
    void clear();

    // Bytes held for the lines themselves (blocks and index), for measurements.
    size_t memoryUsage() const;

private:
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t used = 0;
    };
    struct Record {
        uint32_t block; // sequence number of its block
        uint32_t offset;
    };

    const uint8_t *lineData(size_t index) const;
    const Record &record(size_t index) const;
    uint8_t *reserve(size_t bytes, Record &where);
    void dropOldest();
    void releaseUnusedBlocks();
    void decode(const uint8_t *line, int columns, const TerminalCell &blank, std::vector<TerminalCell> &out,
                RowInfo *info) const;

    int m_limit;
    std::vector<Record> m_records; // ring once it reaches m_limit entries
    size_t m_head = 0;
    size_t m_count = 0;
    std::deque<Block> m_blocks;
    uint32_t m_firstBlock = 0; // sequence number of m_blocks.front()
    Block m_spare;
};

} // namespace terminal
