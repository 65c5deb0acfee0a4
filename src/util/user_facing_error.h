#pragma once
// A failure that carries one French message meant for the user; the message is also its text form.

#include <QString>
#include <stdexcept>

class UserFacingError : public std::runtime_error {
public:
    explicit UserFacingError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// The text a failure shows the user: the message of a UserFacingError, else what it says of itself.
inline QString errorMessage(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->message();
    return QString::fromLocal8Bit(error.what());
}
