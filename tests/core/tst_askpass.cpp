// The askpass helper that remote tabs' ssh runs, with the broker that holds the stored password:
// the first password prompt gets the password, once; every other prompt goes to the terminal.

#include "services/askpass_broker.h"

#include "platform/pty_process.h"
#include "tmux_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The password holds spaces, both kinds of quote and a non-ASCII letter, so any quoting or
// encoding slip between broker, helper and standard output shows up as a byte mismatch in the
// answer.
const QString kPassword = QStringLiteral("mot de passe \"é\" 'x'");
const QString kPasswordPrompt = QStringLiteral("me@example.org's password: ");

// The result of one helper run: the code it exited with and every byte it wrote to standard
// output.
struct HelperRun {
    int exitCode = -1;
    QByteArray answer;
};

// Runs the helper as ssh does: the prompt as its argument, the answer read from its standard
// output. In a session of its own, so that it has no terminal to fall back on.
HelperRun runHelper(const QProcessEnvironment &environment, const QString &prompt)
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    // The modifier runs in the child after fork and before exec, so the new session exists before
    // the helper's first instruction.
    helper.setChildProcessModifier([] { ::setsid(); });
    helper.start(AskpassBroker::helperPath(), {prompt});
    // The broker answers on this thread's event loop while the helper waits for it.
    waitUntil([&] { return helper.state() == QProcess::NotRunning; }, 20000);
    // Both values are read once the wait is over, so the answer includes its trailing line break.
    return {helper.exitCode(), helper.readAllStandardOutput()};
}

// With a null grant the system environment passes unchanged; with one, addTo adds the variables
// that lead the helper to the broker's socket and to this grant's token.
QProcessEnvironment environmentWith(const AskpassGrant *grant)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (grant)
        grant->addTo(environment);
    return environment;
}

} // namespace

class TestAskpass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void brokerAnswersFirstPasswordPromptOnce_data();
    void brokerAnswersFirstPasswordPromptOnce();
    void passwordIsNeverInTheEnvironment();
    void endedGrantAnswersNothing();
    void terminalPrompt_data();
    void terminalPrompt();
};

void TestAskpass::initTestCase()
{
    // initTestCase runs before every other test, so a missing helper fails the run once instead of
    // each test starting an empty program path.
    QVERIFY2(!AskpassBroker::helperPath().isEmpty(), "the kestrune-askpass helper was not built");
}

void TestAskpass::brokerAnswersFirstPasswordPromptOnce_data()
{
    QTest::addColumn<QStringList>("prompts");
    // One flag per prompt, at the same index: prompts run in order against the same grant.
    QTest::addColumn<QList<bool>>("answered"); // false: left to the terminal (none here: exit 1)

    const QString passphrase = QStringLiteral("Enter passphrase for key '/home/me/.ssh/id_ed25519': ");
    const QString hostKey = QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? ");
    QTest::newRow("the password prompt is answered") << QStringList{kPasswordPrompt} << QList<bool>{true};
    // Traced: the first run exits 0 with the password, which spends the grant; the same prompt
    // again exits 1 with no output.
    QTest::newRow("a second password prompt is the user's") << QStringList{kPasswordPrompt, kPasswordPrompt}
                                                            << QList<bool>{true, false};
    QTest::newRow("a key passphrase is the user's, the password prompt after it is answered")
        << QStringList{passphrase, QStringLiteral("Password:")} << QList<bool>{false, true};
    QTest::newRow("a host-key question is the user's") << QStringList{hostKey} << QList<bool>{false};
    QTest::newRow("a one-time code is the user's") << QStringList{QStringLiteral("Verification code: ")}
                                                   << QList<bool>{false};
    QTest::newRow("password followed by more text is the user's")
        << QStringList{QStringLiteral("Password for me: ")} << QList<bool>{false};
}

