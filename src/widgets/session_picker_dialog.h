#pragma once
// "Sessions de « projet »": the tmux sessions of a folder, to resume one, start a fresh one, or
// close some after a confirmation. Opening the tab is the caller's work.

#include "services/tmux_sessions.h"
#include "widgets/session_tiles.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

struct SessionPickResult {
    std::optional<QString> name; // the chosen session as listed; none for a fresh session
    bool fresh = false;
};

class SessionPickerDialog : public QDialog {
    Q_OBJECT
public:
    using KillAction = std::function<QCoro::Task<>(QString name)>;
    using ReloadAction = std::function<QCoro::Task<QList<FolderSession>>()>;
    using Clock = std::function<QDateTime()>;
    // Whether a tab of this window shows the session (its name as listed); asked again at every
    // redraw, so a session whose tab was closed meanwhile says so.
    using OpenHere = std::function<bool(const QString &name)>;

    SessionPickerDialog(QString projectName, QList<FolderSession> sessions, KillAction onKill, ReloadAction onReload,
                        QWidget *parent = nullptr, Clock clock = {}, OpenHere openHere = {});

    const QList<FolderSession> &sessions() const { return _sessions; }
    bool busy() const { return _busy; }
    QString introText() const;
    QList<SessionTile *> tiles() const;
    FreshSessionTile *freshTile() const { return _fresh; }

    static QString introFor(qsizetype sessionCount);

signals:
    // Emitted just before the dialog closes with a choice.
    void picked(SessionPickResult result);

private:
    QCoro::Task<> _kill(FolderSession session);
    void _choose(SessionPickResult result);
    void _setBusy(bool busy);
    void _rebuildList();
    SessionPlace _placeOf(const FolderSession &session) const;

    QList<FolderSession> _sessions;
    KillAction _onKill;
    ReloadAction _onReload;
    OpenHere _openHere;
    Clock _clock;
    bool _busy = false;
    QLabel *_intro;
    QScrollArea *_scroll;
    QWidget *_listHost;
    QVBoxLayout *_list;
    FreshSessionTile *_fresh = nullptr;
};

// "Fermer cette session ?", worded for where the session is shown.
class KillSessionDialog : public QDialog {
    Q_OBJECT
public:
    KillSessionDialog(const QString &name, SessionPlace place, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *_text;
};

// Shows the picker with open() and completes with the choice, or with nothing when it was closed
// without one.
QCoro::Task<std::optional<SessionPickResult>> showSessionPicker(QWidget *parent, SessionPickerDialog::KillAction onKill,
                                                                SessionPickerDialog::ReloadAction onReload,
                                                                QString projectName, QList<FolderSession> sessions,
                                                                SessionPickerDialog::OpenHere openHere = {});
