/*
 * Tests how a signed update manifest is fetched, verified and turned into an offer, a reason for
 * holding back, or an error. The fixture plants a machine id, a test key table and an install
 * folder; Doc builds manifest text, publish() signs it and writes it to disk, and check() runs the
 * fetch against it. Other tests serve the manifest from a loopback HTTP server, or look only at
 * the address built from server, channel and id. The installed version, the machine id and the
 * manual flag all feed the decision, so each must be in place before check() is called.
 */
#include "updater/check/UpdateCheck.h"
#include "updater/UpdaterOptions.h"
#include "updater/UpdaterStartup.h"

#include "shared/update/settings/UpdateSettings.h"

#include "platform/registry/Registry.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace updater;
using update_engine::ManifestKeyTable;

namespace {

// SetUp stores this as the machine id, so the rollout bucket that the tests compute from it is the
// one the check sees.
const char *kGuid = "5e1f0c2a-7b7d-4c55-9a4b-0d3c2b1a9f88";

class UpdateCheckTest : public dvtest::TempEnvTest {
protected:
    // One key serves the whole suite. Each SetUp takes its public blob from it, so what
    // key->sign() produces verifies against the table in any test.
    static void SetUpTestSuite() { key = new dvtest::TestKey(3072); }
    static void TearDownTestSuite() { delete key; }

    // The base fixture is set up first because env() is used further down.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        blob = key->publicBlob();
        // The table is given a pointer and a length into blob, which is why blob is a member and
        // not a local. The second slot has no key at all, so verification has to cope with an
        // empty entry next to a filled one.
        keys = {{"current", blob.data(), blob.size()}, {"next", nullptr, 0}};
        ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography",
                                                "MachineGuid", kGuid, platform::RegView::View64),
                  platform::kOk);
        // Cuts the six characters of "/.keep" off the path, which leaves the install folder
        // without a trailing slash. setInstalled() relies on that when it appends "/.dvversion".
        installDir = env().path("install/.keep").substr(0, env().path("install/.keep").size() - 6);
    }

    void setInstalled(const std::string &version)
    {
        // A failed ASSERT in a helper returns from the helper only; the test is marked failed but
        // carries on with no version written.
        ASSERT_TRUE(dvtest::writeFile(installDir + "/.dvversion", version + "\n"));
    }

    // Writes latest.json and its signature into a folder; returns the manifest path.
    std::string publish(const std::string &manifest, const std::string &folder = "mirror")
    {
        // Calls with the same folder overwrite the same pair of files, so only the latest manifest
        // is on disk. The signature covers the exact bytes of the text and lies next to it under
        // the same name plus ".sig". EXPECT is used because ASSERT cannot return from a function
        // with a value.
        const std::string path = env().path(folder + "/latest.json");
        EXPECT_TRUE(dvtest::writeFile(path, manifest));
        EXPECT_TRUE(dvtest::writeFile(path + ".sig", key->sign(manifest)));
        return path;
    }

    // ok is the return value the caller expects, not a result. On a mismatch the error text is
    // printed, and errorOut receives the text whether the check succeeded or not.
    ManifestCheck check(const std::string &url, bool manual, std::string *errorOut = nullptr, bool ok = true)
    {
        ManifestCheck result;
        std::string error;
        EXPECT_EQ(fetchAndCheckManifestWith(keys, url, installDir, manual, result, error), ok) << error;
        if (errorOut)
            *errorOut = error;
        return result;
    }

    static dvtest::TestKey *key;
    std::vector<std::uint8_t> blob;
    ManifestKeyTable keys;
    std::string installDir;
};

dvtest::TestKey *UpdateCheckTest::key = nullptr;

// The defaults describe an update that is offered to any older install: 1.7.0, not paused, rollout
// 100, one full package. A test changes just the fields it is about.
struct Doc {
    std::string version = "1.7.0";
    std::string minVersion;
    bool mandatory = false;
    bool paused = false;
    int rollout = 100;
    std::string product = "dovrel";
    std::string arch = "x64";
    // id:kind:from (from "" for none)
    std::vector<std::string> packages{"full:full:"};

