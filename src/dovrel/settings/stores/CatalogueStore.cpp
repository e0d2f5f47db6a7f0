/*
 * Fetches a JSON catalogue of screen savers or themes from the server and installs chosen entries
 * under the data folder. StoreBase starts a settings thread per call: a fetch parses the index and
 * stores absent covers, a download fills a staging folder, checks the files and hands it to
 * swapInto. A CatalogueKind supplies the texts, folders and small differences, so both stores run
 * the same code. Workers share an alive flag with their store and post results through
 * postToApplication. A separate sweep clears or restores what an interrupted run left behind.
 */
#include "dovrel/settings/stores/CatalogueStore.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/HttpGet.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/system/HkcuValues.h"
#include "platform/UrlPart.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/OwnFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace catalogue {

namespace {

const char *const kDefaultBaseUrl = "https://update.dovrel.net";
const char *const kBaseUrlVariable = "DOVREL_STORE_BASE_URL";
const char *const kRecordName = ".server.json";

// Workers started and not yet returned. A callback they posted may still be waiting when this is
// back at 0.
std::atomic<int> gRunningWorkers{0};
// When set, exchangePaths fails with EINVAL, which sends swapInto down its two-rename route.
std::atomic<bool> gExchangeRefused{false};

QString saverRoot()
{
    return dataRoot() + QStringLiteral("/Glimra");
}

QString themeRoot()
{
    return dataRoot() + QStringLiteral("/themes");
}

// Screen savers neither have their versions trimmed nor get an install record; themes do both. The
// values go by position, so their order must follow the fields of CatalogueKind.
const CatalogueKind kSaverKind = {
    "SaverStore",
    "glimra",
    "presets",
    "index.html",
    false,
    false,
    &saverRoot,
    QT_TRANSLATE_NOOP("SaverStore", "资源清单解析失败：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "资源清单里没有可用的屏保"),
    QT_TRANSLATE_NOOP("SaverStore", "替换旧屏保失败：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "安装屏保失败：%1"),
};

const CatalogueKind kThemeKind = {
    "ThemeStore",
    "theme",
    "themes",
    "theme.json",
    true,
    true,
    &themeRoot,
    QT_TRANSLATE_NOOP("ThemeStore", "主题清单解析失败：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "主题清单里没有可用的主题"),
    QT_TRANSLATE_NOOP("ThemeStore", "替换旧主题失败：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "安装主题失败：%1"),
};

// The texts both stores share, present under each context.
[[maybe_unused]] const char *const kSharedTexts[] = {
    QT_TRANSLATE_NOOP("SaverStore", "无法连接服务器，请检查网络连接后重试。"),
    QT_TRANSLATE_NOOP("SaverStore", "服务器返回错误（HTTP %1），请稍后重试。"),
    QT_TRANSLATE_NOOP("SaverStore", "创建目录失败：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "写入文件失败：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "文件大小不对：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "校验失败（文件被改动过）：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "下载完成但缺少入口文件：%1"),
    QT_TRANSLATE_NOOP("SaverStore", "文档不是 JSON 对象"),
    QT_TRANSLATE_NOOP("ThemeStore", "无法连接服务器，请检查网络连接后重试。"),
    QT_TRANSLATE_NOOP("ThemeStore", "服务器返回错误（HTTP %1），请稍后重试。"),
    QT_TRANSLATE_NOOP("ThemeStore", "创建目录失败：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "写入文件失败：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "文件大小不对：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "校验失败（文件被改动过）：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "下载完成但缺少入口文件：%1"),
    QT_TRANSLATE_NOOP("ThemeStore", "文档不是 JSON 对象"),
};

// A member of another JSON type counts as missing: a version given as the number 3 reads as an
// empty text, not as "3".
QString jsonString(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

// Gives 0, which the size checks take as "not listed", for anything but a usable number. Fractions
// are cut, so 12.9 becomes 12. The 9.2e18 limits lie just inside the range of qint64 (about
// 9.22e18), beyond which the cast would be undefined.
qint64 jsonSize(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble()) {
        return 0;
    }
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number <= -9.2e18 || number >= 9.2e18) {
        return 0;
    }
    return static_cast<qint64>(number);
}

// Removes a symbolic link itself, not what it points to. isSymLink is asked first because exists()
// follows links and is false for a dangling one. A path that is not there counts as success, so
// callers can clear a place without looking first.
bool removeTree(const QString &path)
{
    QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        return QFile::remove(path);
    }
    return !info.exists() || QDir(path).removeRecursively();
}

bool pathExists(const QString &path)
{
    // lstat does not follow links, so a dangling link still counts as occupying the name.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// rename cannot replace a folder that has content, which is why swapInto moves an old install
// aside before using this.
bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Exchanges two existing paths in one step; false with errno set.
bool exchangePaths(const QString &a, const QString &b)
{
    if (gExchangeRefused.load()) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE) == 0;
}


// Covers are fetched before the list is reported, so they are on disk by the time `done` runs. A
// cover that fails is passed over and changes neither `ok` nor `error`. If the store goes away
// meanwhile, the worker ends without calling `done`.
void fetchWorker(const CatalogueKind &kind, const AliveFlag &alive, const ListDone &done)
{
    QByteArray body;
    QString error;
    QVector<CatalogueEntry> entries;
    bool ok = httpGet(kind, indexUrl(kind), &body, &error) && parseIndex(kind, body, &entries, &error);
    if (!ok) {
        entries.clear();
    }
    for (const CatalogueEntry &entry : entries) {
        if (!alive->load()) {
            return;
        }
        // parseIndex takes the cover path over unchecked, so it is checked here. An entry with an
        // unsuitable one stays in the list and merely gets no cover.
        if (entry.cover.isEmpty() || !isSafeStorePath(entry.cover)) {
            continue;
        }
        const QString path = coverPath(kind, entry.id);
        // size() is 0 for a missing file as well, so absent and empty covers are fetched while a
        // filled one is kept.
        if (QFileInfo(path).size() > 0) {
            continue;
        }
        QByteArray cover;
        if (httpGet(kind, coverUrl(kind, entry), &cover, nullptr) && !cover.isEmpty()) {
            saveFile(kind, path, cover, nullptr);
        }
    }
    if (alive->load() && done) {
        postToApplication([done, ok, entries, error]() { done(ok, entries, error); });
    }
}

// Fetches every file into `staging`; false with the message. `cut` tells a
// loop that stopped because the store went away.
bool fetchFiles(const CatalogueKind &kind, const AliveFlag &alive, const CatalogueEntry &entry,
                const QString &staging, const Progress &progress, bool &cut, QString &error)
{
    const int total = entry.files.size();
    int count = 0;
    for (const CatalogueFile &file : entry.files) {
        // Looked at once per file, so a transfer already running is finished first. `cut` keeps
        // this case apart from a failure: there is no message to report.
        if (!alive->load()) {
            cut = true;
            return false;
        }
        QByteArray bytes;
        if (!httpGet(kind, fileUrl(kind, entry.id, file.path), &bytes, &error)) {
            return false;
        }
        // A size of 0 or less means the index gave none, and the length is not compared.
        if (file.size >= 1 && file.size != bytes.size()) {
            error = storeText(kind, "文件大小不对：%1").arg(file.path);
            return false;
        }
        // An empty hash skips the check. The plain comparison works because parseIndex lowers the
        // listed hash and sha256Hex yields lower case.
        if (!file.sha256.isEmpty() && sha256Hex(bytes) != file.sha256) {
            error = storeText(kind, "校验失败（文件被改动过）：%1").arg(file.path);
            return false;
        }
        if (!saveFile(kind, staging + QLatin1Char('/') + file.path, bytes, &error)) {
            return false;
        }
        ++count;
        // Reported only after the file is saved: three files give 1 of 3, 2 of 3, 3 of 3.
        if (alive->load() && progress) {
            postToApplication([progress, count, total]() { progress(count, total); });
        }
    }
    return true;
}

// Opens and holds the staging folder just made (platform::FolderHold: its
// own lock, or a hold file inside it where the file system refuses a
// folder's lock); -1 when it is not the folder made here any more.
int holdStagingFolder(const QString &staging, platform::FolderHold &hold)
{
    const QByteArray path = QFile::encodeName(staging);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    struct stat named {};
    // The name is looked up again once the hold is taken. Equal inode and device numbers show that
    // the folder held is still the one at this path, not another put there between creating and
    // opening it.
    if (fd < 0 || !hold.take(fd) || !hold.intact() || ::fstat(fd, &opened) != 0 ||
        ::lstat(path.constData(), &named) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        hold.release();
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// True when `path` is a folder of this user that nobody holds.
bool ownUnheldFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Owner and hold are both read through the descriptor, so they belong to the same folder even
    // if the name is given to another meanwhile.
    const bool free = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                      platform::lookAtHold(fd, true) == platform::HoldLook::Free;
    ::close(fd);
    return free;
}

// The installed folder stays untouched until swapInto; everything before that happens in staging.
// Each step runs only while `ok` holds, so `error` keeps the text of the first failure. `finished`
// is not called for a download that was cut off or whose store has gone.
void downloadWorker(const CatalogueKind &kind, const AliveFlag &alive, const CatalogueEntry &entry,
                    const Progress &progress, const Finished &finished)
{
    const QString final = entryDir(kind, entry.id);
    const QString staging = stagingDir(kind, entry.id);
    QString error;
    bool cut = false;
    // Leftovers of an earlier attempt are cleared first; otherwise files no longer listed would be
    // installed along with the new ones.
    bool ok = removeTree(staging) && QDir().mkpath(staging);
    // Held while it is filled: the next start's sweep leaves it alone
    // while this runs, and removes it should this be cut off.
    platform::FolderHold hold;
    const int held = ok ? holdStagingFolder(staging, hold) : -1;
    ok = ok && held >= 0;
    if (!ok) {
        error = storeText(kind, "创建目录失败：%1").arg(staging);
    } else {
        ok = fetchFiles(kind, alive, entry, staging, progress, cut, error);
    }
    // The entry file need not be among the listed files, so a complete download can still lack it.
    if (ok && !QFileInfo(staging + QLatin1Char('/') + entry.entry).isFile()) {
        ok = false;
        error = storeText(kind, "下载完成但缺少入口文件：%1").arg(entry.entry);
    }
    // Written before the swap, so that the record appears together with the files it describes.
    if (ok && kind.writeRecord) {
        ok = saveFile(kind, staging + QLatin1Char('/') + QLatin1String(kRecordName), installRecord(entry), &error);
    }
    if (ok && hold.byHoldFile()) {
        hold.release(); // a hold file never goes into the installed folder
    }
    if (ok) {
        ok = swapInto(kind, staging, final, &error);
    }
    // Clearing comes before the release below, so a lock on the folder itself still covers it
    // while its files go.
    if (!ok) {
        removeTree(staging);
    }
    hold.release();
    if (held >= 0) {
        ::close(held);
    }
    if (alive->load() && finished && !cut) {
        postToApplication([finished, ok, error]() { finished(ok, error); });
    }
}

} // namespace

// Builds the JSON text saved beside a theme's files: id, version, install time and the files as
// the index listed them, not as measured on disk.
QByteArray installRecord(const CatalogueEntry &entry)
{
    QJsonArray files;
    for (const CatalogueFile &file : entry.files) {
        QJsonObject item;
        item.insert(QStringLiteral("path"), file.path);
        item.insert(QStringLiteral("size"), static_cast<double>(file.size));
        item.insert(QStringLiteral("sha256"), file.sha256.toLower());
        files.append(item);
    }
    QJsonObject record;
    record.insert(QStringLiteral("id"), entry.id);
    record.insert(QStringLiteral("version"), entry.version);
    // The first 19 characters are yyyy-MM-ddTHH:mm:ss, local time to the second.
    record.insert(QStringLiteral("installed"), QDateTime::currentDateTime().toString(Qt::ISODate).left(19));
    record.insert(QStringLiteral("files"), files);
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

const CatalogueKind &saverKind()
{
    return kSaverKind;
}

const CatalogueKind &themeKind()
{
    return kThemeKind;
}

// Looks the text up under the kind's own context. `source` must match a literal marked for that
// context exactly; otherwise translate() returns it untranslated.
QString storeText(const CatalogueKind &kind, const char *source)
{
    return QCoreApplication::translate(kind.context, source);
}

// The environment variable goes before the built-in address; one that is unset or blank counts as
// not given.
QString defaultBaseUrl()
{
    const QByteArray fromEnv = qgetenv(kBaseUrlVariable).trimmed();
    return fromEnv.isEmpty() ? QString::fromLatin1(kDefaultBaseUrl) : QString::fromUtf8(fromEnv);
}

// Accepts https for any host, but plain http only for this machine, by the name localhost or a
// loopback address. Relative addresses fail because they have no host.
bool isAllowedBaseUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = parsed.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// The user's stored address comes first, and one that isAllowedBaseUrl refuses is dropped silently
// in favour of the default.
QString baseUrl()
{
    QString base = dovrel::readHkcuString(QStringLiteral("Software\\VXGlimra"), QStringLiteral("PresetBase")).trimmed();
    if (base.isEmpty() || !isAllowedBaseUrl(base)) {
        base = defaultBaseUrl();
    }
    // The address builders add their own "/", so all trailing ones go: a value ending in "//"
    // loses both.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

bool httpGet(const CatalogueKind &kind, const QString &url, QByteArray *body, QString *error)
{
    ensureCurlGlobalInit();
    std::string received;
    std::string transferError;
    int status = 0;
    // The leading :: is needed: without it the name would be looked up in this namespace and find
    // this function.
    if (::httpGet(url.toUtf8().constData(), received, &status, &transferError, "Dovrel/1.0", nullptr)) {
        if (body) {
            *body = QByteArray(received.data(), static_cast<int>(received.size()));
        }
        return true;
    }
    // The address and the transfer library's own wording go to the log; the
    // user is told the cause in the interface language.
    diagLog(DiagCategory::App, QStringLiteral("[store] GET failed: status=%1 url=%2 error=%3")
                                   .arg(status)
                                   .arg(url, QString::fromStdString(transferError).trimmed()));
    // `status` stays 0 when no HTTP answer came, which tells a connection problem from an error
    // code sent by the server.
    setErrorText(error, status == 0 ? storeText(kind, "无法连接服务器，请检查网络连接后重试。")
                                : storeText(kind, "服务器返回错误（HTTP %1），请稍后重试。").arg(status));
    return false;
}

bool readJsonObject(const CatalogueKind &kind, const QByteArray &document, QJsonObject *object, QString *why)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setErrorText(why, parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        // A document that parses but is no object (an array) has no error text of its own.
        setErrorText(why, storeText(kind, "文档不是 JSON 对象"));
        return false;
    }
    if (object) {
        *object = doc.object();
    }
    return true;
}

// Keeps a server-given path below the folder it is joined to: no absolute path, no backslash, no
// colon, and ".." nowhere, so even "a..b" is refused. Subfolders such as "img/a.png" pass.
bool isSafeStorePath(const QString &path)
{
    return !path.isEmpty() && path != QLatin1String(".") && !path.startsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char(':')) &&
           !path.contains(QLatin1String(".."));
}

// An id becomes a single folder name, so "/" is refused too. A leading dot is reserved for staging
// and set-aside folders such as ".aurora.tmp", and "covers" for the folder that holds the cover
// pictures.
bool isSafeStoreId(const QString &id)
{
    return isSafeStorePath(id) && !id.contains(QLatin1Char('/')) && !id.startsWith(QLatin1Char('.')) &&
           id != QLatin1String("covers");
}

// Unusable records are skipped one by one, and the call fails only when none is left. `entries` is
// then cleared, but a document that cannot be parsed leaves it as it was. It is also where ids and
// paths from the server are checked before the other functions build local paths from them.
bool parseIndex(const CatalogueKind &kind, const QByteArray &document, QVector<CatalogueEntry> *entries,
                QString *error)
{
    QJsonObject root;
    QString why;
    if (!readJsonObject(kind, document, &root, &why)) {
        setErrorText(error, storeText(kind, kind.parseFailed).arg(why));
        return false;
    }
    QVector<CatalogueEntry> found;
    const QJsonArray items = root.value(QLatin1String(kind.rootMember)).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        CatalogueEntry entry;
        entry.id = jsonString(object, "id");
        entry.name = jsonString(object, "name");
        if (entry.id.isEmpty() || !isSafeStoreId(entry.id) || entry.name.isEmpty()) {
            continue;
        }
        entry.desc = jsonString(object, "desc");
        entry.version = jsonString(object, "version");
        if (kind.trimVersion) {
            entry.version = entry.version.trimmed();
        }
        entry.cover = jsonString(object, "cover");
        entry.entry = jsonString(object, "entry");
        // A missing entry name gets the kind's default, while one that fails the path check drops
        // the whole record.
        if (entry.entry.isEmpty()) {
            entry.entry = QString::fromLatin1(kind.defaultEntry);
        } else if (!isSafeStorePath(entry.entry)) {
            continue;
        }
        const QJsonArray files = object.value(QLatin1String("files")).toArray();
        for (const QJsonValue &fileValue : files) {
            const QJsonObject fileObject = fileValue.toObject();
            CatalogueFile file;
            file.path = jsonString(fileObject, "path");
            file.size = jsonSize(fileObject, "size");
            file.sha256 = jsonString(fileObject, "sha256").toLower();
            // A file with an unsuitable path is left out on its own; the record stays as long as
            // one file remains.
            if (isSafeStorePath(file.path)) {
                entry.files.append(file);
            }
        }
        if (!entry.files.isEmpty()) {
            found.append(entry);
        }
    }
    if (found.isEmpty()) {
        if (entries) {
            entries->clear();
        }
        setErrorText(error, storeText(kind, kind.nothingUsable));
        return false;
    }
    if (entries) {
        *entries = found;
    }
    return true;
}

QString indexUrl(const CatalogueKind &kind)
{
    return baseUrl() + QLatin1Char('/') + QLatin1String(kind.serverFolder) + QStringLiteral("/index.json");
}

namespace {

// A part of a store address as the server lists it, percent-encoded ("/" kept
// between the folders of a path).
QString urlPart(const QString &part, const char *keep = "")
{
    return QString::fromStdString(platform::encodeUrlPart(part.toStdString(), keep));
}

} // namespace

// The id is encoded whole, but in the path "/" is kept: "img/a b.png" becomes "img/a%20b.png".
QString fileUrl(const CatalogueKind &kind, const QString &id, const QString &path)
{
    return baseUrl() + QLatin1Char('/') + QLatin1String(kind.serverFolder) + QLatin1Char('/') + urlPart(id) +
           QLatin1Char('/') + urlPart(path, "/");
}

// The cover path is relative to the kind's folder on the server, not to the entry's own folder as
// in fileUrl.
QString coverUrl(const CatalogueKind &kind, const CatalogueEntry &entry)
{
    return baseUrl() + QLatin1Char('/') + QLatin1String(kind.serverFolder) + QLatin1Char('/') +
           urlPart(entry.cover, "/");
}

// Creates the parent folders as well, since listed files may lie in subfolders. The write is
// atomic, so a reader does not meet a half-written file under the final name.
bool saveFile(const CatalogueKind &kind, const QString &path, const QByteArray &bytes, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        setErrorText(error, storeText(kind, "创建目录失败：%1").arg(folder));
        return false;
    }
    if (!atomicWriteFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                         static_cast<std::size_t>(bytes.size()))) {
        setErrorText(error, storeText(kind, "写入文件失败：%1").arg(path));
        return false;
    }
    return true;
}

