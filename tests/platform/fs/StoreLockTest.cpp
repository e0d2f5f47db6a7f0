#include "platform/Firewall.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/registry/Registry.h"

#include "support/NfsLikeLock.h"
#include "support/StoreLockFile.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class StoreLockTest : public dvtest::TempEnvTest {};

// A child process: runs `body` (its exit code) with its standard output on
// a pipe the parent reads to the end.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child startChild(const std::function<int()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        const int code = body();
        std::fflush(stdout);
        ::_exit(code);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Everything the child printed, and its exit code (-1 when it did not exit).
int finishChild(Child &child, std::string &printed)
{
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(child.out, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        printed.append(buffer, got > 0 ? std::size_t(got) : 0);
    }
    ::close(child.out);
    int status = 0;
    if (::waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The stores the tests hammer: one value (or rule) per name, written and
// read back through the library.
struct StoreKind {
    const char *what;
    std::function<std::string()> path;
    std::function<Error(const std::string &name)> write;
    std::function<Error(const std::string &name)> read; // kOk when the name is there
};

const char kKey[] = "SOFTWARE\\Dovrel\\Race";

const StoreKind kStores[] = {
    {"machine hive", [] { return Registry::hiveFilePath(Hive::LocalMachine); },
     [](const std::string &name) { return Registry::setString(Hive::LocalMachine, kKey, name, name); },
     [](const std::string &name) {
         std::string text;
         const Error err = Registry::getString(Hive::LocalMachine, kKey, name, text);
         return err == kOk && text != name ? kInvalidData : err;
     }},
    {"firewall", [] { return Firewall::storePath(); },
     [](const std::string &name) {
         FirewallRule rule;
         rule.name = name;
         return Firewall::addRule(rule);
     },
     [](const std::string &name) {
         FirewallRule rule;
         return Firewall::findRule(name, rule);
     }},
};

// Writes `count` names of `prefix` and prints each one the store acknowledged.
int writeAndTell(const StoreKind &store, bool serviceMode, const std::string &prefix, int count)
{
    setStoresKeepToOwnFiles(serviceMode);
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (store.write(name) == kOk) {
            std::printf("%s\n", name.c_str());
        }
    }
    return 0;
}

} // namespace

// Two writer processes of one store, each in the library's mode or in the
// service's own, start from a lock file an earlier version left open to
// all beside the store, while a third reads where the stores keep to their
// own files. Every value either writer was told was written is in the store
// afterwards, and no read took the store being replaced for a foreign file.
TEST_F(StoreLockTest, TwoWriterProcessesLoseNoAcknowledgedChange)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the machine's stores are written by root only";
    }
    struct Modes {
        const char *what;
        bool first;
        bool second;
    };
    const Modes modes[] = {
        {"both as root programs", false, false},
        {"the service's mode beside a root program", true, false},
        {"both in the service's mode", true, true},
    };
    constexpr int kWrites = 60;
    for (const StoreKind &store : kStores) {
        for (const Modes &mode : modes) {
            SCOPED_TRACE(std::string(store.what) + ", " + mode.what);
            const std::string file = store.path();
            ASSERT_TRUE(makeDirs(parentPath(file)));
            const std::string old = file + ".lock";
            const int fd = ::open(old.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::fchmod(fd, 0644);
            ::close(fd);
            const std::string round = std::string(mode.first ? "s" : "l") + (mode.second ? "s" : "l");
            Child writers[] = {
                startChild([&] { return writeAndTell(store, mode.first, round + "a", kWrites); }),
                startChild([&] { return writeAndTell(store, mode.second, round + "b", kWrites); }),
            };
            Child reader = startChild([&] {
                setStoresKeepToOwnFiles(true);
                for (int i = 0; i < 4 * kWrites; ++i) {
                    const Error err = store.read(round + "a0");
                    if (err == kInvalidData) {
                        std::printf("refused: %s\n", takeStoreRefusal().c_str());
                    }
                }
                return 0;
            });
            std::set<std::string> acknowledged;
            for (Child &writer : writers) {
                ASSERT_GT(writer.pid, 0);
                std::string printed;
                EXPECT_EQ(finishChild(writer, printed), 0);
                for (const std::string &name : linesOf(printed)) {
                    acknowledged.insert(name);
                }
            }
            std::string refusals;
            EXPECT_EQ(finishChild(reader, refusals), 0);
            EXPECT_EQ(refusals, "");
            // Nearly all were acknowledged (a wait is bounded, not short).
            EXPECT_GT(acknowledged.size(), std::size_t(kWrites));
            int lost = 0;
            for (const std::string &name : acknowledged) {
                if (store.read(name) != kOk) {
                    ADD_FAILURE() << name << " was acknowledged and is not in the store";
                    if (++lost > 5) {
                        break;
                    }
                }
            }
        }
    }
}

