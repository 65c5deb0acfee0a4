/*
 * Tests the modal SSH login dialog against a local sshd fixture, driving it through its embedded
 * terminal view the way a user would. Each test opens the dialog with showSshConnectDialog on a
 * context widget, finds it again with waitForDialog, acts on it, and then checks the task's
 * result: a connection, or nullptr on failure or cancel. Tests that need sshd, the password
 * account or the test keyring are skipped when those are absent. The last test runs two logins in
 * a row and relies on the first one storing the password in SecureStore for the second.
 */
#include "widgets/ssh_connect_dialog.h"

#include "await_task.h"
#include "login_helpers.h"
#include "platform/platform_text.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "services/ssh_login.h"
#include "sshd_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <pwd.h>

namespace {

// Milliseconds allowed for each step of a real ssh login (prompt, answer, result) before a QTRY
// check fails.
constexpr int kLoginWait = 30000;
// The exact note the terminal must show when the stored password is typed in automatically;
// colourOf looks for it cell by cell.
const QString kNote = QStringLiteral("(mot de passe mémorisé saisi automatiquement)");

// The colour of the first cell of the first line that shows `text`.
std::optional<TerminalColor> colourOf(const TerminalEmulator *terminal, const QString &text)
{
    // Negative line numbers reach into the scrollback, so a note that has scrolled off the visible
    // rows is still found.
    for (int line = -terminal->scrollbackCount(); line < terminal->rows(); ++line) {
        const qsizetype at = terminal->lineText(line).indexOf(text);
        if (at < 0)
            continue;
        std::vector<TerminalCell> cells;
        terminal->lineCells(line, cells);
        // The string index is used directly as a cell index, which matches only while each
        // character of the line takes one cell.
        return cells[size_t(at)].fg;
    }
    return std::nullopt;
}

// Key presses carrying any text (QTest::keyClicks knows only ASCII).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // Key_unknown with the character as the event text lets the view insert characters outside
        // ASCII, such as those of a non-ASCII password.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

class TestSshConnectDialog : public QObject {
    Q_OBJECT
private slots:
    void showsItsParts();
    void failureKeepsDialogOpenWithFermer();
    void cancelWhileReadingPasswordNeverStartsSsh();
    void destroyedWithItsWindowCountsAsCancel();
    void passwordTypedThenTypedByItself();

private:
    // Polls for up to 5 seconds because showSshConnectDialog creates the dialog as a child of the
    // context widget instead of returning it; returns null on timeout, which each caller checks
    // with QVERIFY.
    static SshConnectDialog *waitForDialog(QWidget *context);
};

// Declares the fixture in the test's own scope so sshd stays up for the whole test, and skips
// rather than fails when it cannot start.
#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));

SshConnectDialog *TestSshConnectDialog::waitForDialog(QWidget *context)
{
    SshConnectDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = context->findChild<SshConnectDialog *>()) != nullptr; }, 5000);
    return dialog;
}

void TestSshConnectDialog::showsItsParts()
{
    SecureStore store("Kestrune-test-dialog");
    QWidget context;
    // A host nobody listens on, and ssh kept from starting: only the layout matters here.
    SshConnectDialog dialog(SshProfile{"p1", "Mon serveur", "-refused", 22, "", "~"}, QString(), &context, &store);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Connexion à Mon serveur"));
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        texts << l->text();
    QVERIFY(texts.contains("Connexion à Mon serveur"));
    QVERIFY(texts.contains("Si le serveur le demande, saisis ton mot de passe ou la passphrase de ta clé directement "
                           "dans le terminal ci-dessous."));
    QCOMPARE(dialog.rememberBox()->text(), platformText("Mémoriser le mot de passe (trousseau macOS)"));
    QVERIFY(dialog.rememberBox()->isChecked());
    QCOMPARE(dialog.terminalView()->height(), 280);
    QVERIFY(dialog.width() <= 640);
    QVERIFY(dialog.isModal());
    QTRY_VERIFY(dialog.terminalView()->hasFocus());
    // Unticking the box must reach the login object right away, because that flag later decides
    // whether a typed password is stored.
    dialog.rememberBox()->setChecked(false);
    QVERIFY(!dialog.login()->remember());
    // The option-like host is refused before ssh: the error shows and the button becomes "Fermer".
    QTRY_VERIFY(dialog.errorLabel()->isVisible());
    QVERIFY(dialog.errorLabel()->text().startsWith("Nom d'hôte refusé"));
    QCOMPARE(dialog.closeButton()->text(), QStringLiteral("Fermer"));
    // The refusal happens before any ssh process exists, so the dialog shows the error while
    // sshStarted stays false.
    QVERIFY(!dialog.login()->sshStarted());
}