QString entryDir(const CatalogueKind &kind, const QString &id)
{
    return kind.installRoot() + QLatin1Char('/') + id;
}

QString coverPath(const CatalogueKind &kind, const QString &id)
{
    return kind.installRoot() + QStringLiteral("/covers/") + id + QStringLiteral(".png");
}

// Lies beside the final folder, so that moving it into place is a rename and not a copy. swapInto
// relies on the four-character ".tmp" ending, and the sweep on the whole pattern.
QString stagingDir(const CatalogueKind &kind, const QString &id)
{
    return kind.installRoot() + QStringLiteral("/.") + id + QStringLiteral(".tmp");
}

// Compares presence and listed sizes but no hashes, so it stays cheap enough to ask for each
// entry. Extra files in the folder do not matter.
bool isInstalled(const CatalogueKind &kind, const CatalogueEntry &entry)
{
    if (entry.id.isEmpty()) {
        return false;
    }
    const QString dir = entryDir(kind, entry.id);
    if (!QFileInfo(dir).isDir()) {
        return false;
    }
    for (const CatalogueFile &file : entry.files) {
        const QFileInfo info(dir + QLatin1Char('/') + file.path);
        if (!info.isFile() || (file.size > 0 && info.size() != file.size)) {
            return false;
        }
    }
    return QFileInfo(dir + QLatin1Char('/') + entry.entry).isFile();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Puts a finished staging folder in place of `final`. A first install is a plain rename; an update
// exchanges the two folders in one step, so `final` exists throughout. Only where the exchange is
// not supported does it use two renames, with the old install set aside in between.
bool swapInto(const CatalogueKind &kind, const QString &staging, const QString &final, QString *error)
{
    if (!pathExists(final)) {
        if (renamePath(staging, final)) {
            return true;
        }
        setErrorText(error, storeText(kind, kind.installFailed).arg(final));
        return false;
    }
    if (exchangePaths(staging, final)) {
        removeTree(staging); // now the old install
        return true;
    }
    // These three codes mean that the kernel or file system cannot exchange. Any other is a real
    // failure, and at this point both folders are still where they were.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        setErrorText(error, storeText(kind, kind.replaceFailed).arg(final));
        return false;
    }
    // Cuts off ".tmp": ".aurora.tmp" gives ".aurora.old", the name the sweep looks for.
    const QString aside = staging.left(staging.size() - 4) + QStringLiteral(".old");
    removeTree(aside);
    if (!renamePath(final, aside)) {
        setErrorText(error, storeText(kind, kind.replaceFailed).arg(final));
        return false;
    }
    // `final` does not exist at this moment. If the rename fails, the old install is moved back;
    // if the process ends here, the sweep does so at a later start.
    if (!renamePath(staging, final)) {
        setErrorText(error, storeText(kind, kind.installFailed).arg(final));
        renamePath(aside, final);
        return false;
    }
    removeTree(aside);
    return true;
}

