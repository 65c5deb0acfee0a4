/*
 * Builds the tab dialogs on a shared frame. frameDialog sets the name, title line, fixed width,
 * margins and delete-on-close. buttons() adds a cancel and a confirm button wired to reject and
 * accept. RenameTabDialog answers with its field's text. CloseRunningTabDialog names the running
 * program and makes cancelling the default.
 */
#include "widgets/tab_dialogs.h"

#include "platform/platform_text.h"
#include "util/visible_label.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDialogWidth = 440;

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// "Annuler" and an emphasised confirming button, in the platform's order. A destructive answer is
// never the default: Return then cancels.
QDialogButtonBox *buttons(QDialog *dialog, const QString &confirm, bool destructive = false)
{
    auto *box = new QDialogButtonBox(dialog);
    QPushButton *cancel = box->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    QPushButton *ok = box->addButton(confirm, QDialogButtonBox::AcceptRole);
    // destructive swaps the default: true makes Annuler the default and autoDefault button, false
    // makes the confirming one.
    cancel->setAutoDefault(destructive);
    cancel->setDefault(destructive);
    ok->setAutoDefault(!destructive);
    ok->setDefault(!destructive);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// The frame both dialogs share: a fixed width, their margins and a title line at the top.
QVBoxLayout *frameDialog(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // Each dialog is deleted once it closes, so text() has to be read as soon as it finishes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(kDialogWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(14);
    layout->addWidget(titleLabel(title, dialog));
    return layout;
}
} // namespace

TakeoverDialog::TakeoverDialog(QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = frameDialog(this, QStringLiteral("takeoverDialog"), QStringLiteral("Session ouverte ailleurs"));
    auto *text = new QLabel(platformText(QStringLiteral(
        "Cette session est déjà ouverte sur un autre appareil (votre iPhone\u202F?). La récupérer ici détachera "
        "l'autre appareil — le travail en cours continue, seule la vue change d'écran.")), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Not marked destructive, so Return accepts the takeover.
    layout->addWidget(buttons(this, QStringLiteral("Récupérer")));
}

RenameTabDialog::RenameTabDialog(const QString &currentLabel, QWidget *parent)
    : QDialog(parent), _field(new QLineEdit(currentLabel, this))
{
    QVBoxLayout *layout = frameDialog(this, QStringLiteral("renameTabDialog"), QStringLiteral("Renommer l'onglet"));
    _field->setPlaceholderText(QStringLiteral("Nom de l'onglet"));
    // Preselected so that typing replaces the old name at once.
    _field->selectAll();
    layout->addWidget(_field);
    layout->addWidget(buttons(this, QStringLiteral("Renommer")));
    // Return in the field closes with its text, like the emphasised button.
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    _field->setFocus();
}

QString RenameTabDialog::text() const
{
    return _field->text();
}

CloseRunningTabDialog::CloseRunningTabDialog(const QString &program, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = frameDialog(this, QStringLiteral("closeRunningTabDialog"), QStringLiteral("Fermer l'onglet\u202F?"));
    // With no program name the sentence starts with a generic subject; otherwise the name is
    // quoted, with non-breaking spaces inside the quotes.
    const QString name = program.isEmpty() ? QStringLiteral("Un programme") : QStringLiteral("«\u00A0%1\u00A0»").arg(visibleLabel(program));
    _text = new QLabel(this);
    // Plain text keeps a program's name from being read as markup.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setText(name + QStringLiteral(" tourne encore dans cet onglet. Sans tmux, rien ne survit à sa fermeture\u00A0: "
                                         "le shell et ce programme s'arrêteront."));
    layout->addWidget(_text);
    // Marked destructive, so Return cancels rather than closing the tab.
    layout->addWidget(buttons(this, QStringLiteral("Fermer l'onglet"), true));
}

QString CloseRunningTabDialog::text() const
{
    // Returns the whole sentence shown, not the program's name.
    return _text->text();
}
