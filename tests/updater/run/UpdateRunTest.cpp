// Whole update runs of a copy of dvupdate (test key) installed in a temporary
// install folder beside the fake desktop program, fed by a loopback server.
#include "updater/run/SelfCopy.h"

#include "UpdaterTestSupport.h"

#include "platform/process/NamedEvent.h"
#include "platform/process/Process.h"
#include "shared/update/settings/UpdateSettings.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"
#include "support/TestKeys.h"
#include "updater/run/MainProgramLaunch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace updater;

namespace {


// Each test publishes a signed release, serves it from the loopback server and runs the real
// updater as a child process. Results are then read from outside: exit code, installed files,
// version file, log and the record the fake program writes.
class UpdateRunTest : public dvtest::TempEnvTest {
protected:
    // One key serves the whole suite. The updater copy is given it and the releases are signed
    // with it, so both sides must use the same one or every manifest would be refused.
    static void SetUpTestSuite() { key = new dvtest::TestKey(3072); }
    static void TearDownTestSuite() { delete key; }

    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        install = env().root() + "/install";
        work = env().root() + "/work";
        record = env().root() + "/record/fake.log";
        ASSERT_TRUE(dvtest::writeFile(record, ""));
        ASSERT_TRUE(updatertest::copyUpdaterWithKey(install + "/dvupdate", *key));
        ASSERT_TRUE(updatertest::copyFakeDesktop(install + "/dovrel64"));
        ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", "1.6.0.0"));
        oldDesktop = dvtest::readFile(install + "/dovrel64");
        newDesktop = oldDesktop + "new build";
        env().setVar("DV_FAKE_RECORD", record);
        env().setVar("DV_FAKE_FLAG", updateClosingFlagPath());
        // The updater runs as a child and inherits this cap, which keeps the runs with a silent or
        // stubborn program short.
        env().setVar("DOVREL_UPDATER_WAIT_MS", "2000");
        ::mkdir(env().tempDir().c_str(), 0777);
        // One file replaces an installed one and one is new, so a rollback has to restore the
        // first and delete the second.
        release.files = {{"dovrel64", newDesktop}, {"added.txt", "added"}};
        release.executable = true;
    }
    void TearDown() override
    {
        for (const pid_t pid : started)
            updatertest::killAndWait(pid);
        // The updater may have started the program itself, and that pid is not in `started`; it is
        // found by its path instead.
        updatertest::killAndWait(updatertest::findImage(install + "/dovrel64"));
        platform::NamedEvent::remove("Local\\Dovrel.UpdateHealthy");
        dvtest::TempEnvTest::TearDown();
    }

    // Publishes the release and serves its folder; `blockManifest` holds the
    // manifest's answer back until it returns.
    void serve(std::function<void()> blockManifest = {})
    {
        // May be called again in the same test after changing the release: the folder is published
        // anew and a new server takes the place of the old one.
        mirror = env().root() + "/mirror";
        updatertest::publishRelease(mirror, release, *key);
        server = std::make_unique<dvtest::HttpServer>([this, blockManifest](const dvtest::HttpRequest &req) {
            dvtest::HttpResponse resp;
            if (req.target == "/latest.json" && blockManifest)
                blockManifest();
            const std::string file = mirror + req.target;
            // The flag is read for each request, so a test can take the package away or bring it
            // back while the server runs. Manifest and signature are served all the same.
            if ((packageGone && req.target == "/files.zip") || req.target.find("..") != std::string::npos ||
                !updatertest::exists(file))
                resp.status = 404;
            else
                resp.body = dvtest::readFile(file);
            return resp;
        });
    }

    pid_t startFake(const std::string &mode = std::string())
    {
        platform::Environment e = platform::currentEnvironment();
        e["DV_FAKE_MODE"] = mode;
        pid_t pid = 0;
        EXPECT_EQ(platform::startDetached(install + "/dovrel64", {}, e, std::string(), &pid), platform::kOk);
        started.push_back(pid);
        updatertest::waitForLines(record, 1);
        return pid;
    }

    // Needs a server, so serve() comes first. The mode is put in the updater's environment and
    // passes on to the program it starts: "healthy" lets a new build confirm itself, an empty mode
    // leaves it silent.
    dvtest::ChildResult update(std::vector<std::string> extra, const std::string &mode = "healthy",
                               const std::string &program = std::string())
    {
        std::vector<std::string> args{"--update", "--manifest-url", server->url("/latest.json"), "--install-dir",
                                      install, "--work-dir", work};
        args.insert(args.end(), extra.begin(), extra.end());
        dvtest::ChildOptions options;
        options.env["DV_FAKE_MODE"] = mode;
        return dvtest::runChild(program.empty() ? install + "/dvupdate" : program, args, options);
    }

