/*
 * Checks the table that assigns file extensions to type groups, from a user's JSON file, a
 * download or the system's own types. Each test arranges the file on disk and the download address
 * first, because constructing FileClassify already starts the loading. A well-formed user table is
 * read at once; otherwise a background thread builds the table and the result arrives through the
 * event loop, so tests wait until tablePending turns false. Saving is checked in memory and on
 * disk alike, including saves that fail, are cut short or meet a running download.
 */
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/items/filetypes/FileClassify.h"
#include "ThreadCount.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the Qt warnings issued while it lives.
class WarningCapture {
public:
    // The handler is set for the whole process, so a capture has to be made before the object
    // whose messages it should catch. The previous handler is kept for the destructor.
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture()
    {
        // The handler is put back before the list is emptied. The list is shared by all captures,
        // so emptying it lets the next one start with nothing.
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> lock(mutex());
        texts().clear();
    }
    bool contains(const QString &part) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const QString &text : texts()) {
            if (text.contains(part)) {
                return true;
            }
        }
        return false;
    }

private:
    // Qt calls the handler on whichever thread logs, and the table is built on a background
    // thread, so each use of the list takes this lock.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    // Static because a message handler is a plain function pointer and gets no object to store the
    // texts in.
    static std::vector<QString> &texts()
    {
        static std::vector<QString> list;
        return list;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Other kinds of message are dropped and not passed on to the previous handler.
        if (type == QtWarningMsg) {
            std::lock_guard<std::mutex> lock(mutex());
            texts().push_back(text);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

dvtest::HttpResponse answer(const std::string &body)
{
    dvtest::HttpResponse r;
    r.body = body;
    return r;
}

// Reduces the items to extension and type, keeping order and duplicates, so one comparison checks
// all three. Names are left out.
std::vector<std::pair<QString, int>> itemPairs(const QList<FileTypeItem> &items)
{
    std::vector<std::pair<QString, int>> out;
    for (const FileTypeItem &item : items) {
        out.emplace_back(item.ext, item.type);
    }
    return out;
}

// Gives the first match, or null if there is none. The pointer leads into the caller's list and is
// good only as long as that list stands unchanged.
const FileTypeItem *findItem(const QList<FileTypeItem> &items, const QString &ext)
{
    for (const FileTypeItem &item : items) {
        if (item.ext == ext) {
            return &item;
        }
    }
    return nullptr;
}

using itemstest::threadCount;

class FileClassifyTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // Both spellings are set, so a proxy configured on the machine does not come between the
        // tests and their local servers.
        env().setVar("NO_PROXY", "*");
        env().setVar("no_proxy", "*");
        // Nothing listens on port 1: no test ever reaches beyond this machine.
        env().setVar("DOVREL_FILETYPES_URL", "http://127.0.0.1:1/file-types.json");
    }
    void TearDown() override
    {
        // The hook is global. Clearing it here covers a test that ends early while its hook is
        // still set.
        fileutil_detail::setAtomicStepHook(nullptr);
        TempEnvTest::TearDown();
    }

    std::string tablePath() { return env().dataHome() + "/Dovrel/data/file-types.json"; }
    // Goes by another route than tablePath() but must name the same file, since tests write with
    // one and read with the other.
    void writeTable(const std::string &text) { ASSERT_TRUE(dvtest::writeFile(env().path("data/Dovrel/data/file-types.json"), text)); }

    // Lets queued results arrive until the background build is done.
    static void waitForTable(const FileClassify &classify)
    {
        // Events have to run during the wait, because the finished table is handed over through
        // the event loop. The extra round below delivers what is still queued when the flag drops.
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !classify.tablePending(); }));
        QCoreApplication::processEvents();
    }

    // Parse errors are not reported here; a broken file shows only in the values the caller then
    // checks.
    static Json::Value readJson(const std::string &path)
    {
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(dvtest::readFile(path));
        Json::parseFromStream(builder, in, &root, &errors);
        return root;
    }
};

