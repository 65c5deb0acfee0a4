#pragma once
// The common SGR sequences (CSI Pm m), applied to the pen without the escape-sequence engine.
//
// Plain means: numeric parameters separated by ';' (no sub-parameters, no leader, at most 16),
// each one of the renditions and colours whose effect on the pen is known exactly: reset (0 or
// empty), bold, italic, single and double underline, blink, reverse, strike-through and their
// "off" forms, the 8 + 8 palette colours, the defaults, and 38/48 with ;5;N or ;2;R;G;B in full.
// Faint and concealed (2, 8, 28) leave the pen alone here: the control-string filter reports them.
// Anything else is not plain and stays the engine's to read.

#include <cstddef>

struct TerminalCell;

namespace terminal {

enum class PlainSgr {
    No,         // not plain: the pen is untouched
    Applied,    // applied to the pen
    FromReset,  // applied, and its first parameter resets the pen: what came before no longer counts
};

// `params` holds the bytes between "ESC [" and the final 'm'.
PlainSgr applyPlainSgr(const char *params, size_t length, TerminalCell &pen);

} // namespace terminal
