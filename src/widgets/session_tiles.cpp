/*
 * Draws and lays out the rows of the session picker. ClickableCard turns a QFrame into a focusable
 * card that emits clicked on a left click released inside it, or on Return, Enter or Space.
 * SessionTile fills such a card from a FolderSession: a painted icon, the elided name, the
 * creation date from _frenchDate, the last activity from _ago, a StatusBadge chosen through
 * sessionPlace, and a delete button forwarded as killRequested. FreshSessionTile is the plain card
 * for starting a new session. Icons are stroked by paintTileIcon into pixmaps drawn at twice their
 * logical size.
 */
#include "widgets/session_tiles.h"

#include "style/theme.h"
#include "util/visible_label.h"
#include "widgets/sidebar_icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Icon size in logical pixels; iconLabel makes the label around it 6 pixels larger on each axis.
constexpr int kIconSize = 22;
// Width in pixels that a session name is elided to, so a long name cannot widen the row.
constexpr int kNameWidth = 320;
const QColor kCard{0x26, 0x26, 0x26};
const QColor kCardHover{0x30, 0x30, 0x30};
const QColor kOutline{0x3A, 0x3A, 0x3A};
const QColor kDetached{0x9E, 0x9E, 0x9E};

enum class TileIcon { Robot, Terminal, Trash };

// Coordinates are fractions of the box after a 10% inset on every side (w and h), so each icon
// scales with the box. The pen is a twelfth of the box width but never thinner than 1.4: a 22 box
// gives about 1.83, a 16 box gives 1.4.
void paintTileIcon(QPainter &p, TileIcon icon, const QRectF &box, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, qMax(1.4, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF b = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
    const qreal w = b.width(), h = b.height();
    switch (icon) {
    case TileIcon::Robot: {
        // Robot: a rounded head over the lower part, an antenna line with a filled tip, two filled
        // eyes, and a mouth line drawn after the brush is cleared.
        const QRectF head(b.left() + w * 0.1, b.top() + h * 0.28, w * 0.8, h * 0.62);
        p.drawRoundedRect(head, w * 0.14, w * 0.14);
        p.drawLine(QPointF(b.center().x(), head.top()), QPointF(b.center().x(), b.top() + h * 0.1));
        p.setBrush(color);
        p.drawEllipse(QPointF(b.center().x(), b.top() + h * 0.08), w * 0.06, w * 0.06);
        p.drawEllipse(QPointF(head.left() + w * 0.25, head.top() + h * 0.24), w * 0.08, w * 0.08);
        p.drawEllipse(QPointF(head.right() - w * 0.25, head.top() + h * 0.24), w * 0.08, w * 0.08);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(head.left() + w * 0.25, head.bottom() - h * 0.16),
                   QPointF(head.right() - w * 0.25, head.bottom() - h * 0.16));
        break;
    }
    case TileIcon::Terminal: {
        // Terminal: a rounded frame with a prompt chevron and an underline to its right.
        const QRectF frame(b.left(), b.top() + h * 0.1, w, h * 0.8);
        p.drawRoundedRect(frame, w * 0.1, w * 0.1);
        QPainterPath chevron;
        chevron.moveTo(frame.left() + w * 0.18, frame.top() + h * 0.22);
        chevron.lineTo(frame.left() + w * 0.38, frame.center().y());
        chevron.lineTo(frame.left() + w * 0.18, frame.bottom() - h * 0.22);
        p.drawPath(chevron);
        p.drawLine(QPointF(frame.left() + w * 0.48, frame.bottom() - h * 0.22),
                   QPointF(frame.right() - w * 0.16, frame.bottom() - h * 0.22));
        break;
    }
    case TileIcon::Trash: {
        // Trash: a lid line, a handle made of three segments, a tapered can, and one stroke down
        // its middle.
        p.drawLine(QPointF(b.left(), b.top() + h * 0.18), QPointF(b.right(), b.top() + h * 0.18));
        p.drawLine(QPointF(b.left() + w * 0.36, b.top() + h * 0.18), QPointF(b.left() + w * 0.4, b.top()));
        p.drawLine(QPointF(b.left() + w * 0.4, b.top()), QPointF(b.right() - w * 0.4, b.top()));
        p.drawLine(QPointF(b.right() - w * 0.4, b.top()), QPointF(b.right() - w * 0.36, b.top() + h * 0.18));
        QPainterPath can;
        can.moveTo(b.left() + w * 0.12, b.top() + h * 0.18);
        can.lineTo(b.left() + w * 0.2, b.bottom());
        can.lineTo(b.right() - w * 0.2, b.bottom());
        can.lineTo(b.right() - w * 0.12, b.top() + h * 0.18);
        p.drawPath(can);
        p.drawLine(QPointF(b.center().x(), b.top() + h * 0.38), QPointF(b.center().x(), b.bottom() - h * 0.16));
        break;
    }
    }
}

