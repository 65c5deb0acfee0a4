/*
 * Tests the scrolling tab strip: the pure layout functions of tab_scroll, the TabStrip widget that
 * combines a TabList with left and right arrows and a menu button, and the TabMenuButton menu. The
 * data-driven tests call ensureVisibleTarget, arrowTarget and dropSlot with raw offsets and
 * widths. The widget tests build a strip with stripOf, then use the list's geometry (tabRect,
 * closeIconRect) to send clicks, drags and hovers, and check the emitted signals. The expected
 * numbers all follow from tabs 168 pixels wide, so ten tabs span 1680 pixels and, with a 600-pixel
 * view, the furthest scroll offset is 1080.
 */
#include "widgets/tab_strip.h"

#include "menu_helpers.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace tab_scroll;

namespace {
// Every tab gets the same colour and a path of the form projets/pN, which the tooltip and menu
// tests read back.
QList<TabItem> tabs(int count)
{
    QList<TabItem> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("tab %1").arg(i), QStringLiteral("projets/p%1").arg(i), QColor("#6B7785")});
    return list;
}

// A strip whose list is exactly `visible` pixels wide.
std::unique_ptr<TabStrip> stripOf(int count, int active, int visible)
{
    auto strip = std::make_unique<TabStrip>();
    // Adds room for both arrows so that, once the tabs overflow and the arrows show, the list
    // itself is exactly `visible` pixels wide.
    strip->resize(visible + 2 * kArrowWidth, kHeight);
    strip->show();
    // Lets the show and resize take effect before setTabs, so the strip lays out its tabs at the
    // final width.
    QCoreApplication::processEvents();
    strip->setTabs(tabs(count), active);
    return strip;
}
} // namespace

class TstTabStrip : public QObject {
    Q_OBJECT
private slots:
    void ensureVisible_data();
    void ensureVisible();
    void arrowTarget_data();
    void arrowTarget();
    void dropSlot_data();
    void dropSlot();
    void tenTabsInSixHundredPixels();
    void arrowsAnimateAndStopAtTheEnds();
    void clickSelects();
    void closeIconDoesNotSelect();
    void secondaryClickAsksForTheMenu();
    void dragReordersInInsertionConvention_data();
    void dragReordersInInsertionConvention();
    void tooltipIsTheDisplayPath();
    void arrowsOnlyWhenTheTabsOverflow_data();
    void arrowsOnlyWhenTheTabsOverflow();
    void activeTabWhollyInViewBetweenTheArrows_data();
    void activeTabWhollyInViewBetweenTheArrows();
    void controlCharactersInALabelDrawOnOneLine();
    void aTabCutByAnEdgeHasNoCloseIcon_data();
    void aTabCutByAnEdgeHasNoCloseIcon();
    void theTabMenuListsEveryTab();
    void theMenuShowsWhenTheTabsOverflowAndThereIsRoom_data();
    void theMenuShowsWhenTheTabsOverflowAndThereIsRoom();
};

void TstTabStrip::ensureVisible_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("visible");
    // target is the new scroll offset. Tab 3 of ten spans 504 to 672, so with a 600-pixel view at
    // offset 0 it needs 672 - 600 = 72; tab 1 at offset 200 starts hidden at 168 and is brought
    // back to its left edge. When the view is narrower than a tab, the tab's start (168) is shown
    // so its label is in view.
    QTest::addColumn<double>("target"); // -1: no jump
    QTest::newRow("last of ten from 0") << 9 << 10 << 0.0 << 600.0 << 1080.0;
    QTest::newRow("first of ten from the end") << 0 << 10 << 1080.0 << 600.0 << 0.0;
    QTest::newRow("already visible") << 2 << 10 << 0.0 << 600.0 << -1.0;
    QTest::newRow("partly hidden at the right") << 3 << 10 << 0.0 << 600.0 << 72.0;
    QTest::newRow("partly hidden at the left") << 1 << 10 << 200.0 << 600.0 << 168.0;
    QTest::newRow("index past the tabs") << 10 << 10 << 0.0 << 600.0 << -1.0;
    QTest::newRow("negative index") << -1 << 10 << 0.0 << 600.0 << -1.0;
    QTest::newRow("strip wider than the tab") << 0 << 1 << 0.0 << 200.0 << -1.0;
    QTest::newRow("strip narrower than the tab shows its label") << 1 << 3 << 300.0 << 100.0 << 168.0;
    QTest::newRow("narrower than a tab, already at its start") << 1 << 3 << 168.0 << 100.0 << -1.0;
    QTest::newRow("narrower than a tab, the last one clamps") << 1 << 2 << 0.0 << 100.0 << 168.0;
}

