#include "service/host/StaleStoreFiles.h"

#include "platform/Firewall.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/OwnLeftover.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/registry/Registry.h"
#include "service/SvcLog.h"

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const platform::LeftoverMaker kStoreWriteMaker{"a store write", "no store write"};

// Removes what the journal says writes of `store` left: only names that a
// write of it gives its temporary file ("<store name>.tmp." and six more
// characters). The caller holds the store's lock.
int removeNotedTemps(const std::string &store)
{
    const std::string folder = platform::parentPath(store);
    const std::string prefix = platform::fileNamePart(store) + ".tmp.";
    std::vector<std::string> names;
    const int dirFd = prefix.size() <= 5 ? -1 : platform::openFolderNames(folder, names);
    if (dirFd < 0) {
        return 0;
    }
    int removed = 0;
    for (const std::string &name : names) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = platform::joinPath(folder, name);
        const platform::LeftoverVerdict done =
            platform::removeOwnLeftoverAt(dirFd, name, path, platform::NotedBy::EarlierRun, kStoreWriteMaker);
        switch (done.fate) {
        case platform::LeftoverFate::Removed:
            ++removed;
            WriteSvcLog(kSvcLogInfo, "已删除残留的临时文件：%s（本程序的写入记录记有它，仍是那个文件）", path.c_str());
            break;
        case platform::LeftoverFate::LeftAlone:
        case platform::LeftoverFate::Held:
            WriteSvcLog(kSvcLogInfo, "保留文件：%s（%s）", path.c_str(), done.why.c_str());
            break;
        case platform::LeftoverFate::Ours:
        case platform::LeftoverFate::Missing:
            break;
        }
    }
    ::close(dirFd);
    return removed;
}

// Takes the lock of `store`, waiting up to 2 s for a writer to finish; a
// lock file that is not the service's own is refused (and said).
std::unique_ptr<platform::StoreLock> lockStore(const std::string &store)
{
    auto lock = std::make_unique<platform::StoreLock>();
    if (!platform::isDirectory(platform::parentPath(store)) || lock->lockExclusive(store, "store", 2000) != platform::kOk) {
        return nullptr;
    }
    return lock;
}

} // namespace

std::vector<std::string> ServiceStoreFiles()
{
    using platform::Hive;
    return {platform::Registry::hiveFilePath(Hive::LocalMachine), platform::Registry::hiveFilePath(Hive::ClassesRoot),
            platform::Registry::hiveFilePath(Hive::Users), platform::Firewall::storePath()};
}

void NoteServiceStoreTemps()
{
    platform::noteStoreTempsIn(platform::Registry::machineStoresJournalPath());
}

int RemoveStaleStoreTemps(const std::string &store, bool *locked)
{
    const std::unique_ptr<platform::StoreLock> lock = lockStore(store);
    if (locked) {
        *locked = lock != nullptr;
    }
    return lock ? removeNotedTemps(store) : 0;
}

int RemoveStaleStoreTemps()
{
    // Every store's lock is held until the journal is written afresh: no
    // write of another program can note a file meanwhile and lose its note.
    std::vector<std::unique_ptr<platform::StoreLock>> locks;
    bool all = true;
    int removed = 0;
    for (const std::string &store : ServiceStoreFiles()) {
        if (!platform::isDirectory(platform::parentPath(store))) {
            continue; // never written: nothing to leave
        }
        std::unique_ptr<platform::StoreLock> lock = lockStore(store);
        if (!lock) {
            all = false;
            continue;
        }
        removed += removeNotedTemps(store);
        locks.push_back(std::move(lock));
    }
    if (all) {
        platform::compactCopiesJournal();
    }
    return removed;
}