    // min_version is left out when empty, so the check sees a missing key and not an empty string.
    std::string text() const
    {
        Json::Value root;
        root["schema"] = 1;
        root["product"] = product;
        root["channel"] = "stable";
        root["arch"] = arch;
        root["version"] = version;
        if (!minVersion.empty())
            root["min_version"] = minVersion;
        root["mandatory"] = mandatory;
        root["paused"] = paused;
        root["rollout"] = rollout;
        root["notes"]["zh"] = "修复";
        for (const std::string &spec : packages) {
            const std::size_t a = spec.find(':');
            const std::size_t b = spec.find(':', a + 1);
            Json::Value p;
            p["id"] = spec.substr(0, a);
            p["kind"] = spec.substr(a + 1, b - a - 1);
            p["url"] = spec.substr(0, a) + ".zip";
            p["size"] = 10;
            p["sha256"] = std::string(64, 'a');
            if (b + 1 < spec.size())
                p["from"].append(spec.substr(b + 1));
            root["packages"].append(p);
        }
        return Json::writeString(Json::StreamWriterBuilder(), root);
    }
};

// The bucket of this test's machine id, computed by sha256sum.
int bucketBySha256sum(const std::string &text)
{
    // The text goes in as the shell's $1, so its characters are not parsed by the shell, and
    // printf '%s' adds no newline that would change the hash.
    const dvtest::ChildResult r = dvtest::runChild("/bin/sh", {"-c", "printf '%s' \"$1\" | sha256sum", "sh", text});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first eight hex digits are read as one 32-bit number and reduced to 0..99. A digest
    // starting with 000000ff gives 255, so bucket 55.
    return int(std::stoul(r.out.substr(0, 8), nullptr, 16) % 100);
}

TEST_F(UpdateCheckTest, RolloutBucketMatchesSha256sum)
{
    // The ids cover plain ASCII, an empty id, where just "|dovrel" is hashed, and text whose UTF-8
    // bytes are hashed.
    for (const std::string &id : {std::string(kGuid), std::string(""), std::string("机器-42")}) {
        EXPECT_EQ(rolloutBucket(id, "dovrel"), bucketBySha256sum(id + "|dovrel")) << id;
    }
    EXPECT_EQ(readMachineId(), kGuid);
    // A value of 300 characters comes back cut to its first 256.
    platform::Registry::setString(platform::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                  std::string(300, 'g'), platform::RegView::View64);
    EXPECT_EQ(readMachineId(), std::string(256, 'g'));
    // With the registry value gone, the id is the first line of /etc/machine-id, without its
    // newline.
    platform::Registry::deleteValue(platform::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                    platform::RegView::View64);
    const std::string etc = dvtest::readFile("/etc/machine-id");
    EXPECT_EQ(readMachineId(), etc.substr(0, etc.find('\n')));
}

