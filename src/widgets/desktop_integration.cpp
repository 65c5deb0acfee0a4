/*
 * Bridges a terminal's clipboard requests to the system clipboard. The clipboard is looked up anew
 * on each call, so when none exists, both methods quietly do nothing or answer empty.
 */
#include "widgets/desktop_integration.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {
QClipboard *systemClipboard()
{
    // Only a QGuiApplication has a clipboard; under a plain QCoreApplication, or before any
    // application exists, the cast gives null.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? app->clipboard() : nullptr;
}
} // namespace

void DesktopIntegration::setClipboardText(const QString &text)
{
    if (QClipboard *clipboard = systemClipboard())
        clipboard->setText(text);
}

std::optional<QByteArray> DesktopIntegration::clipboardImage() const
{
    QClipboard *clipboard = systemClipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return std::nullopt;
    // A PNG as the source offered it, byte for byte; other image formats are encoded once.
    if (data->hasFormat(QStringLiteral("image/png"))) {
        const QByteArray png = data->data(QStringLiteral("image/png"));
        if (!png.isEmpty())
            return png;
    }
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    // A null image, a buffer that won't open or a failed encode all answer empty rather than a
    // partial PNG.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}
