#include "terminal/view/terminal_view.h"

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_key_input.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace {
// One frame at 60 Hz: output arriving faster than this is drawn once per frame.
constexpr int kFrameMs = 16;
// A flood of output that makes every frame a costly repaint (a large window, a slow machine)
// would spend a third of the thread painting: frames are spaced so that painting takes at most a
// quarter of the time, but never further apart than 30 Hz.
constexpr int kPaintShareDivisor = 4;
constexpr int kSlowestFrameMs = 33;
} // namespace

TerminalView::TerminalView(TerminalEmulator *emulator, TerminalViewController *controller, QWidget *parent)
    : QWidget(parent), _emulator(emulator), _controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    _frameTimer.setSingleShot(true);
    _frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&_frameTimer, &QTimer::timeout, this, &TerminalView::_onFrameDue);
    _steadyClock.start();
    if (_emulator) {
        // Before the paint: a selection whose text changed is not drawn over the new text.
        connect(_emulator, &TerminalEmulator::damaged, this, &TerminalView::_dropSelectionIfTextChanged);
        connect(_emulator, &TerminalEmulator::damaged, this, &TerminalView::_onOutput);
        connect(_emulator, &TerminalEmulator::sizeChanged, this, [this] {
            _dirtyAll = true;
            _scheduleFrame();
        });
        _renderer.setRowCount(_emulator->rows());
    }
    if (_controller) {
        connect(_controller, &TerminalViewController::selectionChanged, this, &TerminalView::_rememberSelectedText);
        connect(_controller, &TerminalViewController::selectionChanged, this, qOverload<>(&QWidget::update));
    }
}

TerminalView::~TerminalView() = default;

void TerminalView::setTextStyle(const QFont &font, QSizeF cellSize)
{
    _renderer.setFont(font, cellSize);
    _updateGrid();
}

void TerminalView::setPadding(qreal padding)
{
    _renderer.setPadding(padding);
    _updateGrid();
}

void TerminalView::setTerminalPalette(const TerminalPalette &palette)
{
    _renderer.setPalette(palette);
    update();
}

// ---- geometry -------------------------------------------------------------------------------

QPoint TerminalView::viewportCellAt(QPointF position) const
{
    const QSizeF cell = _renderer.cellSize();
    const int columns = _emulator ? _emulator->columns() : 1;
    const int rows = _emulator ? _emulator->rows() : 1;
    // Truncation toward zero puts the padding on the first column and row.
    const int column = int((position.x() - padding()) / cell.width());
    const int row = int((position.y() - padding()) / cell.height());
    return {std::clamp(column, 0, columns - 1), std::clamp(row, 0, rows - 1)};
}

TerminalView::Cell TerminalView::cellAt(QPointF position) const
{
    const QPoint cell = viewportCellAt(position);
    return {cell.x(), lineOfRow(cell.y())};
}

QRectF TerminalView::_rowRect(int row) const
{
    const qreal top = _renderer.rowTop(row);
    return QRectF(0, std::floor(top) - 1, width(), std::ceil(_renderer.cellSize().height()) + 3);
}

void TerminalView::_updateGrid()
{
    const QSizeF cell = _renderer.cellSize();
    const int columns = std::max(1, int((width() - 2 * padding()) / cell.width()));
    const int rows = std::max(1, int((height() - 2 * padding()) / cell.height()));
    if (_emulator && (columns != _emulator->columns() || rows != _emulator->rows()))
        _emulator->resize(columns, rows);
    _renderer.setRowCount(_emulator ? _emulator->rows() : rows);
    _scrollOffset = _emulator ? std::min(_scrollOffset, _emulator->scrollbackCount()) : 0;
    _invalidateAll();
}

void TerminalView::resizeEvent(QResizeEvent *)
{
    _updateGrid();
}

// ---- damage and frames ----------------------------------------------------------------------

qint64 TerminalView::_now() const
{
    return _frameClock ? _frameClock() : _steadyClock.elapsed();
}

void TerminalView::setFrameClock(std::function<qint64()> nowMs)
{
    _frameClock = std::move(nowMs);
    _lastFrameAt.reset();
}

