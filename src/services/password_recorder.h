#pragma once
// Records what the user types after ssh's password prompt, so that a password that let the login
// through can be remembered. Only the text typed between a password prompt and Enter is kept;
// a key's passphrase prompt does not match and is never recorded.

#include <QString>

class PasswordRecorder {
public:
    // Called with the last output line after each chunk: a password prompt starts a new recording.
    void outputLine(const QString &lastLine);
    // Called with every piece of input text (typed or pasted) before it goes to ssh.
    void input(const QString &text);

    bool isCapturing() const { return _capturing; }
    // The last non-empty password recorded.
    QString captured() const { return _captured; }

private:
    bool _capturing = false;
    QString _typed;
    QString _captured;
};
