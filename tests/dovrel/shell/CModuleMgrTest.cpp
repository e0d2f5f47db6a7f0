// The user-defined tools: the file format, path rules and launching.
#include "ShellTestEnv.h"

#include "dovrel/shell/CModuleMgr.h"
#include "platform/Error.h"
#include "support/QtWait.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

namespace {

using shelltest::MessageBoxWatch;

// Every member of every object, non-ASCII text and an escaped quote, in the
// exact form the writer produces.
const char *const kModulesFixture =
    "{\n"
    "\t\"tabs\": [\n"
    "\t\t{\n"
    "\t\t\t\"id\": \"tab-1\",\n"
    "\t\t\t\"name\": \"常用工具\",\n"
    "\t\t\t\"tools\": [\n"
    "\t\t\t\t{\n"
    "\t\t\t\t\t\"admin\": true,\n"
    "\t\t\t\t\t\"auto_start\": false,\n"
    "\t\t\t\t\t\"icon\": \"https://example.org/i.png\",\n"
    "\t\t\t\t\t\"id\": \"t1\",\n"
    "\t\t\t\t\t\"name\": \"截图 \\\"快\\\"\",\n"
    "\t\t\t\t\t\"new_days\": \"7\",\n"
    "\t\t\t\t\t\"param\": \"-a \\\"b c\\\"\",\n"
    "\t\t\t\t\t\"path\": \"/Tool/Tool.exe\",\n"
    "\t\t\t\t\t\"start_folder\": \"Tool\",\n"
    "\t\t\t\t\t\"tips\": \"备注\",\n"
    "\t\t\t\t\t\"version\": \"1.2\"\n"
    "\t\t\t\t},\n"
    "\t\t\t\t{\n"
    "\t\t\t\t\t\"admin\": false,\n"
    "\t\t\t\t\t\"auto_start\": true,\n"
    "\t\t\t\t\t\"icon\": \"\",\n"
    "\t\t\t\t\t\"id\": \"\",\n"
    "\t\t\t\t\t\"name\": \"\",\n"
    "\t\t\t\t\t\"new_days\": \"\",\n"
    "\t\t\t\t\t\"param\": \"\",\n"
    "\t\t\t\t\t\"path\": \"https://example.org/\",\n"
    "\t\t\t\t\t\"start_folder\": \"\",\n"
    "\t\t\t\t\t\"tips\": \"\",\n"
    "\t\t\t\t\t\"version\": \"\"\n"
    "\t\t\t\t}\n"
    "\t\t\t]\n"
    "\t\t},\n"
    "\t\t{\n"
    "\t\t\t\"id\": \"\",\n"
    "\t\t\t\"name\": \"空\",\n"
    "\t\t\t\"tools\": []\n"
    "\t\t}\n"
    "\t],\n"
    "\t\"version\": \"3\"\n"
    "}";

// Works on the one CModuleMgr instance and on the Modules.json at the path it reports. A test
// writes the file and calls Load, or fills the tabs directly, then looks at the saved text, the
// message boxes or the log of a recorder script. Programs start on their own, so what they leave
// behind has to be waited for.
class CModuleMgrTest : public shelltest::ShellEnvTest {
protected:
    CModuleMgr &mgr() { return CModuleMgr::Instance(); }

    // An ASSERT in this helper ends only the helper, so a failed write is reported while the test
    // goes on.
    void writeModules(const std::string &text)
    {
        ASSERT_TRUE(dvtest::writeFile(CModuleMgr::ModulesJsonPath().toStdString(), text));
    }
    std::string readModules() { return dvtest::readFile(CModuleMgr::ModulesJsonPath().toStdString()); }