TEST_F(FileClassifyTest, NormalizeExtAndBuiltinGroups)
{
    // Leading dots and blanks go together, in any mixture, and letters become lower case. What
    // follows the first other character stays, so " . Tar .gz" gives "tar .gz" and "png ." keeps
    // its dot.
    const std::pair<const char *, const char *> cases[] = {
        {" .PNG", "png"}, {"png", "png"}, {"..png", "png"}, {".", ""}, {"   ", ""}, {"", ""}, {"\t.Tar.GZ ", "tar.gz"},
        // Blanks between the leading dots: the saved table reads them back
        // as the same extension (a downloaded ".. . ....." once was saved as
        // " ....." and read back as nothing).
        {". . png", "png"}, {".. . .....", ""}, {" . Tar .gz", "tar .gz"}, {"png .", "png ."},
    };
    for (const auto &c : cases) {
        const QString once = FileClassify::NormalizeExt(QString::fromUtf8(c.first));
        EXPECT_EQ(once, QString::fromUtf8(c.second)) << c.first;
        // A second pass must change nothing, because saved extensions are normalized again when
        // the table is read.
        EXPECT_EQ(FileClassify::NormalizeExt(once), once) << c.first;
    }
    // 2000 is the group of pictures, 3000 of archives and 4000 of documents; 0 means that no
    // built-in group has the extension.
    const std::pair<const char *, int> groups[] = {
        {"png", 2000}, {"jxl", 2000}, {"zip", 3000}, {"arj", 3000}, {"log", 4000}, {"docx", 4000}, {"exe", 0}, {"", 0},
    };
    for (const auto &g : groups) {
        EXPECT_EQ(FileClassify::BuiltinGroupOf(QString::fromLatin1(g.first)), g.second) << g.first;
    }
}

TEST_F(FileClassifyTest, UserTableLoadsGroupsInOrderAndLaterDuplicatesWin)
{
    // Of the groups only 5001 and 5000 survive: 4999 lies below the range for user groups, one
    // name is blank and one id is text. Of the items, " . " normalizes to nothing, and the last
    // two have a value of the wrong kind. Each bad entry is dropped alone, without spoiling the
    // rest.
    writeTable(R"({"version": 2,
        "groups": [{"id": 5001, "name": " 代码 "}, {"id": 4999, "name": "too low"}, {"id": 5002, "name": "  "},
                   {"id": "5003", "name": "text id"}, {"id": 5000, "name": "设计"}],
        "items": [{"ext": ".CPP", "type": 5001, "name": "C++ 源文件"}, {"ext": "psd", "type": 5000},
                  {"ext": "psd", "type": 2000}, {"ext": "tmp", "type": 0}, {"ext": " . "},
                  {"ext": 5, "type": 2000}, {"ext": "odd", "type": "x"}]})");
    FileClassify classify;
    // A readable user table is loaded inside the constructor, so there is nothing to wait for.
    EXPECT_FALSE(classify.tablePending());
    // Both psd entries stay in the list, in file order. Only the lookup by extension settles on
    // one of them, the later, which is 2000.
    EXPECT_EQ(itemPairs(classify.items()),
              (std::vector<std::pair<QString, int>>{{"cpp", 5001}, {"psd", 5000}, {"psd", 2000}, {"tmp", 0}}));
    EXPECT_EQ(classify.items().at(0).name, QStringLiteral("C++ 源文件"));
    EXPECT_EQ(classify.typeByExt().value("psd"), 2000);
    EXPECT_EQ(classify.typeByExt().value("cpp"), 5001);
    EXPECT_FALSE(classify.typeByExt().contains("tmp")); // no group: the "other" tab
    EXPECT_FALSE(classify.typeByExt().contains("png")); // the user table decides alone

    const QList<FileTypeGroup> order = classify.GroupOrder();
    ASSERT_EQ(order.size(), 5);
    // The three built-in groups come first in a fixed order, then the user's groups as the file
    // lists them: 5001 before 5000, not sorted by id.
    const int ids[] = {3000, 4000, 2000, 5001, 5000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order.at(i).id, ids[i]);
        EXPECT_EQ(order.at(i).builtin, i < 3);
    }
    EXPECT_EQ(order.at(0).name, QStringLiteral("压缩包"));
    EXPECT_EQ(order.at(1).name, QStringLiteral("文档"));
    EXPECT_EQ(order.at(2).name, QStringLiteral("图片"));
    EXPECT_EQ(order.at(3).name, QStringLiteral("代码"));
}

