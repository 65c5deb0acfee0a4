/*
 * Reads and writes the application's preferences through one QSettings store. load copies the
 * values used from the start (project roots, font size, panel flags, saved commands, tab labels)
 * into members, reading every list through readList and bringing damaged values back to defaults
 * or into range. The setters for these cached values update the member, write through _write and
 * emit changed, most of them only when the value really changed. Per-connection data (favourites,
 * hidden projects, open tabs, last active tab), the active tab index and the window placement are
 * not cached: each call reads or writes the store directly and emits nothing. Until load runs, the
 * members keep their declared defaults.
 */
#include "services/settings.h"

#include "util/json_text.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The list key is the current form; the single-string key is read only when the list key is
// absent.
const QString kProjectsRoots = QStringLiteral("projectsRoots");
const QString kLegacyProjectsRoot = QStringLiteral("projectsRoot");
const QString kFontSize = QStringLiteral("fontSize");
const QString kCommands = QStringLiteral("commands");
const QString kTabLabels = QStringLiteral("tabLabels");
const QString kActiveTab = QStringLiteral("activeTab__active");

// A size that does not read as a number (text, nan) is the default; one outside the range would
// leave the terminal blank or unreadable, so it is brought into the range.
double storedFontSize(const QVariant &value)
{
    // For example, "40" reads as 40 and is clamped to 28, 5 becomes 9, and "abc" gives the default
    // 13.
    if (!value.isValid())
        return Settings::kDefaultFontSize;
    bool ok = false;
    const double size = value.toDouble(&ok);
    if (!ok || std::isnan(size))
        return Settings::kDefaultFontSize;
    return std::clamp(size, Settings::kMinFontSize, Settings::kMaxFontSize);
}

std::optional<QJsonObject> parseObject(const QString &text)
{
    // A parse error or a document that is not an object (an array, a number) gives nothing, and
    // callers skip that entry.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// QSettings' native format on Linux stores a one-element or empty list in ways that read back
// as a plain string or an invalid value: normalise every list read.
QStringList readList(const QSettings &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (!v.isValid())
        return {};
    // Any other value counts as one entry: a single root stored as a list but read back as
    // "/srv/p" becomes {"/srv/p"}.
    return {v.toString()};
}
} // namespace

Settings &Settings::instance()
{
    // Made on the heap with the application object as parent, so it is destroyed along with it and
    // its destructor flushes then.
    static Settings *shared = new Settings(
        std::make_unique<QSettings>(QStringLiteral("Kestrune"), QStringLiteral("Kestrune")),
        QCoreApplication::instance());
    return *shared;
}

Settings::Settings(std::unique_ptr<QSettings> store, QObject *parent)
    : QObject(parent), _store(std::move(store))
{
}

Settings::~Settings()
{
    // Pending QSettings writes reach disk when the object goes, without waiting for QSettings' own
    // delayed sync.
    flush();
}

QString Settings::defaultProjectsRoot()
{
    // With HOME=/home/u this gives "/home/u/projets".
    return qEnvironmentVariable("HOME") + QStringLiteral("/projets");
}

void Settings::load()
{
    // _prefs points at the store owned by _store and is only what isLoaded tests.
    _prefs = _store.get();
    const QSettings &p = *_prefs;

    // For example, a store holding only "projectsRoot" = "/srv/p" gives {"/srv/p"}; a store
    // holding neither key gives the default folder.
    if (p.contains(kProjectsRoots))
        _projectsRoots = readList(p, kProjectsRoots);
    else if (p.contains(kLegacyProjectsRoot))
        _projectsRoots = {p.value(kLegacyProjectsRoot).toString()};
    else
        _projectsRoots = {defaultProjectsRoot()};

    _fontSize = storedFontSize(p.value(kFontSize));
    // The defaults used when a flag is absent match the members' declared defaults.
    _onboardingDone = p.value(QStringLiteral("onboardingDone"), false).toBool();
    _sidebarOpen = p.value(QStringLiteral("sidebarOpen"), true).toBool();
    _composeBarVisible = p.value(QStringLiteral("composeBarVisible"), false).toBool();
    _rightSidebarOpen = p.value(QStringLiteral("rightSidebarOpen"), true).toBool();

    _commands.clear();
    // The defaults load only when the key is absent; a stored list, even one that reads back
    // empty, gives just the commands it holds.
    if (p.contains(kCommands)) {
        // An entry that is not a JSON object is skipped; the others still load.
        for (const QString &text : readList(p, kCommands))
            if (const auto obj = parseObject(text))
                _commands.append(SavedCommand::fromJson(*obj));
    } else {
        _commands = SavedCommand::defaults();
    }

    _tabLabels.clear();
    // Labels are kept as one compact JSON object in a single string; damaged text leaves no
    // labels, and values that are not strings are dropped.
    const QString labels = p.value(kTabLabels).toString();
    if (!labels.isEmpty())
        if (const auto obj = parseObject(labels))
            for (auto it = obj->begin(); it != obj->end(); ++it)
                if (it.value().isString())
                    _tabLabels.insert(it.key(), it.value().toString());
}

