/*
 * Builds the server list dialog: a scrolling column of ProfileTile widgets, a quick-connect field
 * for a pasted ssh command, and an add button. _rebuild redraws all of these from AppState each
 * time AppState announces a change. Each control starts a detached coroutine. A coroutine that
 * connects logs in through the ssh connect dialog, then hands the connection to AppState in _join.
 * _connectingId is the shared state: while it is set, the joining tile shows a spinner and
 * connecting, quick connect, adding and editing are refused. Coroutines hold a QPointer to the
 * dialog and check it, and usually that the dialog is still visible, after they await.
 */
#include "screens/connections_dialog.h"

#include "platform/platform_text.h"
#include "screens/server_editing.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "style/buttons.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/user_facing_error.h"
#include "util/visible_label.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/install_widgets.h"
#include "widgets/line_icons.h"
#include "widgets/ssh_connect_dialog.h"
#include "widgets/toast.h"
#include "workspace/app_state.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The server icon's size in pixels. kListMaxHeight caps the scroll area so that further tiles
// scroll instead of growing the dialog.
constexpr int kTileIcon = 20;
constexpr int kListMaxHeight = 320;
const QColor kTile{0x26, 0x26, 0x26};
const QColor kTileHover{0x30, 0x30, 0x30};

// Plain text, so a server name containing markup-like characters is shown literally. Word wrap
// lets long names break instead of widening the dialog.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *dimLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    return label;
}

// Takes the connection along: it must outlive its own disconnect.
QCoro::Task<> endMaster(std::shared_ptr<SshConnection> connection)
{
    co_await connection->disconnect();
}

// "Supprimer le serveur ?": "Supprimer" answers yes; "Annuler" or closing it in any other way, no.
OverlayDialog *deleteConfirmation(const QString &name, QWidget *host)
{
    auto *dialog = new OverlayDialog(host, OverlayDialog::Dismissal::OutsideClickOrEscape, QSize(400, 400));
    dialog->setObjectName(QStringLiteral("deleteServerDialog"));
    dialog->setWindowTitle(QStringLiteral("Supprimer le serveur\u202F?"));
    auto *box = new QDialogButtonBox(dialog);
    QPushButton *cancel = box->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    QPushButton *confirm = box->addButton(QStringLiteral("Supprimer"), QDialogButtonBox::AcceptRole);
    theme::makeOutlinedButton(cancel);
    theme::makeMainButton(confirm);
    // Only "Supprimer" is the default button, and "Annuler" cannot become the default on focus, so
    // Return confirms.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(22, 14, 22, 18);
    body->setSpacing(16);
    // Only the fixed sentence passes through platformText, not the server's name. The no-break
    // spaces keep the guillemets attached to the name.
    body->addWidget(plainLabel(QStringLiteral("«\u00A0") + visibleLabel(name)
                                   + platformText(QStringLiteral("\u00A0» et ses identifiants seront effacés de ce Mac.")),
                               dialog));
    body->addWidget(box);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(overlayHeader(dialog, QStringLiteral("Supprimer le serveur\u202F?")));
    layout->addWidget(overlayDivider(dialog));
    layout->addLayout(body);
    return dialog;
}

// As tall as its tiles, up to its maximum: a plain QScrollArea keeps, as its size hint, the size
// its content had the first time it was asked, so the dialog would not grow with the list.
class TileScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        // With the frame set to none, frameWidth() is 0. Content 500 px high gives min(500, 320) =
        // 320, and the rest scrolls; content 100 px high gives 100. With no widget, only the
        // frames count.
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(content + 2 * frameWidth(), maximumHeight())};
    }
};

} // namespace

