/*
 * Runs the first-start flow on a Pager whose five pages come from factories that each call
 * _makePage: three slides, the tmux page and the folder page. The pager's settled signal sets
 * _page, and _refresh then derives the dots, the main button's text and enablement, and the folder
 * page's path from _page and _root. The main button, the arrow keys and Return all drive the
 * pager. On the last page the button calls _finish, which writes the folder and the done flag to
 * Settings; _root changes only through _pickRoot or the default chosen at construction.
 */
#include "screens/onboarding_screen.h"

#include "platform/platform_text.h"
#include "services/settings.h"
#include "style/buttons.h"
#include "util/detached_task.h"
#include "widgets/folder_picker.h"
#include "widgets/page_dots.h"
#include "widgets/pager.h"
#include "widgets/shortcuts.h"
#include "workspace/app_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

OnboardingScreen::OnboardingScreen(AppState &state, Settings &settings, QWidget *parent)
    : QWidget(parent), _state(state), _settings(settings)
{
    setObjectName(QStringLiteral("onboardingScreen"));
    // The picker opens on the folder chosen so far.
    pickFolder = [this](QWidget *owner) {
        // As a public member, pickFolder can be assigned from outside. The default captures this
        // and reads _root when it is called, so the picker opens on the current choice, or with an
        // empty start when there is none.
        return ::pickFolder(owner, folderPickerStart(QStringList{_root.value_or(QString())}));
    };
    // The default folder is taken only if it exists as a directory; otherwise _root stays empty
    // and "Commencer" stays disabled until a folder is picked.
    if (const QString fallback = Settings::defaultProjectsRoot(); QFileInfo(fallback).isDir())
        _root = fallback;

    QVector<Pager::PageFactory> pages;
    for (int i = 0; i < kPages; ++i)
        pages << [this, i] { return _makePage(i); };
    _pager = new Pager(std::move(pages), this);
    _dots = new PageDots(kPages, this);
    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("onboardingAction"));
    _action->setMinimumHeight(42);
    theme::makeMainButton(_action);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(_pager, 1);
    column->addSpacing(18);
    column->addWidget(_dots, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(_action);
    auto *content = new QWidget(this);
    content->setMaximumWidth(kMaxWidth);
    content->setLayout(column);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(40, 24, 40, 28);
    outer->addWidget(content);

    // The arrow keys turn the pages too, like a swipe.
    auto *next = new QShortcut(QKeySequence(Qt::Key_Right), this);
    auto *previous = new QShortcut(QKeySequence(Qt::Key_Left), this);
    // The shortcuts act only while focus is inside this screen, which is why showEvent moves focus
    // here.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    // Steps from targetPage rather than _page, so a second press during an animation goes on from
    // the page being approached, not the last settled one.
    connect(next, &QShortcut::activated, this, [this] { _pager->animateTo(_pager->targetPage() + 1); });
    connect(previous, &QShortcut::activated, this, [this] { _pager->animateTo(_pager->targetPage() - 1); });

    // Return does what the main button says ("Suivant", "Commencer"), as in an assistant; a button
    // reached with Tab is pressed instead.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *confirm = new QShortcut(QKeySequence(key), this);
        confirm->setContext(Qt::WidgetWithChildrenShortcut);
        connect(confirm, &QShortcut::activated, this, &OnboardingScreen::_onReturn);
    }

    connect(_pager, &Pager::settled, this, &OnboardingScreen::_onSettled);
    connect(_action, &QPushButton::clicked, this, &OnboardingScreen::_onAction);
    _refresh();
}