TEST_F(UpdateCheckTest, ReasonsAndPackageChoice)
{
    // The bucket lies in 0..99, so the row that uses bucket + 1 stays within 1..100.
    const int bucket = rolloutBucket(kGuid, "dovrel");
    struct Case {
        const char *what;
        std::string installed; // "" for none
        Doc doc;
        bool manual;
        bool available;
        const char *reason;
        bool full;
        const char *chosen; // "" for none
    };
    // Applies one change to a default Doc, so a row shows only what differs from an ordinary
    // update.
    auto doc = [](auto change) {
        Doc d;
        change(d);
        return d;
    };
    // The rows fix the order of the tests: version first, then paused, then rollout, with a manual
    // check passing over the last two. An install gets the update when its bucket is below the
    // rollout: bucket 37 is held back at 37 and served at 38. Missing parts of a version count as
    // zero, so 1.7 equals 1.7.0. A mandatory update, or an install below min_version, needs the
    // full package even if a delta fits; having nothing installed counts as below any min_version
    // given.
    const Case cases[] = {
        {"newer, manual", "1.6.0.0", Doc(), true, true, "", false, "full"},
        {"nothing installed", "", Doc(), false, true, "", false, "full"},
        {"equal, even when paused", "1.7", doc([](Doc &d) { d.paused = true; }), false, false, "already latest",
         false, ""},
        {"lower", "1.8.0.0", Doc(), true, false, "already latest", false, ""},
        {"paused, automatic", "1.6", doc([](Doc &d) { d.paused = true; }), false, false, "paused", false, ""},
        {"paused, manual", "1.6", doc([](Doc &d) { d.paused = true; }), true, true, "", false, "full"},
        {"paused before rollout", "1.6", doc([](Doc &d) { d.paused = true; d.rollout = 0; }), false, false,
         "paused", false, ""},
        {"rollout at the bucket", "1.6", doc([&](Doc &d) { d.rollout = bucket; }), false, false, "rollout", false,
         ""},
        {"rollout above the bucket", "1.6", doc([&](Doc &d) { d.rollout = bucket + 1; }), false, true, "", false,
         "full"},
        {"rollout 0", "1.6", doc([](Doc &d) { d.rollout = 0; }), false, false, "rollout", false, ""},
        {"rollout negative", "1.6", doc([](Doc &d) { d.rollout = -5; }), false, false, "rollout", false, ""},
        {"rollout over 100", "1.6", doc([](Doc &d) { d.rollout = 150; }), false, true, "", false, "full"},
        {"rollout 0, manual", "1.6", doc([](Doc &d) { d.rollout = 0; }), true, true, "", false, "full"},
        {"delta for the installed version", "1.6.0.0",
         doc([](Doc &d) { d.packages = {"d15:delta:1.5.0.0", "full:full:", "d16:delta:1.6.0.0"}; }), true, true, "",
         false, "d16"},
        {"mandatory takes the full package", "1.6.0.0",
         doc([](Doc &d) { d.mandatory = true; d.packages = {"d16:delta:1.6.0.0", "full:full:"}; }), true, true, "",
         true, "full"},
        {"below min_version", "1.5.0.0",
         doc([](Doc &d) { d.minVersion = "1.6"; d.packages = {"d15:delta:1.5.0.0", "full:full:"}; }), true, true,
         "", true, "full"},
        {"at min_version", "1.6.0.0",
         doc([](Doc &d) { d.minVersion = "1.6"; d.packages = {"d16:delta:1.6.0.0", "full:full:"}; }), true, true,
         "", false, "d16"},
        {"min_version with nothing installed", "",
         doc([](Doc &d) { d.minVersion = "0.0.0.1"; d.packages = {"d:delta:*", "full:full:"}; }), true, true, "",
         true, "full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((installDir + "/.dvversion").c_str());
        // The rows share one install folder. The version file was removed just before, so a row
        // with an empty version does not inherit the previous row's.
        if (!c.installed.empty())
            setInstalled(c.installed);
        const std::string manifest = c.doc.text();
        // check() expects success in every row here: holding an update back is an ok result with a
        // reason, not an error.
        const ManifestCheck r = check(publish(manifest), c.manual);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.available, c.available);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.fullPackageRequired, c.full);
        // chosen() is null when nothing is offered, which the table writes as an empty id.
        EXPECT_EQ(r.chosen() ? r.chosen()->id : std::string(), c.chosen);
        // Every ok result keeps what was fetched.
        EXPECT_EQ(r.manifestBytes, manifest);
        // Signs the same text a second time, so this comparison needs sign() to give identical
        // bytes for identical input.
        EXPECT_EQ(r.signatureBytes, key->sign(manifest));
        EXPECT_EQ(r.manifest.version, "1.7.0");
    }
}