    // A script in the tool folder that records its arguments (one a line)
    // and its working folder into `log`.
    QString makeRecorder(const QString &rel, const std::string &log)
    {
        const QString path = modulesPath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The script writes to a .part file and renames it at the end, so the log appears only
        // when complete and its existence is enough to wait for. Brackets make the argument
        // borders visible: one argument with a blank gives [b c], two would give two lines. The
        // log path stands in single quotes and must not contain one.
        dvtest::writeFile(path.toStdString(), "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" +
                                                  log + ".part'\nmv '" + log + ".part' '" + log + "'\n");
        ::chmod(path.toLocal8Bit().constData(), 0755);
        return path;
    }
    static bool waitForFile(const std::string &path)
    {
        // Keeps the event loop running while it waits, and gives false if the file does not appear
        // in time.
        return dvtest::waitWithEvents([&] { return QFileInfo::exists(QString::fromStdString(path)); });
    }
};

TEST_F(CModuleMgrTest, RoundTripIsByteExactWithEveryMemberAndNonAsciiText)
{
    const std::string expected = kModulesFixture;
    writeModules("\xEF\xBB\xBF" + expected); // a byte-order mark is accepted
    mgr().Load();
    ASSERT_EQ(mgr().tabs.size(), 2u);
    EXPECT_EQ(mgr().version, "3");
    // at() throws on a missing tool, so a model that came out too small fails the test instead of
    // being read past its end.
    const ModuleTool &tool = mgr().tabs[0].tools.at(0);
    EXPECT_EQ(tool.name, "截图 \"快\"");
    EXPECT_TRUE(tool.admin);
    EXPECT_EQ(tool.new_days, "7");
    EXPECT_EQ(tool.param, "-a \"b c\"");
    EXPECT_TRUE(mgr().tabs[0].tools.at(1).auto_start);
    EXPECT_TRUE(mgr().tabs[1].tools.empty());

    ASSERT_TRUE(mgr().Save());
    // The expected text has no byte-order mark: the mark is accepted on reading but not written
    // back.
    EXPECT_EQ(readModules(), expected);
    EXPECT_FALSE(QFile::exists(CModuleMgr::ModulesJsonPath() + QStringLiteral(".tmp")));
}

// The tools are started (some at every start): a tool file of another user,
// or a link in its place, in a data folder others may write, loads none.
TEST_F(CModuleMgrTest, AToolFileThatIsNotTheUsersOwnLoadsNoTool)
{
    writeModules(kModulesFixture);
    const std::string path = CModuleMgr::ModulesJsonPath().toStdString();
    if (::geteuid() == 0) {
        // Only root can give a file away, so this part is left out for other users. The ownership
        // is put back afterwards so that the next part tests the link alone.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        mgr().Load();
        EXPECT_TRUE(mgr().tabs.empty());
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    }
    const std::string elsewhere = env().path("elsewhere/Modules.json");
    ASSERT_EQ(::rename(path.c_str(), elsewhere.c_str()), 0);
    // The link leads to a file the user owns, so it is the link itself that is refused and not the
    // owner behind it.
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    mgr().Load();
    EXPECT_TRUE(mgr().tabs.empty());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rename(elsewhere.c_str(), path.c_str()), 0);
    // These are the same bytes at the same path as in the refused loads, which rules out the
    // content as the reason for those.
    mgr().Load();
    EXPECT_EQ(mgr().tabs.size(), 2u) << "the user's own file loads";
}

TEST_F(CModuleMgrTest, NoFileGivesEmptyModelAndFirstSaveWritesEmptyDocument)
{
    mgr().Load();
    EXPECT_TRUE(mgr().tabs.empty());
    ASSERT_TRUE(mgr().Save());
    // Fixes the written form: tab indents, members in alphabetical order, an empty list on one
    // line and no line break at the end.
    EXPECT_EQ(readModules(), "{\n\t\"tabs\": [],\n\t\"version\": \"\"\n}");
}

TEST_F(CModuleMgrTest, TypeErrorsEmptyTheWholeModelAndUnknownMembersDisappear)
{
    // One input text with the number of tabs and the version that Load must leave in the model.
    struct Case {
        const char *text;
        size_t tabs;
        const char *version;
    };
    // A wrongly typed member in a tab or tool drops all tabs but keeps a version that is a string:
    // admin given as "true" leaves 0 tabs and "v". A numeric version is itself lost. Text that is
    // not strict JSON, through a trailing comma or a comment, or whose root is a list, leaves both
    // empty. Only a tools member that is not a list is tolerated: the tab stays, so the count is
    // 1.
    const Case cases[] = {
        {R"({"version":"v","tabs":[{"name":"a","tools":[{"admin":"true"}]}]})", 0, "v"},
        {R"({"version":"v","tabs":[{"tools":[{"id":5}]}]})", 0, "v"},
        {R"({"version":"v","tabs":[{"tools":[{"new_days":null}]}]})", 0, "v"},
        {R"({"version":7,"tabs":[]})", 0, ""},
        {R"({"version":"v","tabs":[3]})", 0, "v"},
        {R"({"version":"v","tabs":[{"tools":["x"]}]})", 0, "v"},
        {R"({"version":"v","tabs":{"name":"x"}})", 0, "v"},
        {R"({"version":"v","tabs":[{"name":"x","tools":{}}]})", 1, "v"},
        {R"({"version":"v","tabs":[{"tools":[{}],},]})", 0, ""},
        {"{\"version\":\"v\" /* note */, \"tabs\":[]}", 0, ""},
        {R"([1,2])", 0, ""},
        {R"({"version":"v","tabs":[{"color":"red","tools":[{"path":"a","extra":1}]}]})", 1, "v"},
    };
    // The same manager loads every row, so each Load must also clear what the row before left:
    // after the row with 1 tab comes one that expects 0 tabs and no version. The row with the
    // unknown members has to stay last, because the save below writes what the final Load
    // produced.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        writeModules(c.text);
        mgr().Load();
        EXPECT_EQ(mgr().tabs.size(), c.tabs);
        EXPECT_EQ(mgr().version, c.version);
    }
    // The last case: unknown members are not written back, listed ones are.
    ASSERT_TRUE(mgr().Save());
    const std::string saved = readModules();
    EXPECT_EQ(saved.find("color"), std::string::npos);
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    // The input had no new_days at all; a missing member is read as empty and written out.
    EXPECT_NE(saved.find("\"new_days\": \"\""), std::string::npos);
}