TEST_F(FileClassifyTest, SaveKeepsValidEntriesAndWritesTheUserForm)
{
    // A user table on disk, even one without items, keeps the background build from starting and
    // mixing its result into this test.
    writeTable(R"({"items": []})");
    FileClassify classify;
    int changes = 0;
    QObject::connect(&classify, &FileClassify::tableChanged, [&] { ++changes; });
    QString error;
    // The extension ".." normalizes to nothing and is dropped, leaving md and bmp. Of the groups
    // only 5000 is stored, with its name trimmed: 3000 is built in, 4999 is too low and 5001 has a
    // blank name.
    ASSERT_TRUE(classify.SaveUserTable({{" .MD ", 5000, "Markdown"}, {"..", 2000, "gone"}, {"bmp", 2000, ""}},
                                       {{3000, "压缩包", true}, {4999, "low", false}, {5000, " 笔记 ", false},
                                        {5001, " ", false}},
                                       &error))
        << error.toStdString();
    // One successful save gives one signal, delivered before SaveUserTable returns.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(itemPairs(classify.items()), (std::vector<std::pair<QString, int>>{{"md", 5000}, {"bmp", 2000}}));
    ASSERT_EQ(classify.groups().size(), 1);
    EXPECT_EQ(classify.groups().at(0), (FileTypeGroup{5000, QStringLiteral("笔记"), false}));
    EXPECT_EQ(classify.typeByExt().value("md"), 5000);

    const std::string text = dvtest::readFile(tablePath());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n   \"groups\" : ["), std::string::npos) << text; // three-space indentation
    const Json::Value root = readJson(tablePath());
    EXPECT_EQ(root["version"].asInt(), 2);
    ASSERT_EQ(root["items"].size(), 2u);
    EXPECT_EQ(root["items"][0]["name"].asString(), "Markdown");
    // An empty name is left out of the file instead of being written as an empty string.
    EXPECT_FALSE(root["items"][1].isMember("name"));
    EXPECT_EQ(root["groups"][0]["name"].asString(), "笔记");

    // A folder that cannot be made: the table in memory stays as it was.
    dvtest::removeTree(env().dataHome() + "/Dovrel/data");
    // A plain file under the folder's name makes creating the folder fail even for a user who may
    // write everywhere.
    ASSERT_TRUE(dvtest::writeFile(env().dataHome() + "/Dovrel/data", "a file in the way"));
    EXPECT_FALSE(classify.SaveUserTable({{"txt", 4000, ""}}, {}, &error));
    EXPECT_EQ(error, QStringLiteral("无法创建目录"));
    EXPECT_EQ(classify.items().size(), 2);
    EXPECT_FALSE(classify.SaveUserTable({{"txt", 4000, ""}}, {}, nullptr)); // a null error is allowed
}

TEST_F(FileClassifyTest, DownloadedTableInBothFormsIsSavedInTheUserForm)
{
    // Each row is a document as the server sends it, with the items expected from it and the
    // number of user groups. In the second form png is listed under 2000 and again under 3000: the
    // later type wins, but the entry keeps its first place, so the result is png 3000, jpg 2000,
    // zip 3000. The 7 is no text and is skipped.
    const struct {
        const char *what;
        const char *document;
        std::vector<std::pair<QString, int>> items;
        int groups;
    } cases[] = {
        {"items form",
         R"({"groups": [{"id": 5000, "name": "设计"}],
             "items": [{"ext": ".PSD", "type": 5000, "name": "Photoshop"}, {"ext": "zip", "type": 3000}]})",
         {{"psd", 5000}, {"zip", 3000}},
         1},
        {"root and suffix form",
         R"({"root": [{"id": 2000, "suffix": ["PNG", ".jpg"]}, {"id": 3000, "suffix": ["zip", "png", 7]}]})",
         {{"png", 3000}, {"jpg", 2000}, {"zip", 3000}},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the table saved by the previous case; with a user table on disk the constructor
        // would not download.
        dvtest::removeTree(env().dataHome() + "/Dovrel");
        // The server's handler refers to this string and to the flag below, so both are declared
        // before the server and outlive it.
        const std::string document = c.document;
        std::atomic<bool> release{false};
        dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
            // Holds the answer back until the test releases it, but for no more than 5000 rounds
            // of 2 ms, about ten seconds, so a failed test cannot block the server for good.
            for (int i = 0; i < 5000 && !release; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return answer(document);
        });
        env().setVar("DOVREL_FILETYPES_URL", server.url("/quorbel/file-types.json"));

        FileClassify classify;
        // The server still holds the answer back, yet the constructor has
        // returned: the download runs off this thread, and the built-in groups
        // classify in the meantime.
        EXPECT_TRUE(classify.tablePending());
        EXPECT_EQ(classify.typeByExt().value("png"), 2000);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(tablePath())));
        release = true;
        waitForTable(classify);

        EXPECT_EQ(itemPairs(classify.items()), c.items);
        EXPECT_EQ(classify.groups().size(), c.groups);
        EXPECT_EQ(classify.typeByExt().value(c.items.front().first), c.items.front().second);
        const Json::Value saved = readJson(tablePath());
        EXPECT_EQ(saved["version"].asInt(), 2);
        // The saved file has the same form whichever form was downloaded.
        EXPECT_FALSE(saved.isMember("root"));
        EXPECT_EQ(saved["items"].size(), c.items.size());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/quorbel/file-types.json");
        EXPECT_EQ(requests[0].headers.at("user-agent"), "Dovrel/1.0");
    }
}