void Settings::flush()
{
    // QSettings::sync writes pending changes and rereads what other writers saved.
    if (_store)
        _store->sync();
}

void Settings::_write(const QString &key, const QVariant &value)
{
    // Writes before load go to the same store; QSettings answers reads from memory at once.
    _store->setValue(key, value);
}

void Settings::setFontSize(double size)
{
    // Clamping comes before the comparison, so a bump past the limit changes nothing: at 28, +1
    // gives 28 again, with no write and no signal.
    const double clamped = std::clamp(size, kMinFontSize, kMaxFontSize);
    if (clamped == _fontSize)
        return;
    _fontSize = clamped;
    _write(kFontSize, clamped);
    emit changed();
}

void Settings::bumpFontSize(double delta)
{
    // For example, 13 with delta 2 becomes 15; the clamp and the unchanged check are
    // setFontSize's.
    setFontSize(_fontSize + delta);
}

void Settings::resetFontSize()
{
    setFontSize(kDefaultFontSize);
}

void Settings::setOnboardingDone(bool done)
{
    // Unlike the other setters, this one writes and emits even when the value is the same.
    _onboardingDone = done;
    _write(QStringLiteral("onboardingDone"), done);
    emit changed();
}

void Settings::_setFlag(bool &member, const char *key, bool value)
{
    // Nothing is written and no signal goes out when the flag already has this value.
    if (member == value)
        return;
    member = value;
    _write(QString::fromLatin1(key), value);
    emit changed();
}

void Settings::setSidebarOpen(bool open) { _setFlag(_sidebarOpen, "sidebarOpen", open); }
void Settings::toggleSidebar() { setSidebarOpen(!_sidebarOpen); }
void Settings::setRightSidebarOpen(bool open) { _setFlag(_rightSidebarOpen, "rightSidebarOpen", open); }
void Settings::toggleRightSidebar() { setRightSidebarOpen(!_rightSidebarOpen); }
void Settings::setComposeBarVisible(bool visible) { _setFlag(_composeBarVisible, "composeBarVisible", visible); }
void Settings::toggleComposeBar() { setComposeBarVisible(!_composeBarVisible); }

void Settings::_persistRoots()
{
    _write(kProjectsRoots, _projectsRoots);
}

void Settings::addProjectsRoot(const QString &path)
{
    // Paths are compared as exact strings, so "/a" and "/a/" both stay.
    if (path.isEmpty() || _projectsRoots.contains(path))
        return;
    _projectsRoots.append(path);
    _persistRoots();
    emit changed();
}

void Settings::removeProjectsRoot(const QString &path)
{
    if (!_projectsRoots.contains(path))
        return;
    // Every copy goes, including duplicates that load read from the store.
    _projectsRoots.removeAll(path);
    _persistRoots();
    emit changed();
}

void Settings::setProjectsRoot(const QString &path)
{
    // Replaces all roots with this one path, and writes and emits even when nothing differs.
    _projectsRoots = {path};
    _persistRoots();
    emit changed();
}

void Settings::_persistCommands()
{
    // Each command is stored as its own JSON text in a list, the form load reads back.
    QStringList texts;
    for (const SavedCommand &c : _commands)
        texts.append(c.toJsonText());
    _write(kCommands, texts);
}

void Settings::addCommand(const SavedCommand &command)
{
    _commands.append(command);
    _persistCommands();
    emit changed();
}

