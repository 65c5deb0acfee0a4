/*
 * Lays out the main working area: optional side slots on the left and right, a top strip with tabs
 * and buttons, two banners, a stack of terminal panes, a key bar, an optional compose bar and a
 * status line. Everything on screen is derived from AppState and Settings. Their change notices
 * call _rebuild, which sets visibility, tabs, banner texts and the status line, then syncs the
 * panes, overlays and bars. There is one pane per session, and it is kept across rebuilds.
 * Keyboard focus goes to the active pane or the compose field, follows the application's focus
 * changes, and is held back whenever a dialog has the keyboard. Startup work runs once, at the
 * first show.
 */
#include "screens/workspace_screen.h"

#include "util/detached_task.h"
#include "services/settings.h"
#include "style/theme.h"
#include "widgets/compose_bar.h"
#include "widgets/drop_overlay.h"
#include "widgets/key_bar.h"
#include "util/visible_label.h"
#include "widgets/toast.h"
#include "widgets/tab_strip.h"
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kStatusHeight = 22;

// A one-pixel line in the divider colour: only its thickness is fixed, so its length stretches
// with the layout.
QWidget *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kDivider.name()));
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// NoFocus keeps a click from taking the keyboard away from the terminal; the height matches the
// tab strip's so the buttons line up with the tabs.
QToolButton *stripButton(const QString &glyph, const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(40, tab_scroll::kHeight);
    QFont font = button->font();
    font.setPixelSize(17);
    button->setFont(font);
    return button;
}

// Bright marks an open panel (set in _rebuild); dim is the idle look.
void setGlyphColour(QToolButton *button, bool bright)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                              .arg(theme::rgba(bright ? theme::kText : theme::kDimText)));
}

// A banner under the tab strip: its background, an icon glyph in its colour, and a text that
// wraps. Hidden until the model asks for it.
struct Banner {
    QWidget *widget;
    QHBoxLayout *layout;
    QLabel *text;
};

// rightMargin is 8 for the orphan banner, whose close button sits at the end, and 14 for the
// banner without one.
Banner makeBanner(const QColor &background, const QString &name, const QString &glyph, const QColor &glyphColour,
                  int rightMargin, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground, and the
    // "#name" selector keeps that background from cascading to the child labels.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, background.name()));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(14, 8, rightMargin, 8);
    auto *icon = new QLabel(glyph, widget);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(glyphColour.name()));
    auto *text = new QLabel(widget);
    text->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    widget->hide();
    return {widget, layout, text};
}

// A dialog over the window (the settings, the guide, a question) keeps the keyboard it has: a tab
// opening meanwhile does not take it away.
bool dialogHasKeyboard()
{
    // Walks from the focused widget up through its parents: any QDialog ancestor means a dialog
    // has the keyboard. With no focus inside a dialog, an active modal widget still counts.
    for (const QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<const QDialog *>(widget))
            return true;
    return QApplication::activeModalWidget() != nullptr;
}

// A side slot holds one widget at most: the previous one is deleted.
void replaceSlotContent(QWidget *slot, QWidget *content)
{
    // The slot's layout is created in _build and must exist. Passing null only empties the slot.
    QLayout *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (content)
        layout->addWidget(content);
}

} // namespace

WorkspaceScreen::WorkspaceScreen(AppState &state, Settings &settings, QWidget *parent)
    : WorkspaceScreen(state, settings, Options{}, parent)
{
}

