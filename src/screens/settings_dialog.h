#pragma once
// The settings: the local projects roots, the terminal's font size, the compose bar, and the
// replay of the onboarding. Every change goes to Settings at once; the dialog shows what Settings
// holds and is redrawn at each of its notifications, also for changes made from the menu.

#include "widgets/overlay_dialog.h"
#include "widgets/sidebar.h"

#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QScrollArea;
class Settings;
class SwitchButton;

class SettingsDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    SettingsDialog(QWidget *host, AppState &state, Settings &settings);

    // The folder picker of "Ajouter un dossier" (the system's by default).
    Sidebar::FolderPicker pickFolder;

    // Read by tests.
    QList<QWidget *> rootRows() const;
    QLabel *emptyRootsLine() const { return _noRoot; }
    QPushButton *addRootButton() const { return _addRoot; }
    QLabel *sizeLabel() const { return _sizeLabel; }
    QSlider *sizeSlider() const { return _slider; }
    QLabel *sliderValueLabel() const { return _sliderValue; }
    QToolButton *smallerButton() const { return _smaller; }
    QToolButton *largerButton() const { return _larger; }
    SwitchButton *composeSwitch() const { return _compose; }
    QPushButton *guideButton() const { return _guide; }

    static QString sizeText(double fontSize);

protected:
    int preferredHeight(int width) const override;

private:
    QWidget *_buildRoots();
    QWidget *_buildFontSize();
    QWidget *_buildCompose();
    QWidget *_buildGuide();
    void _refresh();
    void _rebuildRootRows();
    void _placeSliderValue();
    QCoro::Task<> _addRootFolder();
    void _removeRoot(const QString &root);
    void _replayGuide();

    AppState &_state;
    Settings &_settings;
    QWidget *_header = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_rootList = nullptr;
    QStringList _shownRoots;
    QLabel *_noRoot = nullptr;
    QPushButton *_addRoot = nullptr;
    QLabel *_sizeLabel = nullptr;
    QSlider *_slider = nullptr;
    QLabel *_sliderValue = nullptr;
    QToolButton *_smaller = nullptr;
    QToolButton *_larger = nullptr;
    SwitchButton *_compose = nullptr;
    QPushButton *_guide = nullptr;
};

// Shows the settings over `host`'s window and completes once they are closed.
QCoro::Task<> showSettingsDialog(QWidget *host, AppState &state, Settings &settings);
