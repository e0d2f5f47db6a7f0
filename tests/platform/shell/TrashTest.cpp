/*
 * Moves real files into the home trash, checks what is left on disk, and brings them back. An item
 * lies under "files" and its record under "info" with ".trashinfo" added to the same name, and the
 * two must stay a pair. moveToTrash and listTrash both yield TrashEntry values, which
 * restoreFromTrash takes to find the item and its original place. Records written by hand show
 * which ones listTrash passes over.
 */
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/shell/Trash.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

using namespace platform;
using dvtest::readFile;
using dvtest::writeFile;

class TrashTest : public dvtest::TempEnvTest {};

TEST_F(TrashTest, TrashedFileHasRecordAnyFileManagerReads)
{
    // The name has non-ASCII letters, a blank and a percent sign: all must be escaped in the
    // record's Path, while the names of the stored files keep them as they are.
    const std::string item = env().path("desk/报告 100%.txt");
    writeFile(item, "content");
    TrashEntry entry;
    ASSERT_EQ(moveToTrash(item, &entry), kOk);
    EXPECT_FALSE(isRegularFile(item));

    // The folder is put together by hand here, not taken from homeTrashDir(), so its place under
    // the local data folder is checked as well.
    const std::string trash = joinPath(localAppData(), "Trash");
    EXPECT_EQ(entry.trashDir, trash);
    EXPECT_EQ(entry.name, "报告 100%.txt");
    EXPECT_EQ(readFile(trash + "/files/报告 100%.txt"), "content");
    const std::string info = readFile(trash + "/info/报告 100%.txt.trashinfo");
    // regex_match has to cover the whole record: the group line, one Path line, one DeletionDate
    // line without a time zone, and nothing after it.
    const std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, shape)) << info;
    std::string decoded;
    ASSERT_TRUE(unescapeTrashPath(m[1].str(), decoded));
    EXPECT_EQ(decoded, item);
    EXPECT_EQ(m[1].str().find(' '), std::string::npos) << "blanks are escaped";
    EXPECT_NE(m[1].str().find("%25"), std::string::npos) << "the percent sign is escaped";
    EXPECT_EQ(entry.deletionDate, m[2].str());

    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    // Only the owner may enter the trash, since it collects files from folders that may have been
    // private.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, SameNameTwiceGetsTwoEntriesAndBothRestore)
{
    const std::string item = env().path("desk/a.txt");
    writeFile(item, "first");
    TrashEntry one;
    ASSERT_EQ(moveToTrash(item, &one), kOk);
    writeFile(item, "second");
    TrashEntry two;
    ASSERT_EQ(moveToTrash(item, &two), kOk);
    // Both items come from the same path, so the second needs another name in the trash or it
    // would overwrite the first.
    EXPECT_NE(one.name, two.name);

    const std::vector<TrashEntry> listed = listTrash(homeTrashDir());
    ASSERT_EQ(listed.size(), 2u);
    // Both entries point back to the one original path, whatever names they got in the trash.
    // Their order in the list is not fixed here.
    for (const TrashEntry &e : listed) {
        EXPECT_EQ(e.originalPath, item);
    }

    ASSERT_EQ(restoreFromTrash(two), kOk);
    EXPECT_EQ(readFile(item), "second");
    // A restored item takes its record with it; one left behind would describe an item that is no
    // longer there.
    EXPECT_FALSE(isRegularFile(two.infoPath()));
    // The original place is taken now: nothing is replaced.
    EXPECT_EQ(restoreFromTrash(one), kAlreadyExists);
    EXPECT_EQ(readFile(item), "second");
    // A refused restore must change nothing, so the first item keeps its data in the trash and
    // stays listed.
    EXPECT_EQ(readFile(one.filesPath()), "first");
    EXPECT_EQ(listTrash(homeTrashDir()).size(), 1u);
}

TEST_F(TrashTest, FolderRestoresIntoRecreatedParent)
{
    writeFile(env().path("desk/proj/src/main.c"), "int main;");
    const std::string parent = env().root() + "/desk";
    TrashEntry entry;
    // The trailing slash must not confuse the split into parent and name.
    ASSERT_EQ(moveToTrash(parent + "/proj/", &entry), kOk);
    // rmdir succeeds only on an empty folder, so this also proves that the whole tree has left.
    // The restore then has to create "desk" again.
    ASSERT_EQ(::rmdir(parent.c_str()), 0);
    ASSERT_EQ(restoreFromTrash(entry), kOk);
    EXPECT_EQ(readFile(parent + "/proj/src/main.c"), "int main;");
}