TEST_F(CModuleMgrTest, EarlierToolFileMovesIntoTheToolFolderOnce)
{
    const QString earlier = userDataDir() + QStringLiteral("/Modules.json");
    // The old file must be in place before the tool folder is forgotten and worked out again,
    // hence the write ahead of the reset and Load.
    ASSERT_TRUE(dvtest::writeFile(earlier.toStdString(), R"({"version":"old","tabs":[]})"));
    CModuleMgr::resetModulesDirForTest();
    mgr().Load();
    EXPECT_EQ(mgr().version, "old");
    // The file is moved, not copied, so a later start finds nothing left to take over.
    EXPECT_FALSE(QFile::exists(earlier));
    EXPECT_TRUE(QFile::exists(CModuleMgr::ModulesJsonPath()));
    EXPECT_EQ(CModuleMgr::ModulesJsonPath(), dataRoot() + QStringLiteral("/Modules/Modules.json"));
}

TEST_F(CModuleMgrTest, FailedSaveKeepsTheFileAndLeavesNoTemporaryFile)
{
    // A folder in the tool file's place: the final replace is refused.
    ASSERT_TRUE(QDir().mkpath(CModuleMgr::ModulesJsonPath()));
    mgr().version = "x";
    // A folder cannot be replaced by a file even by root, whom missing write permission would not
    // stop, so the failure is the same for every user.
    EXPECT_FALSE(mgr().Save());
    EXPECT_TRUE(QFileInfo(CModuleMgr::ModulesJsonPath()).isDir());
    EXPECT_FALSE(QFile::exists(CModuleMgr::ModulesJsonPath() + QStringLiteral(".tmp")));
}