ProfileTile::ProfileTile(SshProfile profile, bool live, bool joining, QWidget *parent)
    : ClickableCard(parent), _profile(std::move(profile)), _live(live && !joining)
{
    setObjectName(QStringLiteral("profileTile"));
    // The border has the same colour as the background, so focus changes only its colour and not
    // the tile's size.
    setStyleSheet(QStringLiteral("#profileTile { background: %1; border: 1px solid %1; border-radius: 10px; }"
                                 "#profileTile:hover { background: %2; }"
                                 "#profileTile:focus { border-color: %3; }")
                      .arg(kTile.name(), kTileHover.name(), theme::kSeed.name()));
    QLabel *name = plainLabel(visibleLabel(_profile.name), this);
    name->setObjectName(QStringLiteral("profileName"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(dimLabel(visibleLabel(subtitle()), this));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new IconView(LineIcon::Server, theme::kDimText, kTileIcon, this));
    row->addLayout(texts, 1);
    // Returning here leaves a joining tile without a menu button, so it cannot be edited or
    // deleted while it joins.
    if (joining) {
        _spinner = new Spinner(16, this);
        row->addWidget(_spinner);
        return;
    }
    if (_live) {
        auto *check = new IconView(LineIcon::Check, theme::kSeed, 16, this);
        check->setToolTip(QStringLiteral("Connecté"));
        row->addWidget(check);
    }
    _menu = new QToolButton(this);
    _menu->setIcon(lineIcon(LineIcon::More, theme::kDimText));
    _menu->setAutoRaise(true);
    _menu->setCursor(Qt::ArrowCursor);
    _menu->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 6px; }"
                                        "QToolButton:hover { background: #3A3A3E; }"));
    connect(_menu, &QToolButton::clicked, this,
            [this] { emit menuRequested(_menu->mapToGlobal(QPoint(0, _menu->height()))); });
    row->addWidget(_menu);
}

QString ProfileTile::subtitle() const
{
    // For example, username "user", host "srv" and port 22 give "user@srv:22".
    return _profile.username + u'@' + _profile.host + u':' + QString::number(_profile.port);
}

ConnectionsDialog::ConnectionsDialog(QWidget *host, AppState &state)
    : OverlayDialog(host, Dismissal::OutsideClickOrEscape, QSize(kMaxWidth, 2000)), _state(state)
{
    _build();
    // Connected before the first load, so the change that load announces, and every later change,
    // redraws the tiles.
    connect(&_state, &AppState::changed, this, &ConnectionsDialog::_rebuild);
    // The list fills in when the model announces the profiles.
    startDetached(_loadProfiles());
}

QCoro::Task<> ConnectionsDialog::_loadProfiles()
{
    // The dialog may be deleted while the load is awaited, so the failure is shown only if it
    // still exists. Exceptions not derived from std::exception are not caught here.
    QPointer<ConnectionsDialog> self(this);
    try {
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorMessage(e));
    }
}