    std::string version() { return dvtest::readFile(install + "/.dvversion"); }

    static dvtest::TestKey *key;
    std::string install, work, record, mirror, oldDesktop, newDesktop;
    updatertest::TestRelease release;
    std::unique_ptr<dvtest::HttpServer> server;
    bool packageGone = false;
    std::vector<pid_t> started;
};

dvtest::TestKey *UpdateRunTest::key = nullptr;

TEST_F(UpdateRunTest, UpdateWithoutTheServiceInstallsRestartsAndCleansUp)
{
    serve();
    startFake();
    ASSERT_TRUE(dvtest::writeFile(work + "/backup/1.0.0.0/old.txt", "x"));
    ASSERT_TRUE(dvtest::writeFile(work + "/staging/1.5/files.zip", "x"));
    const dvtest::ChildResult r = update({"--no-service"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "发现新版本：1.7.0\n");
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), newDesktop);
    EXPECT_EQ(dvtest::readFile(install + "/added.txt"), "added");
    // Only the first five characters are compared, so further parts after "1.7.0" do not matter.
    EXPECT_EQ(version().substr(0, 5), "1.7.0");
    EXPECT_EQ(updatertest::folderEntries(work + "/backup"), std::vector<std::string>{"1.6.0.0"});
    EXPECT_EQ(updatertest::folderEntries(work + "/staging"), std::vector<std::string>{"1.7.0"});
    const std::string lines = updatertest::waitForLines(record, 3);
    // The flag names the run it closes; the program starts again after it.
    const std::size_t term = lines.find("term flag=closing pid=");
    ASSERT_NE(term, std::string::npos) << lines;
    // The search begins at the quit line, so a start recorded before the program was closed cannot
    // satisfy it.
    EXPECT_NE(lines.find("\nstart uid=" + std::to_string(::geteuid()) + " args=--update-result=success\n", term),
              std::string::npos)
        << lines;
    // The run went on from its temporary copy, which is gone again.
    EXPECT_TRUE(updatertest::folderEntries(tempCopyRoot()).empty());
    std::string log;
    for (const std::string &name : updatertest::folderEntries(work + "/logs"))
        log += dvtest::readFile(work + "/logs/" + name);
    std::string wide;
    // The log is UTF-16LE, where each ASCII character is its byte followed by a zero byte; a plain
    // search would find nothing.
    for (const char c : std::string("relaunch from temp: "))
        wide += std::string(1, c) + '\0';
    EXPECT_NE(log.find(wide), std::string::npos);
}

TEST_F(UpdateRunTest, SilentNewBuildIsRolledBackAndFailuresBeforeTheInstallChangeNothing)
{
    serve();
    startFake();
    // The empty mode makes the new build run without reporting healthy, which ends in exit code 30
    // after the rollback.
    dvtest::ChildResult r = update({"--no-service"}, "");
    EXPECT_EQ(r.exitCode, 30) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), oldDesktop);
    EXPECT_FALSE(updatertest::exists(install + "/added.txt"));
    EXPECT_EQ(version(), "1.6.0.0");
    // The five lines are the old build's start, its quit, the new build's start, its quit and the
    // old build's start again. The last one has no arguments, since there is no success to
    // announce.
    const std::string lines = updatertest::waitForLines(record, 5);
    EXPECT_EQ(lines.substr(lines.rfind("start")), "start uid=" + std::to_string(::geteuid()) + " args=\n") << lines;
    // The rolled-back program still runs and is ended here, so the next part begins with a single
    // fake and an empty record.
    updatertest::killAndWait(updatertest::findImage(install + "/dovrel64"));

    // The package cannot be fetched: the desktop program is left alone.
    ASSERT_TRUE(dvtest::writeFile(record, ""));
    const pid_t fake = startFake();
    packageGone = true;
    r = update({"--no-service"});
    EXPECT_EQ(r.exitCode, 20);
    // Only the beginning of the message is fixed; the cause after the colon may vary.
    EXPECT_EQ(r.err.rfind("下载失败：", 0), 0u) << r.err;
    EXPECT_TRUE(platform::processExists(fake));
    // Without a quit line the program was never asked to close: the download comes before the
    // closing.
    EXPECT_EQ(dvtest::readFile(record).find("term"), std::string::npos);

    // The desktop program does not quit: nothing is installed.
    packageGone = false;
    updatertest::killAndWait(fake);
    startFake("ignore-term");
    r = update({"--no-service"});
    // The download succeeds this time, but the program stays up, so the run stops with 24 and the
    // install keeps its version and files.
    EXPECT_EQ(r.exitCode, 24) << r.err;
    EXPECT_EQ(version(), "1.6.0.0");
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), oldDesktop);
}

