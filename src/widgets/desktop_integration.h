#pragma once
// The desktop side of a tab's terminal: what a program in a tab may ask of it.

#include "services/terminal_integration.h"

class DesktopIntegration : public TerminalIntegration {
public:
    // The system clipboard (OSC 52), when the application has one.
    void setClipboardText(const QString &text) override;
    // The clipboard's image (PNG bytes as offered, any other format encoded as PNG).
    std::optional<QByteArray> clipboardImage() const override;
};
