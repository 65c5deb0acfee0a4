/*
 * Checks how PasswordAutofill reacts to terminal output that arrives in chunks. Each chunk goes
 * through feed, which returns whether it typed the password, and the typed text reaches the
 * callback given to the constructor. The data rows pin down what counts as a prompt: the word
 * "password" in either case, then a colon, then nothing but spaces at the end of the text so far.
 * Only the first such prompt gets an answer. The last two slots check that setEnabled(false) stops
 * typing without making isDone true, and that switching back on answers only a prompt seen
 * afterwards.
 */
#include "services/password_autofill.h"

#include <QtTest>

using Chunks = QStringList;
using Answers = QList<bool>;

class TestPasswordAutofill : public QObject {
    Q_OBJECT
private slots:
    void feed_data();
    void feed();
    void switchedOffNeverTypes();
    void switchedBackOnAnswersTheNextPrompt();
};

void TestPasswordAutofill::feed_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Answers>("answers"); // what feed gives for each chunk
    QTest::addColumn<int>("typed");       // how many times the password was typed

    const QString prompt = QStringLiteral("ana@box.example's password: ");
    QTest::newRow("OpenSSH prompt") << Chunks{prompt} << Answers{true} << 1;
    // After the first answer, the same prompt after a rejection gets nothing, so a wrong password
    // is typed only once.
    QTest::newRow("second prompt not answered")
        << Chunks{prompt, "\r\nPermission denied, please try again.\r\n", prompt} << Answers{true, false, false} << 1;
    QTest::newRow("capital Password") << Chunks{"Password:"} << Answers{true} << 1;
    QTest::newRow("passphrase not answered") << Chunks{"Enter passphrase for key '/root/.ssh/id': "} << Answers{false}
                                             << 0;
    QTest::newRow("Password for user") << Chunks{"Password for ana:"} << Answers{false} << 0;
    // The prompt is split across two chunks, so feed must keep the earlier text: the first chunk
    // alone gives false and the second completes "password: ".
    QTest::newRow("split prompt") << Chunks{"ana@h's pass", "word: "} << Answers{false, true} << 1;
    QTest::newRow("text after the prompt") << Chunks{"password: yes"} << Answers{false} << 0;
    QTest::newRow("line break after the prompt") << Chunks{"password:\r\n"} << Answers{false} << 0;
    // Earlier lines ending in line breaks do not hide a prompt that follows them, and two trailing
    // spaces still match.
    QTest::newRow("after earlier lines") << Chunks{"Warning: x\r\nbanner\n", "password:  "} << Answers{false, true} << 1;
    // Escape sequences are matched as ordinary text, so a prompt wrapped in them is not
    // recognised.
    QTest::newRow("escape sequences kept") << Chunks{"\x1b[1mpassword:\x1b[0m"} << Answers{false} << 0;
    // 600 characters without a line break: only the last 512 are looked at.
    QTest::newRow("600 chars, prompt inside the last 512")
        << Chunks{QString(590, u'x') + "password: "} << Answers{true} << 1;
    // Without the limit the word and the colon would match across the 600 spaces between them.
    QTest::newRow("600 chars, word cut off") << Chunks{"password" + QString(600, u' '), ":"} << Answers{false, false}
                                             << 0;
}

void TestPasswordAutofill::feed()
{
    QFETCH(Chunks, chunks);
    QFETCH(Answers, answers);
    QStringList typed;
    // The password holds a non-ASCII character; every typing must equal the password followed by a
    // carriage return, as checked below.
    PasswordAutofill autofill(QStringLiteral("s3cret é"), [&](const QString &t) { typed << t; });
    Answers got;
    for (const QString &chunk : chunks)
        got << autofill.feed(chunk);
    QCOMPARE(got, answers);
    // QTEST compares the count against the "typed" column of the current row.
    QTEST(int(typed.size()), "typed");
    for (const QString &t : typed)
        QCOMPARE(t, QStringLiteral("s3cret é\r"));
}

void TestPasswordAutofill::switchedOffNeverTypes()
{
    int typed = 0;
    PasswordAutofill autofill(QStringLiteral("pw"), [&](const QString &) { ++typed; });
    autofill.setEnabled(false);
    QVERIFY(!autofill.feed(QStringLiteral("Password: ")));
    QCOMPARE(typed, 0);
    // A prompt skipped while switched off does not count as done, so a later prompt can still be
    // answered.
    QVERIFY(!autofill.isDone());
}

void TestPasswordAutofill::switchedBackOnAnswersTheNextPrompt()
{
    int typed = 0;
    PasswordAutofill autofill(QStringLiteral("pw"), [&](const QString &) { ++typed; });
    autofill.setEnabled(false);
    // This prompt and the line break after it arrive while switched off; after re-enabling, the "$
    // " chunk must not be taken as the end of that old prompt, and only a new "Password: "
    // triggers the single typing.
    autofill.feed(QStringLiteral("program: Password: "));
    autofill.feed(QStringLiteral("\r\n"));
    autofill.setEnabled(true);
    QVERIFY(!autofill.feed(QStringLiteral("$ ")));
    QVERIFY(autofill.feed(QStringLiteral("\r\nPassword: ")));
    QCOMPARE(typed, 1);
}

QTEST_GUILESS_MAIN(TestPasswordAutofill)
#include "tst_password_autofill.moc"
