/*
 * Implements a growing plain-text field and the bar around it. The field sizes itself to its
 * wrapped lines up to kMaxLines and turns Return into a submitted signal, while the bar owns the
 * send and attach buttons and a progress ring. Sending turns the text into bytes with each line
 * ended by a carriage return and passes them to onSend. Attaching picks a file, hands it to
 * onAttach with a progress callback and inserts the returned path into the field; the ring takes
 * the attach button's place while _uploading is set. Failures and a missing project are reported
 * through onNotify.
 */
#include "widgets/compose_bar.h"

#include "platform/platform_text.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "util/user_facing_error.h"
#include "widgets/folder_picker.h"
#include "widgets/progress_ring.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QToolButton>

namespace {
const QColor kBackground{0x12, 0x12, 0x12};
const QColor kFieldFill{0x24, 0x24, 0x28};
const QColor kSendDisabled{0x3A, 0x3A, 0x3E};
constexpr int kButtonSize = 48;
constexpr int kSendSize = 40;
} // namespace

// ---- the field ------------------------------------------------------------------------------

ComposeField::ComposeField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composeField"));
    setPlaceholderText(platformText(QStringLiteral("Message ou dictée (Fn Fn)…")));
    setFrameShape(QFrame::NoFrame);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setStyleSheet(QStringLiteral("#composeField { background: %1; color: white; border-radius: 10px;"
                                 " padding: 4px 8px; font-size: 15px; }")
                      .arg(kFieldFill.name()));
    // Refitting at each document size change keeps the height in step with typing and rewrapping.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposeField::_fitHeight);
    _fitHeight();
}

int ComposeField::visualLineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.lineCount());
    return lines;
}

int ComposeField::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    // Example: 3 lines at a line spacing of 18, a document margin of 4 and no contents margins
    // give 54 + 8 = 62 pixels.
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + margins.top()
           + margins.bottom();
}

void ComposeField::_fitHeight()
{
    // At least one line and at most kMaxLines lines are shown; past that the height stays fixed
    // and the text scrolls.
    const int lines = std::clamp(visualLineCount(), 1, kMaxLines);
    setFixedHeight(heightForLines(lines));
    // The scroll bar appears only when the text has more lines than the field shows.
    setVerticalScrollBarPolicy(visualLineCount() > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ComposeField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the text, so the line count and the height are fitted again.
    _fitHeight();
}

void ComposeField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift is checked, so Return sends even while other modifiers are held.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    if (enter) {
        // Inserted directly, so Shift+Return never reaches the base handler.
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- the bar --------------------------------------------------------------------------------

ComposeBar::ComposeBar(QWidget *parent)
    : QWidget(parent), _field(new ComposeField(this)), _attachButton(new QToolButton(this)),
      _progress(new ProgressRing(kButtonSize, this)), _sendButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("composeBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#composeBar { background: %1; }").arg(kBackground.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 6, 10, 8);
    layout->setSpacing(0);

    _attachButton->setObjectName(QStringLiteral("attachButton"));
    _attachButton->setText(QStringLiteral("📎"));
    _attachButton->setToolTip(QStringLiteral("Joindre un fichier"));
    _attachButton->setAutoRaise(true);
    _attachButton->setFocusPolicy(Qt::NoFocus);
    _attachButton->setFixedSize(kButtonSize, kButtonSize);
    _attachButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 20px; }")
                                     .arg(theme::rgba(theme::kDimText)));
    connect(_attachButton, &QToolButton::clicked, this, [this] { startDetached(_attach()); });
    // The ring is shown in the attach button's place only during an upload.
    _progress->hide();
    layout->addWidget(_attachButton, 0, Qt::AlignBottom);
    layout->addWidget(_progress, 0, Qt::AlignBottom);

    // Bottom alignment keeps the buttons level with the last line as the field grows.
    layout->addWidget(_field, 1, Qt::AlignBottom);
    layout->addSpacing(6);

    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setText(QStringLiteral("↑"));
    _sendButton->setFixedSize(kSendSize, kSendSize);
    _sendButton->setFocusPolicy(Qt::NoFocus);
    connect(_sendButton, &QToolButton::clicked, this, &ComposeBar::_send);
    layout->addWidget(_sendButton, 0, Qt::AlignBottom);

    connect(_field, &QPlainTextEdit::textChanged, this, &ComposeBar::_syncHasText);
    connect(_field, &ComposeField::submitted, this, &ComposeBar::_send);
    // Send starts disabled and greyed until the field holds text other than whitespace.
    _sendButton->setEnabled(false);
    _styleSendButton();
}

