/*
 * Turns theme folders on disk into JSON documents that can be merged, upgraded and handed to
 * ThemeData. The functions keep no state between calls: paths are built anew from dataRoot(), so a
 * moved data root takes effect at the next call. ThemeManager loads a file, resolves its images,
 * merges it over a base if it names one, and migrates the result last. Failures come back as false
 * or an empty name, or only go to the log.
 */
#include "dovrel/core/theme/ThemeFiles.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/theme/ThemeData.h"
#include "dovrel/core/base/FileUtil.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

const char *const kActiveFile = "active.txt";
// A theme document is small; anything much larger is not one.
const qint64 kMaxThemeFileSize = 4 * 1024 * 1024;

// The translation context of this file's user-facing texts.
struct ThemeFileTexts {
    Q_DECLARE_TR_FUNCTIONS(ThemeFiles)
};

} // namespace

QString themesDir()
{
    return dataRoot() + QStringLiteral("/themes");
}

QString themeFilePath(const QString &name)
{
    return themesDir() + QLatin1Char('/') + name + QStringLiteral("/theme.json");
}

bool isValidThemeName(const QString &name)
{
    // The name becomes a path component in themeFilePath(), so separators and dot names would lead
    // to another folder. A NUL character is refused too, since C-string file calls would end the
    // path there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// `out` is assigned only after every check has passed, so a failed load leaves the caller's object
// as it was.
bool loadThemeFile(const QString &path, QJsonObject &out, QString *errorText)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes, kMaxThemeFileSize)) {
        // The read reports only success or failure, so the reason is worked out afterwards from
        // the file's state. A missing file ends in the last, general text.
        const QFileInfo info(path);
        const QString why = info.isFile() && info.size() > kMaxThemeFileSize ? ThemeFileTexts::tr("文件过大")
                            : info.exists() && !info.isFile()                ? ThemeFileTexts::tr("不是文件")
                                                                             : ThemeFileTexts::tr("无法读取");
        setErrorText(errorText, ThemeFileTexts::tr("打开失败: %1 (%2)").arg(path, why));
        return false;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) {
        setErrorText(errorText, ThemeFileTexts::tr("JSON 解析失败: %1 (偏移 %2)")
                                .arg(err.errorString(), QString::number(err.offset)));
        return false;
    }
    if (!doc.isObject()) {
        setErrorText(errorText, ThemeFileTexts::tr("主题文件根节点必须是对象: %1").arg(path));
        return false;
    }
    out = doc.object();
    return true;
}

QJsonObject defaultThemeDocument()
{
    // The member initialisers of ThemeData supply these values, so a default changed there also
    // changes a newly written default theme.
    return ThemeData().toJson();
}

QJsonObject mergeThemeObjects(const QJsonObject &base, const QJsonObject &overlay)
{
    QJsonObject result = base;
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const QJsonValue mine = result.value(it.key());
        // Only a pair of objects is merged deeper; an array, a null or a change of type replaces
        // the base value whole. Base {"box":{"radius":8,"color":"#102030"}} under
        // {"box":{"radius":12}} gives radius 12 and keeps the colour.
        if (it.value().isObject() && mine.isObject()) {
            result.insert(it.key(), mergeThemeObjects(mine.toObject(), it.value().toObject()));
        } else {
            result.insert(it.key(), it.value());
        }
    }
    return result;
}

QJsonObject migrateThemeDocument(const QJsonObject &doc)
{
    const QJsonValue vv = doc.value(QLatin1String("version"));
    int v = 0;
    // A version that is absent, not a number, fractional or huge counts as 0, so every upgrade
    // step runs. The bound also keeps the cast to int within range.
    if (vv.isDouble() && std::floor(vv.toDouble()) == vv.toDouble() && std::abs(vv.toDouble()) < 1e9) {
        v = static_cast<int>(vv.toDouble());
    }
    QJsonObject out = doc;
    // Must come before the next step, which removes "widget". An existing "toolbox" wins over the
    // old section.
    if (v < 2 && out.value(QLatin1String("widget")).isObject() && !out.contains(QLatin1String("toolbox"))) {
        out.insert(QStringLiteral("toolbox"), out.value(QLatin1String("widget")));
    }
    // The steps build on each other: a version 1 document passes through all three, a version 3
    // one only loses the box's "opacity" below.
    if (v < 3) {
        for (const char *key : {"widget", "wallpaper", "desktop", "todo"}) {
            out.remove(QLatin1String(key));
        }
        if (out.value(QLatin1String("toolbox")).isObject()) {
            QJsonObject tb = out.value(QLatin1String("toolbox")).toObject();
            for (const char *key : {"color", "opacity", "border"}) {
                tb.remove(QLatin1String(key));
            }
            out.insert(QStringLiteral("toolbox"), tb);
        }
    }
    if (v < 4 && out.value(QLatin1String("box")).isObject()) {
        QJsonObject box = out.value(QLatin1String("box")).toObject();
        box.remove(QLatin1String("opacity"));
        out.insert(QStringLiteral("box"), box);
    }
    out.insert(QStringLiteral("version"), 4);
    return out;
}

