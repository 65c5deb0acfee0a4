/*
 * Draws each SidebarIcon as antialiased strokes with QPainter, with all geometry given as
 * fractions of the box so any size works. paintSidebarIcon draws straight into a caller's painter,
 * as SidebarList does row by row, and sidebarIcon renders the same drawing into 1x and 2x pixmaps
 * for a QIcon. Star, folder and eye shapes come from helpers because several icons reuse them.
 */
#include "widgets/sidebar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// Ten vertices, 36 degrees apart from straight up, alternating between half the box width and 45%
// of that; width 14 gives radii 7 and 3.15, first vertex at (cx, cy - 7).
QPolygonF starPolygon(const QRectF &box)
{
    QPolygonF points;
    const QPointF c = box.center();
    const qreal outer = box.width() / 2.0;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        points << QPointF(c.x() + r * qCos(a), c.y() + r * qSin(a));
    }
    return points;
}

// Body top 18% down, a tab 40% wide raised another 12% with a slanted step 10% wide, bottom 12%
// above the box bottom; height 10 from y 0 puts the tab at 0.6, body at 1.8, bottom at 8.8.
QPainterPath folderPath(const QRectF &b)
{
    QPainterPath path;
    const qreal tabW = b.width() * 0.4;
    const qreal top = b.top() + b.height() * 0.18;
    const qreal tabTop = top - b.height() * 0.12;
    path.moveTo(b.left(), b.bottom() - b.height() * 0.12);
    path.lineTo(b.left(), tabTop);
    path.lineTo(b.left() + tabW, tabTop);
    path.lineTo(b.left() + tabW + b.width() * 0.1, top);
    path.lineTo(b.right(), top);
    path.lineTo(b.right(), b.bottom() - b.height() * 0.12);
    path.closeSubpath();
    return path;
}

// Two quadratic curves with control points 10% beyond top and bottom, plus a pupil of radius 13%
// of the width; callers pass a vertically squashed box.
void eye(QPainter &p, const QRectF &b)
{
    QPainterPath path;
    const QPointF l(b.left(), b.center().y()), r(b.right(), b.center().y());
    path.moveTo(l);
    path.quadTo(QPointF(b.center().x(), b.top() - b.height() * 0.1), r);
    path.quadTo(QPointF(b.center().x(), b.bottom() + b.height() * 0.1), l);
    p.drawPath(path);
    p.drawEllipse(b.center(), b.width() * 0.13, b.width() * 0.13);
}

} // namespace

