#pragma once
// The one implementation behind the online catalogues of the settings centre
// (screen-saver presets and themes): an index document listing entries, each a
// small set of files fetched with size and SHA-256 checks into a folder of its
// own below the catalogue's install root, cached cover images, and the install
// by staging folder and swap. The two stores differ only in their
// `CatalogueKind`. Blocking functions here are meant for worker threads.
#include "platform/fs/OwnLeftover.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

namespace catalogue {

// One file of a catalogue entry.
struct CatalogueFile {
    QString path;    // relative to the entry's folder, '/' separators; passes isSafeStorePath
    qint64 size = 0; // expected byte count; 0 or less: not checked
    QString sha256;  // lower-case hexadecimal; empty: not checked
};

// One entry of a catalogue index.
struct CatalogueEntry {
    QString id;      // names the entry's folder and its cover; passes isSafeStoreId
    QString name;    // never empty
    QString desc;
    QString version;
    QString entry;   // entry file relative to the entry's folder; passes isSafeStorePath
    QString cover;   // relative to the catalogue folder on the server; may be empty
    QVector<CatalogueFile> files; // never empty
};

// What tells one catalogue from the other.
struct CatalogueKind {
    const char *context;       // translation context of the messages
    const char *serverFolder;  // "glimra" or "theme": B + "/" + folder + "/..."
    const char *rootMember;    // the index's array member
    const char *defaultEntry;  // entry file when the index gives none
    bool trimVersion;          // the index's "version" is trimmed
    bool writeRecord;          // an install record ".server.json" goes with each install
    QString (*installRoot)();  // the local folder of the catalogue
    const char *parseFailed;   // "...解析失败：%1"
    const char *nothingUsable; // no usable entry in the index
    const char *replaceFailed; // moving the installed folder aside failed: %1 = folder
    const char *installFailed; // moving the staging folder into place failed: %1 = folder
};

const CatalogueKind &saverKind();
const CatalogueKind &themeKind();

// A message of the kind's context, translated.
QString storeText(const CatalogueKind &kind, const char *source);

// The base address: the "PresetBase" value of the screen saver's settings,
// trimmed; when empty or neither https nor addressing a loopback host, the
// built-in catalogue host (DOVREL_STORE_BASE_URL overrides it). Trailing '/'
// removed. Read afresh on every call.
QString baseUrl();

// The built-in catalogue host used when no usable "PresetBase" is set.
QString defaultBaseUrl();

// True for an https address, or an http(s) one whose host is a loopback address.
bool isAllowedBaseUrl(const QString &url);

// One GET with the user agent "Dovrel/1.0". On failure `body` is untouched,
// the address, status and the transfer's own text go to the diagnostics log,
// and `error` (may be null) gets the cause in the kind's words: the server
// could not be reached (no answer), or the HTTP status it answered with.
bool httpGet(const CatalogueKind &kind, const QString &url, QByteArray *body, QString *error);

// Reads a document that must be one JSON object (the catalogue's index, the
// screen-saver program's version list); false with the reason in `why`: the
// parser's text, or the kind's "文档不是 JSON 对象" for JSON of another kind.
bool readJsonObject(const CatalogueKind &kind, const QByteArray &document, QJsonObject *object, QString *why);

// Not empty, not ".", not beginning with '/', no '\', ':' or "..".
bool isSafeStorePath(const QString &path);

// An entry id: a safe store path that is one plain name (no '/'), neither
// "covers" nor beginning with '.' (the cover and staging folders).
bool isSafeStoreId(const QString &id);

// Reads an index document; false with the kind's message (out left alone on
// a document that does not parse).
bool parseIndex(const CatalogueKind &kind, const QByteArray &document, QVector<CatalogueEntry> *entries,
                QString *error);

QString indexUrl(const CatalogueKind &kind);
QString fileUrl(const CatalogueKind &kind, const QString &id, const QString &path);
QString coverUrl(const CatalogueKind &kind, const CatalogueEntry &entry);

// Writes the file through the atomic write helper, creating its folder first.
bool saveFile(const CatalogueKind &kind, const QString &path, const QByteArray &bytes, QString *error);

QString entryDir(const CatalogueKind &kind, const QString &id);
QString coverPath(const CatalogueKind &kind, const QString &id);
// The staging folder "." + id + ".tmp"; a swap without the exchange sets the
// old install aside as "." + id + ".old".
QString stagingDir(const CatalogueKind &kind, const QString &id);

// Removes what downloads of an earlier run left in the catalogue folder
// `root` when cut off (a kill, the exit deadline), as the copies journal
// (as this run found it) says an earlier run made it, still that folder: a
// staging folder that no download holds (a running download keeps its
// staging folder locked) goes; an old install set aside goes too, or comes
// back when its entry has no folder (the swap was cut off between its two
// renames). Any other ".<id>.tmp" or ".<id>.old" (a link, a folder restored
// or made by hand, another user's) is left alone. Every removal, return and
// name left alone goes to the app log with why. Returns how many were
// handled. A download notes its staging folder before it makes it and once
// it holds it, and a swap the install it sets aside; what stands under a
// name a download needs goes only when the journal says the program made it
// (in any run), else the download fails and names it.
int removeCatalogueLeftovers(const QString &root);
// The same for the theme and the saver catalogues, on a thread of Qt's pool.
void startCatalogueLeftoverSweep();

// Clears the name `path` for an entry the program is about to make there
// (a staging folder, an install or program set aside): what stands there
// goes only when the copies journal says a run of the program made it (one
// cut off, or done with it), still that entry, and nobody holds it; what
// went or stays is logged. False with the kind's message naming `path` when
// something else stands there.
bool clearOwnName(const CatalogueKind &kind, const QString &path, const platform::LeftoverMaker &maker,
                  QString *error);

// The install record ".server.json" an install leaves beside the entry's
// files: its id, version, the time of the install and the files.
QByteArray installRecord(const CatalogueEntry &entry);

// Every listed file and the entry file exist as regular files of the listed sizes.
bool isInstalled(const CatalogueKind &kind, const CatalogueEntry &entry);

// Lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);

// Puts the complete folder `staging` in place of `final`: one atomic exchange
// when `final` exists (two renames where the file system refuses it, the old
// folder moved back when the second fails), a rename otherwise. The old
// install is removed afterwards. False with the kind's message.
bool swapInto(const CatalogueKind &kind, const QString &staging, const QString &final, QString *error);

// The flag shared between a store and its workers.
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

using ListDone = std::function<void(bool ok, const QVector<CatalogueEntry> &entries, const QString &error)>;
using Progress = std::function<void(int done, int total)>;
using Finished = std::function<void(bool ok, const QString &error)>;

// Base of both stores: no signals or slots of its own, no parent; `alive` is
// true until the destructor, which neither waits for nor stops its workers.
class StoreBase : public QObject {
public:
    explicit StoreBase(const CatalogueKind &kind);
    ~StoreBase() override;

    AliveFlag alive;

protected:
    // Listing on a settings thread (SettingsThreads.h): index, parse, missing
    // covers, then done.
    void startFetch(ListDone done);
    // Download into the staging folder, checks, optional record, swap; a
    // download cut short by the store's destruction or by quitting is discarded.
    void startDownload(const CatalogueEntry &entry, Progress progress, Finished finished);

private:
    const CatalogueKind &kind_;
};

namespace detail {
// Workers still running (tests wait for 0 before their folders go away).
int runningWorkers();
// Makes the folder exchange answer "not supported" (tests of the two-rename path).
void setExchangeRefusedForTest(bool refused);
} // namespace detail

} // namespace catalogue
