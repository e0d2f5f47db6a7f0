#include "dovrel/core/base/HttpGet.h"

#include "support/HttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class HttpGetTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // Loopback only, never through a proxy of the machine.
        env().setVar("NO_PROXY", "*");
        env().setVar("no_proxy", "*");
    }
};

dvtest::HttpResponse answer(int status, const std::string &body)
{
    dvtest::HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// A chain /r/N -> /r/N-1 -> ... -> /r/0, which answers 200.
dvtest::HttpResponse redirectChain(const dvtest::HttpRequest &req)
{
    const std::string prefix = "/r/";
    if (req.target.rfind(prefix, 0) != 0) {
        return answer(404, "no");
    }
    const int n = std::atoi(req.target.c_str() + prefix.size());
    if (n == 0) {
        return answer(200, "end");
    }
    dvtest::HttpResponse r = answer(302, "");
    r.headers["Location"] = prefix + std::to_string(n - 1);
    return r;
}

} // namespace

TEST_F(HttpGetTest, SuccessSendsUserAgentAndReferer)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(200, "hello body"); });
    std::string body = "stale";
    int status = -1;
    std::string error = "stale";
    ASSERT_TRUE(httpGet(server.url("/a").c_str(), body, &status, &error, "agent/1.0", "https://ref.example/"));
    EXPECT_EQ(body, "hello body");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(httpGet(server.url("/b").c_str(), body, nullptr, nullptr, nullptr, nullptr));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "agent/1.0");
    EXPECT_EQ(requests[0].headers.at("referer"), "https://ref.example/");
    EXPECT_EQ(requests[1].headers.at("user-agent"), "dovrel");
    EXPECT_EQ(requests[1].headers.count("referer"), 0u);
}

TEST_F(HttpGetTest, ErrorStatusFailsButKeepsTheBody)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(404, "<h1>missing</h1>"); });
    std::string body;
    int status = 0;
    std::string error;
    EXPECT_FALSE(httpGet(server.url("/x").c_str(), body, &status, &error));
    EXPECT_EQ(status, 404);
    EXPECT_EQ(body, "<h1>missing</h1>");
}

TEST_F(HttpGetTest, FiveRedirectsPassSixFail)
{
    dvtest::HttpServer server(redirectChain);
    std::string body;
    int status = 0;
    std::string error;
    EXPECT_TRUE(httpGet(server.url("/r/5").c_str(), body, &status, &error));
    EXPECT_EQ(body, "end");
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(httpGet(server.url("/r/6").c_str(), body, &status, &error));
    EXPECT_NE(error, "");
}

TEST_F(HttpGetTest, EmptyUrlAndRefusedSchemesFail)
{
    std::string body = "stale";
    std::string error = "stale";
    int status = -1;
    EXPECT_FALSE(httpGet(nullptr, body, &status, &error));
    EXPECT_FALSE(httpGet("", body, &status, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(status, 0);
    // Only http and https are fetched, so a redirect cannot reach local files.
    const std::string local = env().path("secret.txt");
    ASSERT_TRUE(dvtest::writeFile(local, "secret"));
    EXPECT_FALSE(httpGet(("file://" + local).c_str(), body, &status, &error));
    EXPECT_EQ(body, "");
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        dvtest::HttpResponse r = answer(302, "");
        r.headers["Location"] = "file://" + local;
        return r;
    });
    EXPECT_FALSE(httpGet(server.url("/go").c_str(), body, &status, &error));
    EXPECT_EQ(body.find("secret"), std::string::npos);
}

TEST_F(HttpGetTest, BodyOverTheBoundFailsTheTransfer)
{
    EXPECT_EQ(httpget_detail::Limits().maxBodyBytes, 64u * 1024u * 1024u);
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(200, std::string(5000, 'x')); });
    httpget_detail::Limits limits;
    limits.maxBodyBytes = 4999;
    std::string body;
    std::string error;
    EXPECT_FALSE(httpget_detail::httpGetWith(limits, server.url("/big").c_str(), body, nullptr, &error, nullptr,
                                             nullptr));
    EXPECT_LE(body.size(), 4999u);
    EXPECT_NE(error.find("larger than 4999"), std::string::npos) << error;
    limits.maxBodyBytes = 5000;
    EXPECT_TRUE(httpget_detail::httpGetWith(limits, server.url("/big").c_str(), body, nullptr, &error, nullptr,
                                            nullptr));
    EXPECT_EQ(body.size(), 5000u);
}

