/*
 * Runs the updater's HTTP client against small servers inside the test process and checks both
 * what the client reports and what the servers received. Each handler plays one kind of server
 * behaviour, such as a wrong range, an endless redirect or a late answer, and the recorded
 * requests show which headers and how many attempts were sent. The certificate file and the
 * receive timeout live in settings shared by the whole process, so the fixture restores them after
 * each test. The expected messages are compared byte for byte, so a change of wording in the
 * client breaks these tests.
 */
#include "updater/check/HttpClient.h"

#include "PackageServer.h"
#include "UpdaterTestSupport.h"
#include "TlsServer.h"

#include "support/HttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace updater;
using updatertest::PackageServing;

namespace {

// http_detail::settings() hands out a reference to shared state. Without the reset, a certificate
// file or a 300 ms timeout set by one test would still apply to the next one in the same process.
class HttpClientTest : public dvtest::TempEnvTest {
protected:
    void TearDown() override
    {
        http_detail::settings() = http_detail::Settings();
        dvtest::TempEnvTest::TearDown();
    }
};

// Records the progress calls of a download and can cancel it. The callback keeps a pointer to this
// object, so the object must outlive the download it is passed to.
struct Progress {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    DownloadCallbacks callbacks(int cancelAfter = -1)
    {
        DownloadCallbacks cb;
        cb.progress = [this, cancelAfter](std::uint64_t done, std::uint64_t total) {
            calls.emplace_back(done, total);
            // Returning false cancels. With cancelAfter 2 the first call gives 1 < 2 and goes on,
            // the second gives 2 < 2 and stops; a negative value never cancels.
            return cancelAfter < 0 || int(calls.size()) < cancelAfter;
        };
        return cb;
    }
};

TEST_F(HttpClientTest, DownloadResumesOrRestartsByTheServersAnswer)
{
    const std::string data = updatertest::patternBytes(300 * 1024);
    struct Case {
        const char *what;
        PackageServing serving;
        std::size_t partial; // bytes already in the target
        bool ok;
        const char *error;
        const char *rangeSent; // "" when no Range header is expected
        // The total reported by the first progress call. It counts the bytes already on disk plus
        // the length the server announces, so a resume from 4096 without Content-Length reports
        // 4096, and a fresh download without one reports 0.
        std::uint64_t firstTotal;
    };
    // The data is 300 * 1024 = 307200 bytes, so a complete file asks for bytes=307200-, one past
    // the last byte, and the 416 answer counts as success. A 200 to a range carries the whole
    // file: appending it to the 5000 bytes held would give 312200 bytes, so the target must start
    // over.
    const Case cases[] = {
        {"resume with 206", {data}, 1000, true, "", "bytes=1000-", data.size()},
        {"complete file and 416", {data}, data.size(), true, "", "bytes=307200-", 0},
        {"200 to a range restarts", {data, true}, 5000, true, "", "bytes=5000-", data.size()},
        {"206 without a range", {data, false, true}, 0, false, "服务器返回 HTTP 206", "", 0},
        {"fresh without Content-Length", {data, false, false, 0, false}, 0, true, "", "", 0},
        {"resume without Content-Length", {data, false, false, 0, false}, 4096, true, "", "bytes=4096-", 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PackageServing serving = c.serving;
        // The handler refers to the local copy of the case, which is declared before the server
        // and so outlives it. A new server for each case also starts with an empty request list.
        dvtest::HttpServer server([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(serving, r); });
        const std::string target = env().path(std::string("dl/") + c.what);
        if (c.partial > 0) {
            ASSERT_TRUE(dvtest::writeFile(target, data.substr(0, c.partial)));
        }
        Progress progress;
        std::uint64_t bytes = 0;
        std::string error;
        EXPECT_EQ(httpDownloadFile(server.url("/pkg.zip"), target, progress.callbacks(), bytes, error), c.ok);
        EXPECT_EQ(error, c.error);
        const auto requests = server.requests();
        // One request has to be enough, even for the restart and the 416: the client settles both
        // from the first answer instead of asking again.
        ASSERT_EQ(requests.size(), 1u);
        const auto range = requests[0].headers.find("range");
        EXPECT_EQ(range == requests[0].headers.end() ? std::string() : range->second, c.rangeSent);
        if (c.ok) {
            EXPECT_EQ(dvtest::readFile(target), data);
            EXPECT_EQ(bytes, data.size());
            // A download that had nothing left to fetch may make no progress call, so the list is
            // checked for content before its ends are read.
            if (!progress.calls.empty()) {
                EXPECT_EQ(progress.calls.front().second, c.firstTotal);
                EXPECT_EQ(progress.calls.back().first, data.size());
            }
        }
    }
}

// Three attempts share one target: the first is cut off by its progress callback, the second by
// its cancel callback, and the third finishes the file from where the first stopped.
TEST_F(HttpClientTest, CancelKeepsThePartialFileForTheNextAttempt)
{
    const std::string data = updatertest::patternBytes(1024 * 1024);
    PackageServing serving{data};
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(serving, r); });
    const std::string target = env().path("dl/files.zip");
    Progress first;
    std::uint64_t bytes = 0;
    std::string error;
    EXPECT_FALSE(httpDownloadFile(server.url("/files.zip"), target, first.callbacks(2), bytes, error));
    EXPECT_EQ(error, "已取消");
    const std::string partial = dvtest::readFile(target);
    // The partial file must be neither empty nor complete, or the resume below would prove
    // nothing. The prefix comparison then shows that the bytes kept are the right ones.
    ASSERT_GT(partial.size(), 0u);
    ASSERT_LT(partial.size(), data.size());
    EXPECT_EQ(partial, data.substr(0, partial.size()));
    // The byte count is set on a cancelled download as well, and it matches the size of the file
    // left on disk.
    EXPECT_EQ(bytes, partial.size());

