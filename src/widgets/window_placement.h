#pragma once
// The main window comes back as it was left: its size and place, and whether it was maximised or
// full screen (with the size it had before, for when it is restored).

class QWidget;
class Settings;

// Before the window is first shown; false when nothing was saved (the caller then sizes it).
bool restoreWindowPlacement(QWidget *window, const Settings &settings);
// When the window closes (quitting).
void rememberWindowPlacement(const QWidget *window, Settings &settings);
