#pragma once
// The first-start screen, shown instead of the workspace until onboarding is done: three slides
// about the product, the tmux check, and the choice of the projects folder. "Commencer" stores
// that folder as the only projects root and marks onboarding done.

#include "screens/onboarding_pages.h"
#include "widgets/sidebar.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class PageDots;
class Pager;
class QPushButton;
class Settings;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPages = 5;
    static constexpr int kTmuxPage = 3;
    static constexpr int kRootPage = 4;
    static constexpr int kMaxWidth = 520;

    OnboardingScreen(AppState &state, Settings &settings, QWidget *parent = nullptr);

    // The folder picker of the last page (the system's by default).
    Sidebar::FolderPicker pickFolder;

    // The three slides, as this platform words them.
    static QList<Slide> slides();

    int page() const { return _page; }
    std::optional<QString> root() const { return _root; }
    Pager *pager() const { return _pager; }
    PageDots *dots() const { return _dots; }
    QPushButton *actionButton() const { return _action; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_makePage(int index);
    void _onReturn();
    void _onSettled(int index);
    void _onAction();
    void _refresh();
    void _finish();
    QCoro::Task<> _pickRoot();

    AppState &_state;
    Settings &_settings;
    int _page = 0;
    std::optional<QString> _root;
    Pager *_pager;
    PageDots *_dots;
    QPushButton *_action;
};
