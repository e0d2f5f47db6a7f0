#include "dovrel/wallpaper/DesktopEnvWallpaper.h"

#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/base/GuardedRun.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "platform/fs/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

const char *const kDefaultWallpaperSource = "default";

namespace {

constexpr int kHelperTimeoutMs = 2000;
// What is read of the desktop environments' files and helper programs: far
// more than any real setting takes; anything longer is not a setting.
constexpr std::size_t kMaxAppletsFileBytes = 4u * 1024u * 1024u;
constexpr std::size_t kMaxFehFileBytes = 64u * 1024u;
constexpr qint64 kMaxHelperOutputBytes = 256 * 1024;

// A setting file of the user's desktop environment as UTF-8 text, through the
// guarded reader: only a regular file (a pipe or a folder in its place is
// refused at once, never waited on) of at most `maxBytes`. False otherwise.
bool readSettingFile(const QString &path, std::size_t maxBytes, QString &text)
{
    std::string bytes;
    if (platform::readWholeFile(QFile::encodeName(path).toStdString(), bytes, maxBytes) != platform::kOk) {
        return false;
    }
    text = QString::fromUtf8(bytes.data(), int(bytes.size()));
    return true;
}

// 'file:///a%20b.jpg' or '/a b.jpg' (GVariant text, quotes optional) to a path.
QString localPathOf(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"'))) &&
        value.endsWith(value.at(0))) {
        value = value.mid(1, value.size() - 2);
    }
    if (value.startsWith(QLatin1String("file:"))) {
        return QUrl(value).toLocalFile();
    }
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

bool usable(const QString &file)
{
    const QFileInfo info(file);
    return !file.isEmpty() && info.isFile() && info.isReadable();
}

// GNOME's picture-options as a position.
int positionOfOption(const QString &option)
{
    QString o = option.trimmed();
    o.remove(QLatin1Char('\''));
    if (o == QLatin1String("centered")) {
        return 0;
    }
    if (o == QLatin1String("wallpaper")) {
        return 1;
    }
    if (o == QLatin1String("stretched")) {
        return 2;
    }
    if (o == QLatin1String("scaled")) {
        return 3;
    }
    if (o == QLatin1String("spanned")) {
        return 5;
    }
    return 4; // zoom, none and anything else
}

DesktopEnvWallpaper fromGSettings(const DesktopEnvProbe &probe, const QString &schema, const QString &key)
{
    const QString gsettings = QStringLiteral("gsettings");
    QString value = probe.run(gsettings, {QStringLiteral("get"), schema, key});
    if (schema == QLatin1String("org.gnome.desktop.background") &&
        probe.run(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                              QStringLiteral("color-scheme")})
                .contains(QLatin1String("prefer-dark"))) {
        const QString dark = probe.run(gsettings, {QStringLiteral("get"), schema, QStringLiteral("picture-uri-dark")});
        if (usable(localPathOf(dark))) {
            value = dark;
        }
    }
    DesktopEnvWallpaper found;
    found.file = localPathOf(value);
    if (usable(found.file)) {
        found.position = positionOfOption(probe.run(gsettings, {QStringLiteral("get"), schema,
                                                                 QStringLiteral("picture-options")}));
    }
    return found;
}

DesktopEnvWallpaper fromXfconf(const DesktopEnvProbe &probe)
{
    const QString tool = QStringLiteral("xfconf-query");
    const QString channel = QStringLiteral("xfce4-desktop");
    QStringList properties;
    for (const QString &line : probe.run(tool, {QStringLiteral("-c"), channel, QStringLiteral("-l")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString property = line.trimmed();
        if (property.startsWith(QLatin1String("/backdrop/")) && property.endsWith(QLatin1String("/last-image"))) {
            properties << property;
        }
    }
    // The first screen's first workspace first.
    std::stable_sort(properties.begin(), properties.end(), [](const QString &a, const QString &b) {
        const auto rank = [](const QString &p) {
            return (p.contains(QLatin1String("screen0")) ? 0 : 2) + (p.contains(QLatin1String("workspace0")) ? 0 : 1);
        };
        return rank(a) < rank(b);
    });
    DesktopEnvWallpaper found;
    for (const QString &property : properties) {
        const QString file = localPathOf(probe.run(tool, {QStringLiteral("-c"), channel, QStringLiteral("-p"), property}));
        if (usable(file)) {
            found.file = file;
            break;
        }
    }
    return found;
}

// A Plasma wallpaper package: the largest picture in contents/images.
QString pictureOfPackage(const QString &folder)
{
    QDir images(folder + QStringLiteral("/contents/images"));
    QString best;
    qint64 bestPixels = -1;
    for (const QFileInfo &info : images.entryInfoList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"((\d+)x(\d+))")).match(info.completeBaseName());
        const qint64 pixels = m.hasMatch() ? m.captured(1).toLongLong() * m.captured(2).toLongLong() : 0;
        if (pixels > bestPixels) {
            bestPixels = pixels;
            best = info.absoluteFilePath();
        }
    }
    return best;
}