// A writer never waits without a bound: a lock another process holds past
// the wait ends in a refusal that says which store, who holds it and that
// nothing was changed; the change is not made later.
TEST_F(StoreLockTest, ALockHeldElsewhereIsWaitedForBoundedlyThenRefused)
{
    const std::string store = env().root() + "/stores/hive.json";
    ASSERT_TRUE(makeDirs(parentPath(store)));
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        StoreLock lock;
        if (lock.lockExclusive(store, "test") != kOk) {
            ::_exit(1);
        }
        (void)!::write(ready[1], "x", 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the holder did not lock";
    ::close(ready[0]);

    struct Row {
        const char *what;
        int waitMs;
        const char *seconds;
    };
    const Row rows[] = {
        {"the stores' own bound", -1, "5.0"},
        {"a bound of the caller's", 300, "0.3"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        takeStoreRefusal();
        StoreLock lock;
        EXPECT_EQ(lock.lockExclusive(store, "registry", row.waitMs), kTimeout);
        EXPECT_FALSE(lock.held());
        Error code = kOk;
        EXPECT_EQ(takeStoreRefusal(&code), "registry: " + store + " was not changed: another writer (process " +
                                               std::to_string(holder) + ") held its lock " + storeLockPath(store) +
                                               " for more than " + row.seconds + " s");
        EXPECT_EQ(code, kTimeout);
    }
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    StoreLock lock;
    EXPECT_EQ(lock.lockExclusive(store, "registry", 0), kOk);
}

// Where an exclusive lock needs a descriptor open for writing (NFS makes
// flock a lock on the whole file), a writer still takes its store's lock, and
// a second writer in another process still waits for it.
TEST_F(StoreLockTest, WritersLockWhereAnExclusiveLockNeedsAWritableDescriptor)
{
    const dvtest::NfsLikeLocks nfs;
    const std::string store = env().root() + "/stores/hive.json";
    ASSERT_TRUE(makeDirs(parentPath(store)));
    StoreLock first;
    ASSERT_EQ(first.lockExclusive(store, "registry", 0), kOk) << takeStoreRefusal();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        StoreLock second;
        ::_exit(second.lockExclusive(store, "registry", 300) == kTimeout ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second writer did not wait for the first";
}

// The same through the registry library: a change of the user's hive while
// another process holds its lock answers kTimeout within a bounded wait
// and is not made.
TEST_F(StoreLockTest, ARegistryChangeBehindAHeldLockIsNotMade)
{
    const std::string hive = Registry::hiveFilePath(Hive::CurrentUser);
    ASSERT_TRUE(makeDirs(parentPath(hive)));
    const int held = dvtest::openStoreLockFile(hive);
    ASSERT_GE(held, 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::flock(held, LOCK_SH);
        ::pause();
        ::_exit(0);
    }
    ::close(held);
    ASSERT_TRUE(dvtest::waitSleeping([&] {
        const int probe = ::open(storeLockPath(hive).c_str(), O_RDONLY | O_CLOEXEC);
        const bool busy = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        return busy;
    })) << "the holder did not lock";
    EXPECT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel", "v", "x"), kTimeout);
    EXPECT_NE(takeStoreRefusal().find("registry: " + hive + " was not changed: another writer"), std::string::npos);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    std::string value;
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, "Software\\Dovrel", "v", value), kFileNotFound);
    EXPECT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel", "v", "x"), kOk);
}

// In a store folder everyone may write, a stranger (uid 65534) made the
// store's lock folder, or a lock file in it, private to itself: a writer of
// another user cannot even open it. Its change is refused with 13 and a
// notice naming what is in the way, like any lock folder of someone else's,
// not with a bare error 5, and what the stranger made is left as it is.
TEST_F(StoreLockTest, AStrangersPrivateLockFolderIsRefusedByName)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the stranger's folder is made as root, the writer is run under another uid";
    }
    constexpr uid_t kStranger = 65534;
    constexpr uid_t kWriter = 65533;
    ::chmod(env().root().c_str(), 0755);
    const std::string pub = env().root() + "/pub";
    ASSERT_TRUE(makeDirs(pub));
    ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
    const std::string store = pub + "/fw.json";
    const std::string folder = parentPath(storeLockPath(store));
    const std::string leftAlone = "); it was left as it is and nothing was changed";
    struct Row {
        const char *what;
        uid_t folderOwner;
        bool strangersFile; // a private lock file of the stranger's in the folder
        std::string notice;
    };
    const Row rows[] = {
        {"the stranger's private lock folder", kStranger, false,
         "firewall: " + folder + " is not a lock folder of this program (it belongs to uid 65534" + leftAlone},
        {"the stranger's private lock file in the writer's folder", kWriter, true,
         "firewall: " + storeLockPath(store) + " is not a lock file of this program (it belongs to uid 65534" +
             leftAlone},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (row.strangersFile) {
            const int fd = ::open(storeLockPath(store).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::fchown(fd, kStranger, kStranger), 0);
            ::close(fd);
        }
        ASSERT_EQ(::chown(folder.c_str(), row.folderOwner, row.folderOwner), 0);
        Child writer = startChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kWriter, kWriter, kWriter) != 0 ||
                ::setresuid(kWriter, kWriter, kWriter) != 0) {
                return 90;
            }
            StoreLock lock;
            Error code = kOk;
            const Error err = lock.lockExclusive(store, "firewall", 200);
            const std::string notice = takeStoreRefusal(&code);
            std::printf("%u %u %d\n%s", unsigned(err), unsigned(code), lock.held() ? 1 : 0, notice.c_str());
            return 0;
        });
        ASSERT_GT(writer.pid, 0);
        std::string printed;
        ASSERT_EQ(finishChild(writer, printed), 0) << printed;
        EXPECT_EQ(printed, "13 13 0\n" + row.notice);
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.folderOwner); // left as it is
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        if (row.strangersFile) {
            ASSERT_EQ(::lstat(storeLockPath(store).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kStranger);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
}

// The same stranger's private things one step further: the store's folder
// itself, or the store's file. A writer of another user that cannot open
// them is told which and whose they are: the folder it cannot write with
// its error and a notice, the file with 13 like any file not the store's.
TEST_F(StoreLockTest, AStrangersPrivateStoreFolderOrFileIsNamed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the stranger's things are made as root, the writer is run under another uid";
    }
    constexpr uid_t kStranger = 65534;
    constexpr uid_t kWriter = 65533;
    ::chmod(env().root().c_str(), 0755);
    const std::string pub = env().root() + "/pub";
    ASSERT_TRUE(makeDirs(pub + "/own"));
    ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
    ASSERT_EQ(::chmod((pub + "/own").c_str(), 01777), 0);
    // The stranger's private folder where a store is kept.
    const std::string privateFolder = pub + "/private";
    ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(privateFolder.c_str(), kStranger, kStranger), 0);
    // The stranger's private file at the store's name.
    env().setVar("DOVREL_REGISTRY_DIR", pub + "/own");
    const std::string hive = Registry::hiveFilePath(Hive::CurrentUser);
    const int fd = ::open(hive.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, kStranger, kStranger), 0);
    ::close(fd);

    struct Row {
        const char *what;
        std::function<Error()> write;
        std::string printed;
    };
    const std::string store = privateFolder + "/fw.json";
    const Row rows[] = {
        {"the stranger's private store folder",
         [&] {
             StoreLock lock;
             return lock.lockExclusive(store, "firewall", 200);
         },
         "5 5\nfirewall: " + store + " was not changed: its lock folder " + parentPath(storeLockPath(store)) +
             " cannot be made or opened (the store's folder " + privateFolder + " belongs to uid 65534)"},
        {"the stranger's private file at the store's name",
         [] { return Registry::setString(Hive::CurrentUser, "Software\\Dovrel", "v", "x"); },
         "13 13\nregistry: " + hive + " is not a hive of this program (it belongs to uid 65534); it was left as it "
                                      "is and nothing was changed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Child writer = startChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kWriter, kWriter, kWriter) != 0 ||
                ::setresuid(kWriter, kWriter, kWriter) != 0) {
                return 90;
            }
            Error code = kOk;
            const Error err = row.write();
            const std::string notice = takeStoreRefusal(&code);
            std::printf("%u %u\n%s", unsigned(err), unsigned(code), notice.c_str());
            return 0;
        });
        ASSERT_GT(writer.pid, 0);
        std::string printed;
        ASSERT_EQ(finishChild(writer, printed), 0) << printed;
        EXPECT_EQ(printed, row.printed);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kStranger); // left as it is
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::lstat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kStranger);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
