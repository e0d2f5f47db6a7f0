#include "ZipBuilder.h"

#include "shared/update/install/InstallFileOps.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/settings/UpdateLog.h"
#include "shared/update/settings/UpdateState.h"

#include "support/TestEnv.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

// Fails the n-th delete of an install file, or every copy once armed.
class FailingFiles : public InstallFiles {
public:
    // Counts from 1; 0 never matches, because the counter is raised before it is compared.
    int failDeleteAt = 0;
    bool failCopies = false;
    // Makes every move report that the two paths lie on different filesystems, without touching a
    // file.
    bool crossDevice = false;
    // Runs after each attempted move, whether it succeeded or not, so a test can change the disk
    // between two steps of an apply.
    std::function<void()> afterMove;

    bool moveReplace(const std::string &from, const std::string &to, platform::Error &err) override
    {
        if (crossDevice) {
            err = kNotSameDevice;
            return false;
        }
        const bool ok = InstallFiles::moveReplace(from, to, err);
        if (afterMove)
            afterMove();
        return ok;
    }
    bool copyOver(const std::string &from, const std::string &to, platform::Error &err) override
    {
        if (failCopies) {
            err = platform::kAccessDenied;
            return false;
        }
        return InstallFiles::copyOver(from, to, err);
    }
    bool remove(const std::string &path, platform::Error &err) override
    {
        // The path is tested first, so deletes inside the staging folder do not raise the counter
        // and cannot shift which install file is number n. The match is for one number only: later
        // deletes, such as those of an undo, go through again.
        if (path.find("/staging/") == std::string::npos && ++deletes == failDeleteAt) {
            err = platform::kAccessDenied;
            return false;
        }
        return InstallFiles::remove(path, err);
    }

private:
    int deletes = 0;
};

// Every file and folder under `root`, by relative path: a file with its
// bytes, a folder as "<folder>".
std::map<std::string, std::string> treeUnder(const std::string &root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // With an error code instead of exceptions, a missing root gives an empty map, and a failed
    // step ends the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        // Both checks follow links, so a link to a folder is listed as a folder, though the walk
        // does not go into it. A dangling link is left out.
        if (it->is_directory(ec))
            tree[rel] = "<folder>";
        else if (it->is_regular_file(ec))
            tree[rel] = dvtest::readFile(it->path().string());
    }
    return tree;
}

// Every regular file under `root`, by relative path, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string &root)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : treeUnder(root)) {
        // The marker text is compared with file bytes as well, so no test file may consist of
        // exactly "<folder>".
        if (entry.second != "<folder>")
            files.insert(entry);
    }
    return files;
}

class ApplyTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // The install and work folders lie side by side under one root; a check that reaches the
        // work folder through "../work" relies on this.
        install = env().root() + "/install";
        work = env().root() + "/work";
        // The installed version 1.0.0.0.
        put("dovrel64", "old program");
        put("lang/en.qm", "old english");
        put("notes.cfg", "user notes");
        put("Modules.json", R"({"tabs":[{"id":"t","tools":[{"path":"/mine"}]}]})");
        put("gone/a.dll", "A");
        put("gone/b.dll", "B");
        put("gone/c.dll", "C");
        put("gone/d.dll", "D");
        put(".dvversion", "1.0.0.0");
    }

    void put(const std::string &rel, const std::string &data)
    {
        // Missing parent folders are created by the write. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(dvtest::writeFile(env().path("install/" + rel), data));
    }
    std::string get(const std::string &rel) { return dvtest::readFile(install + "/" + rel); }
    bool exists(const std::string &rel)
    {
        // lstat looks at the entry itself, so a dangling link still counts as existing.
        struct stat st {};
        return ::lstat((install + "/" + rel).c_str(), &st) == 0;
    }

    // The package 2.0.0.0: replaces dovrel64, adds two files, keeps a preserved
    // user file, merges Modules.json and deletes the listed files.
    void makePackage(const std::vector<std::string> &deletes)
    {
        // The order matters: a test damages the checksum of entry 0, and entry 1 gets a backslash
        // in its manifest path below while the zip keeps the slash, so an apply has to match both
        // spellings. The recorded operations follow this order too, with seeds after the other
        // files.
        const std::vector<std::pair<std::string, std::string>> files = {
            {"dovrel64", "new program"},
            {"lang/de.qm", "neue deutsche"},
            {"plugins/x/p.so", "plugin"},
            {"notes.cfg", "default notes"},
            {"Modules.json", R"({"tabs":[{"id":"t","tools":[{"path":"/new"}]}]})"},
            {"fresh.cfg", "fresh defaults"},
            {"unused-seed.json", "{}"},
        };
        std::vector<ziptest::ZipItem> items;
        package = ManifestPackage();
        for (const auto &f : files) {
            items.push_back({f.first, f.second});
            ManifestFile file;
            file.path = f.first;
            file.size = f.second.size();
            file.sha256 = ziptest::sha256Hex(f.second);
            // The two "preserve" files cover both outcomes: notes.cfg exists and is kept,
            // fresh.cfg is absent and is created. The two "seed" files differ in that only
            // Modules.json gets a seed entry below; the other one is never installed.
            file.mode = f.first == "notes.cfg" || f.first == "fresh.cfg" ? "preserve"
                : f.first == "Modules.json" || f.first == "unused-seed.json" ? "seed"
                                                                              : "Replace";
            package.files.push_back(file);
        }
        package.files[1].path = "lang\\de.qm";
        ManifestSeed seed;
        seed.path = "Modules.json";
        seed.kind = "modules-json";
        package.seeds.push_back(seed);
        package.deletePaths = deletes;
        archive = env().path("pkg/files.zip");
        ASSERT_TRUE(dvtest::writeFile(archive, ziptest::buildZip(items)));
    }

    bool apply(InstallFiles *files = nullptr)
    {
        ApplyOptions options;
        options.workDir = work;
        options.files = files;
        // The list grows with every apply() of a test and is not cleared, so it can be compared as
        // a whole only after a single call.
        options.progress = [this](const std::string &stage) { stages.push_back(stage); };
        // Cleared so that a message checked afterwards comes from this run and not from an earlier
        // one in a loop.
        error.clear();
        return applyUpdate(install, archive, package, "1.0.0.0", "2.0.0.0", options, error);
    }

    UpdateState state()
    {
        UpdateState s;
        std::string readError;
        // Read from disk on each call, so the tests see what a later process would find rather
        // than what the apply held in memory.
        EXPECT_TRUE(readUpdateState(work, s, readError)) << readError;
        return s;
    }

    void expectOldVersionInstalled()
    {
        // The marker is left out on purpose of this list: callers check .dvversion themselves,
        // because some of them start without one or with other bytes in it.
        EXPECT_EQ(get("dovrel64"), "old program");
        EXPECT_EQ(get("lang/en.qm"), "old english");
        EXPECT_FALSE(exists("lang/de.qm"));
        EXPECT_FALSE(exists("plugins/x/p.so"));
        EXPECT_EQ(get("notes.cfg"), "user notes");
        EXPECT_EQ(get("Modules.json"), R"({"tabs":[{"id":"t","tools":[{"path":"/mine"}]}]})");
        // Each file holds its own letter in upper case: 'a' is 97, 97 - 32 = 65, which is 'A'.
        for (const char *name : {"a", "b", "c", "d"})
            EXPECT_EQ(get(std::string("gone/") + name + ".dll"), std::string(1, static_cast<char>(name[0] - 32)));
        EXPECT_FALSE(exists("fresh.cfg"));
    }

    std::string install, work, archive, error;
    ManifestPackage package;
    std::vector<std::string> stages;
};

