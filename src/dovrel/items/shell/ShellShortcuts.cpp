/*
 * Reads, completes and creates shortcuts, and turns an icon location text into an image. Shortcut
 * file formats are left to the platform layer, while symbolic links are made here under a
 * temporary name and then renamed into place. Icon locations pass through variable expansion,
 * splitting off the index, Qt's image reader and, when that yields nothing, the platform's own
 * icon drawing. Nothing but a compiled pattern is kept between calls.
 */
#include "dovrel/items/shell/ShellShortcuts.h"

#include "platform/shell/ShellLink.h"
#include "platform/gui/shell/ShellIcons.h"
#include "platform/gui/shell/SystemImageList.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "%NAME%" replaced by the variable's value; unknown names stay as written.
QString expandPercentVariables(const QString &text)
{
    // At least one character must stand between the percent signs, so "%%" is left alone. Inserted
    // values are not expanded again. With HOME set to /home/u, "%HOME%/a.png" becomes
    // "/home/u/a.png".
    static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString out;
    int last = 0;
    auto it = variable.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        out += env.contains(name) ? env.value(name) : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// lstat examines the link itself, so a link whose target is gone still counts.
bool isSymLinkPath(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Puts a symbolic link at `path`, replacing only a link that is there.
bool placeSymLink(const QString &target, const QString &path)
{
    // QFileInfo::exists follows links and is false for a dangling one, which therefore passes and
    // gets replaced. A real file or folder at the path is refused.
    if (QFileInfo::exists(path) && !isSymLinkPath(path)) {
        return false;
    }
    const QByteArray link = QFile::encodeName(path);
    // symlink fails when the name is taken, so a leftover temporary link is removed first. The
    // temporary name lies in the same folder, which lets rename replace the old link in one step,
    // without a moment in which the path is missing.
    const QByteArray temp = link + ".dvlink~";
    ::unlink(temp.constData());
    if (::symlink(QFile::encodeName(target).constData(), temp.constData()) != 0) {
        return false;
    }
    if (std::rename(temp.constData(), link.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

} // namespace

bool readShortcutLinkInfo(const QString &path, std::uint32_t &dataFlags, QString &target)
{
    // Both outputs are reset before reading, so callers that ignore the result see 0 and an empty
    // target on failure.
    dataFlags = 0;
    target.clear();
    platform::ShortcutInfo info;
    if (platform::readShortcut(path.toStdString(), info) != platform::kOk) {
        return false;
    }
    dataFlags = info.dataFlags;
    target = QString::fromStdString(info.target);
    return true;
}

bool resolveShortcutPath(const QString &path, QString &target)
{
    std::uint32_t flags = 0;
    readShortcutLinkInfo(path, flags, target);
    return target.isEmpty();
}

// Fills in only a missing working directory; false means nothing was changed, also when one is
// already set.
bool fixShortcutWorkingDirectory(const QString &path)
{
    if (path.size() < 8 || !path.right(8).toLower().endsWith(QLatin1String(".desktop"))) {
        return false;
    }
    const std::string native = path.toStdString();
    platform::ShortcutInfo info;
    if (platform::readShortcut(native, info) != platform::kOk || !info.workingDir.empty()) {
        return false;
    }
    // Only an absolute local path has a folder that can be used; command names and addresses with
    // a scheme are refused.
    if (info.target.empty() || info.target[0] != '/' || info.target.find("://") != std::string::npos) {
        return false;
    }
    // "/usr/bin/tool" gives "/usr/bin". "/tool" gives an empty text, which stands for the root
    // folder.
    std::string folder = info.target.substr(0, info.target.rfind('/'));
    if (folder.empty()) {
        folder = "/";
    }
    return platform::setDesktopShortcutWorkingDir(native, folder) == platform::kOk;
}

bool createShortcutFile(const QString &target, const QString &shortcutPath, const QString &description,
                        const QString &arguments, const QString &workingDir)
{
    if (target.isEmpty() || shortcutPath.isEmpty()) {
        return false;
    }
    // The kind of the shortcut path decides what is written: a desktop entry through the platform
    // layer, or a symbolic link for a path of no shortcut kind. Windows links are refused.
    switch (platform::shortcutKindOf(shortcutPath.toStdString())) {
    case platform::ShortcutKind::DesktopEntry: {
        platform::ShortcutInfo info;
        info.target = target.toStdString();
        info.arguments = arguments.toStdString();
        info.description = description.toStdString();
        info.workingDir = workingDir.toStdString();
        return platform::writeDesktopShortcut(shortcutPath.toStdString(), info) == platform::kOk;
    }
    case platform::ShortcutKind::WindowsLink:
        return false;
    default:
        break;
    }
    // A symbolic link stores nothing but its target, so the call fails rather than silently losing
    // the other details.
    if (!description.isEmpty() || !arguments.isEmpty() || !workingDir.isEmpty()) {
        return false;
    }
    return placeSymLink(target, shortcutPath);
}

int systemIconIndex(const QString &path)
{
    return platform::SystemImageList::indexOfPath(path);
}

// The result fits within size x size and may be smaller on one side. It is null for an empty
// location, a size below 1 or a text starting with "@".
QImage loadIconFromLocation(const QString &location, int size)
{
    if (location.isEmpty() || size < 1) {
        return QImage();
    }
    QString text = location;
    if (text.contains('%')) {
        text = expandPercentVariables(text);
    }
    if (text.isEmpty() || text.startsWith('@')) {
        return QImage();
    }
    QString file = text;
    int index = 0;
    // "icons.tif,2" is split into the file "icons.tif" and index 2. An index that is not a number
    // becomes 0, the first image.
    const int comma = text.lastIndexOf(',');
    if (comma >= 0) {
        file = text.left(comma);
        index = text.mid(comma + 1).trimmed().toInt();
    }
    QImageReader reader(file);
    if (reader.canRead()) {
        // The index is not used to jump inside an .ico file, whose images are commonly the same
        // icon at different sizes.
        if (index > 0 && !file.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
            reader.jumpToImage(index);
        }
        const QSize natural = reader.size();
        // Must be set before read. A 64 x 32 picture asked for at 48 is read as 48 x 24; when the
        // format does not tell its size, the square is used.
        reader.setScaledSize(natural.isValid() ? natural.scaled(size, size, Qt::KeepAspectRatio) : QSize(size, size));
        const QImage image = reader.read();
        if (!image.isNull()) {
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    // Reached when Qt cannot read or decode the file. The index plays no part here.
    return platform::renderIconSource(platform::iconSourceForPath(file), size);
}
