#pragma once
// SIGTERM (a desktop logout) and SIGINT (Ctrl+C in the launching shell) end Kestrune through the
// toolkit's normal exit, like the Quit command: the tab clients end, the tmux sessions live on,
// the preferences reach the disk.

#include <functional>

// Installs the handlers; `quit` runs on the user-interface thread when one of the signals arrives.
void installQuitSignalHandlers(std::function<void()> quit);
