// The settings: roots added and removed (the local projects follow), the font size from the slider
// and the two buttons reaching Settings and every open terminal, the compose bar switch, the
// guide replay, and a dialog that always shows what Settings holds.
#include "screens/settings_dialog.h"

#include "services/settings.h"
#include "terminal/core/terminal_emulator.h"
#include "tmux_fixture.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/switch_button.h"
#include "widgets/terminal_pane.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QtTest>

namespace {

// A SettingsDialog shown over a real workspace with a scripted folder picker. Members are built in
// declaration order, so fixture and workspace exist before the dialog that reads them, and are
// destroyed after it.
struct Shown {
    TmuxFixture fixture; // HOME with its projets folder
    WorkspaceFixture workspace;
    QWidget host;
    // A QPointer, so a test can see the dialog deleted after it closes.
    QPointer<SettingsDialog> dialog;
    // Set by the dialog's finished signal, whatever way it was closed.
    bool closed = false;
    // Answers for the folder picker, taken front first; an empty queue answers like a cancelled
    // picker.
    QList<std::optional<QString>> picks;

    Shown()
    {
        host.resize(800, 560);
        host.show();
        dialog = new SettingsDialog(&host, workspace.state(), settings());
        // Replaces the real picker so no file dialog opens; each call takes exactly one queued
        // answer.
        dialog->pickFolder = [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
            co_return picks.isEmpty() ? std::nullopt : picks.takeFirst();
        };
        QObject::connect(dialog, &QDialog::finished, [this] { closed = true; });
        // The picker and the finished hook are set before the dialog is shown.
        showDialog(QPointer<QDialog>(dialog.data()));
    }
    Settings &settings() const { return workspace.settings(); }
    // Makes <root>/<name>/app and returns <root>/<name>, so each such folder adds exactly one
    // project when used as a root.
    QString folder(const QString &name) const
    {
        const QString path = fixture.root() + QLatin1Char('/') + name;
        QDir().mkpath(path + QStringLiteral("/app"));
        return path;
    }
    // Lists the full path of each visible root row, read from the tooltip of the row's direct
    // QLabel child; rows not visible in the dialog are left out.
    QStringList shownRoots() const
    {
        QStringList roots;
        for (QWidget *row : dialog->rootRows())
            if (row->isVisibleTo(dialog))
                roots << row->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)->toolTip();
        return roots;
    }
    // The first QToolButton found in that row, which the tests use as its remove button.
    QToolButton *removeButton(int row) const { return dialog->rootRows().at(row)->findChild<QToolButton *>(); }
    int localProjects() const { return workspace.state().localView()->projects().all().size(); }
};

// Fills the style option the way the slider paints itself, so the style reports the rectangle
// where the handle is drawn for its current position.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

class TstSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    // Starts from one root set directly in Settings, adds a second through the stubbed picker,
    // then removes both with the row buttons, checking Settings, the visible rows and the local
    // project count at each step.
    void rootsAddedAndRemoved()
    {
        Shown s;
        const QString first = s.folder(QStringLiteral("first"));
        const QString second = s.folder(QStringLiteral("second"));
        // setProjectsRoot is called while the dialog is already open, so the dialog must update
        // from Settings without any click.
        s.settings().setProjectsRoot(first);
        QCOMPARE(s.shownRoots(), QStringList{first});
        QVERIFY(!s.dialog->emptyRootsLine()->isVisibleTo(s.dialog));

        // The picker is a coroutine, so the added root reaches Settings only after the event loop
        // runs; waitUntil polls until then.
        s.picks << second;
        s.dialog->addRootButton()->click();
        QVERIFY(waitUntil([&] { return s.settings().projectsRoots() == QStringList({first, second}); }));
        QCOMPARE(s.shownRoots(), QStringList({first, second}));
        // Each folder made by folder() holds one "app" subfolder, so two roots give exactly two
        // local projects.
        QVERIFY(waitUntil([&] { return s.localProjects() == 2; }));

        // An already listed folder, or a cancelled picker, changes nothing.
        s.picks << first << std::nullopt;
        s.dialog->addRootButton()->click();
        s.dialog->addRootButton()->click();
        // Once both queued answers have been taken, both pickers have run, so the unchanged list
        // below is checked after the two clicks took effect.
        QTRY_VERIFY(s.picks.isEmpty());
        QCOMPARE(s.settings().projectsRoots(), QStringList({first, second}));

        // Settings changes at once on the click (checked without waiting below), while the shown
        // rows may only follow later, hence the QTRY on shownRoots.
        s.removeButton(0)->click();
        // After the first removal the former second row is now row 0; its button must still carry
        // the remove tooltip.
        QCOMPARE(s.removeButton(0)->toolTip(), QStringLiteral("Retirer ce dossier"));
        QCOMPARE(s.settings().projectsRoots(), QStringList{second});
        QTRY_COMPARE(s.shownRoots(), QStringList{second});
        s.removeButton(0)->click();
        QVERIFY(s.settings().projectsRoots().isEmpty());
        QTRY_VERIFY(s.shownRoots().isEmpty());
        QVERIFY(s.dialog->emptyRootsLine()->isVisibleTo(s.dialog));
        QCOMPARE(s.dialog->emptyRootsLine()->text(), QStringLiteral("Aucun dossier — ajoutez-en un ci-dessous."));
        // With no root left the local view empties, and removing roots never closes the dialog.
        QVERIFY(waitUntil([&] { return s.localProjects() == 0; }));
        QVERIFY(!s.closed);
    }

    // 9 and 28 are the slider's bounds (checked in the slider test), so the last two rows show the
    // buttons clamping there instead of stepping past.
    void fontButtons_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("larger");
        QTest::addColumn<double>("expected");
        QTest::newRow("Agrandir adds a point") << 13.0 << true << 14.0;
        QTest::newRow("Réduire takes one off") << 13.0 << false << 12.0;
        QTest::newRow("Réduire at 9 pt changes nothing") << 9.0 << false << 9.0;
        QTest::newRow("Agrandir at 28 pt changes nothing") << 28.0 << true << 28.0;
    }
    void fontButtons()
    {
        QFETCH(double, start);
        QFETCH(bool, larger);
        QFETCH(double, expected);
        Shown s;
        // The start size is written to Settings after the dialog is shown, so the click starts
        // from what the dialog picked up from Settings.
        s.settings().setFontSize(start);
        (larger ? s.dialog->largerButton() : s.dialog->smallerButton())->click();
        QCOMPARE(s.settings().fontSize(), expected);
        // The label text comes from the dialog's own sizeText for the expected size; for example
        // 14.0 must give the same text as the dialog builds for 14.
        QCOMPARE(s.dialog->sizeLabel()->text(), SettingsDialog::sizeText(expected));
        // The slider holds whole points, so the expected size is truncated to an int for the
        // comparison.
        QCOMPARE(s.dialog->sizeSlider()->value(), int(expected));
        QCOMPARE(s.dialog->smallerButton()->toolTip(), QStringLiteral("Réduire"));
        QCOMPARE(s.dialog->largerButton()->toolTip(), QStringLiteral("Agrandir"));
    }

    // Two panes built on the same Settings stand for the open terminals; both must take the new
    // size while the handle is still held.
    void theSliderSetsTheSizeInEveryOpenTerminalWhileDragged()
    {
        Shown s;
        TerminalEmulator first(100), second(100);
        TerminalPane a(&first, [](const QByteArray &) {}, s.settings());
        TerminalPane b(&second, [](const QByteArray &) {}, s.settings());
        QSlider *slider = s.dialog->sizeSlider();
        QCOMPARE(slider->minimum(), 9);
        QCOMPARE(slider->maximum(), 28);
        // A fresh Settings starts at 13 pt, which sets the slider's starting value.
        QCOMPARE(slider->value(), 13);
        QCOMPARE(s.dialog->sizeLabel()->text(), QStringLiteral("13 pt"));

        // The press lands on the handle itself, so it grabs the handle instead of landing on the
        // groove.
        const QPoint start = handleCentre(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        QVERIFY(slider->isSliderDown());
        // While the handle is held, a floating label shows the value being dragged.
        QVERIFY(s.dialog->sliderValueLabel()->isVisible());
        QCOMPARE(s.dialog->sliderValueLabel()->text(), QStringLiteral("13 pt"));
        // Moving to two pixels short of the right edge keeps the pointer inside the slider and
        // pushes the value to the maximum, 28.
        QTest::mouseMove(slider, QPoint(slider->width() - 2, start.y()));
        QTRY_COMPARE(s.settings().fontSize(), 28.0);
        QCOMPARE(s.dialog->sliderValueLabel()->text(), QStringLiteral("28 pt"));
        QCOMPARE(s.dialog->sizeLabel()->text(), QStringLiteral("28 pt"));
        // The panes already use the 28 pt style before the release, so the size is applied during
        // the drag, not only when it ends.
        QCOMPARE(a.view()->terminalFont().pointSizeF(), TerminalPane::textStyle(28).pointSizeF());
        QCOMPARE(b.view()->terminalFont().pointSizeF(), TerminalPane::textStyle(28).pointSizeF());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, start.y()));
        QVERIFY(!s.dialog->sliderValueLabel()->isVisible());

        // A Left key press on the focused slider lowers the value by one, to 27, and Settings and
        // the panes follow without any drag.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(s.settings().fontSize(), 27.0);
        QCOMPARE(a.view()->terminalFont().pointSizeF(), TerminalPane::textStyle(27).pointSizeF());
    }

    // Every change here goes straight to Settings; the dialog must mirror each one without being
    // reopened.
    void showsChangesMadeElsewhere()
    {
        Shown s;
        s.settings().setFontSize(20);
        s.settings().setComposeBarVisible(true);
        // A root is listed even though this path is never created on disk.
        s.settings().addProjectsRoot(QStringLiteral("/srv/code"));
        QCOMPARE(s.dialog->sizeLabel()->text(), QStringLiteral("20 pt"));
        QCOMPARE(s.dialog->sizeSlider()->value(), 20);
        QVERIFY(s.dialog->composeSwitch()->isChecked());
        QVERIFY(s.shownRoots().contains(QStringLiteral("/srv/code")));
        // A size stored between two points shows rounded.
        s.settings().setFontSize(14.6);
        QCOMPARE(s.dialog->sizeLabel()->text(), QStringLiteral("15 pt"));
    }

    // The switch starts off, turns on with a click on itself, then turns off again with a click on
    // its row.
    void theComposeSwitch()
    {
        Shown s;
        SwitchButton *compose = s.dialog->composeSwitch();
        QVERIFY(!compose->isChecked());
        compose->click();
        QVERIFY(s.settings().composeBarVisible());
        QVERIFY(compose->isChecked());
        // The whole row switches, like the switch itself.
        QTest::mouseClick(compose->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!s.settings().composeBarVisible());
        QVERIFY(!compose->isChecked());
    }

    // Clicking the guide button both closes the dialog and clears the onboarding flag, so the
    // guide shows again.
    void guideReplayClosesAndBringsOnboardingBack()
    {
        Shown s;
        s.settings().setOnboardingDone(true);
        QCOMPARE(s.dialog->guideButton()->text(), QStringLiteral("Revoir le guide de démarrage"));
        s.dialog->guideButton()->click();
        QVERIFY(s.closed);
        QVERIFY(!s.settings().onboardingDone());
    }

    // Each row closes the dialog a different way; all three must emit finished and delete the
    // dialog.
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
        if (how == QLatin1String("button")) {
            // The close button is found by its object name "dialogClose", not by its place among
            // the children.
            auto *close = s.dialog->findChild<QToolButton *>(QStringLiteral("dialogClose"));
            QCOMPARE(close->toolTip(), QStringLiteral("Fermer"));
            close->click();
        } else if (how == QLatin1String("escape")) {
            // Key events go to the focus widget, so Escape is sent there when one exists and to
            // the dialog otherwise.
            QTest::keyClick(s.dialog->focusWidget() ? s.dialog->focusWidget() : s.dialog.data(), Qt::Key_Escape);
        } else {
            // The barrier is what the dialog exposes for clicks outside it; a click at its corner
            // must close the dialog.
            QTest::mouseClick(s.dialog->barrier(), Qt::LeftButton, {}, QPoint(3, 3));
        }
        QVERIFY(s.closed);
        // QPointer becomes null once the dialog is deleted; deletion may come after finished,
        // hence the QTRY.
        QTRY_VERIFY(!s.dialog);
    }
};

QTEST_MAIN(TstSettingsDialog)
#include "tst_settings_dialog.moc"
