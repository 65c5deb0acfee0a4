#pragma once
// The widget that shows a TerminalEmulator and types into it. It draws the screen (and the
// history when scrolled back), turns keys and input-method commits into terminal input, keeps
// the emulator's size in step with its own, selects text with the mouse, scrolls the history
// with the wheel, and repaints only what changed, at most once per frame. Output that follows an
// idle spell (the echo of a key) is painted at once rather than on the next turn of the event loop.

#include "terminal/view/terminal_renderer.h"
#include "terminal/view/terminal_view_controller.h"
#include "terminal/view/terminal_palette.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class TerminalEmulator;

class TerminalView : public QWidget {
    Q_OBJECT
public:
    // A cell as hooks receive it: the column and the emulator line (negative in the history).
    struct Cell {
        int column = 0;
        int line = 0;
        friend bool operator==(const Cell &, const Cell &) = default;
    };
    struct LinkSpan {
        int line = 0;
        int firstColumn = 0;
        int lastColumn = 0; // excluded
        friend bool operator==(const LinkSpan &, const LinkSpan &) = default;
    };

    TerminalView(TerminalEmulator *emulator, TerminalViewController *controller, QWidget *parent = nullptr);
    ~TerminalView() override;

    TerminalEmulator *emulator() const { return _emulator; }
    TerminalViewController *controller() const { return _controller; }

    void setTextStyle(const QFont &font, QSizeF cellSize);
    void setPadding(qreal padding);
    void setTerminalPalette(const TerminalPalette &palette);
    // Whether the view takes the keyboard focus the first time it is shown.
    void setAutofocus(bool autofocus) { _autofocus = autofocus; }

    QSizeF cellSize() const { return _renderer.cellSize(); }
    qreal padding() const { return _renderer.padding(); }
    const TerminalPalette &terminalPalette() const { return _renderer.palette(); }
    const QFont &terminalFont() const { return _renderer.font(); }

    // Hooks. A key hook that returns true has handled the key and the view does nothing more.
    std::function<bool(QKeyEvent *event)> keyHook;
    std::function<void(Cell cell, QMouseEvent *event)> onTapUp;
    std::function<void(Cell cell, QPoint globalPosition)> onSecondaryTapDown;

    // The viewport cell (column, row) under a local position, clamped to the grid.
    QPoint viewportCellAt(QPointF position) const;
    Cell cellAt(QPointF position) const;
    int lineOfRow(int row) const { return row - _scrollOffset; }

    // Lines scrolled back from the bottom (0: the live screen).
    int scrollOffset() const { return _scrollOffset; }
    void scrollLines(int lines); // positive: toward older lines
    void scrollToBottom();

    // Anchors in the selection's coordinates for an emulator line.
    TerminalAnchor anchorAt(int column, int line);
    // The anchor of a viewport cell (as the pointer sees it).
    TerminalAnchor anchorAtRow(int column, int row);
    // The emulator line of an anchor, given the history seen so far.
    qint64 lineOfAnchor(const TerminalAnchor &anchor) const { return anchor.line - _historyBase; }
    QString selectedText();
    // The press under way selects text in the view itself (a double or triple click, or any press
    // while the program does not take the mouse): it is not the program's.
    bool selectsWithThisPress() const { return _pressed && _selecting; }

    void setLinkHighlight(std::optional<LinkSpan> span);
    std::optional<LinkSpan> linkHighlight() const { return _link; }

    // Forces pending damage to be painted now (tests and benchmarks); from then on every paint is
    // whole, even when it has many characters to shape for the first time.
    void flushDamage();
    // The monotonic clock, in milliseconds, that spaces frames and times paints (tests give their
    // own; by default a steady clock).
    void setFrameClock(std::function<qint64()> nowMs);

public slots:
    // The edit requests the menu bar routes to the focused element.
    void copy();
    void paste();
    void selectAll();
    // The desktop's primary selection (what was last selected anywhere), as a middle click does.
    void pasteSelection();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class SelectUnit { Character, Word, Line };

    qint64 _now() const;
    qint64 _msUntilNextFrame() const;
    void _onOutput();
    void _scheduleFrame();
    void _settleBackingStore(const QRegion &painted);
    void _onFrameDue();
    // What a frame repaints of a changed row: the whole row, or only the cells that changed (when
    // the frame is painted at once, so that nothing changes between the two).
    enum class FrameRegion { WholeRows, ChangedCells };
    QRegion _takeFrame(FrameRegion extent = FrameRegion::WholeRows);
    QRect _changedCellsRect(int row);
    // Cells [first, last) of a viewport row, as tall as the row's repaint.
    QRect _cellsRect(int row, int first, int last) const;
    QRegion _cursorToRepaint(FrameRegion extent);
    void _pullDamage();
    void _updateGrid();
    void _invalidateAll();
    QRegion _invalidateAllRows(); // the region to repaint
    QRectF _rowRect(int row) const;
    std::pair<int, int> _selectedColumns(int line) const;
    void _startSelection(QPointF position, int clickCount);
    void _extendSelection(QPointF position);
    std::pair<TerminalAnchor, TerminalAnchor> _unitAround(Cell cell, SelectUnit unit);
    // The selected part of a line (absolute), as it reads now; none once it left the history.
    std::optional<QString> _selectedPartOf(qint64 absolute, const TerminalSelection &selection) const;
    // A selection stays on its text while output scrolls it, and goes once that text changes.
    void _rememberSelectedText();
    void _dropSelectionIfTextChanged();
    void _scrollHistoryByPixels(qreal pixels);
    bool _mouseReporting() const;
    // Mouse gestures select text here, rather than go to the program as reports.
    bool _selectsNatively(Qt::KeyboardModifiers modifiers) const;
    bool _scrollKey(QKeyEvent *event);
    void _paintRows(QPaintEvent *event);

    QPointer<TerminalEmulator> _emulator;
    QPointer<TerminalViewController> _controller;
    TerminalRenderer _renderer;
    bool _autofocus = false;
    bool _shownOnce = false;

    // Damage and frames.
    QTimer _frameTimer;
    QElapsedTimer _steadyClock;
    std::function<qint64()> _frameClock;
    std::optional<qint64> _lastFrameAt; // none yet: the first output is painted at once
    qint64 _lastPaintMs = 0;
    bool _paintsWhole = false;
    bool _floodFrames = false; // the last frame came from a flood that changed the whole screen
    std::vector<bool> _dirtyRows;
    bool _dirtyAll = true;
    qint64 _historyBase = 0; // lines that ever scrolled into the history
    QPoint _paintedCursor{-1, -1};
    bool _paintedCursorVisible = false;

    int _scrollOffset = 0;
    qreal _wheelRemainder = 0;

    // Mouse selection.
    bool _pressed = false;
    bool _dragged = false;
    bool _selecting = false;
    QPointF _pressPosition;
    SelectUnit _selectUnit = SelectUnit::Character;
    std::pair<TerminalAnchor, TerminalAnchor> _selectPivot;
    // The selected lines that were on the screen when the selection was made, with their text
    // then (lines already in the history no longer change).
    struct SelectedLine {
        qint64 line;
        QString text;
    };
    std::vector<SelectedLine> _selectedLines;
    int _clickCount = 0;
    QElapsedTimer _sinceClick;
    QPointF _lastClickPosition;

    std::optional<LinkSpan> _link;
    QString _preedit;
};
