/*
 * Edits or creates an SSH server profile in two steps inside one dialog. Step 1 takes the
 * connection fields and tests them by logging in; step 2 shows the home folders found over that
 * test connection and takes the projects folder before saving. A stacked widget shows a spinner
 * while a saved password loads, then the step content. State lives in _step, _error, the test
 * connection and the flags _loading, _connecting, _saving and _loginShown. Events and coroutines
 * change that state and call _refresh, which maps it to labels, buttons and the scroll height;
 * after each await the coroutines recheck a QPointer and _stillShown.
 */
#include "screens/profile_edit_dialog.h"

#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "style/buttons.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/user_facing_error.h"
#include "util/visible_label.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/choice_chips.h"
#include "widgets/dialog_barrier.h"
#include "widgets/line_icons.h"
#include "widgets/progress_ring.h"
#include "widgets/ssh_connect_dialog.h"
#include "workspace/app_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Serves both as the folder field's initial text and as the projectsRoot saved when that field is
// left blank.
const QString kDefaultRoot = QStringLiteral("~/projets");
const QColor kSuccess{0x4C, 0xC3, 0x8A};
// Side margin of the content; kWidth minus twice this is the width at which _fitToStep measures
// the body.
constexpr int kMargin = 20;
// The header, the action row and the window frame around a step.
constexpr int kChromeHeight = 240;

// The object names set on widgets below (title, stepLabel, fieldLabel, errorBox, infoBox…) select
// these rules.
const char *const kStyle = R"(
#profileEditDialog { background: #1e1f22; }
QLabel { color: #dcdcdc; }
QLabel#title { font-size: 17px; font-weight: 600; color: #ffffff; }
QLabel#stepLabel, QLabel#fieldLabel, QLabel#caption { color: #a9abb0; }
QLabel#fieldLabel { font-size: 11px; }
QLabel#success { color: #ffffff; font-weight: 600; }
QLabel#infoBox { color: #c4c6cb; background: #26282c; border: 1px solid #33363b; border-radius: 8px; padding: 10px; }
QLabel#errorBox { color: #ff9f43; background: #33261a; border-radius: 8px; padding: 8px 10px; }
QLabel#defaultNote { font-size: 11px; }
QLineEdit { color: #ffffff; background: #2a2b2f; border: 1px solid #3a3d42; border-radius: 6px; padding: 6px;
            lineedit-password-character: 8226; }
QLineEdit:focus { border-color: #4c8dff; }
QScrollArea, QWidget#stepBody { background: transparent; border: none; }
)";

// Fields where the system must not help: host names, users and paths are typed exactly.
constexpr Qt::InputMethodHints kExactText = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin;

// A field under its label (the label floats above it), with its grey hint inside.
QLineEdit *addField(QVBoxLayout *column, const QString &label, const QString &hint, QWidget *parent)
{
    auto *caption = new QLabel(label, parent);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    // Every field gets these hints; the port and password fields replace them after creation.
    field->setInputMethodHints(kExactText);
    auto *pair = new QVBoxLayout;
    pair->setSpacing(4);
    pair->addWidget(caption);
    pair->addWidget(field);
    column->addLayout(pair);
    return field;
}

QLabel *errorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("errorBox"));
    label->setWordWrap(true);
    // Plain text, so messages coming from the connection or the store show literally and are never
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    // Starts hidden; _refresh shows only the current step's box, and only when there is an error.
    label->hide();
    return label;
}

// Owning the shared pointer keeps the connection alive until disconnect finishes, even when
// nothing else holds it.
QCoro::Task<> endConnection(std::shared_ptr<SshConnection> connection)
{
    co_await connection->disconnect();
}

// Asked before a live server's connection is ended for a new host, port or user: "Fermer la
// connexion" answers yes; "Annuler" or closing it in any other way, no.
QDialog *makeLiveConnectionQuestion(const QString &serverName, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("liveConnectionQuestion"));
    dialog->setWindowTitle(QStringLiteral("Fermer la connexion en cours\u202F?"));
    // The question deletes itself once closed; callers only await its answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setStyleSheet(QStringLiteral("#liveConnectionQuestion { background: #1e1f22; }"));
    dialog->setFixedWidth(420);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(QStringLiteral("title"));
    auto *text = new QLabel(dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(QStringLiteral("«\u00A0%1\u00A0» est connecté. Changer son hôte, son port ou son utilisateur ferme cette "
                                 "connexion\u00A0: ses onglets se ferment et reviendront à sa prochaine connexion, ses "
                                 "sessions tmux continuent sur le serveur.")
                      .arg(visibleLabel(serverName)));
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog);
    theme::makeOutlinedButton(cancel);
    // Only the confirm button is the default, so Return answers "Fermer la connexion".
    cancel->setAutoDefault(false);
    auto *confirm = new QPushButton(QStringLiteral("Fermer la connexion"), dialog);
    theme::makeMainButton(confirm);
    confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(kMargin, 16, kMargin, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addLayout(buttons);
    return dialog;
}

} // namespace