TEST_F(UpdateCheckTest, FailuresInTheirOrder)
{
    // Older than the manifest's 1.7.0, so the package rows get past the version test and fail on
    // their packages.
    setInstalled("1.6.0.0");
    const std::string mirror = env().root() + "/mirror";
    struct Case {
        const char *what;
        std::string url;
        Doc doc;
        std::string error;
    };
    auto doc = [](auto change) {
        Doc d;
        change(d);
        return d;
    };
    const Case cases[] = {
        {"empty address", "", Doc(), "更新清单地址为空"},
        {"no manifest", mirror + "/none.json", Doc(), "下载更新清单失败：打开文件失败：" + mirror + "/none.json"},
        {"capital scheme is a file path", "HTTP://127.0.0.1/latest.json", Doc(),
         "下载更新清单失败：打开文件失败：HTTP://127.0.0.1/latest.json"},
        {"other product", "", doc([](Doc &d) { d.product = "dovrel2"; }), "清单的产品/架构不匹配"},
        {"other arch", "", doc([](Doc &d) { d.arch = "arm64"; }), "清单的产品/架构不匹配"},
        {"bad min_version", "", doc([](Doc &d) { d.minVersion = "v2"; }), "清单最低版本号无效"},
        {"mandatory, only deltas", "",
         doc([](Doc &d) { d.mandatory = true; d.packages = {"d:delta:1.6.0.0"}; }), "full package required"},
        {"no usable package", "", doc([](Doc &d) { d.packages = {"d:delta:1.5.0.0"}; }), "清单里没有可用的安装包"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty url means "publish this row's Doc and use its path". The row that really passes
        // an empty address is told apart by its name, so renaming it would make it publish a good
        // manifest and succeed.
        const std::string url = c.url.empty() && std::string(c.what) != "empty address" ? publish(c.doc.text())
                                                                                          : c.url;
        std::string error;
        const ManifestCheck r = check(url, true, &error, false);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(r.ok);
        // Holds also for rows whose manifest was downloaded and correctly signed before being
        // refused.
        EXPECT_TRUE(r.manifestBytes.empty());
    }

    const std::string manifest = Doc().text();
    const std::string path = publish(manifest);
    std::string error;
    // The added blank leaves the JSON valid but no longer matches the signature, which shows that
    // the raw bytes are verified and not the parsed content.
    ASSERT_TRUE(dvtest::writeFile(path, manifest + " "));
    check(path, true, &error, false);
    EXPECT_EQ(error, "清单签名校验失败：签名校验失败（已尝试所有内置公钥）");
    ::unlink((path + ".sig").c_str());
    check("file://" + path, true, &error, false);
    EXPECT_EQ(error, "下载清单签名失败：打开文件失败：" + path + ".sig");
    // An empty signature has its own message and is not reported as a failed try of the keys.
    ASSERT_TRUE(dvtest::writeFile(path + ".sig", ""));
    check(path, true, &error, false);
    EXPECT_EQ(error, "清单签名校验失败：更新清单或签名为空");

    // The built-in key is the publisher's, not this test's.
    ASSERT_TRUE(dvtest::writeFile(path + ".sig", key->sign(manifest + " ")));
    ManifestCheck r;
    EXPECT_FALSE(fetchAndCheckManifest(path, installDir, true, r, error));
    EXPECT_EQ(error, "清单签名校验失败：签名校验失败（已尝试所有内置公钥）");
}

TEST_F(UpdateCheckTest, LoopbackManifestAndItsSignature)
{
    setInstalled("1.6.0.0");
    Doc d;
    // One document covers both ways of asking: rollout 0 holds back the automatic check and leaves
    // the manual one alone.
    d.rollout = 0;
    const std::string manifest = d.text();
    // The check must accept signReversed()'s output as well as sign()'s, and hand it back just as
    // it was served.
    const std::string signature = key->signReversed(manifest);
    // The signature address is the whole manifest address plus ".sig", so the suffix lands after
    // the query: "?t=1.sig".
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        if (r.target == "/quorbel/beta/7/x64/latest.json?t=1")
            resp.body = manifest;
        else if (r.target == "/quorbel/beta/7/x64/latest.json?t=1.sig")
            resp.body = signature;
        else
            resp.status = 404;
        return resp;
    });
    const std::string url = server.url("/quorbel/beta/7/x64/latest.json?t=1");
    const ManifestCheck automatic = check(url, false);
    EXPECT_FALSE(automatic.available);
    EXPECT_EQ(automatic.reason, "rollout");
    const ManifestCheck manual = check(url, true);
    EXPECT_TRUE(manual.available);
    EXPECT_EQ(manual.signatureBytes, signature);
    // Two checks with two requests each. The automatic one fetches the signature too, although it
    // ends in "rollout".
    EXPECT_EQ(server.requests().size(), 4u);

    std::string error;
    check(server.url("/gone/latest.json"), true, &error, false);
    EXPECT_EQ(error, "下载更新清单失败：服务器返回 HTTP 404");
}

