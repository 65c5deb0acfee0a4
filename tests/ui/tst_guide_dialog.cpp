// The guide: its nine sections in order with their texts in full as this platform words them,
// a scrolling body under a fixed header at the window's smallest size, and what closes it.
#include "screens/guide_dialog.h"

#include "platform/toolkit_language.h"
#include "screens/onboarding_screen.h"
#include "screens/settings_dialog.h"
#include "widgets/app_menu_bar.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/compose_bar.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {
// Shows a guide dialog over a shown host whose line edit holds the focus, and records whether the
// dialog finished, so tests can check both the close and where the keyboard returns.
struct Shown {
    QWidget host;
    QLineEdit *typing = new QLineEdit(&host); // where the user was typing
    QPointer<GuideDialog> dialog;
    bool closed = false;

    // The default 800×560 host is the window's smallest size, which the scrolling test's 560 bound
    // depends on.
    explicit Shown(QSize window = QSize(800, 560))
    {
        host.resize(window);
        host.show();
        host.activateWindow();
        // Focus is only set once the host is active, since in an inactive window the line edit
        // would not become the application's focus widget.
        if (QTest::qWaitForWindowActive(&host))
            typing->setFocus();
        dialog = new GuideDialog(&host);
        // The connection is made before the dialog is shown, so a close is counted whichever way
        // it happens.
        QObject::connect(dialog, &QDialog::finished, [this] { closed = true; });
        showDialog(QPointer<QDialog>(dialog.data()));
    }
};
} // namespace

class TstGuideDialog : public QObject {
    Q_OBJECT
private slots:
    // The toolkit speaks French, as in the program: key names are translated ("Maj", "Page suiv").
    void initTestCase() { QVERIFY(useToolkitLanguage(*qApp, QLocale(QLocale::French, QLocale::France))); }

