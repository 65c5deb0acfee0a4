/*
 * Paints each dialog icon with QPainter into two pixmaps, one at the logical size and one at twice
 * it, so the icon stays sharp on high-density screens.
 */
#include "widgets/dialog_icons.h"

#include <QPainter>
#include <QPixmap>

namespace {

void paintDialogIcon(QPainter &p, DialogIcon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the box but never drops below 1.2 px: a 16 px box gives 16/12 ≈ 1.33
    // px, and its 32 px copy gives 2.67 px.
    p.setPen(QPen(color, std::max(1.2, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Shapes fill the middle 64% of the box; at 16 px the inset is 2.88 on each side, leaving
    // 10.24.
    const QRectF b = box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18,
                                  -box.height() * 0.18);
    const QPointF c = b.center();
    const qreal w = b.width(), h = b.height();
    switch (icon) {
    case DialogIcon::Lightning:
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{c.x() + w * 0.1, b.top()}, {b.left() + w * 0.15, c.y() + h * 0.08},
                                {c.x(), c.y() + h * 0.08}, {c.x() - w * 0.1, b.bottom()},
                                {b.right() - w * 0.15, c.y() - h * 0.08}, {c.x(), c.y() - h * 0.08}});
        break;
    case DialogIcon::Close:
        p.drawLine(b.topLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomLeft());
        break;
    case DialogIcon::Check:
        // The check gets a heavier stroke than the other icons, at least 1.6 px.
        p.setPen(QPen(color, std::max(1.6, box.width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{b.left(), c.y()}, {b.left() + w * 0.38, b.bottom() - h * 0.12},
                                 {b.right(), b.top() + h * 0.12}});
        break;
    case DialogIcon::More:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(c.x(), c.y() + i * h * 0.36), w * 0.1, w * 0.1);
        break;
    }
    p.restore();
}

} // namespace

QIcon dialogIcon(DialogIcon icon, const QColor &color, int size)
{
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paintDialogIcon(p, icon, QRectF(0, 0, size * scale, size * scale), color);
        // The painter must finish before the pixmap is marked with its scale and handed to the
        // icon.
        p.end();
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap);
    }
    return result;
}