// _saved keeps the profile as it was opened, so _makeWayForTest can compare the old target with
// the edited one; _isNew is true only when no profile was given.
ProfileEditDialog::ProfileEditDialog(std::optional<SshProfile> profile, SecureStore &store, QWidget *parent,
                                     AppState *workspace)
    : QDialog(parent), _store(store), _workspace(workspace), _saved(profile), _isNew(!profile)
{
    _build();
    if (profile) {
        _id = profile->id;
        // An existing profile keeps the spinner page up until _load has read its password; a new
        // one goes straight to step 1.
        startDetached(_load(*profile));
    } else {
        _loading = false;
    }
    _refresh();
    // The scroll area gets its first height here, from step 1's content.
    _fitToStep();
}

ProfileEditDialog::~ProfileEditDialog()
{
    // A dialog destroyed without going through done still ends its own test connection; the
    // barrier is deleted later because it belongs to the host window.
    _dropTestConnection();
    if (_barrier)
        _barrier->deleteLater();
}

void ProfileEditDialog::_build()
{
    setObjectName(QStringLiteral("profileEditDialog"));
    setWindowTitle(_isNew ? QStringLiteral("Nouveau serveur") : QStringLiteral("Modifier le serveur"));
    setAttribute(Qt::WA_StyledBackground); // a dialog paints the background of its style sheet only so
    setStyleSheet(QString::fromUtf8(kStyle));

    auto *loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new ProgressRing(28, loadingPage), 0, Qt::AlignCenter);
    loadingPage->setMinimumHeight(160);

    auto *content = new QWidget;
    _title = new QLabel(windowTitle(), content);
    _title->setObjectName(QStringLiteral("title"));
    _stepLabel = new QLabel(content);
    _stepLabel->setObjectName(QStringLiteral("stepLabel"));

    _body = new QWidget;
    _body->setObjectName(QStringLiteral("stepBody"));
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Both step pages sit in one body and _refresh shows only one. A hidden widget takes no room
    // in a layout, so the body's height is that of the shown step.
    _connectionPage = _stepConnection();
    _folderPage = _stepFolder();
    bodyLayout->addWidget(_connectionPage);
    bodyLayout->addWidget(_folderPage);
    bodyLayout->addStretch(1);
    _scroll = new QScrollArea(content);
    _scroll->setWidget(_body);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the style sheet's transparent background, this lets the dialog's own colour
    // show through the scroll area.
    _scroll->viewport()->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(kMargin, 16, kMargin, 16);
    layout->setSpacing(4);
    layout->addWidget(_title);
    layout->addWidget(_stepLabel);
    layout->addSpacing(12);
    layout->addWidget(_scroll, 1);
    layout->addSpacing(12);
    layout->addWidget(_actions());

    // Page 0 is the spinner and page 1 the steps; the fixed width makes the content width match
    // what _fitToStep assumes.
    _pages = new QStackedWidget(this);
    _pages->addWidget(loadingPage);
    _pages->addWidget(content);
    _pages->setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The dialog always takes the height its step asks for.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addWidget(_pages);
}

QWidget *ProfileEditDialog::_stepConnection()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _nameField = addField(column, QStringLiteral("Nom du serveur"), QStringLiteral("Serveur Hetzner"), page);
    _hostField = addField(column, QStringLiteral("Hôte — domaine, IP ou alias ~/.ssh/config"),
                          QStringLiteral("serveur.exemple.com"), page);
    _portField = addField(column, QStringLiteral("Port"), QString(), page);
    // A new profile starts on port 22; _load overwrites it for an existing one.
    _portField->setText(QStringLiteral("22"));
    _portField->setInputMethodHints(Qt::ImhDigitsOnly);
    _userField = addField(column, QStringLiteral("Utilisateur SSH"), QStringLiteral("root"), page);
    _passwordField =
        addField(column, QStringLiteral("Mot de passe (optionnel — mémorisé dans le trousseau)"), QString(), page);
    _passwordField->setEchoMode(QLineEdit::Password);
    _passwordField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto *info = new QLabel(
        QStringLiteral("La connexion passe par le «\u00A0ssh\u00A0» du système, comme dans le Terminal\u00A0: tes clés SSH, l'agent "
                       "et ~/.ssh/config sont pris en compte automatiquement. Un mot de passe mémorisé est saisi "
                       "automatiquement quand le serveur le demande\u202F; laisse le champ vide pour le taper toi-même dans "
                       "le terminal."),
        page);
    info->setObjectName(QStringLiteral("infoBox"));
    info->setWordWrap(true);
    column->addSpacing(4);
    column->addWidget(info);
    _connectionError = errorLabel(page);
    column->addWidget(_connectionError);
    return page;
}

