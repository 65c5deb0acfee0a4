#pragma once
// The two questions the workspace asks about a tab: taking over a session shown elsewhere, and a
// new name for a tab.

#include <QDialog>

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
