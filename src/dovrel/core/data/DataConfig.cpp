#include "dovrel/core/data/DataConfig.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/SettingsFileFormat.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/core/startup/UserNotices.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/SetAside.h"
#include "platform/gui/GlobalHotkey.h"
#include "platform/process/ShutdownList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSaveIntervalMs = 180000;
const char *const kHotkeyGroup = "settings/hootkey/";
const char *const kHotkeyDefaultsKey = "settings/hotkey_defaults";
const char *const kBorderColorKey = "box/border-color";
const char *const kBorderWidthKey = "box/border-width";
const char *const kBorderTransKey = "box/border-trans";
const char *const kDeskIconSizeKey = "desk/icon-size";
const int kFallbackIconSize = 48;
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

const char *const kHotkeyNames[kHotkeyCount] = {"desktop_tidy", "add_tip", "todo",  "weather",
                                                "hot_news",     "toolbox", "clean"};

CDataConfig::IconSizeSource g_iconSizeSource = nullptr;

QString hotkeyKey(HotkeyId id)
{
    return QLatin1String(kHotkeyGroup) + QLatin1String(hotkeyName(id));
}

bool validId(HotkeyId id)
{
    return static_cast<int>(id) < kHotkeyCount;
}

// The settings file holds feedback credentials among others: it is created
// readable by its owner only, before anything is written to it.
void createPrivateFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// The translation context of this file's user-facing texts.
struct DataConfigTexts {
    Q_DECLARE_TR_FUNCTIONS(DataConfig)
};

// Moves the settings file aside under a numbered name and tells the user.
void setSettingsAside(const QString &path, const char *why)
{
    std::string movedTo;
    if (platform::setAsideFile(QFile::encodeName(path).toStdString(), ".corrupt", movedTo) != platform::kOk) {
        diagLog(DiagCategory::Config, QStringLiteral("[config] %1 (%2) and could not be moved aside").arg(path, why));
        return;
    }
    const QString target = QFile::decodeName(movedTo.c_str());
    diagLog(DiagCategory::Config, QStringLiteral("[config] %1 (%2); moved aside to %3").arg(path, why, target));
    tellUser(DataConfigTexts::tr("设置文件 %1 无法读取，已移到 %2 保留原内容，设置已恢复为默认。")
                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target)));
}

