#pragma once
// Turns a key press into what a terminal program expects to read: text as typed, control bytes
// for Ctrl+letter, an ESC prefix for Alt, and the cursor, editing and function keys.

class QKeyEvent;
class TerminalEmulator;

// Sends the key to the emulator's input; false when the key means nothing to a terminal
// (a lone modifier, an unknown key), so that the caller can let it through.
bool sendKeyToTerminal(TerminalEmulator &emulator, const QKeyEvent &event);

// Whether the terminal wants this key before any application shortcut sees it.
bool terminalClaimsKey(const QKeyEvent &event);