QPixmap tileIcon(TileIcon icon, const QColor &color, int size)
{
    // A fixed ratio of 2 keeps the icon sharp on dense screens: a size of 22 gives a 44 by 44
    // pixmap that is shown as 22 logical pixels.
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap holds undefined pixels, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintTileIcon(p, icon, QRectF(0, 0, size, size), color);
    return pixmap;
}

QLabel *iconLabel(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(kIconSize + 6, kIconSize + 6);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Outside text (names, commands) is never read as rich text.
QLabel *plainLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::rgba(color)));
    return label;
}

// Hover changes the background to kCardHover, and focus colours the border with theme::kSeed.
// Session tiles pass the same colour for background and border, so their border only shows when
// they have focus.
QString cardStyle(const QString &objectName, const QColor &background, const QColor &border)
{
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                          "#%1:hover { background: %4; }"
                          "#%1:focus { border-color: %5; }")
        .arg(objectName, background.name(), border.name(), kCardHover.name(), theme::kSeed.name());
}

} // namespace

// Counts whole units, rounded down: 59 s gives "à l'instant", 150 s gives 2 min, 7200 s gives 2 h,
// 90000 s (25 h) gives 1 j. A time after now gives a negative count, which is always under one
// minute.
QString _ago(const QDateTime &time, const QDateTime &now)
{
    const qint64 seconds = time.secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QStringLiteral("à l'instant");
    if (minutes < 60)
        return QStringLiteral("il y a %1 min").arg(minutes);
    const qint64 hours = seconds / 3600;
    if (hours < 24)
        return QStringLiteral("il y a %1 h").arg(hours);
    return QStringLiteral("il y a %1 j").arg(seconds / 86400);
}