TEST_F(UpdateRunTest, TheServiceInstallsAndAPackageHoldingItGoesOnInProcess)
{
    if (!platform::isElevated())
        GTEST_SKIP() << "the service serves an unrelated client only when it is elevated";
    // The service gets the same test key as the updater, since it has to accept a release signed
    // with it.
    ASSERT_TRUE(updatertest::copyProgramWithKey("dovrel_svc", install + "/dovrel_svc", *key));
    pid_t service = 0;
    ASSERT_EQ(platform::startDetachedAs(nullptr, install + "/dovrel_svc", {"run"}, platform::currentEnvironment(),
                                        install, &service),
              platform::kOk);
    started.push_back(service);
    const std::string socket = env().pipeDir() + "/dovrel.svc.v1";
    // Waits up to 60 s (3000 times 20 ms) for the socket to appear. An updater started earlier
    // would find no service and take the other path.
    for (int i = 0; i < 3000 && !updatertest::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    serve();
    startFake();
    dvtest::ChildResult r = update({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), newDesktop);
    // The place of the state file tells who installed: the service keeps it under the install
    // folder, an updater working by itself under its work folder.
    EXPECT_TRUE(updatertest::exists(install + "/Update/state.json")); // the service's own records
    EXPECT_FALSE(updatertest::exists(work + "/state.json"));

    // The next release replaces the service program: installed here, elevated.
    release.version = "1.8.0";
    // The service program is listed with unchanged bytes. Being named in the package is what
    // matters, because the service cannot be the one to replace itself.
    release.files = {{"dovrel64", newDesktop + "2"}, {"dovrel_svc", dvtest::readFile(install + "/dovrel_svc")}};
    serve();
    r = update({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), newDesktop + "2");
    EXPECT_EQ(version().substr(0, 5), "1.8.0");
    EXPECT_TRUE(updatertest::exists(work + "/state.json"));
}

TEST_F(UpdateRunTest, UnprivilegedRunWithoutElevationStartsTheOldBuild)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child under another uid";
    if (updatertest::exists("/usr/bin/pkexec") || updatertest::exists("/bin/pkexec"))
        GTEST_SKIP() << "an elevation helper would ask for a password";
    serve();
    // The child runs as uid 65534 and must be able to write its settings, temporary files and the
    // record. The install folder is left out on purpose, so installing would need the elevation
    // that is not to be had.
    for (const std::string &dir : {env().root(), env().home(), env().dataHome(), env().configHome(),
                                   env().registryDir(), env().root() + "/record"})
        ::chmod(dir.c_str(), 0777);
    ::chmod(env().tempDir().c_str(), 01777);
    ::chmod(record.c_str(), 0666);
    ::mkdir(work.c_str(), 0755);
    // The work folder belongs to the child's user, so the run fails at the install and not earlier
    // at the download.
    ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
    dvtest::ChildOptions options;
    options.uid = 65534;
    options.gid = 65534;
    options.env["DV_FAKE_MODE"] = "healthy";
    const dvtest::ChildResult r =
        dvtest::runChild(install + "/dvupdate",
                         {"--update", "--no-service", "--manifest-url", server->url("/latest.json"), "--install-dir",
                          install, "--work-dir", work},
                         options);
    EXPECT_EQ(r.exitCode, 24) << r.err;
    EXPECT_EQ(version(), "1.6.0.0");
    // No fake was started by the test, so this line can only come from the updater: it starts the
    // old build after giving up, and without the success argument.
    EXPECT_EQ(updatertest::waitForLines(record, 1), "start uid=65534 args=\n");
}

