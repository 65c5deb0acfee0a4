#pragma once
// The sidebar's pop-up menus: entries that carry a short value, and an awaitable menu that
// completes with the chosen value, or with nothing when it is dismissed.

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

struct SidebarMenuEntry {
    QString value;
    QIcon icon;
    QString label;
};

SidebarMenuEntry _menuItem(const QString &value, const QIcon &icon, const QString &label);

// Pops the menu up at `globalPos` without blocking the event loop.
QCoro::Task<std::optional<QString>> _contextMenu(QWidget *parent, QPoint globalPos,
                                                 QList<SidebarMenuEntry> entries);
