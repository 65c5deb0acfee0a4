/*
 * Exercises SshLogin end to end against a local sshd started by SshdFixture, and PasswordRecorder
 * on its own. The recorder tests replay a table of terminal output lines and typed input, then
 * compare what was captured as the password. The login tests build an SshProfile, start the login,
 * drive its terminal with text and keys, and wait on the succeeded or failed signal. Password
 * cases also check what ended up in SecureStore. Tests that need a password account or the test
 * keyring skip themselves when those are missing, and each one that saves a password deletes it at
 * the end.
 */
#include "services/ssh_login.h"

#include "await_task.h"
#include "login_helpers.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "sshd_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One replay step for PasswordRecorder: Output is a line the terminal showed, Input is text the
// user typed; steps are fed in table order.
enum class Step { Output, Input };
using Steps = QList<QPair<Step, QString>>;

// Milliseconds allowed for each wait on a prompt or on the login's outcome: 30 seconds.
constexpr int kLoginWait = 30000;

} // namespace
// Registers Steps with the meta-type system so it can be a QTest data column and be read back by
// QFETCH.
Q_DECLARE_METATYPE(Steps)

class TestSshLogin : public QObject {
    Q_OBJECT
private slots:
    void recorder_data();
    void recorder();

    void keyLoginWithoutPrompt();
    void passwordTypedIsRecordedAndSaved();
    void savedPasswordTypedByItself();
    void uncheckedBoxSavesNothing();
    void wrongCredentialsGiveGenericMessage();
    void refusedConnectionIsUnreachable();
    void slowServerHintThenTimeout();
    void cancelWhileReadingPasswordNeverStartsSsh();
    void optionLikeHostRefusedBeforeSsh();

private:
    // True only when KESTRUNE_TEST_ENV is set and non-empty; tests that go through the shared
    // keyring rather than a store of their own skip otherwise.
    bool needKeyring();
    // A profile for the fixture's password account on loopback, with a fresh id on each call so
    // its keyring entry is not one an earlier test left.
    SshProfile passwordProfile(const SshdFixture &sshd) const;
};

// Declares the fixture in the caller's scope and skips the test with the fixture's error when the
// server cannot start; it expands to a declaration followed by an if, so it must stand as a
// statement of its own, never as the body of an unbraced if.
#define START_SSHD(fixture)                                                                        \
    SshdFixture fixture;                                                                           \
    if (!fixture.start())                                                                          \
        QSKIP(qPrintable("sshd unavailable: " + fixture.error()));

bool TestSshLogin::needKeyring()
{
    return !qEnvironmentVariableIsEmpty("KESTRUNE_TEST_ENV");
}

SshProfile TestSshLogin::passwordProfile(const SshdFixture &sshd) const
{
    return SshProfile{SshProfile::newId(), "pw", "127.0.0.1", sshd.port(), SshdFixture::kPasswordUser, "~/projets"};
}

// Each row pairs a script of steps with the password the recorder must end with; an empty
// expectation means nothing was captured.
void TestSshLogin::recorder_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("captured");
    const QString prompt = "kestrune-test@127.0.0.1's password: ";
    QTest::newRow("typed then Enter") << Steps{{Step::Output, prompt}, {Step::Input, "s3cret"}, {Step::Input, "\r"}}
                                      << "s3cret";
    // DEL and BS both erase one character: "abX" then DEL leaves "ab", "c" then BS leaves "ab"
    // again, and "d" with Enter gives "abd".
    QTest::newRow("backspace corrects") << Steps{{Step::Output, prompt}, {Step::Input, "abX\x7f"}, {Step::Input, "c\b"},
                                                 {Step::Input, "d\r"}}
                                        << "abd";
    // An Enter with nothing typed after a second prompt leaves the password captured at the first
    // one in place.
    QTest::newRow("empty Enter keeps earlier") << Steps{{Step::Output, prompt}, {Step::Input, "one\r"},
                                                        {Step::Output, prompt}, {Step::Input, "\r"}}
                                               << "one";
    // A new prompt throws away what was typed for the previous one, so only "right" is kept; a
    // bare newline ends the line like a carriage return.
    QTest::newRow("new prompt restarts") << Steps{{Step::Output, prompt}, {Step::Input, "wrong\r"},
                                                  {Step::Output, "Password:"}, {Step::Input, "right\n"}}
                                         << "right";
    // Only the text up to the first Enter counts; "ls" typed after it goes to the shell and is not
    // appended.
    QTest::newRow("rest after Enter ignored") << Steps{{Step::Output, prompt}, {Step::Input, "pw\rls\r"}} << "pw";
    QTest::newRow("control characters ignored") << Steps{{Step::Output, prompt}, {Step::Input, "a\x01\x1b[Cb\r"}}
                                                << "a[Cb"; // ESC dropped, the rest of its sequence is text
    // A key passphrase prompt is not a password prompt, so nothing typed there is kept.
    QTest::newRow("passphrase not recorded") << Steps{{Step::Output, "Enter passphrase for key 'k': "},
                                                      {Step::Input, "phrase\r"}}
                                             << "";
    // Typing before any prompt is dropped, and the prompt that follows finds nothing typed yet.
    QTest::newRow("nothing before a prompt") << Steps{{Step::Input, "early\r"}, {Step::Output, prompt}} << "";
    // Erasing works on whole characters: DEL removes "x", leaving the accented letter and the
    // emoji intact.
    QTest::newRow("wide characters") << Steps{{Step::Output, "Password:"}, {Step::Input, "é😀x\x7f\r"}} << "é😀";
    // The emoji takes two UTF-16 units, yet one DEL removes all of it, leaving "a".
    QTest::newRow("emoji erased whole") << Steps{{Step::Output, "Password:"}, {Step::Input, "a😀\x7f\r"}} << "a";
}

