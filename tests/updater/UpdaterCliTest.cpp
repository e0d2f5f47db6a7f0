/*
 * Runs dvupdate as a child process in a temporary environment and checks its exit code, its output
 * and the files it leaves; two tests call the option parser directly. The plain fixture runs the
 * program as built unless given another; the derived one adds a copy that accepts a test key, so
 * manifests signed here pass. Expected codes are 0 for done or nothing new, 10 for a newer
 * version, 20 for a failed check, 21 for failed feedback, 31 for a failed rollback and 40 for help
 * or an unusable command line. Local servers play the update host and the relay.
 */
#include "updater/UpdaterOptions.h"

#include "UpdaterTestSupport.h"

#include "shared/update/ZipBuilder.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/settings/UpdateSettings.h"
#include "shared/update/settings/UpdateState.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace updater;

namespace {

class UpdaterCliTest : public dvtest::TempEnvTest {
protected:
    // An empty program means dvupdate as built; tests that need a copy with another key or at a
    // path of its own pass that path.
    dvtest::ChildResult run(const std::vector<std::string> &args, const std::string &program = std::string())
    {
        return dvtest::runChild(program.empty() ? dvtest::builtProgram("dvupdate") : program, args);
    }
};

// The second --check is the value of --secret, so it doesn't count as a command and "ui" remains
// the last one. secrets receives the position of that value, counted with the program name as 0:
// --secret is word 7, its value word 8.
TEST(UpdaterOptionsTest, ParserFillsFieldsAndTheLastCommandCounts)
{
    UpdaterOptions o;
    std::vector<int> secrets;
    ASSERT_EQ(parseCommandLine({"dvupdate", "--check", "--ui", "--auto", "--no-restart", "--pid", "  42abc",
                                "--secret", "--check", "--json"},
                               o, &secrets),
              ParseOutcome::Ok);
    EXPECT_EQ(o.command, "ui");
    EXPECT_FALSE(o.manual);
    EXPECT_FALSE(o.restart);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42. "x1" below has no digit to start with and gives 0.
    EXPECT_EQ(o.pid, 42);
    EXPECT_EQ(o.secret, "--check"); // a value is taken whole
    EXPECT_EQ(o.json, "");          // the last argument: empty value
    EXPECT_EQ(secrets, std::vector<int>{8});
    UpdaterOptions p;
    parseCommandLine({"dvupdate", "--update", "--pid", "x1"}, p);
    EXPECT_EQ(p.pid, 0);
    UpdaterOptions q;
    // Option names are case sensitive: "--Check" doesn't replace the command already read.
    parseCommandLine({"dvupdate", "--status", "--Check"}, q);
    EXPECT_EQ(q.command, "status");
}

// The copy in the temporary folder reads this run's options with its own
// added, whatever this run's last word was (an option without its value
// would otherwise take the first added word as its value).
TEST(UpdaterOptionsTest, AContinuedCommandLineReadsAsTheRunItContinues)
{
    // Two lines end in an option that lacks its value. In the last one --channel takes "--json"
    // whole as its value, so that line is complete although its last word looks like an open
    // option.
    const std::vector<std::vector<std::string>> lines = {
        {"--update", "--quiet"}, {"--apply", "--json"}, {"--ui", "--pid"}, {"--ui", "--channel", "--json"}};
    for (const std::vector<std::string> &line : lines) {
        SCOPED_TRACE(line.back());
        std::vector<std::string> args{"dvupdate"};
        args.insert(args.end(), line.begin(), line.end());
        UpdaterOptions run;
        ASSERT_EQ(parseCommandLine(args, run), ParseOutcome::Ok);
        std::vector<std::string> copy{"dvupdate"};
        // Plain appending would turn {"--ui", "--pid"} into "--pid --from-temp ...": --pid would
        // swallow --from-temp and from_temp would stay false.
        for (const std::string &word : continuedArguments(line, {"--from-temp", "--work-dir", "/w"})) {
            copy.push_back(word);
        }
        UpdaterOptions continued;
        ASSERT_EQ(parseCommandLine(copy, continued), ParseOutcome::Ok);
        EXPECT_TRUE(continued.from_temp);
        EXPECT_EQ(continued.work_dir, "/w");
        // Compared with the first parse and not with fixed values, since the rule is that both
        // runs read the same options.
        EXPECT_EQ(continued.json, run.json);
        EXPECT_EQ(continued.channel, run.channel);
        EXPECT_EQ(continued.pid, run.pid);
        EXPECT_EQ(continued.command, run.command);
    }
}

TEST_F(UpdaterCliTest, OptionAndErrorTable)
{
    const std::string usage = usageText();
    // A real, readable payload, so that the row with the unusable addresses fails on the addresses
    // and not on the file.
    const std::string payload = env().path("fb/payload.json");
    ASSERT_TRUE(dvtest::writeFile(payload, "{}"));
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string out;
        std::string err;
    };
    // Help wins over a command, and --quiet alone is no command, so both print the usage. An
    // unknown option is an error even after --version, but then the usage is left out. The address
    // " ;| \t\r\n;" holds nothing but separators and blanks: it counts as given, yet yields no
    // address, hence a different message from the row without --url. In the last row the payload
    // can't be read, which ends the run with 40 and not with the 21 of a failed delivery.
    const Case cases[] = {
        {{}, 40, usage, ""},
        {{"--help"}, 40, usage, ""},
        {{"--check", "-h"}, 40, usage, ""},
        {{"/?"}, 40, usage, ""},
        {{"--bogus", "--check"}, 40, usage, "未知参数：--bogus\n"},
        {{"--version", "--bogus"}, 40, "", "未知参数：--bogus\n"},
        {{"--version"}, 0, "1.6.0.0\n", ""},
        {{"--check", "--version"}, 0, "1.6.0.0\n", ""},
        {{"--quiet"}, 40, usage, ""},
        {{"--feedback"}, 40, "", "反馈：缺少 --url 或 --payload\n"},
        {{"--feedback", "--url", " ;| \t\r\n;", "--payload", payload}, 40, "", "反馈：没有可用的中继地址\n"},
        {{"--feedback", "--url", "http://127.0.0.1:1/", "--payload", "/nonexistent/p.json"}, 40, "",
         "反馈：读取内容失败：打开文件失败：/nonexistent/p.json\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const dvtest::ChildResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // The rows above compare the child's output with usageText() itself, so a wrong text would
    // match on both sides. These two lines pin down part of the actual wording.
    EXPECT_EQ(usage.substr(0, usage.find('\n')), "用法：dvupdate <命令> [参数]");
    EXPECT_NE(usage.find("\n  --service-rollback   让更新服务按它自己的记录回滚\n"), std::string::npos);
}

TEST_F(UpdaterCliTest, StatusWithAndWithoutAStateFile)
{
    const std::string work = env().root() + "/work";
    const std::string json = env().root() + "/status.json";
    // Without a state file the phase is "idle". --quiet doesn't silence the answer of --status,
    // and the file gets the same text as the output, less the final line end.
    dvtest::ChildResult r = run({"--status", "--quiet", "--work-dir", work, "--json", json});
    EXPECT_EQ(r.exitCode, 0);
    const std::string idle = "{\n\t\"phase\" : \"idle\",\n\t\"version\" : \"\"\n}";
    EXPECT_EQ(r.out, idle + "\n");
    EXPECT_EQ(dvtest::readFile(json), idle);

    update_engine::UpdateState state;
    state.phase = "done";
    // The two versions differ so that the output shows which one is reported: the new one.
    state.oldVersion = "1.0.0.0";
    state.newVersion = "1.7.0";
    std::string error;
    ASSERT_TRUE(update_engine::writeUpdateState(work, state, error)) << error;
    r = run({"--status", "--work-dir", work});
    EXPECT_EQ(r.out, "{\n\t\"phase\" : \"done\",\n\t\"version\" : \"1.7.0\"\n}\n");

    // Valid JSON, but an array and not an object. The phase then comes out empty and not "idle",
    // which sets a state that can't be used apart from one that isn't there.
    ASSERT_TRUE(dvtest::writeFile(work + "/state.json", "[1]"));
    r = run({"--status", "--work-dir", work});
    EXPECT_EQ(r.out, "{\n\t\"phase\" : \"\",\n\t\"version\" : \"\"\n}\n");
}

// The child gets no --work-dir, so it has to choose a folder itself. Only the install folder's
// Update holds a state file, with phase "applying", so the printed phase tells which folder was
// chosen: "applying" for the install folder, "idle" for the data folder.
TEST_F(UpdaterCliTest, WorkFolderFallsBackToTheInstallFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child under another uid";
    // uid 65534 can read everything but write only the install folder.
    ::chmod(env().root().c_str(), 0755);
    const std::string program = env().root() + "/bin/dvupdate";
    // The other uid needs a program it can reach and execute, so a copy goes below the root folder
    // opened up above.
    ASSERT_TRUE(dvtest::writeFile(program, dvtest::readFile(dvtest::builtProgram("dvupdate"))));
    ::chmod(program.c_str(), 0755);
    ::chmod((env().root() + "/bin").c_str(), 0755);
    const std::string install = env().root() + "/install";
    ::mkdir(install.c_str(), 0755);
    ASSERT_EQ(::chown(install.c_str(), 65534, 65534), 0);
    // These stay owned by root: with mode 0755 the child can enter and read them but not write,
    // which is what forces the fallback.
    for (const std::string &dir : {env().home(), env().dataHome(), env().configHome(), env().registryDir()})
        ::chmod(dir.c_str(), 0755);
    update_engine::UpdateState state;
    state.phase = "applying";
    state.newVersion = "9.9";
    std::string error;
    ::mkdir((install + "/Update").c_str(), 0755);
    // Written while the test is still root, before the folder changes hands; the child only has to
    // read the file.
    ASSERT_TRUE(update_engine::writeUpdateState(install + "/Update", state, error)) << error;
    ASSERT_EQ(::chown((install + "/Update").c_str(), 65534, 65534), 0);

    dvtest::ChildOptions options;
    options.uid = 65534;
    options.gid = 65534;
    dvtest::ChildResult r = dvtest::runChild(program, {"--status", "--install-dir", install}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\n\t\"phase\" : \"applying\",\n\t\"version\" : \"9.9\"\n}\n");

    // The install folder not writable either: the data folder's choice stays.
    ASSERT_EQ(::chown(install.c_str(), 0, 0), 0);
    // The state file is still there and readable. That the answer is now "idle" shows that the
    // choice depends on write access and not on finding a state.
    ASSERT_EQ(::chown((install + "/Update").c_str(), 0, 0), 0);
    ::chmod((install + "/Update").c_str(), 0755);
    r = dvtest::runChild(program, {"--status", "--install-dir", install}, options);
    EXPECT_EQ(r.out, "{\n\t\"phase\" : \"idle\",\n\t\"version\" : \"\"\n}\n");
}

// Adds a signing key, a copy of the updater that accepts it and an install folder marked as
// version 1.6.0.0. The key is made once for the suite and shared by its tests; program and install
// are set up anew for each test.
class UpdaterCheckCliTest : public UpdaterCliTest {
protected:
    static void SetUpTestSuite() { key = new dvtest::TestKey(3072); }
    static void TearDownTestSuite() { delete key; }

    void SetUp() override
    {
        UpdaterCliTest::SetUp();
        program = env().root() + "/bin/dvupdate";
        ASSERT_TRUE(updatertest::copyUpdaterWithKey(program, *key));
        install = env().root() + "/install";
        ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", "1.6.0.0\n"));
    }

    // Builds a manifest that differs only in its version. The size and the hash of 64 letters b
    // describe no real archive: these tests only check for updates and don't install the package.
    static std::string manifestText(const std::string &version)
    {
        return R"({"schema": 1, "product": "dovrel", "channel": "stable", "arch": "x64", "version": ")" + version +
               R"(", "mandatory": false, "notes": {"zh": "修复", "en": "Fixes"},
                  "packages": [{"id": "full", "url": "files.zip", "size": 12, "sha256": ")" +
               std::string(64, 'b') + R"("}]})";
    }

    // Writes the manifest and, beside it, the signature under the same name plus ".sig". The
    // signature covers the exact bytes, so both come from one string; even an added line end would
    // break it.
    std::string publish(const std::string &version)
    {
        const std::string path = env().path("mirror/latest.json");
        const std::string text = manifestText(version);
        EXPECT_TRUE(dvtest::writeFile(path, text));
        EXPECT_TRUE(dvtest::writeFile(path + ".sig", key->sign(text)));
        return path;
    }

    static dvtest::TestKey *key;
    std::string program;
    std::string install;
};

