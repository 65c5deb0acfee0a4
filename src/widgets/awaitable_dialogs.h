#pragma once
// Dialogs and pop-up menus are shown without a nested event loop (open(), popup()) and awaited
// through their signals. A dismissed dialog or menu answers like a refusal.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class QDialog;
class QMenu;

// Opens the dialog and completes with its result code when it finishes; QDialog::Rejected when
// the dialog is destroyed first.
QCoro::Task<int> showDialog(QPointer<QDialog> dialog);
// Pops the menu up at a global position; the chosen action's data text, or an empty text.
QCoro::Task<QString> popupChoice(QPointer<QMenu> menu, QPoint globalPosition);