    // The cancel callback is asked before each read.
    DownloadCallbacks stop;
    stop.cancel = [] { return true; };
    EXPECT_FALSE(httpDownloadFile(server.url("/files.zip"), target, stop, bytes, error));
    EXPECT_EQ(error, "已取消");
    EXPECT_EQ(dvtest::readFile(target).size(), partial.size());

    Progress second;
    ASSERT_TRUE(httpDownloadFile(server.url("/files.zip"), target, second.callbacks(), bytes, error)) << error;
    EXPECT_EQ(dvtest::readFile(target), data);
    // The last request is used because the cancelled second attempt may have sent one of its own.
    // Its range starts at the size the first attempt left.
    EXPECT_EQ(server.requests().back().headers.at("range"), "bytes=" + std::to_string(partial.size()) + "-");
}

TEST_F(HttpClientTest, WrongContentRangeAndOverlongTransfersDeleteTheTarget)
{
    const std::string data = updatertest::patternBytes(200 * 1024);
    PackageServing shifted{data};
    // With 1000 bytes on disk the client asks for bytes=1000-, and an answer whose start is moved
    // by -100 no longer fits. Appending it would put bytes in the wrong place, so the file is
    // deleted, unlike after a cancel, where it is kept.
    shifted.rangeStartShift = -100;
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(shifted, r); });
    const std::string target = env().path("dl/shifted.zip");
    ASSERT_TRUE(dvtest::writeFile(target, data.substr(0, 1000)));
    std::uint64_t bytes = 0;
    std::string error;
    EXPECT_FALSE(httpDownloadFile(server.url("/p"), target, DownloadCallbacks(), bytes, error));
    EXPECT_EQ(error, "服务器返回的续传范围不符");
    EXPECT_FALSE(updatertest::exists(target));

    // A server sending more than the package's stated size is cut off.
    PackageServing whole{data};
    dvtest::HttpServer big([&](const dvtest::HttpRequest &r) { return updatertest::servePackage(whole, r); });
    const std::string longTarget = env().path("dl/long.zip");
    // The last argument is the stated size: 64 KiB against the 200 KiB the server sends. The
    // excess makes the file useless for a later resume, so it is deleted too.
    EXPECT_FALSE(httpDownloadFile(big.url("/p"), longTarget, DownloadCallbacks(), bytes, error, 64 * 1024));
    EXPECT_EQ(error, "下载大小不符");
    EXPECT_FALSE(updatertest::exists(longTarget));
}

