/*
 * Runs cleaning rules against small file trees in a test folder and compares the counters with
 * what is left on disk. A rule is first resolved to real paths and then run, either as a scan that
 * only counts or as a clean that also deletes. Most tests keep a sibling folder next to the target
 * or check files outside it, to show that deleting stays within the root. Special rules take their
 * folders from elsewhere: the trash from a provider that the test sets, the program's caches from
 * its data folder.
 */
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/clean/CleanHost.h"
#include "dovrel/clean/CleanPaths.h"

#include "CleanTestUtil.h"
#include "support/TestEnv.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace dvclean;
using platform::DeleteOutcome;
using platform::DeleteStatus;
using cleantest::absRule;
using cleantest::exists;
using cleantest::makeFile;
using cleantest::setAgeHours;

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Adds a target folder below the test's own root, which leaves room beside it for files that must
// survive.
class CleanEngine : public cleantest::CleanEnvTest {
protected:
    std::string root() { return env().root() + "/target"; }

    // Resolves the rule anew on each call, so a scan and a later clean both see the disk as it is
    // then. Samples are capped at 3, and the default budget of 0 is for runs that must not time
    // out.
    CleanRuleResult run(const CleanRule &rule, bool apply, const CancelToken *cancel = nullptr, int budget = 0)
    {
        CleanOptions o;
        o.apply = apply;
        o.max_samples = 3;
        o.budget_ms = budget;
        return runRule(resolveRule(rule), cancel, o);
    }
};

} // namespace

TEST_F(CleanEngine, ScanCountsAndCleanDeletesInsideTheRootOnly)
{
    makeFile(root() + "/a", 10);
    makeFile(root() + "/sub/b", 20);
    makeFile(root() + "/sub/deeper/c", 30);
    makeFile(root() + "/emptyafter/d", 1);
    std::filesystem::create_directories(root() + "/alreadyempty");

    const CleanRuleResult scan = run(absRule(root()), false);
    // 10 + 20 + 30 + 1 = 61 bytes in four files; the empty folder adds nothing. Only three samples
    // are kept because of the cap in run().
    EXPECT_EQ(scan.bytes, 61);
    EXPECT_EQ(scan.files, 4);
    EXPECT_EQ(scan.removed_files, 0);
    EXPECT_EQ(scan.samples.size(), 3);
    EXPECT_TRUE(exists(root() + "/a"));
    EXPECT_EQ(scan.title, "Test rule");

    // The same rule with apply set: the removed counters must now reach what the scan found.
    const CleanRuleResult clean = run(absRule(root()), true);
    EXPECT_EQ(clean.removed_bytes, 61);
    EXPECT_EQ(clean.removed_files, 4);
    EXPECT_FALSE(clean.partial);
    // Emptied folders go; the root itself stays.
    EXPECT_TRUE(exists(root()));
    EXPECT_FALSE(exists(root() + "/sub"));
    EXPECT_FALSE(exists(root() + "/alreadyempty"));

    // The JSON carries the paths of the resolved rule, so the rule is resolved once more here;
    // this works after the clean because the root folder itself is still there.
    const QJsonObject json = ruleResultToJson(clean, resolveRule(absRule(root())));
    for (const char *key : {"id", "title", "paths", "bytes", "files", "removed_bytes", "removed_files", "skip_in_use",
                            "skip_denied", "skip_reparse", "skip_old", "skip_other", "partial", "timed_out", "samples",
                            "errors"}) {
        EXPECT_TRUE(json.contains(QLatin1String(key))) << key;
    }
    EXPECT_EQ(json.value("paths").toArray().first().toString(), q(root()));
    EXPECT_EQ(json.value("removed_bytes").toInt(), 61);
}

TEST_F(CleanEngine, LinksAndMountsInsideTheRootAreNotFollowed)
{
    const std::string outside = env().root() + "/outside";
    makeFile(outside + "/victim", 5);
    makeFile(outside + "/dir/victim2", 5);
    makeFile(root() + "/own", 1);
    // Links to a folder and to a file outside the root, and a pipe, stand beside one ordinary
    // file. Only that file may be counted and removed.
    ASSERT_EQ(::symlink((outside + "/dir").c_str(), (root() + "/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/victim").c_str(), (root() + "/filelink").c_str()), 0);
    ASSERT_EQ(::mkfifo((root() + "/pipe").c_str(), 0600), 0);

    const CleanRuleResult r = run(absRule(root()), true);
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.removed_files, 1);
    EXPECT_EQ(r.skip_reparse, 1); // the folder link; a file link is passed over
    EXPECT_EQ(r.skip_other, 1);   // the pipe
    EXPECT_TRUE(exists(outside + "/victim"));
    EXPECT_TRUE(exists(outside + "/dir/victim2"));
    // The link itself stays as well: a skipped entry is neither followed nor unlinked.
    EXPECT_TRUE(exists(root() + "/dirlink"));
}

