/*
 * Turns an OSC 52 set-clipboard request into text, refusing queries, invalid Base64 and anything
 * not valid UTF-8.
 */
#include "services/clipboard_osc.h"

#include <QByteArray>
#include <QStringDecoder>

std::optional<QString> clipboardTextFromOsc(const QString &code, const QStringList &args)
{
    if (code != QStringLiteral("52") || args.size() < 2)
        return std::nullopt;
    const QString data = args.last().trimmed();
    if (data.isEmpty() || data == QStringLiteral("?"))
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes malformed input yield no value instead of partly decoded
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}
