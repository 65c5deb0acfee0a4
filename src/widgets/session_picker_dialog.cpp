/*
 * Builds the modal list of one folder's tmux sessions, and the confirmation asked before one of
 * them is closed. The constructor lays out a title, an intro, a scroll area and a Cancel button,
 * then _rebuildList fills the scroll area with one SessionTile per entry of _sessions plus a
 * FreshSessionTile at the end. Clicking a tile goes through _choose, which emits picked and then
 * accepts. Clicking a delete button starts _kill, which asks KillSessionDialog, calls the kill
 * action, reloads and rebuilds the list, and holds _busy meanwhile so no other choice or kill
 * starts. showSessionPicker wraps all of this in one awaitable call that yields the choice or
 * nothing.
 */
#include "widgets/session_picker_dialog.h"

#include "style/theme.h"
#include "util/detached_task.h"
#include "util/visible_label.h"
#include "widgets/awaitable_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The title, intro and scroll area all use this width so they line up in one column; _rebuildList
// caps the scroll area's height at kListMaxHeight.
constexpr int kContentWidth = 460;
constexpr int kListMaxHeight = 420;
const QColor kBackground{0x1C, 0x1C, 0x1C};
const QColor kDanger{0x9B, 0x1C, 0x1C};

// Plain text, so a project name is never read as markup; word wrap lets a long title take several
// lines within the fixed width.
QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *dimText(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    return label;
}

// Sets kBackground as the window colour and the theme's text colour, and fills the background with
// them, for both this dialog and KillSessionDialog.
void darken(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_StyledBackground);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, theme::kText);
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
}

} // namespace

