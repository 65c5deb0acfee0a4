#include "models/ssh_profile.h"

#include "util/ecma_white_space.h"
#include "util/json_text.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// A stored record is trusted only as far as its types: a wrong type means the list was damaged,
// and reading on would silently turn it into different servers.
[[noreturn]] void wrongType(const QString &key)
{
    throw std::invalid_argument(QStringLiteral("clé «\u00A0%1\u00A0»\u00A0: type inattendu").arg(key).toStdString());
}

std::optional<QString> optionalString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

// A fractional value is cut toward zero; a value that is no TCP port (0, negative, past 65535,
// or past any integer, whose conversion would be undefined) gives the default.
int portFrom(const QJsonObject &json)
{
    constexpr int kDefaultPort = 22;
    const QJsonValue value = json.value(QStringLiteral("port"));
    if (value.isUndefined() || value.isNull())
        return kDefaultPort;
    if (!value.isDouble())
        wrongType(QStringLiteral("port"));
    const double port = std::trunc(value.toDouble());
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : kDefaultPort;
}

// A number past what an int holds is kept as the largest (or smallest) int: still no port, and
// never read as another number.
std::optional<int> readInteger(const QString &token)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    constexpr qint64 kLowest = std::numeric_limits<int>::min();
    constexpr qint64 kHighest = std::numeric_limits<int>::max();
    bool ok = false;
    qint64 value = 0;
    if (decimal.match(token).hasMatch()) {
        value = token.toLongLong(&ok, 10);
        if (!ok)
            return int(token.startsWith(u'-') ? kLowest : kHighest);
    } else if (hex.match(token).hasMatch()) {
        value = token.mid(2).toLongLong(&ok, 16);
        if (!ok)
            return int(kHighest);
    } else {
        return std::nullopt;
    }
    return int(std::clamp(value, kLowest, kHighest));
}

bool takesValue(const QString &option)
{
    static const QStringList valued = {"-i", "-o", "-F", "-J", "-b", "-c", "-D", "-L", "-R"};
    return valued.contains(option);
}

} // namespace

SshProfile SshProfile::fromJson(const QJsonObject &json)
{
    SshProfile p;
    p.host = optionalString(json, QStringLiteral("host")).value_or(QString());
    const std::optional<QString> id = optionalString(json, QStringLiteral("id"));
    p.id = id ? *id : newId();
    const std::optional<QString> name = optionalString(json, QStringLiteral("name"));
    if (name && !name->trimmed().isEmpty())
        p.name = *name;
    else
        p.name = p.host.isEmpty() ? QStringLiteral("Machine") : p.host;
    p.port = portFrom(json);
    p.username = optionalString(json, QStringLiteral("username")).value_or(QString());
    p.projectsRoot = optionalString(json, QStringLiteral("projectsRoot")).value_or(QStringLiteral("~/projets"));
    return p;
}

QJsonObject SshProfile::toJson() const
{
    return QJsonObject{{"id", id},       {"name", name},         {"host", host},
                       {"port", port},   {"username", username}, {"projectsRoot", projectsRoot}};
}

QString SshProfile::toJsonText() const
{
    return orderedJsonObject({{"id", id},
                              {"name", name},
                              {"host", host},
                              {"port", port},
                              {"username", username},
                              {"projectsRoot", projectsRoot}});
}

QString SshProfile::portRefusal(int port)
{
    return QStringLiteral("Port refusé\u00A0: %1. Un port va de %2 à %3.").arg(port).arg(kMinPort).arg(kMaxPort);
}

QString SshProfile::newId()
{
    // Ids key the password, the control socket and the preferences of a server: two profiles made
    // within one microsecond (a paste loop, a test) must not share them.
    static qint64 last = 0;
    qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    if (now <= last)
        now = last + 1;
    last = now;
    return QStringLiteral("p") + QString::number(now);
}

std::optional<SshProfile> SshProfile::tryParseCommand(const QString &text)
{
    const QStringList tokens = splitAtEcmaScriptWhiteSpace(text);
    std::optional<QString> host;
    QString user;
    int port = 22;

    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens[i];
        const bool hasNext = i + 1 < tokens.size();
        if (token.isEmpty() || token == QLatin1String("ssh"))
            continue;
        if (token == QLatin1String("-p") && hasNext) {
            if (const auto value = readInteger(tokens[++i]))
                port = *value;
        } else if (token.startsWith(QLatin1String("-p")) && token.size() > 2) {
            if (const auto value = readInteger(token.mid(2)))
                port = *value;
        } else if (token == QLatin1String("-l") && hasNext) {
            user = tokens[++i];
        } else if (token.startsWith(QLatin1String("-l")) && token.size() > 2) {
            user = token.mid(2);
        } else if (token.startsWith(u'-')) {
            if (takesValue(token) && hasNext)
                ++i;
        } else if (!host) {
            const qsizetype at = token.lastIndexOf(u'@');
            if (at >= 0) {
                user = token.left(at);
                host = token.mid(at + 1);
            } else {
                host = token;
            }
        }
    }

    if (!host || host->isEmpty())
        return std::nullopt;
    // ssh would read a user or host beginning with "-" as one of its options (-oProxyCommand=...
    // runs a command here): a pasted text must never get that far.
    if (host->startsWith(u'-') || user.startsWith(u'-'))
        return std::nullopt;

    SshProfile p;
    p.id = newId();
    p.name = user.isEmpty() ? *host : user + u'@' + *host;
    p.host = *host;
    p.port = port;
    p.username = user;
    return p;
}
