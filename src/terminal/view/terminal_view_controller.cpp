/*
 * Orders the two anchors and stores the result, turning an empty range into no selection.
 * selectionChanged is emitted only when the stored value really changes, so repeating the same
 * drag raises no signal.
 */
#include "terminal/view/terminal_view_controller.h"

#include <utility>

void TerminalViewController::setSelection(TerminalAnchor a, TerminalAnchor b)
{
    if (b < a)
        std::swap(a, b);
    std::optional<TerminalSelection> next;
    if (a != b)
        next = TerminalSelection{a, b};
    if (next == _selection)
        return;
    _selection = next;
    emit selectionChanged();
}

void TerminalViewController::clearSelection()
{
    if (!_selection)
        return;
    _selection.reset();
    emit selectionChanged();
}
