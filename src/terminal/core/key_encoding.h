#pragma once
// Keys and characters typed by the user, turned into the bytes a terminal program expects.
// libvterm's keyboard layer does the encoding (cursor-key mode, modifiers); it writes the bytes
// to its output callback.

#include "terminal/core/terminal_emulator.h"

#include <vterm.h>

namespace terminal {

void encodeKey(VTerm *vt, TerminalKey key, TerminalKeyModifiers mods);
void encodeChar(VTerm *vt, char32_t ch, TerminalKeyModifiers mods);

} // namespace terminal