TEST_F(CleanEngine, AFileSwappedForALinkAfterTheScanIsNotFollowed)
{
    const std::string outside = env().root() + "/outside";
    makeFile(outside + "/victim", 5);
    makeFile(outside + "/sub/victim", 5);
    makeFile(root() + "/f", 5);
    makeFile(root() + "/sub/victim", 5);

    const CleanRuleResult scan = run(absRule(root()), false);
    ASSERT_EQ(scan.files, 2);

    // The scanned file becomes a link out of the root...
    ASSERT_EQ(::unlink((root() + "/f").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/victim").c_str(), (root() + "/f").c_str()), 0);
    // deleteInRoot looks at the path again when it deletes, so what the scan saw does not count. A
    // link as the last part is reported as a reparse point and left in place.
    const DeleteOutcome viaFile = deleteInRoot(q(root() + "/f"), q(root()));
    EXPECT_EQ(viaFile.status, DeleteStatus::ReparsePoint);
    EXPECT_FALSE(viaFile.deleted);

    // ...and a folder on the way becomes one.
    std::filesystem::remove_all(root() + "/sub");
    ASSERT_EQ(::symlink((outside + "/sub").c_str(), (root() + "/sub").c_str()), 0);
    // Here the last part is an ordinary file, but the way to it leads through a link, so the
    // result is Denied, not ReparsePoint.
    const DeleteOutcome viaFolder = deleteInRoot(q(root() + "/sub/victim"), q(root()));
    EXPECT_EQ(viaFolder.status, DeleteStatus::Denied);
    EXPECT_EQ(viaFolder.error, 5u);

    EXPECT_EQ(deleteInRoot(q(outside + "/victim"), q(root())).status, DeleteStatus::Denied);
    // This path starts with the root's text, yet its ".." leads out, so a plain prefix comparison
    // would let it through.
    EXPECT_EQ(deleteInRoot(q(root() + "/../outside/victim"), q(root())).status, DeleteStatus::Denied);
    EXPECT_TRUE(exists(outside + "/victim"));
    EXPECT_TRUE(exists(outside + "/sub/victim"));
    EXPECT_EQ(deleteInRoot(q(root() + "/gone"), q(root())).status, DeleteStatus::NotFound);
}

TEST_F(CleanEngine, BudgetCancelAndDepth)
{
    // Enough files, spread over 30 folders, that a budget of 1 ms runs out before they are
    // counted.
    for (int i = 0; i < 10000; ++i) {
        makeFile(root() + "/d" + std::to_string(i % 30) + "/f" + std::to_string(i), 1);
    }
    const CleanRuleResult timed = run(absRule(root()), false, nullptr, 1);
    EXPECT_TRUE(timed.partial);
    EXPECT_TRUE(timed.timed_out);
    EXPECT_LT(timed.files, 10000);

    CancelToken token;
    // Cancelled before the run starts, so nothing is counted or deleted even with apply set. Both
    // stops give a partial result; timed_out tells them apart.
    token.cancel = true;
    const CleanRuleResult cancelled = run(absRule(root()), true, &token);
    EXPECT_TRUE(cancelled.partial);
    EXPECT_FALSE(cancelled.timed_out);
    EXPECT_EQ(cancelled.files, 0);
    EXPECT_EQ(cancelled.removed_files, 0);

    // A rule without paths has nothing to stop.
    const CleanRuleResult nothing = run(absRule(env().root() + "/absent"), false, &token);
    EXPECT_FALSE(nothing.partial);

    // 70 levels: files down to depth 64 are counted, the run is partial.
    std::string deep = env().root() + "/deep";
    // Each pass puts a file in the current folder and goes one level down, which makes 71 files at
    // depths 0 to 70.
    for (int level = 0; level <= 70; ++level) {
        makeFile(deep + "/f", 1);
        deep += "/d";
    }
    const CleanRuleResult depth = run(absRule(env().root() + "/deep"), false);
    EXPECT_TRUE(depth.partial);
    EXPECT_FALSE(depth.timed_out);
    // Depths 0 to 64 are 65 folders with one file each; the six deeper files are left out.
    EXPECT_EQ(depth.files, 65);
}

TEST_F(CleanEngine, AgeAndExcludeFilters)
{
    makeFile(root() + "/young", 1);
    makeFile(root() + "/old", 2);
    makeFile(root() + "/a.lock", 4);
    makeFile(root() + "/B.LOCK", 4);
    makeFile(root() + "/a.lock.bak", 8);
    // One hour to either side of the 24 hour limit, so the result does not hang on the seconds the
    // test takes.
    setAgeHours(root() + "/young", 23);
    for (const char *name : {"/old", "/a.lock", "/B.LOCK", "/a.lock.bak"}) {
        setAgeHours(root() + name, 25);
    }
    CleanRule rule = absRule(root());
    rule.min_age_hours = 24;
    rule.exclude << "*.lock";
    const CleanRuleResult r = run(rule, true);
    EXPECT_EQ(r.skip_old, 1);
    // Both lock files match "*.lock", whatever their letter case. The pattern has to cover the
    // whole name, so a.lock.bak is not excluded.
    EXPECT_EQ(r.skip_other, 2);
    EXPECT_EQ(r.files, 2);
    // The sizes show which files were taken: 2 for old and 8 for a.lock.bak.
    EXPECT_EQ(r.bytes, 10);
    EXPECT_TRUE(exists(root() + "/young"));
    EXPECT_TRUE(exists(root() + "/a.lock"));
    EXPECT_FALSE(exists(root() + "/a.lock.bak"));
}

TEST_F(CleanEngine, RunningProgramSkipsTheRule)
{
    // The real look-up over every process: this test program itself is running.
    setProcessProbeForTest(nullptr);
    makeFile(root() + "/f", 1);
    CleanRule rule = absRule(root());
    // The second name must match this program in spite of its capitals and the .exe ending. One
    // running program is enough to skip the rule.
    rule.skip_if_running << "nothing-like-this.exe" << "TEST_CLEAN.EXE";
    const CleanRuleResult r = run(rule, true);
    EXPECT_EQ(r.files, 0);
    EXPECT_FALSE(r.partial);
    // The message lists the names the rule asked for, including the one that is not running.
    EXPECT_EQ(r.errors.last(), QStringLiteral("跳过：进程正在运行 (nothing-like-this.exe, TEST_CLEAN.EXE)"));
    EXPECT_TRUE(exists(root() + "/f"));
    EXPECT_FALSE(isAnyProcessRunning({"nothing-like-this.exe"}));
    EXPECT_FALSE(isAnyProcessRunning({}));
}

TEST_F(CleanEngine, SpecialRules)
{
    CleanRule winsxs;
    winsxs.id = "win.component";
    winsxs.special = "winsxs";
    // An unknown special does no work and returns one error, even with apply set.
    EXPECT_EQ(run(winsxs, true).errors, QStringList{QStringLiteral("未实现的 special: winsxs")});

    // The Trash: one trashed file and one trashed folder, with their records.
    const std::string trash = env().dataHome() + "/Trash";
    makeFile(trash + "/files/a.txt", 100);
    makeFile(trash + "/files/folder/b", 50);
    makeFile(trash + "/info/a.txt.trashinfo", 10);
    makeFile(trash + "/info/folder.trashinfo", 10);
    makeFile(env().root() + "/outside/keep", 1);
    ASSERT_EQ(::symlink((env().root() + "/outside").c_str(), (trash + "/files/link").c_str()), 0);
    // The lambda refers to the local `trash`, so the provider has to be reset before this test
    // ends.
    setTrashFolderProvider([&] { return QStringList{q(trash)}; });
    CleanRule bin;
    bin.id = "recyclebin";
    bin.special = "recyclebin";
    const CleanRuleResult scan = run(bin, false);
    // 100 + 50 bytes: the .trashinfo records are not counted, and the link counts as an item but
    // adds no size.
    EXPECT_EQ(scan.bytes, 150);
    EXPECT_EQ(scan.files, 3);
    EXPECT_TRUE(exists(trash + "/files/a.txt"));
    const CleanRuleResult emptied = run(bin, true);
    EXPECT_TRUE(emptied.errors.isEmpty()) << emptied.errors.join("; ").toStdString();
    EXPECT_EQ(emptied.removed_files, 3);
    EXPECT_FALSE(exists(trash + "/files/a.txt"));
    EXPECT_FALSE(exists(trash + "/files/folder"));
    // Unlike an ordinary rule, emptying the trash removes the link itself, while the folder it
    // points to keeps its file.
    EXPECT_FALSE(exists(trash + "/files/link"));
    EXPECT_FALSE(exists(trash + "/info/a.txt.trashinfo"));
    EXPECT_TRUE(exists(env().root() + "/outside/keep"));
    setTrashFolderProvider(nullptr);

    // The program's own caches.
    const std::string data = env().dataHome() + "/Dovrel";
    makeFile(data + "/news/n.json", 7);
    makeFile(data + "/data/keep.json", 9);
    CleanRule self;
    self.id = "self.cache";
    self.special = "self";
    const CleanRuleResult selfScan = run(self, true);
    // Only the news file counts; the one under data is the user's and must stay.
    EXPECT_EQ(selfScan.bytes, 7);
    EXPECT_EQ(selfScan.removed_files, 1);
    EXPECT_FALSE(exists(data + "/news/n.json"));
    EXPECT_TRUE(exists(data + "/data/keep.json"));
}

TEST(CleanFormat, SizeTexts)
{
    // Below 1024 the bytes are shown as they are. KB is rounded to a whole number, so 1536 bytes
    // (1.5 KB) read "2 KB", while MB has one decimal and GB two.
    const struct {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {{0, "0 B"},           {1000, "1000 B"},         {1023, "1023 B"},
                 {1024, "1 KB"},       {1536, "2 KB"},           {1ULL << 20, "1.0 MB"},
                 {(1ULL << 20) * 3 / 2, "1.5 MB"}, {5ULL << 30, "5.00 GB"}};
    for (const auto &c : cases) {
        EXPECT_EQ(formatSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}