WorkspaceScreen::WorkspaceScreen(AppState &state, Settings &settings, Options options, QWidget *parent)
    : QWidget(parent), _state(state), _settings(settings), _options(options)
{
    setObjectName(QStringLiteral("workspaceScreen"));
    // Set before _build and the first _rebuild, so the first panes already come from it; replacing
    // it later affects only panes created afterwards.
    paneFactory = [&settings, &state](TmuxSession *session) -> QWidget * {
        auto *pane = new TerminalPane(session, settings);
        // An image pasted in a pane goes to that pane's tab, whichever tab is active by then.
        pane->tryPasteImage = [&state, session = QPointer<TmuxSession>(session)] { return state.tryPasteImage(session); };
        return pane;
    };
    _build();
    connect(&_state, &AppState::changed, this, &WorkspaceScreen::_rebuild);
    connect(&_settings, &Settings::changed, this, &WorkspaceScreen::_rebuild);
    // Typing goes to the tab just selected, wherever the focus was (the sidebar after a click).
    connect(&_state, &AppState::tabSelected, this, &WorkspaceScreen::_focusActivePane);
    connect(&_state, &AppState::notice, this, &WorkspaceScreen::_notify);
    // Each focus change inside this screen records whether typing last happened in the compose
    // field or in a pane; returnKeyboard reads that record.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _followTypingPlace(now); });
    // AppState keeps the close question, which may outlive this screen; the QPointer makes it
    // answer false once the screen is gone.
    QPointer<WorkspaceScreen> self(this);
    _state.setCloseQuestion([self](QString program) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->_confirmClosingRunningTab(std::move(program));
    });
    // The first rebuild shows the state as it already is, before any change notice arrives.
    _rebuild();
}

void WorkspaceScreen::_build()
{
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    _leftSlot = new QWidget(this);
    _leftSlot->setObjectName(QStringLiteral("sidebarSlot"));
    // The slot's layout must exist before replaceSlotContent and _rebuild read it.
    new QVBoxLayout(_leftSlot);
    _leftSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _leftSlot->hide();
    _leftDivider = divider(Qt::Vertical, this);
    row->addWidget(_leftSlot);
    row->addWidget(_leftDivider);

    auto *column = _column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(_buildTopStrip());
    column->addWidget(_buildRemoteTmuxBanner());
    column->addWidget(_buildOrphanBanner());
    _terminalArea = new QStackedWidget(this);
    _terminalArea->setObjectName(QStringLiteral("terminalArea"));
    _emptyState = new QLabel(_terminalArea);
    _emptyState->setObjectName(QStringLiteral("emptyState"));
    _emptyState->setAlignment(Qt::AlignCenter);
    _emptyState->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(theme::rgba(theme::kDimText)));
    _terminalArea->addWidget(_emptyState);
    _terminalArea->setAcceptDrops(true);
    // Events of the terminal area, drops included, reach this screen's eventFilter.
    _terminalArea->installEventFilter(this);
    _dropOverlay = new DropOverlay(_terminalArea);
    column->addWidget(_terminalArea, 1);
    _keyBar = new KeyBar(this);
    // After the bytes are sent, the keyboard goes back to wherever typing was, the compose field
    // or the active pane.
    _keyBar->onSend = [this](const QByteArray &bytes) {
        sendToActiveSession(bytes);
        returnKeyboard();
    };
    _keyBar->onToggleCompose = [this] {
        // _composeBar is read just after the toggle, so this line assumes the toggle's change
        // notice has already run _syncBars and created or removed the bar.
        _settings.toggleComposeBar();
        // Shown, the field takes the keyboard; hidden, the terminal gets it back.
        _typingInCompose = _composeBar != nullptr;
        returnKeyboard();
    };
    _keyBar->hide();
    column->addWidget(_keyBar);
    row->addLayout(column, 1);

    _rightDivider = divider(Qt::Vertical, this);
    _rightSlot = new QWidget(this);
    _rightSlot->setObjectName(QStringLiteral("commandPanelSlot"));
    new QVBoxLayout(_rightSlot);
    _rightSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _rightSlot->hide();
    row->addWidget(_rightDivider);
    row->addWidget(_rightSlot);

    outer->addLayout(row, 1);
    outer->addWidget(divider(Qt::Horizontal, this));
    outer->addWidget(_buildStatusBar());
    _toast = new Toast(this);
}

