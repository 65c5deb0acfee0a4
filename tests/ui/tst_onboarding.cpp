// The first-start screen: its five pages and dots, the swipes, the tmux check page in each of its
// states with real login shells, and the choice of the projects folder that "Commencer" stores.
#include "screens/onboarding_screen.h"

#include "platform/platform_text.h"
#include "platform/toolkit_language.h"
#include "search_path_profile.h"
#include "services/settings.h"
#include "services/tmux_check.h"
#include "tmux_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/install_widgets.h"
#include "widgets/page_dots.h"
#include "widgets/pager.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Registers SearchPathProfile::Brew with the meta-type system so that QTest::addColumn and QFETCH
// can carry Homebrew states in the data-driven tmux tests.
Q_DECLARE_METATYPE(SearchPathProfile::Brew)

namespace {

// Members are built in declaration order, so the fixture exists before the profile that is
// constructed from it. The screen is destroyed first, before the workspace whose state and
// settings it was given.
struct Onboarding {
    TmuxFixture fixture;
    SearchPathProfile profile;
    WorkspaceFixture workspace;
    std::unique_ptr<OnboardingScreen> screen;
    // The picker takes answers from the front of this list. Once the list is empty, each later
    // call answers std::nullopt, as a cancelled dialog would.
    QList<std::optional<QString>> picks; // what the folder picker answers, in turn
    // Counts every call to the picker, including calls answered with std::nullopt, so a test can
    // see that the picker opened even when the root did not change.
    int pickerOpened = 0;