dvtest::TestKey *UpdaterCheckCliTest::key = nullptr;

TEST_F(UpdaterCheckCliTest, CheckWritesTheResultFileAndExitCodes)
{
    const std::string json = env().root() + "/last-check.json";
    const std::string manifest = publish("1.7.0");
    dvtest::ChildResult r = run({"--check", "--manifest-url", "file://" + manifest, "--install-dir", install,
                                 "--json", json},
                                program);
    // 10 reports a newer version, so a caller can tell it from "nothing new" (0) without reading
    // the output.
    EXPECT_EQ(r.exitCode, 10) << r.err;
    EXPECT_EQ(r.out, "发现新版本：1.7.0\n");
    // The whole text is compared, so key order, indentation and the missing final line end count
    // too. The notes are the "en" text of the manifest.
    EXPECT_EQ(dvtest::readFile(json), "{\n"
                                      "  \"available\" : true,\n"
                                      "  \"channel\" : \"stable\",\n"
                                      "  \"installed\" : \"1.6.0.0\",\n"
                                      "  \"mandatory\" : false,\n"
                                      "  \"notes\" : \"Fixes\",\n"
                                      "  \"ok\" : true,\n"
                                      "  \"package_id\" : \"full\",\n"
                                      "  \"reason\" : \"\",\n"
                                      "  \"sha256\" : \"" + std::string(64, 'b') + "\",\n"
                                      "  \"size\" : 12,\n"
                                      "  \"version\" : \"1.7.0\"\n"
                                      "}");

    // The same manifest on a loopback server; the installed version is current.
    dvtest::HttpServer server([&](const dvtest::HttpRequest &req) {
        dvtest::HttpResponse resp;
        if (req.target == "/quorbel/stable/x64/latest.json")
            resp.body = manifestText("1.6");
        else if (req.target == "/quorbel/stable/x64/latest.json.sig")
            resp.body = key->signReversed(manifestText("1.6"));
        else
            resp.status = 404;
        return resp;
    });
    ::unlink(json.c_str());
    dvtest::ChildOptions options;
    // Only the server's base address is given. The updater adds the product path, channel,
    // architecture and file name itself, and asks for "stable" as no channel is set.
    options.env["DOVREL_UPDATE_SERVER"] = server.url("");
    r = dvtest::runChild(program, {"--check", "--install-dir", install, "--json", json}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "已是最新版本：1.6.0.0\n");
    Json::Value doc;
    ASSERT_TRUE(Json::Reader().parse(dvtest::readFile(json), doc));
    EXPECT_FALSE(doc["available"].asBool());
    EXPECT_EQ(doc["reason"].asString(), "already latest");
    // With nothing to install, the fields about the package are left out altogether, not written
    // as empty or zero.
    EXPECT_FALSE(doc.isMember("package_id"));
    EXPECT_FALSE(doc.isMember("size"));

    // A failed check writes no result file.
    ::unlink(json.c_str());
    r = run({"--check", "--manifest-url", server.url("/nothing/latest.json"), "--install-dir", install, "--json",
             json},
            program);
    EXPECT_EQ(r.exitCode, 20);
    EXPECT_EQ(r.err, "检查更新失败：下载更新清单失败：服务器返回 HTTP 404\n");
    // The earlier result was deleted before this run, so a file found here could only come from
    // the failed check.
    EXPECT_FALSE(::access(json.c_str(), F_OK) == 0);
    r = run({"--check", "--quiet", "--manifest-url", server.url("/nothing/latest.json"), "--install-dir", install},
            program);
    // --quiet drops the message but not the exit code, which is then the only sign of the failure.
    EXPECT_EQ(r.exitCode, 20);
    EXPECT_EQ(r.err, "");

    // The program as built knows only the publisher's key.
    r = run({"--check", "--manifest-url", manifest, "--install-dir", install});
    // The copy accepted this very file at the start of the test, so the refusal comes from the key
    // alone.
    EXPECT_EQ(r.exitCode, 20);
    EXPECT_EQ(r.err, "检查更新失败：清单签名校验失败：签名校验失败（已尝试所有内置公钥）\n");
}