QWidget *WorkspaceScreen::_buildTopStrip()
{
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("topStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#topStrip { background: %1; }").arg(theme::kStrip.name()));
    strip->setFixedHeight(tab_scroll::kHeight);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _sidebarButton = stripButton(QStringLiteral("◧"), QString(), QStringLiteral("sidebarButton"), strip);
    connect(_sidebarButton, &QToolButton::clicked, &_settings, &Settings::toggleSidebar);
    layout->addWidget(_sidebarButton);
    auto *shortDivider = divider(Qt::Vertical, strip);
    shortDivider->setFixedHeight(20);
    layout->addWidget(shortDivider, 0, Qt::AlignVCenter);

    // The tabs' place stays reserved when there is no tab, so the buttons keep their places.
    auto *tabArea = new QWidget(strip);
    tabArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *tabAreaLayout = new QHBoxLayout(tabArea);
    tabAreaLayout->setContentsMargins(0, 0, 0, 0);
    _tabs = new TabStrip(tabArea);
    tabAreaLayout->addWidget(_tabs);
    // Every tab in a menu at the strip's end, once they no longer all fit.
    _tabs->setMenuOffered(true);
    // Choosing a tab from the overflow menu selects it exactly as a click on the tab does.
    connect(_tabs->menuButton(), &TabMenuButton::tabChosen, &_state, &AppState::selectTab);
    layout->addWidget(tabArea, 1);
    connect(_tabs->list(), &TabList::tabClicked, &_state, &AppState::selectTab);
    connect(_tabs->list(), &TabList::closeClicked, this, [this](int index) {
        // An index beyond the current session list is ignored.
        if (index < _state.sessions().size())
            startDetached(_closeTab(_state.sessions().at(index)));
    });
    connect(_tabs->list(), &TabList::menuRequested, this, [this](int index, QPoint position) {
        if (index < _state.sessions().size())
            startDetached(showTabMenu(_state.sessions().at(index), position));
    });
    connect(_tabs->list(), &TabList::reorderRequested, &_state, &AppState::reorderSession);
    // Arrows go through the screen so that the screen's scrolling is the only one.
    _tabs->leftArrow()->disconnect(_tabs);
    _tabs->rightArrow()->disconnect(_tabs);
    connect(_tabs->leftArrow(), &QToolButton::clicked, this, [this] { scrollTabs(-1); });
    connect(_tabs->rightArrow(), &QToolButton::clicked, this, [this] { scrollTabs(+1); });

    _commandsButton = stripButton(QStringLiteral("⚡"), QStringLiteral("Commandes rapides"),
                                  QStringLiteral("commandsButton"), strip);
    connect(_commandsButton, &QToolButton::clicked, &_settings, &Settings::toggleRightSidebar);
    auto *guide = stripButton(QStringLiteral("?"), QStringLiteral("Guide d'utilisation"),
                              QStringLiteral("guideButton"), strip);
    connect(guide, &QToolButton::clicked, this, [this] {
        if (onShowGuide)
            onShowGuide();
    });
    auto *settingsButton = stripButton(QStringLiteral("⚙"), QStringLiteral("Réglages"),
                                       QStringLiteral("settingsButton"), strip);
    connect(settingsButton, &QToolButton::clicked, this, [this] {
        if (onShowSettings)
            onShowSettings();
    });
    setGlyphColour(guide, false);
    setGlyphColour(settingsButton, false);
    layout->addWidget(_commandsButton);
    layout->addWidget(guide);
    layout->addWidget(settingsButton);
    return strip;
}

QWidget *WorkspaceScreen::_buildRemoteTmuxBanner()
{
    const Banner banner = makeBanner(theme::kRemoteTmuxBanner, QStringLiteral("remoteTmuxBanner"), QStringLiteral("ⓘ"),
                                     QColor(0x8F, 0xB3, 0xD9), 14, this);
    banner.text->setText(QStringLiteral("Ce serveur n'a pas tmux — sessions en shell simple, non persistantes. "
                                        "Installez tmux pour des sessions qui survivent."));
    _remoteTmuxBanner = banner.widget;
    return _remoteTmuxBanner;
}

