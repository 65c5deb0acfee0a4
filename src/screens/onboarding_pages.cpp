/*
 * Builds the onboarding's page widgets from small label helpers and a vertically centred column.
 * The tmux page keeps four flags and an optional error as its state. Its two coroutines change
 * that state around an await and then call _refresh, the one place that maps it onto the icon,
 * status line, command box, button row and error label. The projects-folder page only shows a path
 * and forwards its button to the caller's callback; the caller pushes each new path back with
 * setRoot.
 */
#include "screens/onboarding_pages.h"

#include "platform/platform_text.h"
#include "services/tmux_check.h"
#include "style/buttons.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "widgets/elided_label.h"
#include "widgets/install_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Side in pixels of the tmux and folder pages' icons; slides use 64 instead.
constexpr int kPageIcon = 56;

// Centred, wrapped, 24 px demi-bold title shared by every page.
QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Light grey, centred, 15 px with a line height of 1.4 (fixed: a proportional one grows on lines
// whose symbols come from a fallback font).
QLabel *bodyText(const QString &text, QWidget *parent)
{
    // The text is HTML-escaped before it goes into rich text, so characters such as < or & show as
    // typed. The unescaped string is kept in the "plainText" property so it can be read back
    // without the wrapping markup.
    auto *label = new QLabel(QStringLiteral("<div style=\"line-height: 21px\">%1</div>").arg(text.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setProperty("plainText", text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #C4C4C8;"));
    return label;
}

// Centred 12 px note in the theme's dim colour.
QLabel *smallDim(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    return label;
}

// A page's column, centred vertically.
QVBoxLayout *centredColumn(QWidget *page)
{
    // Equal stretches above and below keep the inner column in the vertical middle whatever the
    // page height; callers add their widgets to the returned inner layout, not to the page's own.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

} // namespace

SlideView::SlideView(const Slide &slide, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("slide"));
    QVBoxLayout *column = centredColumn(this);
    // Slides space their items wider than the other pages' 12.
    column->setSpacing(16);
    column->addWidget(new IconView(slide.icon, theme::kSeed, 64, this), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(titleLabel(slide.title, this));
    column->addWidget(bodyText(slide.text, this));
}

// The system's install command is read once here and kept const; _refresh uses it only when
// Homebrew is absent.
TmuxCheckPage::TmuxCheckPage(QWidget *parent)
    : QWidget(parent), _systemCommand(TmuxCheck::systemInstallCommand())
{
    setObjectName(QStringLiteral("tmuxCheckPage"));
    QVBoxLayout *column = centredColumn(this);
    _icon = new IconView(LineIcon::Server, theme::kSeed, kPageIcon, this);
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addSpacing(2);
    column->addWidget(titleLabel(QStringLiteral("tmux, le moteur des sessions"), this));
    column->addWidget(bodyText(QStringLiteral("Kestrune s'appuie sur tmux pour faire vivre vos sessions. Il n'est pas "
                                              "livré avec l'app\u00A0: il doit être présent sur la machine."), this));
    column->addSpacing(4);
    _status = new StatusLine(this);
    column->addWidget(_status);

    // Everything that belongs to the "tmux missing" case sits in _missing, so a single setVisible
    // in _refresh hides all of it while checking or once tmux is found.
    _missing = new QWidget(this);
    auto *missing = new QVBoxLayout(_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(10);
    _command = new CommandBox(QString(), _missing);
    missing->addWidget(_command);
    _installLine = new StatusLine(_missing);
    // The progress text is set once here; _refresh only toggles the line's visibility with
    // _installing.
    _installLine->set(LineIcon::Hourglass, QStringLiteral("Installation en cours… (1 à 2 min)"), theme::kDimText);
    missing->addWidget(_installLine);
    _buttons = new QWidget(_missing);
    auto *buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    _install = new QPushButton(QStringLiteral("Installer tmux"), _buttons);
    _recheck = new QPushButton(QStringLiteral("Revérifier"), _buttons);
    theme::makeMainButton(_install);
    theme::makeOutlinedButton(_recheck);
    buttons->addStretch();
    buttons->addWidget(_install);
    buttons->addWidget(_recheck);
    buttons->addStretch();
    missing->addWidget(_buttons);
    _errorLabel = new QLabel(_missing);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(install_colors::kOrange.name()));
    missing->addWidget(_errorLabel);
    _notBlocking = smallDim(QStringLiteral("Vous pouvez continuer\u00A0: cette étape n'est pas bloquante."), _missing);
    missing->addWidget(_notBlocking);
    column->addWidget(_missing);

    // Both tasks run detached; each holds a QPointer to the page, so a page destroyed mid-await
    // drops the result.
    connect(_install, &QPushButton::clicked, this, [this] { startDetached(_installTmux()); });
    connect(_recheck, &QPushButton::clicked, this, [this] { startDetached(_check()); });
    // Renders the initial state first (_checking starts true), so the page opens on "Vérification
    // en cours…" before the first check is even awaited.
    _refresh();
    startDetached(_check());
}

QCoro::Task<> TmuxCheckPage::_check()
{
    QPointer<TmuxCheckPage> self(this);
    _checking = true;
    _refresh();
    const bool available = co_await TmuxCheck::isAvailable();
    // Homebrew is only probed when tmux is missing; with tmux present, hasBrew is false and no
    // second await happens.
    const bool hasBrew = available ? false : co_await TmuxCheck::hasHomebrew();
    // The page may have been destroyed during either await; its members must not be touched then.
    if (!self)
        co_return;
    // Both results are written together after the awaits, so _refresh never sees the new
    // availability next to the old Homebrew result.
    _available = available;
    _hasBrew = hasBrew;
    _checking = false;
    _refresh();
}

QCoro::Task<> TmuxCheckPage::_installTmux()
{
    QPointer<TmuxCheckPage> self(this);
    _installing = true;
    // An earlier failure message is cleared so it does not show beside the new progress line.
    _error.reset();
    _refresh();
    const bool installed = co_await TmuxCheck::installViaHomebrew();
    if (!self)
        co_return;
    _installing = false;
    // A successful install counts as tmux being available, without running a new check.
    _available = installed;
    if (installed)
        _error.reset();
    else
        _error = QStringLiteral("L'installation a échoué. Lancez «\u00A0brew install tmux\u00A0» dans un terminal, puis revenez "
                                "sur cette étape.");
    _refresh();
}

void TmuxCheckPage::_refresh()
{
    _icon->setIcon(_available ? LineIcon::CheckCircle : LineIcon::Server, _available ? install_colors::kGreen : theme::kSeed);
    // Checking wins over everything else, so "Vérification en cours…" shows even while an earlier
    // result is still stored.
    if (_checking)
        _status->set(LineIcon::Hourglass, QStringLiteral("Vérification en cours…"), theme::kDimText);
    else if (_available)
        _status->set(LineIcon::Check, platformText(QStringLiteral("tmux est installé sur ce Mac.")), install_colors::kGreen);
    else
        _status->set(LineIcon::Warning, platformText(QStringLiteral("tmux n'est pas installé sur ce Mac.")),
                     install_colors::kOrange);
    _missing->setVisible(!_checking && !_available);
    // Which command shows: Homebrew found gives the Homebrew command; no Homebrew but a system
    // command gives the system one; neither also falls back to the Homebrew command.
    _command->setCommand(_hasBrew || !_systemCommand ? TmuxCheck::homebrewInstallCommand() : *_systemCommand);
    _installLine->setVisible(_installing);
    // During an install the progress line replaces the whole button row. Outside an install,
    // "Revérifier" is always shown and "Installer tmux" only with Homebrew.
    _buttons->setVisible(!_installing);
    _install->setVisible(_hasBrew);
    _errorLabel->setText(_error.value_or(QString()));
    // Visibility follows has_value, not emptiness, so an error holding an empty string would still
    // show the label.
    _errorLabel->setVisible(_error.has_value());
}

ProjectsRootPage::ProjectsRootPage(std::optional<QString> root, std::function<void()> onPick, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("projectsRootPage"));
    QVBoxLayout *column = centredColumn(this);
    column->addWidget(new IconView(LineIcon::FolderOpen, theme::kSeed, kPageIcon, this), 0, Qt::AlignHCenter);
    column->addSpacing(2);
    column->addWidget(titleLabel(QStringLiteral("Votre dossier de projets"), this));
    column->addWidget(bodyText(QStringLiteral("Kestrune liste les sous-dossiers de ce dossier comme autant de projets. "
                                              "Vous pourrez le changer plus tard dans les réglages."), this));
    column->addSpacing(6);
    _pick = new QPushButton(lineIcon(LineIcon::Folder, theme::kSeed.lighter(125), 16), QString(), this);
    theme::makeOutlinedButton(_pick);
    column->addWidget(_pick, 0, Qt::AlignHCenter);
    _path = new ElidedLabel(QString(), this, Qt::ElideMiddle);
    _path->setAlignment(Qt::AlignCenter);
    QFont pathFont = _path->font();
    pathFont.setPixelSize(12);
    _path->setFont(pathFont);
    _path->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    column->addWidget(_path);
    // The callback is moved into the lambda; the click itself picks nothing, and the chosen path
    // only appears once the caller calls setRoot.
    connect(_pick, &QPushButton::clicked, this, [onPick = std::move(onPick)] { onPick(); });
    setRoot(root);
}

// With a root the button reads "Changer" and the middle-elided path shows below it; without one,
// the button asks to choose and the path line is hidden.
void ProjectsRootPage::setRoot(const std::optional<QString> &root)
{
    _pick->setText(root ? QStringLiteral("Changer") : QStringLiteral("Choisir un dossier…"));
    _path->setFullText(root.value_or(QString()));
    _path->setVisible(root.has_value());
}
