/*
 * Builds a bar of on-screen keys from the static keys() table, with a compose switch at its right
 * end. Each key button sends its bytes through onSend, and the switch calls onToggleCompose; if
 * either callback is left empty, its clicks do nothing. None of the buttons takes focus, and
 * setComposeVisible only recolours the switch, leaving the compose bar itself to the owner.
 */
#include "widgets/key_bar.h"

#include "style/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>

namespace {
const QColor kBackground{0x12, 0x12, 0x12};
const QColor kCap{0x2A, 0x2A, 0x2E};
const QColor kCapPressed{0x3A, 0x3A, 0x40};
} // namespace

const QList<KeyBar::Key> &KeyBar::keys()
{
    // Built once on first call and shared by every bar; the order here is the order of the
    // buttons.
    static const QList<Key> table{
        {QStringLiteral("esc"), QByteArray("\x1b")},
        {QStringLiteral("tab"), QByteArray("\t")},
        {QStringLiteral("⏎"), QByteArray("\r")},
        {QStringLiteral("^C"), QByteArray("\x03")},
        {QStringLiteral("^D"), QByteArray("\x04")},
        {QStringLiteral("^Z"), QByteArray("\x1a")},
        {QStringLiteral("^L"), QByteArray("\x0c")},
        {QStringLiteral("↑"), QByteArray("\x1b[A")},
        {QStringLiteral("↓"), QByteArray("\x1b[B")},
        {QStringLiteral("←"), QByteArray("\x1b[D")},
        {QStringLiteral("→"), QByteArray("\x1b[C")},
    };
    return table;
}

KeyBar::KeyBar(QWidget *parent) : QWidget(parent), _composeToggle(new QToolButton(this))
{
    setObjectName(QStringLiteral("keyBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    // One style sheet styles the bar and every key cap by object name; a pressed cap turns a shade
    // lighter.
    setStyleSheet(QStringLiteral("#keyBar { background: %1; }"
                                 "QToolButton#keyCap { background: %2; color: white; border: none; border-radius: 6px;"
                                 " font-family: monospace; font-size: 13px; padding: 0 8px; }"
                                 "QToolButton#keyCap:pressed { background: %3; }")
                      .arg(kBackground.name(), kCap.name(), kCapPressed.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(0);

    // The keys scroll sideways when the window is too narrow for all of them.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A click on a row or a key leaves the keyboard where the user was typing.
    scroll->setFocusPolicy(Qt::NoFocus);
    // A resizable row is never narrower than the viewport, and no scroll bar is ever drawn, even
    // when the keys overflow.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #keyRow { background: transparent; }"));
    auto *row = new QWidget(scroll);
    row->setObjectName(QStringLiteral("keyRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 5, 8, 5);
    rowLayout->setSpacing(6);
    for (const Key &key : keys()) {
        auto *button = new QToolButton(row);
        button->setObjectName(QStringLiteral("keyCap"));
        button->setText(key.label);
        button->setMinimumWidth(40);
        // Caps are 42 − 10 = 32 px tall, which with the row's 5 px top and bottom margins fills
        // the bar's whole height.
        button->setFixedHeight(kHeight - 10);
        button->setFocusPolicy(Qt::NoFocus); // the terminal keeps the keyboard
        // Each lambda holds its own copy of the key's bytes, and onSend is read at click time, so
        // a handler set after construction still gets the clicks.
        connect(button, &QToolButton::clicked, this, [this, bytes = key.bytes] {
            if (onSend)
                onSend(bytes);
        });
        rowLayout->addWidget(button);
        _keys.append(button);
    }
    // The stretch holds the keys to the left when the bar is wider than they need.
    rowLayout->addStretch(1);
    scroll->setWidget(row);
    layout->addWidget(scroll, 1);

    auto *line = new QWidget(this);
    line->setFixedSize(1, 24);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kDivider.name()));
    layout->addWidget(line, 0, Qt::AlignVCenter);

    _composeToggle->setObjectName(QStringLiteral("composeToggle"));
    _composeToggle->setText(QStringLiteral("⌨"));
    _composeToggle->setFixedSize(40, kHeight);
    _composeToggle->setAutoRaise(true);
    _composeToggle->setFocusPolicy(Qt::NoFocus);
    connect(_composeToggle, &QToolButton::clicked, this, [this] {
        if (onToggleCompose)
            onToggleCompose();
    });
    layout->addWidget(_composeToggle);
    // The switch starts dimmed, as for a hidden compose bar.
    setComposeVisible(false);
}

void KeyBar::setComposeVisible(bool visible)
{
    _composeToggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; }")
                                      .arg(theme::rgba(visible ? theme::kText : theme::kDimText)));
}

QToolButton *KeyBar::keyButton(const QString &label) const
{
    // Looks keys up by their shown label; the first match wins, and an unknown label gives
    // nullptr.
    for (QToolButton *button : _keys)
        if (button->text() == label)
            return button;
    return nullptr;
}