QWidget *WorkspaceScreen::_buildOrphanBanner()
{
    const Banner banner = makeBanner(theme::kOrphanBanner, QStringLiteral("orphanBanner"), QStringLiteral("⚠"),
                                     theme::kWarning, 8, this);
    // The close button only asks the state to dismiss; the banner's visibility is redecided in
    // _rebuild from orphanSessions.
    auto *close = new QToolButton(banner.widget);
    close->setObjectName(QStringLiteral("orphanBannerClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Masquer"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, &_state, &AppState::dismissOrphans);
    banner.layout->addWidget(close, 0, Qt::AlignTop);
    _orphanBanner = banner.widget;
    _orphanText = banner.text;
    return _orphanBanner;
}

QWidget *WorkspaceScreen::_buildStatusBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#statusBar { background: %1; }").arg(theme::kStrip.name()));
    bar->setFixedHeight(kStatusHeight);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    // Dim text in the window's own font and size, like the rest of the window's text.
    const QString dim = QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText));
    auto *icon = new QLabel(QStringLiteral(">_"), bar);
    icon->setStyleSheet(dim + QStringLiteral("font-family: monospace; font-size: 10px; font-weight: bold;"));
    _statusText = new QLabel(bar);
    _statusText->setObjectName(QStringLiteral("statusText"));
    _statusText->setStyleSheet(dim);
    layout->addWidget(icon);
    layout->addWidget(_statusText, 1);
    return bar;
}

void WorkspaceScreen::setSidebar(QWidget *sidebar)
{
    replaceSlotContent(_leftSlot, sidebar);
    _rebuild();
}

void WorkspaceScreen::setCommandPanel(QWidget *panel)
{
    replaceSlotContent(_rightSlot, panel);
    _rebuild();
}

// Examples: 0 gives "Aucune session ouverte", 1 gives "1 session ouverte", and 3 gives "3 sessions
// ouvertes", because %2 fills both words.
QString WorkspaceScreen::statusLineFor(int sessionCount)
{
    if (sessionCount == 0)
        return QStringLiteral("Aucune session ouverte");
    const QString plural = sessionCount > 1 ? QStringLiteral("s") : QString();
    return QStringLiteral("%1 session%2 ouverte%2").arg(sessionCount).arg(plural);
}

QString WorkspaceScreen::emptyStateFor(bool sidebarOpen)
{
    return sidebarOpen ? QStringLiteral("Choisissez un projet dans la barre latérale\npour lancer une session.")
                       : QStringLiteral("Affichez la barre latérale (bouton en haut à gauche)\npour choisir un projet.");
}

QString WorkspaceScreen::statusText() const
{
    return _statusText->text();
}

QString WorkspaceScreen::emptyStateText() const
{
    return _emptyState->text();
}

bool WorkspaceScreen::emptyStateShown() const
{
    return _terminalArea->currentWidget() == _emptyState;
}

// Null while the empty-state label is the current page.
QWidget *WorkspaceScreen::visiblePane() const
{
    QWidget *current = _terminalArea->currentWidget();
    return current == _emptyState ? nullptr : current;
}

QString WorkspaceScreen::orphanBannerText() const
{
    return _orphanText->text();
}

