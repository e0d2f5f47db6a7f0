// The service's update operations through a real copy of dovrel_svc in a
// temporary service folder (its built-in key replaced by a test key), driven
// by the updater's own service client.
#include "updater/run/ServiceClient.h"

#include "UpdaterTestSupport.h"

#include "platform/pipe/PipeClient.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/update/ZipBuilder.h"
#include "support/MadeJournal.h"
#include "support/TestEnv.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <thread>
#include <unistd.h>

using namespace updater;

namespace {


// Each test gets its own service folder, program data and service process; only the signing key is
// shared. The service is a real process that may outlive a failed check, so TearDown has to end it
// before the temporary folder goes.
class ServiceUpdateTest : public dvtest::TempEnvTest {
protected:
    // The key must exist before the first SetUp: the service copy is built around it, and the
    // releases are signed with it.
    static void SetUpTestSuite() { key = new dvtest::TestKey(3072); }
    static void TearDownTestSuite() { delete key; }

    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // Skipping leaves SetUp here with `service` still 0, so TearDown has no process to stop.
        if (!platform::isElevated())
            GTEST_SKIP() << "the service serves an unrelated client only when it is elevated";
        // The service is started with the current environment, so this must be set before the
        // start for it to work on the temporary folder.
        env().setVar("ProgramData", env().root() + "/programdata");
        svcDir = env().root() + "/svc";
        ASSERT_TRUE(updatertest::copyProgramWithKey("dovrel_svc", svcDir + "/dovrel_svc", *key));
        // The installed version the service compares with and reports as the old one. Releases in
        // these tests must be newer than this to be applied.
        ASSERT_TRUE(dvtest::writeFile(svcDir + "/.dvversion", "1.6.0.0"));
        ASSERT_TRUE(dvtest::writeFile(svcDir + "/dovrel64", "old program"));
        startServiceCopy();
    }

