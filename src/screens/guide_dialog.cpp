/*
 * Builds the usage guide. entries() gives nine sections, each an icon, a title and a French text:
 * shortcut keys are filled in from the shortcut table, and each title and text passes through
 * platformText. The constructor turns each entry into a row with the icon on the left and the
 * title over the text, stacks the rows in a transparent scroll area under a header, and ends with
 * a stretch. preferredHeight always asks for the maximum height. showGuideDialog opens the dialog
 * and completes when it closes.
 */
#include "screens/guide_dialog.h"

#include "platform/platform_text.h"
#include "style/theme.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/shortcuts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Dictation exists on macOS only: elsewhere the compose bar is a place to write, not to speak.
LineIcon composeIcon()
{
#ifdef Q_OS_MACOS
    return LineIcon::Microphone;
#else
    return LineIcon::Message;
#endif
}

QWidget *section(const GuideEntry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("guideSection"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // Aligned to the top so the icon stays level with the title when the text wraps onto several
    // lines.
    layout->addWidget(new IconView(entry.icon, theme::kSeed, 20, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(entry.title, row);
    title->setObjectName(QStringLiteral("guideTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // A fixed line height (13 px × 1.45): a proportional one grows on lines whose symbols come
    // from a fallback font.
    auto *text = new QLabel(QStringLiteral("<div style=\"line-height: 19px\">%1</div>").arg(entry.text.toHtmlEscaped()), row);
    text->setObjectName(QStringLiteral("guideText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // Keeps the unescaped text, because the label's text() returns the HTML wrapper.
    text->setProperty("plainText", entry.text);
    QFont textFont = text->font();
    textFont.setPixelSize(13);
    text->setFont(textFont);
    text->setStyleSheet(QStringLiteral("color: #C8C8CC;"));
    texts->addWidget(title);
    texts->addWidget(text);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

QList<GuideEntry> GuideDialog::entries()
{
    // The keys as the menus show them, from the one table of shortcuts.
    const auto keys = [](Command command) { return shortcutText(command); };
    const QList<GuideEntry> mac{
        {LineIcon::Folder, QStringLiteral("Projets & sessions"),
         QStringLiteral("Un projet = un onglet = une session tmux. La session est persistante\u00A0: fermer l'onglet ne "
                        "l'arrête pas, le travail continue et on peut le reprendre — y compris depuis l'iPhone. "
                        "Cliquez un projet dans la barre latérale pour l'ouvrir.")},
        {LineIcon::SidePanelWindow, QStringLiteral("Barre latérale"),
         QStringLiteral("Une section repliable par connexion. En haut\u00A0: ＋ ajoute un dossier de projets local, "
                        "l'icône serveur ouvre une connexion distante. Clic droit sur un projet\u00A0: favori, cacher, "
                        "voir les sessions, ouvrir une autre session. Sous le nom\u00A0: la branche Git et une pastille "
                        "ambre si le dépôt a des modifications.")},
        {LineIcon::Server, QStringLiteral("Connexions distantes"),
         QStringLiteral("Ajoutez un serveur via l'assistant, ou collez une commande «\u00A0ssh -p … user@hôte\u00A0» dans le "
                        "champ de connexion rapide. La connexion passe par le ssh du système (clés, agent, "
                        "~/.ssh/config). Un mot de passe tapé à la connexion est mémorisé dans le trousseau macOS "
                        "(case décochable) puis saisi automatiquement les fois suivantes. «\u00A0Installer ma clé SSH\u00A0» "
                        "sur un serveur connecté permet de se passer complètement de mot de passe.")},
        {LineIcon::Tab, QStringLiteral("Onglets"),
         QStringLiteral("Les onglets de toutes les connexions coexistent, colorés selon leur connexion. Largeur "
                        "fixe\u202F; les flèches ‹ › font défiler la barre. %1 ferme, %2 rouvre le dernier fermé, "
                        "%3…%4 va à un onglet, %5 / %6 passent au précédent / suivant.")
             .arg(keys(Command::CloseTab), keys(Command::ReopenTab), keys(Command::Tab1), keys(Command::LastTab),
                  keys(Command::PreviousTab), keys(Command::NextTab))},
        {LineIcon::DownloadTray, QStringLiteral("Glisser-déposer"),
         QStringLiteral("Déposez un dossier du Finder sur le terminal pour ouvrir une session dessus. Déposez des "
                        "fichiers pour les copier dans le sous-dossier Upload/ du projet actif — leurs chemins sont "
                        "insérés au curseur.")},
        {LineIcon::Bolt, QStringLiteral("Commandes rapides"),
         QStringLiteral("La barre de droite (%1) liste des commandes lançables d'un clic. Ajoutez, modifiez ou "
                        "supprimez les vôtres depuis cette barre.")
             .arg(keys(Command::ToggleRightSidebar))},
        {composeIcon(), QStringLiteral("Barre de message"),
         QStringLiteral("Sous le terminal (à activer dans les Réglages)\u00A0: dictée vocale et envoi de texte sur "
                        "plusieurs lignes — pratique pour rédiger un prompt long avant de l'envoyer.")},
        {LineIcon::Bell, QStringLiteral("Notifications «\u00A0agent terminé\u00A0»"),
         QStringLiteral("Quand un agent termine dans un onglet en arrière-plan, une notification macOS arrive et une "
                        "pastille orange clignote sur l'onglet et le projet. Revenir sur l'onglet l'efface.")},
        {LineIcon::Keyboard, QStringLiteral("Raccourcis"),
         QStringLiteral("%1 / %2 / %3 dans le terminal · %4 / %5 / %6 pour la taille du texte · %7 pour les "
                        "Réglages · molette ou trackpad pour faire défiler l'historique tmux.")
             .arg(keys(Command::Copy), keys(Command::Paste), keys(Command::SelectAll), keys(Command::GrowFont),
                  keys(Command::ShrinkFont), keys(Command::ResetFont), keys(Command::Preferences))},
    };
    QList<GuideEntry> shown;
    for (const GuideEntry &entry : mac)
        shown.append({entry.icon, platformText(entry.title), platformText(entry.text)});
    return shown;
}

GuideDialog::GuideDialog(QWidget *host)
    : OverlayDialog(host, Dismissal::OutsideClickOrEscape, QSize(kMaxWidth, kMaxHeight))
{
    setObjectName(QStringLiteral("guideDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(overlayHeader(this, QStringLiteral("Guide d'utilisation")));
    layout->addWidget(overlayDivider(this));

    // Created without a parent; setWidget then gives it to the scroll area.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("guideBody"));
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(22, 18, 22, 8);
    sections->setSpacing(18);
    for (const GuideEntry &entry : entries())
        sections->addWidget(section(entry, body));
    // Keeps the sections packed at the top when the viewport is taller than they are.
    sections->addStretch();
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so the labels wrap to it and no horizontal bar is
    // needed.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(body);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, #guideBody { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    // The stretch factor gives the scroll area all the height left under the header and the
    // divider.
    layout->addWidget(_scroll, 1);
}

// The nine sections are taller than 620 pixels at any width: the guide takes all it may.
int GuideDialog::preferredHeight(int width) const
{
    // The width is ignored, since the height asked for does not depend on it.
    Q_UNUSED(width);
    return kMaxHeight;
}

QCoro::Task<> showGuideDialog(QWidget *host)
{
    // A QPointer, so that deletion of the dialog while it is shown leaves a null pointer and not a
    // dangling one.
    QPointer<QDialog> dialog = new GuideDialog(host);
    co_await showDialog(dialog);
}
