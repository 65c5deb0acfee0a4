/*
 * Shows a horizontally scrolling row of fixed-width tabs. TabList paints and hit-tests the tabs
 * against a scroll offset, and turns presses, drags and releases into signals. TabStrip wraps it
 * with arrow buttons and an all-tabs menu that appear only on overflow, and animates the offset.
 * The tab_scroll functions hold the scroll arithmetic on tab count, offset and visible width. Tabs
 * arrive whole through setTabs with an active index; clicks, closes, reorders and menus leave as
 * signals, and no tab is changed here.
 */
#include "widgets/tab_strip.h"

#include "style/theme.h"
#include "util/detached_task.h"
#include "util/visible_label.h"
#include "widgets/awaitable_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace tab_scroll {

// Total tab width beyond the view, never negative. Five tabs in a view three tabs wide can scroll
// two tab widths; fewer tabs than fit give 0.
double maxOffset(int tabCount, double visibleWidth)
{
    return std::max(0.0, double(tabCount) * kTabWidth - visibleWidth);
}

double arrowTarget(double offset, int direction, int tabCount, double visibleWidth)
{
    // One arrow press moves kStepTabs tabs' worth, clamped to 0..maxOffset, so the last press
    // stops exactly at the end.
    return std::clamp(offset + direction * kTabWidth * kStepTabs, 0.0, maxOffset(tabCount, visibleWidth));
}

std::optional<double> ensureVisibleTarget(int activeIndex, int tabCount, double offset, double visibleWidth)
{
    // An active index of -1, or one past the end, asks for no scroll.
    if (activeIndex < 0 || activeIndex >= tabCount)
        return std::nullopt;
    const double left = double(activeIndex) * kTabWidth;
    // A tab left of the view scrolls to its left edge. A tab past the right edge scrolls just
    // enough to line its right edge up with the view's: with tabs 100 wide, a 250 view at offset 0
    // and tab 4 of 6 give target 500 - 250 = 250.
    double target;
    // Narrower than a tab, the strip shows the tab's start: its label rather than its close icon.
    if (left < offset || visibleWidth < kTabWidth)
        target = left;
    else if (left + kTabWidth > offset + visibleWidth)
        target = left + kTabWidth - visibleWidth;
    else
        return std::nullopt;
    target = std::clamp(target, 0.0, maxOffset(tabCount, visibleWidth));
    // Also nullopt when clamping leaves the offset unchanged, so callers skip stopping the
    // animation and setting the offset.
    if (target == offset)
        return std::nullopt;
    return target;
}

int dropSlot(double x, int tabCount)
{
    // Rounds to the nearest tab boundary and clamps to 0..tabCount: x at 1.4 tab widths gives slot
    // 1, and at 1.6 gives slot 2.
    return std::clamp(int(std::lround(x / kTabWidth)), 0, tabCount);
}

} // namespace tab_scroll

using namespace tab_scroll;

namespace {
constexpr int kCloseIcon = 16;
constexpr int kCloseMargin = 10;
constexpr double kActiveBorder = 2.5;
constexpr double kInactiveBorder = 2;
constexpr double kDimmedOpacity = 0.45; // a tab waiting for its lost connection
const QString kConnectingText = QStringLiteral("connexion…");
} // namespace

TabList::TabList(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _tooltipTimer.setSingleShot(true);
    _tooltipTimer.setInterval(kTooltipDelayMs);
    connect(&_tooltipTimer, &QTimer::timeout, this, &TabList::_showTooltip);
}

QSize TabList::sizeHint() const
{
    return {kTabWidth * 3, kHeight};
}

void TabList::setTabs(const QList<TabItem> &tabs, int activeIndex)
{
    _tabs = tabs;
    _active = activeIndex;
    // New tabs can lower maxOffset, so the current offset is clamped again.
    setOffset(_offset);
    update();
}

double TabList::maxOffset() const
{
    return tab_scroll::maxOffset(int(_tabs.size()), width());
}

void TabList::setOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    if (clamped == _offset)
        return;
    _offset = clamped;
    update();
}

QRect TabList::tabRect(int index) const
{
    // Tab i starts at i tab widths in list space, shifted by the offset and rounded to whole
    // pixels.
    return QRect(int(std::lround(index * kTabWidth - _offset)), 0, kTabWidth, kHeight);
}