TEST_F(ApplyTest, ApplyEndsDoneWithTheNewFilesAndMarker)
{
    // Only the first two entries lead to a delete. The folder "gone", the missing file and the
    // path that leaves the install folder are passed over without failing the update, which is why
    // gone/c.dll is still there afterwards.
    makePackage({"gone/a.dll", "gone\\b.dll", "gone", "missing.dll", "../outside"});
    ASSERT_TRUE(apply()) << error;
    EXPECT_EQ(get("dovrel64"), "new program");
    EXPECT_EQ(get("lang/de.qm"), "neue deutsche");
    EXPECT_EQ(get("plugins/x/p.so"), "plugin");
    EXPECT_EQ(get("notes.cfg"), "user notes");
    EXPECT_EQ(get("fresh.cfg"), "fresh defaults");
    EXPECT_FALSE(exists("unused-seed.json"));
    EXPECT_FALSE(exists("gone/a.dll"));
    EXPECT_FALSE(exists("gone/b.dll"));
    EXPECT_TRUE(exists("gone/c.dll"));
    EXPECT_EQ(get(".dvversion"), "2.0.0.0");
    EXPECT_NE(get("Modules.json").find("/new"), std::string::npos);
    EXPECT_NE(get("Modules.json").find("/mine"), std::string::npos);
    // The backup folder is named after the old version and keeps the relative path of each file.
    EXPECT_EQ(dvtest::readFile(work + "/backup/1.0.0.0/dovrel64"), "old program");

    const UpdateState s = state();
    EXPECT_EQ(s.phase, "done");
    EXPECT_EQ(s.oldVersion, "1.0.0.0");
    EXPECT_EQ(s.newVersion, "2.0.0.0");
    std::vector<std::string> ops;
    for (const UpdateOp &op : s.ops)
        ops.push_back(op.op + " " + op.path + " " + op.backup);
    // Each entry reads "operation path backup", so one without a backup ends in a blank. New
    // folders are recorded parent first and before the file inside them; lang needs none because
    // it exists. notes.cfg leaves no entry, as nothing was done to it. The seed merge comes after
    // the plain files, then the deletes, and the marker last, so the new version is named only
    // once everything else is in place.
    EXPECT_EQ(ops, (std::vector<std::string> {"replace dovrel64 dovrel64", "create lang/de.qm ",
                                              "mkdir plugins ", "mkdir plugins/x ", "create plugins/x/p.so ",
                                              "create fresh.cfg ",
                                              "replace Modules.json Modules.json",
                                              "delete gone/a.dll gone/a.dll", "delete gone/b.dll gone/b.dll",
                                              "replace .dvversion .dvversion"}));
    // Merging the seed and writing the marker announce no stage of their own.
    EXPECT_EQ(stages, (std::vector<std::string> {"正在解压并校验更新包…", "正在备份并替换文件…", "正在删除旧文件…"}));
}

