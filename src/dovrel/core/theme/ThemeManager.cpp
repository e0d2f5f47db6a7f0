/*
 * Keeps the active theme as three things that change together: the parsed values and the two
 * pixmaps. Construction prepares the themes folder, picks the active name and loads it;
 * switchTheme() changes name and file and then goes through the same reload(). reload() resolves
 * images, merges an optional base, migrates and applies, then emits themeChanged(). When the
 * active file cannot be loaded, the built-in document is applied instead, while the active name
 * stays.
 */
#include "dovrel/core/theme/ThemeManager.h"

#include "dovrel/core/theme/ThemeFiles.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/ImageFile.h"
#include "platform/fs/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <cerrno>
#include <cstring>

namespace {

const char *const kDefaultName = "default";

// An empty path and an unreadable image both give a null pixmap, which paintThemePanel() skips;
// only the second is logged.
QPixmap loadThemeImage(const QString &path)
{
    if (path.isEmpty()) {
        return QPixmap();
    }
    const QImage image = readImageFile(path);
    if (image.isNull()) {
        qWarning() << "theme: cannot load image:" << path;
        return QPixmap();
    }
    return QPixmap::fromImage(image);
}

} // namespace

ThemeManager &ThemeManager::instance()
{
    // Never destroyed: an object of the application's, holding its pictures,
    // must not end after it.
    static auto *manager = new ThemeManager;
    return *manager;
}

// The themeChanged() sent by this first load reaches nobody, since nothing can be connected yet;
// owners read the state once themselves.
ThemeManager::ThemeManager()
{
    initialize();
}

void ThemeManager::initialize()
{
    const QString dir = themesDir();
    QDir().mkpath(dir);
    // Runs before the test for the default file, so a loose "default.json" becomes the default
    // theme and is not passed over for a newly written built-in one.
    migrateThemeFiles();

    const QString defaultFile = themeFilePath(QLatin1String(kDefaultName));
    if (!QFileInfo::exists(defaultFile)) {
        QDir().mkpath(QFileInfo(defaultFile).absolutePath());
        const QByteArray text = QJsonDocument(defaultThemeDocument()).toJson(QJsonDocument::Indented);
        if (!atomicWriteFile(defaultFile.toStdString(), text.toStdString())) {
            lastError_ = tr("无法写入主题文件: %1").arg(fileErrorReason(platform::lastError()));
            qWarning() << "theme: cannot write default theme file:" << lastError_;
        }
    }

    chooseActiveTheme();
    reload();
}

void ThemeManager::chooseActiveTheme()
{
    // Remembered so that reload() can notice that the data root has changed since this choice.
    themesRoot_ = themesDir();
    QString name = readActiveThemeName();
    if (name.isEmpty()) {
        name = QLatin1String(kDefaultName);
    }
    // The name comes from a text file, so it is checked before it is used as a folder. Falling
    // back changes only the members; "active.txt" keeps its text.
    if (!isValidThemeName(name) || !QFileInfo::exists(themeFilePath(name))) {
        qWarning() << "theme: active theme missing, fallback to default:"
                   << (isValidThemeName(name) ? themeFilePath(name) : name);
        name = QLatin1String(kDefaultName);
    }
    activeName_ = name;
    activeFile_ = themeFilePath(name);
}

QString ThemeManager::basePath(const QString &base) const
{
    const std::string root = themesDir().toStdString();
    std::string path;
    // A text without separators is first tried as a theme name: "ocean" and "ocean.json" both find
    // <themes>/ocean/theme.json. If there is none, the text is taken as a file directly in the
    // themes folder.
    if (!base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\'))) {
        QString name = base;
        if (name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
            name.chop(5);
        }
        if (isValidThemeName(name) && QFileInfo::exists(themeFilePath(name))) {
            return themeFilePath(name);
        }
        path = platform::joinPath(root, base.toStdString());
    } else {
        // A path is taken relative to the active theme's folder and must stay
        // inside the themes folder.
        const std::string text = QString(base).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
        if (platform::isAbsolutePath(text)) {
            return QString();
        }
        // With "ocean" active, "../dark/theme.json" becomes <themes>/dark/theme.json after
        // normalising and is accepted; one more "../" leaves the themes folder and gives "".
        path = platform::joinPath(QFileInfo(activeFile_).absolutePath().toStdString(), text);
    }
    path = platform::normalizePath(path);
    return platform::pathIsInside(path, root) ? QString::fromStdString(path) : QString();
}

