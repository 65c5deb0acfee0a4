#pragma once
// Drawn over a server tab's terminal while the tab is connecting (the server's login shell can
// take seconds, a banner included): a turning ring and "Connexion à « serveur »…", so that the
// click that opened the tab is seen to be taken. The terminal shows again once its program does.

#include <QWidget>

class QLabel;

class ConnectingOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers `pane` and follows its size; `server` is the server's name.
    ConnectingOverlay(const QString &server, QWidget *pane);
    QString message() const;
    static QString messageFor(const QString &server);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *_message;
};