void TestAskpass::brokerAnswersFirstPasswordPromptOnce()
{
    QFETCH(QStringList, prompts);
    QFETCH(QList<bool>, answered);
    AskpassBroker broker;
    // One grant serves every prompt of a row, as for one tab whose ssh starts the helper once per
    // prompt.
    const std::unique_ptr<AskpassGrant> grant = broker.grant(kPassword);
    QVERIFY(grant);
    for (int i = 0; i < prompts.size(); ++i) {
        const HelperRun run = runHelper(environmentWith(grant.get()), prompts.at(i));
        if (answered.at(i)) {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.answer, kPassword.toUtf8() + '\n');
        } else {
            QCOMPARE(run.exitCode, 1);
            QVERIFY(run.answer.isEmpty());
        }
    }
    // The grant is spent exactly when some prompt was answered: the host-key row, answered
    // {false}, leaves it unspent.
    QCOMPARE(grant->spent(), answered.contains(true));
}

void TestAskpass::passwordIsNeverInTheEnvironment()
{
    AskpassBroker broker;
    const std::unique_ptr<AskpassGrant> grant = broker.grant(kPassword);
    // An empty environment rather than the system one, so every entry checked below was put there
    // by addTo.
    QProcessEnvironment environment;
    grant->addTo(environment);
    QCOMPARE(environment.value("SSH_ASKPASS"), AskpassBroker::helperPath());
    QCOMPARE(environment.value("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    QCOMPARE(environment.value("KESTRUNE_ASKPASS_SOCKET"), broker.socketPath());
    for (const QString &entry : environment.toStringList())
        QVERIFY(!entry.contains(kPassword));
    // Only this user may enter the socket's folder.
    const QFileInfo folder(QFileInfo(broker.socketPath()).path());
    // Read and execute bits for group and others must all be clear; write bits are not checked
    // here.
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
}

void TestAskpass::endedGrantAnswersNothing()
{
    AskpassBroker broker;
    std::unique_ptr<AskpassGrant> grant = broker.grant(kPassword);
    const QProcessEnvironment environment = environmentWith(grant.get());
    // The environment built from the grant stays, so the helper still finds the socket and the old
    // token, but the broker no longer answers for them.
    grant.reset(); // the tab ended
    QCOMPARE(runHelper(environment, kPasswordPrompt).exitCode, 1);
    // An unknown token is no better.
    QProcessEnvironment forged = environment;
    // Replaces the token the grant set with one the broker never issued.
    forged.insert("KESTRUNE_ASKPASS_TOKEN", QStringLiteral("0123456789abcdef"));
    QCOMPARE(runHelper(forged, kPasswordPrompt).exitCode, 1);
}

void TestAskpass::terminalPrompt_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("echoed");
    QTest::newRow("a secret is typed without echo") << QStringLiteral("Verification code: ") << false;
    QTest::newRow("a yes/no question is echoed")
        << QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? ") << true;
}

void TestAskpass::terminalPrompt()
{
    QFETCH(QString, prompt);
    QFETCH(bool, echoed);
    QTemporaryDir dir;
    const QString answerFile = dir.filePath("answer");
    PtyProcess pty;
    QByteArray shown;
    std::optional<int> exitCode;
    connect(&pty, &PtyProcess::output, this, [&](const QByteArray &bytes) { shown += bytes; });
    connect(&pty, &PtyProcess::finished, this, [&](int code) { exitCode = code; });
    // As under ssh: the terminal is the helper's controlling terminal, its output goes to ssh.
    QVERIFY(pty.start("/bin/sh", {"-c", "exec \"$0\" \"$1\" > \"$2\"", AskpassBroker::helperPath(), prompt, answerFile},
                      QProcessEnvironment::systemEnvironment(), 80, 24));
    // Trimmed, so the prompt's trailing blank need not appear in what the terminal shows.
    QVERIFY(waitUntil([&] { return shown.contains(prompt.trimmed().toUtf8()); }));
    // Carriage return as the Enter key sends; the terminal turns it into the line break found in
    // the answer file.
    pty.write("yes 123\r");
    QVERIFY(waitUntil([&] { return exitCode.has_value(); }));
    QCOMPARE(*exitCode, 0);
    QFile answer(answerFile);
    QVERIFY(answer.open(QIODevice::ReadOnly));
    QCOMPARE(answer.readAll(), QByteArray("yes 123\n"));
    // The typed text shows in the terminal's output only when the helper left echo on.
    QCOMPARE(shown.contains("yes 123"), echoed);
}

QTEST_MAIN(TestAskpass)
#include "tst_askpass.moc"