void TestSshLogin::recorder()
{
    QFETCH(Steps, steps);
    PasswordRecorder r;
    // Each step goes to outputLine or input according to its kind; both return void, which the
    // conditional expression allows.
    for (const auto &[kind, text] : steps)
        kind == Step::Output ? r.outputLine(text) : r.input(text);
    QTEST(r.captured(), "captured");
}

void TestSshLogin::keyLoginWithoutPrompt()
{
    START_SSHD(sshd);
    SecureStore store("Kestrune-test-login");
    SshProfile p{SshProfile::newId(), "key", "127.0.0.1", sshd.port(), sshd.keyUser(), "~/projets"};
    SshLogin login(p, QString(), &store); // an empty password: the keyring is not read
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    // On timeout the terminal's text is printed, so the failure shows what ssh said.
    QVERIFY2(ok.wait(kLoginWait), qPrintable(terminalText(login.terminal())));
    QVERIFY(login.connection()->connected());
    // The remote home must match the key user's local passwd entry, since sshd runs on this same
    // machine.
    QCOMPARE(login.connection()->home(), QString::fromLocal8Bit(getpwnam(qPrintable(sshd.keyUser()))->pw_dir));
    QVERIFY(login.capturedPassword().isEmpty());
    // The login's ssh became the master: a batch command rides on it.
    QCOMPARE(awaitTask(login.connection()->runCommand("echo ok")), QStringLiteral("ok\n"));
    // Closes the connection before the test ends.
    awaitTask(login.connection()->disconnect());
}

void TestSshLogin::passwordTypedIsRecordedAndSaved()
{
    START_SSHD(sshd);
    // Needs both the password account, which the fixture only has when run as root, and the test
    // keyring, because the typed password is saved there.
    if (!sshd.hasPasswordUser() || !needKeyring())
        QSKIP("needs root (password account) and the keyring of scripts/test");
    SshProfile p = passwordProfile(sshd);
    // No password and no store are passed; the checks below look for the saved password in
    // SecureStore::instance().
    SshLogin login(p);
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    // Keys are sent only once the prompt is on screen, since input typed before a prompt is not
    // recorded.
    QTRY_VERIFY_WITH_TIMEOUT(terminalText(login.terminal()).contains("password:"), kLoginWait);
    // Types the password plus two extra letters and erases them with two Backspace keys, so the
    // capture equals the password only if the keys reach the recorder with their erasing.
    login.terminal()->sendText(QString::fromUtf8(SshdFixture::kPassword) + "zz");
    login.terminal()->sendKey(TerminalKey::Backspace, {});
    login.terminal()->sendKey(TerminalKey::Backspace, {});
    login.terminal()->sendKey(TerminalKey::Enter, {});
    QVERIFY2(ok.wait(kLoginWait), qPrintable(terminalText(login.terminal())));
    QCOMPARE(login.capturedPassword(), QString::fromUtf8(SshdFixture::kPassword));
    // QTRY_COMPARE retries because the save may finish after succeeded has been emitted.
    QTRY_COMPARE(awaitTask(SecureStore::instance().loadPassword(p.id)),
                 std::optional<QString>(QString::fromUtf8(SshdFixture::kPassword)));
    // The password is captured from the keys and never appears in the terminal text.
    QVERIFY(!terminalText(login.terminal()).contains(QString::fromUtf8(SshdFixture::kPassword)));
    awaitTask(login.connection()->disconnect());
    // Removes the entry so later runs start without a saved password.
    awaitTask(SecureStore::instance().deletePassword(p.id));
}