TEST_F(FileClassifyTest, NoServerGivesTheSystemTypesWithoutAnyWindow)
{
    // Made before the classifier, because the failing download may log as soon as the constructor
    // has started it.
    WarningCapture warnings;
    FileClassify classify;
    waitForTable(classify);
    const FileTypeItem *png = findItem(classify.items(), "png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->type, 2000);
    EXPECT_FALSE(png->name.isEmpty());
    EXPECT_EQ(classify.typeByExt().value("zip"), 3000);
    const FileTypeItem *html = findItem(classify.items(), "html");
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->type, 4000);
    // Status 0 stands for no HTTP answer at all, as nothing accepts the connection.
    EXPECT_TRUE(warnings.contains(QStringLiteral("FileClassify: 下载默认类型表失败: http://127.0.0.1:1/file-types.json HTTP 0")));
    // Saved, so the next start does not download again.
    EXPECT_EQ(readJson(tablePath())["items"].size(), unsigned(classify.items().size()));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(FileClassifyTest, MalformedDownloadFallsBackToTheSystemTypes)
{
    // Valid JSON with a number where the list of items belongs: the transfer succeeds and only the
    // check of the contents fails, which gives a different warning from a failed download.
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(R"({"items": 5})"); });
    env().setVar("DOVREL_FILETYPES_URL", server.url("/t.json"));
    WarningCapture warnings;
    FileClassify classify;
    waitForTable(classify);
    EXPECT_TRUE(warnings.contains(QStringLiteral("FileClassify: 默认类型表格式不对:")));
    EXPECT_EQ(classify.typeByExt().value("png"), 2000);
    EXPECT_NE(findItem(classify.items(), "pdf"), nullptr);
}

TEST_F(FileClassifyTest, MalformedUserTableIsLeftUntouchedAndReported)
{
    // Four ways to be unusable: no JSON, JSON that is cut off, a list at the top, and an object
    // without items.
    const char *broken[] = {"not json at all", "{\"items\": [", "[1, 2]", "{\"groups\": []}"};
    // The server offers an extension that the system's types are not expected to have, so a
    // download would show up as "x" in the table.
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(R"({"items": [{"ext": "x", "type": 5000}]})"); });
    env().setVar("DOVREL_FILETYPES_URL", server.url("/t.json"));
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        writeTable(text);
        WarningCapture warnings;
        FileClassify classify;
        // The replacement table is built in the background, so even this local case has to wait.
        waitForTable(classify);
        EXPECT_TRUE(warnings.contains(QStringLiteral("FileClassify: 用户类型表解析失败，改用内置表: ") +
                                      QString::fromStdString(tablePath())));
        // The user's text must survive byte for byte, so that it can still be repaired by hand.
        EXPECT_EQ(dvtest::readFile(tablePath()), text);
        EXPECT_EQ(classify.typeByExt().value("png"), 2000); // the system's table stands in
        EXPECT_FALSE(classify.typeByExt().contains("x"));
    }
    EXPECT_TRUE(server.requests().empty()); // a user table exists: nothing is downloaded
}