TEST_F(UpdaterCheckCliTest, AutomaticCheckOfTheSkippedVersion)
{
    const std::string json = env().root() + "/last-check.json";
    const std::string manifest = publish("1.7.0");
    // Stores 1.7.0 as the version to skip, the same one publish() offers.
    ASSERT_TRUE(update_engine::writeUpdateSetting("1.7.0"));
    dvtest::ChildResult r = run({"--check", "--auto", "--manifest-url", manifest, "--install-dir", install, "--json",
                                 json},
                                program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Json::Value doc;
    ASSERT_TRUE(Json::Reader().parse(dvtest::readFile(json), doc));
    // A skipped version counts as not available and exits with 0. Unlike "already latest", the
    // result still names the package, because there is one.
    EXPECT_FALSE(doc["available"].asBool());
    EXPECT_EQ(doc["reason"].asString(), "skipped");
    EXPECT_EQ(doc["package_id"].asString(), "full");
    // A manual check ignores it.
    r = run({"--check", "--quiet", "--manifest-url", manifest, "--install-dir", install}, program);
    // Same settings and manifest, only without --auto: the version is offered again. --quiet
    // empties the output, so the exit code carries the answer.
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.out, "");
}

// A line of "[update]" with a NUL byte inside (a block of the disk lost in
// a power cut) is read as if it were not there, as the desktop program
// reads it: the check asks for the channel's manifest without the address
// that line would have cut short, and the skipped version still counts.
TEST_F(UpdaterCheckCliTest, ALineWithANulByteInsideIsReadAsIfItWereNotThere)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; a plain C string would end at
    // the NUL and lose the rest. The lines before and after the damaged one both matter:
    // channel=beta shows in the address asked for, skipped-version in the reason.
    ASSERT_TRUE(dvtest::writeFile(update_engine::settingsFilePath(),
                                  "[update]\nchannel=beta\ncid=9\0x\nauto-check=true\nskipped-version=1.7.0\n"s));
    dvtest::HttpServer server([&](const dvtest::HttpRequest &req) {
        dvtest::HttpResponse resp;
        if (req.target == "/quorbel/beta/x64/latest.json")
            resp.body = manifestText("1.7.0");
        else if (req.target == "/quorbel/beta/x64/latest.json.sig")
            resp.body = key->signReversed(manifestText("1.7.0"));
        else
            resp.status = 404;
        return resp;
    });
    dvtest::ChildOptions options;
    options.env["DOVREL_UPDATE_SERVER"] = server.url("");
    const std::string json = env().root() + "/last-check.json";
    const dvtest::ChildResult r =
        dvtest::runChild(program, {"--check", "--auto", "--install-dir", install, "--json", json}, options);
    std::vector<std::string> targets;
    // Collects the addresses the child asked for. The first one matters: a line read as far as its
    // NUL would already change it. The list must not be empty, as front() needs an element.
    for (const dvtest::HttpRequest &req : server.requests()) {
        targets.push_back(req.target);
    }
    ASSERT_FALSE(targets.empty()) << r.err;
    EXPECT_EQ(targets.front(), "/quorbel/beta/x64/latest.json") << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    Json::Value doc;
    ASSERT_TRUE(Json::Reader().parse(dvtest::readFile(json), doc));
    EXPECT_EQ(doc["reason"].asString(), "skipped");
}

