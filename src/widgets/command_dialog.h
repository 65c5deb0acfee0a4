#pragma once
// The dialog that adds or edits a quick command: a label and the command text.

#include "models/saved_command.h"

#include <QDialog>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

class CommandDialog : public QDialog {
    Q_OBJECT
public:
    // Adding when `initial` is none, editing it otherwise.
    explicit CommandDialog(const std::optional<SavedCommand> &initial, QWidget *parent = nullptr);

    // What "Enregistrer" saves for the two fields: both trimmed, the label falling back to the
    // command; none when the command is blank (the dialog then stays open).
    static std::optional<SavedCommand> commandFromFields(const QString &label, const QString &command);

    // Set once "Enregistrer" has closed the dialog.
    std::optional<SavedCommand> result() const { return _result; }
    QLineEdit *labelField() const { return _label; }
    QLineEdit *commandField() const { return _command; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    void _saveIfValid();

    QLineEdit *_label;
    QLineEdit *_command;
    QPushButton *_cancel;
    QPushButton *_save;
    std::optional<SavedCommand> _result;
};

// Opens the dialog and completes with the command to store, or none when it was cancelled.
QCoro::Task<std::optional<SavedCommand>> showCommandDialog(QWidget *parent, std::optional<SavedCommand> initial);
