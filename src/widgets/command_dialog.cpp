/*
 * Builds the add-or-edit dialog for a saved command and exposes it as a coroutine. The save button
 * runs commandFromFields on the two fields and accepts only when that yields a command, which it
 * keeps in _result; cancel rejects. showCommandDialog reads the result while accepted is emitted,
 * before the self-deleting dialog is gone, then awaits the generic showDialog for the close code.
 */
#include "widgets/command_dialog.h"

#include "widgets/awaitable_dialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDialogWidth = 420;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180); font-size: 12px;"));
    return label;
}
} // namespace

CommandDialog::CommandDialog(const std::optional<SavedCommand> &initial, QWidget *parent)
    : QDialog(parent), _label(new QLineEdit(this)), _command(new QLineEdit(this)),
      _cancel(new QPushButton(QStringLiteral("Annuler"), this)),
      _save(new QPushButton(QStringLiteral("Enregistrer"), this))
{
    const QString title = initial ? QStringLiteral("Modifier") : QStringLiteral("Nouvelle commande");
    setObjectName(QStringLiteral("commandDialog"));
    setWindowTitle(title);
    // Because the dialog deletes itself after closing, its result must be read while the accepted
    // signal fires, not after the await.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kDialogWidth);
    setStyleSheet(QStringLiteral("#commandDialog { background: #1B1B1B; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(8);
    auto *heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(17);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    layout->addSpacing(6);

    _label->setObjectName(QStringLiteral("commandLabelField"));
    _label->setPlaceholderText(QStringLiteral("Claude Code"));
    layout->addWidget(fieldLabel(QStringLiteral("Nom affiché"), this));
    layout->addWidget(_label);
    layout->addSpacing(6);

    _command->setObjectName(QStringLiteral("commandTextField"));
    _command->setPlaceholderText(QStringLiteral("claude"));
    _command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(fieldLabel(QStringLiteral("Commande"), this));
    layout->addWidget(_command);
    // Fields are pre-filled only when editing; when adding, the placeholders stay visible.
    if (initial) {
        _label->setText(initial->label);
        _command->setText(initial->command);
    }

    // Return in a field saves nothing: no button is the default one.
    for (QPushButton *button : {_cancel, _save}) {
        // autoDefault off keeps a focused button from becoming the default; default off clears any
        // default outright.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    _save->setObjectName(QStringLiteral("saveButton"));
    _save->setStyleSheet(QStringLiteral("QPushButton#saveButton { background: palette(highlight); color: white;"
                                        " border-color: palette(highlight); }"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &CommandDialog::_saveIfValid);
    _label->setFocus();
}

std::optional<SavedCommand> CommandDialog::commandFromFields(const QString &label, const QString &command)
{
    // Example: label "  " and command " ls -la " give {"ls -la", "ls -la"}; a command of only
    // spaces gives none, whatever the label.
    const QString trimmedCommand = command.trimmed();
    if (trimmedCommand.isEmpty())
        return std::nullopt;
    const QString trimmedLabel = label.trimmed();
    return SavedCommand{trimmedLabel.isEmpty() ? trimmedCommand : trimmedLabel, trimmedCommand};
}

void CommandDialog::_saveIfValid()
{
    // An invalid save leaves _result empty and the dialog open, so pressing save on a blank
    // command changes nothing visible.
    _result = commandFromFields(_label->text(), _command->text());
    if (_result)
        accept();
}

QCoro::Task<std::optional<SavedCommand>> showCommandDialog(QWidget *parent, std::optional<SavedCommand> initial)
{
    // The QPointer turns null once the dialog deletes itself after closing.
    QPointer<CommandDialog> dialog = new CommandDialog(initial, parent);
    // Read when the dialog closes: it deletes itself right after.
    std::optional<SavedCommand> saved;
    // saved lives in this coroutine frame, which is still suspended in showDialog when accepted
    // fires, so the lambda can write to it.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&saved, dialog] { saved = dialog->result(); });
    const int code = co_await showDialog(QPointer<QDialog>(dialog.data()));
    // Any close other than Accepted (cancel, Escape, the window's close button, destruction)
    // yields none.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return saved;
}
