#include "dovrel/core/data/LayoutFiles.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/base/FileUtil.h"

#include <QtGlobal>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const char *const kLayoutVersion = "v1";

std::string inFolder(const QString &dataDir, const QString &name)
{
    QString folder = dataDir;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return (folder + QLatin1Char('/') + name).toStdString();
}
} // namespace

QString screenLayoutKeyPart(const ScreenInfo &screen)
{
    const QRect &r = screen.monitorRect;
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
    bool anyId = false;
    for (const ScreenInfo &s : screens) {
        anyId = anyId || !s.deviceId.isEmpty();
    }
    QString text = QStringLiteral("dovrel");
    int count = 0;
    for (const ScreenInfo &s : screens) {
        if (anyId && s.deviceId.isEmpty()) {
            continue;
        }
        text += screenLayoutKeyPart(s) + QLatin1Char('#');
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

bool archiveCorruptDataFile(const std::string &path)
{
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0) {
        return false;
    }
    const std::string archive = path + ".corrupt";
    if (std::rename(path.c_str(), archive.c_str()) != 0) {
        fs::copy_file(path, archive, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return false;
        }
        fs::remove(path, ec);
    }
    qWarning("%s", (QStringLiteral("utils: 数据文件解析失败，已留档到") + QString::fromStdString(archive))
                       .toUtf8()
                       .constData());
    return true;
}
