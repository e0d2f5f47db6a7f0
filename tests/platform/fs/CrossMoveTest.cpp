// Moves across file systems take from their source only what they copied
// and is unchanged since; the records of moves cut off are acted on only
// when the copies journal lists them and they still describe what is there.
// The source lies under the test's own folder, the copy in /dev/shm (another
// file system; the tests skip where there is none).
#include "platform/fs/EntryMark.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/MoveFinish.h"
#include "platform/fs/MoveRecord.h"
#include "platform/fs/Paths.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using dvtest::readFile;
using dvtest::writeFile;

namespace {

// Every file, link and folder under `folder`, as paths inside it.
std::vector<std::string> treeOf(const std::string &folder, const std::string &rel = std::string())
{
    std::vector<std::string> out;
    for (const std::string &name : dvtest::namesIn(folder)) {
        const std::string inner = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        out.push_back(inner + (S_ISDIR(st.st_mode) ? "/" : ""));
        if (S_ISDIR(st.st_mode)) {
            for (const std::string &deeper : treeOf(folder + "/" + name, inner)) {
                out.push_back(deeper);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> keptOf(const MoveLeftovers &left)
{
    static const char *const kWhy[] = {"appeared", "changed", "not removed", "mounted", "copy missing", "copy differs"};
    std::vector<std::string> out;
    for (const KeptEntry &k : left.kept) {
        out.push_back(k.path + " " + kWhy[int(k.why)]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> hiddenIn(const std::string &folder)
{
    std::vector<std::string> out;
    for (const std::string &name : dvtest::namesIn(folder)) {
        if (isHiddenCopyName(name) || isGoneName(name)) {
            out.push_back(name);
        }
    }
    return out;
}

const std::vector<std::string> kTree = {"d1/", "d1/a.txt", "d1/b.txt", "d2/", "d2/c.txt", "top.txt"};

void makeTree(const std::string &tree)
{
    ASSERT_TRUE(writeFile(tree + "/d1/a.txt", "a"));
    ASSERT_TRUE(writeFile(tree + "/d1/b.txt", "bb"));
    ASSERT_TRUE(writeFile(tree + "/d2/c.txt", "ccc"));
    ASSERT_TRUE(writeFile(tree + "/top.txt", "top"));
}

class CrossMoveTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        struct stat here {};
        struct stat shm {};
        if (::stat(env().root().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
            ::access("/dev/shm", W_OK) != 0) {
            GTEST_SKIP() << "no second file system here";
        }
        char made[] = "/dev/shm/dvxmove-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        other = made;
        home = env().root() + "/Desktop";
        ASSERT_TRUE(makeDirs(home));
        journal = env().path("state/copies-in-progress");
    }
    void TearDown() override
    {
        move_detail::setStepHook(nullptr);
        setHiddenCopyJournal("");
        if (!other.empty()) {
            dvtest::removeTree(other);
        }
        dvtest::TempEnvTest::TearDown();
    }

    // Moves `tree` to `target` in a process of its own that is cut off at
    // the move's step `step` (0: as the copy takes its name); its exit code
    // (9 when cut off there).
    int moveCutOffAt(std::size_t step, const std::string &tree, const std::string &target);

    std::string other;   // the copy's file system
    std::string home;    // the source's folder
    std::string journal; // the copies journal
};

// The hooks a move's steps call: a plain function each.
std::string g_sourceFolder;
std::size_t g_exitAtStep = 0;

void exitAtStep(std::size_t step)
{
    if (step == g_exitAtStep) {
        ::_exit(9); // as a kill: nothing of the move runs on
    }
}

int CrossMoveTest::moveCutOffAt(std::size_t step, const std::string &tree, const std::string &target)
{
    g_exitAtStep = step;
    return dvtest::inForkedProcess([&] {
        setHiddenCopyJournal(journal);
        move_detail::setStepHook(&exitAtStep);
        movePath(tree, target);
        return 0;
    });
}

// While the source goes (after its first entry went): a new folder takes
// its name, and a file is written into the folder on its way out.
void nameTakenWhileItGoes(std::size_t step)
{
    if (step != 1) {
        return;
    }
    ::mkdir((g_sourceFolder + "/tree").c_str(), 0700);
    for (const std::string &name : dvtest::namesIn(g_sourceFolder)) {
        if (isGoneName(name)) {
            writeFile(g_sourceFolder + "/" + name + "/d2/late.txt", "late");
        }
    }
}

} // namespace

// What happens to the source between the copy's listing and its removal
// (the copy is whole; it has not taken its name yet): only what was copied
// and is unchanged goes, the rest stays under the source's name, each named
// with why; the copy is whole either way.
TEST_F(CrossMoveTest, AMoveTakesFromItsSourceOnlyWhatItCopiedUnchanged)
{
    const std::string tree = home + "/tree";
    const struct {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> kept;   // with why
        std::vector<std::string> stayed; // in the source afterwards
    } rows[] = {
        {"nothing changed", [] {}, {}, {}},
        {"a file added to a copied folder", [&] { writeFile(tree + "/d1/new.txt", "n"); }, {"d1/new.txt appeared"},
         {"d1/", "d1/new.txt"}},
        {"a folder added", [&] { writeFile(tree + "/d3/x/y.txt", "y"); }, {"d3 appeared"},
         {"d3/", "d3/x/", "d3/x/y.txt"}},
        {"a copied file appended to", [&] { writeFile(tree + "/d1/a.txt", "a and more"); }, {"d1/a.txt changed"},
         {"d1/", "d1/a.txt"}},
        // Same size, same last write, another file: told by its inode.
        {"a copied file replaced by its twin",
         [&] {
             struct stat st {};
             ::lstat((tree + "/d2/c.txt").c_str(), &st);
             writeFile(home + "/twin", "CCC");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, (home + "/twin").c_str(), times, AT_SYMLINK_NOFOLLOW);
             ::rename((home + "/twin").c_str(), (tree + "/d2/c.txt").c_str());
         },
         {"d2/c.txt changed"}, {"d2/", "d2/c.txt"}},
        {"a copied folder replaced by a new one",
         [&] {
             ::rename((tree + "/d2").c_str(), (home + "/old-d2").c_str());
             writeFile(tree + "/d2/c.txt", "ccc");
         },
         {"d2 changed"}, {"d2/", "d2/c.txt"}},
        {"a copied file removed", [&] { ::unlink((tree + "/top.txt").c_str()); }, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        makeTree(tree);
        const std::string target = other + "/tree";
        MoveLeftovers left;
        ASSERT_EQ(movePath(tree, target, [&] { row.change(); }, &left), kOk);
        EXPECT_EQ(keptOf(left), row.kept);
        EXPECT_EQ(treeOf(tree), row.stayed);
        EXPECT_EQ(left.standsAt, row.stayed.empty() ? std::string() : tree);
        EXPECT_EQ(treeOf(target), kTree) << "the copy is whole";
        EXPECT_EQ(readFile(target + "/d1/a.txt"), "a");
        EXPECT_EQ(hiddenIn(home), std::vector<std::string>{});
        dvtest::removeTree(tree);
        dvtest::removeTree(target);
        dvtest::removeTree(home + "/old-d2");
        ::unlink((home + "/twin").c_str());
    }
    // A caller that asks for no list learns that not all of it went.
    makeTree(tree);
    EXPECT_EQ(movePath(tree, other + "/tree", [&] { writeFile(tree + "/d1/new.txt", "n"); }), kDirNotEmpty);
    EXPECT_EQ(treeOf(tree), (std::vector<std::string>{"d1/", "d1/new.txt"}));
}

// A folder takes a hidden name while what was copied of it goes; what
// stays gets its name back, or "name (2)" when another folder took the
// name meanwhile (which is left alone).
TEST_F(CrossMoveTest, WhatStaysTakesTheFirstFreeNameWhenItsOwnWasTaken)
{
    setHiddenCopyJournal(journal); // a record, so the source goes out of sight
    const std::string tree = home + "/tree";
    makeTree(tree);
    g_sourceFolder = home;
    move_detail::setStepHook(&nameTakenWhileItGoes);
    MoveLeftovers left;
    ASSERT_EQ(movePath(tree, other + "/tree", {}, &left), kOk);
    EXPECT_EQ(keptOf(left), std::vector<std::string>{"d2/late.txt appeared"});
    EXPECT_EQ(left.standsAt, home + "/tree (2)");
    EXPECT_EQ(treeOf(home + "/tree (2)"), (std::vector<std::string>{"d2/", "d2/late.txt"}));
    EXPECT_EQ(treeOf(tree), std::vector<std::string>{}) << "the new folder is left as it was made";
    EXPECT_EQ(hiddenIn(home), std::vector<std::string>{});
    EXPECT_EQ(dvtest::namesIn(hidden_detail::moveRecordsFolder()), std::vector<std::string>{}) << "the record went";
}

// A move cut off once its copy had its name, before its source went or
// while it went; files were added and changed meanwhile. The next start (a
// process that knows only the journal) finishes it by the same rule: the
// source loses what was copied and keeps the rest under its own name.
TEST_F(CrossMoveTest, TheNextStartFinishesACutOffMoveByTheSameRule)
{
    for (const std::size_t cutAt : {std::size_t(0), std::size_t(2)}) {
        SCOPED_TRACE(cutAt == 0 ? "cut off as the copy took its name" : "cut off while the source went");
        const std::string tree = home + "/tree";
        const std::string target = other + "/tree";
        makeTree(tree);
        g_exitAtStep = cutAt;
        const int code = dvtest::inForkedProcess([&] {
            setHiddenCopyJournal(journal);
            move_detail::setStepHook(&exitAtStep);
            movePath(tree, target, [&] {
                writeFile(tree + "/d1/new.txt", "added");
                writeFile(tree + "/d2/c.txt", "ccc and more");
            });
            return 0;
        });
        ASSERT_EQ(code, 9) << "the move was cut off";
        EXPECT_EQ(treeOf(target), kTree);
        EXPECT_EQ(isDirectory(tree), cutAt == 0) << "while it goes, it is out of sight";

        SweepReport report;
        std::vector<std::string> kept;
        const int swept = dvtest::inForkedProcess([&] {
            setHiddenCopyJournal(journal);
            SweepReport r;
            const std::size_t n = sweepHiddenCopyLeftovers({home}, &r);
            for (const RecordedMoveOutcome &m : r.moves) {
                if (m.finished.verdict != MoveVerdict::Finish || m.finished.left.standsAt != tree) {
                    return 3;
                }
            }
            return r.moves.size() == 1 && r.leftAlone.empty() ? int(n) : 4;
        });
        EXPECT_EQ(swept, 1) << "one move finished, nothing else left alone";
        EXPECT_EQ(treeOf(tree), (std::vector<std::string>{"d1/", "d1/new.txt", "d2/", "d2/c.txt"}));
        EXPECT_EQ(readFile(tree + "/d2/c.txt"), "ccc and more");
        EXPECT_EQ(treeOf(target), kTree);
        EXPECT_EQ(hiddenIn(home), std::vector<std::string>{});
        EXPECT_EQ(dvtest::namesIn(env().path("state/moves-in-progress")), std::vector<std::string>{});
        dvtest::removeTree(tree);
        dvtest::removeTree(target);
    }
}

// A move of an earlier run is finished by the next start only as far as the
// copy has what the source holds: an entry whose copy went or differs (in
// kind, size or last write) before that start stays in the source, named in
// what the start tells; the rest goes, and each removal is listed.
TEST_F(CrossMoveTest, AnEarlierRunsMoveRemovesASourceEntryOnlyWhereTheCopyHasIt)
{
    const std::string tree = home + "/tree";
    const std::string target = other + "/tree";
    makeTree(tree);
    ASSERT_EQ(moveCutOffAt(0, tree, target), 9) << "the move cut off as its copy took its name";
    // Before the next start the copy loses a file, another changes, a third
    // becomes a folder.
    ASSERT_EQ(::unlink((target + "/d1/a.txt").c_str()), 0);
    ASSERT_TRUE(writeFile(target + "/d2/c.txt", "c, edited in the copy"));
    ASSERT_EQ(::unlink((target + "/top.txt").c_str()), 0);
    ASSERT_TRUE(makeDirs(target + "/top.txt"));
    const int swept = dvtest::inForkedProcess([&] {
        setHiddenCopyJournal(journal);
        SweepReport r;
        sweepHiddenCopyLeftovers({home}, &r);
        if (r.moves.size() != 1 || r.moves[0].finished.verdict != MoveVerdict::Finish) {
            return 3;
        }
        const FinishedMove &done = r.moves[0].finished;
        std::vector<std::string> removed = done.removed;
        std::sort(removed.begin(), removed.end());
        if (keptOf(done.left) != std::vector<std::string>{"d1/a.txt copy missing", "d2/c.txt copy differs",
                                                           "top.txt copy differs"} ||
            removed != std::vector<std::string>{"d1/b.txt"} || done.left.standsAt != tree) {
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(swept, 0);
    EXPECT_EQ(treeOf(tree), (std::vector<std::string>{"d1/", "d1/a.txt", "d2/", "d2/c.txt", "top.txt"}));
    EXPECT_EQ(readFile(tree + "/d1/a.txt"), "a");
    EXPECT_EQ(readFile(tree + "/d2/c.txt"), "ccc");
    EXPECT_EQ(hiddenIn(home), std::vector<std::string>{});
}

// A move cut off while its source went, whose copy is not where the record
// says at the next start (a disk not mounted yet, the copy renamed): that
// start gives the source its name back, or the first free "name (n)", takes
// nothing of it and keeps the record; a file the user saves into it
// meanwhile stays; the start after the copy is back finishes the move.
TEST_F(CrossMoveTest, AMoveAStartCannotFinishGivesItsSourceItsNameAndWaitsForTheCopy)
{
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "its name taken meanwhile" : "its name free");
        const std::string tree = home + "/tree";
        const std::string target = other + "/tree";
        const std::string away = other + "/tree, renamed";
        makeTree(tree);
        ASSERT_EQ(moveCutOffAt(2, tree, target), 9) << "the move cut off while its source went";
        ASSERT_FALSE(isDirectory(tree));
        ASSERT_EQ(hiddenIn(home).size(), 1u);
        ASSERT_EQ(::rename(target.c_str(), away.c_str()), 0);
        if (nameTaken) {
            ASSERT_TRUE(writeFile(tree + "/other.txt", "a new folder of the user's"));
        }
        const std::string stands = nameTaken ? home + "/tree (2)" : tree;
        const auto start = [&](MoveVerdict expected, bool kept) {
            return dvtest::inForkedProcess([&] {
                setHiddenCopyJournal(journal);
                SweepReport r;
                sweepHiddenCopyLeftovers({home}, &r);
                if (r.moves.size() != 1) {
                    return 3;
                }
                const FinishedMove &done = r.moves[0].finished;
                if (done.verdict != expected || done.left.recordKept != kept) {
                    return 4;
                }
                return 0;
            });
        };
        EXPECT_EQ(start(MoveVerdict::CopyMissing, true), 0);
        EXPECT_EQ(hiddenIn(home), std::vector<std::string>{}) << "the source has a name the user sees";
        ASSERT_TRUE(isDirectory(stands));
        const std::vector<std::string> halfGone = treeOf(stands);
        EXPECT_LT(halfGone.size(), kTree.size()) << "what went before the cut stays gone (it is in the copy)";
        ASSERT_TRUE(writeFile(stands + "/d1/saved.txt", "saved while the copy was away"));
        // Still away: nothing changes, and the record stays.
        EXPECT_EQ(start(MoveVerdict::CopyMissing, true), 0);
        EXPECT_EQ(readFile(stands + "/d1/saved.txt"), "saved while the copy was away");
        // The copy is back: the move is finished; what the user saved stays.
        ASSERT_EQ(::rename(away.c_str(), target.c_str()), 0);
        EXPECT_EQ(start(MoveVerdict::Finish, false), 0);
        EXPECT_EQ(treeOf(stands), (std::vector<std::string>{"d1/", "d1/saved.txt"}));
        EXPECT_EQ(treeOf(target), kTree);
        EXPECT_EQ(dvtest::namesIn(env().path("state/moves-in-progress")), std::vector<std::string>{});
        if (nameTaken) {
            EXPECT_EQ(readFile(tree + "/other.txt"), "a new folder of the user's");
        }
        dvtest::removeTree(tree);
        dvtest::removeTree(stands);
        dvtest::removeTree(target);
    }
}

// A start cut off while it finishes a move of an earlier run (its source
// out of sight, half gone) leaves the record listed: the start after it
// finishes the move and nothing hidden is left.
TEST_F(CrossMoveTest, AStartCutOffWhileItFinishesAMoveLeavesItToTheNext)
{
    const std::string tree = home + "/tree";
    const std::string target = other + "/tree";
    makeTree(tree);
    const auto cutAt = [&](std::size_t step, const std::function<void()> &body) {
        g_exitAtStep = step;
        return dvtest::inForkedProcess([&] {
            setHiddenCopyJournal(journal);
            move_detail::setStepHook(&exitAtStep);
            body();
            return 0;
        });
    };
    ASSERT_EQ(cutAt(0, [&] { movePath(tree, target); }), 9) << "the move cut off as its copy took its name";
    ASSERT_EQ(cutAt(2, [&] { sweepHiddenCopyLeftovers({home}); }), 9) << "the next start cut off as it finishes";
    EXPECT_FALSE(isDirectory(tree));
    EXPECT_EQ(hiddenIn(home).size(), 1u) << "the source, half gone, out of sight";
    EXPECT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  SweepReport report;
                  sweepHiddenCopyLeftovers({home}, &report);
                  return report.moves.size() == 1 && report.moves[0].finished.verdict == MoveVerdict::Finish &&
                                 report.leftAlone.empty()
                             ? 0
                             : 3;
              }),
              0);
    EXPECT_EQ(dvtest::namesIn(home), std::vector<std::string>{});
    EXPECT_EQ(treeOf(target), kTree);
    EXPECT_EQ(dvtest::namesIn(env().path("state/moves-in-progress")), std::vector<std::string>{});
    // The start after that lists it no more: its record is gone.
    dvtest::inForkedProcess([&] {
        setHiddenCopyJournal(journal);
        sweepHiddenCopyLeftovers({home});
        return 0;
    });
    EXPECT_EQ(hidden_detail::journalRecords(readFile(journal)), std::vector<std::string>{});
}

namespace {

// A record of moving home/tree to other/tree as a move of an earlier run
// left it, the copy made by hand as the move would have made it.
MoveRecord recordOf(const std::string &folder, const std::string &name, const std::string &target)
{
    MoveRecord r;
    r.sourceFolder = folder;
    r.sourceName = name;
    r.goneName = newGoneName();
    r.target = target;
    markAt(AT_FDCWD, target, r.targetMark);
    const std::string source = folder + "/" + name;
    CopiedEntry root;
    markAt(AT_FDCWD, source, root.mark);
    r.copied.push_back(root);
    for (const char *rel : {"d1", "d1/a.txt", "d1/b.txt", "d2", "d2/c.txt", "top.txt"}) {
        CopiedEntry e;
        e.path = rel;
        markAt(AT_FDCWD, source + "/" + rel, e.mark);
        r.copied.push_back(e);
    }
    return r;
}

} // namespace

// The rules a record of an earlier run is judged by before anything of its
// source goes: one row per way a record can describe what is not there, or
// what no move of this program's makes. Only a record that passes them all
// finishes; every other removes nothing.
TEST_F(CrossMoveTest, ARecordFinishesItsMoveOnlyWhenItDescribesWhatIsThere)
{
    const std::string tree = home + "/tree";
    const std::string copy = other + "/tree";
    ASSERT_TRUE(writeFile(other + "/notes.txt", "an unrelated file"));
    ASSERT_EQ(::symlink(home.c_str(), (other + "/into-home").c_str()), 0);
    ASSERT_EQ(::symlink(env().root().c_str(), (other + "/up").c_str()), 0);
    const auto mark = [](const std::string &path) {
        EntryMark m;
        markAt(AT_FDCWD, path, m);
        return m;
    };
    const struct {
        const char *what;
        std::function<void(MoveRecord &)> plant;
        MoveVerdict verdict;
    } rows[] = {
        {"the record as the move left it", [](MoveRecord &) {}, MoveVerdict::Finish},
        {"the copy is the source", [&](MoveRecord &r) { r.target = tree; r.targetMark = r.copied[0].mark; },
         MoveVerdict::CopyIsSource},
        {"the copy is the source, by a link on the way",
         [&](MoveRecord &r) { r.target = other + "/into-home/tree"; r.targetMark = mark(tree); },
         MoveVerdict::CopyIsSource},
        {"the copy is /", [&](MoveRecord &r) { r.target = "/"; r.targetMark = mark("/"); },
         MoveVerdict::CopyHoldsSource},
        {"the copy holds the source, by a link",
         [&](MoveRecord &r) { r.target = other + "/up/Desktop"; r.targetMark = mark(home); },
         MoveVerdict::CopyHoldsSource},
        {"the copy lies inside the source, by a link",
         [&](MoveRecord &r) { r.target = other + "/into-home/tree/d1"; r.targetMark = mark(tree + "/d1"); },
         MoveVerdict::SourceHoldsCopy},
        {"the copy is an unrelated file",
         [&](MoveRecord &r) { r.target = other + "/notes.txt"; r.targetMark = mark(other + "/notes.txt"); },
         MoveVerdict::KindDiffers},
        {"the copy lies on the source's file system",
         [&](MoveRecord &r) {
             writeFile(env().root() + "/same/tree/top.txt", "top");
             r.target = env().root() + "/same/tree";
             r.targetMark = mark(r.target);
         },
         MoveVerdict::SameFileSystem},
        {"another entry under the copy's name",
         [&](MoveRecord &r) {
             dvtest::removeTree(copy);
             writeFile(copy + "/someone-else.txt", "s");
             (void)r;
         },
         MoveVerdict::CopyReplaced},
        {"nothing under the copy's name", [&](MoveRecord &) { dvtest::removeTree(copy); }, MoveVerdict::CopyMissing},
        {"a record without birth times", [](MoveRecord &r) { r.copied[0].mark.hasBirth = false; },
         MoveVerdict::NoBirthTime},
        // A kill between the source's removal and the record's: a new folder
        // of the same name (ext4 often hands it the inode number just freed).
        {"the source replaced by a new folder",
         [&](MoveRecord &) {
             dvtest::removeTree(tree);
             ASSERT_EQ(::mkdir(tree.c_str(), 0700), 0);
             writeFile(tree + "/d1/a.txt", "a");
             writeFile(tree + "/top.txt", "top");
         },
         MoveVerdict::SourceReplaced},
        {"the source gone", [&](MoveRecord &) { dvtest::removeTree(tree); }, MoveVerdict::SourceGone},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        makeTree(tree);
        ASSERT_EQ(copyPath(tree, copy), kOk);
        const std::uint64_t inode = mark(tree).ino;
        MoveRecord record = recordOf(home, "tree", copy);
        row.plant(record);
        const std::vector<std::string> before = treeOf(tree);
        EXPECT_EQ(judgeMove(record, true), row.verdict) << moveVerdictText(judgeMove(record, true));
        const FinishedMove finished = finishMove(record, true);
        EXPECT_EQ(finished.verdict, row.verdict);
        if (row.verdict == MoveVerdict::Finish) {
            EXPECT_FALSE(isDirectory(tree));
        } else {
            EXPECT_EQ(treeOf(tree), before) << "nothing of the source went";
        }
        if (std::string(row.what) == "the source replaced by a new folder") {
            RecordProperty("inode_reused", mark(tree).ino == inode ? 1 : 0);
        }
        dvtest::removeTree(tree);
        dvtest::removeTree(copy);
        dvtest::removeTree(env().root() + "/same");
    }
}

// What an archive or a hand can put where the start sweeps: hidden-named
// links whose text reads as a move record (the copy is the source, the root
// folder, an unrelated file; one restored by tar beside the folder it names)
// and a record file of the right form in the records folder that the journal
// does not list. The next start removes none of the user's files, and tells
// of each what it left alone.
TEST_F(CrossMoveTest, PlantedRecordsMoveNothing)
{
    ASSERT_TRUE(writeFile(home + "/Photos/p.jpg", "p"));
    ASSERT_TRUE(writeFile(home + "/Thesis/t.tex", "t"));
    ASSERT_TRUE(writeFile(home + "/notes.txt", "n"));
    ASSERT_TRUE(writeFile(other + "/hosts", "an unrelated file"));
    struct stat photos {};
    ASSERT_EQ(::lstat((home + "/Photos").c_str(), &photos), 0);
    const auto oldRecord = [&](const std::string &name, const std::string &copy) {
        return "dvmove " + std::to_string(photos.st_dev) + " " + std::to_string(photos.st_ino) + " 1 2\n" + name +
               "\n" + copy;
    };
    ASSERT_EQ(::symlink(oldRecord("Photos", home + "/Photos").c_str(), (home + "/.dvpart-AAAAAAAAAAA1").c_str()), 0);
    ASSERT_EQ(::symlink(oldRecord("Thesis", "/").c_str(), (home + "/.dvpart-AAAAAAAAAAA2").c_str()), 0);
    ASSERT_EQ(::symlink(oldRecord("notes.txt", other + "/hosts").c_str(), (home + "/.dvpart-AAAAAAAAAAA3").c_str()),
              0);
    // "Budget" and a record beside it, as tar restores them from an archive.
    const std::string staged = env().root() + "/staged";
    ASSERT_TRUE(writeFile(staged + "/Budget/2026.ods", "b"));
    ASSERT_EQ(::symlink(oldRecord("Budget", other + "/Budget").c_str(), (staged + "/.dvpart-AAAAAAAAAAA4").c_str()),
              0);
    const std::string archive = env().root() + "/desk.tar";
    ASSERT_EQ(std::system(("tar -C '" + staged + "' -cf '" + archive + "' Budget .dvpart-AAAAAAAAAAA4").c_str()), 0);
    ASSERT_EQ(std::system(("tar -C '" + home + "' -xf '" + archive + "'").c_str()), 0);
    // A well-formed record of a copy that really is there, in the records
    // folder, but not listed in the journal.
    ASSERT_EQ(copyPath(home + "/Thesis", other + "/Thesis"), kOk);
    MoveRecord unlisted;
    unlisted.sourceFolder = home;
    unlisted.sourceName = "Thesis";
    unlisted.target = other + "/Thesis";
    markAt(AT_FDCWD, unlisted.target, unlisted.targetMark);
    unlisted.copied.resize(2);
    markAt(AT_FDCWD, home + "/Thesis", unlisted.copied[0].mark);
    unlisted.copied[1].path = "t.tex";
    markAt(AT_FDCWD, home + "/Thesis/t.tex", unlisted.copied[1].mark);
    ASSERT_TRUE(writeFile(env().path("state/moves-in-progress/Q1w2E3r4T5y6"), moveRecordText(unlisted)));
    ASSERT_EQ(::chmod(env().path("state/moves-in-progress").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(journal, hidden_detail::journalLine(home)));

    const std::vector<std::string> before = treeOf(home);
    const int code = dvtest::inForkedProcess([&] {
        setHiddenCopyJournal(journal);
        SweepReport report;
        sweepHiddenCopyLeftovers({home}, &report);
        if (report.leftAlone.size() != 4) {
            return 3;
        }
        for (const SweepNote &note : report.leftAlone) {
            if (note.path.find("/.dvpart-AAAAAAAAAAA") == std::string::npos) {
                return 4;
            }
        }
        return report.moves.size() == 1 && report.moves[0].finished.verdict == MoveVerdict::NotListed ? 0 : 5;
    });
    EXPECT_EQ(code, 0) << "each planted link told, the unlisted record not acted on";
    struct stat kept {};
    EXPECT_EQ(::lstat(env().path("state/moves-in-progress/Q1w2E3r4T5y6").c_str(), &kept), 0)
        << "a record the journal does not list is no leftover of ours by its name alone";
    EXPECT_EQ(treeOf(home), before) << "nothing of the user's went";
    EXPECT_EQ(readFile(home + "/Budget/2026.ods"), "b");
    EXPECT_EQ(readFile(home + "/Thesis/t.tex"), "t");
}

// A record's text reads back as written, and nothing else reads as one.
TEST(MoveRecordTest, TextsReadBackAsWrittenAndNothingElse)
{
    MoveRecord r;
    r.sourceFolder = "/home/u/a b\\c";
    r.sourceName = "tree\nwith a line";
    r.goneName = ".dvgone-Ab3dE6gH9jK1";
    r.target = "/media/usb/tree";
    r.targetMark = EntryMark{'d', 64768, 12, true, 1797535340, 116741212, 0, 0};
    r.copied.push_back(CopiedEntry{"", EntryMark{'d', 2049, 131, true, 1797535339, 5, 0, 0}});
    r.copied.push_back(CopiedEntry{"d1", EntryMark{'d', 2049, 132, true, -3, 999999999, 0, 0}});
    r.copied.push_back(CopiedEntry{"d1/a\\b.txt", EntryMark{'f', 2049, 133, false, 0, 0, 18446744073709551615u, -7}});
    r.copied.push_back(CopiedEntry{"link", EntryMark{'l', 2049, 134, true, 0, 0, 4, 1}});
    const std::string text = moveRecordText(r);
    MoveRecord back;
    ASSERT_TRUE(readMoveRecord(text, back)) << text;
    EXPECT_EQ(back, r);
    const auto with = [&](const std::string &from, const std::string &to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        return at == std::string::npos ? std::string("unchanged") : t.replace(at, from.size(), to);
    };
    const struct {
        const char *why;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"cut off before its end", text.substr(0, text.size() - 4)},
        {"cut off inside a line", text.substr(0, text.size() - 1)},
        {"an older record's head", with("dvmove 2", "dvmove 1")},
        {"a relative copy path", with("to /media", "to media")},
        {"an entry before its folder", with("d1/a\\\\b.txt", "d9/a.txt")},
        {"an entry twice", with("e l 2049 134 0.000000000 4 1 link", "e l 2049 134 0.000000000 4 1 d1")},
        {"an entry with ..", with(" link\n", " ../link\n")},
        {"a gone name not of ours", with("gone .dvgone-", "gone .dvpart-")},
        {"a number with a leading zero", with(" 2049 131 ", " 02049 131 ")},
        {"a birth time's nanoseconds short", with("1797535339.000000005", "1797535339.5")},
        {"an unknown escape", with("a b\\\\c", "a b\\c")},
        {"a kind of no entry", with("e d 2049 132", "e x 2049 132")},
    };
    for (const auto &row : refused) {
        SCOPED_TRACE(row.why);
        ASSERT_NE(row.text, "unchanged");
        EXPECT_FALSE(readMoveRecord(row.text, back)) << row.text;
    }
    MoveRecord bad = r;
    bad.sourceName = "a/b";
    EXPECT_EQ(moveRecordText(bad), "");
    bad = r;
    bad.copied.clear();
    EXPECT_EQ(moveRecordText(bad), "");
}

// The journal lists a move record on a line of its own; an older program
// reads no folder in it, this one reads the record, and nothing else reads
// as one.
TEST(MoveRecordTest, TheJournalListsRecordsApartFromFolders)
{
    using hidden_detail::journalFolders;
    using hidden_detail::journalLine;
    using hidden_detail::journalRecords;
    const std::string text = journalLine("/home/u/Desktop") + journalLine("move:Ab3dE6gH9jK1") +
                             journalLine("move:short") + journalLine("move:Ab3dE6gH9jK1/x") + "move:Zz9yX8wV7uT6";
    EXPECT_EQ(journalFolders(text), std::vector<std::string>{"/home/u/Desktop"});
    EXPECT_EQ(journalRecords(text), std::vector<std::string>{"Ab3dE6gH9jK1"}) << "the last line was cut off";
}
