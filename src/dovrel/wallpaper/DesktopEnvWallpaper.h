#pragma once
// The wallpaper the user's desktop environment shows, for monitors that
// follow the system wallpaper: GSettings (GNOME, Budgie, Cinnamon, MATE),
// xfconf (Xfce), Plasma's desktop configuration and ~/.fehbg. Reading runs
// helper programs, so it belongs on a worker thread, never the GUI thread.
// The two files are read only when they are regular files (a pipe in their
// place is never waited on) of at most 4 MiB (Plasma's) and 64 KiB (feh's); a
// helper program's output counts up to 256 KiB, a longer one is no answer.
// Without any of them the built-in default picture is painted, so a first
// start never shows one flat colour.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

struct DesktopEnvWallpaper {
    QString file;     // an existing local picture, or "" when none was found
    int position = 4; // 0 center, 1 tile, 2 stretch, 3 fit, 4 fill, 5 span
};

struct DesktopEnvProbe {
    QString desktop;    // XDG_CURRENT_DESKTOP, e.g. "ubuntu:GNOME" or "XFCE"
    QString home;       // the user's home folder (for ~/.fehbg)
    QString configHome; // XDG_CONFIG_HOME (for Plasma's configuration)
    // Runs a program with arguments (never through a shell) and answers its
    // standard output; "" when it is missing, fails or takes too long.
    std::function<QString(const QString &program, const QStringList &args)> run;
};

// The probe of this session: its environment, helper programs found on PATH
// and run with a time limit of two seconds each.
DesktopEnvProbe sessionDesktopEnvProbe();

// Asks the sources in the order the session's desktop suggests (its own
// first, the others after, ~/.fehbg last); the first existing picture wins.
DesktopEnvWallpaper readDesktopEnvWallpaper(const DesktopEnvProbe &probe);

// readDesktopEnvWallpaper of the session, or of the reader installed below.
// An answer is kept for five seconds, so that one build with many monitors
// asks once; after that it is asked again only when one of the files the
// desktop environments keep the setting in, or the answered picture, changed
// (identity, size, time), and after ten minutes in any case: the periodic
// wallpaper check starts no helper program while nothing changes. The age
// counts in wallpaperNowSeconds(). Any thread.
DesktopEnvWallpaper desktopEnvWallpaper();
// Replaces the session's reader (tests); a null function restores it. Also
// forgets the kept answer.
void setDesktopEnvWallpaperReader(std::function<DesktopEnvWallpaper()> reader);

// The built-in default picture at `size`: a calm blue-to-teal evening sky
// with soft hills. Any thread.
QImage renderDefaultWallpaper(const QSize &size);
// The same picture painted straight onto `painter` at (0, 0): only the pixels
// inside the painter's clip are worked out, and they are the same as those of
// renderDefaultWallpaper(size). Any thread.
void paintDefaultWallpaper(QPainter &painter, const QSize &size);

// The label of entries that show the built-in picture.
extern const char *const kDefaultWallpaperSource; // "default"
