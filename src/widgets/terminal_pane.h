#pragma once
// One tab's terminal on screen: the terminal view plus what Kestrune adds around it — mouse
// reports to the program (tmux) for drags and pixel-exact scrolling (Shift held bypasses them for
// the view's own selection), a selection that follows such a drag, links opened with Ctrl-click (⌘-click on macOS), a context menu, Shift+Return as
// a line feed, and the text style that follows the font-size preference.

#include "terminal/view/terminal_view.h"
#include "services/tmux_session.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Settings;
class TerminalEmulator;
class TerminalViewController;
class TmuxSession;
class QWheelEvent;

class TerminalPane : public QWidget {
    Q_OBJECT
public:
    using ByteSink = std::function<void(const QByteArray &bytes)>;
    struct Cell {
        int column = 0;
        int row = 0;
        friend bool operator==(const Cell &, const Cell &) = default;
    };

    // A tab's pane: bytes go to the session.
    explicit TerminalPane(TmuxSession *session, QWidget *parent = nullptr);
    TerminalPane(TmuxSession *session, Settings &settings, QWidget *parent = nullptr);
    // Any terminal whose input goes through `sendBytes` (the login dialog's, tests').
    TerminalPane(TerminalEmulator *terminal, ByteSink sendBytes, Settings &settings, QWidget *parent = nullptr);
    ~TerminalPane() override;

    TmuxSession *session() const { return _session; }
    TerminalEmulator *terminal() const { return _terminal; }
    TerminalView *view() const { return _view; }
    TerminalViewController *controller() const { return _controller; }
    QSizeF cellSize() const { return _cellSize; }
    qreal scrollRemainder() const { return _scrollRemainder; }

    // Tried before a paste of text; true when it handled the clipboard (an image became an upload).
    std::function<QCoro::Task<bool>()> tryPasteImage;

    static constexpr qreal kPadding = 6;
    static constexpr qreal kDragThreshold = 4;
    static constexpr qreal kLineHeight = 1.2;
    static QFont textStyle(double fontSize);
    // The font families in order of preference, generic names resolved to this system's fonts.
    static QStringList resolvedFamilies();
    static QSizeF measureCell(const QFont &style, qreal textScale = 1.0);
    // The URL around text position `position` of a line's text.
    static std::optional<QString> urlIn(const QString &text, int position);
    // The cell under a point of the pane, clamped to the screen.
    Cell cellAt(QPointF localPosition) const;
    // An image on the clipboard goes to `tryPasteImage`; text goes to the terminal.
    void paste();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The URL under a cell; `line` is an emulator line (negative in the history).
    std::optional<QString> _urlAtCell(int column, int line) const;
    void _openUrl(const QString &url);
    QCoro::Task<> _paste();

    struct Link {
        QString url;
        int firstColumn = 0;
        int lastColumn = 0;
    };

    void _build();
    void _installHooks();
    void _onPointerDown(QMouseEvent *event);
    void _onPointerMove(QMouseEvent *event);
    void _onPointerUp(QMouseEvent *event);
    void _onPointerCancel();
    void _onWheel(QWheelEvent *event);
    void _scrollByPixels(QPointF position, qreal distance);
    void _reportMouse(int buttonCode, Cell cell, bool pressed);
    void _selectRange(Cell start, Cell end);
    void _resetDrag();
    void _showContextMenu(QPoint globalPosition, std::optional<QString> url);
    bool _onKey(QKeyEvent *event);
    void _updateLinkHover(QPointF position, Qt::KeyboardModifiers modifiers);
    std::optional<Link> _linkAt(int column, int line) const;
    static bool _opensLinks(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers _modifiersAfter(const QKeyEvent &event);

    QPointer<TmuxSession> _session;
    QPointer<TerminalEmulator> _terminal;
    ByteSink _sendBytes;
    Settings &_settings;
    TerminalViewController *_controller = nullptr;
    TerminalView *_view = nullptr;
    double _builtFontSize = -1;

    QSizeF _cellSize{8, 16};
    std::optional<QPointF> _dragOrigin;
    bool _dragStarted = false;
    std::optional<Cell> _lastCell;
    qreal _scrollRemainder = 0;
    QPointF _pointer;
};