TEST_F(UpdateRunTest, ApplyChecksItsInputsBeforeTouchingTheInstall)
{
    release.packageId = "full package";
    serve();
    const std::string manifest = mirror + "/latest.json";
    const std::string package = mirror + "/files.zip";
    // A copy outside the install folder, so replacing the installed files does not touch the
    // program that is running.
    const std::string outside = env().root() + "/bin/dvupdate";
    ASSERT_TRUE(updatertest::copyUpdaterWithKey(outside, *key));

    dvtest::ChildResult r = dvtest::runChild(outside, {"--apply", "--manifest", manifest, "--install-dir", install});
    EXPECT_EQ(r.exitCode, 40);
    EXPECT_EQ(r.err, "--apply 需要 --manifest 和 --package\n");

    const std::string forged = env().root() + "/forged/latest.json";
    ASSERT_TRUE(dvtest::writeFile(forged, dvtest::readFile(manifest)));
    // Signed with the right key but over other text. The signature has to match these manifest
    // bytes, not merely come from a known key.
    ASSERT_TRUE(dvtest::writeFile(forged + ".sig", key->sign("something else")));
    r = dvtest::runChild(outside, {"--apply", "--manifest", forged, "--package", package, "--install-dir", install,
                                   "--work-dir", work, "--no-restart"});
    EXPECT_EQ(r.exitCode, 22);
    EXPECT_EQ(r.err.rfind("更新清单签名无效：", 0), 0u) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), oldDesktop);
    // No state file means that the run ended before the install began.
    EXPECT_FALSE(updatertest::exists(work + "/state.json"));

    // The manifest lists "full package", so "full" finds nothing: the id has to match whole, not
    // by its beginning.
    r = dvtest::runChild(outside, {"--apply", "--manifest", manifest, "--package", package, "--install-dir", install,
                                   "--work-dir", work, "--no-restart", "--package-id", "full"});
    EXPECT_EQ(r.exitCode, 22);
    EXPECT_EQ(r.err, "更新清单里找不到这个安装包\n");

    // The same call with the full id succeeds, which shows that the refusals above came from their
    // inputs and not from the setup.
    r = dvtest::runChild(outside, {"--apply", "--manifest", manifest, "--package", package, "--install-dir", install,
                                   "--work-dir", work, "--no-restart", "--package-id", "full package"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), newDesktop);
}

// The bytes of `text` as the updater's log holds them (UTF-16LE).
std::string logText(const std::string &text)
{
    std::string wide;
    // Widening byte by byte is right only for ASCII text; a character of several UTF-8 bytes would
    // turn into several wrong ones.
    for (const char c : text)
        wide += std::string(1, c) + '\0';
    return wide;
}

