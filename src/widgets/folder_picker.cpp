/*
 * Builds a folder or file dialog, opens it through showDialog and awaits its close, turning the
 * outcome into a path or nothing. Each dialog is held by a QPointer, so a dialog destroyed along
 * with its parent is noticed instead of touched.
 */
#include "widgets/folder_picker.h"

#include "widgets/awaitable_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

QString folderPickerStart(const QStringList &projectsRoots)
{
    for (const QString &root : projectsRoots)
        if (QFileInfo(root).isDir())
            return QDir::cleanPath(root);
    // An empty list or a relative first root goes straight to the home folder. An absolute first
    // root is climbed: for /home/u/work/missing, /home/u/work is tried first, then /home/u, and so
    // on up to QDir::rootPath().
    if (!projectsRoots.isEmpty() && QDir::isAbsolutePath(projectsRoots.first())) {
        for (QString folder = QDir::cleanPath(projectsRoots.first()); folder != QDir::rootPath();) {
            folder = QFileInfo(folder).path();
            if (QFileInfo(folder).isDir())
                return folder;
        }
    }
    return QDir::homePath();
}

namespace {
// showDialog also answers when the dialog goes away with its parent before finishing.
QCoro::Task<std::optional<QString>> chosenPath(QPointer<QFileDialog> dialog)
{
    const int result = co_await showDialog(QPointer<QDialog>(dialog.data()));
    if (!dialog)
        co_return std::nullopt;
    // deleteLater only queues the deletion, so the selection can still be read below.
    dialog->deleteLater();
    const QStringList chosen = dialog->selectedFiles();
    // A rejected dialog and an empty selection both count as no choice.
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
} // namespace

QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent, QString startFolder)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("folderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(startFolder);
    std::optional<QString> chosen = co_await chosenPath(dialog);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> pickFile(QWidget *parent, QString title)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setObjectName(QStringLiteral("filePicker"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    std::optional<QString> chosen = co_await chosenPath(dialog);
    co_return chosen;
}