void TestSshLogin::savedPasswordTypedByItself()
{
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser() || !needKeyring())
        QSKIP("needs root (password account) and the keyring of scripts/test");
    SshProfile p = passwordProfile(sshd);
    // Saving first makes the login find a password and type it itself at the prompt.
    awaitTask(SecureStore::instance().savePassword(p.id, QString::fromUtf8(SshdFixture::kPassword)));
    SshLogin login(p);
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    QVERIFY2(ok.wait(kLoginWait), qPrintable(terminalText(login.terminal())));
    // The terminal notes that the remembered password was typed automatically.
    QVERIFY(terminalText(login.terminal()).contains("(mot de passe mémorisé saisi automatiquement)"));
    QVERIFY(login.capturedPassword().isEmpty()); // nothing typed by the user, nothing to save again
    QCOMPARE(login.connection()->home(), QString::fromLocal8Bit(getpwnam(SshdFixture::kPasswordUser)->pw_dir));
    awaitTask(login.connection()->disconnect());
    awaitTask(SecureStore::instance().deletePassword(p.id));
}

void TestSshLogin::uncheckedBoxSavesNothing()
{
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser() || !needKeyring())
        QSKIP("needs root (password account) and the keyring of scripts/test");
    SshProfile p = passwordProfile(sshd);
    SshLogin login(p);
    // Turned off before start, so the capture below must not reach the keyring.
    login.setRemember(false);
    QSignalSpy ok(&login, &SshLogin::succeeded);
    login.start();
    QTRY_VERIFY_WITH_TIMEOUT(terminalText(login.terminal()).contains("password:"), kLoginWait);
    // A carriage return in the text acts as Enter.
    login.terminal()->sendText(QString::fromUtf8(SshdFixture::kPassword) + "\r");
    QVERIFY(ok.wait(kLoginWait));
    QCOMPARE(login.capturedPassword(), QString::fromUtf8(SshdFixture::kPassword));
    // Gives an asynchronous save, were one started, 300 ms to land before checking that the entry
    // is absent.
    QTest::qWait(300);
    QCOMPARE(awaitTask(SecureStore::instance().loadPassword(p.id)), std::nullopt);
    awaitTask(login.connection()->disconnect());
}

void TestSshLogin::wrongCredentialsGiveGenericMessage()
{
    START_SSHD(sshd);
    if (!sshd.hasPasswordUser())
        QSKIP("needs root (password account)");
    SecureStore store("Kestrune-test-login");
    // The wrong password is typed at the first prompt; the store is a private one named for these
    // tests.
    SshLogin login(passwordProfile(sshd), QStringLiteral("not the password"), &store);
    QSignalSpy failed(&login, &SshLogin::failed);
    login.start();
    // The stored password is typed once; the next prompts are the user's: refuse them too.
    for (int i = 0; i < 2; ++i) {
        // Round i waits for i + 2 prompts: the first was answered with the stored password, so the
        // second and third are the two refused with "nope".
        QTRY_VERIFY_WITH_TIMEOUT(terminalText(login.terminal()).count("password:") >= i + 2, kLoginWait);
        login.terminal()->sendText("nope\r");
    }
    // After the last refusal ssh gives up and the login reports failure.
    QVERIFY(failed.wait(kLoginWait));
    // The message lists every possible cause instead of telling which of host, port, user or
    // credentials was wrong.
    QCOMPARE(login.error(), QStringLiteral("La connexion a échoué. Vérifie l'hôte, le port et l'utilisateur, puis ton "
                                           "mot de passe ou ta clé SSH."));
    // The server's own refusal stays visible in the terminal.
    QVERIFY(terminalText(login.terminal()).contains("Permission denied"));
    QVERIFY(!login.connection()->connected());
}