// Goes through the hidden folders of one install root and returns how many it removed or put back.
// Names come sorted, so ".aurora.old" is dealt with before ".aurora.tmp": the old install is
// restored first, then the unfinished download is removed.
int removeCatalogueLeftovers(const QString &root)
{
    int handled = 0;
    const QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        // The shortest name that fits has six characters: ".a.tmp" is a dot, an id of one
        // character and a four-character ending.
        if (!name.startsWith(QLatin1Char('.')) || name.size() <= 5) {
            continue;
        }
        // Drops the dot and the ending: ".aurora.tmp" has 11 characters, and the 6 from position 1
        // are "aurora".
        const QString id = name.mid(1, name.size() - 5);
        const QString path = root + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".tmp")) && isSafeStoreId(id) && ownUnheldFolder(path)) {
            if (platform::removeOwnTree(QFile::encodeName(path).toStdString())) {
                ++handled;
                diagLog(DiagCategory::App, QStringLiteral("[store] removed %1: a download an earlier run left "
                                                          "unfinished (this user's, held by nobody)")
                                               .arg(path));
            }
        } else if (name.endsWith(QLatin1String(".old")) && isSafeStoreId(id)) {
            const QString staging = root + QStringLiteral("/.") + id + QStringLiteral(".tmp");
            const QString final = root + QLatin1Char('/') + id;
            if ((pathExists(staging) && !ownUnheldFolder(staging)) || !ownUnheldFolder(path)) {
                continue; // a download of this run is swapping it in right now
            }
            // With no folder under the id, the swap was cut off between its two renames, and the
            // old install goes back. RENAME_NOREPLACE makes this fail rather than overwrite an
            // install that appeared after the check.
            const bool back = !pathExists(final) && ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                                                                 QFile::encodeName(final).constData(),
                                                                 RENAME_NOREPLACE) == 0;
            const bool removed = !back && platform::removeOwnTree(QFile::encodeName(path).toStdString());
            handled += back || removed ? 1 : 0;
            if (removed) {
                diagLog(DiagCategory::App, QStringLiteral("[store] removed %1: an install an earlier run set aside, "
                                                          "replaced since by %2")
                                               .arg(path, final));
            }
        }
    }
    return handled;
}

