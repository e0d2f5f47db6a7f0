// The wallpaper of the user's desktop environment as the wallpaper engine
// asks for it: ~/.fehbg, Plasma's applets file and the helper programs'
// output (gsettings, xfconf-query), all of which any program of the user can
// write. Input: the desktop name, feh's file and Plasma's file as chunks (see
// takeChunk), then the helper programs' answers, one chunk per call in the
// order they are asked. "$PICS" in any of them stands for a folder of real
// pictures (and a Plasma wallpaper package, "$PICS/pkg"). What it promises:
// the answer is an existing regular file or nothing, and a position the
// wallpaper knows. And a ~/.fehbg as feh writes it, made of the fuzz bytes
// (a picture that is there, each of feh's placements, other lines around),
// gives that picture at that placement.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/wallpaper/DesktopEnvWallpaper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <vector>

namespace desktop_wallpaper_target {

namespace {

QString g_pics;
DesktopEnvProbe g_probe;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("desktop_wallpaper", what);
    }
}

QByteArray withPictures(const std::string &chunk)
{
    QByteArray text = QByteArray::fromStdString(chunk);
    return text.replace("$PICS", QFile::encodeName(g_pics));
}

void writePicture(const QString &path)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QDir().mkpath(QFileInfo(path).absolutePath());
    check(image.save(path, "PNG"), "cannot write a picture");
}

std::string chunk(const std::string &text)
{
    std::string out;
    out += char(text.size() & 0xff);
    out += char(text.size() >> 8);
    return out + text;
}

void writeSeeds()
{
    const std::string feh = "#!/bin/sh\nfeh --no-fehbg --bg-max '$PICS/sky one.png' \n";
    const std::string plasma = "[Containments][1][General]\nImage=file:///not/this.png\n\n"
                               "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://$PICS/a.png\n"
                               "SlidePaths=/usr/share/wallpapers\n";
    const std::string package = "[Containments][7][Wallpaper][org.kde.image][General]\nImage=$PICS/pkg\n";
    dvfuzz::writeSeed("gnome", chunk("ubuntu:GNOME") + chunk("") + chunk("") + chunk("'file://$PICS/sky%20one.png'\n")
                                   + chunk("'prefer-dark'\n") + chunk("'file://$PICS/a.png'\n") + chunk("'scaled'\n"));
    dvfuzz::writeSeed("mate", chunk("MATE") + chunk("") + chunk("") + chunk("'$PICS/a.png'\n") + chunk("'stretched'\n"));
    dvfuzz::writeSeed("xfce", chunk("XFCE") + chunk("") + chunk("")
                                  + chunk("/backdrop/screen0/monitorVGA-1/workspace1/last-image\n"
                                          "/backdrop/screen0/monitorVGA-1/workspace0/last-image\n")
                                  + chunk("$PICS/a.png\n") + chunk("$PICS/sky one.png\n"));
    dvfuzz::writeSeed("plasma", chunk("KDE") + chunk("") + chunk(plasma));
    dvfuzz::writeSeed("plasma-package", chunk("KDE") + chunk("") + chunk(package));
    dvfuzz::writeSeed("feh", chunk("i3") + chunk(feh) + chunk(""));
    dvfuzz::seedsWritten();
}


void checkGeneratedFeh(const std::uint8_t *data, std::size_t size)
{
    static const std::pair<const char *, int> placements[] = {
        {"--bg-center", 0}, {"--bg-tile", 1}, {"--bg-scale", 2}, {"--bg-max", 3}, {"--bg-fill", 4}};
    static const char *const pictures[] = {"/a.png", "/sky one.png"};
    dvfuzz::ByteSource bytes(data, size);
    const auto &placement = bytes.pick(placements);
    const QString picture = g_pics + QLatin1String(bytes.pick(pictures));
    std::string text = "#!/bin/sh\n";
    if (bytes.flag()) {
        text += "# " + bytes.utf8Text(12) + "\n";
    }
    text += std::string("feh ") + (bytes.flag() ? "--no-fehbg " : "") + placement.first + " '" +
            QFile::encodeName(picture).toStdString() + "' \n";
    if (!dvfuzz::writeFile(QFile::encodeName(g_probe.home + QStringLiteral("/.fehbg")).toStdString(), text) ||
        !dvfuzz::writeFile(QFile::encodeName(g_probe.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"))
                               .toStdString(),
                           std::string())) {
        return;
    }
    DesktopEnvProbe probe = g_probe;
    probe.desktop = QStringLiteral("i3");
    probe.run = nullptr;
    const DesktopEnvWallpaper found = readDesktopEnvWallpaper(probe);
    check(found.file == picture && found.position == placement.second,
          "a ~/.fehbg as feh writes it gives \"" + found.file.toStdString() + "\" at " +
              std::to_string(found.position) + ":\n" + text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    g_pics = QString::fromStdString(dvfuzz::privateRoot()) + QStringLiteral("/pics");
    for (const char *name : {"/a.png", "/sky one.png", "/pkg/contents/images/1920x1080.png",
                             "/pkg/contents/images/800x600.png"}) {
        writePicture(g_pics + QLatin1String(name));
    }
    g_probe.home = QString::fromStdString(dvfuzz::privateRoot()) + QStringLiteral("/wallpaper-home");
    g_probe.configHome = g_probe.home + QStringLiteral("/.config");
    QDir().mkpath(g_probe.configHome);
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkGeneratedFeh(data, size);
    const QByteArray desktop = withPictures(dvfuzz::takeChunk(data, size));
    const QByteArray feh = withPictures(dvfuzz::takeChunk(data, size));
    const QByteArray plasma = withPictures(dvfuzz::takeChunk(data, size));
    std::vector<QString> answers;
    while (size > 0) {
        answers.push_back(QString::fromUtf8(withPictures(dvfuzz::takeChunk(data, size))));
    }
    const std::string fehPath = QFile::encodeName(g_probe.home + QStringLiteral("/.fehbg")).toStdString();
    const std::string plasmaPath =
        QFile::encodeName(g_probe.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc")).toStdString();
    if (!dvfuzz::writeFile(fehPath, feh.toStdString()) || !dvfuzz::writeFile(plasmaPath, plasma.toStdString())) {
        return 0;
    }
    DesktopEnvProbe probe = g_probe;
    probe.desktop = QString::fromUtf8(desktop);
    std::size_t next = 0;
    for (int withHelpers = 0; withHelpers < 2; ++withHelpers) {
        if (!withHelpers) {
            probe.run = nullptr;
        } else {
            next = 0;
            probe.run = [&answers, &next](const QString &, const QStringList &) {
                return next < answers.size() ? answers[next++] : QString();
            };
        }
        const DesktopEnvWallpaper found = readDesktopEnvWallpaper(probe);
        check(found.position >= 0 && found.position <= 5, "a position the wallpaper does not know");
        if (!found.file.isEmpty()) {
            const QFileInfo info(found.file);
            check(info.isFile() && info.isReadable(), "the answer is no readable file");
        }
    }
    return 0;
}

} // namespace desktop_wallpaper_target
