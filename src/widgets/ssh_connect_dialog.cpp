/*
 * Runs an SshLogin inside a dialog whose TerminalView draws the login's terminal, so ssh's prompts
 * are answered by typing there. The login is made in the constructor but started only on the first
 * show. Success stores the connection and accepts; failure leaves the dialog open with the message
 * shown and the button renamed. Every way of closing goes through reject(), which cancels the
 * login first. showSshConnectDialog awaits the dialog and returns its connection, which is null
 * when the dialog closed without success or was destroyed.
 */
#include "widgets/ssh_connect_dialog.h"

#include "widgets/awaitable_dialogs.h"

#include "platform/platform_text.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "terminal/view/terminal_view_controller.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "terminal/view/terminal_palette.h"
#include "widgets/terminal_pane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

// The object names title, hint and error, given in _build, select the matching QLabel rules here.
const char *const kDialogStyle = R"(
SshConnectDialog { background: #1e1f22; }
QLabel, QCheckBox { color: #dcdcdc; }
QLabel#title { font-size: 15px; font-weight: 600; color: #ffffff; }
QLabel#hint { color: #a9abb0; }
QLabel#error { color: #ff9f43; }
QPushButton { color: #ffffff; background: #3a3d42; border: 1px solid #50545a; border-radius: 5px; padding: 5px 14px; }
QPushButton:hover { background: #464a50; }
)";

constexpr double kFontSize = 13;

} // namespace

SshConnectDialog::SshConnectDialog(SshProfile profile, std::optional<QString> password, QWidget *parent,
                                   SecureStore *store)
    : QDialog(parent)
{
    // Opening order: the connection and its socket folder, the terminal, then (when shown) the
    // password and ssh.
    _login = new SshLogin(profile, std::move(password), store, this);
    // Both signals are connected before start() can run in showEvent, so no outcome is missed.
    connect(_login, &SshLogin::succeeded, this, &SshConnectDialog::_onSucceeded);
    connect(_login, &SshLogin::failed, this, &SshConnectDialog::_onFailed);
    // _build needs _login already made: the view draws _login->terminal() and the checkbox reads
    // remember().
    _build(profile);
}

SshConnectDialog::~SshConnectDialog() = default;

void SshConnectDialog::_build(const SshProfile &profile)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Connexion à ") + profile.name);
    setMaximumWidth(kMaxWidth);
    setStyleSheet(QString::fromUtf8(kDialogStyle));

    auto *title = new QLabel(QStringLiteral("Connexion à ") + profile.name, this);
    title->setObjectName(QStringLiteral("title"));
    auto *hint = new QLabel(QStringLiteral("Si le serveur le demande, saisis ton mot de passe ou la passphrase de ta "
                                           "clé directement dans le terminal ci-dessous."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);

    _controller = new TerminalViewController(this);
    _view = new TerminalView(_login->terminal(), _controller, this);
    const QFont font = TerminalPane::textStyle(kFontSize);
    _view->setTerminalPalette(TerminalPalette::standard());
    _view->setPadding(TerminalPane::kPadding);
    _view->setTextStyle(font, TerminalPane::measureCell(font));
    _view->setAutofocus(true);
    _view->setFixedHeight(kTerminalHeight);

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->hide();

    _remember = new QCheckBox(platformText(QStringLiteral("Mémoriser le mot de passe (trousseau macOS)")), this);
    _remember->setChecked(_login->remember());
    // The box starts ticked or not as the login says, and forwards each toggle to it.
    connect(_remember, &QCheckBox::toggled, _login, &SshLogin::setRemember);
    _button = new QPushButton(QStringLiteral("Annuler"), this);
    _button->setAutoDefault(false); // Enter belongs to the terminal
    connect(_button, &QPushButton::clicked, this, &SshConnectDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(_remember);
    row->addStretch();
    row->addWidget(_button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(_view);
    layout->addWidget(_error);
    layout->addLayout(row);
    resize(kMaxWidth, sizeHint().height());
}

void SshConnectDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    _view->setFocus();
    // showEvent runs on every show. Focus returns to the terminal each time, but _started lets the
    // login start only once.
    if (_started)
        return;
    _started = true;
    _login->start();
}

void SshConnectDialog::_onSucceeded()
{
    // _result is set before accept(), so connection() already holds it when the awaiting caller
    // resumes.
    _result = _login->connection();
    accept();
}

void SshConnectDialog::_onFailed(const QString &message)
{
    // The dialog stays open on ssh's own words; only the button changes.
    _error->setText(message);
    _error->show();
    _button->setText(QStringLiteral("Fermer"));
}

void SshConnectDialog::reject()
{
    // Cancelling runs on every close, including after a failure.
    _login->cancel();
    QDialog::reject();
}

QCoro::Task<std::shared_ptr<SshConnection>> showSshConnectDialog(QWidget *context, SshProfile profile,
                                                                 std::optional<QString> password, SecureStore *store)
{
    QPointer<SshConnectDialog> dialog = new SshConnectDialog(std::move(profile), std::move(password), context, store);
    // The dialog is kept alive after closing so connection() can still be read; it is freed with
    // deleteLater below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // showDialog also completes when the dialog is destroyed without finishing (its parent went).
    co_await showDialog(QPointer<QDialog>(dialog.data()));
    // Only a dialog destroyed during the await leaves the QPointer null. A cancelled or failed
    // login reaches the next line with an empty _result.
    if (!dialog)
        co_return std::shared_ptr<SshConnection>();
    std::shared_ptr<SshConnection> connection = dialog->connection();
    dialog->deleteLater();
    co_return connection;
}
