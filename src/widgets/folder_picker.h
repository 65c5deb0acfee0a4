#pragma once
// The folder picker, shown with open() and awaited. It opens in the current projects folder —
// not wherever Kestrune happened to be started from.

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
