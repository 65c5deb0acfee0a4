// Reading the Git status script's output, any text: every record has a path and a branch, and the
// records read back the same once written out again.

#include "fuzz_check.h"
#include "services/git_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QHash<QString, GitInfo> records = parseGitStatus(output);
    QString written;
    for (auto it = records.begin(); it != records.end(); ++it) {
        fuzzCheck(!it.key().isEmpty() && !it.value().branch.isEmpty(), "a record without path or branch");
        fuzzCheck(!it.key().contains(u'\n') && !it.value().branch.contains(u'\n'), "a record across lines");
        written += it.key() + QStringLiteral("|@|") + it.value().branch + QStringLiteral("|@|")
                   + (it.value().dirty ? QStringLiteral("1") : QString()) + u'\n';
    }
    const QHash<QString, GitInfo> again = parseGitStatus(written);
    fuzzCheck(again.size() == records.size(), "records lost when written out again");
    for (auto it = records.begin(); it != records.end(); ++it)
        fuzzCheck(again.contains(it.key()) && again.value(it.key()).branch == it.value().branch
                      && again.value(it.key()).dirty == it.value().dirty,
                  "a record changes when written out again");
    return 0;
}
