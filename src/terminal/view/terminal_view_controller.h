#pragma once
// Holds a terminal view's selection. Positions are kept against the whole history (a line number
// that does not change when output scrolls the screen), so a selection stays on its text while
// new output arrives and moves with the history.

#include <QObject>
#include <optional>

struct TerminalAnchor {
    int column = 0;
    qint64 line = 0; // absolute: counts every line that ever scrolled into the history
    friend bool operator==(const TerminalAnchor &, const TerminalAnchor &) = default;
    bool operator<(const TerminalAnchor &o) const { return line != o.line ? line < o.line : column < o.column; }
};

// From `begin` (included) to `end` (excluded), in reading order.
struct TerminalSelection {
    TerminalAnchor begin;
    TerminalAnchor end;
    friend bool operator==(const TerminalSelection &, const TerminalSelection &) = default;
};

class TerminalViewController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<TerminalSelection> selection() const { return _selection; }
    // Orders the two anchors; an empty range clears the selection.
    void setSelection(TerminalAnchor a, TerminalAnchor b);
    void clearSelection();

signals:
    void selectionChanged();

private:
    std::optional<TerminalSelection> _selection;
};
