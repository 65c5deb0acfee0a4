#pragma once
// The compose bar under the key bar: a message field of one to six lines (for a long prompt or
// dictation) sent line by line as if typed, and an attach button that uploads a picked file
// into the active project and adds its path to the message.

#include "services/upload_progress.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ProgressRing;
class QToolButton;

// The message field: Return sends, Shift+Return starts a new line; its height follows its lines.
class ComposeField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 6;
    explicit ComposeField(QWidget *parent = nullptr);
    // The height that shows `lines` lines of text.
    int heightForLines(int lines) const;
    int visualLineCount() const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitHeight();
};

class ComposeBar : public QWidget {
    Q_OBJECT
public:
    // Uploads the file at a path under a name into the active project; the path to insert, or
    // none when there is nowhere to upload. Fails with a UserFacingError.
    using AttachAction = std::function<QCoro::Task<std::optional<QString>>(QString path, QString name, UploadProgress progress)>;

    explicit ComposeBar(QWidget *parent = nullptr);

    std::function<void(const QByteArray &bytes)> onSend;
    AttachAction onAttach;
    // Shows a short message at the bottom of the window.
    std::function<void(const QString &message)> onNotify;

    ComposeField *field() const { return _field; }
    QToolButton *sendButton() const { return _sendButton; }
    QToolButton *attachButton() const { return _attachButton; }
    ProgressRing *progressRing() const { return _progress; }
    bool uploading() const { return _uploading; }

private:
    void _syncHasText();
    void _send();
    QCoro::Task<> _attach();
    void _insertPath(const QString &path);
    void _notify(const QString &message);
    void _setUploading(bool uploading);
    void _styleSendButton();

    ComposeField *_field;
    QToolButton *_attachButton;
    ProgressRing *_progress;
    QToolButton *_sendButton;
    bool _hasText = false;
    bool _uploading = false;
};