QList<Slide> OnboardingScreen::slides()
{
    const QList<Slide> mac{
        {LineIcon::Terminal, QStringLiteral("Pilotez vos agents de code"),
         QStringLiteral("Kestrune fait tourner vos agents en ligne de commande — Claude Code, Codex CLI, Gemini CLI, "
                        "Aider, ou n'importe quel programme terminal — et vous laisse les piloter depuis n'importe quel "
                        "écran.")},
        {LineIcon::Server, QStringLiteral("Plusieurs sessions à la fois"),
         QStringLiteral("Un projet = une session tmux dédiée, sur ce Mac ou sur vos serveurs distants. Lancez plusieurs "
                        "agents en parallèle et passez de l'un à l'autre d'un clic. Le travail vit dans tmux\u00A0: fermez "
                        "l'app, rien ne s'arrête.")},
        {LineIcon::Bolt, QStringLiteral("Pensé pour macOS"),
         QStringLiteral("Copier-coller %1 / %2, sélection de texte, glissez-déposez vos fichiers dans le terminal, "
                        "dictez à la voix, et ajustez la taille du texte dans les réglages.")
             .arg(shortcutText(Command::Copy), shortcutText(Command::Paste))},
    };
    QList<Slide> shown;
    for (const Slide &slide : mac)
        shown.append({slide.icon, platformText(slide.title), platformText(slide.text)});
    return shown;
}

QWidget *OnboardingScreen::_makePage(int index)
{
    // Indices 0 to 2 (below kTmuxPage) are slides; slides() is rebuilt on every call.
    if (index < kTmuxPage)
        return new SlideView(slides().at(index));
    if (index == kTmuxPage)
        return new TmuxCheckPage;
    // The folder page starts from the current _root, and its button starts _pickRoot detached.
    return new ProjectsRootPage(_root, [this] { startDetached(_pickRoot()); });
}

void OnboardingScreen::_onSettled(int index)
{
    _page = index;
    _refresh();
}

void OnboardingScreen::_onAction()
{
    // On the folder page the button finishes; on any other page it advances, just like the Right
    // arrow.
    if (_page == kRootPage) {
        _finish();
        return;
    }
    _pager->animateTo(_pager->targetPage() + 1);
}

void OnboardingScreen::_onReturn()
{
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // Focus on something that is not a button, or on a button outside this screen, falls back to
    // the main button.
    QAbstractButton *target = focused && isAncestorOf(focused) ? focused : _action;
    // This check keeps Return from pressing "Commencer" while it is disabled for lack of a folder.
    if (target->isEnabled() && target->isVisible())
        target->click();
}

void OnboardingScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keys reach the screen from the start: Return and the arrows need its focus.
    if (!isAncestorOf(QApplication::focusWidget()))
        _action->setFocus(Qt::OtherFocusReason);
}

void OnboardingScreen::_refresh()
{
    _dots->setCurrent(_page);
    // On the last page the button finishes instead of advancing, and it is enabled only once a
    // folder is chosen.
    const bool last = _page == kRootPage;
    _action->setText(last ? QStringLiteral("Commencer") : QStringLiteral("Suivant"));
    _action->setEnabled(!last || _root.has_value());
    // If the pager holds no folder page at the moment, nothing is updated; a page built later gets
    // _root from _makePage.
    if (auto *rootPage = qobject_cast<ProjectsRootPage *>(_pager->page(kRootPage)))
        rootPage->setRoot(_root);
}

void OnboardingScreen::_finish()
{
    if (!_root)
        return;
    // Read first: marking onboarding done makes the window drop this screen.
    const QString root = *_root;
    // The AppState reference is copied too, so the project refresh after the settings writes uses
    // no member of this screen.
    AppState &state = _state;
    _settings.setProjectsRoot(root);
    _settings.setOnboardingDone(true);
    // Started detached, so the refresh goes on after this screen is dropped.
    startDetached(state.refreshProjects());
}

QCoro::Task<> OnboardingScreen::_pickRoot()
{
    QPointer<OnboardingScreen> self(this);
    // An empty result means no folder was chosen; _root then stays as it was.
    const std::optional<QString> folder = co_await pickFolder(this);
    if (!self || !folder)
        co_return;
    // cleanPath normalises the choice, e.g. "/home/x/code/" becomes "/home/x/code" and
    // "a/./b/../c" becomes "a/c".
    _root = QDir::cleanPath(*folder);
    _refresh();
}