QString _frenchDate(const QDateTime &time)
{
    // Abbreviated French month names, looked up by month number minus one.
    static const QStringList months{
        QStringLiteral("janv."), QStringLiteral("févr."), QStringLiteral("mars"), QStringLiteral("avr."),
        QStringLiteral("mai"),   QStringLiteral("juin"),  QStringLiteral("juil."), QStringLiteral("août"),
        QStringLiteral("sept."), QStringLiteral("oct."),  QStringLiteral("nov."), QStringLiteral("déc.")};
    const QDate date = time.date();
    const QTime clock = time.time();
    // The day and year are not padded, while the hour and minute are padded to two digits, so hour
    // 9 and minute 7 become 09:07.
    return QStringLiteral("%1 %2 %3 à %4:%5")
        .arg(date.day())
        .arg(months.at(date.month() - 1))
        .arg(date.year())
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

ClickableCard::ClickableCard(QWidget *parent) : QFrame(parent)
{
    // The hover attribute makes the :hover style rule apply. Strong focus lets Tab and clicks
    // focus the card, which the :focus border and keyPressEvent rely on.
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickableCard::mousePressEvent(QMouseEvent *event)
{
    // Records whether the press used the left button, so a release only counts as a click after a
    // left press on this card.
    _pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ClickableCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both the press and the release to use the left button, and the release to land
    // inside the card; dragging out before releasing cancels it.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (click)
        emit clicked();
    else
        QFrame::mouseReleaseEvent(event);
}

void ClickableCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Return, Enter and Space activate the card and are consumed here; every other key goes on to
    // QFrame.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// Counts tmux clients: when the session is open here, one of them is this window's tab, so more
// than one means another device too. Example: (1, true) gives Here, (2, true) HereAndOtherDevice,
// (1, false) OtherDevice, (0, false) Detached.
SessionPlace sessionPlace(int attachedClients, bool openHere)
{
    if (openHere)
        return attachedClients > 1 ? SessionPlace::HereAndOtherDevice : SessionPlace::Here;
    return attachedClients > 0 ? SessionPlace::OtherDevice : SessionPlace::Detached;
}

QString StatusBadge::textFor(SessionPlace place)
{
    // Detached leaves the switch and gets the default text below.
    switch (place) {
    case SessionPlace::Here:
        return QStringLiteral("Ouverte dans cette fenêtre");
    case SessionPlace::HereAndOtherDevice:
        return QStringLiteral("Ouverte ici et sur un autre appareil");
    case SessionPlace::OtherDevice:
        return QStringLiteral("Attachée à un appareil");
    case SessionPlace::Detached:
        break;
    }
    return QStringLiteral("Détachée");
}

StatusBadge::StatusBadge(SessionPlace place, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("statusBadge"));
    setText(textFor(place));
    QFont font = this->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    // Amber when taking the session here would move another device's view.
    const QColor colour = place == SessionPlace::Here ? theme::kSeed
        : place == SessionPlace::Detached             ? kDetached
                                                      : theme::kWarning;
    // The badge's background is its text colour at 15% opacity.
    QColor fill = colour;
    fill.setAlphaF(0.15);
    setStyleSheet(QStringLiteral("#statusBadge { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; }")
                      .arg(colour.name(), theme::rgba(fill)));
    // The badge keeps the width of its text instead of stretching across the column.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

SessionTile::SessionTile(const FolderSession &session, const QDateTime &now, bool openHere, QWidget *parent)
    : ClickableCard(parent), _session(session)
{
    setObjectName(QStringLiteral("sessionTile"));
    setStyleSheet(cardStyle(objectName(), kCard, kCard));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    // A session that looks busy gets the robot icon in the seed colour; any other gets the
    // terminal icon in the dim colour.
    const bool busy = session.looksBusy();
    row->addWidget(iconLabel(tileIcon(busy ? TileIcon::Robot : TileIcon::Terminal,
                                      busy ? theme::kSeed : theme::kDimText, kIconSize), this),
                   0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    QLabel *name = plainLabel(QString(), 12, theme::kText, this);
    name->setObjectName(QStringLiteral("sessionName"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    name->setFont(mono);
    // Middle elision keeps both ends of a long name visible, and the tooltip shows the name in
    // full.
    name->setText(QFontMetrics(mono).elidedText(visibleLabel(session.name), Qt::ElideMiddle, kNameWidth));
    name->setToolTip(visibleLabel(session.name));
    column->addWidget(name);
    _created = plainLabel(QStringLiteral("Créée le ") + _frenchDate(session.created), 11, theme::kDimText, this);
    // Joins the relative time of the last activity and the session's command with a middle dot.
    _activity = plainLabel(QStringLiteral("Dernière activité ") + _ago(session.lastActivity, now) + QStringLiteral(" · ")
                               + session.command,
                           11, theme::kDimText, this);
    column->addWidget(_created);
    column->addWidget(_activity);
    column->addWidget(new StatusBadge(sessionPlace(session.attached, openHere), this), 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("killSession"));
    _delete->setIcon(QIcon(tileIcon(TileIcon::Trash, theme::kDimText, 16)));
    _delete->setToolTip(QStringLiteral("Fermer cette session"));
    _delete->setAutoRaise(true);
    // The arrow cursor sets the button apart from the card's pointing hand.
    _delete->setCursor(Qt::ArrowCursor);
    // The tool button takes its own clicks, so they emit killRequested and never the card's
    // clicked.
    connect(_delete, &QToolButton::clicked, this, &SessionTile::killRequested);
    row->addWidget(_delete, 0, Qt::AlignVCenter);
}

QString SessionTile::details() const
{
    // The badge is found through findChild because the tile keeps no pointer to it. The lines come
    // in the order the card shows them.
    return _created->text() + u'\n' + _activity->text() + u'\n' + findChild<StatusBadge *>()->text();
}

FreshSessionTile::FreshSessionTile(QWidget *parent) : ClickableCard(parent)
{
    setObjectName(QStringLiteral("freshSessionTile"));
    setStyleSheet(cardStyle(objectName(), QColor(0x1C, 0x1C, 0x1C), kOutline));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto *plus = new QLabel(this);
    // The plus icon is 4 pixels smaller than the session icons, but its label is as wide as
    // iconLabel's (kIconSize + 6), so this card's text lines up with the session names.
    plus->setPixmap(sidebarIcon(SidebarIcon::Plus, theme::kText, kIconSize - 4).pixmap(kIconSize - 4));
    plus->setFixedSize(kIconSize + 6, kIconSize - 4);
    plus->setAlignment(Qt::AlignCenter);
    row->addWidget(plus);
    row->addWidget(plainLabel(QStringLiteral("Démarrer une session neuve"), 13, theme::kText, this), 1);
}