QWidget *ProfileEditDialog::_stepFolder()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *success = new QHBoxLayout;
    success->setSpacing(8);
    success->addWidget(new IconView(LineIcon::CheckCircle, kSuccess, 18, page));
    auto *successText = new QLabel(QStringLiteral("Connexion réussie"), page);
    successText->setObjectName(QStringLiteral("success"));
    success->addWidget(successText, 1);
    column->addLayout(success);

    auto *explanation = new QLabel(QStringLiteral("Choisissez le dossier qui contient vos projets\u00A0: chacun de ses "
                                                  "sous-dossiers deviendra un projet ouvrable."),
                                   page);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    _rootField = addField(column, QStringLiteral("Dossier des projets"), QString(), page);
    _rootField->setText(kDefaultRoot);

    _chipsCaption = new QLabel(QStringLiteral("Dossiers trouvés dans le home\u00A0:"), page);
    _chipsCaption->setObjectName(QStringLiteral("caption"));
    column->addWidget(_chipsCaption);
    _chips = new ChoiceChips(page);
    column->addWidget(_chips);
    connect(_chips, &ChoiceChips::chosen, this, [this](const QString &name) {
        _rootField->setText(QStringLiteral("~/") + name);
        _refresh(); // a click on the selected chip leaves the text as it was
    });
    // Every edit of the folder re-runs _refresh, which reselects the chip matching "~/name".
    connect(_rootField, &QLineEdit::textChanged, this, &ProfileEditDialog::_refresh);

    _folderError = errorLabel(page);
    column->addWidget(_folderError);
    auto *note = new QLabel(QStringLiteral("Par défaut\u00A0: ~/projets"), page);
    note->setObjectName(QStringLiteral("defaultNote"));
    note->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSeed.name()));
    column->addWidget(note);
    return page;
}

QWidget *ProfileEditDialog::_actions()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    _backButton = new QPushButton(row);
    theme::makeOutlinedButton(_backButton);
    _backButton->setAutoDefault(false);
    connect(_backButton, &QPushButton::clicked, this, &ProfileEditDialog::_onFirstButton);
    _connectingRing = new ProgressRing(14, row);
    _nextButton = new QPushButton(row);
    theme::makeMainButton(_nextButton);
    _nextButton->setDefault(true);
    connect(_nextButton, &QPushButton::clicked, this, &ProfileEditDialog::_onSecondButton);
    layout->addWidget(_backButton);
    layout->addWidget(_connectingRing);
    layout->addWidget(_nextButton);
    return row;
}

QLabel *ProfileEditDialog::errorBox() const
{
    // Step 1 uses the connection page's box; any other step uses the folder page's.
    return _step == 1 ? _connectionError : _folderError;
}

QWidget *ProfileEditDialog::barrier() const
{
    return _barrier;
}