DesktopEnvWallpaper fromPlasma(const DesktopEnvProbe &probe)
{
    DesktopEnvWallpaper found;
    QString text;
    if (probe.configHome.isEmpty()
        || !readSettingFile(probe.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"),
                            kMaxAppletsFileBytes, text)) {
        return found;
    }
    bool imageGroup = false;
    for (const QStringRef &rawLine : text.splitRef(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed().toString();
        if (line.startsWith(QLatin1Char('['))) {
            imageGroup = line.endsWith(QLatin1String("[Wallpaper][org.kde.image][General]"));
            continue;
        }
        if (!imageGroup || !line.startsWith(QLatin1String("Image="))) {
            continue;
        }
        QString path = localPathOf(line.mid(6));
        if (QFileInfo(path).isDir()) {
            path = pictureOfPackage(path);
        }
        if (usable(path)) {
            found.file = path;
            return found;
        }
    }
    return found;
}

// The last quoted picture on feh's command line in ~/.fehbg.
DesktopEnvWallpaper fromFeh(const DesktopEnvProbe &probe)
{
    DesktopEnvWallpaper found;
    QString text;
    if (probe.home.isEmpty() || !readSettingFile(probe.home + QStringLiteral("/.fehbg"), kMaxFehFileBytes, text)) {
        return found;
    }
    const QRegularExpression quoted(QStringLiteral(R"re('([^']*)'|"([^"]*)")re"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("feh"))) {
            continue;
        }
        const bool center = line.contains(QLatin1String("--bg-center"));
        const bool tile = line.contains(QLatin1String("--bg-tile"));
        const bool scale = line.contains(QLatin1String("--bg-scale"));
        const bool max = line.contains(QLatin1String("--bg-max"));
        auto it = quoted.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString path = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            if (usable(path)) {
                found.file = path;
                found.position = center ? 0 : tile ? 1 : scale ? 2 : max ? 3 : 4;
            }
        }
    }
    return found;
}

enum class Source { Gnome, Cinnamon, Mate, Xfce, Plasma };

std::function<DesktopEnvWallpaper()> &installedReader()
{
    static std::function<DesktopEnvWallpaper()> reader;
    return reader;
}

// An answer is asked again after five seconds only when a file it came from
// changed, and after ten minutes in any case (a setting kept somewhere else).
constexpr std::int64_t kKeepSeconds = 5;
constexpr std::int64_t kKeepUnchangedSeconds = 600;

struct KeptAnswer {
    std::mutex mutex;
    DesktopEnvWallpaper answer;
    QByteArray stamp; // of the setting files and the picture, when it was read
    std::int64_t at = 0;
    bool valid = false;
};

// Identity, size and time of `file`; "-" when it is missing.
QByteArray fileStamp(const QString &file)
{
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) {
        return QByteArrayLiteral("-;");
    }
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ';';
}

// The stamps of the files the desktop environments keep their wallpaper
// setting in: GSettings' dconf database or key file, xfconf's desktop
// channel, Plasma's desktop configuration and ~/.fehbg.
QByteArray settingFilesStamp()
{
    const DesktopEnvProbe session = sessionDesktopEnvProbe();
    QByteArray stamp;
    for (const QString &file : {session.configHome + QStringLiteral("/dconf/user"),
                                session.configHome + QStringLiteral("/glib-2.0/settings/keyfile"),
                                session.configHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"),
                                session.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"),
                                session.home + QStringLiteral("/.fehbg")}) {
        stamp += fileStamp(file);
    }
    return stamp;
}

KeptAnswer &kept()
{
    static KeptAnswer k;
    return k;
}

} // namespace

