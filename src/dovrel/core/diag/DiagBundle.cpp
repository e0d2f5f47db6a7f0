/*
 * Collects logs, start-up files, system information and the settings, with the values of
 * secret-looking names blanked, into one uncompressed ZIP built in memory. createDiagBundle drives
 * the work: it gathers the entries under a shared byte budget, adds a summary, hands the list to
 * writeStoredZip and then tests whether the file exists, because the writer returns no result.
 * Each entry's checksum is taken when it is added, so its data must not change before the archive
 * is written.
 */
#include "dovrel/core/diag/DiagBundle.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/IniValue.h"
#include "dovrel/core/diag/DiagLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include <array>

namespace {

constexpr qint64 kBundleBudget = 64LL * 1024 * 1024;
constexpr int kKeptBundles = 5;
constexpr qint64 kKeptBundleDays = 30;

// Adds a file when it fits what is left of the budget; counts it when added.
bool addWithinBudget(BundleEntries &entries, qint64 &used, const QFileInfo &info,
                     const QString &archiveName)
{
    if (used + info.size() > kBundleBudget) {
        return false;
    }
    if (addBundleFile(entries, info.filePath(), archiveName)) {
        used += info.size();
    }
    // True also when the file could not be read: false means only that it was too big, which the
    // caller lists as skipped.
    return true;
}

QByteArray bundleInfo(const QString &dataRoot, const QString &diagFolder,
                      const QStringList &skipped)
{
    QStringList lines;
    lines << QStringLiteral("product=%1").arg(QCoreApplication::applicationName());
    lines << QStringLiteral("exe=%1").arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    lines << QStringLiteral("config_root=%1").arg(QDir::toNativeSeparators(dataRoot));
    lines << QStringLiteral("diag_dir=%1").arg(QDir::toNativeSeparators(diagFolder));
    lines << QStringLiteral("qt=%1").arg(QLatin1String(qVersion()));
    lines << QStringLiteral("os=%1 (%2)").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("created=%1").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!skipped.isEmpty()) {
        lines << QStringLiteral("skipped_too_big=%1").arg(skipped.join(QLatin1Char(',')));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Keeps the five newest bundles of at most 30 days; deletes every other one.
void pruneBundles(const QString &folder)
{
    // QDir::Time sorts newest first, so the index below is the rank by age.
    const QFileInfoList zips = QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < zips.size(); ++i) {
        const bool recent = zips[i].lastModified().daysTo(now) <= kKeptBundleDays;
        // Either limit is enough to delete: the second newest goes when it is 31 days old, and the
        // sixth goes even if it was made today.
        if (i >= kKeptBundles || !recent) {
            QFile::remove(zips[i].filePath());
        }
    }
}

// Low byte first, as ZIP stores its numbers: 0x0800 becomes 00 08.
void appendLe16(QByteArray &out, quint32 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so the signature 0x04034b50 comes out as 50 4B 03 04, the "PK" that
// starts a ZIP file.
void appendLe32(QByteArray &out, quint32 value)
{
    appendLe16(out, value & 0xFFFF);
    appendLe16(out, value >> 16);
}

// The fields that the local and the central header share, from "version
// needed" to the extra-field length.
void appendCommonHeader(QByteArray &out, const BundleEntry &entry)
{
    appendLe16(out, 20);     // version needed to extract
    appendLe16(out, 0x0800); // names are UTF-8
    appendLe16(out, 0);      // stored
    appendLe16(out, 0);      // time 00:00:00
    // The bits hold years since 1980, month and day: 0 << 9 | 1 << 5 | 1 = 0x21. Zero would name
    // month 0 and day 0, which is no date.
    appendLe16(out, 0x0021); // date 1980-01-01
    appendLe32(out, entry.crc);
    appendLe32(out, static_cast<quint32>(entry.data.size())); // compressed
    appendLe32(out, static_cast<quint32>(entry.data.size())); // uncompressed
    appendLe16(out, static_cast<quint32>(entry.name.size()));
    appendLe16(out, 0); // extra field length
}

} // namespace

// The CRC-32 that ZIP readers check, in its reflected form with one table lookup per byte.
// "123456789" gives 0xCBF43926.
quint32 crc32Of(const QByteArray &data)
{
    // Built once, on the first call; entry i is the remainder of the byte value i after eight
    // single-bit steps.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    // The loop would give the same: 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    if (data.isEmpty()) {
        return 0;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// The name is kept in UTF-8 because appendCommonHeader sets the flag that says so, and its size
// there is counted in bytes.
void addBundleData(BundleEntries &entries, const QString &archiveName, const QByteArray &data)
{
    entries.push_back({archiveName.toUtf8(), data, crc32Of(data)});
}

bool addBundleFile(BundleEntries &entries, const QString &filePath, const QString &archiveName)
{
    QByteArray data;
    if (!readWholeFile(filePath, data, kBundleBudget)) {
        return false;
    }
    addBundleData(entries, archiveName, data);
    return true;
}

void writeStoredZip(const QString &path, const BundleEntries &entries)
{
    // Without ZIP64 records the member count has 16 bits and offsets 32 bits;
    // an archive past either limit would be unreadable, so none is written.
    bool fits = entries.size() <= 0xFFFF;
    // Members go straight into the archive while their directory records gather apart, since the
    // central directory must follow the last member.
    QByteArray archive;
    QByteArray central;
    for (const BundleEntry &entry : entries) {
        const qint64 offset = archive.size();
        // 30 is the fixed part of a local header: 4 bytes of signature and 26 from
        // appendCommonHeader. The sum is where the next member or the directory starts; a first
        // entry named "a" with 5 bytes puts the next at 30 + 1 + 5 = 36.
        if (offset + 30 + entry.name.size() + entry.data.size() > 0xFFFFFFFFLL) {
            fits = false;
            break;
        }
        appendLe32(archive, 0x04034b50);
        appendCommonHeader(archive, entry);
        archive += entry.name;
        archive += entry.data;

        appendLe32(central, 0x02014b50);
        appendLe16(central, 20); // version made by
        appendCommonHeader(central, entry);
        appendLe16(central, 0); // comment length
        appendLe16(central, 0); // disk number
        appendLe16(central, 0); // internal attributes
        appendLe32(central, 0); // external attributes
        // Points at the member's local header, so it must be the size taken before that header was
        // appended.
        appendLe32(central, static_cast<quint32>(offset));
        central += entry.name;
    }
    if (!fits) {
        // createDiagBundle takes an existing file for success, so one left from an earlier run
        // must go.
        QFile::remove(path);
        return;
    }
    // Taken before the directory is appended, because it is the directory's start.
    const quint32 centralOffset = static_cast<quint32>(archive.size());
    archive += central;
    appendLe32(archive, 0x06054b50);
    appendLe16(archive, 0); // this disk
    appendLe16(archive, 0); // disk of the central directory
    // The count on this disk, then the total; they are equal as the archive has one disk.
    appendLe16(archive, static_cast<quint32>(entries.size()));
    appendLe16(archive, static_cast<quint32>(entries.size()));
    appendLe32(archive, static_cast<quint32>(central.size()));
    appendLe32(archive, centralOffset);
    appendLe16(archive, 0); // comment length

    // Through the one writer: nothing planted at the name is written through or waited on.
    if (platform::writeFileAtomic(QFile::encodeName(path).toStdString(), archive.constData(),
                                  std::size_t(archive.size())) != platform::kOk) {
        QFile::remove(path); // never leave an older file that looks like success
    }
}

QByteArray blankSecretSettings(const QByteArray &iniText)
{
    static const char *const kSecretWords[] = {"secret", "password", "passwd", "token"};
    static const char *const kClientIds[] = {"cid", "clientid", "client_id", "client-id"};
    // The lines and names as the settings store reads them: a value over
    // several lines (quotes, a backslash) and a name with "%" escapes are
    // found as the store finds them.
    const char *const begin = iniText.constData();
    ini::LineScanner lines(begin, begin + iniText.size());
    QByteArray out;
    // Start of the text not yet copied. Only a secret value is jumped over, so everything else,
    // comments and line order included, passes through byte for byte.
    const char *copied = begin;
    ini::Line line;
    while (lines.next(line)) {
        if (*line.begin == '[' || !line.equals) {
            continue;
        }
        QString name = ini::decodeName(line.begin, line.equals).toLower();
        // Only the last part of the name is judged: "token/size" is tested as "size" and stays.
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        bool secret = false;
        for (const char *word : kSecretWords) {
            // Found anywhere in the name, so "ApiToken", in lower case by now, matches "token".
            secret = secret || name.contains(QLatin1String(word));
        }
        for (const char *word : kClientIds) {
            // Compared whole, because a short word such as "cid" also sits inside harmless names
            // like "accident".
            secret = secret || name == QLatin1String(word);
        }
        if (secret) {
            // Copies up to and including the equals sign, so the key stays visible with an empty
            // value: "ApiToken=abc" becomes "ApiToken=".
            out.append(copied, int(line.equals + 1 - copied));
            copied = line.end;
        }
    }
    // The rest after the last blanked value, or the whole text when nothing was blanked.
    out.append(copied, int(begin + iniText.size() - copied));
    return out;
}

QString createDiagBundle(QString *errorText, const QString &outputPath)
{
    if (errorText) {
        errorText->clear();
    }
    const QString dataRoot = diagDataRoot();
    const QString diagFolder = diagDir();
    const auto fail = [errorText](const QString &path) {
        if (errorText) {
            *errorText = QStringLiteral("写入诊断包失败：%1").arg(QDir::toNativeSeparators(path));
        }
        return QString();
    };
    // With an output path given, a bundle is made even without a data folder; it then lacks the
    // meta files.
    if (outputPath.isEmpty() && dataRoot.isEmpty()) {
        return fail(QString()); // no data folder known: no default place
    }

    if (wakeDiagWriter()) {
        QThread::msleep(120); // let queued lines reach the log files
    }

    BundleEntries entries;
    qint64 used = 0;
    QStringList skipped;
    if (!diagFolder.isEmpty()) {
        // The logs come first and so have first claim on the budget; the meta files get what they
        // leave.
        const QFileInfoList logs = QDir(diagFolder).entryInfoList(
            {QStringLiteral("*.log"), QStringLiteral("*.log.old")}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo &log : logs) {
            if (!addWithinBudget(entries, used, log, QStringLiteral("diag/") + log.fileName())) {
                skipped << log.fileName();
            }
        }
    }
    if (!dataRoot.isEmpty()) {
        const QDir root(dataRoot);
        for (const char *name : {"startup.log", "startup-prev.log", "dvconfig.dat", "config-dir.txt"}) {
            const QFileInfo info(root.filePath(QLatin1String(name)));
            const QString member = QStringLiteral("meta/") + QLatin1String(name);
            // The budget is tested here too, because the settings file below does not go through
            // addWithinBudget.
            if (!info.isFile() || used + info.size() > kBundleBudget) {
                continue;
            }
            if (qstrcmp(name, "dvconfig.dat") == 0) {
                // The settings travel without their secrets.
                QByteArray settings;
                if (readWholeFile(info.filePath(), settings, kBundleBudget)) {
                    addBundleData(entries, member, blankSecretSettings(settings));
                    // Counts the size on disk; blanking only removes bytes, so the entry takes no
                    // more than that as long as the file has not grown.
                    used += info.size();
                }
                continue;
            }
            addWithinBudget(entries, used, info, member);
        }
        const QFileInfoList sysinfo = QDir(root.filePath(QStringLiteral("data")))
                                          .entryInfoList({QStringLiteral("sysinfo*.json")}, QDir::Files);
        for (const QFileInfo &info : sysinfo) {
            addWithinBudget(entries, used, info, QStringLiteral("meta/data/") + info.fileName());
        }
    }
    // Added last because it names the logs that were skipped; its own size is not counted.
    addBundleData(entries, QStringLiteral("bundle-info.txt"), bundleInfo(dataRoot, diagFolder, skipped));

    QString path = outputPath;
    if (path.isEmpty()) {
        const QString folder = diagFolder + QStringLiteral("/bundles");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/dvdiag-%1.zip")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    writeStoredZip(path, entries);
    if (!QFileInfo::exists(path)) {
        return fail(path);
    }
    // Pruning deletes *.zip files by age and number, whatever made them, so it must not run in a
    // folder the caller chose.
    if (outputPath.isEmpty()) {
        pruneBundles(QFileInfo(path).absolutePath());
    }
    return path;
}