void ComposeBar::_styleSendButton()
{
    // Fill and arrow colours follow _hasText; a radius of half the button size makes it round.
    const QColor fill = _hasText ? theme::kSeed : kSendDisabled;
    const QString arrow = theme::rgba(_hasText ? theme::kText : theme::kDimText);
    _sendButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none;"
                                              " border-radius: %3px; font-size: 20px; font-weight: bold; }")
                                   .arg(fill.name(), arrow)
                                   .arg(kSendSize / 2));
}

void ComposeBar::_syncHasText()
{
    const bool hasText = !_field->toPlainText().trimmed().isEmpty();
    // Skipping when nothing changed avoids resetting the stylesheet at every keystroke.
    if (hasText == _hasText)
        return;
    _hasText = hasText;
    _sendButton->setEnabled(hasText);
    _styleSendButton();
}

void ComposeBar::_send()
{
    QString text = _field->toPlainText();
    // Whitespace-only text is not sent and stays in the field.
    if (text.trimmed().isEmpty())
        return;
    // Each line reaches the program as if typed and ended with Return; no bracketed paste.
    text.replace(u'\n', u'\r');
    // Example: "ls\ncd x" becomes "ls\rcd x\r".
    text += u'\r';
    if (onSend)
        onSend(text.toUtf8());
    // The field is cleared even when no onSend is set.
    _field->clear();
    _field->setFocus();
}

QCoro::Task<> ComposeBar::_attach()
{
    // A second attach while an upload runs does nothing.
    if (_uploading)
        co_return;
    // self is checked after each await, since the bar may be destroyed while the file picker or
    // the upload runs.
    QPointer<ComposeBar> self(this);
    try {
        const std::optional<QString> path = co_await pickFile(this, QStringLiteral("Joindre un fichier"));
        if (!self || !path)
            co_return;
        _setUploading(true);
        std::optional<QString> inserted;
        if (onAttach) {
            // The callback captures the QPointer, not this, so progress arriving after the bar is
            // gone is dropped.
            UploadProgress progress = [self](int percent) {
                if (self)
                    self->_progress->setPercent(percent);
            };
            // The path and the file name without its folders are both passed.
            inserted = co_await onAttach(*path, QFileInfo(*path).fileName(), std::move(progress));
        }
        if (!self)
            co_return;
        // A missing onAttach also leaves inserted empty and is reported like a missing project.
        if (inserted)
            _insertPath(*inserted);
        else
            _notify(QStringLiteral("Aucun projet actif."));
    } catch (const UserFacingError &error) {
        // Reached through self because this may already be gone; both kinds of error share the
        // same message prefix.
        if (self)
            self->_notify(QStringLiteral("Échec de la pièce jointe\u00A0: ") + error.message());
    } catch (const std::exception &error) {
        if (self)
            self->_notify(QStringLiteral("Échec de la pièce jointe\u00A0: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a success or a caught error; the early returns above happen either before the
    // upload state is set or once the bar is gone.
    if (self)
        self->_setUploading(false);
}

void ComposeBar::_setUploading(bool uploading)
{
    _uploading = uploading;
    // The ring is reset to -1 at each start and end of an upload, before it is shown or hidden.
    _progress->setPercent(-1);
    _progress->setVisible(uploading);
    _attachButton->setVisible(!uploading);
}

void ComposeBar::_insertPath(const QString &path)
{
    const QString current = _field->toPlainText();
    // Spaces around the path keep it apart from the text: "see" becomes "see /p/a.txt ", and an
    // empty field becomes "/p/a.txt ".
    _field->setPlainText(current.isEmpty() ? path + u' ' : current + u' ' + path + u' ');
    // Moves the cursor to the end so that typing continues after the inserted path.
    _field->moveCursor(QTextCursor::End);
    _field->setFocus();
}

void ComposeBar::_notify(const QString &message)
{
    // Messages are dropped while the bar is hidden or when no onNotify is set.
    if (isVisible() && onNotify)
        onNotify(message);
}
