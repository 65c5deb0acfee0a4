#include "widgets/sidebar_menu.h"

#include <QMenu>
#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

SidebarMenuEntry _menuItem(const QString &value, const QIcon &icon, const QString &label)
{
    return SidebarMenuEntry{value, icon, label};
}

QCoro::Task<std::optional<QString>> _contextMenu(QWidget *parent, QPoint globalPos,
                                                 QList<SidebarMenuEntry> entries)
{
    QPointer<QMenu> menu = new QMenu(parent);
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const SidebarMenuEntry &entry : entries) {
        QAction *action = menu->addAction(entry.icon, entry.label);
        action->setData(entry.value);
    }
    QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction *action) {
        *chosen = action->data().toString();
    });
    menu->popup(globalPos);
    co_await qCoro(menu.data(), &QMenu::aboutToHide);
    // QMenu hides itself before it emits `triggered`: let the chosen action be reported first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (menu)
        menu->deleteLater();
    co_return *chosen;
}
