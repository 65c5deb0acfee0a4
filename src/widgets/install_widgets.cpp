/*
 * Small building blocks for install screens. A centred icon-and-text status line is recoloured as
 * a whole by set(). A command box has a button that copies the command and confirms with a toast.
 * A spinner has an endless animation that runs only while the spinner is shown.
 */
#include "widgets/install_widgets.h"

#include "style/theme.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

StatusLine::StatusLine(QWidget *parent)
    : QWidget(parent), _icon(new IconView(LineIcon::Hourglass, theme::kDimText, 16, this)), _text(new QLabel(this))
{
    QFont font = _text->font();
    font.setPixelSize(13);
    _text->setFont(font);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Stretches on both sides keep the icon and the text centred together in whatever width the
    // row gets.
    row->addStretch();
    row->addWidget(_icon);
    row->addWidget(_text);
    row->addStretch();
}

void StatusLine::set(LineIcon icon, const QString &text, const QColor &color)
{
    _icon->setIcon(icon, color);
    _text->setText(text);
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(color)));
}

QString StatusLine::text() const
{
    return _text->text();
}

LineIcon StatusLine::icon() const
{
    return _icon->icon();
}

CommandBox::CommandBox(const QString &command, QWidget *parent)
    : QFrame(parent), _command(new QLabel(command, this)), _copy(new QToolButton(this))
{
    setObjectName(QStringLiteral("commandBox"));
    setStyleSheet(QStringLiteral("#commandBox { background: #111113; border: 1px solid #333338; border-radius: 8px; }"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    _command->setFont(mono);
    _command->setStyleSheet(QStringLiteral("color: white;"));
    _command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _copy->setIcon(lineIcon(LineIcon::Copy, theme::kDimText, 14));
    _copy->setToolTip(QStringLiteral("Copier"));
    _copy->setAutoRaise(true);
    _copy->setCursor(Qt::PointingHandCursor);
    _copy->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 5px; }"
                                        "QToolButton:hover { background: #2A2A2E; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->addWidget(_command, 1);
    row->addWidget(_copy);
    connect(_copy, &QToolButton::clicked, this, &CommandBox::_copyCommand);
}

void CommandBox::setCommand(const QString &command)
{
    _command->setText(command);
}

QString CommandBox::command() const
{
    return _command->text();
}

void CommandBox::_copyCommand()
{
    // The label's current text is copied, so after setCommand the button copies the new command.
    QGuiApplication::clipboard()->setText(_command->text());
    Toast::ofWindow(this)->showMessage(QStringLiteral("Commande copiée."), kNoticeMs);
}

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(900);
    // One turn takes 900 ms, and a loop count of -1 repeats it until stopped; each new value only
    // schedules a repaint.
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation runs only while the spinner is shown, so a hidden spinner costs no repaints.
    _turn.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _turn.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 24 px the pen is 3 px, and the arc is inset by one pen width on every side so the stroke
    // is not clipped.
    const qreal pen = std::max(1.5, width() / 8.0);
    p.setPen(QPen(theme::kSeed, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt's angles are in sixteenths of a degree: a 270° arc leaves a quarter gap, and the negated
    // start angle makes the arc turn clockwise as the value grows.
    p.drawArc(arc, int(-_turn.currentValue().toReal() * 16), 270 * 16);
}
