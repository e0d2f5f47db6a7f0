/*
 * Turns the current set of monitors into file names for saved layouts, and moves unreadable data
 * files out of the way. A monitor's key part feeds the layout key, which the slot key extends; a
 * key passed to a path function becomes part of a file name in the given folder, or in
 * userDataDir() for the variants without a folder. Archiving moves the file first and only then
 * logs and tells the user. Its usual notice is also the handler for registry hives, so both read
 * alike.
 */
#include "dovrel/core/data/LayoutFiles.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/base/FileUtil.h"

#include "dovrel/core/startup/UserNotices.h"
#include "platform/fs/SetAside.h"
#include "platform/registry/RegistryHive.h"

#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Part of every file name built here: another value makes the program look for new files and
// leaves the existing ones unread.
const char *const kLayoutVersion = "v1";

// The translation context of this file's user-facing texts.
struct LayoutFilesTexts {
    Q_DECLARE_TR_FUNCTIONS(LayoutFiles)
};

std::string inFolder(const QString &dataDir, const QString &name)
{
    QString folder = dataDir;
    // "/a/b//" and "x.json" give "/a/b/x.json"; the size check keeps the root folder "/" from
    // being cut to nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return (folder + QLatin1Char('/') + name).toStdString();
}
} // namespace

QString screenLayoutKeyPart(const ScreenInfo &screen)
{
    const QRect &r = screen.monitorRect;
    // A DPI of 96.5 on a 1920 by 1080 monitor at the origin with id "A" gives
    // "(96)(0_0_1920_1080)(A)". The id goes in last, so a "%1" inside it is not taken for a
    // marker.
    return QStringLiteral("(%1)(%2_%3_%4_%5)(%6)")
        .arg(static_cast<int>(screen.dpiX))
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height())
        .arg(screen.deviceId);
}

QString screenLayoutKey(const std::vector<ScreenInfo> &screens)
{
    // Needs its own pass: whether a monitor without an id is left out depends on the whole list.
    bool anyId = false;
    for (const ScreenInfo &s : screens) {
        anyId = anyId || !s.deviceId.isEmpty();
    }
    QString text = QStringLiteral("dovrel");
    int count = 0;
    // The digest depends on the order of the list: the same monitors in another order give another
    // key.
    for (const ScreenInfo &s : screens) {
        if (anyId && s.deviceId.isEmpty()) {
            continue;
        }
        text += screenLayoutKeyPart(s) + QLatin1Char('#');
        // Counts the monitors hashed, not those passed in: three with one lacking an id give 2.
        ++count;
    }
    const QByteArray bytes = text.toUtf8();
    const std::string digest = md5Hex(bytes.constData(), std::size_t(bytes.size()));
    return QStringLiteral("(%1)(%2)").arg(QString::fromStdString(digest)).arg(count);
}

QString screenSlotKey(const std::vector<ScreenInfo> &screens, int number)
{
    return QStringLiteral("%1(%2)").arg(screenLayoutKey(screens)).arg(number);
}

std::string deskLayoutFilePathIn(const QString &dataDir, const QString &key)
{
    return inFolder(dataDir, QStringLiteral("user%1-desk-%2.json").arg(kLayoutVersion, key));
}

std::string boxPosFilePathIn(const QString &dataDir, const QString &key)
{
    return inFolder(dataDir, QStringLiteral("user%1-box-pos-%2.json").arg(kLayoutVersion, key));
}

std::string boxPublicFilePathIn(const QString &dataDir)
{
    return inFolder(dataDir, QStringLiteral("user%1-box-public.json").arg(kLayoutVersion));
}

std::string windowPlacesFilePathIn(const QString &dataDir)
{
    return inFolder(dataDir, QStringLiteral("user%1-window-places.json").arg(kLayoutVersion));
}

std::string windowPlacesFilePath()
{
    return windowPlacesFilePathIn(userDataDir());
}

std::string deskLayoutFilePath(const QString &key)
{
    return deskLayoutFilePathIn(userDataDir(), key);
}

std::string boxPosFilePath(const QString &key)
{
    return boxPosFilePathIn(userDataDir(), key);
}

std::string boxPublicFilePath()
{
    return boxPublicFilePathIn(userDataDir());
}

bool archiveCorruptDataFile(const std::string &path, std::string *movedTo, const QString &userText)
{
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    // Follows links, so a link to a regular file goes on, while a dangling link or a folder stops
    // here.
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0) {
        return false;
    }
    // A link is never read (it is not one of the program's own files): the
    // user is told that, not that the file was damaged.
    const bool link = fs::is_symlink(path, ec);
    // Never over an earlier archive: each damaged copy keeps its own number.
    std::string archive;
    if (platform::setAsideFile(path, ".corrupt", archive) != platform::kOk) {
        return false;
    }
    qWarning("%s", (QStringLiteral("utils: 数据文件解析失败，已留档到") + QString::fromStdString(archive))
                       .toUtf8()
                       .constData());
    // Found out before the move, as `path` no longer names the link afterwards.
    if (link) {
        tellUser(LayoutFilesTexts::tr("文件 %1 是符号链接，程序不跟随链接读取，已移到 %2 保留原链接，程序改用默认内容。")
                     .arg(QString::fromStdString(path), QString::fromStdString(archive)));
    } else if (userText.isEmpty()) {
        tellDataFileSetAside(path, archive);
    } else {
        tellUser(userText.arg(QDir::toNativeSeparators(QString::fromStdString(archive))));
    }
    if (movedTo) {
        *movedTo = archive;
    }
    return true;
}

void tellDataFileSetAside(const std::string &path, const std::string &archive)
{
    tellUser(LayoutFilesTexts::tr("文件 %1 无法读取，已移到 %2 保留原内容，程序改用默认内容。")
                 .arg(QString::fromStdString(path), QString::fromStdString(archive)));
}

void tellUserOfSetAsideHives()
{
    platform::setHiveSetAsideHandler(&tellDataFileSetAside);
}