TEST_F(UpdateCheckTest, DefaultManifestAddress)
{
    // The trailing slash must not be doubled in the result. An empty channel becomes "stable", and
    // an empty id drops its segment altogether.
    env().setVar("DOVREL_UPDATE_SERVER", "https://mirror.example/");
    EXPECT_EQ(defaultManifestUrl("", ""), "https://mirror.example/quorbel/stable/x64/latest.json");
    EXPECT_EQ(defaultManifestUrl("beta", "c7"), "https://mirror.example/quorbel/beta/c7/x64/latest.json");
    env().unsetVar("DOVREL_UPDATE_SERVER");
    EXPECT_EQ(defaultManifestUrl("stable", ""), updateServerBase() + "/quorbel/stable/x64/latest.json");
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(updateServerBase().rfind("https://", 0), 0u);
}

// The channel and the id are one path segment each, whatever the settings
// hold: every character outside the unreserved set is percent-encoded.
TEST_F(UpdateCheckTest, TheChannelAndTheIdAreEncodedAsOneSegmentEach)
{
    env().setVar("DOVREL_UPDATE_SERVER", "https://mirror.example");
    const struct {
        const char *why;
        const char *channel;
        const char *cid;
        const char *path;
    } rows[] = {
        // A blank, as the Qt writer leaves it unquoted in "[update]".
        {"blanks", "be ta", "7 7", "/quorbel/be%20ta/7%207/x64/latest.json"},
        // A slash, a query and a fragment mark stay inside their segment.
        {"address marks", "a/b", "c?d#e", "/quorbel/a%2Fb/c%3Fd%23e/x64/latest.json"},
        // A percent sign is not taken for an escape already made.
        {"a percent sign", "100%", "%41", "/quorbel/100%25/%2541/x64/latest.json"},
        // Dots alone never climb out of the folder.
        {"dot segments", "..", ".", "/quorbel/%2E%2E/%2E/x64/latest.json"},
        // Unreserved characters and dots inside a name stay as they are.
        {"plain", "beta-1.2_x~", "", "/quorbel/beta-1.2_x~/x64/latest.json"},
        // Text beyond ASCII goes as its UTF-8 bytes.
        {"UTF-8", "测试", "", "/quorbel/%E6%B5%8B%E8%AF%95/x64/latest.json"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Each expected path is written out in full. "测" is the three bytes E6 B5 8B and so
        // becomes %E6%B5%8B, while "%41" becomes %2541, which decodes to "%41" again and not to
        // "A".
        EXPECT_EQ(defaultManifestUrl(row.channel, row.cid), std::string("https://mirror.example") + row.path);
    }
}

// A channel and an id with blanks in the settings file reach the server as
// a request, their blanks encoded, and the manifest it serves is checked.
TEST_F(UpdateCheckTest, ABlankInTheChannelOrIdStillAsksTheServer)
{
    setInstalled("1.6.0");
    Doc doc;
    const std::string manifest = doc.text();
    const std::string signature = key->sign(manifest);
    // r.target is compared in its encoded form, so a blank sent raw or encoded twice would get a
    // 404.
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        const std::string base = "/quorbel/be%20ta/7%207/x64/latest.json";
        if (r.target == base) {
            resp.body = manifest;
        } else if (r.target == base + ".sig") {
            resp.body = signature;
        } else {
            resp.status = 404;
        }
        return resp;
    });
    env().setVar("DOVREL_UPDATE_SERVER", server.url(""));
    // The server variable and the settings file must both be in place before
    // resolveStartupOptions(), which fills the channel, the id and the manifest address from them.
    ASSERT_TRUE(dvtest::writeFile(update_engine::settingsFilePath(), "[update]\nchannel=be ta\ncid=7 7\n"));
    UpdaterOptions options;
    options.install_dir = installDir;
    resolveStartupOptions(options);
    ASSERT_EQ(options.channel, "be ta");
    ASSERT_EQ(options.cid, "7 7");
    // manifest_url was never set by the test, so the address used is the one the startup code
    // derived.
    const ManifestCheck result = check(options.manifest_url, true);
    EXPECT_TRUE(result.available);
    const auto requests = server.requests();
    // Stops the test unless there are exactly two requests, since both are indexed below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/quorbel/be%20ta/7%207/x64/latest.json");
    EXPECT_EQ(requests[1].target, "/quorbel/be%20ta/7%207/x64/latest.json.sig");
}

} // namespace
