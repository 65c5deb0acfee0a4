// The mouse side of the terminal view: selecting by character, word and line, copying and
// pasting, and the clicks the pane hooks into.

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_line_text.h"
#include "terminal/view/terminal_view.h"
#include "terminal/view/terminal_words.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <cmath>

namespace {
// Movement that turns a press into a drag.
constexpr qreal kDragThreshold = 4;

// The straight-line distance in pixels. It is compared with kDragThreshold both to start a drag
// and to accept a third click as a triple click.
qreal distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
} // namespace

// ---- selection ------------------------------------------------------------------------------

TerminalAnchor TerminalView::anchorAt(int column, int line)
{
    if (!_frameTimer.isActive())
        _scheduleFrame();
    _pullDamage();
    return {column, line + _historyBase};
}

TerminalAnchor TerminalView::anchorAtRow(int column, int row)
{
    const TerminalAnchor pulled = anchorAt(column, 0); // brings the scroll position up to date first
    // pulled.line is the current _historyBase. Adding the row's emulator line places the row. For
    // example, with _scrollOffset 5, row 2 is line -3, three lines above the base.
    return {column, pulled.line + lineOfRow(row)};
}

std::pair<TerminalAnchor, TerminalAnchor> TerminalView::_unitAround(Cell cell, SelectUnit unit)
{
    const int columns = _emulator->columns();
    if (unit == SelectUnit::Line) {
        // The whole line as the program wrote it, over the rows it wrapped onto.
        const int oldest = -_emulator->scrollbackCount();
        int first = cell.line, last = cell.line;
        // lineWrapped(n) means line n continues onto n+1. The walk goes back while the line above
        // wrapped into this one, then forward while this line wraps on, stopping at the last
        // screen row.
        while (first > oldest && _emulator->lineWrapped(first - 1))
            --first;
        while (last < _emulator->rows() - 1 && _emulator->lineWrapped(last))
            ++last;
        // An end column equal to the width is one past the last cell. Because the end is excluded,
        // the final row is still covered in full.
        return {anchorAt(0, first), anchorAt(columns, last)};
    }
    // The word is found in text positions and mapped back to columns at both ends, because columns
    // and positions in the line's text are counted apart. Double-clicking in "a.txt." selects
    // "a.txt" without the full stop.
    const TerminalLineText text = terminalLineText(*_emulator, cell.line);
    const TextSpan word = wordSpanAt(text.text, text.positionAt(cell.column));
    return {anchorAt(text.columnAt(word.first), cell.line), anchorAt(text.columnAt(word.last), cell.line)};
}

void TerminalView::_startSelection(QPointF position, int clickCount)
{
    if (!_controller || !_emulator)
        return;
    const Cell cell = cellAt(position);
    // One click selects by character, two by word, and three or more by line.
    _selectUnit = clickCount >= 3 ? SelectUnit::Line : clickCount == 2 ? SelectUnit::Word : SelectUnit::Character;
    // A single click only sets a zero-width pivot and clears the old selection. Nothing is
    // selected until a drag extends it.
    if (_selectUnit == SelectUnit::Character) {
        const TerminalAnchor at = anchorAt(cell.column, cell.line);
        _selectPivot = {at, at};
        _controller->clearSelection();
        return;
    }
    // Double and triple clicks select the unit at once and keep it as the pivot, so a later drag
    // grows from the whole word or line.
    _selectPivot = _unitAround(cell, _selectUnit);
    _controller->setSelection(_selectPivot.first, _selectPivot.second);
}

