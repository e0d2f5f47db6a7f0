#pragma once
// The diagnostic bundle: one uncompressed ZIP archive of the diagnostics
// logs, the start-up traces, the settings file (secrets blanked) and a short
// description of the machine, attached to feedback reports.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <deque>

// One member of a bundle.
struct BundleEntry {
    QByteArray name; // path inside the archive, UTF-8
    QByteArray data; // whole content
    quint32 crc = 0; // CRC-32 of data
};
// Members in the order they were added: their order in the archive.
using BundleEntries = std::deque<BundleEntry>;

// Writes a bundle and returns its path, or "" with `errorText` set (when
// given). An empty `outputPath` writes "dvdiag-<yyyyMMdd-HHmmss>.zip" into
// diag/bundles of the data folder and keeps only the five newest bundles of
// at most 30 days there. Runs on the calling thread.
QString createDiagBundle(QString *errorText = nullptr, const QString &outputPath = QString());

// CRC-32 as used by ZIP (reflected 0xEDB88320, initial 0xFFFFFFFF, final
// inversion); 0 for an empty array.
quint32 crc32Of(const QByteArray &data);

// Reads a whole file and appends it as `archiveName`; false when it does not
// exist or cannot be read.
bool addBundleFile(BundleEntries &entries, const QString &filePath, const QString &archiveName);

// Appends in-memory data as `archiveName`.
void addBundleData(BundleEntries &entries, const QString &archiveName, const QByteArray &data);

// Writes a stored (method 0) ZIP archive of the entries, truncating `path`.
// The caller judges success by the file's existence.
void writeStoredZip(const QString &path, const BundleEntries &entries);

// The settings file's text with the values of secret keys (names holding
// "secret", "password" or "token", and client ids) blanked, its lines and
// names read as the settings store reads them.
QByteArray blankSecretSettings(const QByteArray &iniText);