bool ThemeManager::reload()
{
    const QString root = themesDir();
    if (root != themesRoot_) {
        // The data folder moved: the active theme is the one named there.
        chooseActiveTheme();
    }
    QJsonObject doc;
    QString error;
    if (!loadThemeFile(activeFile_, doc, &error)) {
        lastError_ = error;
        qWarning() << "theme: load failed, fallback to builtin:" << error;
        // The signal is sent here as well, because the values and pixmaps have been replaced by
        // the built-in ones.
        apply(migrateThemeDocument(defaultThemeDocument()));
        emit themeChanged();
        return false;
    }
    // Images are resolved before merging, each document against its own folder; afterwards nothing
    // would show which document an image came from.
    resolveThemeImages(doc, QFileInfo(activeFile_).absolutePath(), root);

    const QJsonValue baseValue = doc.value(QLatin1String("base"));
    const QString base = baseValue.isString() ? baseValue.toString() : QString();
    // Just one level is followed: a "base" inside the base document is not loaded. A base that
    // fails is logged, and the theme is applied without it.
    if (!base.isEmpty()) {
        const QString path = basePath(base);
        QJsonObject baseDoc;
        QString baseError;
        if (path.isEmpty()) {
            qWarning() << "theme: base load failed:" << QStringLiteral("outside the themes folder: %1").arg(base);
        } else if (!loadThemeFile(path, baseDoc, &baseError)) {
            qWarning() << "theme: base load failed:" << baseError;
        } else {
            resolveThemeImages(baseDoc, QFileInfo(path).absolutePath(), root);
            doc = mergeThemeObjects(baseDoc, doc);
        }
    }
    lastError_.clear();
    apply(migrateThemeDocument(doc));
    emit themeChanged();
    return true;
}

bool ThemeManager::switchTheme(const QString &requested)
{
    QString name = requested.trimmed();
    if (name.isEmpty()) {
        name = QLatin1String(kDefaultName);
    }
    if (!isValidThemeName(name)) {
        lastError_ = tr("打开失败: %1 (%2)").arg(name, QStringLiteral("invalid theme name"));
        qWarning() << "theme: switch failed:" << lastError_;
        return false;
    }
    // If the active file has vanished, this shortcut is not taken and the load below reports the
    // failure.
    if (name == activeName_ && QFileInfo::exists(activeFile_)) {
        return true;
    }
    const QString file = themeFilePath(name);
    QJsonObject doc;
    QString error;
    // This load is a trial that protects the current state; reload() reads the file again to add
    // base and images.
    if (!loadThemeFile(file, doc, &error)) {
        lastError_ = error;
        qWarning() << "theme: switch failed:" << error;
        return false;
    }
    activeName_ = name;
    activeFile_ = file;
    // Written before reload(), which reads the name back from "active.txt" when the themes folder
    // has changed.
    writeActiveThemeName(name);
    reload();
    return true;
}

// Runs before themeChanged() is emitted, so that listeners already see the new values. The
// accessors return references to these members, whose contents change here.
void ThemeManager::apply(const QJsonObject &doc)
{
    theme_ = ThemeData::fromJson(doc);
    boxPixmap_ = loadThemeImage(theme_.box.image);
    toolboxPixmap_ = loadThemeImage(theme_.toolbox.image);
}
