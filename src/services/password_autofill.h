#pragma once
// Answers ssh's password prompt with a stored password, once. Watches one terminal's output and
// types the password followed by Enter when the last output line ends with "password:".

#include <QRegularExpression>
#include <QString>
#include <functional>

class PasswordAutofill {
public:
    // The password prompt at the end of a line, shared with the login dialog's own prompt watcher.
    static const QRegularExpression &prompt();

    using TypeAction = std::function<void(const QString &text)>;
    PasswordAutofill(QString password, TypeAction type);

    // Called with every decoded output chunk, in order; true exactly on the call that typed.
    bool feed(const QString &text);

    // The owner switches the answering off where a prompt may come from something other than
    // its own ssh (a program on the server printing "Password:" must not receive the password).
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isDone() const { return _done; }

    static constexpr qsizetype kBufferLimit = 512;

private:
    QString _password;
    TypeAction _type;
    QString _buffer;
    bool _done = false;
    bool _enabled = true;
};