TEST_F(FileClassifyTest, CrashDuringSaveLeavesTheOldTable)
{
    writeTable(R"({"items": []})");
    FileClassify classify;
    ASSERT_TRUE(classify.SaveUserTable({{"cpp", 5000, ""}}, {{5000, "代码", false}}, nullptr));
    const std::string oldText = dvtest::readFile(tablePath());

    using fileutil_detail::AtomicStep;
    // Static because the hook below is a lambda without captures, which cannot reach a local
    // variable of the test.
    static AtomicStep cutAt;
    // All three steps come before the new text takes the table's name, so stopping at any of them
    // must leave the old file in place.
    for (AtomicStep step : {AtomicStep::TempWritten, AtomicStep::TempSynced, AtomicStep::BackupKept}) {
        cutAt = step;
        // The hook answers true for the steps before the chosen one, which lets the save go on,
        // and false at that step, which cuts it off there.
        fileutil_detail::setAtomicStepHook([](AtomicStep now) { return now != cutAt; });
        QString error;
        EXPECT_FALSE(classify.SaveUserTable({{"rs", 5001, ""}}, {{5001, "Rust", false}}, &error));
        EXPECT_FALSE(error.isEmpty());
        fileutil_detail::setAtomicStepHook(nullptr);
        EXPECT_EQ(dvtest::readFile(tablePath()), oldText);
        // The table in memory must not run ahead of the file: after a failed save it still has cpp
        // and no rs.
        EXPECT_EQ(classify.typeByExt().value("cpp"), 5000);
        EXPECT_FALSE(classify.typeByExt().contains("rs"));
    }
    // A second object reads only what is on disk, as a new start would, and must not be misled by
    // anything the cut saves left beside the table.
    FileClassify restarted;
    EXPECT_EQ(itemPairs(restarted.items()), (std::vector<std::pair<QString, int>>{{"cpp", 5000}}));
}

TEST_F(FileClassifyTest, SaveDuringTheDownloadWins)
{
    std::atomic<bool> release{false};
    // The answer waits for the release flag, so the save below is certain to fall in the middle of
    // the download.
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        for (int i = 0; i < 5000 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return answer(R"({"items": [{"ext": "zip", "type": 3000}]})");
    });
    env().setVar("DOVREL_FILETYPES_URL", server.url("/t.json"));
    FileClassify classify;
    ASSERT_TRUE(classify.tablePending());
    ASSERT_TRUE(classify.SaveUserTable({{"md", 4000, ""}}, {}, nullptr));
    const std::string saved = dvtest::readFile(tablePath());
    release = true;
    waitForTable(classify);
    // The download did take place and brought zip, yet its result reaches neither the table in
    // memory nor the saved file.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(itemPairs(classify.items()), (std::vector<std::pair<QString, int>>{{"md", 4000}}));
    EXPECT_EQ(dvtest::readFile(tablePath()), saved);
}

// The owner going away (the program quitting) abandons a download that gets
// no answer: the build's thread ends before the destructor returns, without
// waiting for the server, and the build leaves nothing behind.
TEST_F(FileClassifyTest, DestroyingTheOwnerAbandonsAStalledDownloadAndJoinsItsThread)
{
    // Set once the request has reached the server. Without waiting for it, the owner might be
    // destroyed before the transfer had begun, and no stalled download would be tested.
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        asked = true;
        // Stalls for two minutes unless the test ends first.
        for (int i = 0; i < 60000 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return answer(R"({"items": [{"ext": "zip", "type": 3000}]})");
    });
    env().setVar("DOVREL_FILETYPES_URL", server.url("/t.json"));
    // Counted with the server already running, so the one additional thread seen later is the
    // build's own.
    const int threadsBefore = threadCount();
    WarningCapture warnings;
    auto classify = std::make_unique<FileClassify>();
    ASSERT_TRUE(classify->tablePending());
    // Waits at most 15000 rounds of 2 ms, about thirty seconds, for the request to arrive.
    for (int i = 0; i < 15000 && !asked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(asked.load());
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    const auto began = std::chrono::steady_clock::now();
    // The destructor has to stop the transfer and join the thread itself; the event loop does not
    // run here to help it.
    classify.reset();
    const auto took = std::chrono::steady_clock::now() - began;
    // Abandoned, not waited for: well before the transfer's own 20 s limit
    // (the stop is seen within about a second).
    EXPECT_LT(took, std::chrono::seconds(15));
    // Checked straight after the destructor, with no wait, since the thread must have ended before
    // it returned.
    EXPECT_EQ(threadCount(), threadsBefore);
    // The abandoned build neither wrote the table nor reported a failure.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(tablePath())));
    EXPECT_FALSE(warnings.contains(QStringLiteral("FileClassify")));
    // Lets the handler leave its loop now instead of going on for the rest of its two minutes.
    release = true;
}

} // namespace
