/*
 * Checks that an update's state survives a write to state.json and a read back, and how both
 * directions fail. The cases share a "work" folder made in the temporary environment:
 * writeUpdateState fills state.json there by way of a temporary file, and readUpdateState parses
 * it into an UpdateState. Hand-written JSON pins down what the reader tolerates and what it
 * rejects. The last case covers the folder names derived from the same work folder.
 */
#include "shared/update/settings/UpdateState.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace update_engine;

namespace {

class UpdateStateTest : public dvtest::TempEnvTest {
protected:
    std::string work() { return env().root() + "/work"; }
    void SetUp() override
    {
        // The base goes first because work() is built on env(). The folder has to be made here:
        // writeUpdateState does not create a missing one, as WriteIntoMissingFolderFails shows.
        TempEnvTest::SetUp();
        ::mkdir(work().c_str(), 0755);
    }
};

TEST_F(UpdateStateTest, WrittenAndReadBack)
{
    UpdateState state;
    state.phase = "applying";
    state.oldVersion = "1.5.0.0";
    state.newVersion = "1.6";
    state.ops = {{"replace", "bin/a", "bin/a"}, {"create", "新/b", ""}};
    std::string error;
    ASSERT_TRUE(writeUpdateState(work(), state, error)) << error;

    const std::string text = dvtest::readFile(work() + "/state.json");
    // The search text includes the newline, the indent and the blanks around the colon, so a
    // changed JSON layout fails here even when the values still read back.
    EXPECT_NE(text.find("\n  \"phase\" : \"applying\""), std::string::npos) << text;
    EXPECT_NE(text.find("新/b"), std::string::npos) << "non-ASCII text is kept as UTF-8";
    EXPECT_FALSE(dvtest::readFile(work() + "/state.json").empty());
    struct stat st {};
    // stat has to fail: after a successful write the temporary name no longer exists.
    EXPECT_NE(::stat((work() + "/state.json.tmp").c_str(), &st), 0);

    UpdateState back;
    ASSERT_TRUE(readUpdateState(work(), back, error)) << error;
    EXPECT_EQ(back.phase, "applying");
    EXPECT_EQ(back.oldVersion, "1.5.0.0");
    EXPECT_EQ(back.newVersion, "1.6");
    ASSERT_EQ(back.ops.size(), 2u);
    EXPECT_EQ(back.ops[1].op, "create");
    EXPECT_EQ(back.ops[1].path, "新/b");
    EXPECT_EQ(back.ops[1].backup, "");

    // An empty list is still written, as [], and not left out.
    state.ops.clear();
    ASSERT_TRUE(writeUpdateState(work(), state, error));
    EXPECT_NE(dvtest::readFile(work() + "/state.json").find("\"ops\" : []"), std::string::npos);
}

TEST_F(UpdateStateTest, FailedMoveIsReportedAndOldStateStays)
{
    UpdateState state;
    state.phase = "done";
    std::string error;
    ASSERT_TRUE(writeUpdateState(work(), state, error));
    // A folder in the way of the final name makes the move fail.
    const std::string stateFile = work() + "/state.json";
    // Moving the good file aside frees its name for the folder. The file put inside lets the test
    // see that the failed write left that folder as it was.
    ASSERT_EQ(std::rename(stateFile.c_str(), (work() + "/kept.json").c_str()), 0);
    ASSERT_EQ(::mkdir(stateFile.c_str(), 0755), 0);
    ASSERT_TRUE(dvtest::writeFile(stateFile + "/inside", "x"));

    state.phase = "failed";
    EXPECT_FALSE(writeUpdateState(work(), state, error));
    // rfind from position 0 can match only at the start, so this is a prefix test; what follows
    // the path in the message is left open.
    EXPECT_EQ(error.rfind("创建文件失败：" + stateFile, 0), 0u) << error;
    EXPECT_EQ(dvtest::readFile(stateFile + "/inside"), "x");
    // The temporary file of the failed write is gone.
    for (const auto &entry : std::filesystem::directory_iterator(work()))
        EXPECT_EQ(entry.path().filename().string().find("state.json.tmp"), std::string::npos) << entry.path();
}

TEST_F(UpdateStateTest, WriteIntoMissingFolderFails)
{
    std::string error;
    EXPECT_FALSE(writeUpdateState(work() + "/missing", UpdateState(), error));
    EXPECT_EQ(error.rfind("创建文件失败：", 0), 0u) << error;
}

TEST_F(UpdateStateTest, ReadingTable)
{
    // phase and ops are compared only in rows where ok is true.
    struct Case {
        const char *text;
        bool ok;
        const char *phase;
        std::size_t ops;
    };
    // A missing phase reads as "idle", a number becomes its text, and an ops that is an object
    // counts as no operations. An array at the top, cut-off JSON and a list as phase are rejected.
    const Case cases[] = {
        {R"({"phase":"done"})", true, "done", 0},
        {R"({})", true, "idle", 0},
        {R"({"phase":"done","ops":{"a":1}})", true, "done", 0},
        {R"({"phase":"applying","ops":[{"op":"create","path":"a"}]})", true, "applying", 1},
        {R"({"phase":5})", true, "5", 0},
        {"[]", false, "", 0},
        {"{", false, "", 0},
        {R"({"phase":["x"]})", false, "", 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(dvtest::writeFile(work() + "/state.json", c.text));
        // A new state for each row, so that nothing read from an earlier row can pass for this
        // one's result.
        UpdateState s;
        std::string error;
        EXPECT_EQ(readUpdateState(work(), s, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s.phase, c.phase) << c.text;
            EXPECT_EQ(s.ops.size(), c.ops) << c.text;
            EXPECT_EQ(s.oldVersion, "");
        } else {
            EXPECT_EQ(error, "更新状态文件无效") << c.text;
        }
    }
    ::unlink((work() + "/state.json").c_str());
    // With the file gone the message differs from the one for bad content, and it names the full
    // path.
    UpdateState s;
    std::string error;
    EXPECT_FALSE(readUpdateState(work(), s, error));
    EXPECT_EQ(error, "打开文件失败：" + work() + "/state.json");
}

TEST_F(UpdateStateTest, WorkFolders)
{
    std::string out, error;
    ASSERT_TRUE(stagingFolder(work(), "1.6", out, error));
    EXPECT_EQ(out, work() + "/staging/1.6");
    ASSERT_TRUE(backupFolder(work(), "1.5.0.0", out, error));
    EXPECT_EQ(out, work() + "/backup/1.5.0.0");
    // Joined plainly, this version would climb twice from staging/1.6 and end at work()/etc,
    // outside the staging folder, so the call has to fail.
    EXPECT_FALSE(stagingFolder(work(), "1.6/../../etc", out, error));
    EXPECT_EQ(logsFolder(work()), work() + "/logs");
}

} // namespace