void resolveThemeImages(QJsonObject &doc, const QString &folder, const QString &root)
{
    if (folder.isEmpty()) {
        return;
    }
    for (const char *section : {"box", "toolbox"}) {
        const QJsonValue sv = doc.value(QLatin1String(section));
        if (!sv.isObject()) {
            continue;
        }
        // toObject() gives a copy, so the changed section has to be inserted into `doc` again at
        // the end of the loop.
        QJsonObject obj = sv.toObject();
        const QJsonValue iv = obj.value(QLatin1String("image"));
        if (!iv.isString() || iv.toString().isEmpty()) {
            continue;
        }
        const std::string image = iv.toString().toStdString();
        const std::string joined =
            platform::isAbsolutePath(image) ? image : platform::joinPath(folder.toStdString(), image);
        // Normalising before the containment test makes ".." count: from <themes>/ocean,
        // "img/a.png" stays inside, while "../../a.png" ends up beside the themes folder and is
        // dropped.
        const std::string resolved = platform::normalizePath(joined);
        if (platform::isAbsolutePath(image) || !platform::pathIsInside(resolved, root.toStdString())) {
            qWarning() << "theme: image outside the themes folder:" << iv.toString();
            // The member is emptied, not removed, so that when this document is merged over a base
            // it still replaces the base's image.
            obj.insert(QStringLiteral("image"), QString());
        } else {
            obj.insert(QStringLiteral("image"), QString::fromStdString(resolved));
        }
        doc.insert(QLatin1String(section), obj);
    }
}

void migrateThemeFiles()
{
    const QDir dir(themesDir());
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // Only the last suffix is cut: "sea.blue.json" goes to "sea.blue/theme.json".
        const QString folder = dir.filePath(file.completeBaseName());
        const QString target = folder + QStringLiteral("/theme.json");
        // A theme already in its folder is not overwritten; the loose file then stays where it is.
        if (QFileInfo::exists(target)) {
            continue;
        }
        QDir().mkpath(folder);
        // A rename, or a copy that takes its name only when whole and then the source goes.
        if (platform::movePath(QFile::encodeName(file.absoluteFilePath()).toStdString(),
                               QFile::encodeName(target).toStdString()) == platform::kOk) {
            qInfo() << "theme: migrated" << file.absoluteFilePath() << "->" << target;
        } else {
            qWarning() << "theme: migrate failed:" << file.absoluteFilePath();
        }
    }
}

QString readActiveThemeName()
{
    QByteArray bytes;
    if (!readWholeFile(themesDir() + QLatin1Char('/') + QLatin1String(kActiveFile), bytes, 4096)) {
        return QString();
    }
    // Everything from the first NUL on is cut before decoding, so "ocean" followed by NUL bytes
    // reads as "ocean". The result is not checked here; chooseActiveTheme() does that.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    return QString::fromUtf8(bytes).trimmed();
}

// A failed write is only logged, so a caller cannot tell that the choice will not be found at the
// next start.
void writeActiveThemeName(const QString &name)
{
    QDir().mkpath(themesDir());
    const std::string path = (themesDir() + QLatin1Char('/') + QLatin1String(kActiveFile)).toStdString();
    if (!atomicWriteFile(path, name.toUtf8().toStdString())) {
        qWarning() << "theme: cannot write active.txt:" << QString::fromLocal8Bit(std::strerror(errno));
    }
}
