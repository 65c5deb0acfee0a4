#pragma once
// Drawn over a server tab's terminal while its connection is lost: the last screen stays visible
// under a dark veil, with what is going on and what the user can do ("Fermer l'onglet", and
// "Se reconnecter…" when the server wants a login that Kestrune cannot give by itself).

#include <QWidget>

class QLabel;
class QPushButton;
class ProgressRing;

class LostConnectionOverlay : public QWidget {
    Q_OBJECT
public:
    static const QString kReconnectingText; // "Connexion perdue — reconnexion…"
    static const QString kLoginNeededText;
    static const QString kCloseText;        // "Fermer l'onglet"
    static const QString kLoginText;        // "Se reconnecter…"

    // Covers `pane` and follows its size.
    explicit LostConnectionOverlay(QWidget *pane);

    void setLoginNeeded(bool needed);
    bool loginNeeded() const { return _loginNeeded; }
    QString message() const;
    QPushButton *closeButton() const { return _close; }
    QPushButton *loginButton() const { return _login; }

signals:
    void closeRequested();
    void loginRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _loginNeeded = false;
    ProgressRing *_ring;
    QLabel *_message;
    QPushButton *_login;
    QPushButton *_close;
};