qint64 TerminalView::_msUntilNextFrame() const
{
    if (!_lastFrameAt)
        return 0;
    // A flood that changes the whole screen at every frame is painted at the slowest pace: every
    // frame costs the whole screen, and nobody reads text scrolling past that fast.
    const qint64 spacing = _floodFrames
        ? kSlowestFrameMs
        : std::clamp<qint64>(kPaintShareDivisor * _lastPaintMs, kFrameMs, kSlowestFrameMs);
    return std::max<qint64>(0, *_lastFrameAt + spacing - _now());
}

void TerminalView::_onOutput()
{
    // Output after an idle spell is most often the echo of a key: painting it now, rather than
    // through a timer and then Qt's update request, saves two turns of the event loop. Output
    // that keeps coming waits for the next frame, so a flood is still painted once per frame.
    if (!_frameTimer.isActive() && _msUntilNextFrame() == 0) {
        _floodFrames = false;
        const QRegion region = _takeFrame(FrameRegion::ChangedCells);
        repaint(region);
        _settleBackingStore(region);
        return;
    }
    _scheduleFrame();
}

void TerminalView::_settleBackingStore(const QRegion &painted)
{
    // Qt's X11 backing store, before it draws over pixels it has handed to the server, waits for
    // the server to have taken them (a round trip). Having just sent the echo, the view takes that
    // wait now, while the pixels travel, rather than at the start of the next echo's paint: an
    // empty paint of the same region costs the wait and sends nothing.
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    QBackingStore *store = backingStore();
    // Nothing was painted when the view is hidden (a window not shown has no backing store to
    // paint on: beginPaint there crashes).
    if (!x11 || !store || painted.isEmpty() || !isVisible() || window()->testAttribute(Qt::WA_TranslucentBackground))
        return;
    store->beginPaint(painted.translated(mapTo(window(), QPoint(0, 0))));
    store->endPaint();
}

void TerminalView::_scheduleFrame()
{
    if (!_frameTimer.isActive())
        _frameTimer.start(int(_msUntilNextFrame()));
}

void TerminalView::_onFrameDue()
{
    if (const qint64 wait = _msUntilNextFrame(); wait > 0) {
        _frameTimer.start(int(wait));
        return;
    }
    // Output kept coming since the last frame; whether it changed the screen (most of its rows:
    // a region that scrolls, as tmux's pane, leaves its status line alone).
    _pullDamage();
    _floodFrames = _dirtyAll || 2 * std::count(_dirtyRows.begin(), _dirtyRows.end(), true) >= qsizetype(_dirtyRows.size());
    update(_takeFrame());
}

void TerminalView::_pullDamage()
{
    if (!_emulator)
        return;
    TerminalEmulator::Damage damage = _emulator->takeDamage();
    const int rows = _emulator->rows();
    if (damage.scrolledIntoHistory > 0) {
        _historyBase += damage.scrolledIntoHistory;
        // Someone reading the history keeps their place while output goes on.
        if (_scrollOffset > 0)
            _scrollOffset = std::min(_scrollOffset + damage.scrolledIntoHistory, _emulator->scrollbackCount());
    }
    if (damage.all || damage.scrolledIntoHistory > 0 || int(_dirtyRows.size()) != rows) {
        _dirtyAll = true;
        _dirtyRows.assign(size_t(rows), false);
        return;
    }
    for (int row = 0; row < int(damage.rows.size()) && row < rows; ++row)
        if (damage.rows[size_t(row)] && row + _scrollOffset < rows)
            _dirtyRows[size_t(row + _scrollOffset)] = true;
}

QRegion TerminalView::_takeFrame(FrameRegion extent)
{
    _lastFrameAt = _now();
    _pullDamage();
    if (!isVisible())
        return {};
    if (_dirtyAll)
        return _invalidateAllRows() + _cursorToRepaint(FrameRegion::WholeRows);
    QRegion region;
    for (int row = 0; row < int(_dirtyRows.size()); ++row) {
        if (!_dirtyRows[size_t(row)])
            continue;
        region += extent == FrameRegion::ChangedCells ? _changedCellsRect(row) : _rowRect(row).toAlignedRect();
        _renderer.invalidateRow(row);
        _dirtyRows[size_t(row)] = false;
    }
    return region + _cursorToRepaint(extent);
}

