/*
 * Builds a QMenu whose actions carry their entries' values as data, awaits popupChoice at the
 * given point, and turns an empty answer into nullopt.
 */
#include "widgets/sidebar_menu.h"

#include "widgets/awaitable_dialogs.h"

#include <QMenu>
#include <QPointer>

SidebarMenuEntry _menuItem(const QString &value, const QIcon &icon, const QString &label)
{
    return SidebarMenuEntry{value, icon, label};
}

QCoro::Task<std::optional<QString>> _contextMenu(QWidget *parent, QPoint globalPos,
                                                 QList<SidebarMenuEntry> entries)
{
    QPointer<QMenu> menu = new QMenu(parent);
    for (const SidebarMenuEntry &entry : entries)
        menu->addAction(entry.icon, entry.label)->setData(entry.value);
    const QString chosen = co_await popupChoice(menu, globalPos);
    // The parent can destroy the menu during the await; the QPointer then reads null and the
    // deleteLater is skipped.
    if (menu)
        menu->deleteLater();
    // Every entry carries a value: an empty answer is a dismissed menu.
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}
