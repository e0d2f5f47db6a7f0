/*
 * Checks how a package address is worked out from the manifest's, and how the package then gets to
 * its target from a server or a local path. A downloaded package is gathered in a ".part" file and
 * takes the target's name after its size and digest match; a local one is checked before it is
 * copied. The tables start from a correct manifest entry made by packageFor and change one
 * property at a time, so each expected message points to one check. A failed call must leave
 * nothing at the target.
 */
#include "updater/check/PackageDownload.h"

#include "PackageServer.h"
#include "UpdaterTestSupport.h"

#include "shared/update/package/Sha256.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace updater;
using update_engine::ManifestPackage;

namespace {

class PackageDownloadTest : public dvtest::TempEnvTest {};

// The digest comes out in lower-case hex, which the upper-case row further down relies on.
std::string sha256Of(const std::string &data)
{
    update_engine::Sha256Digest digest{};
    std::string error;
    update_engine::sha256Bytes(data.data(), data.size(), digest, error);
    return update_engine::digestHex(digest);
}

// Describes the data truthfully; tests that need a wrong size or digest overwrite the field
// afterwards.
ManifestPackage packageFor(const std::string &url, const std::string &data)
{
    ManifestPackage p;
    p.id = "full";
    p.url = url;
    p.size = data.size();
    p.sha256 = sha256Of(data);
    return p;
}

TEST(ResolveUrlTest, PackageAddressesAgainstTheManifestAddress)
{
    struct Case {
        const char *manifest;
        const char *package;
        const char *expected;
    };
    // A relative name replaces what follows the last slash of the manifest address, and the result
    // is not normalized: "../p/./" stays as written. A package with its own scheme or a leading
    // slash is taken as it is, so "/root.zip" remains a local path even under an https manifest. A
    // backslash becomes a slash for a local manifest, and a manifest without any slash gives the
    // bare package name.
    const Case cases[] = {
        {"https://up.example/quorbel/stable/x64/latest.json", "files.zip",
         "https://up.example/quorbel/stable/x64/files.zip"},
        {"https://up.example/a/latest.json", "https://cdn.example/p/files.zip", "https://cdn.example/p/files.zip"},
        {"https://up.example/a/latest.json", "http://cdn.example/p.zip", "http://cdn.example/p.zip"},
        {"https://up.example/a/latest.json", "../p/./files.zip", "https://up.example/a/../p/./files.zip"},
        {"https://up.example/a/latest.json", "/root.zip", "/root.zip"},
        {"/srv/updates/latest.json", "files.zip", "/srv/updates/files.zip"},
        {"/srv/updates/latest.json", "sub\\files.zip", "/srv/updates/sub/files.zip"},
        {"file:///srv/updates/latest.json", "files.zip", "file:///srv/updates/files.zip"},
        {"latest.json", "files.zip", "files.zip"},
        {"/srv/latest.json", "file:///other/p.zip", "file:///other/p.zip"},
        {"HTTPS://up.example/a/latest.json", "p.zip", "HTTPS://up.example/a/p.zip"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveUrl(c.manifest, c.package), c.expected) << c.manifest << " + " << c.package;

    EXPECT_EQ(fileUrlToPath("file:///srv/p.zip"), "/srv/p.zip");
    EXPECT_EQ(fileUrlToPath("/srv/p.zip"), "/srv/p.zip");
    EXPECT_EQ(fileUrlToPath("FILE:///srv/p.zip"), "FILE:///srv/p.zip");
}

TEST_F(PackageDownloadTest, HttpDownloadIsVerifiedBySizeAndDigest)
{
    const std::string data = updatertest::patternBytes(150 * 1024);
    updatertest::PackageServing serving{data};
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(serving, r); });
    const std::string manifestUrl = server.url("/quorbel/stable/x64/latest.json");
    const std::string target = env().path("work/staging/1.7.0/files.zip");