void TstTabStrip::ensureVisible()
{
    QFETCH(int, active);
    QFETCH(int, count);
    QFETCH(double, offset);
    QFETCH(double, visible);
    QFETCH(double, target);
    const auto jump = ensureVisibleTarget(active, count, offset, visible);
    // A missing jump is compared as -1, the sentinel used in the data.
    QCOMPARE(jump.value_or(-1.0), target);
}

void TstTabStrip::arrowTarget_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("target");
    // One arrow click moves by 504 pixels, the width of three whole tabs in the 600-pixel view,
    // and is clamped to 0 and to 1080, the end of ten tabs.
    QTest::newRow("right from 0") << 0.0 << 1 << 504.0;
    QTest::newRow("right near the end stops at the end") << 800.0 << 1 << 1080.0;
    QTest::newRow("left from 600") << 600.0 << -1 << 96.0;
    QTest::newRow("left near the start stops at 0") << 100.0 << -1 << 0.0;
}

void TstTabStrip::arrowTarget()
{
    QFETCH(double, offset);
    QFETCH(int, direction);
    QFETCH(double, target);
    // Ten tabs and a 600-pixel view, the same layout as the ensureVisible rows.
    QCOMPARE(tab_scroll::arrowTarget(offset, direction, 10, 600), target);
}

void TstTabStrip::dropSlot_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("slot");
    // The slot is a gap between tabs, from 0 before the first to 4 after the last of four, and any
    // x beyond either end is clamped to those two.
    QTest::newRow("before the first") << -50.0 << 0;
    QTest::newRow("between 1 and 2") << 340.0 << 2;
    QTest::newRow("after the last") << 9000.0 << 4;
}

void TstTabStrip::dropSlot()
{
    QFETCH(double, x);
    QFETCH(int, slot);
    QCOMPARE(tab_scroll::dropSlot(x, 4), slot);
}

void TstTabStrip::tenTabsInSixHundredPixels()
{
    auto strip = stripOf(10, 9, 600);
    QCOMPARE(strip->visibleWidth(), 600.0);
    strip->ensureActiveTabVisible();
    // With ten tabs in 600 pixels, making tab 9 visible scrolls to the end, 1680 - 600 = 1080;
    // resetting the active tab to 0 scrolls back to 0.
    QCOMPARE(strip->offset(), 1080.0);
    strip->setTabs(tabs(10), 0);
    strip->ensureActiveTabVisible();
    QCOMPARE(strip->offset(), 0.0);
}

void TstTabStrip::arrowsAnimateAndStopAtTheEnds()
{
    auto strip = stripOf(10, 0, 600);
    strip->rightArrow()->click();
    // QTRY because the scroll is animated; the third click stops at 1080 instead of 1512.
    QTRY_COMPARE(strip->offset(), 504.0);
    strip->rightArrow()->click();
    QTRY_COMPARE(strip->offset(), 1008.0);
    strip->rightArrow()->click();
    QTRY_COMPARE(strip->offset(), 1080.0);
    strip->rightArrow()->click();
    // Waits one animation length plus a margin, so a click at the end that still moved the strip
    // would be caught.
    QTest::qWait(kScrollMs + 50);
    QCOMPARE(strip->offset(), 1080.0);
    strip->leftArrow()->click();
    // From the end, one left step lands at 1080 - 504 = 576.
    QTRY_COMPARE(strip->offset(), 576.0);
}

void TstTabStrip::clickSelects()
{
    auto strip = stripOf(3, 0, 600);
    QSignalSpy clicked(strip->list(), &TabList::tabClicked);
    // x = 168 + 40 falls inside the second tab, so index 1 is clicked.
    QTest::mouseClick(strip->list(), Qt::LeftButton, {}, QPoint(168 + 40, 20));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toInt(), 1);
}