void TestSshLogin::refusedConnectionIsUnreachable()
{
    START_SSHD(sshd); // for the ssh wrapper and HOME; the port below has no server
    // Binding to port zero, as left by the value-initialised address, lets the kernel pick a free
    // loopback port; getsockname reads it back, and closing the socket leaves that port with no
    // listener, so ssh is refused at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    const int closedPort = ntohs(addr.sin_port);
    ::close(fd);

    SecureStore store("Kestrune-test-login");
    // An empty username, as in a profile that never set one.
    SshLogin login(SshProfile{SshProfile::newId(), "x", "127.0.0.1", closedPort, "", "~"}, QString(), &store);
    QSignalSpy failed(&login, &SshLogin::failed);
    login.start();
    QVERIFY(failed.wait(kLoginWait));
    // A refused connection maps to the unreachable-server message, not to the credentials one.
    QCOMPARE(login.error(), QStringLiteral("Serveur injoignable. Vérifie ton réseau et, si tu passes par un VPN "
                                           "(Tailscale…), qu'il est bien lancé."));
}

void TestSshLogin::slowServerHintThenTimeout()
{
    START_SSHD(sshd);
    // A socket that listens but never accepts: ssh connects and waits for a banner that never comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Bind and listen are checked here because the test depends on the socket taking the
    // connection into its backlog of 4 while never accepting it.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    QCOMPARE(::listen(fd, 4), 0);

    SecureStore store("Kestrune-test-login");
    // ntohs turns the port read back by getsockname into host byte order.
    SshLogin login(SshProfile{SshProfile::newId(), "x", "127.0.0.1", ntohs(addr.sin_port), "", "~"}, QString(), &store);
    QSignalSpy failed(&login, &SshLogin::failed);
    login.start();
    const QString hint = "Le serveur ne répond pas encore…";
    // The hint must show within 8 seconds, before ssh's own timeout ends the attempt.
    QTRY_VERIFY_WITH_TIMEOUT(terminalText(login.terminal()).contains(hint), 8000);
    QVERIFY(failed.wait(kLoginWait)); // ssh gives up after its 12-second connect timeout
    ::close(fd);
    // The hint is written once even though the wait goes on.
    QCOMPARE(terminalText(login.terminal()).count(hint), 1);
    // A timed-out connect ends with the same unreachable message as a refused one.
    QVERIFY(login.error().startsWith("Serveur injoignable."));
}

void TestSshLogin::cancelWhileReadingPasswordNeverStartsSsh()
{
    // Checked before the fixture, so the test skips without starting sshd.
    if (!needKeyring())
        QSKIP("needs the keyring of scripts/test");
    START_SSHD(sshd);
    // No password is given, so start() first asks the keyring for one.
    SshLogin login(SshProfile{SshProfile::newId(), "key", "127.0.0.1", sshd.port(), sshd.keyUser(), "~"});
    QSignalSpy ok(&login, &SshLogin::succeeded), failed(&login, &SshLogin::failed);
    login.start(); // the keyring answers later, on the event loop
    QVERIFY(!login.sshStarted());
    // Cancelling while the keyring request is pending must stop the login before ssh runs.
    login.cancel();
    // Leaves 1.5 seconds for the keyring answer to arrive and be ignored.
    QTest::qWait(1500);
    QVERIFY(!login.sshStarted());
    QCOMPARE(ok.count() + failed.count(), 0);
    // The server log shows no connection at all.
    QVERIFY(!sshd.logText().contains("Connection from"));
}

void TestSshLogin::optionLikeHostRefusedBeforeSsh()
{
    SecureStore store("Kestrune-test-login");
    // A host beginning with "-" would reach ssh as an option; no sshd is started because the login
    // must refuse the profile before running ssh.
    SshLogin login(SshProfile{SshProfile::newId(), "x", "-oProxyCommand=touch /tmp/kestrune-pwned", 22, "", "~"},
                   QString(), &store);
    QSignalSpy failed(&login, &SshLogin::failed);
    login.start();
    // Retried because failed may be emitted later from the event loop.
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!login.sshStarted());
    QVERIFY(login.error().startsWith("Nom d'hôte refusé"));
    // The file the option would have created does not exist.
    QVERIFY(!QFile::exists("/tmp/kestrune-pwned"));
}

// Generates main() without a GUI application; the moc include supplies the meta-object code for
// the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestSshLogin)
#include "tst_ssh_login.moc"
