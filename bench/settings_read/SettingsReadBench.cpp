// Reading the settings file's text, ours against Qt's own INI reader
// (QSettings::IniFormat) on the same bytes, in one run:
//   - a file of ordinary keys just under the 16 MiB limit: at most 1.0x Qt's;
//   - a 4 MiB file of "[a" lines (headings without a "]"): at most 0.05x.
//     Qt's reader takes time that grows with the square of this file, so it
//     is stopped after kQtDeadlineMs; the ratio is then against that time,
//     which only makes it larger than the true one.
// Each side reads the file from disk into its map, in a fresh child process
// of this program ("--ours-read FILE", "--qt-read FILE"), the same number of
// times (the best run counts), so that both start from the same process state
// and a stopped read can be ended. The files live in a private temporary
// folder.
//   bench_settings_read
#include "BenchResult.h"
#include "dovrel/core/data/SettingsFileFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kQtDeadlineMs = 30000;
constexpr int kRuns = 3;

// Lines a settings file holds: numbers, words, escaped non-ASCII texts,
// lists, quoted texts, typed values and key names with escapes.
QByteArray ordinaryKeys(int limit)
{
    QByteArray text;
    text.reserve(limit);
    for (int group = 0; text.size() < limit - 4096; ++group) {
        text += "[group" + QByteArray::number(group) + "]\n";
        for (int i = 0; i < 40; ++i) {
            text += "key_" + QByteArray::number(i);
            switch (i % 8) {
            case 0: text += "=" + QByteArray::number(group * 40 + i) + "\n"; break;
            case 1: text += "=true\n"; break;
            case 2: text += "=a plain value of some words\n"; break;
            case 3: text += "=\\x5317\\x4eac \\x4e2d\\x6587\n"; break;
            case 4: text += "=1.0, 1.1, 2.0\n"; break;
            case 5: text += "=\"quoted, with a comma\"\n"; break;
            case 6: text += "=@Rect(10 20 300 400)\n"; break;
            default: text += "%20x\\sub=/home/user/some/path/file.txt\n"; break;
            }
        }
        text += "\n";
    }
    return text;
}

QByteArray headingsWithoutEnd(int size)
{
    QByteArray text;
    text.reserve(size);
    while (text.size() + 3 <= size) {
        text += "[a\n";
    }
    return text;
}

// One side's read in a fresh child of this program ("--ours-read FILE" or
// "--qt-read FILE"): the best of `runs` in ms, or -1 when a run was stopped
// at the deadline or failed; the key count through `keys`. Both sides run the
// same way, so that neither gains from a warm heap or warm caches of its own.
double childMs(const char *side, const QString &path, int runs, int &keys)
{
    double best = -1;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(side), path});
        if (!child.waitForFinished(kQtDeadlineMs)) {
            child.kill();
            child.waitForFinished(-1);
            return -1;
        }
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || parts.size() != 2) {
            return -1;
        }
        const double ms = parts[0].toDouble();
        keys = parts[1].toInt();
        best = best < 0 || ms < best ? ms : best;
    }
    return best;
}

// Ours: the bytes from disk, then the map.
int oursReadChild(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QSettings::SettingsMap map;
    readSettingsText(file.readAll(), map);
    std::printf("%.3f %d\n", double(timer.nsecsElapsed()) / 1e6, int(map.size()));
    return 0;
}

// Qt's: its settings object on the file, then every key.
int qtReadChild(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const QSettings ini(path, QSettings::IniFormat);
    const int keys = ini.allKeys().size();
    std::printf("%.3f %d\n", double(timer.nsecsElapsed()) / 1e6, keys);
    return 0;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--qt-read") {
        return qtReadChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--ours-read") {
        return oursReadChild(QString::fromLocal8Bit(argv[2]));
    }
    QTemporaryDir dir;
    const QString ordinary = dir.filePath(QStringLiteral("ordinary.ini"));
    const QString headings = dir.filePath(QStringLiteral("headings.ini"));
    if (!dir.isValid() || !writeBytes(ordinary, ordinaryKeys(int(kSettingsFileMaxBytes))) ||
        !writeBytes(headings, headingsWithoutEnd(4 << 20))) {
        std::fprintf(stderr, "bench_settings_read: cannot write the files\n");
        return 1;
    }
    bool ok = true;

    int ourKeys = 0;
    int qtKeys = 0;
    const double ours = childMs("--ours-read", ordinary, kRuns, ourKeys);
    const double qt = childMs("--qt-read", ordinary, kRuns, qtKeys);
    if (ours < 0 || qt < 0 || ourKeys != qtKeys) {
        std::fprintf(stderr, "bench_settings_read: ordinary keys: ours %d keys, Qt's %d\n", ourKeys, qtKeys);
        ok = false;
    }
    ok = dvbench::reportMs("settings text of 16 MiB of keys, read (vs Qt's reader)", ours, qt, 1.0) && ok;

    const double oursHeadings = childMs("--ours-read", headings, 1, ourKeys);
    const double qtHeadings = childMs("--qt-read", headings, 1, qtKeys);
    if (oursHeadings < 0) {
        std::fprintf(stderr, "bench_settings_read: headings: our read did not finish\n");
        ok = false;
    }
    char reference[64];
    if (qtHeadings < 0) {
        std::snprintf(reference, sizeof reference, "> %d ms (stopped)", kQtDeadlineMs);
    } else {
        std::snprintf(reference, sizeof reference, "%.3f ms", qtHeadings);
    }
    char oursText[64];
    std::snprintf(oursText, sizeof oursText, "%.3f ms", oursHeadings);
    const double against = qtHeadings < 0 ? kQtDeadlineMs : qtHeadings;
    ok = dvbench::reportRatio("4 MiB of \"[a\" lines, read (vs Qt's reader)", oursText, reference,
                              oursHeadings / against, 0.05) &&
         ok;
    return ok ? 0 : 1;
}