// An entry a packer marked as a symbolic link is the file of its bytes: the
// apply installs it as a plain file and goes on, never fails over it.
TEST_F(ApplyTest, AnEntryMarkedAsALinkIsInstalledAsThePlainFileOfItsBytes)
{
    ziptest::ZipItem link {"lib/alias.so", "libx.so.1"};
    link.symlink = true;
    ManifestFile file;
    file.path = link.name;
    file.size = link.data.size();
    file.sha256 = ziptest::sha256Hex(link.data);
    file.mode = "Replace";
    package = ManifestPackage();
    package.files.push_back(file);
    archive = env().path("pkg/files.zip");
    ASSERT_TRUE(dvtest::writeFile(archive, ziptest::buildZip({link})));
    ASSERT_TRUE(apply()) << error;
    struct stat st {};
    // lstat and not stat: a link would otherwise be judged by the file it points at.
    ASSERT_EQ(::lstat((install + "/lib/alias.so").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(get("lib/alias.so"), "libx.so.1");
    EXPECT_EQ(state().phase, "done");
}

TEST_F(ApplyTest, RefusedSeedMergeKeepsTheUsersFileAndIsLogged)
{
    // "tools" is an object here, so the merge has no array to add to and refuses.
    const std::string mine = R"({"tabs":[{"id":"t","tools":{"path":"/mine"}}]})";
    put("Modules.json", mine);
    makePackage({});
    std::vector<std::string> lines;
    setDebugOutput([&lines](const std::string &line) { lines.push_back(line); });
    // The result is kept and asserted later, because the output callback refers to the local list:
    // it has to be taken off before an assertion can leave the test.
    const bool ok = apply();
    setDebugOutput(DebugOutput());
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(get("Modules.json"), mine);
    // A refused merge costs one warning and nothing else; the update itself still succeeds.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[WARN] merge seed failed (" + install + "/Modules.json): 合并 Modules.json 失败"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(state().phase, "done");
}

TEST_F(ApplyTest, EmptyPackageOnlyChangesTheMarker)
{
    package = ManifestPackage();
    archive = env().path("pkg/empty.zip");
    ASSERT_TRUE(dvtest::writeFile(archive, ziptest::buildZip({})));
    ASSERT_TRUE(apply()) << error;
    EXPECT_EQ(state().phase, "done");
    ASSERT_EQ(state().ops.size(), 1u); // the marker's backup
    EXPECT_EQ(state().ops[0].op + " " + state().ops[0].path + " " + state().ops[0].backup,
              "replace .dvversion .dvversion");
    EXPECT_EQ(get(".dvversion"), "2.0.0.0");
    EXPECT_EQ(get("dovrel64"), "old program");
}

TEST_F(ApplyTest, BadPackageChangesNothing)
{
    makePackage({});
    package.files[0].sha256[0] = package.files[0].sha256[0] == 'a' ? 'b' : 'a';
    // One digit of the checksum of dovrel64 was changed above, so the archive is intact but no
    // longer fits the manifest.
    EXPECT_FALSE(apply());
    EXPECT_EQ(error, "文件校验值不符：dovrel64");
    expectOldVersionInstalled();
    EXPECT_EQ(get(".dvversion"), "1.0.0.0");
    struct stat st {};
    // No state file exists either: the package is checked before the first record is written, so
    // there is nothing to roll back.
    EXPECT_NE(::stat(stateFilePath(work).c_str(), &st), 0);
}

TEST_F(ApplyTest, FailureAtTheThirdDeleteRestoresEveryFile)
{
    // a.dll and b.dll are gone when c.dll is refused, and d.dll is not reached. The undo therefore
    // has to bring back two deleted files as well as the replaced, merged and created ones.
    makePackage({"gone/a.dll", "gone/b.dll", "gone/c.dll", "gone/d.dll"});
    FailingFiles files;
    files.failDeleteAt = 3;
    EXPECT_FALSE(apply(&files));
    EXPECT_EQ(error, "删除文件失败：gone/c.dll");
    expectOldVersionInstalled();
    EXPECT_EQ(get(".dvversion"), "1.0.0.0");
    EXPECT_EQ(state().phase, "failed");
}

TEST_F(ApplyTest, MoveAcrossFilesystemsFallsBackToCopy)
{
    makePackage({});
    FailingFiles files;
    files.crossDevice = true;
    ASSERT_TRUE(apply(&files)) << error;
    EXPECT_EQ(get("dovrel64"), "new program");
    EXPECT_EQ(get("plugins/x/p.so"), "plugin");
    // A rename would have taken the staged file away, so after the copy the source has to be
    // deleted as well.
    EXPECT_FALSE(exists("../work/staging/2.0.0.0/files/dovrel64"));
}

TEST_F(ApplyTest, FailedStateWriteStopsAndRollsBack)
{
    makePackage({"gone/a.dll"});
    FailingFiles files;
    int moves = 0;
    // After the second file is placed, the state file can no longer be
    // written: a folder stands in its place.
    files.afterMove = [&] {
        // Only the second move triggers this. Removing the file first is needed, since mkdir fails
        // on a name that is taken.
        if (++moves == 2) {
            ::unlink((work + "/state.json").c_str());
            ::mkdir((work + "/state.json").c_str(), 0755);
        }
    };
    EXPECT_FALSE(apply(&files));
    EXPECT_EQ(error.rfind("创建文件失败：", 0), 0u) << error;
    // The state file is gone by now, so the undo cannot have read its list of operations from
    // there. The phase is not checked for the same reason.
    expectOldVersionInstalled();
    EXPECT_EQ(get(".dvversion"), "1.0.0.0");
}

TEST_F(ApplyTest, UndoThatCannotFinishSaysSo)
{
    makePackage({"gone/a.dll", "gone/b.dll"});
    // The second delete is refused, and from then on no backup can be copied back.
    struct LateFailure : FailingFiles {
        bool remove(const std::string &path, platform::Error &err) override
        {
            const bool ok = FailingFiles::remove(path, err);
            // Once set, the flag stays set: the first delete that fails blocks all copies after
            // it, including those of the undo.
            failCopies = failCopies || !ok;
            return ok;
        }
    } files;
    files.failDeleteAt = 2;
    EXPECT_FALSE(apply(&files));
    // The first failure leads the message and the undo's own is joined to it. It names a.dll,
    // whose delete had gone through and which now cannot be copied back.
    EXPECT_EQ(error, "删除文件失败：gone/b.dll；回滚失败：恢复备份失败：gone/a.dll");
    EXPECT_EQ(state().phase, "failed");
}

TEST_F(ApplyTest, MarkerWriteThatFailsPartWayIsUndoneToo)
{
    // The disk fills up after the marker was emptied and half written.
    struct HalfMarker : FailingFiles {
        bool writeWhole(const std::string &path, const std::string &data, platform::Error &err) override
        {
            // The marker write is recognised by its text alone, so any other whole-file write goes
            // through as usual.
            if (data != "2.0.0.0")
                return FailingFiles::writeWhole(path, data, err);
            // Leaves "2.0" on disk, a marker that is neither the old version nor the new one.
            dvtest::writeFile(path, data.substr(0, 3));
            err = 112;
            return false;
        }
    };
    // The two rounds need different undos: a marker that was there comes back from its backup,
    // while one that was not has to be removed, half written as it is.
    for (const bool hadMarker : {true, false}) {
        SCOPED_TRACE(hadMarker ? "marker there before" : "no marker before");
        // Clears the record and backups of the round before, so that its marker backup cannot help
        // the second round.
        dvtest::removeTree(work);
        if (!hadMarker) {
            ASSERT_EQ(::unlink((install + "/.dvversion").c_str()), 0);
        }
        makePackage({"gone/a.dll"});
        HalfMarker files;
        EXPECT_FALSE(apply(&files));
        EXPECT_EQ(error.rfind("write .dvversion failed: ", 0), 0u) << error;
        expectOldVersionInstalled();
        if (hadMarker)
            EXPECT_EQ(get(".dvversion"), "1.0.0.0");
        else
            EXPECT_FALSE(exists(".dvversion"));
        EXPECT_EQ(state().phase, "failed");
    }
}

TEST_F(ApplyTest, MarkerIsReplacedWholeNotRewrittenInPlace)
{
    // A second name for the old marker keeps the old bytes only when the new
    // marker is a new file renamed over it.
    ASSERT_EQ(::link((install + "/.dvversion").c_str(), (env().root() + "/old-marker").c_str()), 0);
    makePackage({});
    ASSERT_TRUE(apply()) << error;
    EXPECT_EQ(get(".dvversion"), "2.0.0.0");
    EXPECT_EQ(dvtest::readFile(env().root() + "/old-marker"), "1.0.0.0");
}

TEST_F(ApplyTest, RollbackAfterDoneRestoresTheOldVersionTwice)
{
    makePackage({"gone/a.dll", "gone/d.dll"});
    const std::map<std::string, std::string> before = treeUnder(install);
    ASSERT_TRUE(apply()) << error;
    // Makes sure the update really brought a new folder; otherwise the comparison below would say
    // nothing about folders being removed.
    ASSERT_EQ(treeUnder(install).count("plugins/x"), 1u);
    // The second round starts from an install that is already rolled back, with phase "rolledback"
    // in the record, and must succeed and leave the same tree.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(rollbackUpdate(install, work, error)) << error;
        // The same tree as before, down to the folders the package brought.
        EXPECT_EQ(treeUnder(install), before);
        expectOldVersionInstalled();
        EXPECT_EQ(get(".dvversion"), "1.0.0.0");
        EXPECT_EQ(state().phase, "rolledback");
    }
}

// The marker comes back as it was, byte for byte, whatever its line end: a
// roll-back after "done", an apply whose last step failed, and a roll-back
// of an apply that never reached the marker (which then leaves it alone).
TEST_F(ApplyTest, RollbackRestoresTheMarkerByteForByte)
{
    struct Row {
        const char *what;
        std::string marker;
    };
    const Row rows[] = {
        {"a line end", "1.0.0.0\n"},
        {"a Windows line end", "1.0.0.0\r\n"},
        {"no line end", "1.0.0.0"},
        {"a byte-order mark and blanks", "\xEF\xBB\xBF 1.0.0.0 \n"},
    };
    // The marker write fails half way, after the marker was backed up.
    struct HalfMarker : InstallFiles {
        bool writeWhole(const std::string &path, const std::string &data, platform::Error &err) override
        {
            if (data != "2.0.0.0")
                return InstallFiles::writeWhole(path, data, err);
            // Cuts the marker down to "2." and reports failure, so the undo meets changed bytes
            // and not an untouched file.
            dvtest::writeFile(path, "2.");
            err = 112;
            return false;
        }
    };
    put(".dvversion", "placeholder");
    // Files alone are enough for the reset below, because put() creates their folders again.
    const std::map<std::string, std::string> installed = filesUnder(install);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(how == 0 ? "roll-back after done"
                                  : how == 1 ? "the marker write fails" : "the apply fails before the marker");
            dvtest::removeTree(install);
            dvtest::removeTree(work);
            for (const auto &entry : installed)
                put(entry.first, entry.second);
            put(".dvversion", row.marker);
            makePackage({"gone/a.dll"});
            const std::map<std::string, std::string> before = treeUnder(install);
            if (how == 0) {
                ASSERT_TRUE(apply()) << error;
                EXPECT_EQ(get(".dvversion"), "2.0.0.0");
            } else if (how == 1) {
                HalfMarker failing;
                EXPECT_FALSE(apply(&failing));
                EXPECT_EQ(get(".dvversion"), row.marker);
            } else {
                FailingFiles failing;
                // The deletes come before the marker, so failing the first one ends the apply
                // while the marker is still untouched.
                failing.failDeleteAt = 1;
                EXPECT_FALSE(apply(&failing));
                EXPECT_EQ(get(".dvversion"), row.marker);
            }
            // In the two failing cases the apply has already undone its work. A roll-back on top
            // of that must still be accepted and change nothing but the phase.
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(rollbackUpdate(install, work, error)) << error;
                EXPECT_EQ(get(".dvversion"), row.marker);
                EXPECT_EQ(treeUnder(install), before);
                EXPECT_EQ(state().phase, "rolledback");
            }
        }
    }
}