void TstTabStrip::closeIconDoesNotSelect()
{
    auto strip = stripOf(3, 0, 600);
    QSignalSpy clicked(strip->list(), &TabList::tabClicked);
    QSignalSpy closed(strip->list(), &TabList::closeClicked);
    // A click on tab 2's close icon must emit only closeClicked, not also select the tab.
    QTest::mouseClick(strip->list(), Qt::LeftButton, {}, strip->list()->closeIconRect(2).center());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().toInt(), 2);
    QCOMPARE(clicked.size(), 0);
}

void TstTabStrip::secondaryClickAsksForTheMenu()
{
    auto strip = stripOf(3, 0, 600);
    QSignalSpy menu(strip->list(), &TabList::menuRequested);
    QSignalSpy clicked(strip->list(), &TabList::tabClicked);
    // x = 2 * 168 + 20 falls inside tab 2; the right button asks for the menu and must not select.
    QTest::mouseClick(strip->list(), Qt::RightButton, {}, QPoint(2 * 168 + 20, 20));
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first().first().toInt(), 2);
    QCOMPARE(clicked.size(), 0);
}

void TstTabStrip::dragReordersInInsertionConvention_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("dropX"); // where the pointer lets go, in the list
    QTest::addColumn<int>("slot");
    // Slots count gaps in the list before the move: dropping the first tab just past the boundary
    // at 3 * 168 gives slot 3 even though it ends up third. A drop 10 pixels short of 4 * 168
    // still gives the end slot 4.
    QTest::newRow("first tab past the third") << 0 << 3 * 168 + 10 << 3;
    QTest::newRow("last tab to the front") << 3 << 5 << 0;
    QTest::newRow("second tab to the end") << 1 << 4 * 168 - 10 << 4;
}

void TstTabStrip::dragReordersInInsertionConvention()
{
    QFETCH(int, from);
    QFETCH(int, dropX);
    QFETCH(int, slot);
    auto strip = stripOf(4, 0, 800);
    TabList *list = strip->list();
    QSignalSpy reorder(list, &TabList::reorderRequested);
    QSignalSpy clicked(list, &TabList::tabClicked);
    // Grabbed at its centre, so the tab's centre follows the pointer.
    const QPoint start = list->tabRect(from).center();
    QTest::mousePress(list, Qt::LeftButton, {}, start);
    // A raw move event is sent because it must carry the left button as held, which starts the
    // drag; draggedIndex then reports the grabbed tab.
    QMouseEvent move(QEvent::MouseMove, QPointF(dropX, 20), list->mapToGlobal(QPointF(dropX, 20)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &move);
    QCOMPARE(list->draggedIndex(), from);
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(dropX, 20));
    QCOMPARE(reorder.size(), 1);
    QCOMPARE(reorder.first().at(0).toInt(), from);
    QCOMPARE(reorder.first().at(1).toInt(), slot);
    // Releasing after a drag reorders and must not count as a click on the tab.
    QCOMPARE(clicked.size(), 0);
}

void TstTabStrip::tooltipIsTheDisplayPath()
{
    auto strip = stripOf(3, 0, 600);
    TabList *list = strip->list();
    const QPoint over = list->tabRect(1).center();
    // A move with no button held is a hover, which shows the tab's path as its tooltip.
    QMouseEvent hover(QEvent::MouseMove, QPointF(over), list->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(list, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("projets/p1"));
}

void TstTabStrip::arrowsOnlyWhenTheTabsOverflow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("arrows");
    QTest::newRow("a single tab") << 1 << 800 << false;
    // Four tabs need 4 * 168 = 672 pixels: exactly that width needs no arrows, one pixel less
    // does.
    QTest::newRow("tabs that exactly fit") << 4 << 4 * 168 << false;
    QTest::newRow("one pixel short") << 4 << 4 * 168 - 1 << true;
    QTest::newRow("five tabs in 780 pixels") << 5 << 780 << true;
}

void TstTabStrip::arrowsOnlyWhenTheTabsOverflow()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(bool, arrows);
    TabStrip strip;
    strip.resize(width, kHeight);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.setTabs(tabs(count), 0);
    QCOMPARE(strip.leftArrow()->isVisible(), arrows);
    QCOMPARE(strip.rightArrow()->isVisible(), arrows);
    // Without arrows the list has the whole width, and nothing is scrolled away.
    QCOMPARE(strip.visibleWidth(), double(arrows ? width - 2 * kArrowWidth : width));
    if (!arrows)
        QCOMPARE(strip.offset(), 0.0);

    // Closing tabs until they fit puts the arrows away again.
    strip.setTabs(tabs(1), 0);
    QVERIFY(!strip.leftArrow()->isVisible());
    QCOMPARE(strip.visibleWidth(), double(width));
}

