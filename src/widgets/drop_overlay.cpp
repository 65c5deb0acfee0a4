/*
 * Paints a tinted, bordered pane over the terminal area, with a download mark and a line of text
 * centred together as one block. It ignores the mouse so the drag under it carries on, and an
 * event filter on the area keeps it the area's size. It starts hidden; showing and hiding it is
 * left to its owner.
 */
#include "widgets/drop_overlay.h"

#include "style/theme.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr double kTintOpacity = 0.12;
constexpr int kBorder = 2;
constexpr int kIconSize = 56;
constexpr int kGap = 14;
} // namespace

DropOverlay::DropOverlay(QWidget *area) : QWidget(area)
{
    setObjectName(QStringLiteral("dropOverlay"));
    // The drag keeps going to the area under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(area->rect());
    area->installEventFilter(this);
    hide();
}

QString DropOverlay::text()
{
    return QStringLiteral("Déposez un dossier pour l'ouvrir, ou des fichiers pour les joindre");
}

bool DropOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = theme::kSeed;
    tint.setAlphaF(kTintOpacity);
    painter.fillRect(rect(), tint);
    painter.setPen(QPen(theme::kSeed, kBorder));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is pulled in by half the border so the whole 2 px stroke lands inside the
    // widget instead of half of it being clipped.
    painter.drawRect(QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));

    QFont font = painter.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    // Centres icon, gap and text as one block: in a 400 px tall pane with a 19 px line, top is
    // (400 − 56 − 14 − 19) / 2 = 155.
    const int top = (height() - kIconSize - kGap - textHeight) / 2;

    // A download mark: an arrow down onto a tray.
    const QPointF centre(width() / 2.0, top + kIconSize / 2.0);
    // The mark is laid out on an eight-unit grid; at 56 px one unit is 7 px, and the tray spans
    // 3.2 units on either side of the centre.
    const double unit = kIconSize / 8.0;
    painter.setPen(QPen(theme::kSeed, unit * 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(centre + QPointF(0, -3 * unit), centre + QPointF(0, 1.5 * unit));
    painter.drawPolyline(QPolygonF{centre + QPointF(-2 * unit, -0.5 * unit), centre + QPointF(0, 1.5 * unit),
                                   centre + QPointF(2 * unit, -0.5 * unit)});
    painter.drawPolyline(QPolygonF{centre + QPointF(-3.2 * unit, 1.5 * unit), centre + QPointF(-3.2 * unit, 3.2 * unit),
                                   centre + QPointF(3.2 * unit, 3.2 * unit), centre + QPointF(3.2 * unit, 1.5 * unit)});

    painter.setFont(font);
    painter.setPen(theme::kText);
    const QRect textRect(0, top + kIconSize + kGap, width(), textHeight);
    painter.drawText(textRect, Qt::AlignCenter, text());
}