void ProfileEditDialog::_refresh()
{
    // The spinner shows while loading; otherwise the step content.
    _pages->setCurrentIndex(_loading ? 0 : 1);
    _stepLabel->setText(_step == 1 ? QStringLiteral("Étape 1 / 2 — Connexion")
                                   : QStringLiteral("Étape 2 / 2 — Dossier des projets"));
    // Computed before the pages change: it compares whether the connection page is hidden now with
    // whether it must be. Going from step 1 to 2, isHidden() is false and _step != 1 is true, so
    // the height is refitted.
    const bool stepChanged = _connectionPage->isHidden() != (_step != 1);
    _connectionPage->setVisible(_step == 1);
    _folderPage->setVisible(_step == 2);
    // Both boxes get the same text, but only the current step's box is shown.
    for (QLabel *box : {_connectionError, _folderError}) {
        box->setText(_error.value_or(QString()));
        box->setVisible(_error.has_value() && box == errorBox());
    }

    // The chips are rebuilt only when the list differs, since _refresh runs on every keystroke in
    // the folder field.
    if (_chips->names() != _homeDirs)
        _chips->setNames(_homeDirs);
    _chipsCaption->setVisible(!_homeDirs.isEmpty());
    _chips->setVisible(!_homeDirs.isEmpty());
    const QString root = _rootField->text().trimmed();
    // Only "~/" paths can match a chip: "~/code" selects the chip "code", while "/srv/code"
    // selects none.
    _chips->setSelected(root.startsWith(QLatin1String("~/")) ? root.mid(2) : QString());

    // Both buttons are disabled while connecting or saving, so a second click cannot start another
    // task.
    const bool busy = _connecting || _saving;
    _backButton->setText(_step == 1 ? QStringLiteral("Annuler") : QStringLiteral("Retour"));
    _backButton->setEnabled(!busy);
    if (_step == 1)
        _nextButton->setText(_connecting ? QStringLiteral("Connexion…") : QStringLiteral("Suivant"));
    else
        _nextButton->setText(_saving ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer"));
    _nextButton->setEnabled(!busy);
    _connectingRing->setVisible(_step == 1 && _connecting);
    // _fittedError keeps the error last fitted for, so the height is refitted and the view
    // scrolled only when the error changes, not on every refresh.
    const bool errorChanged = _fittedError != _error;
    _fittedError = _error;
    if (stepChanged || errorChanged)
        _fitToStep();
    if (errorChanged && _error)
        _scrollToError();
}

void ProfileEditDialog::_scrollToError()
{
    // Queued: the new height and the box's place are known once the layouts have run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QLabel *box = errorBox(); box && box->isVisible())
                _scroll->ensureWidgetVisible(box, 0, 8);
        },
        Qt::QueuedConnection);
}

// The step is shown whole; only a screen too short makes it scroll.
void ProfileEditDialog::_fitToStep()
{
    // Example: a step wanting 700 px on a screen with 900 px available gets min(700, 900 − 240 =
    // 660) = 660 px and scrolls the rest. Without a screen, room equals wanted and the step shows
    // whole.
    const int contentWidth = kWidth - 2 * kMargin;
    const int wanted = _body->layout()->totalHeightForWidth(contentWidth);
    const QScreen *shown = screen();
    const int room = shown ? shown->availableGeometry().height() - kChromeHeight : wanted;
    // The outer max keeps the height at 0 when the screen is shorter than kChromeHeight.
    _scroll->setFixedHeight(std::max(0, std::min(wanted, room)));
}

void ProfileEditDialog::_setError(std::optional<QString> error)
{
    _error = std::move(error);
    _refresh();
}

SshProfile ProfileEditDialog::buildProfile() const
{
    SshProfile profile;
    profile.id = _id;
    profile.host = _hostField->text().trimmed();
    const QString name = _nameField->text().trimmed();
    // A blank name falls back to the host.
    profile.name = name.isEmpty() ? profile.host : name;
    bool isNumber = false;
    const int port = _portField->text().trimmed().toInt(&isNumber);
    // Text that is not a number becomes 22 ("abc" → 22), while any number is kept as typed
    // ("70000" → 70000); only _next refuses out-of-range ports.
    profile.port = isNumber ? port : 22;
    profile.username = _userField->text().trimmed();
    const QString root = _rootField->text().trimmed();
    // A blank folder saves as "~/projets".
    profile.projectsRoot = root.isEmpty() ? kDefaultRoot : root;
    return profile;
}

void ProfileEditDialog::open()
{
    // The barrier covers the parent's whole top-level window, and its click rejects this dialog.
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    if (host && !_barrier) {
        _barrier = new DialogBarrier(host);
        // While the login dialog is up, a click on the window beneath is the login's to refuse.
        _barrier->onClick = [this] {
            if (!_loginShown)
                reject();
        };
        _barrier->show();
        _barrier->raise();
    }
    // Clears a result left from an earlier showing before showing again.
    setResult(0);
    show();
}

void ProfileEditDialog::_dropTestConnection()
{
    // Both members are cleared before anything is ended, so a second call (done, then the
    // destructor) finds nothing left to end.
    std::shared_ptr<SshConnection> connection = std::exchange(_testConnection, nullptr);
    if (connection && !std::exchange(_testRidesLive, false))
        startDetached(endConnection(std::move(connection)));
}

