/*
 * Shows one terminal view and adds behaviour around it, observing the view's events through an
 * event filter and callback hooks without consuming them. With mouse reporting on, pointer drags
 * and wheel steps become mouse reports sent through the byte sink, and a finished drag also
 * becomes a view selection. Links are found per line by a URL pattern, highlighted while the link
 * modifier is held, and opened by the desktop. Keys add Shift+Return as a line feed and, outside
 * macOS, Ctrl+Shift copy and paste. The text style is rebuilt whenever the font-size setting
 * changes.
 */
#include "widgets/terminal_pane.h"

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_line_text.h"
#include "terminal/view/terminal_view_controller.h"
#include "services/settings.h"
#include "services/tmux_session.h"
#include "util/detached_task.h"
#include "terminal/view/terminal_palette.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyleHints>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {
// Families are tried in this order. resolvedFamilies replaces the two generic names with real
// system families and drops repeats, so the second "monospace" entry adds nothing.
const QStringList kFontFamilies{
    QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Monaco"), QStringLiteral("Consolas"),
    QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"), QStringLiteral("Noto Sans Mono CJK SC"),
    QStringLiteral("Noto Sans Mono CJK TC"), QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("Noto Sans Mono CJK JP"),
    QStringLiteral("Noto Sans Mono CJK HK"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans Symbols"),
    QStringLiteral("monospace"), QStringLiteral("sans-serif")};

// Font sizes are given in logical pixels, as on macOS where a point is a logical pixel; other
// systems' points are 4/3 of a pixel at their reference resolution, which the text scaling of
// the screen then multiplies as it does for every other text.
#ifdef Q_OS_MACOS
constexpr qreal kReferenceDpi = 72;
#else
// Example: a font size of 13 becomes 13 × 72 / 96 = 9.75 points here, and 13 points on macOS.
constexpr qreal kReferenceDpi = 96;
#endif

constexpr int kButtonPrimary = 0;
constexpr int kButtonMotion = 32;
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

// Returns a distance in pixels, where negative means up. Example: one notch up gives an angle
// delta of 120; with 3 scroll lines and 15.6-pixel cells that is −1 × 3 × 15.6 = −46.8.
qreal wheelDistance(const QWheelEvent &event, qreal cellHeight)
{
    // A pixel delta, when the event carries one, is used as is, negated like the angle case.
    if (!event.pixelDelta().isNull())
        return -event.pixelDelta().y();
    // A notch is 120 units and scrolls the system's number of lines.
    return -event.angleDelta().y() / 120.0 * QGuiApplication::styleHints()->wheelScrollLines() * cellHeight;
}
} // namespace

// Delegates with the application's shared settings.
TerminalPane::TerminalPane(TmuxSession *session, QWidget *parent)
    : TerminalPane(session, Settings::instance(), parent)
{
}

TerminalPane::TerminalPane(TmuxSession *session, Settings &settings, QWidget *parent)
    : TerminalPane(session ? session->terminal() : nullptr,
                   [s = QPointer<TmuxSession>(session)](const QByteArray &bytes) {
                       if (s)
                           s->sendBytes(bytes);
                   },
                   settings, parent)
{
    // A delegating constructor cannot also initialise members, so the session is stored here.
    _session = session;
}

