/*
 * Shows each command from Settings as a clickable tile in a scroll area and routes each tile's
 * run, edit and delete callbacks back to the sidebar. Settings is the only store: adding, editing
 * and deleting write to it, and its changed signal makes _rebuild discard every tile and create
 * fresh ones, so a tile holds only a copy of its command and its index. The options menu and the
 * command dialog run as coroutines started from clicks. Each coroutine checks a QPointer after
 * awaiting, since the tile or the sidebar can be deleted while a menu or dialog is open.
 */
#include "widgets/command_sidebar.h"

#include "services/settings.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/command_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/sidebar_palette.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>


// ---- a tile ---------------------------------------------------------------------------------

CommandTile::CommandTile(const SavedCommand &command, QWidget *parent)
    : QFrame(parent), _command(command), _options(new QToolButton(this))
{
    setObjectName(QStringLiteral("commandTile"));
    setCursor(Qt::PointingHandCursor);
    // Needed for the stylesheet background to be painted on this frame.
    setAttribute(Qt::WA_StyledBackground);
    // Sets the transparent, unhovered background before any mouse event.
    _setHovered(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 4, 6);
    layout->setSpacing(8);

    auto *play = new QLabel(QStringLiteral("▶"), this);
    play->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::kSeed.name()));
    layout->addWidget(play, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *label = new ElidedLabel(command.label, this);
    label->setObjectName(QStringLiteral("commandLabel"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 500;"));
    auto *text = new ElidedLabel(command.command, this);
    text->setObjectName(QStringLiteral("commandText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    text->setFont(mono);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(sidebar_palette::dimText.name()));
    texts->addWidget(label);
    texts->addWidget(text);
    // Stretch 1 gives the two texts all the width that the play mark and the options button leave.
    layout->addLayout(texts, 1);

    _options->setObjectName(QStringLiteral("commandOptions"));
    _options->setText(QStringLiteral("⋮"));
    _options->setToolTip(QStringLiteral("Options"));
    _options->setAutoRaise(true);
    // No focus, so clicking it leaves keyboard focus where it was.
    _options->setFocusPolicy(Qt::NoFocus);
    _options->setFixedSize(24, 28);
    _options->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 16px; }")
                                .arg(sidebar_palette::subText.name()));
    // The click only starts _showOptions; its task is handed to startDetached instead of being
    // awaited here.
    connect(_options, &QToolButton::clicked, this, [this] { startDetached(_showOptions()); });
    layout->addWidget(_options, 0, Qt::AlignVCenter);
}

void CommandTile::_setHovered(bool hovered)
{
    // The whole stylesheet is replaced at each hover change; the object-name selector keeps it
    // from reaching the child labels.
    setStyleSheet(QStringLiteral("#commandTile { background: %1; border-radius: 6px; }")
                      .arg(hovered ? sidebar_palette::activeRow.name() : QStringLiteral("transparent")));
}

void CommandTile::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    _setHovered(true);
}

void CommandTile::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    _setHovered(false);
}

void CommandTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Runs only if the release happens over the tile, so pressing and then dragging off the tile
    // cancels the run.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onRun)
        onRun();
}

QCoro::Task<> CommandTile::_showOptions()
{
    // The tile may be deleted while its menu is open, for instance by a rebuild after a settings
    // change.
    QPointer<CommandTile> self(this);
    // Parented to the tile and deleted on close, so the menu never outlives it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("commandMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Modifier"))->setData(QStringLiteral("edit"));
    menu->addAction(QStringLiteral("Supprimer"))->setData(QStringLiteral("delete"));
    // Opens the menu at the options button's bottom-left corner, converted to screen coordinates.
    const QString choice = co_await popupChoice(menu, _options->mapToGlobal(QPoint(0, _options->height())));
    // If the tile was replaced meanwhile, its callbacks and their captured index must not run.
    if (!self)
        co_return;
    // The action's data decides, not its shown text; an empty choice from a closed menu does
    // nothing.
    if (choice == QLatin1String("edit") && onEdit)
        onEdit();
    else if (choice == QLatin1String("delete") && onDelete)
        onDelete();
}

// ---- the panel ------------------------------------------------------------------------------

