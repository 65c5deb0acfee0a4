#pragma once
// Every preference that outlives a run. Backed by QSettings in its native format (the XDG config
// folder on Linux, the preferences domain on macOS); observers hear every change through `changed`.

#include "models/saved_command.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <optional>

// An insertion-ordered set of names, as favourites and hidden projects are kept.
using NameSet = QStringList;
// An open-tab record: "name", "path", "tmux".
using TabRecord = QMap<QString, QString>;

class Settings : public QObject {
    Q_OBJECT
public:
    // The shared instance, on the application's own store (organisation and application "Kestrune").
    static Settings &instance();
    // A separate instance on a given store, for tests.
    explicit Settings(std::unique_ptr<QSettings> store, QObject *parent = nullptr);
    ~Settings() override;

    static QString defaultProjectsRoot();
    static constexpr double kDefaultFontSize = 13;
    static constexpr double kMinFontSize = 9;
    static constexpr double kMaxFontSize = 28;

    void load();
    bool isLoaded() const { return _prefs != nullptr; }

    QStringList projectsRoots() const { return _projectsRoots; }
    double fontSize() const { return _fontSize; }
    bool onboardingDone() const { return _onboardingDone; }
    bool sidebarOpen() const { return _sidebarOpen; }
    bool composeBarVisible() const { return _composeBarVisible; }
    bool rightSidebarOpen() const { return _rightSidebarOpen; }
    QList<SavedCommand> commands() const { return _commands; }
    QMap<QString, QString> tabLabels() const { return _tabLabels; }

    void setFontSize(double size);
    void bumpFontSize(double delta);
    void resetFontSize();
    void setOnboardingDone(bool done);
    void setSidebarOpen(bool open);
    void toggleSidebar();
    void setRightSidebarOpen(bool open);
    void toggleRightSidebar();
    void setComposeBarVisible(bool visible);
    void toggleComposeBar();
    void addProjectsRoot(const QString &path);
    void removeProjectsRoot(const QString &path);
    void setProjectsRoot(const QString &path);
    void addCommand(const SavedCommand &command);
    void removeCommandAt(int index);
    void updateCommandAt(int index, const SavedCommand &command);
    void setTabLabel(const QString &key, const std::optional<QString> &label);

    NameSet favoritesFor(const QString &id) const;
    NameSet hiddenFor(const QString &id) const;
    void saveFavorites(const QString &id, const NameSet &names);
    void saveHidden(const QString &id, const NameSet &names);
    QList<TabRecord> openTabsFor(const QString &id) const;
    void saveOpenTabs(const QString &id, const QList<TabRecord> &records);
    int activeTabFor() const;
    void saveActiveTab(int index);
    // The main window's size, place and state (maximised, full screen) as the toolkit saved them;
    // empty when none was saved. Not announced: nothing redraws for it.
    QByteArray windowPlacement() const;
    void saveWindowPlacement(const QByteArray &placement);
    // The tmux session of the connection's tab that was active last among its tabs; empty when none.
    QString lastActiveTabOf(const QString &id) const;
    void saveLastActiveTab(const QString &id, const QString &tmux);

    // Writes pending changes to disk now (quitting, tests).
    void flush();

signals:
    void changed();

private:
    void _write(const QString &key, const QVariant &value);
    void _persistCommands();
    void _persistRoots();
    void _setFlag(bool &member, const char *key, bool value);

    std::unique_ptr<QSettings> _store; // the store, before and after load
    QSettings *_prefs = nullptr;       // set once load has completed

    QStringList _projectsRoots{defaultProjectsRoot()};
    double _fontSize = kDefaultFontSize;
    bool _onboardingDone = false;
    bool _sidebarOpen = true;
    bool _composeBarVisible = false;
    bool _rightSidebarOpen = true;
    QList<SavedCommand> _commands;
    QMap<QString, QString> _tabLabels;
};