void ProfileEditDialog::done(int result)
{
    _dropTestConnection();
    if (_barrier) {
        _barrier->hide();
        _barrier->deleteLater();
    }
    QDialog::done(result);
}

void ProfileEditDialog::_onFirstButton()
{
    // kCancelled sets "Annuler" apart from the other ways of closing, which the caller reads as a
    // different outcome.
    if (_step == 1)
        done(kCancelled);
    else
        startDetached(_back());
}

void ProfileEditDialog::_onSecondButton()
{
    if (_step == 1)
        startDetached(_next());
    else
        startDetached(_save());
}

// The fields are filled before the first await. A password that cannot be read leaves the field
// empty and shows the error, while the dialog stays editable.
QCoro::Task<> ProfileEditDialog::_load(SshProfile profile)
{
    _nameField->setText(profile.name);
    _hostField->setText(profile.host);
    _portField->setText(QString::number(profile.port));
    _userField->setText(profile.username);
    _rootField->setText(profile.projectsRoot);
    QPointer<ProfileEditDialog> self(this);
    std::optional<QString> password;
    std::optional<QString> failure;
    try {
        password = co_await _store.loadPassword(profile.id);
    } catch (const std::exception &e) {
        failure = errorMessage(e);
    }
    if (!self)
        co_return;
    _passwordField->setText(password.value_or(QString()));
    _loading = false;
    _error = failure;
    _refresh();
}

QCoro::Task<> ProfileEditDialog::_next()
{
    // Refuses to start while another connection, a save, or the login or question dialog is in
    // progress.
    if (_step != 1 || _connecting || _saving || _loginShown)
        co_return;
    if (_hostField->text().trimmed().isEmpty() || _userField->text().trimmed().isEmpty()) {
        _setError(QStringLiteral("Hôte et utilisateur sont requis."));
        co_return;
    }
    // Saved, it would read back as port 22, which may be another server.
    bool isNumber = false;
    const int port = _portField->text().trimmed().toInt(&isNumber);
    // Text that is not a number passes this check, and buildProfile then uses 22 for it.
    if (isNumber && !SshProfile::isValidPort(port)) {
        _setError(SshProfile::portRefusal(port));
        co_return;
    }
    _setError(std::nullopt);
    // A new profile gets its id now, so the tested profile already carries the id it will be saved
    // under.
    if (_id.isEmpty())
        _id = SshProfile::newId();
    SshProfile profile = buildProfile();
    std::optional<QString> password;
    // An empty field passes no password at all, rather than an empty one.
    if (!_passwordField->text().isEmpty())
        password = _passwordField->text();

    QPointer<ProfileEditDialog> self(this);
    // A false result means the user kept the live connection, or the dialog went away while making
    // way.
    if (!co_await _makeWayForTest(profile) || !self)
        co_return;
    // Copied now, because _testRidesLive may be reset by _dropTestConnection or another
    // _makeWayForTest before the later awaits return.
    const bool ridesLive = _testRidesLive;
    // The live server's connection stays whatever becomes of the test.
    auto endUnlessLive = [ridesLive](std::shared_ptr<SshConnection> connection) {
        if (!ridesLive)
            startDetached(endConnection(std::move(connection)));
    };
    // While true, a click on the barrier does not reject, and _next will not run again.
    _loginShown = true;
    std::shared_ptr<SshConnection> connection =
        co_await showSshConnectDialog(this, std::move(profile), std::move(password), &_store);
    if (self)
        _loginShown = false;
    // A null connection means there is nothing to end and nothing to show.
    if (!connection)
        co_return;
    // The login succeeded but the dialog is gone or hidden, so the new connection is ended (unless
    // it is the live one) instead of being kept.
    if (!self || !_stillShown()) {
        endUnlessLive(std::move(connection));
        co_return;
    }

    _connecting = true;
    _refresh();
    QStringList dirs;
    std::optional<QString> failure;
    try {
        dirs = co_await connection->listHomeDirs();
    } catch (const std::exception &e) {
        failure = errorMessage(e);
    }
    // A listing that fails ends the test connection and shows its message on step 1.
    if (!self || !_stillShown() || failure) {
        endUnlessLive(std::move(connection));
        if (self) {
            _connecting = false;
            _setError(failure);
        }
        co_return;
    }
    // Kept open for step 2; _back, _save and _dropTestConnection end it unless it is the live one.
    _testConnection = connection;
    _homeDirs = dirs;
    _step = 2;
    _connecting = false;
    _refresh();
}