QRect TabList::closeIconRect(int index) const
{
    const QRect tab = tabRect(index);
    return QRect(tab.right() - kCloseMargin - kCloseIcon + 1, tab.top() + (kHeight - kCloseIcon) / 2, kCloseIcon,
                 kCloseIcon);
}

bool TabList::showsCloseIcon(int index) const
{
    const QRect tab = tabRect(index);
    // Only a tab wholly in view shows its icon. A cut tab's icon cannot be pressed either, because
    // mousePressEvent checks this.
    return tab.left() >= 0 && tab.right() <= rect().right();
}

int TabList::tabAt(QPoint position) const
{
    if (position.y() < 0 || position.y() >= kHeight)
        return -1;
    // floor rather than truncation, so a point left of the first tab gives a negative index and so
    // -1.
    const int index = int(std::floor((position.x() + _offset) / kTabWidth));
    return index >= 0 && index < _tabs.size() ? index : -1;
}

void TabList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme::kStrip);
    for (int i = 0; i < _tabs.size(); ++i) {
        // The dragged tab is skipped here and painted last, over the others, at the pointer.
        if (i == _dragFrom)
            continue;
        const QRect r = tabRect(i);
        if (r.intersects(rect()))
            _paintTab(painter, i, r);
    }
    if (_dragFrom >= 0) {
        QRect r = tabRect(_dragFrom);
        r.moveLeft(_dragX - kTabWidth / 2);
        painter.setOpacity(0.9);
        _paintTab(painter, _dragFrom, r);
    }
}