void TstTabStrip::activeTabWhollyInViewBetweenTheArrows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("active");
    // 5 * 168 = 840 is wider than each of these widths, so every row runs with the arrows shown
    // and checks tabs at both ends and the middle.
    for (int width : {803, 380, 212})
        for (int active : {0, 2, 4})
            QTest::addRow("%d px, tab %d of 5", width, active) << width << active;
}

void TstTabStrip::activeTabWhollyInViewBetweenTheArrows()
{
    QFETCH(int, width);
    QFETCH(int, active);
    QWidget window;
    auto *strip = new TabStrip(&window);
    window.resize(1200, kHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    strip->setTabs(tabs(5), active);
    // The window shrinks to `width` with the tab already active: the resize brings it into view.
    strip->resize(width, kHeight);
    QCoreApplication::processEvents();
    QCOMPARE(strip->leftArrow()->isVisible(), 5 * 168 > width);

    TabList *list = strip->list();
    // Clipping the tab's rectangle to the list and finding the full kTabWidth left proves no part
    // of the tab is hidden.
    const QRect shown = list->tabRect(active).intersected(list->rect());
    QCOMPARE(shown.width(), kTabWidth);
    // No part of the list lies under an arrow.
    if (strip->leftArrow()->isVisible()) {
        QVERIFY(!list->geometry().intersects(strip->leftArrow()->geometry()));
        QVERIFY(!list->geometry().intersects(strip->rightArrow()->geometry()));
        QVERIFY(strip->rightArrow()->geometry().right() < strip->width());
    }
    // The strip never gets narrower than one tab and its arrows.
    QCOMPARE(strip->minimumWidth(), kTabWidth + 2 * kArrowWidth);
}

void TstTabStrip::controlCharactersInALabelDrawOnOneLine()
{
    auto render = [](const QString &label) {
        TabList list;
        list.resize(3 * kTabWidth, kHeight);
        list.setTabs({{label, label, QColor("#6B7785")}}, 0);
        return list.grab().toImage();
    };
    const QImage withNewline = render(QStringLiteral("deux\nlignes"));
    // A newline in a label is drawn as the line-feed symbol, so the label stays on one line, yet
    // it does not look the same as a plain space.
    QCOMPARE(withNewline, render(QStringLiteral("deux␊lignes")));
    QVERIFY(withNewline != render(QStringLiteral("deux lignes")));
}

// Whether any pixel of the rectangle differs from the strip's background.
static bool drawnIn(const QImage &image, const QRect &area)
{
    // The reference colour is taken from the area's left column in row 1 of the image, not from
    // inside the area.
    const QRgb background = image.pixel(area.topLeft() + QPoint(0, -area.top() + 1));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

void TstTabStrip::aTabCutByAnEdgeHasNoCloseIcon_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("active"); // scrolled so that it is in view
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("icon");
    // At offset 1080, tab 6 starts 72 pixels left of the list and only its end shows, tab 7 begins
    // at 96 in full, and tab 9 ends at 600 against the right edge.
    QTest::newRow("cut by the left edge, only its end in view") << 10 << 600 << 9 << 6 << false;
    QTest::newRow("cut by the right edge by two pixels") << 5 << 660 << 0 << 3 << false;
    QTest::newRow("whole, beside a cut one") << 10 << 600 << 9 << 7 << true;
    QTest::newRow("whole, against the right edge") << 10 << 600 << 9 << 9 << true;
}

void TstTabStrip::aTabCutByAnEdgeHasNoCloseIcon()
{
    QFETCH(int, count);
    QFETCH(int, visible);
    QFETCH(int, active);
    QFETCH(int, index);
    QFETCH(bool, icon);
    auto strip = stripOf(count, active, visible);
    strip->ensureActiveTabVisible();
    TabList *list = strip->list();
    QCOMPARE(list->showsCloseIcon(index), icon);
    // Where the icon would be lies in view: the click lands on the tab.
    const QRect iconArea = list->closeIconRect(index);
    // The icon's centre must be in view, so the click below reaches the list even when the icon is
    // not drawn.
    QVERIFY(list->rect().contains(iconArea.center()));
    // Shrinking the area by 3 pixels on each side tests only its inside against the background.
    QCOMPARE(drawnIn(list->grab().toImage(), iconArea.adjusted(3, 3, -3, -3)), icon);

    QSignalSpy clicked(list, &TabList::tabClicked);
    QSignalSpy closed(list, &TabList::closeClicked);
    // With no icon shown the click on that spot selects the tab instead of closing it.
    QTest::mouseClick(list, Qt::LeftButton, {}, iconArea.center());
    QCOMPARE(closed.size(), icon ? 1 : 0);
    QCOMPARE(clicked.size(), icon ? 0 : 1);
    QCOMPARE((icon ? closed : clicked).first().first().toInt(), index);
}

void TstTabStrip::theTabMenuListsEveryTab()
{
    QWidget window;
    auto *button = new TabMenuButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<TabItem> items = tabs(4);
    // An ampersand in the label and a distinct colour on tab 3 give the menu checks below
    // something to tell apart.
    items[1].label = QStringLiteral("R&D");
    items[3].color = QColor("#4F9CF9");
    button->setTabs(items, 2);
    QSignalSpy chosen(button, &TabMenuButton::tabChosen);
    button->click();
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = window.findChild<QMenu *>(QStringLiteral("tabListMenu"))) && menu->isVisible());
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QStringList labels;
    for (QAction *action : actions) {
        labels << action->text();
        // Only the entry of the active tab, index 2, is bold.
        QCOMPARE(action->font().bold(), action == actions.at(2));
        QVERIFY(!action->icon().isNull());
    }
    // An ampersand in a folder's name is shown, not taken for a mnemonic.
    QCOMPARE(labels, (QStringList{"tab 0", "R&&D", "tab 2", "tab 3"}));
    QCOMPARE(actions.at(3)->toolTip(), QStringLiteral("projets/p3"));
    // Each entry wears its connection's colour.
    const QImage dot = actions.at(3)->icon().pixmap(12, 12).toImage();
    // The centre pixel of the 12 by 12 icon must be tab 3's colour.
    QCOMPARE(QColor(dot.pixel(dot.width() / 2, dot.height() / 2)).name(), QStringLiteral("#4f9cf9"));
    choose(menu, QStringLiteral("tab 3"));
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toInt(), 3);

    // Tabs that change under an open menu close it: its entries would name other tabs.
    button->click();
    // QPointer because the open menu may be deleted, not just hidden, once the tabs change; the
    // check below accepts either.
    QPointer<QMenu> again;
    QTRY_VERIFY((again = window.findChild<QMenu *>(QStringLiteral("tabListMenu"))) && again->isVisible());
    // Replacing the tabs while the menu is open must close it without choosing any entry, so
    // chosen stays at one.
    button->setTabs(tabs(5), 4);
    QTRY_VERIFY(!again || !again->isVisible());
    QCOMPARE(chosen.size(), 1);
}

