// Files and folders dragged from the file manager onto the terminal area: folders open as local
// tabs, files are copied into the Upload folder of the tab they were dropped on (or of the folder
// dropped with them) and their paths typed into that tab, whichever tab is active by the end;
// also the compose bar's attach action.
#include "screens/workspace_screen.h"

#include "services/ssh_connection.h"
#include "util/control_characters.h"
#include "util/visible_label.h"
#include "util/detached_task.h"
#include "widgets/drop_overlay.h"
#include "widgets/toast.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QStackedWidget>
#include <QUrl>

namespace {
// Progress shows only for a file that takes longer than this.
constexpr qint64 kProgressAfterMs = 1000;

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}
QString lostDuringDropText(const QString &server, int sent, int dropped)
{
    return QStringLiteral("Connexion à «\u00A0%1\u00A0» perdue pendant l'envoi\u00A0: %2 fichier(s) sur %3 ajouté(s) à "
                          "Upload/.")
        .arg(visibleLabel(server))
        .arg(sent)
        .arg(dropped);
}

} // namespace

bool WorkspaceScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _terminalArea && _handleDragEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool WorkspaceScreen::_handleDragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localPaths(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        if (!_dragging) {
            _dragging = true;
            _dropOverlay->show();
            _dropOverlay->raise();
        }
        return true;
    }
    case QEvent::DragLeave:
        _dragging = false;
        _dropOverlay->hide();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QList<DroppedItem> items;
        for (const QString &path : localPaths(drop->mimeData()))
            items.append({path, QFileInfo(path).isDir()});
        if (items.isEmpty())
            return false;
        drop->acceptProposedAction();
        startDetached(_handleDrop(std::move(items), _state.activeSession()));
        return true;
    }
    default:
        return false;
    }
}

QCoro::Task<> WorkspaceScreen::_handleDrop(QList<DroppedItem> items, QPointer<TmuxSession> droppedOn)
{
    QPointer<WorkspaceScreen> self(this);
    _dragging = false;
    _dropOverlay->hide();

    // Folders first, so that files dropped with a folder land in the project it opens.
    QPointer<TmuxSession> target = droppedOn;
    QStringList files;
    for (const DroppedItem &item : items) {
        if (!item.isFolder) {
            files.append(item.path);
            continue;
        }
        QPointer<TmuxSession> opened = co_await _openDroppedFolder(item.path);
        if (!self)
            co_return;
        if (opened)
            target = opened;
    }
    if (files.isEmpty())
        co_return;
    if (!target) {
        _notify(QStringLiteral("Ouvrez un projet avant de déposer des fichiers."));
        co_return;
    }
    if (const std::optional<QString> refusal = _state.uploadRefusal(target)) {
        _notify(*refusal);
        co_return;
    }

    QStringList inserted;
    for (const QString &path : std::as_const(files)) {
        const QString name = path.section(u'/', -1);
        QElapsedTimer clock;
        clock.start();
        UploadProgress progress = [self, name, clock](int percent) {
            if (self && clock.elapsed() >= kProgressAfterMs)
                self->_notify(QStringLiteral("Envoi de %1\u00A0: %2 %").arg(visibleLabel(name)).arg(percent));
        };
        std::optional<QString> failure;
        try {
            const std::optional<QString> uploaded = co_await _state.uploadToTab(target, name, path, std::move(progress));
            if (uploaded)
                inserted.append(*uploaded);
        } catch (const std::exception &) {
            failure = QStringLiteral("Échec\u00A0: ") + visibleLabel(name);
        }
        if (!self || !target)
            co_return; // the tab was closed meanwhile: its paths have nowhere to go
        if (failure && _state.uploadRefusal(target)) {
            // The connection went during the drop: the files left would fail the same way.
            _notify(lostDuringDropText(target->connection()->profile().name, int(inserted.size()), int(files.size())));
            co_return;
        }
        if (failure)
            _notify(*failure);
    }
    if (inserted.isEmpty())
        co_return;
    target->sendBytes((inserted.join(u' ') + u' ').toUtf8());
    _notify(QStringLiteral("%1 fichier(s) ajouté(s) à Upload/").arg(inserted.size()));
}

QCoro::Task<QPointer<TmuxSession>> WorkspaceScreen::_openDroppedFolder(QString path)
{
    if (path.endsWith(u'/'))
        path.chop(1);
    const QString name = path.section(u'/', -1);
    if (name.isEmpty())
        co_return QPointer<TmuxSession>();
    // Always on this computer, even when the active tab is on a server.
    const ConnectionViewPtr local = _state.localView();
    Project project{name, path, tmuxSessionForPath(path)};
    QPointer<WorkspaceScreen> self(this);
    co_await openProject(local, std::move(project));
    if (!self)
        co_return QPointer<TmuxSession>();
    // Whichever of the folder's sessions was picked; none when the picker was dismissed.
    const int index = _state.tabIndexForPath(local, path);
    co_return QPointer<TmuxSession>(index >= 0 ? _state.sessions().at(index) : nullptr);
}

QCoro::Task<std::optional<QString>> WorkspaceScreen::_attachFile(QString path, QString name, UploadProgress progress)
{
    std::optional<QString> uploaded =
        co_await _state.uploadToTab(_state.activeSession(), std::move(name), std::move(path), std::move(progress));
    co_return uploaded;
}