CommandSidebar::CommandSidebar(Settings &settings, std::function<void(const QString &)> onRun, QWidget *parent)
    : QWidget(parent), _settings(settings), _onRun(std::move(onRun)), _addButton(new QToolButton(this)),
      _empty(new QLabel(QStringLiteral("Aucune commande.\nAjoutez-en une avec +"), this)), _list(new QWidget)
{
    setObjectName(QStringLiteral("commandSidebar"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#commandSidebar { background: %1; }").arg(sidebar_palette::background.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 8, 6, 8);
    auto *title = new QLabel(QStringLiteral("Commandes"), this);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14px;"));
    header->addWidget(title, 1);
    _addButton->setObjectName(QStringLiteral("addCommandButton"));
    _addButton->setText(QStringLiteral("+"));
    _addButton->setToolTip(QStringLiteral("Ajouter une commande"));
    _addButton->setAutoRaise(true);
    _addButton->setFocusPolicy(Qt::NoFocus);
    _addButton->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 20px; }"));
    // The add dialog runs as a coroutine; the click handler returns at once.
    connect(_addButton, &QToolButton::clicked, this, [this] { startDetached(_add()); });
    header->addWidget(_addButton);
    layout->addLayout(header);

    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(sidebar_palette::divider.name()));
    layout->addWidget(line);

    _empty->setObjectName(QStringLiteral("commandsEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 24px 8px;")
                              .arg(sidebar_palette::dimText.name()));
    // The empty text sits above the scroll area and is shown only while there are no commands.
    layout->addWidget(_empty);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("commandList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A click on a row or a key leaves the keyboard where the user was typing.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The row widget follows the viewport's width, so tiles fill it; with the horizontal bar off,
    // nothing scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #commandRows { background: transparent; }"));
    _list->setObjectName(QStringLiteral("commandRows"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(6, 6, 6, 6);
    _listLayout->setSpacing(2);
    scroll->setWidget(_list);
    layout->addWidget(scroll, 1);

    // Each Settings::changed rebuilds the whole list; _rebuild also fills it once here.
    connect(&_settings, &Settings::changed, this, &CommandSidebar::_rebuild);
    _rebuild();
}

QList<CommandTile *> CommandSidebar::tiles() const
{
    // Direct children only: tiles are parented to _list, and those removed by _rebuild are
    // unparented at once, so they are not counted even before their deletion.
    return _list->findChildren<CommandTile *>(Qt::FindDirectChildrenOnly);
}

void CommandSidebar::_rebuild()
{
    // A tile may be running its own menu's choice right now: it goes later, out of the list.
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hiding and unparenting right away take the old tile out of view and out of tiles();
            // deleteLater frees it only once control returns to the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over each layout item, the trailing stretch included, and it is deleted
        // here.
        delete item;
    }
    const QList<SavedCommand> commands = _settings.commands();
    _empty->setVisible(commands.isEmpty());
    for (int index = 0; index < commands.size(); ++index) {
        const SavedCommand command = commands.at(index);
        auto *tile = new CommandTile(command, _list);
        // Captures the command text by value, so running does not depend on the tile still
        // existing.
        tile->onRun = [this, text = command.command] {
            if (_onRun)
                _onRun(text);
        };
        // The index is the command's position in this snapshot of Settings; the edit writes to
        // that position once the dialog closes.
        tile->onEdit = [this, index, command] { startDetached(_edit(index, command)); };
        tile->onDelete = [this, index] { _settings.removeCommandAt(index); };
        _listLayout->addWidget(tile);
    }
    // The trailing stretch keeps the tiles packed at the top; it is removed and added again at
    // each rebuild.
    _listLayout->addStretch(1);
}

QCoro::Task<> CommandSidebar::_add()
{
    QPointer<CommandSidebar> self(this);
    // With no initial command the dialog opens in add mode, parented to the sidebar.
    const std::optional<SavedCommand> command = co_await showCommandDialog(this, std::nullopt);
    // Nothing is stored when the dialog was cancelled or the sidebar was deleted while it was
    // open.
    if (self && command)
        _settings.addCommand(*command);
}

QCoro::Task<> CommandSidebar::_edit(int index, SavedCommand command)
{
    QPointer<CommandSidebar> self(this);
    const std::optional<SavedCommand> edited = co_await showCommandDialog(this, std::move(command));
    // The write goes through Settings, whose changed signal then rebuilds every tile.
    if (self && edited)
        _settings.updateCommandAt(index, *edited);
}