void TabList::_paintTab(QPainter &painter, int index, QRect r) const
{
    const TabItem &tab = _tabs.at(index);
    const bool active = index == _active;
    painter.fillRect(r, active ? theme::kActiveTab : theme::kStrip);
    const double opacity = painter.opacity();
    // Dimmed tabs draw at a fraction of the current opacity, which is restored at the end.
    if (tab.dimmed)
        painter.setOpacity(opacity * kDimmedOpacity);

    QColor border = tab.color;
    // Inactive tabs keep their colour at a lower opacity, on a thinner bottom bar.
    if (!active)
        border.setAlphaF(theme::kInactiveBorderOpacity);
    const double thickness = active ? kActiveBorder : kInactiveBorder;
    painter.fillRect(QRectF(r.left(), r.bottom() + 1 - thickness, r.width(), thickness), border);

    QFont font = painter.font();
    font.setPixelSize(13); // 13 logical pixels
    painter.setFont(font);
    painter.setPen(active ? theme::kText : theme::kDimText);
    // Leaves 12 of padding on the left, and room on the right for the close icon, its margin and a
    // gap of 6.
    QRect textRect(r.left() + 12, r.top(), r.width() - 12 - kCloseIcon - kCloseMargin - 6, r.height());
    // A connecting tab's label is bottom-aligned in the upper part, with the small connecting line
    // beneath it.
    if (tab.connecting)
        textRect.setBottom(r.top() + r.height() / 2 + 4);
    const QString label = painter.fontMetrics().elidedText(visibleLabel(tab.label), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, (tab.connecting ? Qt::AlignBottom : Qt::AlignVCenter) | Qt::AlignLeft, label);
    if (tab.connecting) {
        QFont small = font;
        small.setPixelSize(10);
        painter.setFont(small);
        painter.setPen(theme::kDimText);
        painter.drawText(QRect(textRect.left(), textRect.bottom() + 2, textRect.width(), r.bottom() - textRect.bottom() - 4),
                         Qt::AlignTop | Qt::AlignLeft, kConnectingText);
    }

    // A dragged tab keeps its icon; one cut by an edge has none.
    if (index == _dragFrom || showsCloseIcon(index)) {
        QRect close = closeIconRect(index);
        // Moved onto r, since a dragged tab's r is not its tabRect.
        close.moveLeft(r.right() - kCloseMargin - kCloseIcon + 1);
        QPen pen(active ? theme::kText : theme::kDimText, 1.4);
        painter.setPen(pen);
        const QRectF cross = QRectF(close).adjusted(4.5, 4.5, -4.5, -4.5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    painter.setOpacity(opacity);
}

void TabList::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int index = tabAt(pos);
    _tooltipTimer.stop();
    QToolTip::hideText();
    if (index < 0)
        return;
    if (event->button() == Qt::RightButton) {
        emit menuRequested(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = index;
    _pressPos = pos;
    // Decided at press time: a press on the close icon never drags, and closes the tab only if
    // released over the icon.
    _pressOnClose = showsCloseIcon(index) && closeIconRect(index).contains(pos);
}

void TabList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (_pressed >= 0 && (event->buttons() & Qt::LeftButton) && !_pressOnClose) {
        // A drag starts with the first movement of the held button: no long press, no handle.
        if (_dragFrom < 0 && pos != _pressPos)
            _dragFrom = _pressed;
        if (_dragFrom >= 0) {
            // Keeps the grab point. If the press was 10 pixels right of the tab's centre, the
            // painted tab's centre stays 10 pixels left of the pointer.
            _dragX = pos.x() - (_pressPos.x() - tabRect(_pressed).center().x());
            update();
            return;
        }
    }
    const int hovered = tabAt(pos);
    // The tooltip timer restarts only when the pointer enters a different tab, and stops over
    // empty space.
    if (hovered != _hovered) {
        _hovered = hovered;
        QToolTip::hideText();
        if (hovered >= 0)
            _tooltipTimer.start();
        else
            _tooltipTimer.stop();
    }
    _hoverGlobal = event->globalPosition().toPoint();
}

void TabList::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release clears the press, whichever button it is.
    const int pressed = std::exchange(_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    if (_dragFrom >= 0) {
        const int from = std::exchange(_dragFrom, -1);
        update();
        // The drop slot comes from the dragged tab's centre in list space: a centre at 2.4 tab
        // widths gives slot 2.
        emit reorderRequested(from, dropSlot(_dragX + _offset, int(_tabs.size())));
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (_pressOnClose) {
        // The close signal fires only if the release is still over the icon.
        if (closeIconRect(pressed).contains(pos))
            emit closeClicked(pressed);
        return;
    }
    // A plain click counts only if released on the same tab it was pressed on.
    if (tabAt(pos) == pressed)
        emit tabClicked(pressed);
}

void TabList::leaveEvent(QEvent *)
{
    _hovered = -1;
    _tooltipTimer.stop();
}

void TabList::resizeEvent(QResizeEvent *)
{
    // A narrower list can lower maxOffset. resized then lets TabStrip bring the active tab back
    // into view.
    setOffset(_offset);
    emit resized();
}

void TabList::_showTooltip()
{
    // The tabs may have changed since the hover began, so the index is checked again.
    if (_hovered >= 0 && _hovered < _tabs.size())
        QToolTip::showText(_hoverGlobal, visibleLabel(_tabs.at(_hovered).tooltip), this, tabRect(_hovered));
}

TabStrip::TabStrip(QWidget *parent) : QWidget(parent), _list(new TabList(this)), _menu(new TabMenuButton(this))
{
    auto makeArrow = [this](Qt::ArrowType arrow, const QString &name) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setFixedSize(kArrowWidth, kHeight);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    _left = makeArrow(Qt::LeftArrow, QStringLiteral("tabArrowLeft"));
    _right = makeArrow(Qt::RightArrow, QStringLiteral("tabArrowRight"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_left);
    layout->addWidget(_list, 1);
    layout->addWidget(_right);
    layout->addWidget(_menu);
    setFixedHeight(kHeight);
    // However narrow the window, one whole tab stays in view between the arrows (the menu shows
    // only where there is room for it besides, so it never widens the window's least width).
    setMinimumWidth(kTabWidth + 2 * kArrowWidth);
    _left->hide();
    _right->hide();
    _menu->hide();

    _animation.setDuration(kScrollMs);
    _animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _list->setOffset(value.toDouble()); });
    connect(_left, &QToolButton::clicked, this, [this] { scrollTabs(-1); });
    connect(_right, &QToolButton::clicked, this, [this] { scrollTabs(+1); });
    // A new width (the window resized, the arrows shown or hidden) keeps the active tab in view.
    connect(_list, &TabList::resized, this, &TabStrip::ensureActiveTabVisible);
}

void TabStrip::setTabs(const QList<TabItem> &tabs, int activeIndex)
{
    _list->setTabs(tabs, activeIndex);
    _menu->setTabs(tabs, activeIndex);
    _showArrowsOnOverflow();
    _showMenuWhenRoom();
}

void TabStrip::setMenuOffered(bool offered)
{
    _menuOffered = offered;
    _showMenuWhenRoom();
}

void TabStrip::_showMenuWhenRoom()
{
    // The strip's own width does not change with the menu: no flicker between the two.
    const int room = kTabWidth + 2 * kArrowWidth + kMenuButtonWidth + kTabWidth / 2;
    // room is one tab, both arrows, the menu button and half a tab more. The menu needs all three
    // conditions.
    const bool shown = _menuOffered && overflows() && width() >= room;
    if (_menu->isVisibleTo(this) == shown)
        return;
    _menu->setVisible(shown);
    layout()->activate();
}

bool TabStrip::overflows() const
{
    // Measured against the strip's whole width, so the result does not depend on whether the
    // arrows or menu are showing.
    return double(_list->tabs().size()) * kTabWidth > width();
}

void TabStrip::_showArrowsOnOverflow()
{
    const bool overflow = overflows();
    // The two arrows are always shown and hidden together, so the left one stands for both.
    if (_left->isVisibleTo(this) == overflow)
        return;
    _left->setVisible(overflow);
    _right->setVisible(overflow);
    layout()->activate(); // the list takes its new width now, not at the next layout pass
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _showArrowsOnOverflow();
    _showMenuWhenRoom();
}

void TabStrip::scrollTabs(int direction)
{
    const double target = arrowTarget(_list->offset(), direction, int(_list->tabs().size()), visibleWidth());
    // Restarting from the present offset makes repeated presses build up from where the list is,
    // even mid-animation.
    _animation.stop();
    _animation.setStartValue(_list->offset());
    _animation.setEndValue(target);
    _animation.start();
}

void TabStrip::ensureActiveTabVisible()
{
    const auto target = tab_scroll::ensureVisibleTarget(_list->activeIndex(), int(_list->tabs().size()),
                                                        _list->offset(), visibleWidth());
    if (!target)
        return;
    // The animation is stopped so a running arrow scroll cannot carry the list away again; the
    // jump itself is not animated.
    _animation.stop();
    _list->setOffset(*target);
}

// ---- the menu of every tab ------------------------------------------------------------------

namespace {
QIcon colourDot(const QColor &colour)
{
    // A 24×24 pixmap at ratio 2 is 12×12 logical; the dot is 8 across, inset by 2.
    QPixmap pixmap(24, 24);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    return QIcon(pixmap);
}
} // namespace

TabMenuButton::TabMenuButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("tabMenuButton"));
    setText(QStringLiteral("⌄"));
    setToolTip(QStringLiteral("Tous les onglets"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kMenuButtonWidth, kHeight);
    setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 16px; }").arg(theme::rgba(theme::kText)));
    // The click returns at once, and the menu runs as a detached coroutine.
    connect(this, &QToolButton::clicked, this, [this] { startDetached(_showMenu()); });
}

