#include "dovrel/items/FileClassify.h"

#include "dovrel/core/DataRoot.h"
#include "dovrel/core/FileUtil.h"
#include "dovrel/core/HttpGet.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The publisher's copy of the default table; DOVREL_FILETYPES_URL replaces it.
const char *const kDefaultFileTypesUrl = "https://update.dovrel.app/quorbel/file-types.json";
const char *const kFileTypesUserAgent = "Dovrel/1.0";

} // namespace

// State shared with the background builds, which may outlive the instance.
struct FileClassify::Shared {
    // One writer of the user table at a time. `generation` changes (under
    // this lock) whenever a save or a reload makes a running build stale.
    std::mutex saveMutex;
    quint64 generation = 0;
    // The instance a finished build reports to; null once it is gone.
    std::mutex ownerMutex;
    FileClassify *owner = nullptr;

    quint64 currentGeneration()
    {
        std::lock_guard<std::mutex> lock(saveMutex);
        return generation;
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
            *error = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : FileClassify::tr("写入文件失败");
        }
        return false;
    }
    return true;
}

} // namespace

FileClassify &FileClassify::instance()
{
    static FileClassify classify;
    return classify;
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
    std::lock_guard<std::mutex> lock(shared_->ownerMutex);
    shared_->owner = nullptr;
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
    const QString url = DefaultTableUrl();
    std::string body;
    int status = 0;
    std::string errorText;
    if (!httpGet(url.toUtf8().constData(), body, &status, &errorText, kFileTypesUserAgent, nullptr)) {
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
    const bool read = platform::readWholeFile(path.toStdString(), text, kMaxTableBytes) == platform::kOk;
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
    const quint64 generation = shared_->currentGeneration();
    buildGeneration_ = generation;
    pending_ = true;
    if (QCoreApplication::instance()) {
        try {
            std::thread([shared = shared_, download, generation] {
                deliverBuild(shared, buildTable(shared, download, generation));
            }).detach();
            return;
        } catch (const std::system_error &e) {
            qWarning() << "FileClassify: no thread for the table, building it here:" << e.what();
        }
    }
    // Without an event loop to report to, the table is built right here.
    applyBuild(buildTable(shared_, download, generation));
}

FileClassify::BuildResult FileClassify::buildTable(const std::shared_ptr<Shared> &shared, bool download,
                                                   quint64 generation)
{
    BuildResult result;
    result.generation = generation;
    result.download = download;
    if (!download) {
        result.items = ScanRegistryTypes();
        return result;
    }
    if (!FetchDefaultTable(result.items, result.groups)) {
        // The groups of a document that held no items stay, as the download read them.
        result.items = ScanRegistryTypes();
    }
    std::lock_guard<std::mutex> lock(shared->saveMutex);
    if (shared->generation != generation) {
        return result; // a save or a reload came first; the result is dropped on arrival
    }
    QList<FileTypeItem> keptItems;
    QList<FileTypeGroup> keptGroups;
    if (writeUserTable(UserTablePath(), result.items, result.groups, keptItems, keptGroups, nullptr)) {
        result.items = keptItems;
        result.groups = keptGroups;
    }
    // Otherwise the table lives in memory only and the download is tried at the next start.
    return result;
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