TEST_F(HttpClientTest, ErrorStatusesFailWithoutReadingTheBody)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        if (r.target == "/missing") {
            resp.status = 404;
            resp.body = "not here";
        } else if (r.target == "/huge") {
            resp.sendContentLength = false;
            // The header announces 100000000 bytes while the body holds one. The expected message
            // is the one for too much data, so the client has to refuse on the announced length
            // and not wait for the rest.
            resp.headers["Content-Length"] = "100000000";
            resp.body = "x";
        } else {
            resp.status = 500;
            // 299 ASCII bytes, then a three-byte character across the 300-byte cut.
            resp.body = std::string(299, 'e') + "错" + std::string(698, 'z');
        }
        return resp;
    });
    HttpResponse response;
    std::string error;
    EXPECT_FALSE(httpGetBytes(server.url("/missing"), {}, response, error));
    EXPECT_EQ(error, "服务器返回 HTTP 404");
    EXPECT_EQ(response.status, 404);
    // A failed GET reports the status but leaves the body empty, whereas the failed POST below
    // keeps its body and adds the start of it to the message.
    EXPECT_TRUE(response.body.empty());

    EXPECT_FALSE(httpGetBytes(server.url("/huge"), {}, response, error));
    EXPECT_EQ(error, "服务器返回的数据过大");

    EXPECT_FALSE(httpPostJson(server.url("/feedback"), {}, "{\"a\":1}", response, error));
    EXPECT_EQ(response.status, 500);
    // 299 + 3 + 698 = 1000 bytes: the body is kept whole, and only the message is shortened. Its
    // cut falls back from 300 to 299 bytes so that no broken UTF-8 character ends the text.
    EXPECT_EQ(response.body.size(), 1000u);
    EXPECT_EQ(error, "服务器返回 HTTP 500: " + std::string(299, 'e'));

    std::uint64_t bytes = 0;
    EXPECT_FALSE(httpDownloadFile(server.url("/missing"), env().path("dl/x"), DownloadCallbacks(), bytes, error));
    EXPECT_EQ(error, "服务器返回 HTTP 404");
}

TEST_F(HttpClientTest, RequestsKeepTheQueryAndSendTheirHeaders)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        resp.body = r.method == "POST" ? "{\"ok\":true}" : "manifest";
        return resp;
    });
    winHttpHandles handles;
    CrackedUrl cracked;
    std::string error;
    ASSERT_TRUE(openHttpRequest(server.url("/a/latest.json?cid=7&x=%20y"), "GET", {}, "", "", handles, cracked,
                                error))
        << error;
    // The query has to pass through unchanged: decoding %20 or dropping the part after the
    // question mark would ask the server for another address.
    EXPECT_EQ(cracked.pathAndQuery, "/a/latest.json?cid=7&x=%20y");
    EXPECT_EQ(cracked.host, "127.0.0.1");
    EXPECT_EQ(cracked.port, server.port());
    EXPECT_FALSE(cracked.secure);
    EXPECT_EQ(handles.status(), 200);

    HttpResponse response;
    ASSERT_TRUE(httpPostJson(server.url("/fb"), {"x-feedback-secret: s3"}, "{\"k\":\"值\"}", response, error));
    EXPECT_EQ(response.body, "{\"ok\":true}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/a/latest.json?cid=7&x=%20y");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "DovrelUpdater/1.0");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "{\"k\":\"值\"}");
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[1].headers.at("x-feedback-secret"), "s3");

    // The scheme is refused while the address is parsed, so this fails with the parse message
    // rather than a network one.
    EXPECT_FALSE(openHttpRequest("ftp://127.0.0.1/x", "GET", {}, "", "", handles, cracked, error));
    EXPECT_EQ(error, "解析下载地址失败");
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinLimitsAndKeepHeadersOnTheirHost)
{
    dvtest::HttpServer other([](const dvtest::HttpRequest &) {
        dvtest::HttpResponse resp;
        resp.body = "elsewhere";
        return resp;
    });
    // The second server's handler refers to this string, so the string is declared first and
    // outlives that server.
    const std::string otherUrl = other.url("/landing");
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        if (r.target.rfind("/hop/", 0) == 0) {
            const int n = std::atoi(r.target.c_str() + 5);
            resp.status = n % 2 ? 302 : 307;
            // /hop/0 leads to 1, 2 and 3 and then to /done, with 307 for even numbers and 302 for
            // odd ones. That makes five requests, and the last must still carry the secret header
            // because the host never changed.
            resp.headers["Location"] = n < 3 ? "/hop/" + std::to_string(n + 1) : "/done";
        } else if (r.target.rfind("/loop/", 0) == 0) {
            resp.status = 301;
            resp.headers["Location"] = "/loop/" + std::to_string(std::atoi(r.target.c_str() + 6) + 1);
        } else if (r.target == "/away") {
            resp.status = 302;
            resp.headers["Location"] = otherUrl;
        } else {
            resp.body = "arrived";
        }
        return resp;
    });
    HttpResponse response;
    std::string error;
    ASSERT_TRUE(httpGetBytes(server.url("/hop/0"), {"x-feedback-secret: s3"}, response, error)) << error;
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(server.requests().back().headers.at("x-feedback-secret"), "s3");

    EXPECT_FALSE(httpGetBytes(server.url("/loop/0"), {}, response, error));
    EXPECT_EQ(error, "网络请求失败(WinHTTP 12156)");
    EXPECT_EQ(server.requests().size(), 5u + 11u); // the hops above, then the first request and 10 redirects

    ASSERT_TRUE(httpGetBytes(server.url("/away"), {"x-feedback-secret: s3", "Range: bytes=0-"}, response, error));
    EXPECT_EQ(response.body, "elsewhere");
    const auto seen = other.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Both servers listen on this machine and differ by port, which is already enough for the
    // secret to be left out. Range is still sent, since the new address has to deliver the same
    // part of the file.
    EXPECT_EQ(seen[0].headers.count("x-feedback-secret"), 0u);
    EXPECT_EQ(seen[0].headers.at("range"), "bytes=0-");
}