QRect TerminalView::_changedCellsRect(int row)
{
    const int line = lineOfRow(row);
    const auto [selectedFirst, selectedLast] = _selectedColumns(line);
    const std::optional<std::pair<int, int>> changed
        = _renderer.changedColumns(*_emulator, row, line, selectedFirst, selectedLast);
    if (!changed)
        return _rowRect(row).toAlignedRect();
    if (changed->first >= changed->second)
        return {};
    return _cellsRect(row, changed->first - TerminalRenderer::kOverhangCells,
                      changed->second + TerminalRenderer::kOverhangCells);
}

QRect TerminalView::_cellsRect(int row, int first, int last) const
{
    // As tall as the row's rectangle; the padding goes with the first and last cells.
    const QRectF whole = _rowRect(row);
    const int columns = _emulator ? _emulator->columns() : 1;
    const qreal left = first <= 0 ? 0 : _renderer.cellRect(first, row).left() - 1;
    const qreal right = last >= columns ? width() : _renderer.cellRect(last, row).left() + 1;
    return QRectF(left, whole.top(), right - left, whole.height()).toAlignedRect();
}

QRegion TerminalView::_invalidateAllRows()
{
    _dirtyAll = false;
    std::fill(_dirtyRows.begin(), _dirtyRows.end(), false);
    _renderer.invalidateAll();
    return rect();
}

void TerminalView::_invalidateAll()
{
    update(_invalidateAllRows());
}

QRegion TerminalView::_cursorToRepaint(FrameRegion extent)
{
    if (!_emulator)
        return {};
    const QPoint cursor = _emulator->cursor();
    const bool visible = _emulator->cursorVisible();
    if (cursor == _paintedCursor && visible == _paintedCursorVisible)
        return {};
    // Text being composed is drawn from the cursor over as many cells as it takes.
    const bool cells = extent == FrameRegion::ChangedCells && _preedit.isEmpty();
    const auto cursorRect = [&](QPoint at) {
        const int row = at.y() + _scrollOffset;
        return cells ? _cellsRect(row, at.x() - 1, at.x() + 3) : _rowRect(row).toAlignedRect();
    };
    QRegion region;
    if (_paintedCursorVisible)
        region += cursorRect(_paintedCursor);
    if (visible)
        region += cursorRect(cursor);
    _paintedCursor = cursor;
    _paintedCursorVisible = visible;
    return region;
}

void TerminalView::flushDamage()
{
    // What is painted now is painted whole, new characters included, however long they take.
    _paintsWhole = true;
    _frameTimer.stop();
    update(_takeFrame());
}

// ---- painting -------------------------------------------------------------------------------

std::pair<int, int> TerminalView::_selectedColumns(int line) const
{
    if (!_controller || !_emulator)
        return {0, 0};
    const auto selection = _controller->selection();
    if (!selection)
        return {0, 0};
    const qint64 absolute = line + _historyBase;
    if (absolute < selection->begin.line || absolute > selection->end.line)
        return {0, 0};
    const int first = absolute == selection->begin.line ? selection->begin.column : 0;
    const int last = absolute == selection->end.line ? selection->end.column : _emulator->columns();
    return {first, last};
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    const qint64 start = _now();
    _renderer.beginPaint(_paintsWhole);
    _paintRows(event);
    _lastPaintMs = _now() - start;
    // Rows whose new characters did not all fit in this paint come again at the next frame.
    const std::vector<int> unfinished = _renderer.takeUnfinishedRows();
    for (const int row : unfinished)
        if (row >= 0 && row < int(_dirtyRows.size()))
            _dirtyRows[size_t(row)] = true;
    if (!unfinished.empty())
        _scheduleFrame();
}

void TerminalView::_paintRows(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), _renderer.palette().background);
    if (!_emulator)
        return;
    const int rows = _emulator->rows();
    const QSizeF cell = _renderer.cellSize();
    const int firstRow = std::max(0, int((event->rect().top() - padding()) / cell.height()) - 1);
    const int lastRow = std::min(rows - 1, int((event->rect().bottom() - padding()) / cell.height()) + 1);
    const int oldest = -_emulator->scrollbackCount();
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = lineOfRow(row);
        if (line < oldest)
            continue;
        const auto [first, last] = _selectedColumns(line);
        _renderer.paintRow(painter, *_emulator, row, line, first, last);
        if (_link && _link->line == line)
            _renderer.paintUnderline(painter, row, _link->firstColumn, _link->lastColumn, _renderer.palette().foreground);
    }
    const QPoint cursor = _emulator->cursor();
    _paintedCursor = cursor;
    _paintedCursorVisible = _emulator->cursorVisible();
    const int cursorRow = cursor.y() + _scrollOffset;
    if (_paintedCursorVisible && cursorRow < rows && cursorRow >= firstRow && cursorRow <= lastRow) {
        if (_preedit.isEmpty())
            _renderer.paintCursor(painter, *_emulator, cursorRow, cursor.y(), cursor.x(), hasFocus());
        else
            _renderer.paintPreedit(painter, cursorRow, cursor.x(), _preedit);
    }
}