QWidget *ConnectionsDialog::_buildList()
{
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("profileList"));
    // _empty stays the first item and a stretch the last. Tiles go between them, so they stay
    // packed at the top.
    _list = new QVBoxLayout(tiles);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    _empty = dimLabel(QStringLiteral("Aucun serveur enregistré. Ajoutez-en un, ou collez une commande ssh ci-dessous."),
                      tiles);
    _list->addWidget(_empty);
    _list->addStretch();
    auto *scroll = new TileScroll(this);
    _scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(tiles);
    // The tiles take the viewport's width; with the horizontal bar off, long names wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kListMaxHeight);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #profileList { background: transparent; }"));
    // The viewport is left unfilled so that the dialog's own background shows behind the tiles.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void ConnectionsDialog::_build()
{
    setObjectName(QStringLiteral("connectionsDialog"));
    setWindowTitle(QStringLiteral("Connexions"));

    _quickField = new QLineEdit(this);
    _quickField->setPlaceholderText(QStringLiteral("Coller une commande ssh…"));
    _quickField->addAction(lineIcon(LineIcon::Bolt, theme::kWarning), QLineEdit::LeadingPosition);
    _quickField->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    // Return in the field and the button both start the same quickConnect. A slot cannot await, so
    // the task runs detached.
    connect(_quickField, &QLineEdit::returnPressed, this, [this] { startDetached(quickConnect()); });
    _connect = new QPushButton(QStringLiteral("Connecter"), this);
    theme::makeMainButton(_connect);
    _connect->setAutoDefault(false);
    connect(_connect, &QPushButton::clicked, this, [this] { startDetached(quickConnect()); });
    auto *quickRow = new QHBoxLayout;
    quickRow->addWidget(_quickField, 1);
    quickRow->addWidget(_connect);

    _add = new QPushButton(lineIcon(LineIcon::Plus, theme::kSeed.lighter(125), 14), QStringLiteral("Ajouter un serveur"),
                           this);
    theme::makeOutlinedButton(_add);
    _add->setAutoDefault(false);
    // No profile means the editor opens for a new server.
    connect(_add, &QPushButton::clicked, this, [this] { startDetached(addOrEdit(std::nullopt)); });

    auto *body = new QVBoxLayout;
    body->setContentsMargins(22, 16, 22, 20);
    body->setSpacing(14);
    body->addWidget(_buildList());
    body->addLayout(quickRow);
    body->addWidget(_add, 0, Qt::AlignLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(overlayHeader(this, QStringLiteral("Connexions")));
    layout->addWidget(overlayDivider(this));
    layout->addLayout(body);
    // Sets the buttons' state before any hook is set. showEvent runs _rebuild again once they may
    // be set.
    _rebuild();
}

// The tiles and the editor's button come and go after the dialog was placed: once its layout has
// taken them in, it is fitted again to what it holds.
bool ConnectionsDialog::event(QEvent *event)
{
    // The base class handles the event first, so the layout has already taken the new widgets in
    // when the dialog is fitted again.
    const bool handled = OverlayDialog::event(event);
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return handled;
}

void ConnectionsDialog::showEvent(QShowEvent *event)
{
    _rebuild(); // the editor and key hooks may have been set after construction
    OverlayDialog::showEvent(event);
}

QList<ProfileTile *> ConnectionsDialog::tiles() const
{
    QList<ProfileTile *> shown;
    // Tiles replaced by _rebuild are deleted later, so their pointers may be null and are skipped.
    for (const QPointer<ProfileTile> &tile : _tiles)
        if (tile)
            shown.append(tile);
    return shown;
}

void ConnectionsDialog::_rebuild()
{
    const bool idle = !_connectingId;
    _connect->setEnabled(idle);
    _add->setEnabled(idle);
    // "Ajouter un serveur" is shown only while an editor is set.
    _add->setVisible(bool(editProfile));
    // The model notifies often (live sessions, Git states): the tiles are made again only when
    // what they show changed, so that a click in progress is not lost.
    QStringList shown;
    // One signature per profile: its JSON, then L or - for live, then J or - for joining. A live
    // server that is not joining ends in "L-", so any change of field, liveness or joining changes
    // the list.
    for (const SshProfile &profile : _state.profiles())
        shown << profile.toJsonText() + (_state.isConnectionLive(profile.id) ? u'L' : u'-')
                + (_connectingId == profile.id ? u'J' : u'-');
    if (shown == _shownTiles && !_tiles.isEmpty() == !shown.isEmpty())
        return;
    _shownTiles = shown;
    // The old tiles go later: the click being handled may come from one of them.
    for (const QPointer<ProfileTile> &tile : std::exchange(_tiles, {})) {
        if (!tile)
            continue;
        // Hidden now, because deleteLater only deletes the tile once control returns to the event
        // loop.
        tile->hide();
        tile->deleteLater();
    }
    const QList<SshProfile> &profiles = _state.profiles();
    _empty->setVisible(profiles.isEmpty());
    for (const SshProfile &profile : profiles) {
        auto *tile = new ProfileTile(profile, _state.isConnectionLive(profile.id), _connectingId == profile.id);
        // Each lambda captures its own copy of the profile. Any change of that profile rebuilds
        // the tiles, so the copy matches what the tile shows.
        connect(tile, &ProfileTile::clicked, this, [this, profile] { startDetached(connectProfile(profile)); });
        connect(tile, &ProfileTile::menuRequested, this,
                [this, profile](QPoint at) { startDetached(_showMenu(profile, at)); });
        // count() - 1 inserts before the closing stretch, after the tiles already added.
        _list->insertWidget(_list->count() - 1, tile);
        _tiles.append(tile);
    }
    // Makes the layout ask TileScroll for its size hint again, then the dialog is fitted to the
    // new height.
    _scroll->updateGeometry();
    relayout();
}

void ConnectionsDialog::_fail(const QString &message)
{
    Toast::ofWindow(this)->showFailure(QStringLiteral("Échec\u00A0: ") + message);
}

QCoro::Task<> ConnectionsDialog::connectProfile(SshProfile profile)
{
    // A single join at a time: a click during another join is ignored.
    if (_connectingId)
        co_return;
    // Already in the sidebar: nothing to join.
    if (_state.isConnectionLive(profile.id)) {
        accept();
        co_return;
    }
    QPointer<ConnectionsDialog> self(this);
    std::shared_ptr<SshConnection> connection = co_await _logIn(profile);
    // Stops if the dialog is gone, the login gave no connection, the dialog was hidden, or another
    // join began while the login dialog was open.
    if (!self || !connection || !_stillShown() || _connectingId)
        co_return;
    co_await _join(std::move(connection), std::move(profile));
}

QCoro::Task<std::shared_ptr<SshConnection>> ConnectionsDialog::_logIn(SshProfile profile)
{
    std::optional<QString> savedPassword; // nothing: the login uses the saved one
    std::shared_ptr<SshConnection> connection =
        co_await showSshConnectDialog(this, std::move(profile), std::move(savedPassword), &_state.secureStore());
    co_return connection;
}

QCoro::Task<> ConnectionsDialog::_join(std::shared_ptr<SshConnection> connection, SshProfile profile)
{
    QPointer<ConnectionsDialog> self(this);
    // Set before the await, so the tile shows its spinner and other actions are refused while
    // AppState adopts the connection.
    _connectingId = profile.id;
    _rebuild();
    const bool joined = co_await _state.adoptConnection(connection, profile);
    if (!self || !_stillShown())
        co_return;
    if (joined) {
        accept();
        co_return;
    }
    // On failure the id is cleared and the tiles redrawn, so the controls work again. The message
    // falls back to an empty string if AppState holds no error.
    _connectingId.reset();
    _rebuild();
    _fail(_state.connectionError().value_or(QString()));
}

QCoro::Task<> ConnectionsDialog::quickConnect()
{
    if (_connectingId)
        co_return;
    // A text the parser rejects gives nothing, and a message with an example command is shown.
    const std::optional<SshProfile> parsed = SshProfile::tryParseCommand(_quickField->text());
    if (!parsed) {
        Toast::ofWindow(this)->showFailure(QStringLiteral("Commande ssh non reconnue. Exemple\u00A0: ssh -p 22 user@hote"));
        co_return;
    }
    // Refused before anything is tried or saved: stored, it would read back as port 22, which may
    // be another server.
    if (!SshProfile::isValidPort(parsed->port)) {
        Toast::ofWindow(this)->showFailure(SshProfile::portRefusal(parsed->port));
        co_return;
    }
    // The list read again first: a store that cannot be read is said before any login, and a
    // server saved already is joined under its own profile, its password and remembered tabs.
    QPointer<ConnectionsDialog> self(this);
    try {
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorMessage(e));
        co_return;
    }
    if (!self || !_stillShown() || _connectingId)
        co_return;
    for (const SshProfile &saved : _state.profiles()) {
        // The first saved profile with the same target is used, and the field is cleared before
        // that profile's own connect runs.
        if (saved.sameTarget(*parsed)) {
            _quickField->clear();
            co_await connectProfile(saved);
            co_return;
        }
    }
    // A new server is saved only once it has let the user in: a mistyped command leaves nothing.
    const SshProfile profile = *parsed;
    std::shared_ptr<SshConnection> connection = co_await _logIn(profile);
    if (!connection)
        co_return;
    // The login succeeded but the dialog is gone, hidden or busy, so the new session is ended in
    // the background. endMaster holds the shared pointer until the disconnect completes.
    if (!self || !_stillShown() || _connectingId) {
        startDetached(endMaster(std::move(connection)));
        co_return;
    }
    try {
        // Saved and read back before joining, so the new server is in the list. If either step
        // throws, the fresh connection is ended.
        co_await _state.secureStore().upsertProfile(profile);
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        startDetached(endMaster(std::move(connection)));
        if (self)
            _fail(errorMessage(e));
        co_return;
    }
    // Checked again because saving and reloading were awaited too.
    if (!self || !_stillShown() || _connectingId) {
        startDetached(endMaster(std::move(connection)));
        co_return;
    }
    _quickField->clear();
    co_await _join(std::move(connection), profile);
}

