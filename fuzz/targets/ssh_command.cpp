// Parsing a pasted ssh command, any text: a profile, when there is one, names a host that ssh
// cannot read as an option, holds no white space, does not depend on which white space separates
// the words, and survives being stored (with the stored port's range).

#include "fuzz_check.h"
#include "models/ssh_profile.h"
#include "util/ecma_white_space.h"

namespace {
bool holdsWhiteSpace(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isEcmaScriptWhiteSpace(c.unicode()); });
}

bool sameFields(const SshProfile &a, const SshProfile &b)
{
    return a.name == b.name && a.host == b.host && a.port == b.port && a.username == b.username
           && a.projectsRoot == b.projectsRoot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SshProfile> profile = SshProfile::tryParseCommand(text);

    // Other white space between the same words gives the same profile.
    const QString respaced = u'\u3000' + splitAtEcmaScriptWhiteSpace(text).join(QStringLiteral("\u00a0\t\u2028")) + u'\ufeff';
    const std::optional<SshProfile> again = SshProfile::tryParseCommand(respaced);
    fuzzCheck(profile.has_value() == again.has_value() && (!profile || sameFields(*profile, *again)),
              "the profile depends on which white space separates the words");
    if (!profile)
        return 0;

    fuzzCheck(!profile->host.isEmpty() && !profile->host.startsWith(u'-'), "host empty or read as an option");
    fuzzCheck(!profile->username.startsWith(u'-'), "user read as an option");
    fuzzCheck(!holdsWhiteSpace(profile->host) && !holdsWhiteSpace(profile->username), "white space in host or user");
    fuzzCheck(profile->name == (profile->username.isEmpty() ? profile->host : profile->username + u'@' + profile->host),
              "name is not user@host");
    fuzzCheck(profile->projectsRoot == QStringLiteral("~/projets"), "projects root");

    SshProfile stored = SshProfile::fromJson(profile->toJson());
    SshProfile expected = *profile;
    if (expected.port < 1 || expected.port > 65535)
        expected.port = 22;
    fuzzCheck(stored == expected, "the profile changes when stored and read back");
    return 0;
}
