#include "dovrel/items/filetypes/FileClassify.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/HttpGet.h"
#include "dovrel/core/base/WorkerThread.h"
#include "platform/process/ShutdownList.h"
#include "platform/fs/AtomicFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The publisher's copy of the default table; DOVREL_FILETYPES_URL replaces it.
const char *const kDefaultFileTypesUrl = "https://update.dovrel.app/quorbel/file-types.json";
const char *const kFileTypesUserAgent = "Dovrel/1.0";

// The process-wide instance once it exists; a plain pointer, so it is still
// safe to read while the process exits.
std::atomic<FileClassify *> processInstance{nullptr};

} // namespace

// One download of the default table.
struct FileClassify::TableDownload {
    QString url;
    bool ok = false;
    int status = 0;
    std::string body;
    std::string errorText;

    // The network part alone, which touches nothing but its own request; it
    // is abandoned (and fails) once `cancel` is set.
    static TableDownload run(const std::atomic<bool> *cancel = nullptr)
    {
        TableDownload download;
        download.url = DefaultTableUrl();
        download.ok = httpGet(download.url.toUtf8().constData(), download.body, &download.status,
                              &download.errorText, kFileTypesUserAgent, nullptr, cancel);
        return download;
    }

    // Reports a failed download, or reads the table it brought.
    bool read(QList<FileTypeItem> &items, QList<FileTypeGroup> &groups) const
    {
        if (!ok) {
            qWarning().noquote() << "FileClassify: 下载默认类型表失败:" << url << "HTTP" << status
                                 << QString::fromStdString(errorText);
            return false;
        }
        if (body.size() > kMaxTableBytes || !parseDefaultFileTypeTable(body, items, groups)) {
            qWarning().noquote() << "FileClassify: 默认类型表格式不对:" << url;
            return false;
        }
        return true;
    }
};

// State shared with the background builds, which may outlive the instance.
struct FileClassify::Shared {
    // One writer of the user table at a time. `generation` changes (under
    // this lock) whenever a save or a reload makes a running build stale.
    std::mutex saveMutex;
    quint64 generation = 0;
    // The instance a finished build reports to; null once it is gone.
    std::mutex ownerMutex;
    FileClassify *owner = nullptr;
    // Set for good when the builds are stopped: a running download is
    // abandoned, a scan gives up, and a build past its download drops its
    // result and touches nothing more (it neither logs nor writes).
    std::atomic<bool> stopping{false};

    quint64 currentGeneration()
    {
        std::lock_guard<std::mutex> lock(saveMutex);
        return generation;
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(ownerMutex);
        owner = nullptr;
        stopping = true;
    }
};

struct FileClassify::BuildResult {
    quint64 generation = 0;
    bool download = false; // a default table (items and groups), else the system types (items only)
    QList<FileTypeItem> items;
    QList<FileTypeGroup> groups;
};

namespace {

// Writes the user table for these lists; `keptItems`/`keptGroups` get what
// was written. The caller holds the save lock.
bool writeUserTable(const QString &path, const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups,
                    QList<FileTypeItem> &keptItems, QList<FileTypeGroup> &keptGroups, QString *error)
{
    if (path.isEmpty()) {
        if (error) {
            *error = FileClassify::tr("无法确定配置目录");
        }
        return false;
    }
    const std::string text = userFileTypeTableText(items, groups, keptItems, keptGroups);
    if (!ensureDirectory(QFileInfo(path).absolutePath().toStdString())) {
        if (error) {
            *error = FileClassify::tr("无法创建目录");
        }
        return false;
    }
    errno = 0;
    if (!atomicWriteFile(path.toStdString(), text)) {
        const int code = errno;
        if (error) {
            *error = code != 0 ? fileErrorReason(platform::fromErrno(code)) : FileClassify::tr("写入文件失败");
        }
        return false;
    }
    return true;
}

} // namespace

FileClassify &FileClassify::instance()
{
    // Never destroyed: an object of the application's must not end after it.
    // Its builds use the application, so the program's shutdown list stops
    // them before the application object goes.
    static FileClassify *classify = [] {
        auto *made = new FileClassify;
        processInstance.store(made);
        platform::addShutdownStep("FileClassify builds", [made](int boundMs) { return made->StopBuilds(boundMs); });
        return made;
    }();
    dvbase::detail::watchApplicationEnd();
    return *classify;
}

void FileClassify::StopInstance()
{
    if (FileClassify *classify = processInstance.load()) {
        classify->StopBuilds();
    }
}

FileClassify::FileClassify(QObject *parent) : QObject(parent), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
    Reload();
}

FileClassify::~FileClassify()
{
    // A build still running finds no owner and drops its result; a result
    // already posted is discarded with this object.
    StopBuilds();
    FileClassify *self = this;
    processInstance.compare_exchange_strong(self, nullptr);
}

bool FileClassify::StopBuilds(int boundMs)
{
    shared_->stop();
    // The threads end promptly once stopped (a download at its next progress
    // check, about a second): joined here, so none outlives this object.
    return builds_.stop(boundMs);
}

QString FileClassify::UserTablePath()
{
    const std::string root = resolveDataRoot();
    if (root.empty()) {
        return QString();
    }
    return QString::fromStdString(root) + QStringLiteral("/data/file-types.json");
}

QString FileClassify::DefaultTableUrl()
{
    const char *env = std::getenv("DOVREL_FILETYPES_URL");
    return (env && *env) ? QString::fromUtf8(env) : QString::fromLatin1(kDefaultFileTypesUrl);
}