// A record an earlier updater wrote has no op for the marker: the old
// version text goes back only over a marker that holds the new version,
// never over one the update did not change.
TEST_F(ApplyTest, RollbackOfARecordWithoutAMarkerOpRewritesOnlyTheNewVersion)
{
    struct Row {
        const char *what;
        std::string markerBefore;
        std::string markerAfter;
    };
    const Row rows[] = {
        {"the new version, as the updater wrote it", "2.0.0.0", "1.0.0.0"},
        {"the old version with its own line end", "1.0.0.0\r\n", "1.0.0.0\r\n"},
        {"a version of the user's", "3.0.0.0\n", "3.0.0.0\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        put(".dvversion", row.markerBefore);
        // With an empty list of operations the marker is the only thing a roll-back can change,
        // and both versions it needs come from this record. In the first row the marker equals
        // new_version and becomes old_version; the other two differ from it and stay.
        ASSERT_TRUE(dvtest::writeFile(env().path("work/state.json"),
                                      R"({"phase":"done","old_version":"1.0.0.0","new_version":"2.0.0.0","ops":[]})"));
        ASSERT_TRUE(rollbackUpdate(install, work, error)) << error;
        EXPECT_EQ(get(".dvversion"), row.markerAfter);
    }
}

TEST_F(ApplyTest, RollbackNeedsAValidStateFile)
{
    // Nothing has been applied yet, so there is no state file to open.
    EXPECT_FALSE(rollbackUpdate(install, work, error));
    EXPECT_EQ(error.rfind("打开文件失败：", 0), 0u) << error;
    // Valid JSON, but an array where the record has to be an object.
    ASSERT_TRUE(dvtest::writeFile(env().path("work/state.json"), "[1]"));
    EXPECT_FALSE(rollbackUpdate(install, work, error));
    EXPECT_EQ(error, "更新状态文件无效");
    // A state naming a path outside the install folder stops the undo.
    ASSERT_TRUE(dvtest::writeFile(env().path("work/state.json"),
                                  R"({"phase":"done","old_version":"1.0.0.0","ops":[{"op":"create","path":"../x"}]})"));
    // Undoing a "create" deletes the file, so following "../x" from the install folder would
    // remove this one.
    ASSERT_TRUE(dvtest::writeFile(env().path("x"), "outside"));
    EXPECT_FALSE(rollbackUpdate(install, work, error));
    EXPECT_EQ(dvtest::readFile(env().root() + "/x"), "outside");
}

TEST_F(ApplyTest, MissingBackupIsPassedOver)
{
    // The backup folder does not exist, so the replaced file stays as it is and the undo still
    // succeeds. The "create" entry needs no backup: its file is deleted, even though the fixture
    // put it there. An operation of another name, such as "skip", touches nothing.
    const std::vector<UpdateOp> ops = {{"replace", "dovrel64", "dovrel64"}, {"create", "lang/en.qm", ""},
                                       {"skip", "notes.cfg", ""}};
    ASSERT_TRUE(undoOps(install, work + "/backup/none", ops, error)) << error;
    EXPECT_EQ(get("dovrel64"), "old program");
    EXPECT_FALSE(exists("lang/en.qm"));
    EXPECT_TRUE(exists("notes.cfg"));
}


// Ends the process at one point of the file actions, as a kill would: just
// before the n-th action, or just after it succeeded.
class DyingFiles : public InstallFiles {
public:
    // Differs from 0 and 1, the codes the child uses for a finished and a failed apply, so the
    // parent can tell the three endings apart.
    static constexpr int kDied = 77;
    DyingFiles(int n, bool before) : n_(n), before_(before) {}

    bool moveReplace(const std::string &from, const std::string &to, platform::Error &err) override
    {
        return act([&] { return InstallFiles::moveReplace(from, to, err); });
    }
    bool copyOver(const std::string &from, const std::string &to, platform::Error &err) override
    {
        return act([&] { return InstallFiles::copyOver(from, to, err); });
    }
    bool remove(const std::string &path, platform::Error &err) override
    {
        return act([&] { return InstallFiles::remove(path, err); });
    }
    bool writeWhole(const std::string &path, const std::string &data, platform::Error &err) override
    {
        return act([&] { return InstallFiles::writeWhole(path, data, err); });
    }

private:
    bool act(const std::function<bool()> &action)
    {
        // One counter runs over all four kinds of action, so n walks through the whole apply in
        // the order it really happens.
        const bool last = ++count_ == n_;
        // _exit runs no destructors and no exit handlers, so nothing gets a chance to tidy up,
        // much as with a kill.
        if (last && before_)
            ::_exit(kDied);
        const bool ok = action();
        // If the chosen action fails, the process lives on and the apply handles the failure as
        // usual.
        if (last && ok)
            ::_exit(kDied);
        return ok;
    }

    int n_;
    bool before_;
    int count_ = 0;
};

TEST_F(ApplyTest, RollbackAfterAKillAtAnyFileActionGivesBackTheSameInstall)
{
    makePackage({"gone/a.dll", "gone\\c.dll"});
    const std::map<std::string, std::string> before = treeUnder(install);
    int rows = 0;
    // Each n is run twice, and the loop ends at the first n beyond the last action, where the
    // child gets through. 99 is only an upper bound.
    for (int n = 1; n < 100; ++n) {
        bool finished = false;
        for (const bool dieBefore : {true, false}) {
            SCOPED_TRACE("killed " + std::string(dieBefore ? "before" : "after") + " file action " + std::to_string(n));
            // The archive lies outside both folders, so one makePackage() serves every round.
            dvtest::removeTree(install);
            dvtest::removeTree(work);
            for (const auto &entry : before) {
                if (entry.second != "<folder>")
                    put(entry.first, entry.second);
            }
            // The child works on its own copy of the fixture's memory and shares only the files on
            // disk. Its death leaves the parent to act as the next process, which knows nothing
            // but what was written.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child must leave through _exit on every path; returning would carry on with
                // the test in a second process.
                DyingFiles dying(n, dieBefore);
                ::_exit(apply(&dying) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Death by a signal, such as a crash, is not one of the expected endings and fails
            // here.
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == DyingFiles::kDied || code == 0) << code;
            // Set by both runs, so the one that dies after the action decides whether the loop
            // ends.
            finished = code == 0;
            ++rows;
            // This must hold even for a kill before the very first action, so a readable state
            // file has to be on disk by then. When the child finished, it is a plain roll-back
            // after "done".
            ASSERT_TRUE(rollbackUpdate(install, work, error)) << error;
            EXPECT_EQ(treeUnder(install), before);
            EXPECT_EQ(state().phase, "rolledback");
        }
        if (finished)
            break;
    }
    // Backups, moves, seed, deletes and the marker: a kill point for each.
    EXPECT_GE(rows, 20);
}

TEST_F(ApplyTest, LinksInsideTheInstallFolderAreNeverWrittenThrough)
{
    struct Case {
        const char *link;   // the install path turned into a link to a folder or file outside
        bool toFolder;
        const char *error;
    };
    // "plugins" does not exist in the old install and would be created by the update; the others
    // replace an entry that is there. "gone" is touched only by a delete, so deleting through a
    // link is refused as well.
    const Case cases[] = {
        {"plugins", true, "安装目录中有符号链接，已拒绝通过它写入：plugins"},
        {"dovrel64", false, "安装目录中有符号链接，已拒绝通过它写入：dovrel64"},
        {"lang", true, "安装目录中有符号链接，已拒绝通过它写入：lang"},
        {"gone", true, "安装目录中有符号链接，已拒绝通过它写入：gone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        dvtest::removeTree(work);
        const std::string outside = env().root() + "/outside-" + c.link;
        const std::string linkPath = install + "/" + c.link;
        std::map<std::string, std::string> moved;
        if (c.toFolder) {
            ASSERT_TRUE(dvtest::writeFile(outside + "/keep.txt", "outside"));
            if (exists(c.link)) {
                // The folder's files are copied to the target of the link, so every path below it
                // still resolves. The refusal then comes from the link and not from a missing
                // file.
                for (const auto &f : filesUnder(linkPath))
                    ASSERT_TRUE(dvtest::writeFile(outside + "/" + f.first, f.second));
                dvtest::removeTree(linkPath);
            }
        } else {
            ASSERT_TRUE(dvtest::writeFile(outside, "outside"));
            ASSERT_EQ(::unlink(linkPath.c_str()), 0);
        }
        ASSERT_EQ(::symlink(outside.c_str(), linkPath.c_str()), 0);
        // A linked file is kept under an empty name, so that both kinds of target can be compared
        // as maps.
        const std::map<std::string, std::string> outsideBefore =
            c.toFolder ? filesUnder(outside) : std::map<std::string, std::string> {{"", "outside"}};
        makePackage({"gone/a.dll"});
        EXPECT_FALSE(apply());
        EXPECT_EQ(error, c.error);
        const std::map<std::string, std::string> outsideAfter =
            c.toFolder ? filesUnder(outside) : std::map<std::string, std::string> {{"", dvtest::readFile(outside)}};
        EXPECT_EQ(outsideAfter, outsideBefore);
        EXPECT_EQ(get(".dvversion"), "1.0.0.0");
        // Put the real entry back for the next row.
        ASSERT_EQ(::unlink(linkPath.c_str()), 0);
        if (c.toFolder) {
            // keep.txt belongs to the outside folder alone and stays there. For "plugins" it is
            // the only file, so nothing is put back and the folder is absent again.
            for (const auto &f : outsideBefore)
                if (f.first != "keep.txt")
                    put(std::string(c.link) + "/" + f.first, f.second);
        } else {
            put(c.link, "old program");
        }
    }
    // The rows do not rebuild the install folder, so this also catches changes that a refused
    // apply left in other files.
    expectOldVersionInstalled();
}

} // namespace