// Applies an update inside the test to create a genuine record in the work folder, then lets the
// built program undo it as a separate process. The replaced file, the version marker and the added
// file each have to return to their earlier state.
TEST_F(UpdaterCliTest, RollbackRestoresTheFilesAndRestartsWithoutTheMark)
{
    const std::string install = env().root() + "/install";
    const std::string work = env().root() + "/work";
    const std::string record = env().path("record/fake.log");
    ASSERT_TRUE(updatertest::copyFakeDesktop(install + "/dovrel64"));
    const std::string oldBytes = dvtest::readFile(install + "/dovrel64");
    // The marker as another tool wrote it, with a Windows line end: it comes back as it was.
    ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", "1.0.0.0\r\n"));
    // Longer than the old bytes, so size and hash both differ and a file left unrestored can't
    // pass for the old one.
    const std::string newBytes = oldBytes + "new";
    const std::string archive = env().root() + "/files.zip";
    ASSERT_TRUE(dvtest::writeFile(archive, ziptest::buildZip({{"dovrel64", newBytes, 8, false, true},
                                                              {"added.txt", "added", 8}})));
    // Size and hash have to match what the archive unpacks to, so they are computed from the same
    // strings; "added" is 5 bytes long.
    update_engine::ManifestPackage package;
    package.files.push_back({"dovrel64", newBytes.size(), ziptest::sha256Hex(newBytes), "replace"});
    package.files.push_back({"added.txt", 5, ziptest::sha256Hex("added"), "replace"});
    update_engine::ApplyOptions options;
    options.workDir = work;
    std::string error;
    ASSERT_TRUE(update_engine::applyUpdate(install, archive, package, "1.0.0.0", "2.0.0.0", options, error));

    dvtest::ChildOptions child;
    // The child hands its environment on to the desktop it starts, which is how the fake one
    // learns where to write its record.
    child.env["DV_FAKE_RECORD"] = record;
    const dvtest::ChildResult r =
        dvtest::runChild(dvtest::builtProgram("dvupdate"), {"--rollback", "--install-dir", install, "--work-dir", work},
                         child);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), oldBytes);
    EXPECT_EQ(dvtest::readFile(install + "/.dvversion"), "1.0.0.0\r\n");
    EXPECT_NE(::access((install + "/added.txt").c_str(), F_OK), 0);
    // The restarted desktop runs on its own, so its line may come after the updater has exited;
    // hence the wait. The empty args show that it was started without extra words.
    EXPECT_EQ(updatertest::waitForLines(record, 1), "start uid=" + std::to_string(::geteuid()) + " args=\n");
    // The fake desktop outlives the updater, so the test has to end it before its folder goes
    // away.
    updatertest::killAndWait(updatertest::findImage(install + "/dovrel64"));

    // Nothing recorded to undo the second time round is still a rollback; a
    // work folder without a state file is not.
    const dvtest::ChildResult none = dvtest::runChild(
        dvtest::builtProgram("dvupdate"),
        {"--rollback", "--no-restart", "--install-dir", install, "--work-dir", env().root() + "/empty"}, child);
    EXPECT_EQ(none.exitCode, 31);
    // rfind with position 0 matches at the start only, so this checks the prefix and leaves the
    // detailed reason open.
    EXPECT_EQ(none.err.rfind("回滚失败：", 0), 0u) << none.err;

    const dvtest::ChildResult service =
        dvtest::runChild(dvtest::builtProgram("dvupdate"), {"--service-rollback", "--work-dir", work}, child);
    EXPECT_EQ(service.exitCode, 31);
}