DesktopEnvProbe sessionDesktopEnvProbe()
{
    DesktopEnvProbe probe;
    probe.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    probe.home = QDir::homePath();
    probe.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (probe.configHome.isEmpty()) {
        probe.configHome = probe.home + QStringLiteral("/.config");
    }
    probe.run = [](const QString &program, const QStringList &args) {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            return QString();
        }
        // Guarded: nothing it starts outlives the wait, or this program.
        const std::unique_ptr<GuardedRun> run(newGuardedProcess());
        GuardedRun &process = *run;
        process.start(path, args); // its standard error goes to /dev/null
        // The output is taken as it comes, so that a helper that talks on
        // and on is stopped at the limit instead of filling the memory.
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning) {
            const qint64 left = kHelperTimeoutMs - timer.elapsed();
            if (left <= 0 || output.size() > kMaxHelperOutputBytes) {
                endChildRun(&process);
                process.waitForFinished(500);
                return QString();
            }
            if (!process.waitForReadyRead(int(left)) && process.state() != QProcess::NotRunning) {
                // Its output ended before the program did: wait for its end.
                process.waitForFinished(int(std::max<qint64>(1, kHelperTimeoutMs - timer.elapsed())));
            }
            output += process.readAllStandardOutput();
        }
        output += process.readAllStandardOutput();
        if (output.size() > kMaxHelperOutputBytes || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            return QString();
        }
        return QString::fromUtf8(output);
    };
    return probe;
}

DesktopEnvWallpaper readDesktopEnvWallpaper(const DesktopEnvProbe &probe)
{
    std::vector<Source> order;
    const QString desktop = probe.desktop.toLower();
    const auto says = [&desktop](const char *name) {
        return desktop.split(QLatin1Char(':')).contains(QLatin1String(name)) || desktop == QLatin1String(name);
    };
    if (says("x-cinnamon") || says("cinnamon")) {
        order.push_back(Source::Cinnamon);
    }
    if (says("mate")) {
        order.push_back(Source::Mate);
    }
    if (says("xfce")) {
        order.push_back(Source::Xfce);
    }
    if (says("kde")) {
        order.push_back(Source::Plasma);
    }
    for (Source s : {Source::Gnome, Source::Cinnamon, Source::Mate, Source::Xfce, Source::Plasma}) {
        if (std::find(order.begin(), order.end(), s) == order.end()) {
            order.push_back(s);
        }
    }
    if (probe.run) {
        for (Source s : order) {
            DesktopEnvWallpaper found;
            switch (s) {
            case Source::Gnome:
                found = fromGSettings(probe, QStringLiteral("org.gnome.desktop.background"),
                                      QStringLiteral("picture-uri"));
                break;
            case Source::Cinnamon:
                found = fromGSettings(probe, QStringLiteral("org.cinnamon.desktop.background"),
                                      QStringLiteral("picture-uri"));
                break;
            case Source::Mate:
                found = fromGSettings(probe, QStringLiteral("org.mate.background"),
                                      QStringLiteral("picture-filename"));
                break;
            case Source::Xfce:
                found = fromXfconf(probe);
                break;
            case Source::Plasma:
                found = fromPlasma(probe);
                break;
            }
            if (usable(found.file)) {
                return found;
            }
        }
    } else {
        const DesktopEnvWallpaper plasma = fromPlasma(probe);
        if (usable(plasma.file)) {
            return plasma;
        }
    }
    return fromFeh(probe);
}

DesktopEnvWallpaper desktopEnvWallpaper()
{
    KeptAnswer &k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    const std::int64_t now = wallpaperNowSeconds();
    const std::int64_t age = now - k.at;
    if (k.valid && age >= 0 && age < kKeepSeconds) {
        return k.answer;
    }
    if (k.valid && age >= 0 && age < kKeepUnchangedSeconds &&
        settingFilesStamp() + fileStamp(k.answer.file) == k.stamp) {
        return k.answer;
    }
    // The settings' stamp is taken before reading them, so that a change
    // while they are read is seen on the next ask.
    const QByteArray settings = settingFilesStamp();
    const std::function<DesktopEnvWallpaper()> &reader = installedReader();
    k.answer = reader ? reader() : readDesktopEnvWallpaper(sessionDesktopEnvProbe());
    k.stamp = settings + fileStamp(k.answer.file);
    k.at = now;
    k.valid = true;
    return k.answer;
}