void startCatalogueLeftoverSweep()
{
    // The roots are worked out on the calling thread; the pool thread only gets copies of the
    // paths.
    const QStringList roots = {themeKind().installRoot(), saverKind().installRoot()};
    QThreadPool::globalInstance()->start([roots] {
        for (const QString &root : roots) {
            if (const int handled = removeCatalogueLeftovers(root)) {
                qInfo("store: cleared %d unfinished downloads of an earlier run in %s", handled,
                      qPrintable(root));
            }
        }
    });
}

StoreBase::StoreBase(const CatalogueKind &kind) : alive(std::make_shared<std::atomic<bool>>(true)), kind_(kind) {}

StoreBase::~StoreBase()
{
    // Workers hold their own reference to the flag, so they can still read it after the store is
    // gone. The destructor does not wait for them.
    alive->exchange(false);
}

// Quitting cuts a fetch or a download short as if its store had gone: a
// download stops before its next file and installs nothing; one already
// installing finishes.
void StoreBase::startFetch(ListDone done)
{
    // The lambda refers to the CatalogueKind behind this reference, so that object has to outlive
    // the worker.
    const CatalogueKind &kind = kind_;
    AliveFlag flag = alive;
    // Counted before the thread starts, so that runningWorkers never misses one about to run; the
    // count is taken back if no thread could be started.
    gRunningWorkers.fetch_add(1);
    if (!startSettingsThread(
            [&kind, flag, done]() {
                fetchWorker(kind, flag, done);
                gRunningWorkers.fetch_sub(1);
            },
            [flag] { flag->store(false); })) {
        gRunningWorkers.fetch_sub(1);
    }
}

// Runs like startFetch. The entry and both callbacks are copied into the thread, so the caller may
// drop its own at once.
void StoreBase::startDownload(const CatalogueEntry &entry, Progress progress, Finished finished)
{
    const CatalogueKind &kind = kind_;
    AliveFlag flag = alive;
    gRunningWorkers.fetch_add(1);
    if (!startSettingsThread(
            [&kind, flag, entry, progress, finished]() {
                downloadWorker(kind, flag, entry, progress, finished);
                gRunningWorkers.fetch_sub(1);
            },
            [flag] { flag->store(false); })) {
        gRunningWorkers.fetch_sub(1);
    }
}

namespace detail {

int runningWorkers()
{
    return gRunningWorkers.load();
}

void setExchangeRefusedForTest(bool refused)
{
    gExchangeRefused.store(refused);
}

} // namespace detail

} // namespace catalogue