TEST_F(CModuleMgrTest, ResolvePathRules)
{
    const QString dir = CModuleMgr::ModulesDir();
    const QString outside = QString::fromStdString(env().path("apps/prog"));
    // The file has to exist, because an absolute path outside the tool folder is taken as it
    // stands only when something is there.
    dvtest::writeFile(outside.toStdString(), "x");
    // Makes /usr/bin/here name something inside the tool folder, which then wins over the reading
    // from the root.
    dvtest::writeFile(modulesPath(QStringLiteral("usr/bin/here")).toStdString(), "x");
    struct Case {
        QString stored;
        QString expected;
    };
    // Blanks at the ends are cut, backslashes become slashes and the path is tidied:
    // "Tool//sub/../Tool.exe" ends as /Tool/Tool.exe below the tool folder. One leading slash
    // still means the tool folder, while two mean a full path and lose one slash. A colon after
    // the first letter, even a non-ASCII one, also marks a full path. A text with nothing but a
    // slash gives an empty result.
    const Case cases[] = {
        {QStringLiteral("/Tool/Tool.exe"), dir + QStringLiteral("/Tool/Tool.exe")},
        {QStringLiteral("Tool/Tool.exe"), dir + QStringLiteral("/Tool/Tool.exe")},
        {QStringLiteral("  \\Tool\\Tool.exe  "), dir + QStringLiteral("/Tool/Tool.exe")},
        {QStringLiteral("Tool//sub/../Tool.exe"), dir + QStringLiteral("/Tool/Tool.exe")},
        {QStringLiteral(" / "), QString()},
        {QStringLiteral("\\"), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("//server/share/t"), QStringLiteral("/server/share/t")},
        {QStringLiteral("C:tool.exe"), QStringLiteral("C:tool.exe")},
        {QStringLiteral("é:/x"), QStringLiteral("é:/x")},
        // An existing absolute file that is not in the tool folder.
        {outside, outside},
        // A text that names something in the tool folder stays there.
        {QStringLiteral("/usr/bin/here"), dir + QStringLiteral("/usr/bin/here")},
        // Nothing anywhere: the tool folder's reading.
        {QStringLiteral("/no/such/prog"), dir + QStringLiteral("/no/such/prog")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(CModuleMgr::ResolvePath(c.stored.toStdString()), c.expected);
    }
}

TEST(ModuleArgumentsTest, QuotingAndParameterSplitting)
{
    // Quotes are added only for a blank, a quote or an empty text, which would otherwise vanish as
    // an argument. Backslashes are doubled only in front of a quote, including the closing one:
    // the folder ending in one backslash ends in two, and two before an inner quote become four
    // plus one for the quote itself. The backslash in a\b c stays single.
    const std::pair<QString, QString> quoted[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("a b"), QStringLiteral("\"a b\"")},
        {QStringLiteral("C:\\My Tools\\"), QStringLiteral("\"C:\\My Tools\\\\\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
        {QStringLiteral("a\\\\\"b"), QStringLiteral("\"a\\\\\\\\\\\"b\"")},
        {QStringLiteral("a\\b c"), QStringLiteral("\"a\\b c\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto &c : quoted) {
        EXPECT_EQ(quoteProcessArgument(c.first), c.second) << c.first.toStdString();
    }
    // An empty or blank parameter is replaced by /startbymain, so a tool always gets at least one
    // argument. Double quotes group words and are removed; three in a row stand for one literal
    // quote.
    const std::pair<std::string, QStringList> split[] = {
        {"", {QStringLiteral("/startbymain")}},
        {"   ", {QStringLiteral("/startbymain")}},
        {"-a \"b c\"", {QStringLiteral("-a"), QStringLiteral("b c")}},
        {" x  y ", {QStringLiteral("x"), QStringLiteral("y")}},
        {"say \"\"\"hi\"\"\"", {QStringLiteral("say"), QStringLiteral("\"hi\"")}},
    };
    for (const auto &c : split) {
        EXPECT_EQ(CModuleMgr::toolArguments(c.first), c.second) << c.first;
    }
}

TEST_F(CModuleMgrTest, LaunchPassesArgumentsAndWorkingFolder)
{
    const std::string log = env().path("argv.log");
    const QString program = makeRecorder(QStringLiteral("Tool/rec.sh"), log);
    const QString existingFolder = QString::fromStdString(env().path("work/x"));
    QDir().mkpath(existingFolder);
    struct Case {
        std::string param;
        std::string folder;
        std::string expected;
    };
    // The first line expected is the working folder, the rest are the arguments. An empty or
    // missing start folder falls back to the program's own folder. Text such as $(touch x) is only
    // split at blanks, since no shell reads it, and single quotes have no grouping effect.
    const Case cases[] = {
        {"", "", QFileInfo(program).absolutePath().toStdString() + "\n[/startbymain]\n"},
        {"-a \"b c\" 'q'", existingFolder.toStdString(), existingFolder.toStdString() + "\n[-a]\n[b c]\n['q']\n"},
        {"$(touch x) ;", "missing/folder", QFileInfo(program).absolutePath().toStdString() + "\n[$(touch]\n[x)]\n[;]\n"},
    };
    for (const Case &c : cases) {
        // The log of the row before is deleted ahead of each launch; otherwise the wait would end
        // at once on old content.
        SCOPED_TRACE(c.param);
        ::unlink(log.c_str());
        ModuleTool tool;
        tool.path = "/Tool/rec.sh";
        tool.param = c.param;
        tool.start_folder = c.folder;
        MessageBoxWatch boxes;
        CModuleMgr::Instance().Launch(&tool, true);
        ASSERT_TRUE(waitForFile(log));
        EXPECT_EQ(dvtest::readFile(log), c.expected);
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
}

TEST_F(CModuleMgrTest, MissingProgramWarnsOnlyWhenAsked)
{
    ModuleTool tool;
    tool.path = "Tool/none";
    {
        MessageBoxWatch boxes;
        CModuleMgr::Instance().Launch(&tool, false);
        // That no box comes can only be shown by waiting, here for 200 ms. The block ends this
        // watch before the next one begins.
        EXPECT_FALSE(boxes.waitForBoxes(1, 200));
    }
    MessageBoxWatch boxes;
    CModuleMgr::Instance().Launch(&tool, true);
    // Read without a wait: the box for a missing program must have been shown by the time Launch
    // returns.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.titles().at(0), QStringLiteral("工具箱"));
    // The box names the resolved path in the tool folder, not the text stored in the tool.
    EXPECT_EQ(boxes.texts().at(0), QStringLiteral("找不到工具程序：\n") + modulesPath(QStringLiteral("Tool/none")));
}

TEST_F(CModuleMgrTest, WebAddressOpensInBrowserAndIsNeverAutoStarted)
{
    shelltest::UrlRecorder recorder;
    // Sends https addresses to the recorder, so no real browser is opened.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    mgr().tabs.resize(1);
    ModuleTool web;
    web.path = "  https://example.org/tool?q=1  ";
    web.auto_start = true;
    mgr().tabs[0].tools.push_back(web);
    mgr().AutoStartTools();
    EXPECT_TRUE(recorder.urls.isEmpty());
    mgr().Launch(&mgr().tabs[0].tools[0], true);
    // Qt keeps a bare pointer to the recorder, so the handler is removed before the ASSERT below,
    // which could leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.at(0), QUrl(QStringLiteral("https://example.org/tool?q=1")));
}

TEST_F(CModuleMgrTest, AutoStartStartsFlaggedProgramsOnly)
{
    const std::string flagged = env().path("flagged.log");
    const std::string plain = env().path("plain.log");
    makeRecorder(QStringLiteral("a.sh"), flagged);
    makeRecorder(QStringLiteral("b.sh"), plain);
    // The flagged tool sits in the second tab and the other in the first, so the start has to go
    // through all tabs and skip by flag.
    mgr().tabs.resize(2);
    ModuleTool a;
    a.path = "a.sh";
    a.auto_start = true;
    // auto_start is left at its default, which must mean not started.
    ModuleTool b;
    b.path = "b.sh";
    mgr().tabs[0].tools = {b};
    mgr().tabs[1].tools = {a};
    mgr().AutoStartTools();
    ASSERT_TRUE(waitForFile(flagged));
    // Once the flagged tool has run, the other gets another 200 ms in which a wrong start would
    // show in its log.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plain)));
}

TEST_F(CModuleMgrTest, ElevatedStartAnswers)
{
    const std::string log = env().path("never.log");
    const QString program = makeRecorder(QStringLiteral("Admin/tool.sh"), log);
    // The answer the replaced starter gives, whether the caller wants errors shown, and whether a
    // box is expected.
    struct Case {
        platform::Error answer;
        bool showErrors;
        bool box;
    };
    // A cancelled request is the user's own choice and stays silent even with errors switched on.
    const Case cases[] = {
        {platform::kOk, true, false},
        {platform::kCancelled, true, false},
        {platform::kAccessDenied, false, true}, // shown even during auto-start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> seen;
        std::string seenFolder;
        // Stands in for the elevated start, so nothing is run. It refers to variables of this
        // round, which is why each round installs its own.
        CModuleMgr::setElevatedStarterForTest(
            [&c, &seen, &seenFolder](const std::string &file, const std::vector<std::string> &args,
                                     const std::string &folder) {
                seen = args;
                // Putting the program in front lets one comparison cover it and its arguments.
                seen.insert(seen.begin(), file);
                seenFolder = folder;
                return c.answer;
            });
        ModuleTool tool;
        tool.path = "Admin/tool.sh";
        tool.param = "--x \"y z\"";
        tool.admin = true;
        MessageBoxWatch boxes;
        CModuleMgr::Instance().Launch(&tool, c.showErrors);
        // The box may come after Launch returns. An expected box ends the wait as soon as it
        // shows, so the long limit costs nothing; for an unexpected one the full 300 ms pass.
        EXPECT_EQ(boxes.waitForBoxes(1, c.box ? 60000 : 300), c.box);
        EXPECT_EQ(seen, (std::vector<std::string>{program.toStdString(), "--x", "y z"}));
        EXPECT_EQ(seenFolder, QFileInfo(program).absolutePath().toStdString());
        if (c.box) {
            // value(0) gives an empty text when no box was seen, so the check fails without
            // reading outside the list.
            EXPECT_EQ(boxes.titles().value(0), QStringLiteral("工具箱"));
            EXPECT_EQ(boxes.texts().value(0),
                      QStringLiteral("启动工具失败：\n%1\n(5) 拒绝访问。").arg(program))
                << "the reason in the program's language";
        }
    }
    // The script exists and could run, so a missing log proves that an admin tool is never started
    // the ordinary way, not even after a refusal.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(log)));
}

} // namespace
