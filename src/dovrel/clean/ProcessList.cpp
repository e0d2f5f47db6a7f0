/*
 * Tells whether any of the named programs is running, by walking the numbered folders of /proc and
 * comparing each process's names with the wanted ones. Names are compared whole and without regard
 * to case. A process that ends or cannot be read during the walk is passed over, so false means
 * that no match was seen. A probe set through setProcessProbeForTest replaces the walk altogether.
 */
#include "dovrel/clean/CleanEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <climits>
#include <dirent.h>
#include <unistd.h>

namespace dvclean {

namespace {

// A listed name as this platform's program name: "chrome.exe" is "chrome".
QString nativeName(const QString &imageName)
{
    QString n = imageName.trimmed();
    // "Chrome.EXE" becomes "Chrome". A bare ".exe" becomes empty, and the caller drops it.
    if (n.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        n.chop(4);
    }
    return n;
}

// The names a process goes by: its executable's file name, and the first
// word of its command line (scripts and programs that rename themselves).
QStringList processNames(const QByteArray &procDir)
{
    QStringList names;
    char buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so the returned length decides where the name ends. It
    // fails for kernel threads and for processes we may not inspect, which leaves only the command
    // line.
    const ssize_t n = ::readlink((procDir + "/exe").constData(), buf, PATH_MAX);
    if (n > 0) {
        QString exe = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
        // The kernel appends this to the link text once the executable's file is removed or
        // replaced, as during an update; left in place, it would spoil the name comparison.
        if (exe.endsWith(QLatin1String(" (deleted)"))) {
            exe.chop(10);
        }
        names << QFileInfo(exe).fileName();
    }
    QFile cmdline(QFile::decodeName(procDir + "/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        // Arguments in this file are separated by zero bytes, so the part before the first one is
        // the program as it was called.
        const QByteArray first = cmdline.read(PATH_MAX).split('\0').value(0);
        if (!first.isEmpty()) {
            names << QFileInfo(QFile::decodeName(first)).fileName();
        }
    }
    return names;
}

} // namespace

namespace {
std::atomic<ProcessProbe> g_probe{nullptr};
} // namespace

void setProcessProbeForTest(ProcessProbe probe)
{
    g_probe.store(probe);
}

bool isAnyProcessRunning(const QStringList &imageNames)
{
    if (imageNames.isEmpty()) {
        return false;
    }
    // The probe receives the names as listed, before ".exe" is taken off.
    if (const ProcessProbe probe = g_probe.load()) {
        return probe(imageNames);
    }
    QStringList wanted;
    for (const QString &name : imageNames) {
        const QString n = nativeName(name);
        if (!n.isEmpty()) {
            wanted << n;
        }
    }
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        return false;
    }
    bool found = false;
    while (!found) {
        const dirent *ent = ::readdir(proc);
        if (!ent) {
            break;
        }
        // Process folders are named by their number; this passes over entries such as "self" and
        // "meminfo".
        if (ent->d_name[0] < '0' || ent->d_name[0] > '9') {
            continue;
        }
        for (const QString &have : processNames(QByteArray("/proc/") + ent->d_name)) {
            if (wanted.contains(have, Qt::CaseInsensitive)) {
                found = true;
                break;
            }
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace dvclean
