#pragma once
// Dialogs and pop-up menus are shown without a nested event loop (open(), popup()) and awaited
// through their signals. A dismissed dialog or menu answers like a refusal.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QDialog;
class QMenu;
class QWidget;

// Opens the dialog and completes with its result code when it finishes; QDialog::Rejected when
// the dialog is destroyed first.
QCoro::Task<int> showDialog(QPointer<QDialog> dialog);
// Pops the menu up at a global position; the chosen action's data text, or an empty text.
QCoro::Task<QString> popupChoice(QPointer<QMenu> menu, QPoint globalPosition);
// Asks the platform's file picker for one existing file of any type; its path, or none when the
// picker is cancelled or closed.
QCoro::Task<std::optional<QString>> pickFile(QPointer<QWidget> parent, QString title);