void TerminalView::_extendSelection(QPointF position)
{
    if (!_controller || !_emulator)
        return;
    // Dragging past the top or the bottom brings the next lines of the history into view.
    if (position.y() < 0)
        scrollLines(1);
    else if (position.y() > height())
        scrollLines(-1);
    const Cell cell = cellAt(position);
    if (_selectUnit == SelectUnit::Character) {
        const TerminalAnchor start = _selectPivot.first;
        const TerminalAnchor here = anchorAt(cell.column, cell.line);
        // Both the cell pressed and the cell under the pointer are included.
        if (start < here || start == here)
            _controller->setSelection(start, {here.column + 1, here.line});
        else
            _controller->setSelection(here, {start.column + 1, start.line});
        return;
    }
    const auto unit = _unitAround(cell, _selectUnit);
    // The union of the pivot unit and the unit under the pointer, so whole words or lines stay
    // selected in either drag direction.
    _controller->setSelection(std::min(unit.first, _selectPivot.first), std::max(unit.second, _selectPivot.second));
}

std::optional<QString> TerminalView::_selectedPartOf(qint64 absolute, const TerminalSelection &selection) const
{
    const qint64 line = absolute - _historyBase;
    // Lines older than the kept history, or below the screen, have no text to give.
    if (line < -_emulator->scrollbackCount() || line >= _emulator->rows())
        return std::nullopt;
    const TerminalLineText text = terminalLineText(*_emulator, int(line));
    // Only the selection's first and last lines are cut at their columns. Lines between them are
    // taken whole.
    const int first = absolute == selection.begin.line ? selection.begin.column : 0;
    const int last = absolute == selection.end.line ? selection.end.column : _emulator->columns();
    const int from = text.positionAt(first);
    // An end column at or past the width means the rest of the line, rather than a column mapped
    // beyond the grid.
    const int to = last >= _emulator->columns() ? int(text.text.size()) : text.positionAt(last);
    return text.text.mid(from, std::max(0, to - from));
}

QString TerminalView::selectedText()
{
    if (!_controller || !_emulator)
        return {};
    const auto selection = _controller->selection();
    if (!selection)
        return {};
    // Damage is pulled first so that the absolute-to-emulator line conversion uses the current
    // base.
    _pullDamage();
    QString out;
    // The end line is included. Its part stops at the end column, so an end at column 0 adds only
    // an empty part.
    for (qint64 absolute = selection->begin.line; absolute <= selection->end.line; ++absolute) {
        std::optional<QString> part = _selectedPartOf(absolute, *selection);
        if (!part)
            continue;
        // Trailing spaces are removed from each line before it is joined.
        while (!part->isEmpty() && part->back() == QLatin1Char(' '))
            part->chop(1);
        out += *part;
        // A newline is added only where a line did not wrap onto the next one. A long wrapped line
        // therefore comes back as one line, and no newline follows the last line.
        if (absolute != selection->end.line && !_emulator->lineWrapped(int(absolute - _historyBase)))
            out += QLatin1Char('\n');
    }
    return out;
}

void TerminalView::_rememberSelectedText()
{
    _selectedLines.clear();
    const auto selection = _controller ? _controller->selection() : std::nullopt;
    if (!selection || !_emulator)
        return;
    _pullDamage();
    const qint64 firstOnScreen = std::max(selection->begin.line, _historyBase);
    const qint64 lastOnScreen = std::min(selection->end.line, _historyBase + _emulator->rows() - 1);
    for (qint64 absolute = firstOnScreen; absolute <= lastOnScreen; ++absolute)
        if (const std::optional<QString> part = _selectedPartOf(absolute, *selection))
            _selectedLines.push_back({absolute, *part});
}

void TerminalView::_dropSelectionIfTextChanged()
{
    const auto selection = _controller ? _controller->selection() : std::nullopt;
    if (!selection || !_emulator)
        return;
    _pullDamage();
    // Its first line went out of the history (or the history was cleared).
    bool changed = !_selectedPartOf(selection->begin.line, *selection);
    // A remembered line that has since left the range reads as none, which differs from any text,
    // so it counts as changed. The first difference ends the check.
    for (const SelectedLine &remembered : _selectedLines) {
        if (changed)
            break;
        changed = _selectedPartOf(remembered.line, *selection) != remembered.text;
    }
    if (changed)
        _controller->clearSelection();
}