// An empty clock falls back to the current date and time. The clock is read once per rebuild to
// write each tile's "il y a" text.
SessionPickerDialog::SessionPickerDialog(QString projectName, QList<FolderSession> sessions, KillAction onKill,
                                         ReloadAction onReload, QWidget *parent, Clock clock, OpenHere openHere)
    : QDialog(parent), _sessions(std::move(sessions)), _onKill(std::move(onKill)), _onReload(std::move(onReload)),
      _openHere(std::move(openHere)), _clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime))
{
    setObjectName(QStringLiteral("sessionPickerDialog"));
    const QString title = QStringLiteral("Sessions de «\u00A0") + visibleLabel(projectName) + QStringLiteral("\u00A0»");
    setWindowTitle(title);
    // The dialog frees itself once closed, so showSessionPicker and _kill only hold it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    darken(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(12);
    // The dialog follows the layout's size hint, so it grows or shrinks whenever _rebuildList
    // changes the scroll area's height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *titleLabel = dialogTitle(title, this);
    titleLabel->setFixedWidth(kContentWidth);
    layout->addWidget(titleLabel);

    _intro = dimText(QString(), 12, this);
    _intro->setObjectName(QStringLiteral("pickerIntro"));
    _intro->setFixedWidth(kContentWidth);
    layout->addWidget(_intro);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFixedWidth(kContentWidth);
    // Paints the scroll area and the widgets nested two levels inside it (its viewport, then the
    // list host) in the dialog's colour instead of the default one.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                               .arg(kBackground.name()));
    // Created without a parent because setWidget reparents it into the scroll area's viewport.
    _listHost = new QWidget;
    _list = new QVBoxLayout(_listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    _scroll->setWidget(_listHost);
    layout->addWidget(_scroll);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    // Cancel never becomes the default button on its own, so Return pressed on a focused tile is
    // not taken as a cancel.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    _rebuildList();
}

// The wording depends only on the count: zero, exactly one, or any larger number.
QString SessionPickerDialog::introFor(qsizetype sessionCount)
{
    if (sessionCount == 0)
        return QStringLiteral("Aucune session tmux en cours pour ce dossier. Démarrez-en une neuve.");
    if (sessionCount == 1)
        return QStringLiteral("Une session tmux existe pour ce dossier. Reprenez-la — son travail continue exactement où il "
                              "en était — ou démarrez-en une neuve.");
    return QStringLiteral("Plusieurs sessions tmux existent pour ce dossier. Reprenez celle de votre choix — son travail "
                          "continue exactement où il en était.");
}

QString SessionPickerDialog::introText() const
{
    return _intro->text();
}

// Calls _openHere every time it is asked, so a tab closed since the last rebuild is already
// accounted for. Without an OpenHere, no session counts as open here.
SessionPlace SessionPickerDialog::_placeOf(const FolderSession &session) const
{
    return sessionPlace(session.attached, _openHere && _openHere(session.name));
}

// Only direct children are returned, because tiles are created with _listHost as their parent.
QList<SessionTile *> SessionPickerDialog::tiles() const
{
    return _listHost->findChildren<SessionTile *>(Qt::FindDirectChildrenOnly);
}

void SessionPickerDialog::_rebuildList()
{
    _intro->setText(introFor(_sessions.size()));
    // Each removed widget is hidden at once but deleted later, because the tile whose signal
    // started the rebuild may still be running its handler.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // One clock reading is shared by all tiles, so their "il y a" texts agree with each other.
    const QDateTime now = _clock();
    for (const FolderSession &session : std::as_const(_sessions)) {
        const SessionPlace place = _placeOf(session);
        auto *tile = new SessionTile(session, now, place == SessionPlace::Here || place == SessionPlace::HereAndOtherDevice,
                                     _listHost);
        // The name is captured by value because a reload may replace _sessions while the tile
        // still exists.
        connect(tile, &SessionTile::clicked, this, [this, name = session.name] { _choose({name, false}); });
        // startDetached runs the kill coroutine without awaiting it. The captured copy of the
        // session stays valid even after _sessions is replaced.
        connect(tile, &SessionTile::killRequested, this, [this, session] { startDetached(_kill(session)); });
        _list->addWidget(tile);
    }
    _fresh = new FreshSessionTile(_listHost);
    connect(_fresh, &FreshSessionTile::clicked, this, [this] { _choose({std::nullopt, true}); });
    _list->addWidget(_fresh);
    // The stretch keeps the cards at their natural height, at the top, when the list is shorter
    // than the area.
    _list->addStretch();
    // The new tiles start enabled, so the current busy state is applied to them again.
    _setBusy(_busy);

    // Sized to its rows up to a limit, then it scrolls.
    _listHost->adjustSize();
    // Example: with a size hint of 600 the area gets 420 and scrolls; with a hint of 200 it gets
    // 200 and shows no scroll bar.
    _scroll->setFixedHeight(qMin(_list->sizeHint().height(), kListMaxHeight));
}

void SessionPickerDialog::_setBusy(bool busy)
{
    // _fresh is null only until the first rebuild has created it.
    _busy = busy;
    for (SessionTile *tile : tiles())
        tile->setEnabled(!busy);
    if (_fresh)
        _fresh->setEnabled(!busy);
}

void SessionPickerDialog::_choose(SessionPickResult result)
{
    // While a kill is running, choices are ignored and the dialog stays open.
    if (_busy)
        return;
    emit picked(result);
    accept();
}

// _busy is checked on entry, and again after the question, because another kill may have started
// while the question was shown. self is checked after every await, because the dialog may have
// been closed and deleted meanwhile.
QCoro::Task<> SessionPickerDialog::_kill(FolderSession session)
{
    if (_busy)
        co_return;
    QPointer<SessionPickerDialog> self(this);
    // The confirmation is a child of the picker and deletes itself when closed, which is why it is
    // held through a QPointer.
    QPointer<QDialog> confirm = new KillSessionDialog(session.name, _placeOf(session), this);
    const int answer = co_await showDialog(confirm);
    if (!self || answer != QDialog::Accepted || _busy)
        co_return;

    _setBusy(true);
    // The action is copied into the coroutine frame before awaiting, so it survives even if the
    // dialog is deleted during the call.
    KillAction kill = _onKill;
    try {
        co_await kill(session.name);
    } catch (...) {
        // The reload below shows whether the session is still there.
    }
    if (!self)
        co_return;
    ReloadAction reload = _onReload;
    std::optional<QList<FolderSession>> fresh;
    try {
        // A failed reload leaves fresh empty, and the list shown before is kept.
        fresh = co_await reload();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (fresh)
        _sessions = std::move(*fresh);
    // _busy is cleared here so that the _setBusy call made inside _rebuildList enables the new
    // tiles.
    _busy = false;
    _rebuildList();
}

namespace {
// Words the question for the place. Detached leaves the switch and gets the general sentence about
// losing the work.
QString killQuestion(const QString &name, SessionPlace place)
{
    const QString session = QStringLiteral("La session «\u00A0") + name;
    switch (place) {
    case SessionPlace::Here:
        return session + QStringLiteral("\u00A0» est ouverte dans un onglet de cette fenêtre. La fermer ferme aussi "
                                        "l'onglet et interrompt son travail en cours, définitivement.");
    case SessionPlace::HereAndOtherDevice:
        return session + QStringLiteral("\u00A0» est ouverte dans un onglet de cette fenêtre et sur un autre appareil. "
                                        "La fermer ferme aussi l'onglet et interrompt son travail en cours, définitivement.");
    case SessionPlace::OtherDevice:
        return session + QStringLiteral("\u00A0» est attachée à un appareil. La fermer interrompt son travail en cours, "
                                        "définitivement.");
    case SessionPlace::Detached:
        break;
    }
    return session + QStringLiteral("\u00A0» et tout son travail en cours seront définitivement perdus.");
}
} // namespace

KillSessionDialog::KillSessionDialog(const QString &name, SessionPlace place, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("killSessionDialog"));
    // The narrow no-break space keeps the question mark on the same line as the last word.
    const QString title = QStringLiteral("Fermer cette session\u202F?");
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    darken(this);
    setFixedWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(14);
    layout->addWidget(dialogTitle(title, this));
    const QString text = killQuestion(name, place);
    _text = dimText(text, 13, this);
    _text->setObjectName(QStringLiteral("killSessionText"));
    layout->addWidget(_text);

    auto *box = new QDialogButtonBox(this);
    QPushButton *cancel = box->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("killCancel"));
    QPushButton *kill = box->addButton(QStringLiteral("Fermer la session"), QDialogButtonBox::AcceptRole);
    kill->setObjectName(QStringLiteral("killConfirm"));
    kill->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                       "padding: 6px 14px; } QPushButton:hover { background: %2; }")
                            .arg(kDanger.name(), kDanger.lighter(125).name()));
    // A destructive answer is never the default one.
    cancel->setDefault(true);
    // Focusing the destructive button does not make it the default, so Return keeps meaning
    // Cancel.
    kill->setAutoDefault(false);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

QString KillSessionDialog::text() const
{
    return _text->text();
}

// Creates the picker with the default clock, records what picked reports, and awaits the dialog's
// close.
QCoro::Task<std::optional<SessionPickResult>> showSessionPicker(QWidget *parent, SessionPickerDialog::KillAction onKill,
                                                                SessionPickerDialog::ReloadAction onReload,
                                                                QString projectName, QList<FolderSession> sessions,
                                                                SessionPickerDialog::OpenHere openHere)
{
    QPointer<SessionPickerDialog> dialog = new SessionPickerDialog(
        std::move(projectName), std::move(sessions), std::move(onKill), std::move(onReload), parent, {}, std::move(openHere));
    // Read when the choice is made: the dialog deletes itself once closed.
    std::optional<SessionPickResult> choice;
    // The dialog is the context object, so this connection ends with it; choice lives in this
    // coroutine's frame, which outlives the dialog.
    QObject::connect(dialog, &SessionPickerDialog::picked, dialog, [&choice](SessionPickResult result) { choice = result; });
    const int code = co_await showDialog(QPointer<QDialog>(dialog.data()));
    // Only an accepted close yields the choice. A reject, Escape or the window being closed yields
    // nullopt.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return choice;
}