void Settings::removeCommandAt(int index)
{
    // An index outside 0 to size−1 is ignored, with no write and no signal.
    if (index < 0 || index >= _commands.size())
        return;
    _commands.removeAt(index);
    _persistCommands();
    emit changed();
}

void Settings::updateCommandAt(int index, const SavedCommand &command)
{
    if (index < 0 || index >= _commands.size())
        return;
    _commands[index] = command;
    _persistCommands();
    emit changed();
}

void Settings::setTabLabel(const QString &key, const std::optional<QString> &label)
{
    // Text that is blank once trimmed removes the label (for example "  "); other text is kept
    // untrimmed. Setting the same label again, or removing one that is absent, returns without
    // writing or emitting.
    if (label && !label->trimmed().isEmpty()) {
        if (_tabLabels.value(key) == *label && _tabLabels.contains(key))
            return;
        _tabLabels.insert(key, *label);
    } else if (_tabLabels.remove(key) == 0) {
        return;
    }
    // The whole map is rewritten as one compact JSON object on every change.
    QJsonObject obj;
    for (auto it = _tabLabels.cbegin(); it != _tabLabels.cend(); ++it)
        obj.insert(it.key(), it.value());
    _write(kTabLabels, QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    emit changed();
}

NameSet Settings::favoritesFor(const QString &id) const
{
    // Keys are the prefix plus the id ("favorites_srv1" for id "srv1"); duplicates are dropped on
    // reading, keeping the first, while saving writes the list as given.
    NameSet names = readList(*_store, QStringLiteral("favorites_") + id);
    names.removeDuplicates();
    return names;
}

NameSet Settings::hiddenFor(const QString &id) const
{
    NameSet names = readList(*_store, QStringLiteral("hidden_") + id);
    names.removeDuplicates();
    return names;
}

void Settings::saveFavorites(const QString &id, const NameSet &names)
{
    _write(QStringLiteral("favorites_") + id, names);
}

void Settings::saveHidden(const QString &id, const NameSet &names)
{
    _write(QStringLiteral("hidden_") + id, names);
}

QList<TabRecord> Settings::openTabsFor(const QString &id) const
{
    QList<TabRecord> records;
    // Each record is one JSON object text; an entry that does not parse is skipped, and values
    // that are not strings are left out of the record.
    for (const QString &text : readList(*_store, QStringLiteral("tabs_") + id)) {
        const auto obj = parseObject(text);
        if (!obj)
            continue;
        TabRecord record;
        for (auto it = obj->begin(); it != obj->end(); ++it)
            if (it.value().isString())
                record.insert(it.key(), it.value().toString());
        records.append(record);
    }
    return records;
}

void Settings::saveOpenTabs(const QString &id, const QList<TabRecord> &records)
{
    QStringList texts;
    // Only "name", "path" and "tmux" are written, in that order; any other key of a record is
    // dropped, and a missing one is written as an empty string.
    for (const TabRecord &r : records)
        texts.append(orderedJsonObject({{QStringLiteral("name"), r.value(QStringLiteral("name"))},
                                        {QStringLiteral("path"), r.value(QStringLiteral("path"))},
                                        {QStringLiteral("tmux"), r.value(QStringLiteral("tmux"))}}));
    _write(QStringLiteral("tabs_") + id, texts);
}

int Settings::activeTabFor() const
{
    // 0 when no index was saved.
    return _store->value(kActiveTab, 0).toInt();
}

void Settings::saveActiveTab(int index)
{
    _write(kActiveTab, index);
}

QByteArray Settings::windowPlacement() const
{
    return QByteArray::fromBase64(_store->value(QStringLiteral("windowPlacement")).toString().toLatin1());
}

void Settings::saveWindowPlacement(const QByteArray &placement)
{
    // Text in the store, as every other preference: the native formats keep no raw bytes.
    _write(QStringLiteral("windowPlacement"), QString::fromLatin1(placement.toBase64()));
}

QString Settings::lastActiveTabOf(const QString &id) const
{
    // Empty when no session was saved for this id.
    return _store->value(QStringLiteral("activeTab_") + id).toString();
}

void Settings::saveLastActiveTab(const QString &id, const QString &tmux)
{
    _write(QStringLiteral("activeTab_") + id, tmux);
}