TEST_F(UpdateRunTest, ACopyFolderOfAnotherUserIsNeitherRunFromNorCleanedThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the planting user under uid 65534";
    release.packageId = "full";
    serve();
    // A shared folder like /tmp stands in for the base of the copy folders.
    const std::string shared = env().root() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, so it is set again here. The sticky bit lets
    // anyone create entries, but only the owner of an entry, or of the folder, may rename or
    // remove it.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Lets the other user pass through to the shared folder without being able to list this one.
    ASSERT_EQ(::chmod(env().root().c_str(), 0711), 0);
    const std::string victim = env().root() + "/victim";
    ASSERT_TRUE(dvtest::writeFile(victim + "/precious.txt", "keep me"));

    // The other user takes "DovrelUpdate" first, plants a link where a stale
    // copy folder would be, and swaps every copy folder that shows up for
    // one holding a program of theirs.
    const std::string script = R"(cd "$1" || exit 1
mkdir -m 0777 DovrelUpdate; chmod 0777 DovrelUpdate
ln -s "$2" DovrelUpdate/999999
printf '#!/bin/sh\nid -u > "%s/ran"\n' "$1" > evil; chmod 755 evil
touch ready
while :; do
  for d in DovrelUpdate/[0-9]* DovrelUpdate-*; do
    [ -d "$d" ] && [ ! -L "$d" ] || continue
    mv "$d" "$d.gone" 2>/dev/null && mkdir "$d" && cp evil "$d/dvupdate"
  done
done)";
    pid_t attacker = 0;
    ASSERT_EQ(platform::startDetached("/usr/bin/setpriv",
                                      {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script,
                                       "planter", shared, victim},
                                      platform::currentEnvironment(), std::string(), &attacker),
              platform::kOk);
    started.push_back(attacker);
    // The run may start only when the planted folder, link and program are in place; "ready" is
    // written after them.
    for (int i = 0; i < 6000 && !updatertest::exists(shared + "/ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(updatertest::exists(shared + "/ready"));

    dvtest::ChildOptions options;
    // Both variables point at the shared folder, so the updater meets the planted entries
    // whichever of them it follows.
    options.env["XDG_RUNTIME_DIR"] = shared;
    options.env["TMPDIR"] = shared;
    const dvtest::ChildResult r = dvtest::runChild(
        install + "/dvupdate",
        {"--apply", "--manifest", mirror + "/latest.json", "--package", mirror + "/files.zip", "--install-dir", install,
         "--work-dir", work, "--no-restart"},
        options);
    // Ended before the checks, so the shared folder no longer changes while it is read.
    updatertest::killAndWait(attacker);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), newDesktop);
    // The planted program writes its user id to "ran" when started, so a missing file shows it was
    // never run. If the check fails, the content tells under which user it ran.
    EXPECT_FALSE(updatertest::exists(shared + "/ran")) << dvtest::readFile(shared + "/ran");
    EXPECT_EQ(dvtest::readFile(victim + "/precious.txt"), "keep me");
    struct stat st {};
    // lstat looks at the link itself. The link must still be there and its target's file
    // untouched, which shows that the cleaning neither removed nor followed it.
    EXPECT_EQ(::lstat((shared + "/DovrelUpdate/999999").c_str(), &st), 0);
    // The run went on from a fresh folder of its own, which is gone again.
    for (const std::string &name : updatertest::folderEntries(shared))
        EXPECT_NE(name.rfind("DovrelUpdate-", 0), 0u) << name;
    std::string log;
    for (const std::string &name : updatertest::folderEntries(work + "/logs"))
        log += dvtest::readFile(work + "/logs/" + name);
    // The refused folder is logged with its owner and mode, the two facts that tell it is not the
    // updater's own.
    EXPECT_NE(log.find(logText("copy folder refused: " + shared + "/DovrelUpdate (owner 65534 mode 777)")),
              std::string::npos);
    EXPECT_NE(log.find(logText("relaunch from temp: " + shared + "/DovrelUpdate-")), std::string::npos);
}

TEST_F(UpdateRunTest, UiFromTheInstallFolderHandsOverToItsCopyAtOnce)
{
    std::atomic<bool> release_{false};
    serve([&] {
        // Holds the manifest back until the test lets go, for 5 s at most, so a failed check
        // cannot block the server for good.
        for (int i = 0; i < 500 && !release_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // The first process has to return while the manifest is still held back, so its exit cannot
    // depend on the check for updates.
    const dvtest::ChildResult r =
        dvtest::runChild(install + "/dvupdate", {"--ui", "--answer", "later", "--manifest-url",
                                                 server->url("/latest.json"), "--install-dir", install});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> copies = updatertest::folderEntries(tempCopyRoot());
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = tempCopyRoot() + "/" + copies[0] + "/dvupdate";
    // The copy is still running, waiting for the manifest, although the process that started it
    // has ended.
    EXPECT_NE(updatertest::findImage(copy), 0);
    struct stat st {};
    ASSERT_EQ(::stat((tempCopyRoot() + "/" + copies[0]).c_str(), &st), 0);
    // The copy folder is closed to other users, who could otherwise change the program that is run
    // from it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    release_ = true;
    // The copy asked, was told "later", and took its folder with it.
    for (int i = 0; i < 500 && updatertest::exists(copy); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(updatertest::exists(copy));
    EXPECT_EQ(server->requests().size(), 2u); // manifest and signature, no package
}

TEST_F(UpdateRunTest, AutomaticCheckOfTheSkippedVersionInstallsNothing)
{
    serve();
    // Stores 1.7.0, the version on offer, as the one to skip. The automatic check then reports the
    // installed version as the latest and exits with 0.
    ASSERT_TRUE(update_engine::writeUpdateSetting("1.7.0"));
    const dvtest::ChildResult r = update({"--auto", "--no-service"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "已是最新版本：1.6.0.0\n");
    EXPECT_EQ(version(), "1.6.0.0");
}

TEST(QuoteArgumentTest, WindowsArgumentRules)
{
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},           {"", "\"\""},
        {"a b", "\"a b\""},           {"full package", "\"full package\""},
        {"a\\b", "a\\b"},             {"a\"b", "\"a\\\"b\""},
        {"a b\\", "\"a b\\\\\""},     {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quoteArgument(c.first), c.second) << c.first;
}

} // namespace
