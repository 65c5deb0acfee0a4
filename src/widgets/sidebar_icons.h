#pragma once
// The small line icons of the sidebar and its menus, drawn with QPainter so that they look the
// same on every platform and need no image files.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

enum class SidebarIcon {
    ArrowRight,
    ArrowDown,
    FolderOutline,
    FolderFilled,
    Star,
    StarOutline,
    Branch,
    Refresh,
    EyeOpen,
    EyeCrossed,
    List,
    Plus,
    BrokenLink,
    NewFolder,
    Server,
    SubArrow, // bent down and to the right
};

void paintSidebarIcon(QPainter &painter, SidebarIcon icon, const QRectF &box, const QColor &color);
QIcon sidebarIcon(SidebarIcon icon, const QColor &color, int size = 16);