void TstTabStrip::theMenuShowsWhenTheTabsOverflowAndThereIsRoom_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("tabs that fit: no menu") << true << 3 << 800 << false;
    QTest::newRow("tabs that overflow: the menu") << true << 10 << 800 << true;
    // Ten tabs overflow 300 pixels, yet the button is hidden because there is no room for it
    // beside a tab and both arrows.
    QTest::newRow("too narrow for it beside a tab and the arrows") << true << 10 << 300 << false;
    QTest::newRow("not offered") << false << 10 << 800 << false;
}

void TstTabStrip::theMenuShowsWhenTheTabsOverflowAndThereIsRoom()
{
    QFETCH(bool, offered);
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(bool, shown);
    TabStrip strip;
    strip.setMenuOffered(offered);
    strip.resize(width, kHeight);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.setTabs(tabs(count), 0);
    QCOMPARE(strip.menuButton()->isVisible(), shown);
    // Never a wider least width, and never over the tabs.
    QCOMPARE(strip.minimumWidth(), kTabWidth + 2 * kArrowWidth);
    if (shown) {
        QVERIFY(!strip.menuButton()->geometry().intersects(strip.list()->geometry()));
        QVERIFY(strip.menuButton()->geometry().right() < strip.width());
    }
}

QTEST_MAIN(TstTabStrip)
#include "tst_tab_strip.moc"