QCoro::Task<bool> ProfileEditDialog::_makeWayForTest(SshProfile profile)
{
    QPointer<ProfileEditDialog> self(this);
    _testRidesLive = false;
    // Only an existing profile can have a live connection in the workspace.
    const std::shared_ptr<SshConnection> live = _workspace && !_isNew ? _workspace->liveConnection(_id) : nullptr;
    // With the same target, the test simply rides the live connection, which this dialog then
    // never ends.
    if (live && live->profile().sameTarget(profile)) {
        _testRidesLive = true;
        co_return true;
    }
    if (live) {
        // Set during the question too, so a click on the barrier does not reject the dialog
        // beneath it.
        _loginShown = true;
        _question = makeLiveConnectionQuestion(live->profile().name, this);
        const int answer = co_await showDialog(_question);
        if (!self)
            co_return false;
        _loginShown = false;
        // Declining, losing the dialog or having no workspace all stop the test; the live
        // connection stays.
        if (answer != QDialog::Accepted || !_stillShown() || !_workspace)
            co_return false;
        // Its tabs come back when it joins again, under whatever the user saves now.
        co_await _workspace->disconnectConnection(_id, AppState::ServerTabs::KeepForNextJoin);
        co_return self && _stillShown();
    }
    // A master left by an earlier connection of this server still leads to its old address.
    if (_saved && !_saved->sameTarget(profile)) {
        // This connection is built from the old profile only so that disconnect can be called on
        // it.
        const auto leftover = std::make_shared<SshConnection>(*_saved);
        co_await leftover->disconnect();
        co_return self && _stillShown();
    }
    // A new profile, or one whose target did not change, needs nothing ended.
    co_return true;
}

QCoro::Task<> ProfileEditDialog::_back()
{
    QPointer<ProfileEditDialog> self(this);
    // Taken before the await, so a close meanwhile finds no connection left to end a second time.
    std::shared_ptr<SshConnection> connection = std::exchange(_testConnection, nullptr);
    if (connection && !std::exchange(_testRidesLive, false))
        co_await connection->disconnect();
    if (!self || !_stillShown())
        co_return;
    // The error from step 2 is cleared as the view returns to step 1.
    _step = 1;
    _setError(std::nullopt);
}

QCoro::Task<> ProfileEditDialog::_save()
{
    if (_step != 2 || _saving)
        co_return;
    _saving = true;
    _setError(std::nullopt);
    // What the save needs is taken now: the editor may be dismissed while the store works.
    const SshProfile profile = buildProfile();
    const QString id = _id;
    const QString password = _passwordField->text();
    SecureStore &store = _store;
    QPointer<ProfileEditDialog> self(this);
    try {
        co_await store.upsertProfile(profile);
        // An empty field deletes any stored password, so clearing the field forgets it.
        if (password.isEmpty())
            co_await store.deletePassword(id);
        else
            co_await store.savePassword(id, password);
    } catch (const std::exception &e) {
        // The store refused: say so and give the buttons back, the test connection still open.
        if (self) {
            _saving = false;
            _setError(errorMessage(e));
        }
        co_return;
    }
    if (!self)
        co_return;
    std::shared_ptr<SshConnection> connection = std::exchange(_testConnection, nullptr);
    // The test connection is ended only after the store has accepted everything, so a refused save
    // still has it open.
    if (connection && !std::exchange(_testRidesLive, false)) {
        co_await connection->disconnect();
        if (!self)
            co_return;
    }
    // Accepts only if still shown; a dialog dismissed meanwhile keeps the result of that
    // dismissal.
    if (_stillShown())
        accept();
}

// Resolves to true when saved, to false when "Annuler" was pressed, and to an empty optional for
// any other result such as a rejection.
QCoro::Task<std::optional<bool>> showProfileEditDialog(QWidget *context, std::optional<SshProfile> profile,
                                                       SecureStore *store, AppState *workspace)
{
    QPointer<ProfileEditDialog> dialog =
        new ProfileEditDialog(std::move(profile), store ? *store : SecureStore::instance(), context, workspace);
    const int result = co_await showDialog(QPointer<QDialog>(dialog.data()));
    // The QPointer is checked because the dialog may already be gone when the await returns.
    if (dialog)
        dialog->deleteLater();
    if (result == QDialog::Accepted)
        co_return true;
    if (result == ProfileEditDialog::kCancelled)
        co_return false;
    co_return std::nullopt;
}