QCoro::Task<> ConnectionsDialog::deleteProfile(SshProfile profile)
{
    QPointer<ConnectionsDialog> self(this);
    QPointer<QDialog> confirmation = deleteConfirmation(profile.name, this);
    const int answer = co_await showDialog(confirmation);
    // Closing the confirmation in any other way than "Supprimer" leaves the server as it is.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // A live section of this server stays until it is disconnected.
    try {
        // Removed from the store and the list read again, so the tiles follow the store.
        co_await _state.secureStore().deleteProfile(profile.id);
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorMessage(e));
    }
}

QCoro::Task<> ConnectionsDialog::addOrEdit(std::optional<SshProfile> profile)
{
    // Nothing to edit with when no editor is set, and no editing while a join runs.
    if (!editProfile || _connectingId)
        co_return;
    QPointer<ConnectionsDialog> self(this);
    const bool saved = co_await editProfile(this, std::move(profile));
    // The list is read again only when the editor reports a save and the dialog still exists.
    if (self && saved)
        co_await _loadProfiles();
}

QStringList ConnectionsDialog::menuValuesFor(const SshProfile &profile) const
{
    // For example, with both hooks set and a server that is not live, this gives "edit", "delete".
    QStringList values;
    if (editProfile)
        values << QStringLiteral("edit");
    if (installKey && _state.isConnectionLive(profile.id))
        values << QStringLiteral("installkey");
    values << QStringLiteral("delete");
    return values;
}

