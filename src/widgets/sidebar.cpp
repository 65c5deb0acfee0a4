/*
 * Builds the sidebar from a toolbar of two buttons, a one-pixel divider and a scroll area holding
 * a SidebarList. It turns the list's clicks and context-menu requests into AppState calls or into
 * callbacks the window supplies. Clicks are dispatched by row kind and by which hit rectangle of
 * the list contains the point, while menus are coroutines that await the user's choice before
 * acting. The list is rebuilt whenever AppState or the settings emit changed, so handlers only
 * change the model and let the redraw follow. Every coroutine keeps a QPointer and returns early
 * if the sidebar died while it waited.
 */
#include "widgets/sidebar.h"

#include "workspace/app_state.h"
#include "util/detached_task.h"
#include "services/settings.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/folder_picker.h"
#include "widgets/sidebar_icons.h"
#include "widgets/sidebar_list.h"
#include "widgets/sidebar_menu.h"
#include "widgets/sidebar_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace sidebar_palette;

namespace {

// Makes a flat icon button whose icon is drawn at the same 18 px it is shown at. NoFocus keeps a
// click from pulling keyboard focus away, and with border none the style sheet gives the only
// hover and pressed feedback.
QToolButton *toolButton(SidebarIcon icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    // Here text is the sidebar_palette colour brought in by the using directive, not a string.
    button->setIcon(sidebarIcon(icon, text, 18));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 5px; padding: 4px; background: transparent; }"
        "QToolButton:hover { background: #2E2E31; }"
        "QToolButton:pressed { background: #3A3A3D; }"));
    return button;
}

} // namespace

Sidebar::Sidebar(AppState &appState, ProjectAction onOpen, ProjectAction onShowSessions, QWidget *parent)
    : QWidget(parent), _state(appState), _onOpen(std::move(onOpen)),
      _onShowSessions(std::move(onShowSessions))
{
    // Default picker, replaceable because it is a public member; the settings are read at each
    // call, so a root added later moves where the next dialog starts.
    pickFolder = [this](QWidget *owner) {
        return ::pickFolder(owner, folderPickerStart(_state.settings().projectsRoots()));
    };
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background); // the scroll area's viewport below the last row
    pal.setColor(QPalette::WindowText, sidebar_palette::text);
    setPalette(pal);

    _addFolder = toolButton(SidebarIcon::NewFolder, QStringLiteral("Ajouter un dossier de projets local"), this);
    _server = toolButton(SidebarIcon::Server, QStringLiteral("Ouvrir une connexion (serveur distant)"), this);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->setSpacing(4);
    toolbar->addWidget(_addFolder);
    toolbar->addWidget(_server);
    toolbar->addStretch();

    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePal = line->palette();
    linePal.setColor(QPalette::Window, divider);
    line->setPalette(linePal);

    // Created without a parent; setWidget below reparents it into the scroll area, which then owns
    // it.
    _list = new SidebarList(_state);
    _list->setFixedWidth(kWidth);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // A click on a row or a key leaves the keyboard where the user was typing.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_list);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, #qt_scrollarea_viewport { background: %1; }")
                               .arg(background.name()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(line);
    layout->addWidget(_scroll, 1);

    // A slot cannot co_await, so the coroutine's task is handed to startDetached instead of being
    // awaited.
    connect(_addFolder, &QToolButton::clicked, this, [this] { startDetached(_addLocalFolder()); });
    connect(_server, &QToolButton::clicked, this, [this] {
        if (onShowConnections)
            onShowConnections();
    });
    connect(_list, &SidebarList::rowClicked, this, &Sidebar::_rowClicked);
    connect(_list, &SidebarList::rowMenuRequested, this, &Sidebar::_rowMenuRequested);
    // Both the model and the settings feed the rows, so either change rebuilds the list; the call
    // below fills it once before any notification arrives.
    connect(&_state, &AppState::changed, _list, &SidebarList::rebuild);
    connect(&_state.settings(), &Settings::changed, _list, &SidebarList::rebuild);
    _list->rebuild();
}

// The QPointer is checked after the await because the sidebar may be destroyed while the dialog is
// open; a cancelled dialog yields no value and also ends here without touching the settings.
QCoro::Task<> Sidebar::_addLocalFolder()
{
    QPointer<Sidebar> self(this);
    const std::optional<QString> folder = co_await pickFolder(this);
    if (!self || !folder)
        co_return;
    _state.settings().addProjectsRoot(*folder);
    startDetached(_state.refreshProjects());
}