void TestSshConnectDialog::failureKeepsDialogOpenWithFermer()
{
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (password account)");
    QWidget context;
    context.show();
    // The third argument is a password handed to the dialog; it answers the first prompt, which is
    // why the loop below waits for the second prompt first.
    auto task = showSshConnectDialog(&context, SshProfile{SshProfile::newId(), "pw", "127.0.0.1", sshd.port(),
                                                          SshdFixture::kPasswordUser, "~"},
                                     QStringLiteral("wrong password"));
    SshConnectDialog *dialog = waitForDialog(&context);
    QVERIFY(dialog);
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Annuler"));
    TerminalEmulator *terminal = dialog->login()->terminal();
    // With i = 0 the loop waits for two "password:" prompts and with i = 1 for three, typing the
    // wrong word "nope" after each, so the server sees three wrong answers in all.
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(terminalText(terminal).count("password:") >= i + 2, kLoginWait);
        QTest::keyClicks(dialog->terminalView(), "nope");
        QTest::keyClick(dialog->terminalView(), Qt::Key_Return);
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLabel()->isVisible(), kLoginWait);
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("La connexion a échoué. Vérifie l'hôte, le port et "
                                                          "l'utilisateur, puis ton mot de passe ou ta clé SSH."));
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Fermer"));
    // On failure the dialog stays visible with its terminal so the server's "Permission denied"
    // can still be read; only the Fermer click ends the task.
    QVERIFY(dialog->isVisible());
    QVERIFY(terminalText(terminal).contains("Permission denied"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(task)), nullptr);
}

void TestSshConnectDialog::cancelWhileReadingPasswordNeverStartsSsh()
{
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    QWidget context;
    context.show();
    auto task = showSshConnectDialog(&context, SshProfile{SshProfile::newId(), "k", "127.0.0.1", sshd.port(),
                                                          sshd.keyUser(), "~"});
    // No wait is needed: open() shows the dialog at once while the keyring read is still pending,
    // so the ssh process must not have started yet.
    auto *dialog = context.findChild<SshConnectDialog *>(); // open() has shown it: the keyring is being read
    QVERIFY(dialog);
    QVERIFY(!dialog->login()->sshStarted());
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Annuler"));
    dialog->closeButton()->click();
    QCOMPARE(awaitTask(std::move(task)), nullptr);
    // Waits a second after the cancel so that a connection started late would have time to reach
    // the sshd log before the check below.
    QTest::qWait(1000);
    QVERIFY(!sshd.logText().contains("Connection from"));
}

void TestSshConnectDialog::destroyedWithItsWindowCountsAsCancel()
{
    auto context = std::make_unique<QWidget>();
    context->show();
    // Port 1 on loopback refuses at once; the dialog stays open showing the failure.
    auto task = showSshConnectDialog(context.get(), SshProfile{SshProfile::newId(), "x", "127.0.0.1", 1, "", "~"},
                                     QStringLiteral("unused"));
    QVERIFY(waitForDialog(context.get()));
    // Deleting the context also deletes the dialog, its child; the task must then finish with
    // nullptr exactly as if Annuler had been clicked.
    context.reset();
    QCOMPARE(awaitTask(std::move(task)), nullptr);
}

void TestSshConnectDialog::passwordTypedThenTypedByItself()
{
    if (qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV"))
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (password account)");
    const SshProfile profile{SshProfile::newId(), "pw", "127.0.0.1", sshd.port(), SshdFixture::kPasswordUser, "~"};
    const QString password = QString::fromUtf8(SshdFixture::kPassword);
    const QString home = QString::fromLocal8Bit(getpwnam(SshdFixture::kPasswordUser)->pw_dir);
    QWidget context;
    context.show();

    // First login: the user types the password into the dialog's terminal, the box ticked.
    auto first = showSshConnectDialog(&context, profile);
    SshConnectDialog *dialog = waitForDialog(&context);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(terminalText(dialog->login()->terminal()).contains("password:"), kLoginWait);
    // The password is typed with two extra characters that are then erased with Backspace, so
    // storing the password only passes if the login keeps the edited line and not the raw
    // keystrokes.
    typeText(dialog->terminalView(), password + "xy");
    QTest::keyClick(dialog->terminalView(), Qt::Key_Backspace);
    QTest::keyClick(dialog->terminalView(), Qt::Key_Backspace);
    QTest::keyClick(dialog->terminalView(), Qt::Key_Return);
    std::shared_ptr<SshConnection> connection = awaitTask(std::move(first));
    QVERIFY(connection);
    QVERIFY(connection->connected());
    QCOMPARE(connection->home(), home);
    // QTRY because the password is stored asynchronously after success; the stored value must
    // equal the password without the erased "xy".
    QTRY_COMPARE(awaitTask(SecureStore::instance().loadPassword(profile.id)), std::optional<QString>(password));
    awaitTask(connection->disconnect());

    // Second login: the stored password is typed by itself and the grey note is written.
    auto second = showSshConnectDialog(&context, profile);
    dialog = waitForDialog(&context);
    QVERIFY(dialog);
    QString shown;
    std::optional<TerminalColor> noteColour;
    // The terminal is read inside the succeeded handler so the checks see its contents at the
    // moment of success, captured by reference into shown and noteColour.
    connect(dialog->login(), &SshLogin::succeeded, this, [&, login = dialog->login()] {
        shown = terminalText(login->terminal());
        noteColour = colourOf(login->terminal(), kNote);
    });
    connection = awaitTask(std::move(second));
    QVERIFY2(connection && connection->connected(), qPrintable(shown));
    QVERIFY2(shown.contains(kNote), qPrintable(shown));
    QCOMPARE(noteColour, std::optional<TerminalColor>(TerminalColor::indexed(8))); // SGR 90: dim grey
    // The auto-typed password must not show up in the terminal text, only the note does.
    QVERIFY(!shown.contains(password));
    awaitTask(connection->disconnect());
    // Removes the stored password so that later runs begin again with an empty keyring entry for
    // this profile.
    awaitTask(SecureStore::instance().deletePassword(profile.id));
}

QTEST_MAIN(TestSshConnectDialog)
#include "tst_ssh_connect_dialog.moc"
