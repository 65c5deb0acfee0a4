// The mouse side of the terminal view: selecting by character, word and line, copying and
// pasting, and the clicks the pane hooks into.

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_line_text.h"
#include "terminal/view/terminal_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <cmath>

namespace {
// Movement that turns a press into a drag.
constexpr qreal kDragThreshold = 4;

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
    return {column, pulled.line + lineOfRow(row)};
}

std::pair<TerminalAnchor, TerminalAnchor> TerminalView::_unitAround(Cell cell, SelectUnit unit)
{
    const int columns = _emulator->columns();
    if (unit == SelectUnit::Line)
        return {anchorAt(0, cell.line), anchorAt(columns, cell.line)};
    const TerminalLineText text = terminalLineText(*_emulator, cell.line);
    auto isWord = [&](int position) {
        if (position < 0 || position >= text.text.size())
            return false;
        const QChar c = text.text.at(position);
        return c.isLetterOrNumber() || c.isMark() || QStringLiteral("_-./~:@%+#?&=$").contains(c);
    };
    const int position = text.positionAt(cell.column);
    if (!isWord(position))
        return {anchorAt(cell.column, cell.line), anchorAt(cell.column + 1, cell.line)};
    int first = position, last = position;
    while (isWord(first - 1))
        --first;
    while (isWord(last + 1))
        ++last;
    return {anchorAt(text.columnAt(first), cell.line), anchorAt(text.columnAt(last + 1), cell.line)};
}

void TerminalView::_startSelection(QPointF position, int clickCount)
{
    if (!_controller || !_emulator)
        return;
    const Cell cell = cellAt(position);
    _selectUnit = clickCount >= 3 ? SelectUnit::Line : clickCount == 2 ? SelectUnit::Word : SelectUnit::Character;
    if (_selectUnit == SelectUnit::Character) {
        const TerminalAnchor at = anchorAt(cell.column, cell.line);
        _selectPivot = {at, at};
        _controller->clearSelection();
        return;
    }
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
    _controller->setSelection(std::min(unit.first, _selectPivot.first), std::max(unit.second, _selectPivot.second));
}

QString TerminalView::selectedText()
{
    if (!_controller || !_emulator)
        return {};
    const auto selection = _controller->selection();
    if (!selection)
        return {};
    _pullDamage();
    QString out;
    const int oldest = -_emulator->scrollbackCount();
    for (qint64 absolute = selection->begin.line; absolute <= selection->end.line; ++absolute) {
        const qint64 line = absolute - _historyBase;
        if (line < oldest || line >= _emulator->rows())
            continue;
        const TerminalLineText text = terminalLineText(*_emulator, int(line));
        const int first = absolute == selection->begin.line ? selection->begin.column : 0;
        const int last = absolute == selection->end.line ? selection->end.column : _emulator->columns();
        const int from = text.positionAt(first);
        const int to = last >= _emulator->columns() ? int(text.text.size()) : text.positionAt(last);
        QString part = text.text.mid(from, std::max(0, to - from));
        while (!part.isEmpty() && part.back() == QLatin1Char(' '))
            part.chop(1);
        out += part;
        if (absolute != selection->end.line && !_emulator->lineWrapped(int(line)))
            out += QLatin1Char('\n');
    }
    return out;
}

void TerminalView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !_emulator)
        return;
    _emulator->paste(text);
    scrollToBottom();
}

void TerminalView::selectAll()
{
    if (!_controller || !_emulator)
        return;
    const int rows = _emulator->rows();
    _controller->setSelection(anchorAt(0, 0), anchorAt(_emulator->columns(), rows - 1));
}

void TerminalView::setLinkHighlight(std::optional<LinkSpan> span)
{
    if (span == _link)
        return;
    _link = span;
    update();
}

// ---- mouse ----------------------------------------------------------------------------------

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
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
    if (event->button() != Qt::LeftButton)
        return;
    const bool triple = _clickCount == 2 && _sinceClick.isValid()
        && _sinceClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && distance(position, _lastClickPosition) < kDragThreshold;
    _clickCount = triple ? 3 : 1;
    _sinceClick.restart();
    _lastClickPosition = position;
    _pressed = true;
    _dragged = false;
    _pressPosition = position;
    _selecting = _selectsNatively(event->modifiers());
    if (_selecting)
        _startSelection(position, _clickCount);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    _clickCount = 2;
    _sinceClick.restart();
    _lastClickPosition = event->position();
    _pressed = true;
    _dragged = false;
    _pressPosition = event->position();
    _selecting = _selectsNatively(event->modifiers());
    if (_selecting)
        _startSelection(event->position(), 2);
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    if (!_dragged && distance(event->position(), _pressPosition) < kDragThreshold && _clickCount == 1)
        return;
    _dragged = true;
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
    if (!_dragged && _clickCount == 1) {
        if (onTapUp)
            onTapUp(cellAt(event->position()), event);
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        const QString text = selectedText();
        if (!text.isEmpty())
            clipboard->setText(text, QClipboard::Selection);
    }
}