// The row is copied, so it stays valid if a handler triggers a rebuild. Example: a project row
// clicked at x 10 falls inside expandArrowRect (x 2 to 21) and toggles expansion, while x 100
// opens it; dividers, margins and dim rows do nothing.
void Sidebar::_rowClicked(int index, QPoint pos)
{
    const SidebarRow row = _list->rows().at(index);
    switch (row.kind) {
    case SidebarRowKind::SectionHeader:
        // A header has two targets: the refresh button at its right edge, and the rest of the row,
        // which folds or unfolds the section.
        if (_list->refreshButtonRect(index).contains(pos))
            startDetached(_state.refreshConnection(row.view));
        else
            _state.toggleSection(row.view);
        break;
    case SidebarRowKind::HiddenHeader:
        _state.toggleHiddenGroup(row.view);
        break;
    case SidebarRowKind::Project:
        if (_list->expandArrowRect(index).contains(pos))
            startDetached(_state.toggleExpand(row.view, row.project));
        else if (_onOpen)
            _onOpen(row.view, row.project);
        break;
    case SidebarRowKind::Subproject:
        if (_onOpen)
            _onOpen(row.view, row.project);
        break;
    default:
        break;
    }
}

// Only a remote connection's header has a menu. Rows are passed by value so each coroutine keeps
// its own copy across its await.
void Sidebar::_rowMenuRequested(int index, QPoint globalPos)
{
    const SidebarRow row = _list->rows().at(index);
    switch (row.kind) {
    case SidebarRowKind::SectionHeader:
        if (!row.view->isLocal())
            startDetached(_sectionMenu(row, globalPos));
        break;
    case SidebarRowKind::Project:
        startDetached(_projectMenu(row, globalPos));
        break;
    case SidebarRowKind::Subproject:
        startDetached(_subprojectMenu(row, globalPos));
        break;
    default:
        break;
    }
}

QCoro::Task<> Sidebar::_sectionMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<Sidebar> self(this);
    QList<SidebarMenuEntry> entries{_menuItem(QStringLiteral("disconnect"),
                                              sidebarIcon(SidebarIcon::BrokenLink, Qt::darkGray),
                                              QStringLiteral("Déconnecter"))};
    const auto chosen = co_await _contextMenu(this, globalPos, entries);
    // A dismissed menu yields no choice, which compares unequal to "disconnect" and ends the
    // coroutine.
    if (!self || chosen != QStringLiteral("disconnect"))
        co_return;
    if (onDisconnect)
        onDisconnect(row.view->id());
}

// Labels and icons mirror the row as it was when the menu opened: a favourite offers the outline
// star and removal, a hidden project the open eye. The favourite and hidden changes are awaited,
// so the coroutine ends only after AppState has applied them.
QCoro::Task<> Sidebar::_projectMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<Sidebar> self(this);
    const QColor c = Qt::darkGray;
    QList<SidebarMenuEntry> entries{
        _menuItem(QStringLiteral("sessions"), sidebarIcon(SidebarIcon::List, c), QStringLiteral("Voir les sessions…")),
        _menuItem(QStringLiteral("fav"), sidebarIcon(row.isFavorite ? SidebarIcon::StarOutline : SidebarIcon::Star, c),
                  row.isFavorite ? QStringLiteral("Retirer des favoris") : QStringLiteral("Ajouter aux favoris")),
        _menuItem(QStringLiteral("hide"), sidebarIcon(row.inHiddenGroup ? SidebarIcon::EyeOpen : SidebarIcon::EyeCrossed, c),
                  row.inHiddenGroup ? QStringLiteral("Afficher") : QStringLiteral("Cacher")),
        _menuItem(QStringLiteral("another"), sidebarIcon(SidebarIcon::Plus, c), QStringLiteral("Ouvrir une autre session ici")),
    };
    const auto chosen = co_await _contextMenu(this, globalPos, entries);
    if (!self || !chosen)
        co_return;
    if (*chosen == QStringLiteral("sessions")) {
        if (_onShowSessions)
            _onShowSessions(row.view, row.project);
    } else if (*chosen == QStringLiteral("fav")) {
        co_await _state.toggleFavorite(row.view, row.project.name);
    } else if (*chosen == QStringLiteral("hide")) {
        // The new flag is the opposite of the snapshot taken when the menu opened, not a fresh
        // read of the model.
        co_await _state.setHidden(row.view, row.project, !row.inHiddenGroup);
    } else if (*chosen == QStringLiteral("another")) {
        if (onAnotherSession)
            onAnotherSession(row.view, row.project);
    }
}

QCoro::Task<> Sidebar::_subprojectMenu(SidebarRow row, QPoint globalPos)
{
    QPointer<Sidebar> self(this);
    const QColor c = Qt::darkGray;
    QList<SidebarMenuEntry> entries{
        _menuItem(QStringLiteral("sessions"), sidebarIcon(SidebarIcon::List, c), QStringLiteral("Voir les sessions…")),
        _menuItem(QStringLiteral("another"), sidebarIcon(SidebarIcon::Plus, c), QStringLiteral("Ouvrir une autre session ici")),
    };
    const auto chosen = co_await _contextMenu(this, globalPos, entries);
    if (!self || !chosen)
        co_return;
    if (*chosen == QStringLiteral("sessions") && _onShowSessions)
        _onShowSessions(row.view, row.project);
    else if (*chosen == QStringLiteral("another") && onAnotherSession)
        onAnotherSession(row.view, row.project);
}