    // With no arguments, tmux is installed, Homebrew is missing, and the home keeps its projets
    // folder.
    explicit Onboarding(bool tmux = true, SearchPathProfile::Brew brew = SearchPathProfile::Brew::Missing,
                        bool projetsFolder = true)
        : profile(fixture, brew)
    {
        // The tmux setup runs before the screen is built, so the first check on the tmux page
        // already sees it.
        if (tmux)
            profile.installTmux();
        // The folder is removed before the screen exists, so the root page starts with no folder
        // to offer (see firstRun).
        if (!projetsFolder)
            QDir(fixture.home() + QStringLiteral("/projets")).removeRecursively();
        screen = std::make_unique<OnboardingScreen>(workspace.state(), workspace.settings());
        // Replaces the real folder dialog with a coroutine that answers from `picks`. The lambda
        // captures `this`, which is sound because the screen is a member and goes away with the
        // struct.
        screen->pickFolder = [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
            ++pickerOpened;
            co_return picks.isEmpty() ? std::nullopt : picks.takeFirst();
        };
        screen->resize(800, 530);
        // The screen is shown so that its widgets get geometry, visibility and global positions
        // for the mouse, wheel and isVisibleTo checks.
        screen->show();
    }
    Settings &settings() const { return workspace.settings(); }
    Pager *pager() const { return screen->pager(); }
    // Both tests are needed: page() can already name the new page while the slide animation is
    // still running.
    bool settledOn(int page) const { return pager()->isSettled() && screen->page() == page; }
    // Clicks the action button and waits up to 5 s for the following page to settle. It returns
    // false on a timeout. The target is read before the click because page() changes during the
    // animation.
    bool next()
    {
        const int target = screen->page() + 1;
        screen->actionButton()->click();
        return waitUntil([&] { return settledOn(target); }, 5000);
    }
    // Moves forward only, one page at a time. If the screen is already at or past `page`, it
    // returns true at once. It stops at the first step that does not settle.
    bool goTo(int page)
    {
        while (screen->page() < page)
            if (!next())
                return false;
        return true;
    }
    // qobject_cast yields null when the pager has not built that page. Pages out of view do not
    // exist, so this is null whenever another page is shown.
    TmuxCheckPage *tmuxPage() const { return qobject_cast<TmuxCheckPage *>(pager()->page(OnboardingScreen::kTmuxPage)); }
    ProjectsRootPage *rootPage() const { return qobject_cast<ProjectsRootPage *>(pager()->page(OnboardingScreen::kRootPage)); }
};

// The pointer stays where it is on the screen while the widget under it moves with the page.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint global, Qt::MouseButtons held)
{
    // Moves carry no changing button. Press and release carry the left button, while `held` gives
    // the button state after the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The local position is recomputed from the fixed global point on every event. As the page
    // slides under the pointer, the same screen point maps to a different widget coordinate.
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag that starts on `widget` at `from` and goes `dx` pixels sideways, in small steps.
void drag(QWidget *widget, QPoint from, int dx)
{
    // The start is kept in global coordinates so that every event of the drag shares one screen
    // frame.
    const QPoint start = widget->mapToGlobal(from);
    sendMouse(widget, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Ten moves at dx*step/10 with integer division. For dx = -325 the moves go -32, -65, … and
    // end exactly at -325, because step 10 gives dx*10/10.
    for (int step = 1; step <= 10; ++step)
        sendMouse(widget, QEvent::MouseMove, start + QPoint(dx * step / 10, 0), Qt::LeftButton);
    // The release reports no button held, which ends the drag.
    sendMouse(widget, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
}

// Sends one trackpad-style wheel event at the widget's centre, with the given phase. The angle
// delta is twice the pixel delta, and the event is not inverted.
void sendWheel(QWidget *widget, QPoint pixels, Qt::ScrollPhase phase)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(at, widget->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(widget, &event);
}

// When the label carries a "plainText" property, that value is compared. Otherwise the label's
// displayed text is compared.
QString plainText(QLabel *label)
{
    const QVariant plain = label->property("plainText");
    return plain.isValid() ? plain.toString() : label->text();
}

} // namespace

class TstOnboarding : public QObject {
    Q_OBJECT
private slots:
    // The toolkit speaks French, as in the program: key names are translated ("Maj").
    void initTestCase() { QVERIFY(useToolkitLanguage(*qApp, QLocale(QLocale::French, QLocale::France))); }

    // Walks every page with the action button and checks the dots, the button's wording and state,
    // each slide's texts, and that only the current page is built.
    void fivePagesWithDotsAndOneActionButton()
    {
        Onboarding o;
        QCOMPARE(o.pager()->count(), OnboardingScreen::kPages);
        const QList<Slide> slides = OnboardingScreen::slides();
        for (int page = 0; page < OnboardingScreen::kPages; ++page) {
            QVERIFY(o.goTo(page));
            QCOMPARE(o.screen->dots()->current(), page);
            // The current dot may still be widening after the page settles, so it is polled. The
            // other dots are expected at their resting width at once.
            QVERIFY(waitUntil([&] { return o.screen->dots()->dotWidth(page) == PageDots::kCurrentDot; }, 5000));
            for (int other = 0; other < OnboardingScreen::kPages; ++other)
                if (other != page)
                    QCOMPARE(o.screen->dots()->dotWidth(other), qreal(PageDots::kDot));
            // Only the root page says "Commencer"; every earlier page says "Suivant". The button
            // is enabled on each page here because the default fixture keeps the projets folder.
            const bool last = page == OnboardingScreen::kRootPage;
            QCOMPARE(o.screen->actionButton()->text(), last ? QStringLiteral("Commencer") : QStringLiteral("Suivant"));
            QVERIFY(o.screen->actionButton()->isEnabled());
            // Only the first slides.size() pages are slides. Each holds exactly two labels, the
            // title first and then the text.
            if (page < slides.size()) {
                const QList<QLabel *> labels = o.pager()->page(page)->findChildren<QLabel *>();
                QCOMPARE(labels.size(), 2);
                QCOMPARE(labels.at(0)->text(), slides.at(page).title);
                QCOMPARE(plainText(labels.at(1)), slides.at(page).text);
            }
            // Only the page in view exists.
            for (int other = 0; other < OnboardingScreen::kPages; ++other)
                QCOMPARE(o.pager()->page(other) != nullptr, other == page);
        }
    }

    // Needs no screen: slides() is static, and its texts depend on the platform the test is built
    // for.
    void slidesSpeakOfThisPlatform()
    {
        const QList<Slide> slides = OnboardingScreen::slides();
        QCOMPARE(slides.size(), 3);
        QCOMPARE(slides.at(0).title, QStringLiteral("Pilotez vos agents de code"));
        QCOMPARE(slides.at(1).title, QStringLiteral("Plusieurs sessions à la fois"));
#ifdef Q_OS_MACOS
        QCOMPARE(slides.at(2).title, QStringLiteral("Pensé pour macOS"));
        // On macOS only the start of the third text is checked.
        QVERIFY(slides.at(2).text.startsWith(QStringLiteral("Copier-coller ⌘C / ⌘V,")));
#else
        QCOMPARE(slides.at(2).title, QStringLiteral("Pensé pour votre bureau"));
        // The keys as the menus show them; no dictation, which only the Mac has.
        QCOMPARE(slides.at(2).text, QStringLiteral("Copier-coller Ctrl+Maj+C / Ctrl+Maj+V, sélection de texte, "
                                                   "glissez-déposez vos fichiers dans le terminal, "
                                                   "et ajustez la taille du texte dans les réglages."));
        QVERIFY(slides.at(1).text.contains(QStringLiteral("sur cet ordinateur ou sur vos serveurs distants")));
#endif
    }

    // dxPercent is a share of the page width, so on a page 800 px wide -40 becomes a drag of -320
    // px. A 10 % drag falls back, and drags past either end leave the page where it is.
    void swipes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("dxPercent");
        QTest::addColumn<int>("to");
        QTest::newRow("a drag to the left over 40% brings the next page") << 0 << -40 << 1;
        QTest::newRow("a drag to the right brings the previous page back") << 2 << 40 << 1;
        QTest::newRow("a short drag falls back") << 1 << -10 << 1;
        QTest::newRow("no page before the first") << 0 << 60 << 0;
        QTest::newRow("no page after the last") << 4 << -60 << 4;
    }
    void swipes()
    {
        QFETCH(int, from);
        QFETCH(int, dxPercent);
        QFETCH(int, to);
        Onboarding o;
        // The drag must start on the page in view, and goTo brings it there first.
        QVERIFY(o.goTo(from));
        QWidget *page = o.pager()->page(from);
        drag(page, page->rect().center(), page->width() * dxPercent / 100);
        // The test waits only for the pager to settle, not for `to`, because in the fall-back and
        // edge rows the page never changes.
        QVERIFY(waitUntil([&] { return o.pager()->isSettled(); }, 5000));
        QCOMPARE(o.screen->page(), to);
        QCOMPARE(o.screen->dots()->current(), to);
    }

    // Ten updates of -30 px each (with a 2 px vertical drift) move 300 px but turn a single page.
    // A single +80 px update turns back.
    void aTwoFingerSwipeTurnsOnePage()
    {
        Onboarding o;
        QWidget *page = o.pager()->page(0);
        sendWheel(page, {}, Qt::ScrollBegin);
        for (int i = 0; i < 10; ++i)
            sendWheel(page, QPoint(-30, 2), Qt::ScrollUpdate);
        sendWheel(page, {}, Qt::ScrollEnd);
        QVERIFY(waitUntil([&] { return o.settledOn(1); }, 5000));
        // The pointer is fetched again because page 0 is no longer built once page 1 is shown.
        page = o.pager()->page(1);
        sendWheel(page, {}, Qt::ScrollBegin);
        sendWheel(page, QPoint(80, 0), Qt::ScrollUpdate);
        sendWheel(page, {}, Qt::ScrollEnd);
        QVERIFY(waitUntil([&] { return o.settledOn(0); }, 5000));
    }

    void aDragThatStartsOnAButtonDoesNotPressIt()
    {
        // tmux is missing, so the tmux page shows its "Revérifier" button to drag from.
        Onboarding o(false);
        QVERIFY(o.goTo(OnboardingScreen::kTmuxPage));
        // The button belongs to the finished check, so the test waits for the check to end before
        // taking it.
        QVERIFY(waitUntil([&] { return !o.tmuxPage()->checking(); }));
        QPushButton *recheck = o.tmuxPage()->recheckButton();
        QSignalSpy clicked(recheck, &QPushButton::clicked);
        // Drags left by half the pager's width from the button's centre. The press must neither
        // click the button nor leave it down, yet the swipe still reaches the root page.
        drag(recheck, recheck->rect().center(), -o.pager()->width() / 2);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!recheck->isDown());
        QVERIFY(waitUntil([&] { return o.settledOn(OnboardingScreen::kRootPage); }, 5000));
    }

    void tmuxPage_data()
    {
        QTest::addColumn<bool>("tmux");
        QTest::addColumn<SearchPathProfile::Brew>("brew");
        // `probes` is the number of login-shell runs that the first check makes. It is 1 when tmux
        // is found, and 2 when tmux is missing and Homebrew is looked for as well.
        QTest::addColumn<int>("probes");
        QTest::newRow("tmux found: green, no command box, Homebrew not looked for")
            << true << SearchPathProfile::Brew::Installs << 1;
        QTest::newRow("tmux and Homebrew missing: the command box and Revérifier only")
            << false << SearchPathProfile::Brew::Missing << 2;
        QTest::newRow("tmux missing, Homebrew found: Installer tmux too") << false << SearchPathProfile::Brew::Installs << 2;
    }
    void tmuxPage()
    {
        QFETCH(bool, tmux);
        QFETCH(SearchPathProfile::Brew, brew);
        QFETCH(int, probes);
        Onboarding o(tmux, brew);
        QVERIFY(o.goTo(OnboardingScreen::kTmuxPage));
        TmuxCheckPage *page = o.tmuxPage();
        // The check is asynchronous, so shell runs and widgets are inspected only once checking()
        // turns false.
        QVERIFY(waitUntil([&] { return !page->checking(); }));
        QCOMPARE(o.profile.loginShellRuns(), probes);
        QCOMPARE(page->available(), tmux);
        QVERIFY(o.screen->actionButton()->isEnabled());
        const auto shown = [page](QWidget *w) { return w->isVisibleTo(page); };
        if (tmux) {
            // The expected wording goes through platformText, the same function the page's text
            // passes through, so the comparison holds on each platform.
            QCOMPARE(page->statusLine()->text(), platformText(QStringLiteral("tmux est installé sur ce Mac.")));
            QCOMPARE(page->statusLine()->icon(), LineIcon::Check);
            QCOMPARE(page->icon()->icon(), LineIcon::CheckCircle);
            QCOMPARE(page->icon()->color(), install_colors::kGreen);
            QVERIFY(!shown(page->commandBox()));
            QVERIFY(!page->hasBrew());
            // Everything below applies only to a missing tmux.
            return;
        }
        const bool hasBrew = brew != SearchPathProfile::Brew::Missing;
        QCOMPARE(page->statusLine()->text(), platformText(QStringLiteral("tmux n'est pas installé sur ce Mac.")));
        QCOMPARE(page->statusLine()->icon(), LineIcon::Warning);
        QCOMPARE(page->icon()->icon(), LineIcon::Server);
        QVERIFY(shown(page->commandBox()));
        // With Homebrew, the box shows the brew command. Without it, the box shows the system's
        // install command when TmuxCheck knows one, and otherwise falls back to the brew command.
        QCOMPARE(page->commandBox()->command(), hasBrew ? QStringLiteral("brew install tmux")
                                                        : TmuxCheck::systemInstallCommand().value_or(QStringLiteral("brew install tmux")));
        QCOMPARE(shown(page->installButton()), hasBrew);
        QVERIFY(shown(page->recheckButton()));
        QVERIFY(!shown(page->installLine()));
        QVERIFY(!shown(page->errorLabel()));
        QCOMPARE(page->notBlockingLine()->text(), QStringLiteral("Vous pouvez continuer\u00A0: cette étape n'est pas bloquante."));
        // "Revérifier" looks again and finds what was installed meanwhile.
        o.profile.installTmux();
        page->recheckButton()->click();
        // checking() is already true right after the click, before any event loop turn: the
        // recheck starts synchronously.
        QVERIFY(page->checking());
        QVERIFY(waitUntil([&] { return !page->checking(); }));
        QVERIFY(page->available());
        QVERIFY(!shown(page->commandBox()));
    }

    void tmuxPageInstallation_data()
    {
        QTest::addColumn<SearchPathProfile::Brew>("brew");
        QTest::newRow("an installation that succeeds turns the page green") << SearchPathProfile::Brew::Installs;
        QTest::newRow("a failed one says so and keeps both buttons") << SearchPathProfile::Brew::Fails;
    }
    void tmuxPageInstallation()
    {
        QFETCH(SearchPathProfile::Brew, brew);
        Onboarding o(false, brew);
        QVERIFY(o.goTo(OnboardingScreen::kTmuxPage));
        TmuxCheckPage *page = o.tmuxPage();
        QVERIFY(waitUntil([&] { return !page->checking(); }));
        const auto shown = [page](QWidget *w) { return w->isVisibleTo(page); };
        // Holding the installation keeps brew running, so the installing state stays observable
        // until it is released.
        o.profile.holdInstallation();
        page->installButton()->click();
        QVERIFY(page->installing());
        QVERIFY(shown(page->installLine()));
        QCOMPARE(page->installLine()->text(), QStringLiteral("Installation en cours… (1 à 2 min)"));
        QVERIFY(!shown(page->installButton()));
        QVERIFY(!shown(page->recheckButton()));
        // The action button stays enabled during the installation, so the user can move on without
        // waiting.
        QVERIFY(o.screen->actionButton()->isEnabled());
        o.profile.releaseInstallation();
        QVERIFY(waitUntil([&] { return !page->installing(); }));
        // Exactly one brew run, with the arguments "install tmux".
        QCOMPARE(o.profile.brewRuns(), QStringList{QStringLiteral("install tmux")});
        if (brew == SearchPathProfile::Brew::Installs) {
            QVERIFY(page->available());
            QVERIFY(!page->error());
            QCOMPARE(page->statusLine()->icon(), LineIcon::Check);
            return;
        }
        // On failure the error text names the manual command, and both buttons come back for
        // another try.
        QVERIFY(!page->available());
        QCOMPARE(page->errorLabel()->text(), QStringLiteral("L'installation a échoué. Lancez «\u00A0brew install tmux\u00A0» dans "
                                                            "un terminal, puis revenez sur cette étape."));
        QVERIFY(shown(page->errorLabel()));
        QVERIFY(shown(page->installButton()));
        QVERIFY(shown(page->recheckButton()));
    }

    void theTmuxPageChecksAgainWhenItComesBack()
    {
        // tmux is missing, so each check probes twice: once for tmux and once for Homebrew.
        Onboarding o(false);
        QVERIFY(o.goTo(OnboardingScreen::kTmuxPage));
        QVERIFY(waitUntil([&] { return !o.tmuxPage()->checking(); }));
        QCOMPARE(o.profile.loginShellRuns(), 2);
        QVERIFY(o.next());
        // Leaving the page destroys it.
        QVERIFY(!o.tmuxPage());
        // animateTo is used because the action button only moves forward.
        o.pager()->animateTo(OnboardingScreen::kTmuxPage);
        QVERIFY(waitUntil([&] { return o.settledOn(OnboardingScreen::kTmuxPage) && !o.tmuxPage()->checking(); }));
        // Coming back builds the page anew and runs a full check: 2 probes plus 2 more gives 4.
        QCOMPARE(o.profile.loginShellRuns(), 4);
    }

    void firstRun_data()
    {
        QTest::addColumn<bool>("projetsFolder");
        QTest::addColumn<bool>("pick");
        QTest::newRow("the projets folder is the root at once") << true << false;
        QTest::newRow("without a projets folder a folder must be picked") << false << true;
        QTest::newRow("a picked folder replaces the projets folder") << true << true;
    }
    void firstRun()
    {
        QFETCH(bool, projetsFolder);
        QFETCH(bool, pick);
        Onboarding o(true, SearchPathProfile::Brew::Missing, projetsFolder);
        // Two earlier roots and a false onboardingDone are set, so the test shows that "Commencer"
        // replaces the whole list with one root and marks onboarding done.
        o.settings().setProjectsRoot(QStringLiteral("/old/one"));
        o.settings().addProjectsRoot(QStringLiteral("/old/two"));
        o.settings().setOnboardingDone(false);
        const QString projets = o.fixture.home() + QStringLiteral("/projets");
        const QString picked = o.fixture.root() + QStringLiteral("/code");
        // The picked folder holds a single subfolder, api, which becomes the one project that the
        // local view lists afterwards.
        QDir().mkpath(picked + QStringLiteral("/api"));
        QVERIFY(o.goTo(OnboardingScreen::kRootPage));
        ProjectsRootPage *page = o.rootPage();
        if (projetsFolder) {
            QCOMPARE(page->pickButton()->text(), QStringLiteral("Changer"));
            QCOMPARE(page->pathLabel()->fullText(), projets);
            QVERIFY(page->pathLabel()->isVisibleTo(page));
            QVERIFY(o.screen->actionButton()->isEnabled());
        } else {
            QCOMPARE(page->pickButton()->text(), QStringLiteral("Choisir un dossier…"));
            QVERIFY(!page->pathLabel()->isVisibleTo(page));
            QVERIFY(!o.screen->actionButton()->isEnabled());
            // Without a root the button is disabled, so this click changes nothing.
            o.screen->actionButton()->click();
            QVERIFY(!o.settings().onboardingDone());
        }
        if (pick) {
            o.picks << picked;
            page->pickButton()->click();
            // Picking runs through the picker coroutine, so the test waits for the screen's root
            // to change.
            QVERIFY(waitUntil([&] { return o.screen->root() == picked; }));
            QCOMPARE(page->pickButton()->text(), QStringLiteral("Changer"));
            QCOMPARE(page->pathLabel()->fullText(), picked);
            QVERIFY(o.screen->actionButton()->isEnabled());
        }
        const QString root = pick ? picked : projets;
        o.screen->actionButton()->click();
        QCOMPARE(o.settings().projectsRoots(), QStringList{root});
        QVERIFY(o.settings().onboardingDone());
        if (pick)
            QVERIFY(waitUntil([&] { return o.workspace.state().localView()->projects().all().size() == 1; }));
    }

    // Return does what the main button says, on every page; a button reached with Tab is pressed
    // instead, as in any assistant.
    void returnKey_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("projetsFolder");
        QTest::addColumn<bool>("tabToPickButton");
        QTest::addColumn<int>("pageAfter");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("pickerOpened");
        QTest::newRow("a slide: the next page") << 0 << true << false << 1 << false << 0;
        QTest::newRow("the tmux page: the next page") << OnboardingScreen::kTmuxPage << true << false
                                                      << OnboardingScreen::kRootPage << false << 0;
        QTest::newRow("the last page with a root: Commencer") << OnboardingScreen::kRootPage << true << false
                                                              << OnboardingScreen::kRootPage << true << 0;
        QTest::newRow("the last page without a root: the folder button, which has the keyboard")
            << OnboardingScreen::kRootPage << false << false << OnboardingScreen::kRootPage << false << 1;
        QTest::newRow("the folder button reached with Tab opens the picker")
            << OnboardingScreen::kRootPage << true << true << OnboardingScreen::kRootPage << false << 1;
    }
    void returnKey()
    {
        QFETCH(int, page);
        QFETCH(bool, projetsFolder);
        QFETCH(bool, tabToPickButton);
        QFETCH(int, pageAfter);
        QFETCH(bool, done);
        QFETCH(int, pickerOpened);
        Onboarding o(true, SearchPathProfile::Brew::Missing, projetsFolder);
        o.settings().setOnboardingDone(false);
        // Key events and focus need an active window.
        QVERIFY(QTest::qWaitForWindowActive(o.screen.get()));
        QVERIFY(o.goTo(page));
        // The test waits until focus has landed inside the screen, since Return is sent to
        // whatever widget holds it.
        QTRY_VERIFY(o.screen->isAncestorOf(QApplication::focusWidget()));
        if (tabToPickButton) {
            // TabFocusReason makes the focus look as if Tab had reached the folder button.
            o.rootPage()->pickButton()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), o.rootPage()->pickButton());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Polling first lets asynchronous effects finish. The exact comparisons below then confirm
        // that nothing else happened, such as a second picker or an unwanted save.
        if (pickerOpened > 0)
            QTRY_COMPARE(o.pickerOpened, pickerOpened);
        if (done)
            QTRY_VERIFY(o.settings().onboardingDone());
        if (pageAfter != page)
            QVERIFY(waitUntil([&] { return o.settledOn(pageAfter); }, 5000));
        QCOMPARE(o.screen->page(), pageAfter);
        QCOMPARE(o.settings().onboardingDone(), done);
        QCOMPARE(o.pickerOpened, pickerOpened);
    }

    void aCancelledPickerKeepsTheChosenRoot()
    {
        Onboarding o(true, SearchPathProfile::Brew::Missing, false);
        const QString chosen = o.fixture.root();
        // The first pick sets the root, and the second answer cancels.
        o.picks << chosen << std::nullopt;
        QVERIFY(o.goTo(OnboardingScreen::kRootPage));
        o.rootPage()->pickButton()->click();
        QVERIFY(waitUntil([&] { return o.screen->root() == chosen; }));
        o.rootPage()->pickButton()->click();
        // The wait counts picker calls, because after a cancel the root does not change.
        QVERIFY(waitUntil([&] { return o.pickerOpened == 2; }));
        QCOMPARE(o.screen->root(), chosen);
        QCOMPARE(o.rootPage()->pathLabel()->fullText(), chosen);
        QVERIFY(o.screen->actionButton()->isEnabled());
    }
};

QTEST_MAIN(TstOnboarding)
#include "tst_onboarding.moc"