TerminalPane::TerminalPane(TerminalEmulator *terminal, ByteSink sendBytes, Settings &settings, QWidget *parent)
    : QWidget(parent), _terminal(terminal), _sendBytes(std::move(sendBytes)), _settings(settings)
{
    _controller = new TerminalViewController(this);
    _view = new TerminalView(terminal, _controller, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    setFocusProxy(_view);
    // The filter only observes: eventFilter always returns false, so the view's own handling still
    // runs.
    _view->installEventFilter(this);
    _installHooks();
    // The first build always runs because _builtFontSize starts at −1.
    _build();
    // Any settings change calls _build, which returns early unless the font size itself changed.
    connect(&_settings, &Settings::changed, this, &TerminalPane::_build);
}

TerminalPane::~TerminalPane() = default;

// ---- text style -----------------------------------------------------------------------------

QStringList TerminalPane::resolvedFamilies()
{
    // Generic names are aliases that the font database does not list: a family list tried in
    // order would skip them and settle on the first real family further down (a CJK face with
    // narrower cells). They stand for the system's fixed and general fonts.
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    const QString general = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    QStringList families;
    for (const QString &family : kFontFamilies) {
        const QString resolved = family == QLatin1String("monospace") ? fixed
            : family == QLatin1String("sans-serif")                    ? general
                                                                       : family;
        // Dedupes after resolution. For example, on macOS, if the fixed font resolves to Menlo,
        // the later literal Menlo entry is skipped.
        if (!families.contains(resolved))
            families << resolved;
    }
    return families;
}

QFont TerminalPane::textStyle(double fontSize)
{
    QFont font;
    font.setFamilies(resolvedFamilies());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(fontSize * 72.0 / kReferenceDpi);
    return font;
}

QSizeF TerminalPane::measureCell(const QFont &style, qreal textScale)
{
    QFont font = style;
    // textScale multiplies the point size before measuring, so a cell can be measured for a scaled
    // screen.
    font.setPointSizeF(style.pointSizeF() * textScale);
    const QFontMetricsF metrics(font);
    // The cell width is the average advance of ten 'm' glyphs, which keeps fractional widths.
    const qreal width = metrics.horizontalAdvance(QStringLiteral("mmmmmmmmmm")) / 10;
    // The laid-out height of a line is the line-height factor times the font's size in pixels.
    const qreal height = QRawFont::fromFont(font).pixelSize() * kLineHeight;
    return {width, height};
}

void TerminalPane::_build()
{
    const double fontSize = _settings.fontSize();
    // Rebuilding is skipped while the size is unchanged, so other settings changes leave the view
    // untouched.
    if (fontSize == _builtFontSize)
        return;
    _builtFontSize = fontSize;
    const QFont style = textStyle(fontSize);
    _cellSize = measureCell(style);
    _view->setTerminalPalette(TerminalPalette::standard());
    _view->setPadding(kPadding);
    _view->setTextStyle(style, _cellSize);
    _view->setAutofocus(true);
}

void TerminalPane::_installHooks()
{
    // Returning true tells the view the key was consumed; false lets it handle the key itself.
    _view->keyHook = [this](QKeyEvent *event) { return _onKey(event); };
    _view->onTapUp = [this](TerminalView::Cell cell, QMouseEvent *event) {
        // A plain click does nothing here; only a click with the link modifier opens a URL.
        if (!_opensLinks(event->modifiers()))
            return;
        if (const auto url = _urlAtCell(cell.column, cell.line))
            _openUrl(*url);
    };
    _view->onSecondaryTapDown = [this](TerminalView::Cell cell, QPoint globalPosition) {
        // The menu always offers paste, and adds "open link" when the clicked cell lies on a URL.
        _showContextMenu(globalPosition, _urlAtCell(cell.column, cell.line));
    };
}

bool TerminalPane::_opensLinks(Qt::KeyboardModifiers modifiers)
{
#ifdef Q_OS_MACOS
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier); // ⌘ or Control
#else
    return modifiers & Qt::ControlModifier;
#endif
}

Qt::KeyboardModifiers TerminalPane::_modifiersAfter(const QKeyEvent &event)
{
    // A modifier key's own event reports the modifiers as they were before it.
    Qt::KeyboardModifiers modifiers = event.modifiers();
    // Example: pressing Control with nothing held reports no modifiers; Control is added, giving
    // Control. On release, Control is reported and then removed.
    const Qt::KeyboardModifier own = event.key() == Qt::Key_Control ? Qt::ControlModifier
        : event.key() == Qt::Key_Meta                               ? Qt::MetaModifier
                                                                    : Qt::NoModifier;
    if (event.type() == QEvent::KeyRelease)
        modifiers &= ~own;
    else
        modifiers |= own;
    return modifiers;
}

bool TerminalPane::_onKey(QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier and is left to the view.
    const bool mainReturn = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    // Shift+Return sends a bare line feed and consumes the key, so the view never sees this
    // combination.
    if (mainReturn && (event->modifiers() & Qt::ShiftModifier)) {
        _sendBytes(QByteArray(1, '\n'));
        return true;
    }
#ifndef Q_OS_MACOS
    // Ctrl+C and Ctrl+V belong to the program in the terminal; with Shift they copy and paste,
    // as in the desktop's own terminals.
    if (event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The comparison requires exactly Ctrl+Shift, so Ctrl+Alt+Shift+C falls through to the
        // view.
        if (event->key() == Qt::Key_C) {
            _view->copy();
            return true;
        }
        if (event->key() == Qt::Key_V) {
            paste();
            return true;
        }
    }
#endif
    return false;
}

// ---- pointer --------------------------------------------------------------------------------

