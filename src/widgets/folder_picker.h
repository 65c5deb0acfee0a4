#pragma once
// The folder and file pickers, shown with open() and awaited (the platform's own where it has
// one). The folder picker opens in the current projects folder, the file picker in the home
// folder — not wherever Kestrune happened to be started from.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

// Where the picker opens: the first projects root that exists, else the nearest existing folder
// above the first root, else the home folder.
QString folderPickerStart(const QStringList &projectsRoots);
// Completes with the chosen folder, or nothing when cancelled.
QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent, QString startFolder);
// Completes with one existing file of any type, or nothing when cancelled.
QCoro::Task<std::optional<QString>> pickFile(QWidget *parent, QString title);