TEST_F(HttpGetTest, AServerThatNeverAnswersTimesOut)
{
    const httpget_detail::Limits defaults;
    EXPECT_EQ(defaults.maxRedirects, 5);
    EXPECT_EQ(defaults.connectTimeoutMs, 5000);
    EXPECT_EQ(defaults.totalTimeoutMs, 20000);

    dvtest::HttpServer server([](const dvtest::HttpRequest &) {
        dvtest::HttpResponse r = answer(200, "late");
        r.delayMs = 120000;
        return r;
    });
    httpget_detail::Limits limits;
    limits.totalTimeoutMs = 300;
    std::string body;
    int status = -1;
    std::string error;
    EXPECT_FALSE(httpget_detail::httpGetWith(limits, server.url("/slow").c_str(), body, &status, &error,
                                             nullptr, nullptr));
    EXPECT_EQ(status, 0);
    EXPECT_NE(error, "");
}

namespace {

// A throw-away self-signed certificate for 127.0.0.1, used only by this test.
const char kSelfSignedCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUfgc8PLY9WWgNowFZGB5tXDQNL78wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDEzMTcwOFoYDzIxMjYxMTIw
MTMxNzA4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAT5qdOugGV/PSumlXpxqFLNap/A4ptCrFuYPuwLS5pDcozplMMlXFc+
QvAVMm91+3gMjGJTbFQ5CQUVqYTJRtYao2QwYjAdBgNVHQ4EFgQU0XNpRa9GS5+W
itrM2nwKRzCWEH8wHwYDVR0jBBgwFoAU0XNpRa9GS5+WitrM2nwKRzCWEH8wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCImZAwWl28RYIDAFE6anPfMsfUYCs4wd8E1P+xVB4r7QIgY5as3HBcTy3ct/94
EPqyjxisVrYLd9XZqmHuNEqrpu8=
-----END CERTIFICATE-----
)";
const char kSelfSignedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgka9K1R6tdHCdn8tp
WoLkSstzGGOJvYcXvSjNcQMNxzqhRANCAAT5qdOugGV/PSumlXpxqFLNap/A4ptC
rFuYPuwLS5pDcozplMMlXFc+QvAVMm91+3gMjGJTbFQ5CQUVqYTJRtYa
-----END PRIVATE KEY-----
)";

const char kTlsServer[] = R"(
import http.server, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Length', '7')
        self.end_headers()
        self.wfile.write(b'trusted')
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = ctx.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Runs the TLS server above as a child; its first output line is the port.
// Robust against what earlier tests of the same process leave behind: the
// system's Python in isolated mode (no PYTHON* variables, no user packages),
// a clean signal mask and SIGTERM disposition for the child, reads and waits
// retried when a signal (a SIGCHLD of another child) interrupts them, and at
// most 10 s for the port.
class TlsServer {
public:
    TlsServer(const std::string &cert, const std::string &key)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGTERM, SIG_DFL);
            ::dup2(fds[1], STDOUT_FILENO); // the copy is not closed on exec
            // The full path also as argv[0]: Python finds its library from
            // there, and a bare name is looked up in PATH (where another
            // Python, e.g. a version manager's, may come first).
            ::execl("/usr/bin/python3", "/usr/bin/python3", "-I", "-c", kTlsServer, cert.c_str(), key.c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string line;
        for (;;) {
            pollfd ready{fds[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, 60000);
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                break;
            }
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n != 1 || c == '\n') {
                break;
            }
            line.push_back(c);
        }
        ::close(fds[0]);
        port_ = std::atoi(line.c_str());
    }
    ~TlsServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace

TEST_F(HttpGetTest, UntrustedSelfSignedServerIsRefused)
{
    if (::access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "python3 is needed for the TLS test server";
    }
    const std::string cert = env().path("tls/cert.pem");
    const std::string key = env().path("tls/key.pem");
    ASSERT_TRUE(dvtest::writeFile(cert, kSelfSignedCert));
    ASSERT_TRUE(dvtest::writeFile(key, kSelfSignedKey));
    TlsServer server(cert, key);
    ASSERT_GT(server.port(), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";

    std::string body;
    int status = -1;
    std::string error;
    EXPECT_FALSE(httpGet(url.c_str(), body, &status, &error));
    EXPECT_EQ(status, 0);
    EXPECT_NE(error, "");
    EXPECT_EQ(body, "");

    // The same server is accepted once its certificate is trusted: the refusal
    // above was the trust check, not a broken server.
    httpget_detail::Limits trusting;
    trusting.caFile = cert;
    EXPECT_TRUE(httpget_detail::httpGetWith(trusting, url.c_str(), body, &status, &error, nullptr, nullptr))
        << error;
    EXPECT_EQ(body, "trusted");
}