void setDesktopEnvWallpaperReader(std::function<DesktopEnvWallpaper()> reader)
{
    KeptAnswer &k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    installedReader() = std::move(reader);
    k.valid = false;
}

QImage renderDefaultWallpaper(const QSize &size)
{
    if (size.isEmpty()) {
        return QImage();
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    paintDefaultWallpaper(p, size);
    p.end();
    return image;
}

void paintDefaultWallpaper(QPainter &p, const QSize &size)
{
    if (size.isEmpty()) {
        return;
    }
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // What is painted (a hovered cell, a strip): a range of hills wholly
    // above it is left out, one whose crests lie wholly above it is a plain
    // fill there, and only a range whose crest line runs through it is
    // outlined (that is where the time goes).
    const QRectF painted = p.hasClipping() ? p.clipBoundingRect() & QRectF(0, 0, w, h) : QRectF(0, 0, w, h);

    // Sky: deep blue above, a warm glow near the horizon.
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x14, 0x24, 0x4B));
    sky.setColorAt(0.45, QColor(0x2B, 0x4C, 0x86));
    sky.setColorAt(0.72, QColor(0x5E, 0x7F, 0xB5));
    sky.setColorAt(0.86, QColor(0xE8, 0xA8, 0x8C));
    sky.setColorAt(1.0, QColor(0xF3, 0xC9, 0x9A));
    p.fillRect(QRectF(0, 0, w, h), sky);

    // The low sun behind the hills.
    const QPointF sun(w * 0.68, h * 0.70);
    QRadialGradient glow(sun, std::max(w, h) * 0.45);
    glow.setColorAt(0.0, QColor(255, 226, 180, 200));
    glow.setColorAt(0.08, QColor(255, 214, 170, 140));
    glow.setColorAt(1.0, QColor(255, 200, 160, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    // Three ranges of hills, lighter far away, darker near.
    const struct {
        double base;   // share of the height where the range rests
        double swing;  // share of the height its crests rise and fall
        double phase;  // where its crests sit
        QColor top;
        QColor bottom;
    } ranges[] = {
        {0.74, 0.07, 0.15, QColor(0x4D, 0x5F, 0x93), QColor(0x6C, 0x6F, 0x9C)},
        {0.82, 0.08, 0.55, QColor(0x2E, 0x3F, 0x6E), QColor(0x3A, 0x45, 0x72)},
        {0.90, 0.07, 0.35, QColor(0x17, 0x22, 0x42), QColor(0x12, 0x1A, 0x33)},
    };
    for (const auto &r : ranges) {
        // The outline: the crest curves over the painted columns (each keeps
        // between its two ends' heights), closed below the painted rows; the
        // pixels painted are those of the whole range's outline.
        const double bottom = std::min(h, std::floor(painted.bottom()) + 2);
        QPainterPath hill;
        const int steps = 4;
        QPointF last(0, h * (r.base - r.swing * 0.3));
        double highest = h;
        double lowest = 0;
        for (int i = 1; i <= steps; ++i) {
            const double x = w * i / steps;
            const double crest = ((i + int(r.phase * 10)) % 2 == 0) ? -1.0 : 0.6;
            const QPointF next(x, h * (r.base + r.swing * crest * 0.5));
            const bool over = next.x() >= painted.left() - 1 && last.x() <= painted.right() + 1;
            if (over) {
                if (hill.isEmpty()) {
                    hill.moveTo(last.x(), bottom);
                    hill.lineTo(last);
                }
                const double mid = (last.x() + next.x()) / 2;
                hill.cubicTo(QPointF(mid, last.y()), QPointF(mid, next.y()), next);
                highest = std::min({highest, last.y(), next.y()});
                lowest = std::max({lowest, last.y(), next.y()});
            }
            last = next;
        }
        if (hill.isEmpty()) {
            continue;
        }
        hill.lineTo(hill.currentPosition().x(), bottom);
        hill.closeSubpath();
        if (painted.bottom() <= std::floor(highest)) {
            continue; // all sky there
        }
        QLinearGradient fill(0, h * (r.base - r.swing), 0, h);
        fill.setColorAt(0, r.top);
        fill.setColorAt(1, r.bottom);
        if (painted.top() >= std::ceil(lowest) + 1) {
            p.fillRect(painted, fill); // all hill there
        } else {
            p.fillPath(hill, fill);
        }
    }
    p.restore();
}