TEST_F(TrashTest, RefusesUnusablePathsAndTheTrashItself)
{
    writeFile(env().path("desk/a.txt"), "a");
    EXPECT_EQ(moveToTrash(""), kInvalidParameter);
    EXPECT_EQ(moveToTrash("desk/a.txt"), kInvalidParameter);
    EXPECT_EQ(moveToTrash("/"), kInvalidParameter);
    EXPECT_EQ(moveToTrash(env().root() + "/desk/.."), kInvalidParameter);
    // This path is well formed but leads to nothing, hence a different code from the unusable ones
    // above.
    EXPECT_EQ(moveToTrash(env().root() + "/desk/missing"), kFileNotFound);
    ASSERT_EQ(moveToTrash(env().root() + "/desk/a.txt"), kOk);
    // The trash now exists and holds an item. Trashing the trash, something inside it, or the
    // folder that contains it would move the trash into itself, so all three are refused.
    EXPECT_EQ(moveToTrash(homeTrashDir()), kInvalidParameter);
    EXPECT_EQ(moveToTrash(homeTrashDir() + "/files/a.txt"), kInvalidParameter);
    EXPECT_EQ(moveToTrash(localAppData()), kInvalidParameter);
}

TEST_F(TrashTest, RecordsFromOtherProgramsAndHostileRecords)
{
    const std::string trash = homeTrashDir();
    // Nothing has been trashed in this case, so both folders have to be made by hand.
    ASSERT_TRUE(makeDirs(trash + "/files") && makeDirs(trash + "/info"));
    const std::string target = env().root() + "/docs/note (1).txt";
    struct Case {
        const char *name;
        std::string record;
        bool listed;
    };
    // The good record has a comment line first and CRLF ends, as another program might write it.
    // "%2" lacks its second hex digit, and "%00" would put a NUL into the path. The rows with a
    // raw NUL give their length, 23 and 22 bytes, because a string built from the literal alone
    // would stop at the NUL.
    const Case cases[] = {
        {"good", "# written elsewhere\n[Trash Info]\r\nPath=" + escapeTrashPath(target) +
                     "\r\nDeletionDate=2024-01-02T03:04:05\r\n", true},
        {"relative", "[Trash Info]\nPath=docs/x\nDeletionDate=2024-01-02T03:04:05\n", false},
        {"dotdot", "[Trash Info]\nPath=/tmp/../etc/x\n", false},
        {"badescape", "[Trash Info]\nPath=/a%2\n", false},
        {"nul", "[Trash Info]\nPath=/a%00b\n", false},
        // A raw NUL is refused as the escaped one is: the path would end at it.
        {"rawnul", std::string("[Trash Info]\nPath=/a\0b\n", 23), false},
        {"rawnulend", std::string("[Trash Info]\nPath=/a\0\n", 22), false},
        {"nogroup", "Path=/a/b\n", false},
        {"othergroup", "[Other]\nPath=/a/b\n", false},
    };
    for (const Case &c : cases) {
        // Every record gets an item of its own, so a row left out of the list is left out because
        // of its record. The orphan below is the opposite case, a good path without an item.
        writeFile(trash + "/files/" + c.name, "data");
        writeFile(trash + "/info/" + std::string(c.name) + ".trashinfo", c.record);
    }
    writeFile(trash + "/info/orphan.trashinfo", "[Trash Info]\nPath=/a/orphan\n"); // no item
    const std::vector<TrashEntry> listed = listTrash(trash);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "good");
    EXPECT_EQ(listed[0].originalPath, target);
    EXPECT_EQ(listed[0].deletionDate, "2024-01-02T03:04:05");
    ASSERT_EQ(restoreFromTrash(listed[0]), kOk);
    EXPECT_EQ(readFile(target), "data");

    TrashEntry forged = listed[0];
    // The name is joined to the trash folders to find the item, so one containing "../" would
    // reach outside "files" and is refused.
    forged.name = "../info/relative.trashinfo";
    EXPECT_EQ(restoreFromTrash(forged), kInvalidParameter);
}

TEST_F(TrashTest, EscapingRoundTrips)
{
    const std::string path = "/a b/ü%#?&=+;/c~d_e-f.g";
    const std::string escaped = escapeTrashPath(path);
    // The percent sign is not in this list, because the escapes themselves consist of it.
    EXPECT_EQ(escaped.find_first_of(" #?&=+;"), std::string::npos);
    EXPECT_EQ(escaped.find("ü"), std::string::npos);
    // The letter is escaped byte by byte: its UTF-8 form is C3 BC, written with capital hex
    // digits.
    EXPECT_NE(escaped.find("%C3%BC"), std::string::npos);
    std::string back;
    ASSERT_TRUE(unescapeTrashPath(escaped, back));
    EXPECT_EQ(back, path);
    // trashInfoText takes the plain path and escapes it itself; the slash stays, as it separates
    // the parts.
    EXPECT_EQ(trashInfoText("/x y", "2024-05-06T07:08:09"),
              "[Trash Info]\nPath=/x%20y\nDeletionDate=2024-05-06T07:08:09\n");
}
