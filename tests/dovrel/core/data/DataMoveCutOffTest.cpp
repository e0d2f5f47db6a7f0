// A data-folder move cut off at any moment, in a process of its own, and the
// next start in another: the old folder is used whole and the chosen folder is
// as it was, or the new folder is used and holds everything.
#include "dovrel/core/data/DataMove.h"
#include "dovrel/core/data/DataRoot.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const char *const kWorldVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DOVREL_REGISTRY_DIR"};

// The files of a tree (relative name -> size and digest of the bytes),
// folders as "name/".
using Tree = std::map<std::string, std::string>;

std::string digest(const std::string &bytes)
{
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
}

void readTree(const std::string &folder, const std::string &rel, Tree &out)
{
    for (const std::string &name : dvtest::namesIn(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            out[rel + name + "/"] = "";
            readTree(path, rel + name + "/", out);
        } else {
            out[rel + name] = digest(dvtest::readFile(path));
        }
    }
}

Tree treeOf(const std::string &folder)
{
    Tree tree;
    readTree(folder, "", tree);
    return tree;
}

std::size_t hiddenEntriesUnder(const Tree &tree)
{
    std::size_t n = 0;
    for (const auto &entry : tree) {
        std::string name = entry.first;
        if (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        n += platform::isHiddenCopyName(name.substr(name.rfind('/') + 1)) ? 1 : 0;
    }
    return n;
}

std::string g_mark; // the child makes it once the copy is well under way

void markMidCopy(std::uint64_t)
{
    static int pieces = 0;
    if (++pieces < 40 || g_mark.empty()) {
        return; // a quarter of the files are in
    }
    dvtest::writeFile(g_mark, "");
    g_mark.clear();
    for (;;) {
        ::pause(); // cut off here
    }
}

long long nowMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

class DataMoveCutOffTest : public dvtest::TempEnvTest {
protected:
    // The child: runs in the parent's world (its variables are handed over).
    void runChild(const std::string &mode)
    {
        for (const char *var : kWorldVars) {
            ::setenv(var, std::getenv(("DV_TEST_PARENT_" + std::string(var)).c_str()), 1);
        }
        resetDataRootCacheForTest();
        platform::setHiddenCopyJournal(defaultDataRoot() + "/copies-in-progress");
        if (mode == "move") {
            if (const char *mark = std::getenv("DV_TEST_DATAMOVE_MARK")) {
                g_mark = mark;
                platform::hidden_detail::setPieceHook(&markMidCopy);
            }
            const unsigned code = changeDataRoot(QFile::decodeName(std::getenv("DV_TEST_DATAMOVE_TARGET")), nullptr);
            ::_exit(code == kDataRootMoved ? 0 : 10 + int(code));
        }
        // The next start: finish or forget the move, sweep what copies left.
        completePendingDataMove();
        platform::sweepHiddenCopyLeftovers({});
        dvtest::writeFile(std::getenv("DV_TEST_DATAMOVE_OUT"), dataRoot().toStdString());
        ::_exit(0);
    }

    pid_t startChild(const std::string &mode, const std::string &target, const std::string &mark,
                     const std::string &out)
    {
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
            return -1;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            for (const char *var : kWorldVars) {
                ::setenv(("DV_TEST_PARENT_" + std::string(var)).c_str(), std::getenv(var), 1);
            }
            ::setenv("DV_TEST_DATAMOVE", mode.c_str(), 1);
            ::setenv("DV_TEST_DATAMOVE_TARGET", target.c_str(), 1);
            ::setenv("DV_TEST_DATAMOVE_OUT", out.c_str(), 1);
            if (!mark.empty()) {
                ::setenv("DV_TEST_DATAMOVE_MARK", mark.c_str(), 1);
            }
            ::setenv("DV_TEST_TMP_BASE", env().root().c_str(), 1);
            const std::string filter = "--gtest_filter=DataMoveCutOffTest.AMoveCutOffAtAnyMoment*";
            ::execl(self, self, filter.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    // A world of its own for one round: data home, registry and home.
    void newWorld(const std::string &name)
    {
        for (const char *var : kWorldVars) {
            const std::string folder = env().root() + "/" + name + "/" + var;
            ASSERT_TRUE(platform::makeDirs(folder));
            env().setVar(var, folder);
        }
        resetDataRootCacheForTest();
    }

    // An old root of a few hundred files, some large enough to be cut in.
    Tree fillOldRoot()
    {
        const std::string root = defaultDataRoot();
        std::string piece(24u << 10, 'x');
        for (int i = 0; i < 150; ++i) {
            piece[std::size_t(i)] = char('a' + i % 26);
            const char *folder = i % 3 == 0 ? "data" : i % 3 == 1 ? "themes/t" : "diag";
            EXPECT_TRUE(dvtest::writeFile(root + "/" + folder + "/f" + std::to_string(i) + ".bin", piece));
        }
        EXPECT_TRUE(dvtest::writeFile(root + "/dvconfig.dat", "[settings]\nquit_confirm=true\n"));
        EXPECT_TRUE(dvtest::writeFile(root + "/startup.log", "left behind by a move"));
        return treeOf(root);
    }
};

} // namespace

TEST_F(DataMoveCutOffTest, AMoveCutOffAtAnyMomentLeavesTheChosenFolderAsItWasOrTheNewFolderWhole)
{
    if (const char *mode = std::getenv("DV_TEST_DATAMOVE")) {
        runChild(mode);
    }
    // One whole move first: how long a move takes here.
    newWorld("timing");
    fillOldRoot();
    const std::string timingTarget = env().root() + "/timing-target";
    const long long began = nowMs();
    const pid_t whole = startChild("move", timingTarget, "", env().root() + "/timing.out");
    int status = 0;
    ASSERT_EQ(::waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long long moveMs = nowMs() - began;

    int keptOld = 0;
    int movedWhole = 0;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        newWorld("round" + std::to_string(seed));
        const std::string old = defaultDataRoot();
        const Tree oldTree = fillOldRoot();
        const std::string target = env().root() + "/chosen" + std::to_string(seed);
        // Every other round picks a folder that holds the user's files already.
        if (seed % 2 == 0) {
            ASSERT_TRUE(dvtest::writeFile(target + "/readme.txt", "the user's"));
            ASSERT_TRUE(dvtest::writeFile(target + "/data/own.txt", "the user's too"));
        } else {
            ASSERT_TRUE(platform::makeDirs(target));
        }
        const Tree before = treeOf(target);
        // The first rounds are cut mid-copy for sure; the others at a moment of the seed's.
        const std::string mark = seed <= 4 ? env().root() + "/mark" + std::to_string(seed) : std::string();
        const pid_t child = startChild("move", target, mark, "");
        ASSERT_GT(child, 0);
        if (!mark.empty()) {
            ASSERT_TRUE(dvtest::waitSleeping([&] { return ::access(mark.c_str(), F_OK) == 0; }, 60000));
        } else {
            // Kills spread over the whole move (the child's start included) and a little past it.
            const long long at = (long long)((seed * 2654435761u) % 1000u) * (moveMs + moveMs / 5) / 1000;
            ::usleep(useconds_t(at * 1000));
        }
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // The next start, in a process of its own.
        const std::string out = env().root() + "/start" + std::to_string(seed) + ".out";
        const pid_t next = startChild("start", target, "", out);
        ASSERT_EQ(::waitpid(next, &status, 0), next);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string inEffect = dvtest::readFile(out);
        const Tree after = treeOf(target);
        EXPECT_EQ(hiddenEntriesUnder(after), 0u) << "a half copy was left";
        if (inEffect == old) {
            ++keptOld;
            EXPECT_EQ(after, before) << "the chosen folder is not as it was";
            EXPECT_EQ(treeOf(old), oldTree) << "the old folder is not whole";
            std::string pending;
            EXPECT_FALSE(readUserPathValue(kPendingFromValue, pending)) << pending;
        } else {
            ++movedWhole;
            EXPECT_EQ(inEffect, target);
            for (const auto &entry : oldTree) {
                if (entry.first == "startup.log") {
                    continue; // never carried over
                }
                const auto there = after.find(entry.first);
                ASSERT_NE(there, after.end()) << entry.first << " is missing from the new folder";
                EXPECT_EQ(there->second, entry.second) << entry.first;
            }
            for (const auto &entry : before) {
                EXPECT_EQ(after.count(entry.first), 1u) << entry.first << " of the user's is gone";
            }
        }
    }
    EXPECT_GT(keptOld, 0);
    RecordProperty("kept_old", keptOld);
    RecordProperty("moved_whole", movedWhole);
}

// A move refused after its copy began leaves the chosen folder as it was.
TEST_F(DataMoveCutOffTest, ARefusedMoveLeavesTheChosenFolderAsItWas)
{
    struct Row {
        const char *what;
        unsigned code;
    };
    const Row rows[] = {
        {"a file where the copy needs a folder", kDataRootCopyFailed},
        {"the registry cannot be written", kDataRootRegistryFailed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        newWorld(row.what);
        fillOldRoot();
        const std::string target = env().root() + "/chosen-" + std::to_string(row.code);
        ASSERT_TRUE(dvtest::writeFile(target + "/readme.txt", "the user's"));
        if (row.code == kDataRootCopyFailed) {
            ASSERT_TRUE(dvtest::writeFile(target + "/themes", "a file, not a folder"));
        } else {
            // The hive's file cannot be replaced: a folder stands at its name.
            ASSERT_TRUE(platform::makeDirs(platform::Registry::hiveFilePath(platform::Hive::CurrentUser) + "/x"));
        }
        const Tree before = treeOf(target);
        QString error;
        EXPECT_EQ(changeDataRoot(QString::fromStdString(target), &error), row.code);
        EXPECT_EQ(treeOf(target), before);
        EXPECT_EQ(dataRoot().toStdString(), defaultDataRoot());
    }
}
