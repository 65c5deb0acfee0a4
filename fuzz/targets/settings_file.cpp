// Loading a preferences file, any bytes: every preference reads, twice the same way, and the font
// size lies within its range (a size outside it leaves the terminal blank).

#include "fuzz_check.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
struct Preferences {
    QStringList roots;
    double fontSize = 0;
    QList<SavedCommand> commands;
    QMap<QString, QString> labels;
    NameSet favorites;
    NameSet hidden;
    QList<TabRecord> tabs;
    int activeTab = 0;
    bool flags[4] = {};

    bool operator==(const Preferences &o) const
    {
        return roots == o.roots && fontSize == o.fontSize && commands == o.commands && labels == o.labels
               && favorites == o.favorites && hidden == o.hidden && tabs == o.tabs && activeTab == o.activeTab
               && std::equal(std::begin(flags), std::end(flags), std::begin(o.flags));
    }
};

Preferences load(const QString &path)
{
    Settings settings(std::make_unique<QSettings>(path, QSettings::IniFormat));
    settings.load();
    return {settings.projectsRoots(),  settings.fontSize(),         settings.commands(),
            settings.tabLabels(),      settings.favoritesFor("local"), settings.hiddenFor("local"),
            settings.openTabsFor("local"), settings.activeTabFor(),
            {settings.onboardingDone(), settings.sidebarOpen(), settings.composeBarVisible(), settings.rightSidebarOpen()}};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A new name for every input: QSettings caches files by name.
    static int count = 0;
    const QString path = QDir::temp().filePath(
        QStringLiteral("kestrune-fuzz-settings-%1-%2.conf").arg(QCoreApplication::applicationPid()).arg(++count));
    {
        QFile file(path);
        fuzzCheck(file.open(QIODevice::WriteOnly), "cannot write the preferences file");
        file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    const Preferences first = load(path);
    const Preferences second = load(path);
    QFile::remove(path);
    fuzzCheck(first == second, "the same file reads two ways");
    fuzzCheck(first.fontSize >= Settings::kMinFontSize && first.fontSize <= Settings::kMaxFontSize,
              "font size out of range");
    return 0;
}
