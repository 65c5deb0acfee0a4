// Reading stored server profiles, any text: a record either reads (with its defaults, a port that
// is a TCP port) or is refused as damaged, and what reads is stored and read back unchanged.

#include "fuzz_check.h"
#include "models/ssh_profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace {
void checkRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return;
    SshProfile profile;
    try {
        profile = SshProfile::fromJson(value.toObject());
    } catch (const std::invalid_argument &) {
        return; // a key of another type: the list is refused as damaged
    }
    fuzzCheck(profile.port >= 1 && profile.port <= 65535, "port out of range");
    fuzzCheck(!profile.name.isEmpty(), "no name");
    fuzzCheck(SshProfile::fromJson(profile.toJson()) == profile, "a profile changes when stored and read back");
    const QJsonDocument text = QJsonDocument::fromJson(profile.toJsonText().toUtf8());
    fuzzCheck(text.isObject() && SshProfile::fromJson(text.object()) == profile, "the stored text does not read back");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (document.isObject())
        checkRecord(document.object());
    for (const QJsonValue &value : document.array())
        checkRecord(value);
    return 0;
}