bool FileClassify::FetchDefaultTable(QList<FileTypeItem> &items, QList<FileTypeGroup> &groups)
{
    return TableDownload::run().read(items, groups);
}

QList<FileTypeGroup> FileClassify::GroupOrder() const
{
    QList<FileTypeGroup> order{{kFileGroupArchives, tr("压缩包"), true},
                               {kFileGroupDocuments, tr("文档"), true},
                               {kFileGroupPictures, tr("图片"), true}};
    order.append(groups_);
    return order;
}

void FileClassify::Reload()
{
    {
        // Whatever a running build brings is stale from now on.
        std::lock_guard<std::mutex> lock(shared_->saveMutex);
        ++shared_->generation;
    }
    pending_ = false;
    items_.clear();
    groups_.clear();
    const QString path = UserTablePath();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (!LoadUserTable(path)) {
            // The user's file stays as it is; the system's types stand in.
            items_ = builtinFileTypeItems();
            startBuild(false);
        }
    } else {
        items_ = builtinFileTypeItems();
        startBuild(true);
    }
    RebuildIndex();
    emit tableChanged();
}

bool FileClassify::LoadUserTable(const QString &path)
{
    std::string text;
    const bool read = platform::readWholeFile(QFile::encodeName(path).toStdString(), text, kMaxTableBytes,
                                              platform::FinalLink::Refuse) == platform::kOk;
    QList<FileTypeItem> items;
    if (!read || !parseUserFileTypeTable(text, items, groups_)) {
        qWarning().noquote() << "FileClassify: 用户类型表解析失败，改用内置表:" << path;
        return false;
    }
    items_ = items;
    return true;
}

bool FileClassify::SaveUserTable(const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups,
                                 QString *error)
{
    QList<FileTypeItem> keptItems;
    QList<FileTypeGroup> keptGroups;
    {
        std::lock_guard<std::mutex> lock(shared_->saveMutex);
        if (!writeUserTable(UserTablePath(), items, groups, keptItems, keptGroups, error)) {
            return false;
        }
        // A build still running must not replace what the user saved.
        ++shared_->generation;
    }
    items_ = keptItems;
    groups_ = keptGroups;
    RebuildIndex();
    emit tableChanged();
    return true;
}

void FileClassify::RebuildIndex()
{
    typeByExt_.clear();
    for (const FileTypeItem &item : qAsConst(items_)) {
        if (item.type != 0) {
            typeByExt_.insert(item.ext, item.type);
        }
    }
}

void FileClassify::startBuild(bool download)
{
    if (shared_->stopping) {
        return; // quitting: no more downloads or scans
    }
    const quint64 generation = shared_->currentGeneration();
    buildGeneration_ = generation;
    pending_ = true;
    if (QCoreApplication::instance()) {
        // A thread of this object's own, joined when the builds stop; it
        // holds nothing of this object but `shared`.
        const bool started = builds_.start([shared = shared_, download, generation] {
            const TableDownload fetched = download ? TableDownload::run(&shared->stopping) : TableDownload();
            if (shared->stopping) {
                return;
            }
            BuildResult result;
            buildTable(shared, download ? &fetched : nullptr, generation, result);
            deliverBuild(shared, result);
        });
        if (started) {
            return;
        }
        qWarning() << "FileClassify: no thread for the table, building it here";
    }
    // Without an event loop to report to, the table is built right here.
    const TableDownload fetched = download ? TableDownload::run() : TableDownload();
    BuildResult result;
    buildTable(shared_, download ? &fetched : nullptr, generation, result);
    applyBuild(result);
}

void FileClassify::buildTable(const std::shared_ptr<Shared> &shared, const TableDownload *download,
                              quint64 generation, BuildResult &result)
{
    result.generation = generation;
    result.download = download != nullptr;
    if (!download) {
        result.items = scanSystemTypes(&shared->stopping);
        return;
    }
    if (shared->stopping) {
        return;
    }
    if (!download->read(result.items, result.groups)) {
        // The groups of a document that held no items stay, as the download read them.
        result.items = scanSystemTypes(&shared->stopping);
    }
    std::lock_guard<std::mutex> lock(shared->saveMutex);
    if (shared->generation != generation || shared->stopping) {
        return; // a save or a reload came first (the result is dropped on arrival), or quitting
    }
    QList<FileTypeItem> keptItems;
    QList<FileTypeGroup> keptGroups;
    if (writeUserTable(UserTablePath(), result.items, result.groups, keptItems, keptGroups, nullptr)) {
        result.items = keptItems;
        result.groups = keptGroups;
    }
    // Otherwise the table lives in memory only and the download is tried at the next start.
}

void FileClassify::deliverBuild(const std::shared_ptr<Shared> &shared, const BuildResult &result)
{
    std::lock_guard<std::mutex> lock(shared->ownerMutex);
    FileClassify *owner = shared->owner;
    if (owner) {
        QMetaObject::invokeMethod(
            owner, [owner, result] { owner->applyBuild(result); }, Qt::QueuedConnection);
    }
}

void FileClassify::applyBuild(const BuildResult &result)
{
    if (result.generation == buildGeneration_) {
        pending_ = false;
    }
    if (result.generation != shared_->currentGeneration()) {
        return;
    }
    items_ = result.items;
    if (result.download) {
        groups_ = result.groups;
    }
    RebuildIndex();
    emit tableChanged();
}