// Save and restore keep pen, brush and hints from leaking into the caller's later drawing. The pen
// is width/11 but at least 1.2: 12 px gives 1.2, 36 px about 3.27.
void paintSidebarIcon(QPainter &p, SidebarIcon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax(1.2, box.width() / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // All shapes use b, inset 12% per side: an 18-px box leaves a 13.68-px square starting 2.16 px
    // in.
    const QRectF b = box.adjusted(box.width() * 0.12, box.height() * 0.12, -box.width() * 0.12,
                                  -box.height() * 0.12);
    const QPointF c = b.center();
    const qreal w = b.width(), h = b.height();
    switch (icon) {
    case SidebarIcon::ArrowRight:
        p.drawPolyline(QPolygonF{{c.x() - w * 0.15, c.y() - h * 0.3}, {c.x() + w * 0.15, c.y()},
                                 {c.x() - w * 0.15, c.y() + h * 0.3}});
        break;
    case SidebarIcon::ArrowDown:
        p.drawPolyline(QPolygonF{{c.x() - w * 0.3, c.y() - h * 0.15}, {c.x(), c.y() + h * 0.15},
                                 {c.x() + w * 0.3, c.y() - h * 0.15}});
        break;
    case SidebarIcon::FolderOutline:
        p.drawPath(folderPath(b));
        break;
    // Filled variants set the brush; outline ones keep NoBrush.
    case SidebarIcon::FolderFilled:
        p.setBrush(color);
        p.drawPath(folderPath(b));
        break;
    case SidebarIcon::Star:
        p.setBrush(color);
        p.drawPolygon(starPolygon(b));
        break;
    case SidebarIcon::StarOutline:
        p.drawPolygon(starPolygon(b));
        break;
    case SidebarIcon::Branch: {
        const qreal r = w * 0.13;
        const QPointF top(b.left() + w * 0.3, b.top() + r), bottom(b.left() + w * 0.3, b.bottom() - r);
        const QPointF side(b.right() - w * 0.25, b.top() + h * 0.35);
        p.drawLine(top, bottom);
        p.drawEllipse(top, r, r);
        p.drawEllipse(bottom, r, r);
        p.drawEllipse(side, r, r);
        QPainterPath path;
        path.moveTo(side.x(), side.y() + r);
        path.quadTo(QPointF(side.x(), bottom.y() - h * 0.2), QPointF(top.x(), bottom.y() - h * 0.25));
        p.drawPath(path);
        break;
    }
    case SidebarIcon::Refresh: {
        const QRectF arc = b.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08);
        // Qt arc angles are sixteenths of a degree, counterclockwise from 3 o'clock, so 290
        // degrees from 60 leaves a 70-degree gap. The arrowhead sits at the 60-degree end, with y
        // subtracted because screen y grows downward.
        p.drawArc(arc, 60 * 16, 290 * 16);
        const QPointF tip(arc.center().x() + arc.width() / 2 * qCos(qDegreesToRadians(60.0)),
                          arc.center().y() - arc.height() / 2 * qSin(qDegreesToRadians(60.0)));
        p.drawLine(tip, tip + QPointF(-w * 0.3, -h * 0.02));
        p.drawLine(tip, tip + QPointF(w * 0.02, h * 0.3));
        break;
    }
    case SidebarIcon::EyeOpen:
        eye(p, b.adjusted(0, h * 0.2, 0, -h * 0.2));
        break;
    case SidebarIcon::EyeCrossed:
        eye(p, b.adjusted(0, h * 0.2, 0, -h * 0.2));
        // The slash spans the full box, not the flattened one given to eye.
        p.drawLine(b.topRight(), b.bottomLeft());
        break;
    case SidebarIcon::List:
        // Lines at 20%, 50% and 80% of the height; with the round-capped pen each drawPoint
        // becomes a bullet as wide as the pen.
        for (int i = 0; i < 3; ++i) {
            const qreal y = b.top() + h * (0.2 + 0.3 * i);
            p.drawPoint(QPointF(b.left() + w * 0.08, y));
            p.drawLine(QPointF(b.left() + w * 0.3, y), QPointF(b.right(), y));
        }
        break;
    case SidebarIcon::Plus:
        p.drawLine(QPointF(c.x(), b.top()), QPointF(c.x(), b.bottom()));
        p.drawLine(QPointF(b.left(), c.y()), QPointF(b.right(), c.y()));
        break;
    case SidebarIcon::BrokenLink: {
        const QRectF l(b.left(), c.y() - h * 0.2, w * 0.45, h * 0.4);
        const QRectF r(b.right() - w * 0.45, c.y() - h * 0.2, w * 0.45, h * 0.4);
        p.drawRoundedRect(l, h * 0.2, h * 0.2);
        p.drawRoundedRect(r, h * 0.2, h * 0.2);
        p.drawLine(QPointF(c.x() - w * 0.05, b.top()), QPointF(c.x() + w * 0.05, b.top() + h * 0.2));
        p.drawLine(QPointF(c.x() - w * 0.05, b.bottom() - h * 0.2), QPointF(c.x() + w * 0.05, b.bottom()));
        break;
    }
    case SidebarIcon::NewFolder:
        p.drawPath(folderPath(b));
        p.drawLine(QPointF(c.x(), c.y() - h * 0.1), QPointF(c.x(), c.y() + h * 0.3));
        p.drawLine(QPointF(c.x() - w * 0.2, c.y() + h * 0.1), QPointF(c.x() + w * 0.2, c.y() + h * 0.1));
        break;
    case SidebarIcon::Server:
        for (int i = 0; i < 2; ++i) {
            const QRectF unit(b.left(), b.top() + i * h * 0.52, w, h * 0.44);
            p.drawRoundedRect(unit, 2, 2);
            p.drawPoint(QPointF(unit.left() + w * 0.2, unit.center().y()));
        }
        break;
    case SidebarIcon::SubArrow:
        p.drawPolyline(QPolygonF{{b.left() + w * 0.25, b.top()}, {b.left() + w * 0.25, c.y() + h * 0.1},
                                 {b.right(), c.y() + h * 0.1}});
        p.drawPolyline(QPolygonF{{b.right() - w * 0.25, c.y() - h * 0.15}, {b.right(), c.y() + h * 0.1},
                                 {b.right() - w * 0.25, c.y() + h * 0.35}});
        break;
    }
    p.restore();
}

// Example: size 16 gives a 16-px and a 32-px pixmap, the second tagged with ratio 2 so QIcon can
// pick it on high-density screens. Each starts transparent, and its painter ends before the pixmap
// is handed on.
QIcon sidebarIcon(SidebarIcon icon, const QColor &color, int size)
{
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paintSidebarIcon(p, icon, QRectF(0, 0, size * scale, size * scale), color);
        p.end();
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap);
    }
    return result;
}