// ---- history --------------------------------------------------------------------------------

void TerminalView::scrollLines(int lines)
{
    if (!_emulator)
        return;
    const int next = std::clamp(_scrollOffset + lines, 0, _emulator->scrollbackCount());
    if (next == _scrollOffset)
        return;
    _scrollOffset = next;
    _invalidateAll();
}

void TerminalView::scrollToBottom()
{
    scrollLines(-_scrollOffset);
}

bool TerminalView::_mouseReporting() const
{
    return _emulator && _emulator->mouseReportingEnabled();
}

void TerminalView::_scrollHistoryByPixels(qreal pixels)
{
    const qreal height = _renderer.cellSize().height();
    _wheelRemainder += pixels;
    const int lines = int(_wheelRemainder / height);
    if (lines == 0)
        return;
    _wheelRemainder -= lines * height;
    if (_emulator->altScreenActive()) {
        // Full-screen programs without mouse support have no history here: they scroll with
        // the arrow keys, as other terminals arrange.
        for (int i = 0; i < std::abs(lines); ++i)
            _emulator->sendKey(lines > 0 ? TerminalKey::Down : TerminalKey::Up, {});
        return;
    }
    scrollLines(-lines);
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!_emulator || _mouseReporting())
        return; // the pane turns the wheel into reports for the program
    if (event->phase() == Qt::ScrollBegin)
        _wheelRemainder = 0;
    const qreal pixels = event->pixelDelta().isNull()
        ? -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * _renderer.cellSize().height()
        : -event->pixelDelta().y();
    _scrollHistoryByPixels(pixels);
}

// ---- keyboard and focus ---------------------------------------------------------------------

bool TerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && terminalClaimsKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool TerminalView::_scrollKey(QKeyEvent *event)
{
    // Shift with the page keys reads the history, as in other terminals; full-screen programs
    // (which have no history here) still receive them.
    if (!_emulator || _emulator->altScreenActive() || event->modifiers() != Qt::ShiftModifier)
        return false;
    const int page = std::max(1, _emulator->rows() - 1);
    switch (event->key()) {
    case Qt::Key_PageUp: scrollLines(page); break;
    case Qt::Key_PageDown: scrollLines(-page); break;
    default: return false;
    }
    event->accept();
    return true;
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the program in the terminal
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (keyHook && keyHook(event)) {
        event->accept();
        return;
    }
    if (_scrollKey(event))
        return;
    if (_emulator && sendKeyToTerminal(*_emulator, *event)) {
        event->accept();
        scrollToBottom();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (_emulator && !event->commitString().isEmpty()) {
        _emulator->sendText(event->commitString());
        scrollToBottom();
    }
    _preedit = event->preeditString();
    event->accept();
    update();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImFont:
        return _renderer.font();
    case Qt::ImCursorRectangle: {
        if (!_emulator)
            return QRect();
        const QPoint cursor = _emulator->cursor();
        return _renderer.cellRect(cursor.x(), cursor.y() + _scrollOffset).toAlignedRect();
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhMultiLine);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    if (_emulator)
        _emulator->sendFocus(true);
    update();
    QWidget::focusInEvent(event);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    if (_emulator)
        _emulator->sendFocus(false);
    update();
    QWidget::focusOutEvent(event);
}

void TerminalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _pullDamage();
    _invalidateAll();
    if (!_shownOnce && _autofocus)
        setFocus(Qt::OtherFocusReason);
    _shownOnce = true;
}

void TerminalView::hideEvent(QHideEvent *event)
{
    // The rows' images are drawn again when the view is next shown: a hidden tab holds none.
    _renderer.releaseImages();
    QWidget::hideEvent(event);
}