bool TerminalPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _view)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        _onPointerDown(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        _onPointerMove(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        _onPointerUp(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::UngrabMouse:
    // Losing the mouse grab or hiding the view ends any drag, so no release report follows.
    case QEvent::Hide:
        _onPointerCancel();
        break;
    case QEvent::Wheel:
        _onWheel(static_cast<QWheelEvent *>(event));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // A key press or release can change whether links open, so the highlight is recomputed at
        // the last known pointer position.
        _updateLinkHover(_pointer, _modifiersAfter(*static_cast<QKeyEvent *>(event)));
        break;
    case QEvent::Leave:
        _view->setLinkHighlight(std::nullopt);
        break;
    default:
        break;
    }
    return false; // observed, never consumed: the view keeps its own behaviour
}

TerminalPane::Cell TerminalPane::cellAt(QPointF position) const
{
    // With no emulator, the screen counts as one cell, so every point clamps to (0, 0).
    const int columns = _terminal ? _terminal->columns() : 1;
    const int rows = _terminal ? _terminal->rows() : 1;
    // Example: x = 6 + 2.5 × 8 = 26 with 8-pixel cells gives column 2; points inside the padding
    // truncate to 0.
    const int column = int((position.x() - kPadding) / _cellSize.width());
    const int row = int((position.y() - kPadding) / _cellSize.height());
    return {std::clamp(column, 0, columns - 1), std::clamp(row, 0, rows - 1)};
}

void TerminalPane::_onPointerDown(QMouseEvent *event)
{
    // With Shift held the view selects natively and the program hears nothing.
    const bool reported = _terminal && _terminal->mouseReportingEnabled() && !(event->modifiers() & Qt::ShiftModifier);
    // Only a press with the left button alone can start a reported drag; any other press clears a
    // pending one.
    if (event->buttons() == Qt::LeftButton && reported) {
        _dragOrigin = event->position();
        _dragStarted = false;
    } else {
        _dragOrigin.reset();
    }
}

void TerminalPane::_onPointerMove(QMouseEvent *event)
{
    _pointer = event->position();
    _updateLinkHover(_pointer, event->modifiers());
    if (!_dragOrigin)
        return;
    // A double or triple click held and dragged selects words or lines here, not in the program.
    if (_view->selectsWithThisPress()) {
        _resetDrag();
        return;
    }
    if (!_dragStarted) {
        const QPointF delta = event->position() - *_dragOrigin;
        // Movement under 4 pixels is treated as a click, so nothing is reported to the program.
        if (std::hypot(delta.x(), delta.y()) < kDragThreshold)
            return;
        _dragStarted = true;
        // The press is reported only once the threshold is crossed, and it uses the origin cell,
        // not the current one.
        _lastCell = cellAt(*_dragOrigin);
        _reportMouse(kButtonPrimary, *_lastCell, true);
    }
    const Cell cell = cellAt(event->position());
    // Motion is reported only when the pointer enters a new cell.
    if (cell == _lastCell)
        return;
    _lastCell = cell;
    _reportMouse(kButtonMotion, cell, true);
}

void TerminalPane::_onPointerUp(QMouseEvent *event)
{
    // The release is reported at the release cell, then the same span is selected in the view so
    // the drag also leaves a visible selection.
    if (_dragStarted && _dragOrigin) {
        const Cell cell = cellAt(event->position());
        _reportMouse(kButtonPrimary, cell, false);
        _selectRange(cellAt(*_dragOrigin), cell);
    }
    _resetDrag();
}

void TerminalPane::_onPointerCancel()
{
    _resetDrag();
}

void TerminalPane::_resetDrag()
{
    _dragOrigin.reset();
    _lastCell.reset();
    _dragStarted = false;
}

void TerminalPane::_reportMouse(int buttonCode, Cell cell, bool pressed)
{
    // Example: a press of button code 0 at cell (0, 0) sends ESC [ < 0 ; 1 ; 1 M. Columns and rows
    // are 1-based, and a release ends in 'm'.
    const QString report = QStringLiteral("\x1b[<%1;%2;%3%4")
                               .arg(buttonCode)
                               .arg(cell.column + 1)
                               .arg(cell.row + 1)
                               .arg(pressed ? QLatin1Char('M') : QLatin1Char('m'));
    _sendBytes(report.toUtf8());
}

void TerminalPane::_selectRange(Cell start, Cell end)
{
    // The end cell is included when the drag went right of (or stayed on) the start column.
    const int endColumn = end.column >= start.column ? end.column + 1 : end.column;
    const TerminalAnchor from = _view->anchorAtRow(start.column, start.row);
    const TerminalAnchor to = _view->anchorAtRow(endColumn, end.row);
    _controller->setSelection(from, to);
}

void TerminalPane::_onWheel(QWheelEvent *event)
{
    if (event->phase() == Qt::ScrollBegin)
        _scrollRemainder = 0; // a new trackpad gesture
    _scrollByPixels(event->position(), wheelDistance(*event, _cellSize.height()));
}

void TerminalPane::_scrollByPixels(QPointF position, qreal distance)
{
    // Without mouse reporting, the wheel is left to the view, and the remainder is kept as it was.
    if (!_terminal || !_terminal->mouseReportingEnabled() || distance == 0)
        return;
    _scrollRemainder += distance;
    // Truncation toward zero handles both directions. Example with 15.6-pixel cells: 10 leaves no
    // step; another 10 makes 20, gives one step and leaves 4.4. Likewise, −20 gives −1 and leaves
    // −4.4.
    const int n = int(_scrollRemainder / _cellSize.height());
    if (n == 0)
        return;
    _scrollRemainder -= n * _cellSize.height();
    const Cell cell = cellAt(position);
    const int code = n > 0 ? kWheelDown : kWheelUp;
    // One wheel report is sent per whole line, all at the pointer's cell.
    for (int i = 0; i < std::abs(n); ++i)
        _reportMouse(code, cell, true);
}

// ---- links ----------------------------------------------------------------------------------

namespace {
struct UrlMatch {
    int start;
    QString url;
};

std::optional<UrlMatch> urlMatchIn(const QString &text, int position)
{
    // Matches http or https up to whitespace or U+FEFF.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s\\x{FEFF}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // Strips closing brackets and sentence punctuation that usually follow a URL in prose.
    static const QRegularExpression trailing(QStringLiteral("[).,;:\\]]+$"));
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The position is tested against the raw match, so a position on the stripped punctuation
        // still finds the URL.
        if (match.capturedStart() <= position && position < match.capturedEnd()) {
            QString url = match.captured();
            url.remove(trailing);
            return UrlMatch{int(match.capturedStart()), url};
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> TerminalPane::urlIn(const QString &text, int position)
{
    if (const auto match = urlMatchIn(text, position))
        return match->url;
    return std::nullopt;
}

std::optional<TerminalPane::Link> TerminalPane::_linkAt(int column, int line) const
{
    // Valid lines run from −scrollbackCount (oldest history) to rows − 1.
    if (!_terminal || line < -_terminal->scrollbackCount() || line >= _terminal->rows())
        return std::nullopt;
    // Text positions and columns part ways after a wide character: go through the line's map.
    const TerminalLineText text = terminalLineText(*_terminal, line);
    const auto match = urlMatchIn(text.text, text.positionAt(column));
    if (!match)
        return std::nullopt;
    // The last column comes from the stripped URL's length, so trailing punctuation is never
    // highlighted.
    return Link{match->url, text.columnAt(match->start), text.columnAt(match->start + int(match->url.size()))};
}

std::optional<QString> TerminalPane::_urlAtCell(int column, int line) const
{
    if (const auto link = _linkAt(column, line))
        return link->url;
    return std::nullopt;
}

void TerminalPane::_openUrl(const QString &url)
{
    // The desktop's handler, never a shell: a failure to open is not the terminal's concern.
    QDesktopServices::openUrl(QUrl(url));
}

void TerminalPane::_updateLinkHover(QPointF position, Qt::KeyboardModifiers modifiers)
{
    std::optional<TerminalView::LinkSpan> span;
    // Uses the view's cellAt, which gives emulator lines including history, unlike this pane's
    // cellAt, which clamps to the screen.
    if (_opensLinks(modifiers) && _view->rect().contains(position.toPoint())) {
        const TerminalView::Cell cell = _view->cellAt(position);
        if (const auto link = _linkAt(cell.column, cell.line))
            span = TerminalView::LinkSpan{cell.line, link->firstColumn, link->lastColumn};
    }
    _view->setLinkHighlight(span);
    _view->setCursor(span ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// ---- menu and paste -------------------------------------------------------------------------

void TerminalPane::_showContextMenu(QPoint globalPosition, std::optional<QString> url)
{
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, and popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Coller"), this, &TerminalPane::paste);
    if (url)
        menu->addAction(QStringLiteral("Ouvrir le lien"), this, [this, u = *url] { _openUrl(u); });
    menu->popup(globalPosition);
}

void TerminalPane::paste()
{
    // The coroutine is started without waiting for it, because a clipboard image check may
    // suspend.
    startDetached(_paste());
}

QCoro::Task<> TerminalPane::_paste()
{
    if (tryPasteImage) {
        // The pane may be destroyed while awaiting, so it is checked before touching any member.
        QPointer<TerminalPane> self(this);
        const bool image = co_await tryPasteImage();
        if (!self || image)
            co_return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard or a missing emulator ends the paste quietly.
    if (text.isEmpty() || !_terminal)
        co_return;
    _terminal->paste(text);
}
