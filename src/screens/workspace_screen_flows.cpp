// The flows around tabs that wait for the user or for tmux: start-up, opening a folder, the
// takeover question, the tab menu and renaming.
#include "screens/workspace_screen.h"

#include "screens/tmux_missing_dialog.h"
#include "util/detached_task.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/tab_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

// _tabsRestored is set before the queued list is taken. Folders that arrive during the final await
// therefore start their own task instead of landing in a list that nothing reads again.
QCoro::Task<> WorkspaceScreen::_checkLocalTmux()
{
    QPointer<WorkspaceScreen> self(this);
    const ConnectionViewPtr local = _state.localView();
    // With the checks off, detection, migration and restore are skipped, but queued folders still
    // open and startupFinished is still emitted.
    if (_options.runStartupChecks) {
        // tmux detection and its dialog come first, then the session-name migration, which ends
        // with a fresh list of live sessions; the restore needs that list.
        co_await _state.detectLocalTmux();
        if (!self)
            co_return;
        if (!local->tmuxAvailable()) {
            co_await showTmuxMissingDialog(this);
            if (!self)
                co_return;
        }
        co_await _state.migrateSessionNames(local);
        if (!self)
            co_return;
        co_await _state.restoreOpenTabs(local);
        if (!self)
            co_return;
    }
    _tabsRestored = true;
    // std::exchange leaves _initialFolders empty, so a queued folder is opened only once.
    co_await _openFolders(std::exchange(_initialFolders, {}));
    if (self)
        emit startupFinished();
}

void WorkspaceScreen::openFolders(const QStringList &folders)
{
    if (!_tabsRestored)
        _initialFolders += folders;
    else
        startDetached(_openFolders(folders));
}

QCoro::Task<> WorkspaceScreen::_openFolders(QStringList folders)
{
    QPointer<WorkspaceScreen> self(this);
    for (const QString &folder : folders) {
        // Relative paths are resolved against the current directory and cleaned, so one folder
        // given in two spellings maps to the same tab path.
        const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        co_await openProject(_state.localView(), projectForPath(path));
        if (!self)
            co_return;
    }
}

QCoro::Task<> WorkspaceScreen::openProject(ConnectionViewPtr view, Project project)
{
    // An already open folder is only selected: no listing, no picker, no takeover question and no
    // returnKeyboard.
    const int existing = _state.tabIndexForPath(view, project.path);
    if (existing >= 0) {
        _state.selectTab(existing);
        co_return;
    }
    QPointer<WorkspaceScreen> self(this);
    co_await _listAndPick(std::move(view), std::move(project), false);
    // A picker or a takeover question may have had the keyboard.
    if (self)
        returnKeyboard();
}

AsyncQuestion WorkspaceScreen::_takeoverQuestion()
{
    QPointer<WorkspaceScreen> self(this);
    // The question may be asked after the screen is gone, so it holds a guarded pointer and
    // answers no in that case.
    return [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool accepted = co_await self->_confirmTakeover();
        co_return accepted;
    };
}

QCoro::Task<bool> WorkspaceScreen::_confirmClosingRunningTab(QString program)
{
    QPointer<QDialog> dialog = new CloseRunningTabDialog(program, this);
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> WorkspaceScreen::_confirmTakeover()
{
    QPointer<QDialog> dialog = new TakeoverDialog(this);
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> WorkspaceScreen::_closeTab(QPointer<TmuxSession> session)
{
    QPointer<WorkspaceScreen> self(this);
    co_await _state.closeTab(session);
    if (self)
        returnKeyboard();
}

QCoro::Task<> WorkspaceScreen::showTabMenu(QPointer<TmuxSession> session, QPoint globalPosition)
{
    if (!session)
        co_return;
    QPointer<WorkspaceScreen> self(this);
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Renommer l'onglet"))->setData(QStringLiteral("rename"));
    if (_state.hasCustomLabel(session))
        menu->addAction(QStringLiteral("Nom par défaut"))->setData(QStringLiteral("reset"));
    menu->addAction(QStringLiteral("Fermer l'onglet"))->setData(QStringLiteral("close"));
    // The menu deletes itself on close. The tab may close while the menu is open, so session is
    // checked again below.
    const QString choice = co_await popupChoice(menu, globalPosition);
    if (!self || !session)
        co_return;
    if (choice == QLatin1String("rename"))
        co_await renameTab(session);
    else if (choice == QLatin1String("reset"))
        _state.renameSession(session, std::nullopt);
    else if (choice == QLatin1String("close"))
        co_await _state.closeTab(session);
    // Runs after every choice, including a dismissed menu.
    if (self)
        returnKeyboard();
}

QCoro::Task<> WorkspaceScreen::renameTab(QPointer<TmuxSession> session)
{
    if (!session)
        co_return;
    QPointer<WorkspaceScreen> self(this);
    QPointer<RenameTabDialog> dialog = new RenameTabDialog(_state.tabLabelOf(session), this);
    // Read when the dialog closes: it deletes itself right after.
    QString text;
    // The dialog is the connection's context, so the lambda disconnects when it is deleted. text
    // lives in the coroutine frame, which stays alive across the await.
    connect(dialog, &QDialog::accepted, dialog, [&text, dialog] { text = dialog->text(); });
    const int result = co_await showDialog(QPointer<QDialog>(dialog.data()));
    if (!self)
        co_return;
    const QString trimmed = text.trimmed();
    // A blank or whitespace-only name leaves the label as it was. The keyboard is returned even
    // when the tab has gone.
    if (session && result == QDialog::Accepted && !trimmed.isEmpty())
        _state.renameSession(session, trimmed);
    returnKeyboard();
}