void WorkspaceScreen::_rebuild()
{
    const bool sidebarOpen = _settings.sidebarOpen();
    const bool rightOpen = _settings.rightSidebarOpen();
    // A slot counts as filled when its layout holds an item; it shows only when it is both open in
    // Settings and filled.
    const bool hasSidebar = _leftSlot->layout()->count() > 0;
    const bool hasPanel = _rightSlot->layout()->count() > 0;
    _leftSlot->setVisible(sidebarOpen && hasSidebar);
    _leftDivider->setVisible(sidebarOpen && hasSidebar);
    _rightSlot->setVisible(rightOpen && hasPanel);
    _rightDivider->setVisible(rightOpen && hasPanel);
    setGlyphColour(_sidebarButton, sidebarOpen);
    _sidebarButton->setToolTip(sidebarOpen ? QStringLiteral("Masquer les projets") : QStringLiteral("Afficher les projets"));
    setGlyphColour(_commandsButton, rightOpen);

    QList<TabItem> items;
    // One tab item per session, in session order; activeIndex marks the selected one.
    for (TmuxSession *session : std::as_const(_state.sessions()))
        items.append({_state.tabLabelOf(session), _state.displayPathOf(session), _state.sessionColor(session),
                      _state.isTabLost(session), _showsConnecting(session)});
    _tabs->setTabs(items, _state.activeIndex());
    _tabs->setVisible(!items.isEmpty());

    _remoteTmuxBanner->setVisible(_state.remoteTmuxMissing());
    const QStringList orphans = _state.orphanSessions();
    QStringList orphanLabels;
    for (const QString &name : orphans)
        orphanLabels << visibleLabel(name);
    // The text is set even when the list is empty, and the line below decides whether the banner
    // shows.
    _orphanText->setText(QStringLiteral("Sessions tmux en doublon sur un même dossier\u00A0: ") + orphanLabels.join(QStringLiteral(", "))
                         + QStringLiteral(". Ouvrez le projet concerné — la liste des sessions s'affiche pour choisir "
                                          "laquelle reprendre et fermer les autres."));
    _orphanBanner->setVisible(!orphans.isEmpty());

    _emptyState->setText(emptyStateFor(sidebarOpen));
    _statusText->setText(statusLineFor(int(_state.sessions().size())));
    _syncPanes();
    _syncLostOverlays();
    _syncConnectingOverlays();
    _syncBars();

    // After the frame, so that the strip's width is the laid-out one.
    QPointer<WorkspaceScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_ensureActiveTabVisible();
    });
}

void WorkspaceScreen::_syncPanes()
{
    // Panes are keyed by their session, so a pane keeps its state while tabs move around.
    for (auto it = _panes.begin(); it != _panes.end();) {
        // Panes whose session is gone are deleted later rather than now, since one may still be
        // handling an event; a QPointer that is already null needs no delete.
        if (!_state.sessions().contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _panes.erase(it);
        } else {
            ++it;
        }
    }
    for (TmuxSession *session : std::as_const(_state.sessions())) {
        // A live pane is reused; a pane deleted elsewhere leaves a null QPointer, so a new one is
        // created and replaces it.
        if (_panes.value(session))
            continue;
        QWidget *pane = paneFactory ? paneFactory(session) : new QWidget;
        _terminalArea->addWidget(pane);
        _panes.insert(session, pane);
    }
    TmuxSession *active = _state.activeSession();
    QWidget *shown = active ? _panes.value(active).data() : nullptr;
    // With no sessions, the empty-state text shows. With sessions but no pane for an active
    // session, the empty page is current but its text is hidden, leaving the area blank.
    if (_state.sessions().isEmpty() || !shown) {
        _terminalArea->setCurrentWidget(_emptyState);
        _emptyState->setVisible(_state.sessions().isEmpty());
        return;
    }
    // Focus moves only when the shown pane changes, so a routine rebuild does not pull the
    // keyboard back.
    if (_terminalArea->currentWidget() != shown) {
        _terminalArea->setCurrentWidget(shown);
        _focusActivePane();
    }
}

