/*
 * Builds a warning dialog for a missing tmux and keeps its widgets in step with a few flags:
 * whether Homebrew was found, whether an install is running, and the last error. The constructor
 * lays out every widget once and calls _refresh. After that, each asynchronous step (the Homebrew
 * lookup started at the first show, a recheck, an install) updates the flags and calls _refresh
 * again, and only _refresh decides what is shown and enabled. Each coroutine holds a QPointer to
 * the dialog and drops its result if the dialog was destroyed or hidden while it waited. Finding
 * tmux after a recheck or an install accepts the dialog, and "Plus tard" rejects it.
 */
#include "screens/tmux_missing_dialog.h"

#include "platform/platform_text.h"
#include "style/buttons.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/install_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

TmuxMissingDialog::TmuxMissingDialog(QWidget *host, std::optional<QString> systemCommand)
    : OverlayDialog(host, Dismissal::ButtonsOnly, QSize(kMaxWidth, 2000)), _systemCommand(std::move(systemCommand))
{
    setObjectName(QStringLiteral("tmuxMissingDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new IconView(LineIcon::Info, install_colors::kOrange, 22, this));
    auto *title = new QLabel(QStringLiteral("tmux est recommandé"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(19);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    layout->addWidget(wrappedLabel(platformText(QStringLiteral(
        "tmux n'est pas installé sur ce Mac. Kestrune fonctionnera en shell simple, mais les sessions ne "
        "survivront pas à la fermeture de l'app. Installez tmux pour des sessions persistantes\u00A0:")), this));

    // Left empty here; _refresh picks which install command to show.
    _command = new CommandBox(QString(), this);
    layout->addWidget(_command);

    _homebrewLine = wrappedLabel(QStringLiteral("Homebrew n'a pas été détecté — installez-le d'abord depuis brew.sh."), this);
    _homebrewLine->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    layout->addWidget(_homebrewLine);

    _progress = new QWidget(this);
    auto *progressRow = new QHBoxLayout(_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    progressRow->addWidget(new Spinner(14, _progress));
    auto *progressText = new QLabel(QStringLiteral("Installation en cours… (1 à 2 min)"), _progress);
    progressText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    progressRow->addWidget(progressText, 1);
    layout->addWidget(_progress);

    // Empty and hidden until an attempt fails; _refresh fills it from _error and shows it.
    _errorLabel = wrappedLabel(QString(), this);
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(install_colors::kOrange.name()));
    layout->addWidget(_errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    _later = new QPushButton(QStringLiteral("Plus tard"), this);
    _retry = new QPushButton(QStringLiteral("Réessayer"), this);
    _install = new QPushButton(QStringLiteral("Installer tmux"), this);
    theme::makeOutlinedButton(_later);
    theme::makeOutlinedButton(_retry);
    theme::makeMainButton(_install);
    for (QPushButton *button : {_later, _retry, _install}) {
        // Without autoDefault, a focused button does not become the dialog's default, so Enter
        // does not press it.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(_retry, &QPushButton::clicked, this, [this] { startDetached(_retryCheck()); });
    connect(_install, &QPushButton::clicked, this, [this] { startDetached(_installTmux()); });
    // First state, before the Homebrew lookup answers: _hasBrew is false, so the install button is
    // hidden and the box shows the system command when there is one.
    _refresh();
}

void TmuxMissingDialog::showEvent(QShowEvent *event)
{
    OverlayDialog::showEvent(event);
    // std::exchange returns the old flag and sets it to true, so the lookup starts only at the
    // first show, not at every later show.
    if (!std::exchange(_lookedForHomebrew, true))
        startDetached(_lookForHomebrew());
}

QCoro::Task<> TmuxMissingDialog::_lookForHomebrew()
{
    // The QPointer becomes null if the dialog is deleted during the await, and the member accesses
    // below must not run in that case.
    QPointer<TmuxMissingDialog> self(this);
    const bool found = co_await TmuxCheck::hasHomebrew();
    // A dialog that was hidden or deleted meanwhile ignores the answer.
    if (!self || !isVisible())
        co_return;
    _hasBrew = found;
    _homebrewKnown = true;
    _refresh();
}

QCoro::Task<> TmuxMissingDialog::_retryCheck()
{
    QPointer<TmuxMissingDialog> self(this);
    const bool found = co_await TmuxCheck::isAvailable();
    if (!self || !isVisible())
        co_return;
    if (found) {
        // Finding tmux closes the dialog as accepted, the same outcome as a successful install.
        accept();
        co_return;
    }
    _error = QStringLiteral("tmux est toujours introuvable.");
    _refresh();
}

QCoro::Task<> TmuxMissingDialog::_installTmux()
{
    QPointer<TmuxMissingDialog> self(this);
    // These flags are shown before the await, so every button stays disabled during the install
    // and no second install or recheck can start.
    _installing = true;
    _error.reset();
    _refresh();
    const bool installed = co_await TmuxCheck::installViaHomebrew();
    if (!self || !isVisible())
        co_return;
    if (installed) {
        accept();
        co_return;
    }
    // On failure the buttons come back, and the error points to a manual install followed by a
    // recheck.
    _installing = false;
    _error = QStringLiteral("L'installation a échoué. Lancez «\u00A0brew install tmux\u00A0» dans un terminal, puis réessayez.");
    _refresh();
}

// Three cases: Homebrew found gives the Homebrew command and a visible install button; no Homebrew
// but a system command gives that command with the Homebrew line hidden; neither gives the
// Homebrew command plus the line asking to install Homebrew first.
void TmuxMissingDialog::_refresh()
{
    // Without Homebrew, this system's own package manager gives the command when it is known.
    _command->setCommand(_hasBrew || !_systemCommand ? TmuxCheck::homebrewInstallCommand() : *_systemCommand);
    _homebrewLine->setVisible(!_hasBrew && !_systemCommand);
    _progress->setVisible(_installing);
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _install->setVisible(_hasBrew);
    for (QPushButton *button : {_later, _retry, _install})
        button->setEnabled(!_installing);
    // Rows shown or hidden change the content's height, so the layout is redone after every
    // refresh.
    relayout();
}

QCoro::Task<> showTmuxMissingDialog(QWidget *host)
{
    QPointer<QDialog> dialog = new TmuxMissingDialog(host);
    co_await showDialog(dialog);
}