// The secret has to reach the relay in a header but show neither in the process's argument vector
// nor in the log. Each check for its absence is paired with one that shows the searched text was
// really there.
TEST_F(UpdaterCliTest, FeedbackSecretLeavesTheArgumentVectorAndTheLog)
{
    const std::string program = env().root() + "/bin/dvupdate";
    // A copy at a path of its own lets findImage pick out this child and not another dvupdate on
    // the machine.
    ASSERT_TRUE(dvtest::writeFile(program, dvtest::readFile(dvtest::builtProgram("dvupdate"))));
    ::chmod(program.c_str(), 0755);
    std::string cmdline;
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        // The relay is asked while the updater waits for it: its argument vector is readable now.
        cmdline = dvtest::readFile("/proc/" + std::to_string(updatertest::findImage(program)) + "/cmdline");
        dvtest::HttpResponse resp;
        // A failing relay makes the feedback end with 21; the single request checked below shows
        // that it isn't tried again.
        resp.status = 500;
        return resp;
    });
    const std::string payload = env().path("fb/payload.json");
    ASSERT_TRUE(dvtest::writeFile(payload, "{}"));
    const dvtest::ChildResult r =
        run({"--feedback", "--url", server.url("/fb"), "--payload", payload, "--secret", "hunter2"}, program);
    EXPECT_EQ(r.exitCode, 21);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("x-feedback-secret"), "hunter2");
    // The option's name is still there, so cmdline was really read and only the value is gone. An
    // empty string would pass the next check as well.
    EXPECT_NE(cmdline.find("--secret"), std::string::npos);
    EXPECT_EQ(cmdline.find("hunter2"), std::string::npos);

    const std::string logs = env().dataHome() + "/Dovrel/Update/logs";
    std::string all;
    for (const auto &entry : std::filesystem::directory_iterator(logs))
        all += dvtest::readFile(entry.path().string());
    ASSERT_FALSE(all.empty());
    // The log holds two bytes per character, low byte first, so "hunter2" has to be searched for
    // as 14 bytes, each letter followed by a NUL. A search for the plain text would find nothing
    // even if the secret were there.
    std::string wide;
    for (const char c : std::string("hunter2"))
        wide += std::string(1, c) + '\0';
    EXPECT_EQ(all.find(wide), std::string::npos);
    // The explicit length 8 keeps the NUL bytes in the string. Finding "feed" in this form also
    // proves that the search above uses the log's encoding.
    EXPECT_NE(all.find(std::string("f\0e\0e\0d\0", 8)), std::string::npos); // the log has the feedback lines
}

} // namespace

