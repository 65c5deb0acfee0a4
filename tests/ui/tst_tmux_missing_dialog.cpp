// The dialog shown at start without tmux: its command box, the Homebrew line and button as the
// Homebrew check answers, "Réessayer", the installation and its failure, and what closes it.
#include "screens/tmux_missing_dialog.h"

#include "search_path_profile.h"
#include "tmux_fixture.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/install_widgets.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Registers the Brew enum with Qt's meta-type system so QTest::addColumn and QFETCH can carry it
// in data rows.
Q_DECLARE_METATYPE(SearchPathProfile::Brew)

namespace {
// The system command that Shown passes by default. The data rows expect it to stay in the command
// box only while no Homebrew is found.
const QString kApt = QStringLiteral("sudo apt install tmux");
// The command the box shows once Homebrew is found, or when there is no system command to fall
// back on.
const QString kBrew = QStringLiteral("brew install tmux");

// Keeps a visible host window with the dialog on it. The QPointer turns null once the dialog is
// deleted, and `closed` records that QDialog::finished has fired.
struct Shown {
    QWidget host;
    QPointer<TmuxMissingDialog> dialog;
    bool closed = false;

    // Passing an empty optional means there is no known system command; the second homebrewCheck
    // row relies on that.
    explicit Shown(std::optional<QString> systemCommand = kApt)
    {
        host.resize(800, 560);
        host.show();
        dialog = new TmuxMissingDialog(&host, std::move(systemCommand));
        // Connected before showDialog, so any finish from then on sets `closed`.
        QObject::connect(dialog, &QDialog::finished, [this] { closed = true; });
        showDialog(QPointer<QDialog>(dialog.data()));
    }
    // isVisibleTo(dialog) asks whether the widget would show whenever the dialog does, so the
    // answer does not depend on the host being exposed.
    bool visible(QWidget *widget) const { return widget->isVisibleTo(dialog); }
};
} // namespace