    // Runs the copy in the console and waits until it answers.
    void startServiceCopy()
    {
        ASSERT_EQ(platform::startDetached(svcDir + "/dovrel_svc", {"run"}, platform::currentEnvironment(), svcDir,
                                          &service),
                  platform::kOk);
        // A started process does not serve its pipe yet. Without this wait the first request of a
        // test would race with the service's start.
        bool running = false;
        std::string error;
        for (int i = 0; i < 3000 && !running; ++i) { // a minute at most
            pingUpdateService(running, error);
            if (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(running);
    }
    void TearDown() override
    {
        // A pid of 0 must not reach kill(): it would signal the whole process group, the test
        // program included.
        if (service > 0) {
            ::kill(service, SIGTERM);
            // The service gets five seconds to end by itself and is killed after that, so a
            // hanging one cannot hold up the tests.
            if (platform::waitForPid(service, 5000) != platform::kOk)
                updatertest::killAndWait(service);
        }
        dvtest::TempEnvTest::TearDown();
    }

    // The whole reply of one request, error number included.
    static Json::Value rawCall(const std::string &op, const Json::Value &args)
    {
        platform::PipeConnection pipe;
        Json::Value reply;
        std::string payload;
        // Each step runs only when the one before it worked. If one fails, the reply stays null
        // and its "err" reads as 0, so a test that expects an error number fails with a plain
        // mismatch.
        if (platform::PipeClient::connect(kServicePipeName, 1000, pipe) == platform::kOk &&
            writeServiceFrame(&pipe, MakeServiceRequest(op, args)) && readServiceFrame(&pipe, payload, 60000))
            ParseJsonText(payload, reply);
        return reply;
    }

    ServiceApplyRequest requestFor(const std::string &manifest)
    {
        ServiceApplyRequest r;
        r.install_dir = svcDir;
        // The package is always the one under "dl", whichever manifest is given, so a release must
        // have been published there first. A request for another release needs its own package
        // path and hash.
        r.package_path = env().root() + "/dl/files.zip";
        r.manifest_path = manifest;
        // Both hashes come from the files as they are now, so the request is right in every point
        // until a test changes one.
        r.manifest_sha256 = ziptest::sha256Hex(dvtest::readFile(manifest));
        r.package_sha256 = ziptest::sha256Hex(dvtest::readFile(r.package_path));
        r.version = "1.7.0";
        return r;
    }

    static Json::Value argsOf(const ServiceApplyRequest &r)
    {
        Json::Value a = serviceApplyArgs(r);
        // Raw requests carry a work folder of the client's choosing. The refusals below must read
        // the same as those the updater's own client gets.
        a["work_dir"] = "/ignored";
        return a;
    }

    static dvtest::TestKey *key;
    std::string svcDir;
    // 0 while no service runs. A restart replaces it, so TearDown stops the latest process.
    pid_t service = 0;
};

dvtest::TestKey *ServiceUpdateTest::key = nullptr;

TEST_F(ServiceUpdateTest, AppliesASignedPackageAndRollsItBack)
{
    updatertest::TestRelease release;
    release.files = {{"dovrel64", "new program"}, {"docs/readme.txt", "hello"}};
    // Published under "dl", where requestFor() looks for the package.
    const std::string manifest = updatertest::publishRelease(env().root() + "/dl", release, *key);

    ServiceApplyResult result;
    std::string error;
    ASSERT_TRUE(requestServiceApply(requestFor(manifest), result, error)) << error;
    EXPECT_TRUE(result.applied);
    EXPECT_FALSE(result.requires_elevation);
    EXPECT_FALSE(result.reboot_required);
    EXPECT_EQ(result.version, "1.7.0");
    EXPECT_EQ(result.old_version, "1.6.0.0");
    EXPECT_EQ(result.work_dir, svcDir + "/Update");
    EXPECT_EQ(result.message, "ok");
    EXPECT_EQ(dvtest::readFile(svcDir + "/dovrel64"), "new program");
    EXPECT_EQ(dvtest::readFile(svcDir + "/docs/readme.txt"), "hello");
    // Only the first five characters are compared, so a fourth part of the version may follow.
    EXPECT_EQ(dvtest::readFile(svcDir + "/.dvversion").substr(0, 5), "1.7.0");
    // The folder the service made for this one request must be gone after a success too.
    EXPECT_TRUE(updatertest::folderEntries(svcDir + "/Update/service").empty());

    // The rollback is given no package and no version: it works from what the apply left behind.
    bool rolledBack = false;
    std::string message;
    ASSERT_TRUE(requestServiceRollback(rolledBack, message, error)) << error;
    EXPECT_TRUE(rolledBack);
    EXPECT_EQ(message, "ok");
    EXPECT_EQ(dvtest::readFile(svcDir + "/dovrel64"), "old program");
    // Undoing means more than putting old files back: a file that the package added has to go.
    EXPECT_FALSE(updatertest::exists(svcDir + "/docs/readme.txt"));
    EXPECT_EQ(dvtest::readFile(svcDir + "/.dvversion").substr(0, 7), "1.6.0.0");
}

// Sends requests that are each wrong in some point and expects the number and message of just that
// check. Only after all the refusals are the installed files looked at, and then a correct request
// must still go through.
TEST_F(ServiceUpdateTest, RefusesInTheOrderOfItsChecksAndTouchesNothing)
{
    // Nothing recorded yet: the rollback has nothing to read.
    Json::Value reply = rawCall("update.rollback", Json::Value(Json::objectValue));
    EXPECT_EQ(reply["err"].asUInt(), 29u);
    EXPECT_EQ(reply["msg"].asString().rfind("rollback failed: ", 0), 0u) << reply["msg"].asString();

    const std::string dl = env().root() + "/dl";
    updatertest::TestRelease good;
    good.files = {{"dovrel64", "new program"}};
    const std::string manifest = updatertest::publishRelease(dl, good, *key);
    const ServiceApplyRequest base = requestFor(manifest);

    updatertest::TestRelease other = good;
    other.product = "another";
    // Signed with the right key, so the signature holds and only the product can be refused.
    const std::string otherManifest = updatertest::publishRelease(env().root() + "/other", other, *key);
    updatertest::TestRelease same = good;
    same.version = "1.6.0.0";
    const std::string sameManifest = updatertest::publishRelease(env().root() + "/same", same, *key);
    updatertest::TestRelease unsigned_ = good;
    const std::string nosig = updatertest::publishRelease(env().root() + "/nosig", unsigned_, *key);
    ::unlink((nosig + ".sig").c_str());
    // A file where the package needs a folder: the engine fails and undoes.
    updatertest::TestRelease broken;
    broken.files = {{"dovrel64", "new program"}, {"blocked/x.txt", "x"}};
    const std::string brokenManifest = updatertest::publishRelease(env().root() + "/broken", broken, *key);
    // The package also replaces dovrel64, so the check for "old program" further down shows that a
    // half-done apply was undone.
    ASSERT_TRUE(dvtest::writeFile(svcDir + "/blocked", "a file"));

    struct Case {
        const char *what;
        std::function<void(ServiceApplyRequest &)> change;
        unsigned err;
        // Several refusals share the number 13, so the message is what tells them apart.
        std::string msg; // a prefix
    };
    const Case cases[] = {
        {"trailing separator", [&](ServiceApplyRequest &r) { r.install_dir = svcDir + "/"; }, 5,
         "install_dir must be the service directory"},
        {"another folder", [&](ServiceApplyRequest &r) { r.install_dir = env().root() + "/svc2"; }, 5,
         "install_dir must be the service directory"},
        {"missing package", [&](ServiceApplyRequest &r) { r.package_path += ".none"; }, 2,
         "package or manifest missing"},
        {"missing manifest", [&](ServiceApplyRequest &r) { r.manifest_path = dl; }, 2,
         "package or manifest missing"},
        {"missing signature", [&](ServiceApplyRequest &r) { r.manifest_path = nosig; }, 13,
         "manifest signature invalid"},
        {"manifest too large to read",
         [&](ServiceApplyRequest &r) {
             r.manifest_path = env().root() + "/big/manifest.json";
             dvtest::writeFile(r.manifest_path, "{}");
             // The signature file is there, so the refusal cannot be for a missing one; the
             // message has to speak of the reading.
             dvtest::writeFile(r.manifest_path + ".sig", dvtest::readFile(manifest + ".sig"));
             ASSERT_EQ(::truncate(r.manifest_path.c_str(), 17 * 1024 * 1024), 0); // sparse
             r.manifest_sha256.clear();
         },
         13, "read manifest failed: 更新清单为空或过大"},
        {"package larger than the manifest says, refused before it is copied",
         [&](ServiceApplyRequest &r) {
             r.package_path = env().root() + "/huge/files.zip";
             dvtest::writeFile(r.package_path, dvtest::readFile(base.package_path));
             // The file starts with the bytes of the real package, and only its length is wrong.
             // The LL matters: 5 GiB is 5368709120, more than a 32-bit int holds.
             ASSERT_EQ(::truncate(r.package_path.c_str(), 5LL * 1024 * 1024 * 1024), 0); // sparse
         },
         13, "package hash mismatch"},
        {"manifest hash", [&](ServiceApplyRequest &r) { r.manifest_sha256 = std::string(64, 'a'); }, 13,
         "manifest hash mismatch"},
        {"product", [&](ServiceApplyRequest &r) { r.manifest_path = otherManifest; r.manifest_sha256.clear(); }, 50,
         "manifest product/arch mismatch"},
        {"version", [&](ServiceApplyRequest &r) { r.version = "1.8"; }, 87, "version mismatch"},
        {"package hash",
         [&](ServiceApplyRequest &r) {
             r.package_sha256 = std::string(64, 'c'); // matches no package: the installed version's choice
             r.package_path = env().root() + "/other/files.zip.copy";
             dvtest::writeFile(r.package_path, "not the package");
         },
         13, "package hash mismatch"},
        {"not newer",
         [&](ServiceApplyRequest &r) {
             r.manifest_path = sameManifest;
             // The hash in the base request belongs to another manifest and must not be what
             // refuses this one.
             r.manifest_sha256.clear();
             r.package_path = env().root() + "/same/files.zip";
             r.package_sha256.clear();
             // The base request asks for 1.7.0, which could end in the version mismatch of an
             // earlier case instead.
             r.version.clear();
         },
         50, "not newer than installed version"},
        {"apply failure",
         [&](ServiceApplyRequest &r) {
             r.manifest_path = brokenManifest;
             r.manifest_sha256.clear();
             r.package_path = env().root() + "/broken/files.zip";
             r.package_sha256.clear();
         },
         29, "apply failed: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so no change carries over into the next.
        ServiceApplyRequest r = base;
        c.change(r);
        reply = rawCall("update.apply", argsOf(r));
        EXPECT_FALSE(reply["ok"].asBool());
        EXPECT_EQ(reply["err"].asUInt(), c.err);
        EXPECT_EQ(reply["msg"].asString().rfind(c.msg, 0), 0u) << reply["msg"].asString();
        ServiceApplyResult result;
        std::string error;
        // The same request goes out a second time through the updater's client, which must pass on
        // the service's message unchanged. A second equal refusal also shows that the first one
        // left nothing that alters the outcome.
        EXPECT_FALSE(requestServiceApply(r, result, error));
        EXPECT_EQ(error, reply["msg"].asString());
    }

    // The service program in the package: the caller installs it elevated.
    updatertest::TestRelease self = good;
    // The name differs from dovrel_svc in case and has an ".exe" at its end, and must still be
    // recognised as the service program.
    self.files = {{"dovrel64", "new program"}, {"DOVREL_SVC.exe", "service"}};
    const std::string selfManifest = updatertest::publishRelease(env().root() + "/self", self, *key);
    ServiceApplyRequest r = base;
    r.manifest_path = selfManifest;
    r.package_path = env().root() + "/self/files.zip";
    // requestFor() hashed the package under "dl", so both hashes are taken again for this release.
    r.manifest_sha256 = ziptest::sha256Hex(dvtest::readFile(selfManifest));
    r.package_sha256 = ziptest::sha256Hex(dvtest::readFile(r.package_path));
    reply = rawCall("update.apply", argsOf(r));
    // This is no error: the reply is ok with `applied` false, so a caller has to read
    // `requires_elevation` and not only `ok`.
    EXPECT_TRUE(reply["ok"].asBool());
    EXPECT_FALSE(reply["data"]["applied"].asBool());
    EXPECT_TRUE(reply["data"]["requires_elevation"].asBool());
    EXPECT_FALSE(reply["data"].isMember("reboot_required"));
    EXPECT_EQ(reply["data"]["message"].asString(), "service exe cannot update itself");
    EXPECT_EQ(reply["data"]["old_version"].asString(), "1.6.0.0");

    // Without install_dir the service folder is meant; the request goes through.
    r = base;
    r.install_dir.clear();
    ServiceApplyResult result;
    std::string error;
    // These checks must come before the request below, which does replace the program.
    EXPECT_EQ(dvtest::readFile(svcDir + "/dovrel64"), "old program");
    EXPECT_EQ(dvtest::readFile(svcDir + "/blocked"), "a file");
    EXPECT_FALSE(updatertest::exists(svcDir + "/DOVREL_SVC.exe"));
    EXPECT_EQ(dvtest::readFile(svcDir + "/.dvversion"), "1.6.0.0");
    // The service has refused every case above and must still be able to apply a correct request.
    ASSERT_TRUE(requestServiceApply(r, result, error)) << error;
    EXPECT_TRUE(result.applied);
    EXPECT_TRUE(updatertest::folderEntries(svcDir + "/Update/service").empty());
}

TEST_F(ServiceUpdateTest, StaleRequestFoldersGoAtServiceStartOnlyWhenTheJournalSaysARequestMadeThem)
{
    // One a request of a service process cut off made and noted, and one of
    // the same form put there by hand (or restored from a backup).
    const std::string stale = svcDir + "/Update/service/999999999-12";
    // Both folders have the same form of name and the same kind of content. The journal entry made
    // below for the first is the only difference the service can go by.
    const std::string byHand = svcDir + "/Update/service/999999998-7";
    ASSERT_TRUE(dvtest::writeFile(stale + "/files.zip", "left over"));
    ASSERT_TRUE(dvtest::writeFile(byHand + "/files.zip", "the user's"));
    dvtest::noteAsMadeByEarlierRun(platform::Registry::machineStoresJournalPath(), stale);
    ::kill(service, SIGTERM);
    // The old process must be gone before the new copy starts, or it could be the one that answers
    // the ping.
    ASSERT_EQ(platform::waitForPid(service, 60000), platform::kOk);
    // Returns only once the new process answers, so the cleaning at its start is expected to be
    // done by then.
    startServiceCopy();
    EXPECT_FALSE(updatertest::exists(stale));
    // The content is read, not just the folder's presence, so a folder emptied by the cleaning
    // would fail here as well.
    EXPECT_EQ(dvtest::readFile(byHand + "/files.zip"), "the user's");
}

} // namespace