void TabMenuButton::setTabs(const QList<TabItem> &tabs, int activeIndex)
{
    // Only labels and tooltips are compared, so a new active tab or colour leaves an open menu
    // open.
    const auto sameTabs = [&] {
        if (tabs.size() != _tabs.size())
            return false;
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs.at(i).label != _tabs.at(i).label || tabs.at(i).tooltip != _tabs.at(i).tooltip)
                return false;
        return true;
    };
    // An open menu closes when the tabs it lists change, since its indexes would no longer match.
    if (_openMenu && !sameTabs())
        _openMenu->close();
    _tabs = tabs;
    _active = activeIndex;
}

QCoro::Task<> TabMenuButton::_showMenu()
{
    QPointer<TabMenuButton> self(this);
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    _openMenu = menu;
    for (int i = 0; i < _tabs.size(); ++i) {
        const TabItem &tab = _tabs.at(i);
        // A folder's name is outside text: an ampersand in it is a letter, not a mnemonic.
        QAction *action = menu->addAction(colourDot(tab.color), visibleLabel(tab.label).replace(u'&', QStringLiteral("&&")));
        // The index travels as text through popupChoice and is parsed back below.
        action->setData(QString::number(i));
        action->setToolTip(visibleLabel(tab.tooltip));
        // The colour dot stands where a check mark would: the active tab is in bold.
        if (i == _active) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
    // The right edges of the menu and the button line up, with the menu just below the button.
    const QString choice = co_await popupChoice(menu, mapToGlobal(QPoint(width() - menu->sizeHint().width(), height())));
    bool isIndex = false;
    const int index = choice.toInt(&isIndex);
    // The button may be gone after the await, and _tabs may have been replaced in the meantime, so
    // both are checked. An empty choice fails toInt and emits nothing.
    if (self && isIndex && index >= 0 && index < _tabs.size())
        emit tabChosen(index);
}
