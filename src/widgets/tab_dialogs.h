#pragma once
// The questions the workspace asks about a tab: taking over a session shown elsewhere, a new name
// for a tab, and closing a tab without tmux whose shell runs a program.

#include <QDialog>

class QLabel;
class QLineEdit;

class TakeoverDialog : public QDialog {
    Q_OBJECT
public:
    explicit TakeoverDialog(QWidget *parent = nullptr);
};

class RenameTabDialog : public QDialog {
    Q_OBJECT
public:
    RenameTabDialog(const QString &currentLabel, QWidget *parent = nullptr);
    QString text() const;
    QLineEdit *field() const { return _field; }

private:
    QLineEdit *_field;
};

// "Fermer l'onglet ?": the tab has no tmux, so closing it ends the program its shell runs.
class CloseRunningTabDialog : public QDialog {
    Q_OBJECT
public:
    CloseRunningTabDialog(const QString &program, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *_text;
};
