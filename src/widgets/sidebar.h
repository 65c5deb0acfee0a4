#pragma once
// The project sidebar at the workspace's left edge: a toolbar (add a local projects root, open
// the connections dialog) over one section per connection. It is redrawn from AppState and the
// settings at every notification and keeps no state of its own.

#include "workspace/connection_view.h"
#include "models/project.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QScrollArea;
class QToolButton;
class SidebarList;
struct SidebarRow;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    using ProjectAction = std::function<void(ConnectionViewPtr view, Project project)>;
    using FolderPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

    static constexpr int kWidth = 235;

    Sidebar(AppState &appState, ProjectAction onOpen, ProjectAction onShowSessions,
            QWidget *parent = nullptr);

    // Actions that belong to other parts of the window; unset ones do nothing.
    ProjectAction onAnotherSession;
    std::function<void()> onShowConnections;
    std::function<void(QString connectionId)> onDisconnect;
    // The folder picker (by default the dialog, in the current projects folder): completes with
    // the chosen folder, or nothing when cancelled.
    FolderPicker pickFolder;

    SidebarList *list() const { return _list; }
    QToolButton *addFolderButton() const { return _addFolder; }
    QToolButton *serverButton() const { return _server; }

private:
    QCoro::Task<> _addLocalFolder();
    void _rowClicked(int index, QPoint pos);
    void _rowMenuRequested(int index, QPoint globalPos);
    QCoro::Task<> _sectionMenu(SidebarRow row, QPoint globalPos);
    QCoro::Task<> _projectMenu(SidebarRow row, QPoint globalPos);
    QCoro::Task<> _subprojectMenu(SidebarRow row, QPoint globalPos);

    AppState &_state;
    ProjectAction _onOpen;
    ProjectAction _onShowSessions;
    QToolButton *_addFolder;
    QToolButton *_server;
    QScrollArea *_scroll;
    SidebarList *_list;
};