void WorkspaceScreen::_syncBars()
{
    const bool active = _state.activeSession() != nullptr;
    const bool composeVisible = _settings.composeBarVisible();
    _keyBar->setVisible(active);
    _keyBar->setComposeVisible(composeVisible);
    // The compose bar lives while it is shown: hiding it, or closing the last tab, drops its text.
    if (active && composeVisible && !_composeBar) {
        _composeBar = new ComposeBar(this);
        _composeBar->onSend = [this](const QByteArray &bytes) { sendToActiveSession(bytes); };
        _composeBar->onAttach = [this](QString path, QString name, UploadProgress progress) {
            return _attachFile(std::move(path), std::move(name), std::move(progress));
        };
        _composeBar->onNotify = [this](const QString &message) { _notify(message); };
        _column->addWidget(_composeBar);
        // Shown now, not at the layout's next turn: the keyboard may go to its field at once.
        _composeBar->show();
    } else if (!(active && composeVisible) && _composeBar) {
        _composeBar->hide();
        // Once _composeBar is null, returnKeyboard falls back to the active pane.
        _composeBar->deleteLater();
        _composeBar = nullptr;
    }
}

ComposeBar *WorkspaceScreen::composeBar() const
{
    return _composeBar;
}

QWidget *WorkspaceScreen::terminalArea() const
{
    return _terminalArea;
}

void WorkspaceScreen::_focusActivePane()
{
    // A dialog with the keyboard keeps it, even when a tab is selected behind it.
    if (dialogHasKeyboard())
        return;
    if (QWidget *pane = _panes.value(_state.activeSession()))
        pane->setFocus(Qt::OtherFocusReason);
}

void WorkspaceScreen::_followTypingPlace(QWidget *now)
{
    // Focus outside this screen, such as in a dialog or another window, leaves the recorded typing
    // place unchanged.
    if (!now || !isAncestorOf(now))
        return;
    if (_composeBar && _composeBar->isAncestorOf(now)) {
        _typingInCompose = true;
        return;
    }
    // Focus on a pane or inside one marks the terminal as the typing place; focus elsewhere in the
    // screen, such as the sidebar, changes nothing.
    for (const QPointer<QWidget> &pane : std::as_const(_panes))
        if (pane && (pane == now || pane->isAncestorOf(now))) {
            _typingInCompose = false;
            return;
        }
}

void WorkspaceScreen::returnKeyboard()
{
    if (!isVisible() || dialogHasKeyboard())
        return;
    // For example, if typing was last in the compose field but the bar has been removed, the
    // active pane gets the keyboard.
    if (_typingInCompose && _composeBar && _composeBar->isVisible())
        _composeBar->field()->setFocus(Qt::OtherFocusReason);
    else
        _focusActivePane();
}

void WorkspaceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events repeat whenever the window is shown again; the flag limits the startup work to
    // the first one.
    if (_startupScheduled)
        return;
    _startupScheduled = true;
    // The saved servers, for the connections dialog; a failing secret store leaves the list empty.
    startDetached(_state.loadProfiles());
    QPointer<WorkspaceScreen> self(this);
    // Deferred to a later turn of the event loop, so the local tmux check starts after the current
    // show has finished.
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->_checkLocalTmux());
    });
}

void WorkspaceScreen::runCommand(const QString &command)
{
    TmuxSession *active = _state.activeSession();
    if (!active) {
        _notify(QStringLiteral("Ouvrez un projet avant de lancer une commande."));
        return;
    }
    // The carriage return submits the command as if Enter had been pressed.
    active->sendBytes(command.toUtf8() + '\r');
    returnKeyboard();
}

void WorkspaceScreen::sendToActiveSession(const QByteArray &bytes)
{
    // With no active session the bytes are dropped without notice, unlike runCommand, which tells
    // the user.
    if (TmuxSession *active = _state.activeSession())
        active->sendBytes(bytes);
}

void WorkspaceScreen::_notify(const QString &message)
{
    // A message that arrives while the screen is hidden is dropped, not queued.
    if (isVisible())
        _toast->showMessage(message);
}

void WorkspaceScreen::scrollTabs(int direction)
{
    _tabs->scrollTabs(direction);
}

// Reached from the deferred timer in _rebuild, once the strip has its laid-out width.
void WorkspaceScreen::_ensureActiveTabVisible()
{
    _tabs->ensureActiveTabVisible();
}
