#pragma once
// The workspace's strip of tabs: fixed-width tabs drawn by this widget, two scroll arrows, drag to
// reorder, a delayed tooltip, the tab menu on a secondary click, a close icon that does not select.
// The arrows show only when the tabs overflow, and the list lies between them, so no tab is ever
// drawn under an arrow. TabMenuButton lists every tab, for a strip too long to read.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

// The scrolling arithmetic, in pixels along the strip; the tab at index i spans i*168..i*168+168.
namespace tab_scroll {
inline constexpr int kTabWidth = 168;
inline constexpr int kHeight = 40;
inline constexpr int kArrowWidth = 22;
inline constexpr int kMenuButtonWidth = 28;
inline constexpr int kStepTabs = 3;
inline constexpr int kScrollMs = 200;
inline constexpr int kTooltipDelayMs = 400;

double maxOffset(int tabCount, double visibleWidth);
// Where an arrow scroll in direction -1 or +1 lands, clamped to the ends.
double arrowTarget(double offset, int direction, int tabCount, double visibleWidth);
// Where the strip must jump so that the active tab is in view; none when it already is or when
// the index is outside the tabs.
std::optional<double> ensureVisibleTarget(int activeIndex, int tabCount, double offset, double visibleWidth);
// The insertion slot (0..count) for a tab dropped with its centre at strip position x.
int dropSlot(double x, int tabCount);
}

struct TabItem {
    QString label;
    QString tooltip;
    QColor color;
    bool dimmed = false; // a server tab waiting for its connection to come back
    bool connecting = false; // a server tab being opened: "connexion…" under its label
};

class TabList : public QWidget {
    Q_OBJECT
public:
    explicit TabList(QWidget *parent = nullptr);

    void setTabs(const QList<TabItem> &tabs, int activeIndex);
    const QList<TabItem> &tabs() const { return _tabs; }
    int activeIndex() const { return _active; }

    double offset() const { return _offset; }
    void setOffset(double offset); // clamped
    double maxOffset() const;

    QRect tabRect(int index) const;      // in widget coordinates, at the current offset
    QRect closeIconRect(int index) const;
    // Only a tab in view from edge to edge has a close icon: a tab cut by the strip's edge shows
    // none, so that a click meant to bring it into view never closes it.
    bool showsCloseIcon(int index) const;
    int tabAt(QPoint position) const;     // -1 outside every tab
    int draggedIndex() const { return _dragFrom; }

    QSize sizeHint() const override;

signals:
    void tabClicked(int index);
    void closeClicked(int index);
    void menuRequested(int index, QPoint globalPosition);
    void reorderRequested(int from, int toSlot);
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _paintTab(QPainter &painter, int index, QRect rect) const;
    void _showTooltip();

    QList<TabItem> _tabs;
    int _active = -1;
    double _offset = 0;
    int _pressed = -1;
    bool _pressOnClose = false;
    QPoint _pressPos;
    int _dragFrom = -1;
    int _dragX = 0;
    int _hovered = -1;
    QPoint _hoverGlobal;
    QTimer _tooltipTimer;
};

// "Tous les onglets": a menu of every open tab (its label and connection colour, the active one in
// bold); choosing one selects it.
class TabMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit TabMenuButton(QWidget *parent = nullptr);
    void setTabs(const QList<TabItem> &tabs, int activeIndex);

signals:
    void tabChosen(int index);

private:
    QCoro::Task<> _showMenu();

    QList<TabItem> _tabs;
    int _active = -1;
    // Open while the user chooses; it closes when the tabs change under it (its entries are indexes).
    QPointer<QMenu> _openMenu;
};

class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);

    TabList *list() const { return _list; }
    QToolButton *leftArrow() const { return _left; }
    QToolButton *rightArrow() const { return _right; }
    TabMenuButton *menuButton() const { return _menu; }
    // The menu of every tab shows at the strip's end while the tabs overflow and the strip has
    // room for it beside one whole tab and the arrows; off until asked for.
    void setMenuOffered(bool offered);

    // The arrows show only while the tabs do not all fit.
    void setTabs(const QList<TabItem> &tabs, int activeIndex);
    bool overflows() const;
    double offset() const { return _list->offset(); }
    double visibleWidth() const { return _list->width(); }
    // Arrow scroll: three tabs, animated, never past the ends.
    void scrollTabs(int direction);
    // Immediate jump that brings the active tab into view.
    void ensureActiveTabVisible();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showArrowsOnOverflow();
    void _showMenuWhenRoom();

    TabList *_list;
    QToolButton *_left;
    QToolButton *_right;
    TabMenuButton *_menu;
    bool _menuOffered = false;
    QVariantAnimation _animation;
};