    // Each row gives a section's position, its title and its full plain text; where macOS words a
    // section differently, the mac flag picks the wording.
    void nineSectionsInOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
#ifdef Q_OS_MACOS
        // A constant rather than separate preprocessor blocks lets each row choose its Mac or
        // other wording inline with ?:.
        const bool mac = true;
#else
        const bool mac = false;
#endif
        QTest::newRow("projects") << 0 << "Projets & sessions"
            << "Un projet = un onglet = une session tmux. La session est persistante\u00A0: fermer l'onglet ne l'arrête pas, "
               "le travail continue et on peut le reprendre — y compris depuis l'iPhone. Cliquez un projet dans la barre "
               "latérale pour l'ouvrir.";
        QTest::newRow("sidebar, with the full-width plus") << 1 << "Barre latérale"
            << "Une section repliable par connexion. En haut\u00A0: \uFF0B ajoute un dossier de projets local, l'icône serveur "
               "ouvre une connexion distante. Clic droit sur un projet\u00A0: favori, cacher, voir les sessions, ouvrir une "
               "autre session. Sous le nom\u00A0: la branche Git et une pastille ambre si le dépôt a des modifications.";
        QTest::newRow("remote connections") << 2 << "Connexions distantes"
            << QStringLiteral("Ajoutez un serveur via l'assistant, ou collez une commande «\u00A0ssh -p … user@hôte\u00A0» dans le "
                              "champ de connexion rapide. La connexion passe par le ssh du système (clés, agent, "
                              "~/.ssh/config). Un mot de passe tapé à la connexion est mémorisé dans le trousseau %1 "
                              "(case décochable) puis saisi automatiquement les fois suivantes. «\u00A0Installer ma clé SSH\u00A0» "
                              "sur un serveur connecté permet de se passer complètement de mot de passe.")
                   .arg(mac ? "macOS" : "du système");
        QTest::newRow("tabs") << 3 << "Onglets"
            << (mac ? QStringLiteral("Les onglets de toutes les connexions coexistent, colorés selon leur connexion. "
                                     "Largeur fixe\u202F; les flèches ‹ › font défiler la barre. ⌘W ferme, ⌘⇧T rouvre le "
                                     "dernier fermé, ⌘1…⌘9 va à un onglet, ⌘⇧[ / ⌘⇧] passent au précédent / suivant.")
                    : QStringLiteral("Les onglets de toutes les connexions coexistent, colorés selon leur connexion. "
                                     "Largeur fixe\u202F; les flèches ‹ › font défiler la barre. Ctrl+Maj+W ferme, Ctrl+Maj+T "
                                     "rouvre le dernier fermé, Alt+1…Alt+9 va à un onglet, Ctrl+Page préc / Ctrl+Page suiv "
                                     "passent au précédent / suivant."));
        QTest::newRow("drag and drop") << 4 << "Glisser-déposer"
            << QStringLiteral("Déposez un dossier %1 sur le terminal pour ouvrir une session dessus. Déposez des fichiers "
                              "pour les copier dans le sous-dossier Upload/ du projet actif — leurs chemins sont insérés "
                              "au curseur.")
                   .arg(mac ? "du Finder" : "du gestionnaire de fichiers");
        QTest::newRow("quick commands") << 5 << "Commandes rapides"
            << QStringLiteral("La barre de droite (%1) liste des commandes lançables d'un clic. Ajoutez, modifiez ou "
                              "supprimez les vôtres depuis cette barre.")
                   .arg(mac ? "⌘⌃D" : "Ctrl+Maj+D");
        QTest::newRow("compose bar") << 6 << "Barre de message"
            << QStringLiteral("Sous le terminal (à activer dans les Réglages)\u00A0: %1 — pratique pour rédiger un prompt "
                              "long avant de l'envoyer.")
                   .arg(mac ? "dictée vocale et envoi de texte sur plusieurs lignes" : "envoi de texte sur plusieurs lignes");
        QTest::newRow("notifications") << 7 << "Notifications «\u00A0agent terminé\u00A0»"
            << QStringLiteral("Quand un agent termine dans un onglet en arrière-plan, une notification %1 arrive et une "
                              "pastille orange clignote sur l'onglet et le projet. Revenir sur l'onglet l'efface.")
                   .arg(mac ? "macOS" : "du bureau");
        QTest::newRow("shortcuts") << 8 << "Raccourcis"
            << (mac ? QStringLiteral("⌘C / ⌘V / ⌘A dans le terminal · ⌘+ / ⌘- / ⌘0 pour la taille du texte · ⌘, pour "
                                     "les Réglages · molette ou trackpad pour faire défiler l'historique tmux.")
                    : QStringLiteral("Ctrl+Maj+C / Ctrl+Maj+V / Ctrl+Maj+A dans le terminal · Ctrl+= / Ctrl+- / Ctrl+0 "
                                     "pour la taille du texte · Ctrl+, pour les Réglages · molette ou trackpad pour faire "
                                     "défiler l'historique tmux."));
    }
    // Each row opens its own dialog, checks that exactly nine titles and nine texts exist, and
    // then compares the one at its index in child order.
    void nineSectionsInOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Shown s;
        const QList<QLabel *> titles = s.dialog->findChildren<QLabel *>(QStringLiteral("guideTitle"));
        const QList<QLabel *> texts = s.dialog->findChildren<QLabel *>(QStringLiteral("guideText"));
        QCOMPARE(titles.size(), 9);
        QCOMPARE(texts.size(), 9);
        QCOMPARE(titles.at(index)->text(), title);
        // The label's own text is HTML, so the plain wording is compared through the plainText
        // property.
        QCOMPARE(texts.at(index)->property("plainText").toString(), text);
        // The HTML must hold the escaped form of the text, for example & written as &amp;.
        QVERIFY(texts.at(index)->text().contains(text.toHtmlEscaped()));
    }

    // At the window's smallest size the body scrolls under the header; every text gets the height
    // its wrapped lines need, so none is cut.
    void scrollsUnderAFixedHeaderWithNothingCut()
    {
        Shown s;
        QTRY_VERIFY(s.dialog->isVisible());
        // The dialog fits the host less the overlay margin above and below: in a 560-tall host it
        // is at most 560 − 2·kWindowMargin high and never starts above the top edge.
        QVERIFY(s.dialog->width() <= GuideDialog::kMaxWidth);
        QVERIFY(s.dialog->height() <= 560 - 2 * OverlayDialog::kWindowMargin);
        QVERIFY(s.dialog->geometry().top() >= 0);
        QScrollBar *bar = s.dialog->scrollArea()->verticalScrollBar();
        // The scroll bar only gets a range after layout, so the check retries until the body
        // overflows.
        QTRY_VERIFY(bar->maximum() > 0);
        auto *title = s.dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        // The header's position is taken before scrolling to the end and must stay the same after,
        // which shows it is outside the scrolled body.
        const QPoint headerAt = title->mapTo(s.dialog, QPoint());
        bar->setValue(bar->maximum());
        QCOMPARE(title->mapTo(s.dialog, QPoint()), headerAt);
        QCOMPARE(title->text(), QStringLiteral("Guide d'utilisation"));
        // heightForWidth gives the height the wrapped text needs at the label's current width, so
        // any label shorter than that is cut.
        for (QLabel *label : s.dialog->findChildren<QLabel *>(QStringLiteral("guideText")))
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(label->property("plainText").toString()));
    }

    void aLargeWindowGivesItsFullSize()
    {
        // A 1400×1000 host leaves room beyond both caps, so the dialog takes exactly kMaxWidth by
        // kMaxHeight.
        Shown s(QSize(1400, 1000));
        QTRY_VERIFY(s.dialog->isVisible());
        QCOMPARE(s.dialog->size(), QSize(GuideDialog::kMaxWidth, GuideDialog::kMaxHeight));
    }

    // Every key the guide names reads as the menu shows it: one table for both.
    void keysReadAsTheMenusShowThem_data()
    {
        // section indexes GuideDialog::entries(), the same list the dialog shows, and commands are
        // stored as ints in a QList column.
        QTest::addColumn<int>("section");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("tabs") << 3
                              << QList<int>{int(Command::CloseTab), int(Command::ReopenTab), int(Command::Tab1),
                                            int(Command::LastTab), int(Command::PreviousTab), int(Command::NextTab)};
        QTest::newRow("quick commands") << 5 << QList<int>{int(Command::ToggleRightSidebar)};
        QTest::newRow("shortcuts") << 8
                                   << QList<int>{int(Command::Copy), int(Command::Paste), int(Command::SelectAll),
                                                 int(Command::GrowFont), int(Command::ShrinkFont),
                                                 int(Command::ResetFont), int(Command::Preferences)};
    }
    void keysReadAsTheMenusShowThem()
    {
        QFETCH(int, section);
        QFETCH(QList<int>, commands);
        WorkspaceFixture workspace;
        QMainWindow window;
        AppMenuBar menus(&window, workspace.state(), workspace.settings());
        const QString text = GuideDialog::entries().at(section).text;
        for (int command : commands) {
            // What a menu entry shows beside its text.
            const QString shown = menus.action(Command(command))->shortcut().toString(QKeySequence::NativeText);
            // Every text contains an empty string, so a command without a shortcut has to fail
            // here instead.
            QVERIFY(!shown.isEmpty());
            QVERIFY2(text.contains(shown), qPrintable(shown + " in " + text));
        }
    }

    // Only the Mac has dictation: elsewhere no text promises it.
    void nothingPromisesDictationHere_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // on this platform, when not the Mac's
        QString guide;
        // Guide entries and onboarding slides are each flattened into one string, title and text
        // on separate lines, so one scan covers every piece.
        for (const GuideEntry &entry : GuideDialog::entries())
            guide += entry.title + u'\n' + entry.text + u'\n';
        QString slides;
        for (const Slide &slide : OnboardingScreen::slides())
            slides += slide.title + u'\n' + slide.text + u'\n';
        // A default compose field supplies its placeholder, and a settings dialog built on a
        // fixture supplies every one of its label texts.
        ComposeField field;
        WorkspaceFixture workspace;
        QWidget host;
        SettingsDialog settings(&host, workspace.state(), workspace.settings());
        QString settingsTexts;
        for (const QLabel *label : settings.findChildren<QLabel *>())
            settingsTexts += label->text() + u'\n';
        // An empty expected value means only the absent words are checked for the guide.
        QTest::newRow("the guide") << "guide" << guide << QString();
        QTest::newRow("the onboarding slides")
            << "slides" << slides
            << "Copier-coller Ctrl+Maj+C / Ctrl+Maj+V, sélection de texte, glissez-déposez vos fichiers dans le "
               "terminal, et ajustez la taille du texte dans les réglages.";
        QTest::newRow("the compose field's hint") << "compose" << field.placeholderText() << "Message…";
        QTest::newRow("the settings' compose row")
            << "settings" << settingsTexts << "Envoi de texte sur plusieurs lignes sous le terminal.";
    }
    void nothingPromisesDictationHere()
    {
#ifdef Q_OS_MACOS
        // On macOS every row is skipped, since dictation does exist there.
        QSKIP("the Mac has dictation");
#endif
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Three patterns catch a promise of dictation: "dict" in any case, the "Fn Fn" key hint
        // and the French word "voix".
        QVERIFY2(!text.contains(QStringLiteral("dict"), Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Fn Fn")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("voix")), qPrintable(text));
        // A non-empty expected text proves the non-Mac wording is really there, so the piece
        // cannot pass just by being empty or missing.
        if (!expected.isEmpty())
            QVERIFY2(text.contains(expected), qPrintable(text));
    }

    void closedByItsButtonEscapeOrAClickOutside_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Fermer") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("a click outside") << "outside";
    }
    void closedByItsButtonEscapeOrAClickOutside()
    {
        QFETCH(QString, how);
        Shown s;
        // The test waits until focus is inside the dialog, so focus going back to typing
        // afterwards is a real move.
        QTRY_VERIFY(s.dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == s.dialog);
        // The button is found by its object name; Escape goes to the dialog's focused child if it
        // has one, else to the dialog; the outside click lands at (3, 3) on the barrier.
        if (how == QLatin1String("button"))
            s.dialog->findChild<QToolButton *>(QStringLiteral("dialogClose"))->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(s.dialog->focusWidget() ? s.dialog->focusWidget() : s.dialog.data(), Qt::Key_Escape);
        else
            QTest::mouseClick(s.dialog->barrier(), Qt::LeftButton, {}, QPoint(3, 3));
        // The check does not retry, so every way of closing must emit finished before the click or
        // key event returns.
        QVERIFY(s.closed);
        // The keyboard goes back where the user was typing.
        QTRY_COMPARE(QApplication::focusWidget(), s.typing);
    }
};

QTEST_MAIN(TstGuideDialog)
#include "tst_guide_dialog.moc"