void TerminalView::copy()
{
    const QString text = selectedText();
    // With no selection or empty text, the clipboard is left as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !_emulator)
        return;
    _emulator->paste(text);
    // The view returns to the live screen after pasting.
    scrollToBottom();
}

void TerminalView::selectAll()
{
    if (!_controller || !_emulator)
        return;
    const int rows = _emulator->rows();
    // Covers the live screen only, row 0 to the last row, not the history. The end column equal to
    // the width takes the whole last row.
    _controller->setSelection(anchorAt(0, 0), anchorAt(_emulator->columns(), rows - 1));
}

void TerminalView::setLinkHighlight(std::optional<LinkSpan> span)
{
    // The view repaints only when the highlighted span actually changes.
    if (span == _link)
        return;
    _link = span;
    update();
}

// ---- mouse ----------------------------------------------------------------------------------

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    // A right press goes to the hook with the cell and the global position, and leaves the
    // selection alone.
    if (event->button() == Qt::RightButton) {
        if (onSecondaryTapDown)
            onSecondaryTapDown(cellAt(position), event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // This view reports no click to the program: a middle click pastes the primary selection.
        pasteSelection();
        return;
    }
    // Other buttons are ignored.
    if (event->button() != Qt::LeftButton)
        return;
    // Qt delivers the second press of a double click to mouseDoubleClickEvent, which sets the
    // count to 2. A third press within the double-click interval and within kDragThreshold pixels
    // then counts as a triple click.
    const bool triple = _clickCount == 2 && _sinceClick.isValid()
        && _sinceClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && distance(position, _lastClickPosition) < kDragThreshold;
    // Any other press restarts the count at 1 and times the next click from now.
    _clickCount = triple ? 3 : 1;
    _sinceClick.restart();
    _lastClickPosition = position;
    _pressed = true;
    _dragged = false;
    _pressPosition = position;
    // A double or triple click selects here even while the program takes the mouse, as a drag
    // does; a single click that the program hears still clears the selection.
    _selecting = _selectsNatively(event->modifiers()) || _clickCount >= 2;
    if (_selecting)
        _startSelection(position, _clickCount);
    else if (_controller)
        _controller->clearSelection();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Other buttons get the default handling.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    _clickCount = 2;
    _sinceClick.restart();
    _lastClickPosition = event->position();
    _pressed = true;
    _dragged = false;
    _pressPosition = event->position();
    // A double click always selects here, whatever the modifiers or the program's mouse mode.
    _selecting = true;
    _startSelection(event->position(), 2);
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while the left button stays down from a press this view took.
    if (!_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // A single click must travel kDragThreshold pixels before it becomes a drag. After a double or
    // triple click, every move extends at once.
    if (!_dragged && distance(event->position(), _pressPosition) < kDragThreshold && _clickCount == 1)
        return;
    _dragged = true;
    // A drag the program hears leaves the selection untouched here.
    if (_selecting)
        _extendSelection(event->position());
}

bool TerminalView::_selectsNatively(Qt::KeyboardModifiers modifiers) const
{
    // Shift bypasses the program's mouse reporting, as in other terminals.
    return !_mouseReporting() || (modifiers & Qt::ShiftModifier);
}

void TerminalView::pasteSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Without a primary selection on the platform, this does nothing.
    if (!clipboard->supportsSelection() || !_emulator)
        return;
    const QString text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty())
        return;
    _emulator->paste(text);
    scrollToBottom();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    // A plain click that did not drag goes to onTapUp and leaves the primary selection alone.
    if (!_dragged && _clickCount == 1) {
        if (onTapUp)
            onTapUp(cellAt(event->position()), event);
        return;
    }
    // After a drag or a multi-click, the selected text becomes the primary selection where the
    // platform has one, so a middle click can paste it elsewhere.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        const QString text = selectedText();
        if (!text.isEmpty())
            clipboard->setText(text, QClipboard::Selection);
    }
}
