#pragma once
// What a tab's terminal asks of the desktop around it: the system clipboard (OSC 52 from a program
// in the tab), the bell and the window title. The session is given one and services stay free of
// GUI classes; the desktop's own implementation lives with the widgets.

#include <QByteArray>
#include <QString>
#include <optional>

class TerminalIntegration {
public:
    virtual ~TerminalIntegration() = default;

    // A program set the clipboard (already decoded, never empty). Reading it back is never offered.
    virtual void setClipboardText(const QString &text) = 0;
    // The clipboard's image as PNG bytes, for a paste into a tab; none when it holds no image.
    virtual std::optional<QByteArray> clipboardImage() const { return std::nullopt; }
    // The tab rang. The activity tracker hears the bell through the session itself; the desktop
    // adds nothing to it by default.
    virtual void bell() {}
    // A program named its window. Tabs show their own labels, so the desktop ignores it by default.
    virtual void setTitle(const QString &title) { Q_UNUSED(title) }
};