namespace {

// A server that answers every connection slowly, one byte at a time, for as
// long as the client stays: in its head, or after a complete head in its body.
class DrippingServer {
public:
    explicit DrippingServer(bool inHead) : inHead_(inHead)
    {
        // Listening begins and port_ is set before the thread starts, so url() is right and a
        // client can connect as soon as the constructor returns.
        listenFd_ = dvtest::listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~DrippingServer()
    {
        // stop_ ends a drip in progress and shutdown wakes a blocked accept. The descriptor is
        // closed only after the join, so the thread can't touch a number that has been given out
        // again.
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve()
    {
        while (!stop_) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            // After shutdown accept fails, and that ends the thread.
            if (fd < 0)
                return;
            char request[4096];
            (void)!::read(fd, request, sizeof request);
            // The first head lacks its closing blank line, so each "X" only makes it longer. The
            // second is complete and promises 100000 bytes; at one every 200 ms they would take
            // 20000 seconds, far beyond any deadline tested here.
            const std::string head = inHead_ ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
            // MSG_NOSIGNAL turns a client that has gone into a failed send, which ends the loop;
            // otherwise SIGPIPE would end the whole test program.
            bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            while (open && !stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                open = ::send(fd, inHead_ ? "X" : "{", 1, MSG_NOSIGNAL) == 1;
            }
            ::close(fd);
        }
    }

    bool inHead_;
    int listenFd_ = -1;
    int port_ = 0;
    // Set by the destructor's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST_F(UpdaterCheckCliTest, DrippingServerEndsTheCheckAtItsDeadline)
{
    // Each round has its own server, destroyed at the end of the round, so the body case starts
    // with a fresh port and thread.
    for (const bool inHead : {true, false}) {
        SCOPED_TRACE(inHead ? "dripping head" : "dripping body");
        DrippingServer server(inHead);
        dvtest::ChildOptions options;
        options.env["DOVREL_UPDATER_REQUEST_DEADLINE_MS"] = "1500";
        const dvtest::ChildResult r = dvtest::runChild(
            program, {"--check", "--manifest-url", server.url("/latest.json"), "--install-dir", install}, options);
        // Bytes kept coming every 200 ms for as long as the server ran, so only
        // the deadline can have ended the check (the runner would have killed
        // a check that hung, with another exit code).
        EXPECT_EQ(r.exitCode, 20);
        // The message gives whole seconds, rounded up here: the 1500 ms set above appear as 2.
        EXPECT_EQ(r.err, "检查更新失败：下载更新清单失败：服务器响应太慢：请求在 2 秒内没有完成，已放弃\n");
    }
}
