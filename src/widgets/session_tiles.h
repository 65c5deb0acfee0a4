#pragma once
// The rows of the session picker: one card per tmux session of the folder (icon, name, dates,
// command, attached badge, a delete button) and the card that starts a fresh session.

#include "services/tmux_sessions.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>

class QToolButton;

// A card that is chosen by a click, or by Return or Space once focused.
class ClickableCard : public QFrame {
    Q_OBJECT
public:
    explicit ClickableCard(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _pressed = false;
};

// Where a listed session is shown: nowhere, on another device, in a tab of this very window, or
// both (this window's tab is one of the attached clients).
enum class SessionPlace { Detached, OtherDevice, Here, HereAndOtherDevice };
SessionPlace sessionPlace(int attachedClients, bool openHere);

// "Ouverte dans cette fenêtre" in blue, "Attachée à un appareil" (or open here and elsewhere) in
// amber, or "Détachée" in grey.
class StatusBadge : public QLabel {
    Q_OBJECT
public:
    StatusBadge(SessionPlace place, QWidget *parent = nullptr);
    static QString textFor(SessionPlace place);
};

class SessionTile : public ClickableCard {
    Q_OBJECT
public:
    SessionTile(const FolderSession &session, const QDateTime &now, bool openHere = false, QWidget *parent = nullptr);

    const FolderSession &session() const { return _session; }
    QToolButton *deleteButton() const { return _delete; }
    // The three lines under the name, as shown.
    QString details() const;

signals:
    void killRequested();

private:
    FolderSession _session;
    QLabel *_created;
    QLabel *_activity;
    QToolButton *_delete;
};

class FreshSessionTile : public ClickableCard {
    Q_OBJECT
public:
    explicit FreshSessionTile(QWidget *parent = nullptr);
};

// "il y a 3 min" and the like: how long before `now` the time is.
QString _ago(const QDateTime &time, const QDateTime &now);
// "5 mars 2025 à 09:07".
QString _frenchDate(const QDateTime &time);