    struct Case {
        const char *what;
        std::uint64_t size;
        std::string sha256;
        std::string partial; // left in the target before the call
        bool ok;
        const char *error;
    };
    const std::string good = sha256Of(data);
    // Same digest, other letter case: the comparison is exact, so a manifest with upper-case hex
    // does not pass.
    std::string upper = good;
    for (char &ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // A size of 0 means the manifest states none, and the digest decides alone. The data is 153600
    // bytes and the stale file 153604: with a size stated the size check rejects it first, without
    // one it gets as far as the digest and fails there. An empty digest is a mismatch and does not
    // switch the check off.
    const Case cases[] = {
        {"verified", data.size(), good, "", true, ""},
        {"resumed", data.size(), good, data.substr(0, 70000), true, ""},
        {"no size stated", 0, good, "", true, ""},
        {"size differs", data.size() - 1, good, "", false, "下载大小不符"},
        {"digest in upper case", data.size(), upper, "", false, "下载校验值不符"},
        {"empty digest", data.size(), "", "", false, "下载校验值不符"},
        {"stale longer file", data.size(), good, data + "tail", false, "下载大小不符"},
        {"stale longer file, no size", 0, good, data + "tail", false, "下载校验值不符"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(target.c_str());
        if (!c.partial.empty()) {
            ASSERT_TRUE(dvtest::writeFile(target, c.partial));
        }
        ManifestPackage package = packageFor("files.zip", data);
        package.size = c.size;
        package.sha256 = c.sha256;
        std::string error;
        EXPECT_EQ(downloadPackage(manifestUrl, package, target, DownloadProgress(), DownloadCancel(), error), c.ok);
        EXPECT_EQ(error, c.error);
        // The target exists exactly when the call succeeded, so an installer that finds the file
        // can take it as verified.
        EXPECT_EQ(updatertest::exists(target), c.ok);
        if (c.ok) {
            EXPECT_EQ(dvtest::readFile(target), data);
        }
    }
    EXPECT_EQ(server.requests().back().target, "/quorbel/stable/x64/files.zip");

    // After a stale file was deleted, the next attempt starts afresh.
    ASSERT_TRUE(dvtest::writeFile(target, data + "tail"));
    std::string error;
    const ManifestPackage package = packageFor("files.zip", data);
    // The first call fails on the four extra bytes and clears them away; without that, the second
    // would meet the same file and fail again.
    EXPECT_FALSE(downloadPackage(manifestUrl, package, target, DownloadProgress(), DownloadCancel(), error));
    ASSERT_TRUE(downloadPackage(manifestUrl, package, target, DownloadProgress(), DownloadCancel(), error)) << error;
    EXPECT_EQ(dvtest::readFile(target), data);
}

TEST_F(PackageDownloadTest, LocalPackagesAreCheckedBeforeAnythingIsWritten)
{
    const std::string data = updatertest::patternBytes(40 * 1024, 3);
    ASSERT_TRUE(dvtest::writeFile(env().path("mirror/files.zip"), data));
    const std::string target = env().path("work/staging/1.7.0/files.zip");
    struct Case {
        const char *what;
        std::string manifestUrl;
        std::string packageUrl;
        std::uint64_t size;
        bool goodDigest;
        bool ok;
        std::string error;
    };
    const std::string mirror = env().root() + "/mirror";
    const Case cases[] = {
        {"relative to a local manifest", mirror + "/latest.json", "files.zip", data.size(), true, true, ""},
        {"relative to a file:// manifest", "file://" + mirror + "/latest.json", "files.zip", data.size(), true, true,
         ""},
        {"absolute path", "https://up.example/latest.json", mirror + "/files.zip", 0, true, true, ""},
        {"size differs", mirror + "/latest.json", "files.zip", 5, true, false, "安装包大小不符"},
        {"digest differs", mirror + "/latest.json", "files.zip", data.size(), false, false, "安装包校验值不符"},
        {"missing", mirror + "/latest.json", "nothing.zip", 0, true, false,
         "打开文件失败：" + mirror + "/nothing.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(target.c_str());
        ManifestPackage package = packageFor(c.packageUrl, data);
        package.size = c.size;
        if (!c.goodDigest)
            package.sha256 = sha256Of("other");
        int progressCalls = 0;
        std::string error;
        // The cancel callback always says stop, yet the good rows succeed, and progress is never
        // called: a local copy asks neither. The progress callback returns true, so it would be
        // counted without ending the copy.
        EXPECT_EQ(downloadPackage(c.manifestUrl, package, target,
                                  [&](std::uint64_t, std::uint64_t) { return ++progressCalls > 0; },
                                  [] { return true; }, error),
                  c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(updatertest::exists(target), c.ok);
        EXPECT_EQ(progressCalls, 0);
    }
}

} // namespace

// A download cut off leaves nothing under the package's name: it waits as
// "<package>.part", the next attempt resumes it, and only the whole, verified
// package takes the name.
TEST_F(PackageDownloadTest, CutOffDownloadNeverHasThePackageNameAndResumes)
{
    const std::string data = updatertest::patternBytes(600 * 1024, 5);
    updatertest::PackageServing serving{data};
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(serving, r); });
    const std::string manifestUrl = server.url("/quorbel/stable/x64/latest.json");
    const std::string target = env().path("work/staging/1.7.0/files.zip");
    const ManifestPackage package = packageFor("files.zip", data);
    bool namedMidway = false;
    int pieces = 0;
    // The cancel callback runs during the transfer, which makes it the place to look for the
    // package's name midway. The flag stays set once raised. The first three calls let the
    // download go on and the fourth, with 4 > 3, stops it.
    const DownloadCancel cutOff = [&] {
        namedMidway = namedMidway || updatertest::exists(target);
        return ++pieces > 3;
    };
    std::string error;
    EXPECT_FALSE(downloadPackage(manifestUrl, package, target, DownloadProgress(), cutOff, error));
    EXPECT_FALSE(namedMidway);
    EXPECT_FALSE(updatertest::exists(target));
    struct stat st {};
    // The part file must hold some bytes but not all 614400 of them; an empty or a complete one
    // would leave the second attempt nothing to show about resuming.
    ASSERT_EQ(::stat((target + ".part").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_LT(std::size_t(st.st_size), data.size());

    // Never cancels, but keeps watching through the resumed transfer, so the name may not appear
    // before verification on that attempt either.
    const DownloadCancel watch = [&] {
        namedMidway = namedMidway || updatertest::exists(target);
        return false;
    };
    ASSERT_TRUE(downloadPackage(manifestUrl, package, target, DownloadProgress(), watch, error)) << error;
    EXPECT_FALSE(namedMidway);
    EXPECT_EQ(dvtest::readFile(target), data);
    // The part file is gone once the package has its name, so no later attempt can mistake it for
    // an unfinished download.
    EXPECT_FALSE(updatertest::exists(target + ".part"));
    EXPECT_NE(server.requests().back().headers.find("range"), server.requests().back().headers.end())
        << "the second attempt resumes";
}
