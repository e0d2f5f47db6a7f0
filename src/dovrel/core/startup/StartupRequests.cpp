#include "dovrel/core/startup/StartupRequests.h"

#include "dovrel/core/base/FileUtil.h"

#include <QFileInfo>

#include <QFile>

namespace {

// The updater writes one word; the file is read whole up to this size.
constexpr qint64 kMaxUpdateResultBytes = 64 * 1024;
const QString kOpenSettings = QStringLiteral("--open-settings");
const QString kOpenSettingsEq = QStringLiteral("--open-settings=");
const QString kWaitForPid = QStringLiteral("--wait-for-pid=");

bool allDigits(const QString &text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

int settingsPageFromText(const QString &text, int current)
{
    if (text == QLatin1String("glimra")) {
        return 1;
    }
    if (text.isEmpty() || !allDigits(text.left(1))) {
        return current;
    }
    bool ok = false;
    const int value = allDigits(text) ? text.toInt(&ok, 10) : 0;
    return ok ? qBound(0, value, 9) : 0;
}

void collectStartupRequests(const QStringList &args, StartupRequests &requests)
{
    for (const QString &arg : args) {
        if (arg == kOpenSettings) {
            requests.openSettings = true;
        } else if (arg.startsWith(kOpenSettingsEq)) {
            requests.openSettings = true;
            requests.settingsPage = settingsPageFromText(arg.mid(kOpenSettingsEq.size()), requests.settingsPage);
        } else if (arg == QLatin1String("--update-result=success")) {
            requests.updateSucceeded = true;
        } else if (arg == QLatin1String("--reset-layout")) {
            requests.resetLayout = true;
        } else if (arg == QLatin1String("--open-clean")) {
            requests.openClean = true;
        }
    }
}

qint64 waitForPidArgument(const QStringList &args)
{
    qint64 pid = 0;
    for (const QString &arg : args) {
        if (!arg.startsWith(kWaitForPid)) {
            continue;
        }
        const QString text = arg.mid(kWaitForPid.size());
        bool ok = false;
        const qint64 value = allDigits(text) ? text.toLongLong(&ok, 10) : 0;
        if (ok && value > 0 && value <= 0x7fffffff) {
            pid = value;
        }
    }
    return pid;
}

bool findGpuProbeMode(const QStringList &args, GpuProbeMode &mode, bool &attach)
{
    static const GpuProbeMode kModes[] = {GpuProbeMode::HostGl, GpuProbeMode::HostGlMulti,
                                          GpuProbeMode::HostGlPerMonitor, GpuProbeMode::Overlay};
    for (const QString &arg : args) {
        for (GpuProbeMode candidate : kModes) {
            if (arg == QLatin1String(gpuProbeArgument(candidate))) {
                mode = candidate;
                attach = args.contains(QStringLiteral("--attach"));
                return true;
            }
        }
    }
    return false;
}

UpdateResultFile consumeUpdateResultFile(const QString &dataRoot)
{
    const QString path = dataRoot + QStringLiteral("/update_result.txt");
    QFile file(path);
    if (!file.exists()) {
        return UpdateResultFile::Missing;
    }
    QByteArray data;
    if (!readWholeFile(path, data, kMaxUpdateResultBytes)) {
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() <= kMaxUpdateResultBytes) {
            return UpdateResultFile::Unreadable;
        }
        data.clear(); // larger than any answer of the updater's: not a success
    }
    file.remove();
    const QString text = QString::fromUtf8(data).trimmed();
    return text == QLatin1String("success") ? UpdateResultFile::Success : UpdateResultFile::Other;
}