// The whole settings file and the identity of what was read (the settings
// object then reads these bytes, not the file once more). False when it is
// no regular file of at most kSettingsFileMaxBytes or a read fails.
bool readSettingsBytes(const std::string &native, QByteArray &text, SettingsFileIdentity &identity)
{
    int fd = -1;
    std::uint64_t size = 0;
    if (platform::openRegularFile(native, fd, &size) != platform::kOk) {
        return false;
    }
    bool ok = size <= std::uint64_t(kSettingsFileMaxBytes) && settingsFileIdentity(fd, identity);
    if (ok) {
        countSettingsFileRead();
        text.resize(int(size));
        qint64 done = 0;
        while (done < qint64(size)) {
            const ssize_t got = ::read(fd, text.data() + done, std::size_t(qint64(size) - done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += got;
        }
        char more = 0;
        // A file that grew or shrank while it was read is read by the settings object itself.
        ok = done == qint64(size) && ::read(fd, &more, 1) == 0;
        SettingsFileIdentity after;
        ok = ok && settingsFileIdentity(fd, after) && after.size == identity.size &&
             after.modifiedNs == identity.modifiedNs;
    }
    ::close(fd);
    if (!ok) {
        text.clear();
    }
    return ok;
}

// A settings file with lines that cannot be read (NUL bytes inside the
// text): the file as it was is moved aside as "<path>.corrupt" (numbered when
// that name is taken) and the lines that can be read are written in its
// place, so that every key is kept and no byte is lost. One log line names
// the file, how many lines were dropped and which.
void mendSettingsFile(const QString &path, const UnreadableLines &readable)
{
    QStringList numbers;
    for (int i = 0; i < readable.dropped.size() && i < 10; ++i) {
        numbers << QString::number(readable.dropped.at(i));
    }
    if (readable.dropped.size() > numbers.size()) {
        numbers << QStringLiteral("...");
    }
    const QString what = QStringLiteral("%1 line(s) could not be read and were dropped (line %2)")
                             .arg(readable.dropped.size())
                             .arg(numbers.join(QStringLiteral(", ")));
    const std::string native = QFile::encodeName(path).toStdString();
    std::string movedTo;
    if (platform::setAsideFile(native, ".corrupt", movedTo) != platform::kOk) {
        diagLog(DiagCategory::Config, QStringLiteral("[config] %1: %2; the file could not be kept aside and is "
                                                     "left as it was").arg(path, what));
        return;
    }
    if (platform::writePrivateFileAtomic(native, readable.text.toStdString()) != platform::kOk) {
        // Put the original back: it is read as it is, with what can be read.
        ::rename(movedTo.c_str(), native.c_str());
        diagLog(DiagCategory::Config, QStringLiteral("[config] %1: %2; the mended file could not be written and "
                                                     "the file is left as it was").arg(path, what));
        return;
    }
    diagLog(DiagCategory::Config, QStringLiteral("[config] %1: %2; the file as it was is kept as %3")
                                      .arg(path, what, QFile::decodeName(movedTo.c_str())));
    // The settings object reads the mended text without reading it back.
    int fd = -1;
    SettingsFileIdentity identity;
    if (platform::openRegularFile(native, fd) == platform::kOk && settingsFileIdentity(fd, identity) &&
        identity.size == qint64(readable.text.size())) {
        primeSettingsRead(path, readable.text, identity);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// The settings file is read only when it is a regular file of a sane size
// that holds settings: something else under its name (a named pipe would
// hold the start for good, a folder) or bytes that are no settings at all
// are kept aside and a fresh file is made in its place. Lines that hold no
// key do not make a file damaged; lines that cannot be read are dropped from
// it, its other lines kept (mendSettingsFile). A file that cannot be read for
// the moment (an I/O error) is left where it is. Returns the path for the
// settings object.
QString checkedSettingsFile(const QString &path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    int fd = -1;
    std::uint64_t size = 0;
    const platform::Error opened = platform::openRegularFile(native, fd, &size);
    if (fd >= 0) {
        ::close(fd);
    }
    takePrimedSettingsText(path);
    if (opened == platform::kFileNotFound || opened == platform::kPathNotFound) {
        return path;
    }
    if (opened == platform::kInvalidData || (opened == platform::kAccessDenied && QFileInfo(path).isDir())) {
        setSettingsAside(path, "not a regular file");
    } else if (opened == platform::kOk && size > std::uint64_t(kSettingsFileMaxBytes)) {
        setSettingsAside(path, "too large");
    } else if (opened == platform::kOk) {
        QByteArray text;
        SettingsFileIdentity identity;
        if (readSettingsBytes(native, text, identity)) {
            const UnreadableLines readable = dropUnreadableLines(text);
            if (!isSettingsText(text)) {
                setSettingsAside(path, "not a text file");
            } else if (!readable.dropped.isEmpty()) {
                mendSettingsFile(path, readable);
            } else {
                primeSettingsRead(path, text, identity);
            }
        }
    }
    return path;
}

QString fileSizeText(const QFileInfo &info)
{
    return info.exists() ? QString::number(info.size()) : QStringLiteral("-1");
}

} // namespace

const char *hotkeyName(HotkeyId id)
{
    return validId(id) ? kHotkeyNames[static_cast<int>(id)] : "";
}

void CDataConfig::setShellIconSizeSource(IconSizeSource source)
{
    g_iconSizeSource = source;
}

CDataConfig::CDataConfig(const QString &path, ThemeManager *theme)
    : QSettings(checkedSettingsFile(path), settingsFileFormat()), theme_(theme ? theme : &ThemeManager::instance())
{
    const QFileInfo before(path);
    const bool existed = before.exists();
    const QString sizeText = fileSizeText(before);
    const QString writable = existed ? QString::number(before.isWritable() ? 1 : 0) : QStringLiteral("-1");
    createPrivateFile(path);

    saveTimer_ = new QTimer(this);
    connect(saveTimer_, &QTimer::timeout, this, &CDataConfig::Save);
    saveTimer_->start(kSaveIntervalMs);

    const SettingsFileCounts counts = settingsFileCounts();
    // The keys as read (counting them through allKeys() walks a large file's map once more).
    const int read = existed ? settingsKeysLastRead(fileName()) : 0;
    diagLog(DiagCategory::Config,
            QStringLiteral("[config] open path=%1 exists=%2 size=%3 keys=%4 writable=%5 reads=%6 writes=%7")
                .arg(QDir::toNativeSeparators(path))
                .arg(existed ? 1 : 0)
                .arg(sizeText)
                .arg(read >= 0 ? read : allKeys().size())
                .arg(writable)
                .arg(counts.reads)
                .arg(counts.writes));

    connect(theme_, &ThemeManager::themeChanged, this, [this] {
        emit envBoxColorChanged();
        emit envBoxBorderChanged();
    });

    rewriteQtGeneralHeading(takePrimedSettingsText(path));
    seedHotkeyDefaults();
    createHotkeys();
}

CDataConfig::~CDataConfig()
{
    hotkeys_.clear(); // the hot keys go with their Qt parent
}

bool setChangedValue(QSettings &settings, const QString &key, const QVariant &value)
{
    if (settings.contains(key)) {
        const QString name = QStringLiteral("k");
        if (writeSettingsText({{name, settings.value(key)}}) == writeSettingsText({{name, value}})) {
            return false;
        }
    }
    settings.setValue(key, value);
    return true;
}

void CDataConfig::setValue(const QString &key, const QVariant &value)
{
    setChangedValue(*this, key, value);
}

void CDataConfig::remove(const QString &key)
{
    if (contains(key) || !childKeysOf(key).isEmpty()) {
        QSettings::remove(key);
    }
}

QStringList CDataConfig::childKeysOf(const QString &group)
{
    beginGroup(group);
    const QStringList keys = allKeys();
    endGroup();
    return keys;
}

void syncSettings(QSettings &settings)
{
    if (auto *store = qobject_cast<CDataConfig *>(&settings)) {
        store->sync();
    } else {
        settings.sync();
    }
}

void CDataConfig::sync()
{
    if (batchQueued_) {
        return;
    }
    batchQueued_ = true;
    QMetaObject::invokeMethod(this, &CDataConfig::writeBatch, Qt::QueuedConnection);
}

void CDataConfig::holdWritesForStart()
{
    heldForStart_ = true;
}

void CDataConfig::endStartBatch()
{
    if (!heldForStart_) {
        return;
    }
    heldForStart_ = false;
    syncNow();
    const SettingsFileCounts counts = settingsFileCounts();
    diagLog(DiagCategory::Config, QStringLiteral("[config] start written path=%1 status=%2 reads=%3 writes=%4")
                                      .arg(QDir::toNativeSeparators(fileName()))
                                      .arg(static_cast<int>(status()))
                                      .arg(counts.reads)
                                      .arg(counts.writes));
}

bool CDataConfig::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && heldForStart_) {
        return true; // endStartBatch() writes it
    }
    return QSettings::event(event);
}

void CDataConfig::writeBatch()
{
    batchQueued_ = false;
    if (heldForStart_) {
        return;
    }
    syncNow();
}

void CDataConfig::syncNow()
{
    // Qt writes the file only when a value was set or removed since the last
    // write; otherwise it only checks whether someone else changed the file.
    QSettings::sync();
    const QString path = fileName();
    if (QFile::exists(path) && (QFile::permissions(path) & kGroupOrOther) != 0) {
        QFile::setPermissions(path, kOwnerOnly);
    }
}

void CDataConfig::rewriteQtGeneralHeading(const QByteArray &readText)
{
    QByteArray text = readText;
    if (text.isNull() && QFileInfo(fileName()).size() > 0) {
        // The settings object read the file on its own (it was mended or
        // changed on the way): the heading is looked for in the file itself.
        std::string bytes;
        if (platform::readWholeFile(QFile::encodeName(fileName()).toStdString(), bytes,
                                    std::size_t(kSettingsFileMaxBytes)) != platform::kOk) {
            return;
        }
        countSettingsFileRead();
        text = QByteArray::fromStdString(bytes);
    }
    if (!holdsQtGeneralHeading(text)) {
        return;
    }
    const QString group = QStringLiteral("general/");
    int count = 0;
    for (const QString &key : allKeys()) {
        if (key.startsWith(group)) {
            QSettings::setValue(key, value(key)); // written again, under the heading that reads back
            ++count;
        }
    }
    sync();
    diagLog(DiagCategory::Config, QStringLiteral("[config] general group rewritten keys=%1").arg(count));
}

void CDataConfig::seedHotkeyDefaults()
{
    if (contains(QLatin1String(kHotkeyDefaultsKey))) {
        return;
    }
    if (!contains(hotkeyKey(HotkeyId::HotNews))) {
        setValue(hotkeyKey(HotkeyId::HotNews), QStringLiteral("Ctrl+Shift+S"));
    }
    setValue(QLatin1String(kHotkeyDefaultsKey), 1);
    sync();
}

void CDataConfig::createHotkeys()
{
    for (int i = 0; i < kHotkeyCount; ++i) {
        const HotkeyId id = static_cast<HotkeyId>(i);
        const QString text = GetHotkey(id);
        auto *hotkey = new platform::GlobalHotkey(this);
        const QString stored = value(hotkeyKey(id), QString()).toString();
        if (text.isEmpty() && !stored.trimmed().isEmpty()) {
            // A bare key (Escape, Return) an earlier build stored: taking it
            // from every program is no hot key. The file keeps its text.
            qWarning().noquote() << QStringLiteral("hotkey: %1=%2 is no key combination (Ctrl, Alt or Super with a "
                                                   "key, or a function key); not registered")
                                        .arg(QLatin1String(hotkeyName(id)), stored);
        } else if (!text.isEmpty()) {
            hotkey->setShortcut(QKeySequence::fromString(text, QKeySequence::PortableText), true);
            if (!hotkey->isRegistered()) {
                qWarning() << "hotkey: cannot register" << hotkeyName(id) << text << hotkey->lastError();
            }
        }
        connect(hotkey, &platform::GlobalHotkey::activated, this, [this, id] { runHotkeyAction(id); });
        hotkeys_.insert(id, hotkey);
    }
}

void CDataConfig::runHotkeyAction(HotkeyId id)
{
    IHotkeyActions *actions = hotkeyActions();
    if (!actions) {
        qInfo() << "hotkey: no desktop window yet, ignored:" << hotkeyName(id);
        return;
    }
    switch (id) {
    case HotkeyId::DesktopTidy: actions->tidyIconsIntoBox(); break;
    case HotkeyId::AddTip: actions->newNote(); break;
    case HotkeyId::Todo: actions->showTodoWindow(); break;
    case HotkeyId::Weather: actions->showWeatherWindow(); break;
    case HotkeyId::HotNews: actions->showNewsWindow(); break;
    case HotkeyId::Toolbox: actions->showToolbox(); break;
    case HotkeyId::Clean: actions->showCleanWindow(); break;
    }
}

platform::GlobalHotkey *CDataConfig::hotkey(HotkeyId id) const
{
    return hotkeys_.value(id, nullptr);
}

QString CDataConfig::GetHotkey(HotkeyId id) const
{
    if (!validId(id)) {
        return QString();
    }
    const QString text = value(hotkeyKey(id), QString()).toString();
    if (!platform::isGlobalHotkeyCombination(QKeySequence::fromString(text, QKeySequence::PortableText))) {
        return QString();
    }
    return text;
}

bool CDataConfig::SetHotkey(HotkeyId id, const QString &text)
{
    platform::GlobalHotkey *hk = hotkey(id);
    if (!hk) {
        return false;
    }
    const QKeySequence previous = hk->shortcut();
    const bool wasRegistered = hk->isRegistered();
    if (wasRegistered) {
        hk->unregisterHotkey();
    }
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    bool ok = (text.trimmed().isEmpty() || !sequence.isEmpty()) && hk->setShortcut(sequence, false);
    if (ok && !hk->isRegistered() && hk->isValid()) {
        ok = hk->registerHotkey();
    }
    if (!ok) {
        // Keep the previous key in effect, as the file still says.
        qWarning() << "hotkey: cannot set" << hotkeyName(id) << text << hk->lastError();
        hk->setShortcut(previous, wasRegistered);
        return false;
    }
    setValue(hotkeyKey(id), text);
    sync();
    return true;
}

void CDataConfig::SetDisplayLanguage(LAN_ID id)
{
    setValue(QStringLiteral("settings/display_lan"), static_cast<int>(id));
    sync();
    emit envChangeLanguage(id);
}

void CDataConfig::SetDeskAutoArrange(bool on)
{
    setValue(QStringLiteral("desk/auto-arrange"), on);
    sync();
}

bool CDataConfig::HasBoxColorIndex() const
{
    return contains(QStringLiteral("box/color-index"));
}

int CDataConfig::GetBoxColorTrans() const
{
    return value(QStringLiteral("box/color-trans"), 65).toInt();
}

BoxColor CDataConfig::GetBoxColor() const
{
    BoxColor c;
    c.trans = GetBoxColorTrans();
    c.index = value(QStringLiteral("box/color-index"), 0).toInt();
    return c;
}

bool CDataConfig::GetQuitConfirm() const
{
    return value(QStringLiteral("settings/quit_confirm"), true).toBool();
}

void CDataConfig::SetQuitConfirm(bool on)
{
    setValue(QStringLiteral("settings/quit_confirm"), on);
    sync();
    emit envQuitConfirmChanged(on);
}

bool CDataConfig::GetTodoReminderEnabled() const
{
    return value(QStringLiteral("settings/todo_reminder_enable"), true).toBool();
}

bool CDataConfig::GetIconSelectBadge() const
{
    return value(QStringLiteral("settings/icon_select_badge"), true).toBool();
}

bool CDataConfig::GetShortcutNoSuffix() const
{
    return value(QStringLiteral("settings/shortcut_no_suffix"), false).toBool();
}

bool CDataConfig::GetBoxDropAppend() const
{
    return value(QStringLiteral("box/drop_append"), true).toBool();
}

int CDataConfig::GetTodoWindowAlpha() const
{
    return value(QStringLiteral("settings/todo_window_alpha"), 180).toInt();
}

bool CDataConfig::GetWallpaperDynamic() const
{
    return value(QStringLiteral("wallpaper/dynamic"), false).toBool();
}

QString CDataConfig::GetWallpaperVideo() const
{
    return value(QStringLiteral("wallpaper/video"), QString()).toString();
}

void CDataConfig::GetBoxBorder(BoxBorder &out) const
{
    const ThemeBorder &themeBorder = theme_->theme().box.border;
    if (contains(QLatin1String(kBorderColorKey))) {
        const QVariant v = value(QLatin1String(kBorderColorKey));
        out.color = v.userType() == QMetaType::QColor ? v.value<QColor>() : QColor(v.toString());
    } else {
        out.color = themeBorder.color;
    }
    out.width = contains(QLatin1String(kBorderWidthKey)) ? value(QLatin1String(kBorderWidthKey)).toInt()
                                                         : themeBorder.width;
    out.width = std::clamp(out.width, 0, 10);
    out.trans = contains(QLatin1String(kBorderTransKey))
                    ? value(QLatin1String(kBorderTransKey)).toInt()
                    : static_cast<int>(std::round((1.0 - themeBorder.opacity) * 100.0));
    out.trans = std::clamp(out.trans, 0, 100);
}

void CDataConfig::SetBoxBorder(const BoxBorder &border)
{
    setValue(QLatin1String(kBorderColorKey), border.color);
    setValue(QLatin1String(kBorderWidthKey), std::clamp(border.width, 0, 10));
    setValue(QLatin1String(kBorderTransKey), std::clamp(border.trans, 0, 100));
    sync();
    emit envBoxBorderChanged();
}

QColor CDataConfig::GetBoxBorderColor() const
{
    BoxBorder b;
    GetBoxBorder(b);
    QColor c = b.color;
    c.setAlpha((100 - b.trans) * 255 / 100);
    return c;
}

int CDataConfig::GetBoxBorderWidth() const
{
    BoxBorder b;
    GetBoxBorder(b);
    return b.width;
}

void CDataConfig::SetToolboxVisible(bool on)
{
    setValue(QStringLiteral("toolbox/visible"), on);
    sync();
}

int CDataConfig::GetDeskIconSize()
{
    if (contains(QLatin1String(kDeskIconSizeKey))) {
        const int size = value(QLatin1String(kDeskIconSizeKey), kFallbackIconSize).toInt();
        if (size >= 16 && size <= 512) {
            return size;
        }
        setValue(QLatin1String(kDeskIconSizeKey), kFallbackIconSize);
        sync();
        return kFallbackIconSize;
    }
    int size = g_iconSizeSource ? g_iconSizeSource() : kFallbackIconSize;
    if (size < 16 || size > 512) {
        size = kFallbackIconSize;
    }
    SetDeskIconSize(size);
    return size;
}

void CDataConfig::SetDeskIconSize(int size)
{
    setValue(QLatin1String(kDeskIconSizeKey), size);
    sync();
}

LegacyWallpaperSettings CDataConfig::GetLegacyWallpaperSettings()
{
    const auto key = [](const char *name) { return QStringLiteral("wallpaper/") + QLatin1String(name); };
    if (contains(key("use-system"))) {
        const bool useSystem = value(key("use-system"), true).toBool();
        setValue(key("source"), useSystem ? QStringLiteral("system") : QStringLiteral("gradient"));
        remove(key("use-system"));
        sync();
    }
    static const QStringList sources = {QStringLiteral("system"), QStringLiteral("solid"), QStringLiteral("gradient"),
                                        QStringLiteral("image"), QStringLiteral("slideshow")};
    LegacyWallpaperSettings s;
    if (contains(key("source"))) {
        const QString text = value(key("source")).toString();
        if (sources.contains(text)) {
            s.source = text;
            s.present = true;
        }
    }
    const auto readColor = [&](const char *name, QColor &target) {
        if (contains(key(name))) {
            s.present = true;
            const QColor c(value(key(name)).toString());
            if (c.isValid()) {
                target = c;
            }
        }
    };
    readColor("solid", s.solid);
    readColor("gradient-from", s.gradientFrom);
    readColor("gradient-to", s.gradientTo);
    if (contains(key("image"))) {
        s.image = value(key("image")).toString();
        s.present = true;
    }
    if (contains(key("slideshow-dir"))) {
        s.slideshowDir = value(key("slideshow-dir")).toString();
        s.present = true;
    }
    if (contains(key("slideshow-interval"))) {
        s.slideshowInterval = value(key("slideshow-interval")).toInt();
        s.present = true;
    }
    if (contains(key("dim"))) {
        s.dim = std::clamp(value(key("dim")).toInt(), 0, 100) / 100.0;
        s.present = true;
    }
    if (contains(key("blur"))) {
        s.blur = value(key("blur")).toInt();
        s.present = true;
    }
    s.slideshowInterval = std::clamp(s.slideshowInterval, 1, 1440);
    s.dim = std::clamp(s.dim, 0.0, 1.0);
    s.blur = std::clamp(s.blur, 0, 40);
    if (!sources.contains(s.source)) {
        s.source = QStringLiteral("system");
    }
    return s;
}

void CDataConfig::Save()
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    emit envSaveConfig();
    syncNow();
    const QFileInfo info(fileName());
    const SettingsFileCounts counts = settingsFileCounts();
    diagLog(DiagCategory::Config, QStringLiteral("[config] save path=%1 ms=%2 size=%3 status=%4 reads=%5 writes=%6")
                                      .arg(QDir::toNativeSeparators(fileName()))
                                      .arg(QDateTime::currentMSecsSinceEpoch() - start)
                                      .arg(fileSizeText(info))
                                      .arg(static_cast<int>(status()))
                                      .arg(counts.reads)
                                      .arg(counts.writes));
}

namespace {

// The one store. Never destroyed by a static destructor: the program's end
// closes it (writing what is pending) from its shutdown list, while the
// application and everything the store uses still exist.
CDataConfig *&configHolder()
{
    static CDataConfig *holder = nullptr;
    return holder;
}

int &configShutdownStep()
{
    static int id = 0;
    return id;
}

bool closeDataConfig()
{
    platform::removeShutdownStep(configShutdownStep());
    configShutdownStep() = 0;
    CDataConfig *&holder = configHolder();
    delete holder;
    holder = nullptr;
    return true;
}

} // namespace

CDataConfig *dataConfig()
{
    CDataConfig *&holder = configHolder();
    if (!holder) {
        holder = new CDataConfig(dataRoot() + QStringLiteral("/dvconfig.dat"));
        // Closed with the last steps, beside the log's: after every worker
        // and every window that may still write a setting as it goes.
        configShutdownStep() = platform::addShutdownStep(
            "settings store", [](int) { return closeDataConfig(); }, platform::ShutdownPhase::Log);
    }
    return holder;
}

void resetDataConfigForTest()
{
    closeDataConfig();
}