QCoro::Task<> ConnectionsDialog::onProfileMenu(QString value, SshProfile profile)
{
    if (value == QLatin1String("edit"))
        co_await addOrEdit(profile);
    else if (value == QLatin1String("delete"))
        co_await deleteProfile(profile);
    else if (value == QLatin1String("installkey") && installKey && _state.isConnectionLive(profile.id))
        co_await installKey(profile);
}

QCoro::Task<> ConnectionsDialog::_showMenu(SshProfile profile, QPoint globalPosition)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("edit"), QStringLiteral("Modifier")},
        {QStringLiteral("installkey"), QStringLiteral("Installer ma clé SSH ici")},
        {QStringLiteral("delete"), QStringLiteral("Supprimer")},
    };
    QPointer<ConnectionsDialog> self(this);
    QPointer<QMenu> menu = new QMenu(this);
    // The menu deletes itself when it closes, and the QPointer sees that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &value : menuValuesFor(profile))
        menu->addAction(labels.value(value))->setData(value);
    const QString chosen = co_await popupChoice(menu, globalPosition);
    // An empty choice means nothing was picked.
    if (self && !chosen.isEmpty())
        co_await onProfileMenu(chosen, profile);
}

QCoro::Task<> showConnectionsDialog(QWidget *host, AppState &state)
{
    auto *dialog = new ConnectionsDialog(host, state);
    // The editing hooks are set after construction, which is why showEvent runs _rebuild again.
    offerServerEditing(*dialog, state);
    co_await showDialog(QPointer<QDialog>(dialog));
}