TEST_F(HttpClientTest, TlsCertificatesAreCheckedAndHttpsNeverFallsBackToHttp)
{
    dvtest::HttpServer plain([](const dvtest::HttpRequest &) {
        dvtest::HttpResponse resp;
        resp.body = "plain";
        return resp;
    });
    const std::string plainUrl = plain.url("/m");
    const std::string cert = env().path("tls/cert.pem");
    updatertest::TlsServer tls(cert, [&](const dvtest::HttpRequest &r) {
        dvtest::HttpResponse resp;
        if (r.target == "/down") {
            resp.status = 302;
            resp.headers["Location"] = plainUrl;
        } else {
            resp.body = "secure";
        }
        return resp;
    });
    HttpResponse response;
    std::string error;
    // Not trusted: the system store does not know this certificate.
    EXPECT_FALSE(httpGetBytes(tls.url("/m"), {}, response, error));
    EXPECT_EQ(error, "服务器证书不受信任(WinHTTP 12045)：根证书缺失或被中间人替换");

    // From here the certificate is trusted, so the refusal of /down can come from the step down to
    // HTTP alone and not from the certificate.
    http_detail::settings().caFile = cert;
    ASSERT_TRUE(httpGetBytes(tls.url("/m"), {}, response, error)) << error;
    EXPECT_EQ(response.body, "secure");
    EXPECT_FALSE(httpGetBytes(tls.url("/down"), {}, response, error));
    EXPECT_EQ(error, "已拒绝服务器的跳转：从加密的 HTTPS 地址跳到不加密的 HTTP 地址（127.0.0.1）");
    // The redirect must be refused before any connection is made; an error raised after asking the
    // plain server would leave a request here.
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpClientTest, UnreachableAndSilentServersGiveTheirWinHttpTexts)
{
    int closedPort = 0;
    {
        // The server takes a free port and gives it up at the end of the block, which leaves a
        // port number with nothing listening on it.
        dvtest::HttpServer gone([](const dvtest::HttpRequest &) { return dvtest::HttpResponse(); });
        closedPort = gone.port();
    }
    HttpResponse response;
    std::string error;
    EXPECT_FALSE(httpGetBytes("http://127.0.0.1:" + std::to_string(closedPort) + "/m", {}, response, error));
    EXPECT_EQ(error, "无法连接服务器(WinHTTP 12029)：被防火墙/代理拦截，或该地址不可达");

    http_detail::settings().receiveTimeoutMs = 300;
    dvtest::HttpServer slow([](const dvtest::HttpRequest &) {
        dvtest::HttpResponse resp;
        resp.delayMs = 120000; // the server stops its wait as soon as it is shut down
        return resp;
    });
    // Only the receive timeout can end this request before its answer.
    EXPECT_FALSE(httpGetBytes(slow.url("/m"), {}, response, error));
    EXPECT_EQ(error, "连接超时(WinHTTP 12002)");
}

TEST(WinHttpErrorTextTest, KnownNumbersAndTheRest)
{
    EXPECT_EQ(winHttpErrorText(12007), "域名解析失败(WinHTTP 12007)：DNS 查不到，可能被拦截");
    EXPECT_EQ(winHttpErrorText(12030), "连接被中断(WinHTTP 12030)");
    EXPECT_EQ(winHttpErrorText(12175), "证书/TLS 校验失败(WinHTTP 12175)：检查系统时间是否正确、系统是否支持 TLS 1.2");
    // A number without a text of its own gets the general message, still with the number in it.
    EXPECT_EQ(winHttpErrorText(12999), "网络请求失败(WinHTTP 12999)");
}

} // namespace
