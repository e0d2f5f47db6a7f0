/*
 * Turns a start's argument list and the updater's answer file into plain values for the caller to
 * act on. The argument readers each walk the list on their own, pass over what they don't know and
 * write only to their results, so they can run in any order. Numbers must pass a digits-only check
 * before Qt converts them. The result file reader is the one with a lasting effect: it tries to
 * remove the file it has read, so its answer has to be kept from the first call.
 */
#include "dovrel/core/startup/StartupRequests.h"

#include "dovrel/core/diag/DiagLog.h"
#include "platform/fs/OwnFile.h"

#include <QFile>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The updater writes one word; the file is read whole up to this size.
constexpr qint64 kMaxUpdateResultBytes = 64 * 1024;
const QString kOpenSettings = QStringLiteral("--open-settings");
const QString kOpenSettingsEq = QStringLiteral("--open-settings=");
const QString kWaitForPid = QStringLiteral("--wait-for-pid=");

// Stricter than Qt's number parsing, which also accepts a sign and surrounding white space: "+5"
// and " 5" fail here. Only ASCII 0 to 9 count, and empty text is false.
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
    // Only the first character decides between keeping the current page and reading a number: "x3"
    // and "-1" keep it, "3x" goes on and becomes page 0.
    if (text.isEmpty() || !allDigits(text.left(1))) {
        return current;
    }
    bool ok = false;
    // "12" converts and is clamped to 9, but "99999999999" overflows int, leaves ok false and
    // gives 0, not 9.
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
            // Handing in the page found so far lets a later argument win without an unreadable one
            // undoing it: "=4" followed by "=abc" still ends on page 4.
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
        // The upper bound is the largest signed 32-bit value: 2147483648 still parses as qint64
        // but is refused here. A refused argument leaves an earlier valid pid standing.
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
    // Arguments form the outer loop, so the mode named first on the command line wins, whatever
    // its place in kModes. Without a match, mode and attach keep the caller's values.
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
    const std::string name = QFile::encodeName(path).toStdString();
    std::string bytes;
    struct stat st {};
    const platform::Error read = platform::readOwnFile(name, bytes, kMaxUpdateResultBytes, &st);
    // The struct starts zeroed and an existing file has type bits in st_mode, so zero means that
    // no file was looked at. This must come before the type and owner checks, which would take it
    // for a foreign file.
    if (st.st_mode == 0) {
        return UpdateResultFile::Missing;
    }
    // Only this user's updater speaks here: another user's file (a data root
    // others may write), a link or anything but a regular file is left alone.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        diagLog(DiagCategory::App, QStringLiteral("[update] left alone %1: no regular file of this user's, so no "
                                                  "answer of this user's updater")
                                       .arg(path));
        return UpdateResultFile::Unreadable;
    }
    // One failure is let through: kInvalidData with a size above the limit, say 70000 bytes. It
    // counts as read with empty text, ends as Other and is removed like a short answer. After
    // other failures the file stays.
    if (read != platform::kOk && (read != platform::kInvalidData || st.st_size <= kMaxUpdateResultBytes)) {
        return UpdateResultFile::Unreadable;
    }
    // Read whole and gone, as the hand-over asks: only the word "success"
    // (white space around it) is a success; any other text under the name
    // is read as no success and goes all the same.
    const QString text = QString::fromUtf8(read == platform::kOk ? QByteArray::fromStdString(bytes) : QByteArray()).trimmed();
    if (platform::removeOwnFileAsSeen(name, st)) {
        diagLog(DiagCategory::App, QStringLiteral("[update] removed %1: the updater's answer, read (%2)")
                                       .arg(path, text == QLatin1String("success") ? QStringLiteral("success")
                                                                                   : QStringLiteral("no success")));
    }
    return text == QLatin1String("success") ? UpdateResultFile::Success : UpdateResultFile::Other;
}
