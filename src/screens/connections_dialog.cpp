#include "screens/connections_dialog.h"

#include "platform/platform_text.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/user_facing_error.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/dialog_icons.h"
#include "widgets/progress_ring.h"
#include "widgets/sidebar_icons.h"
#include "widgets/ssh_connect_dialog.h"
#include "workspace/app_state.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kStyle = R"(
QDialog { background: #1e1f22; }
QLabel { color: #dcdcdc; }
QLabel#title { font-size: 17px; font-weight: 600; color: #ffffff; }
QLabel#empty, QLabel#subtitle { color: #a9abb0; }
QLabel#name { color: #ffffff; font-weight: 600; }
QScrollArea, QWidget#tiles { background: transparent; border: none; }
ProfileTile { background: #2a2b2f; border: 1px solid #34363b; border-radius: 8px; }
ProfileTile:hover { background: #313238; }
QLineEdit { color: #ffffff; background: #2a2b2f; border: 1px solid #3a3d42; border-radius: 6px; padding: 6px; }
QPushButton { color: #ffffff; background: #3a3d42; border: 1px solid #50545a; border-radius: 6px; padding: 6px 14px; }
QPushButton:hover { background: #464a50; }
QPushButton:disabled { color: #7d8086; background: #2c2e32; border-color: #3a3d42; }
QPushButton#connect { background: #4c8dff; border-color: #4c8dff; }
QPushButton#connect:disabled { background: #2f4a78; border-color: #2f4a78; }
QToolButton { background: transparent; border: none; border-radius: 4px; padding: 2px; }
QToolButton:hover { background: #3a3d42; }
)";

constexpr int kTileIcon = 20;
constexpr int kListMaxHeight = 320;

QString errorText(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->message();
    return QString::fromLocal8Bit(error.what());
}

QLabel *iconLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// "Supprimer le serveur ?": "Supprimer" answers yes; "Annuler" or closing it in any other way, no.
QDialog *deleteConfirmation(const QString &name, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("deleteServerDialog"));
    dialog->setWindowTitle(QStringLiteral("Supprimer le serveur ?"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(QString::fromUtf8(kStyle));
    dialog->setFixedWidth(380);
    auto *title = new QLabel(QStringLiteral("Supprimer le serveur ?"), dialog);
    title->setObjectName(QStringLiteral("title"));
    auto *text = new QLabel(QStringLiteral("« ") + name
                                + platformText(QStringLiteral(" » et ses identifiants seront effacés de ce Mac.")),
                            dialog);
    text->setWordWrap(true);
    auto *box = new QDialogButtonBox(dialog);
    QPushButton *cancel = box->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    QPushButton *confirm = box->addButton(QStringLiteral("Supprimer"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("connect")); // the highlighted button
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(box);
    return dialog;
}

} // namespace

ProfileTile::ProfileTile(SshProfile profile, bool live, bool joining, QWidget *parent)
    : QFrame(parent), _profile(std::move(profile))
{
    setCursor(Qt::PointingHandCursor);
    auto *name = new QLabel(_profile.name, this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    auto *sub = new QLabel(subtitle(), this);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setTextFormat(Qt::PlainText);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(sub);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(iconLabel(sidebarIcon(SidebarIcon::Server, theme::kDimText, kTileIcon), kTileIcon, this));
    row->addLayout(texts, 1);
    if (joining) {
        _ring = new ProgressRing(16, this);
        row->addWidget(_ring);
        return;
    }
    if (live) {
        _check = iconLabel(dialogIcon(DialogIcon::Check, theme::kSeed), 16, this);
        _check->setToolTip(QStringLiteral("Connecté"));
        row->addWidget(_check);
    }
    _menu = new QToolButton(this);
    _menu->setIcon(dialogIcon(DialogIcon::More, theme::kDimText));
    _menu->setCursor(Qt::ArrowCursor);
    connect(_menu, &QToolButton::clicked, this,
            [this] { emit menuRequested(_menu->mapToGlobal(QPoint(0, _menu->height()))); });
    row->addWidget(_menu);
}

QString ProfileTile::subtitle() const
{
    return _profile.username + u'@' + _profile.host + u':' + QString::number(_profile.port);
}

void ProfileTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

ConnectionsDialog::ConnectionsDialog(AppState &state, QWidget *parent) : QDialog(parent), _state(state)
{
    _build();
    connect(&_state, &AppState::changed, this, &ConnectionsDialog::_rebuild);
    // The list fills in when the model announces the profiles.
    startDetached(_loadProfiles());
}

QCoro::Task<> ConnectionsDialog::_loadProfiles()
{
    QPointer<ConnectionsDialog> self(this);
    try {
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorText(e));
    }
}

void ConnectionsDialog::_build()
{
    setObjectName(QStringLiteral("connectionsDialog"));
    setWindowTitle(QStringLiteral("Connexions"));
    setModal(true);
    setFixedWidth(kWidth);
    setStyleSheet(QString::fromUtf8(kStyle));

    auto *title = new QLabel(QStringLiteral("Connexions"), this);
    title->setObjectName(QStringLiteral("title"));
    _close = new QToolButton(this);
    _close->setIcon(dialogIcon(DialogIcon::Close, theme::kDimText));
    _close->setToolTip(QStringLiteral("Fermer"));
    connect(_close, &QToolButton::clicked, this, &QDialog::reject);
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(_close);

    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("tiles"));
    _list = new QVBoxLayout(tiles);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    _empty = new QLabel(QStringLiteral("Aucun serveur enregistré. Ajoutez-en un, ou collez une commande ssh ci-dessous."),
                        tiles);
    _empty->setObjectName(QStringLiteral("empty"));
    _empty->setWordWrap(true);
    _list->addWidget(_empty);
    _list->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(tiles);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kListMaxHeight);

    _quickField = new QLineEdit(this);
    _quickField->setPlaceholderText(QStringLiteral("Coller une commande ssh…"));
    _quickField->addAction(dialogIcon(DialogIcon::Lightning, theme::kWarning), QLineEdit::LeadingPosition);
    _quickField->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    connect(_quickField, &QLineEdit::returnPressed, this, [this] { startDetached(quickConnect()); });
    _connect = new QPushButton(QStringLiteral("Connecter"), this);
    _connect->setObjectName(QStringLiteral("connect"));
    _connect->setAutoDefault(false);
    connect(_connect, &QPushButton::clicked, this, [this] { startDetached(quickConnect()); });
    auto *quickRow = new QHBoxLayout;
    quickRow->addWidget(_quickField, 1);
    quickRow->addWidget(_connect);

    _add = new QPushButton(sidebarIcon(SidebarIcon::Plus, theme::kText), QStringLiteral("Ajouter un serveur"), this);
    _add->setAutoDefault(false);
    connect(_add, &QPushButton::clicked, this, [this] { startDetached(addOrEdit(std::nullopt)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(scroll);
    layout->addLayout(quickRow);
    layout->addWidget(_add);
    _rebuild();
}

void ConnectionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    _rebuild(); // the editor and key hooks may have been set after construction
}

QList<ProfileTile *> ConnectionsDialog::tiles() const
{
    QList<ProfileTile *> shown;
    for (const QPointer<ProfileTile> &tile : _tiles)
        if (tile)
            shown.append(tile);
    return shown;
}

void ConnectionsDialog::_rebuild()
{
    // The old tiles go later: the click being handled may come from one of them.
    for (const QPointer<ProfileTile> &tile : std::exchange(_tiles, {})) {
        if (!tile)
            continue;
        tile->hide();
        tile->deleteLater();
    }
    const QList<SshProfile> &profiles = _state.profiles();
    _empty->setVisible(profiles.isEmpty());
    for (const SshProfile &profile : profiles) {
        auto *tile = new ProfileTile(profile, _state.isConnectionLive(profile.id), _connectingId == profile.id);
        connect(tile, &ProfileTile::clicked, this, [this, profile] { startDetached(connectProfile(profile)); });
        connect(tile, &ProfileTile::menuRequested, this,
                [this, profile](QPoint at) { startDetached(_showMenu(profile, at)); });
        _list->insertWidget(_list->count() - 1, tile);
        _tiles.append(tile);
    }
    const bool idle = !_connectingId;
    _connect->setEnabled(idle);
    _add->setEnabled(idle);
    _add->setVisible(bool(editProfile));
}

void ConnectionsDialog::_fail(const QString &message)
{
    if (showFailure)
        showFailure(QStringLiteral("Échec : ") + message);
}

QCoro::Task<> ConnectionsDialog::connectProfile(SshProfile profile)
{
    if (_connectingId)
        co_return;
    // Already in the sidebar: nothing to join.
    if (_state.isConnectionLive(profile.id)) {
        accept();
        co_return;
    }
    QPointer<ConnectionsDialog> self(this);
    std::optional<QString> savedPassword; // nothing: the login uses the saved one
    std::shared_ptr<SshConnection> connection =
        co_await showSshConnectDialog(this, profile, std::move(savedPassword), &_state.secureStore());
    if (!self || !connection || !_stillShown() || _connectingId)
        co_return;
    _connectingId = profile.id;
    _rebuild();
    const bool joined = co_await _state.adoptConnection(connection, profile);
    if (!self || !_stillShown())
        co_return;
    if (joined) {
        accept();
        co_return;
    }
    _connectingId.reset();
    _rebuild();
    _fail(_state.connectionError().value_or(QString()));
}

QCoro::Task<> ConnectionsDialog::quickConnect()
{
    if (_connectingId)
        co_return;
    const std::optional<SshProfile> profile = SshProfile::tryParseCommand(_quickField->text());
    if (!profile) {
        if (showFailure)
            showFailure(QStringLiteral("Commande ssh non reconnue. Exemple : ssh -p 22 user@hote"));
        co_return;
    }
    QPointer<ConnectionsDialog> self(this);
    try {
        co_await _state.secureStore().upsertProfile(*profile);
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorText(e));
        co_return;
    }
    if (!self || !_stillShown())
        co_return;
    _quickField->clear();
    co_await connectProfile(*profile);
}

QCoro::Task<> ConnectionsDialog::deleteProfile(SshProfile profile)
{
    QPointer<ConnectionsDialog> self(this);
    QPointer<QDialog> confirmation = deleteConfirmation(profile.name, this);
    const int answer = co_await showDialog(confirmation);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // A live section of this server stays until it is disconnected.
    try {
        co_await _state.secureStore().deleteProfile(profile.id);
        co_await _state.loadProfiles();
    } catch (const std::exception &e) {
        if (self)
            _fail(errorText(e));
    }
}

QCoro::Task<> ConnectionsDialog::addOrEdit(std::optional<SshProfile> profile)
{
    if (!editProfile || _connectingId)
        co_return;
    QPointer<ConnectionsDialog> self(this);
    const bool saved = co_await editProfile(this, std::move(profile));
    if (self && saved)
        co_await _loadProfiles();
}

QStringList ConnectionsDialog::menuValuesFor(const SshProfile &profile) const
{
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &value : menuValuesFor(profile))
        menu->addAction(labels.value(value))->setData(value);
    const QString chosen = co_await popupChoice(menu, globalPosition);
    if (self && !chosen.isEmpty())
        co_await onProfileMenu(chosen, profile);
}

QCoro::Task<> showConnectionsDialog(QWidget *context, AppState &state,
                                    std::function<void(const QString &message)> showFailure)
{
    QPointer<ConnectionsDialog> dialog = new ConnectionsDialog(state, context);
    dialog->showFailure = std::move(showFailure);
    QPointer<QDialog> shown(dialog.data());
    co_await showDialog(shown);
    if (dialog)
        dialog->deleteLater();
}