class TstTmuxMissingDialog : public QObject {
    Q_OBJECT
private slots:
    void homebrewCheck_data()
    {
        QTest::addColumn<SearchPathProfile::Brew>("brew");
        QTest::addColumn<std::optional<QString>>("systemCommand");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("homebrewLine");
        QTest::newRow("no Homebrew: this system's command, no install button")
            << SearchPathProfile::Brew::Missing << std::optional<QString>(kApt) << kApt << false;
        QTest::newRow("no Homebrew and no known system: the Homebrew line")
            << SearchPathProfile::Brew::Missing << std::optional<QString>() << kBrew << true;
        QTest::newRow("Homebrew found: its command and the install button")
            << SearchPathProfile::Brew::Installs << std::optional<QString>(kApt) << kBrew << false;
    }
    // Each row is checked twice: first in the state before the Homebrew check answers, then after
    // it. For example, the Missing row with no system command shows kBrew and the Homebrew line,
    // but no install button.
    void homebrewCheck()
    {
        QFETCH(SearchPathProfile::Brew, brew);
        QFETCH(std::optional<QString>, systemCommand);
        QFETCH(QString, command);
        QFETCH(bool, homebrewLine);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture, brew);
        Shown s(systemCommand);
        // Until the Homebrew check has answered, the dialog stands as without Homebrew.
        QVERIFY(!s.visible(s.dialog->installButton()));
        // Before the answer arrives, the Homebrew line shows only when no system command was
        // given.
        QCOMPARE(s.visible(s.dialog->homebrewLine()), !systemCommand.has_value());
        const bool hasBrew = brew != SearchPathProfile::Brew::Missing;
        QVERIFY(waitUntil([&] { return s.dialog->homebrewKnown(); }));
        // The check must run the login shell exactly once.
        QCOMPARE(profile.loginShellRuns(), 1);
        QCOMPARE(s.dialog->hasBrew(), hasBrew);
        QCOMPARE(s.dialog->commandBox()->command(), command);
        QCOMPARE(s.visible(s.dialog->homebrewLine()), homebrewLine);
        // The text is checked even in rows where the line is hidden.
        QCOMPARE(s.dialog->homebrewLine()->text(),
                 QStringLiteral("Homebrew n'a pas été détecté — installez-le d'abord depuis brew.sh."));
        QCOMPARE(s.visible(s.dialog->installButton()), hasBrew);
        QVERIFY(s.visible(s.dialog->laterButton()));
        QVERIFY(s.visible(s.dialog->retryButton()));
        QVERIFY(!s.visible(s.dialog->progressRow()));
        QVERIFY(!s.visible(s.dialog->errorLabel()));
    }

    void onlyItsButtonsCloseIt()
    {
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        Shown s;
        // Neither a click on the barrier nor Escape may close the dialog; only its own buttons
        // can.
        QTest::mouseClick(s.dialog->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(s.dialog, Qt::Key_Escape);
        QVERIFY(s.dialog->isVisible());
        QVERIFY(!s.closed);
        s.dialog->laterButton()->click();
        QVERIFY(s.closed);
        QTRY_VERIFY(!s.dialog); // the dialog goes with its barrier
    }

    void retryTellsTmuxIsStillMissingUntilItIsThere()
    {
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        Shown s;
        // The run count is taken before each click so that the wait needs a fresh login-shell run.
        // Otherwise the error left over from the first attempt would satisfy the second at once.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const int runs = profile.loginShellRuns();
            s.dialog->retryButton()->click();
            QVERIFY(waitUntil([&] { return profile.loginShellRuns() > runs && s.dialog->error(); }));
            QCOMPARE(s.dialog->errorLabel()->text(), QStringLiteral("tmux est toujours introuvable."));
            QVERIFY(s.visible(s.dialog->errorLabel()));
            QVERIFY(!s.closed);
        }
        // Once tmux is present, the same button closes the dialog instead of showing the error.
        profile.installTmux();
        s.dialog->retryButton()->click();
        QVERIFY(waitUntil([&] { return s.closed; }));
    }

    void installation_data()
    {
        QTest::addColumn<SearchPathProfile::Brew>("brew");
        QTest::newRow("succeeds and closes") << SearchPathProfile::Brew::Installs;
        QTest::newRow("fails and says so") << SearchPathProfile::Brew::Fails;
    }
    void installation()
    {
        QFETCH(SearchPathProfile::Brew, brew);
        TmuxFixture fixture;
        SearchPathProfile profile(fixture, brew);
        Shown s;
        // Waits for the Homebrew check first, because the install button only shows when Homebrew
        // is found.
        QVERIFY(waitUntil([&] { return s.dialog->hasBrew(); }));
        // Holding the installation keeps the dialog in its installing state, so that state can be
        // checked before brew returns.
        profile.holdInstallation();
        s.dialog->installButton()->click();
        QVERIFY(s.dialog->installing());
        QVERIFY(s.visible(s.dialog->progressRow()));
        for (QPushButton *button : {s.dialog->laterButton(), s.dialog->retryButton(), s.dialog->installButton()})
            QVERIFY(!button->isEnabled());
        // Brew must be called once, with exactly "install tmux".
        QVERIFY(waitUntil([&] { return profile.brewRuns() == QStringList{QStringLiteral("install tmux")}; }));
        QVERIFY(s.dialog->installing());
        profile.releaseInstallation();
        // Success closes the dialog. Failure keeps it open, hides the progress row, shows the
        // error and enables all three buttons again.
        if (brew == SearchPathProfile::Brew::Installs) {
            QVERIFY(waitUntil([&] { return s.closed; }));
            return;
        }
        QVERIFY(waitUntil([&] { return !s.dialog->installing(); }));
        QVERIFY(!s.closed);
        QVERIFY(!s.visible(s.dialog->progressRow()));
        QCOMPARE(s.dialog->errorLabel()->text(), QStringLiteral("L'installation a échoué. Lancez «\u00A0brew install tmux\u00A0» "
                                                                "dans un terminal, puis réessayez."));
        for (QPushButton *button : {s.dialog->laterButton(), s.dialog->retryButton(), s.dialog->installButton()})
            QVERIFY(button->isEnabled());
    }

    void copyPutsTheCommandOnTheClipboard()
    {
        TmuxFixture fixture;
        SearchPathProfile profile(fixture);
        Shown s;
        // The clipboard is cleared first, so the comparison proves the copy button wrote kApt.
        QGuiApplication::clipboard()->clear();
        s.dialog->commandBox()->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), kApt);
        // The confirmation toast belongs to the host window, not to the dialog.
        auto *toast = Toast::ofWindow(&s.host);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QStringLiteral("Commande copiée."));
        QCOMPARE(s.dialog->commandBox()->copyButton()->toolTip(), QStringLiteral("Copier"));
    }
};

QTEST_MAIN(TstTmuxMissingDialog)
#include "tst_tmux_missing_dialog.moc"
