// The desktop program's pipe client against a fake service that sends
// scripted raw frames, and against the real dovrel_svc on temporary stores.
#include "dovrel/core/service/ServiceClient.h"
#include "support/SvcClientRunningService.h"

#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeServer.h"
#include "platform/registry/Registry.h"
#include "shared/pipe/PipeFrame.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Goes through the program's own buildServiceFrame, so these frames have a correct header and any
// failure in a case that uses them comes from the payload.
std::string svcClientFrame(const std::string &payload)
{
    std::string frame;
    buildServiceFrame(payload, frame);
    return frame;
}

// Builds the 8-byte frame header by hand, so a case can give a magic or a length that does not fit
// the payload. The first 4 characters of `magic` are copied, so it must have at least that many;
// the length follows with its lowest byte first. A length of 40 gives the bytes 28 00 00 00.
std::string svcClientHeader(const char *magic, std::uint32_t length)
{
    std::string header(magic, 4);
    for (int shift = 0; shift < 32; shift += 8) {
        header.push_back(char((length >> shift) & 0xffu));
    }
    return header;
}

// One connection of a fake service: what it does after reading the request.
enum class SvcClientScript { Reply, CloseAtOnce, Silent };

// The client runs on the test's thread and the fake service on a second one, for one connection
// per exchange() call. What the service thread writes, such as `request`, may be read only after
// the join, which exchange() does before it returns.
class ServiceClientFakeTest : public dvtest::TempEnvTest {
protected:
    // Serves one connection: reads the request, then sends `raw` as one
    // message (or closes, or keeps quiet until the client has gone).
    ServiceReply exchange(const std::string &raw, std::string &request,
                          SvcClientScript script = SvcClientScript::Reply, std::uint32_t timeoutMs = 2000,
                          const std::string &op = "ping")
    {
        // Listening starts before the thread and before the request, so the client finds the pipe
        // even if the service thread has not reached accept yet.
        platform::PipeServer server;
        EXPECT_EQ(server.listen(kServicePipeName), platform::kOk);
        std::thread service([&] {
            platform::PipeConnection connection;
            // The wait is bounded, so a client that never connects makes the thread end after 5 s
            // instead of blocking the join below for good.
            if (server.accept(connection, 5000) != platform::kOk) {
                return;
            }
            // The request is also read before CloseAtOnce closes, so that script shows a service
            // that took the request and went without an answer. With Silent, `request` keeps the
            // value the caller gave it.
            if (script != SvcClientScript::Silent) {
                readServiceFrame(&connection, request, 5000);
            }
            if (script == SvcClientScript::Reply) {
                std::size_t written = 0;
                // The bytes go out as they are, as one message and without writeServiceFrame,
                // which is what lets a wrong magic, a wrong length or trailing bytes reach the
                // client.
                connection.writeMessage(raw.data(), raw.size(), written);
            }
            if (script == SvcClientScript::Silent) {
                // Holds the connection open, unread, past the client's time-out.
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs + 500));
                return;
            }
            connection.close();
        });
        const ServiceReply reply = serviceRequest(op, Json::Value(Json::objectValue), timeoutMs);
        service.join();
        return reply;
    }
};

TEST_F(ServiceClientFakeTest, EveryClientFailureHasItsTextAndNumber)
{
    // The payload {"ok":true} is 11 bytes long, so with this padding it comes to exactly
    // kMaxFramePayload, the largest that is accepted. The padding is spaces, which JSON allows
    // after a value, so only the length is on trial. The row with kMaxFramePayload + 1 is its
    // counterpart just over the limit.
    const std::string big(kMaxFramePayload - 11, ' ');
    const struct {
        const char *name;
        std::string raw;
        SvcClientScript script;
        bool ok;
        std::uint32_t err;
        const char *msg;
    } cases[] = {
        {"bad magic", svcClientHeader("DVDX", 2) + "{}", SvcClientScript::Reply, false, 13, "bad magic"},
        {"length one past the limit", svcClientHeader("DVDS", kMaxFramePayload + 1) + std::string(kMaxFramePayload + 1, ' '),
         SvcClientScript::Reply, false, 13, "bad frame length"},
        {"length beyond the bytes sent", svcClientHeader("DVDS", 40) + "{\"ok\":true}", SvcClientScript::Reply, false,
         13, "bad frame length"},
        {"short message", "DVD", SvcClientScript::Reply, false, 13, "ReadFile failed"},
        {"peer closed", "", SvcClientScript::CloseAtOnce, false, 109, "PeekNamedPipe failed (peer closed)"},
        {"no JSON brace", svcClientFrame("true"), SvcClientScript::Reply, false, 13, "bad response json"},
        {"broken JSON", svcClientFrame("{\"ok\":"), SvcClientScript::Reply, false, 13, "bad response json"},
        {"array", svcClientFrame("[1,2]"), SvcClientScript::Reply, false, 13, "bad response json"},
        {"payload at the limit", svcClientFrame("{\"ok\":true}" + big), SvcClientScript::Reply, true, 0, ""},
        {"bytes after the payload", svcClientFrame("{\"ok\":true,\"msg\":\"m\"}") + "trailing junk",
         SvcClientScript::Reply, true, 0, "m"},
        {"members missing", svcClientFrame("{\"id\":1}"), SvcClientScript::Reply, false, 0, ""},
        {"service refusal", svcClientFrame(R"({"err":5,"id":1,"msg":"key not in whitelist","ok":false})"),
         SvcClientScript::Reply, false, 5, "key not in whitelist"},
    };
    // The rows separate the layers of a reply. A wrong header or a message too short for one
    // ("DVD" is 3 bytes of 8) fails before any JSON is read; a good frame whose payload is not a
    // JSON object gives "bad response json"; an object without the expected members is no parse
    // error but reads as not ok, err 0 and an empty text.
    for (const auto &c : cases) {
        std::string request;
        const ServiceReply reply = exchange(c.raw, request, c.script);
        EXPECT_EQ(reply.ok, c.ok) << c.name;
        EXPECT_EQ(reply.err, c.err) << c.name;
        EXPECT_EQ(reply.msg, c.msg) << c.name;
        // None of the replies above has a "data" member, so it must stay null in the successful
        // ones as well as in the failures.
        EXPECT_TRUE(reply.data.isNull()) << c.name;
    }
}

TEST_F(ServiceClientFakeTest, DataComesThroughAndTheRequestIsOneCompactLine)
{
    std::string request;
    const ServiceReply reply =
        exchange(svcClientFrame(R"({"data":{"removed":["1.0"]},"err":0,"id":1,"msg":"","ok":true})"), request,
                 SvcClientScript::Reply, 2000, "clean.scan");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.data["removed"][0].asString(), "1.0");
    // JsonCpp keeps an object's members sorted by name, so the order args, id, op is fixed and the
    // whole request can be compared as text. Empty arguments are still sent, as {}.
    EXPECT_EQ(request, R"({"args":{},"id":1,"op":"clean.scan"})");
}

TEST_F(ServiceClientFakeTest, AServiceThatNeverAnswersFailsWithinTheTimeOut)
{
    std::string request;
    const auto start = std::chrono::steady_clock::now();
    // With a time-out of 300 ms the service sleeps for 800 ms after it accepts, and exchange()
    // returns only once that thread has ended.
    const ServiceReply reply = exchange(std::string(), request, SvcClientScript::Silent, 300);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.err, 1460u);
    EXPECT_EQ(reply.msg, "read timeout");
    // The service closes the connection 500 ms past the time-out, which would end
    // the read with another error: "read timeout" says the client gave up first.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

TEST_F(ServiceClientFakeTest, WrappersSendTheirMembersAsUtf8)
{
    const std::string ok = svcClientFrame(R"({"ok":true})");
    const struct {
        // The calls are kept as functions because each may run only when its server, made in the
        // loop below, is listening.
        std::function<ServiceReply()> call;
        const char *request;
    } cases[] = {
        {[] { return serviceRegistrySet("HKLM", "SOFTWARE\\A", "V", "dword", Json::UInt(1)); },
         R"({"args":{"data":1,"hive":"HKLM","key":"SOFTWARE\\A","type":"dword","value":"V"},"id":1,"op":"registry.set"})"},
        {[] { return serviceRegistrySet("HKLM", "K", "S", "string", "AMD Software : Adrenalin Edition"); },
         R"({"args":{"data":"AMD Software : Adrenalin Edition","hive":"HKLM","key":"K","type":"string","value":"S"},"id":1,"op":"registry.set"})"},
        {[] { return serviceRegistryDelete("HKLM", "K", "V"); },
         R"({"args":{"hive":"HKLM","key":"K","value":"V"},"id":1,"op":"registry.delete"})"},
        {[] {
             return serviceFirewallAddRule(QStringLiteral("远程规则"), QString(), QStringLiteral("3390"), "udp", "in",
                                           "allow");
         },
         R"({"args":{"action":"allow","app":"","direction":"in","name":"远程规则","port":"3390","protocol":"udp"},"id":1,"op":"firewall.addRule"})"},
        {[] { return serviceFirewallRemoveRule(QStringLiteral("RDPPORTLatest-TCP-In")); },
         R"({"args":{"name":"RDPPORTLatest-TCP-In"},"id":1,"op":"firewall.removeRule"})"},
    };
    for (const auto &c : cases) {
        platform::PipeServer server;
        ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
        std::string request;
        std::thread service([&] {
            platform::PipeConnection connection;
            // An answer is sent only after a complete request was read, so a successful call also
            // shows that the request's frame was well formed.
            if (server.accept(connection, 5000) == platform::kOk && readServiceFrame(&connection, request, 5000)) {
                writeServiceFrame(&connection, R"({"ok":true})");
            }
        });
        EXPECT_TRUE(c.call().ok) << c.request;
        // `request` is filled by the service thread, so the join has to come before the
        // comparison.
        service.join();
        EXPECT_EQ(request, c.request);
    }
}

TEST_F(ServiceClientFakeTest, NoServiceAndABusyPipe)
{
    auto start = std::chrono::steady_clock::now();
    // The time-out is 5 minutes and the bound below is 1 minute, so a client that waited for a
    // service to appear would fail here.
    ServiceReply reply = serviceRequest("ping", Json::Value(Json::objectValue), 300000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
        << "no waiting for a service that is not there";
    EXPECT_EQ(reply.err, 2u);
    EXPECT_EQ(reply.msg, "service not running");
    EXPECT_FALSE(probeService());

    // A listener that never accepts and has no room left in its queue.
    std::string path;
    // The socket is made by hand at the path the client will look up, because a PipeServer would
    // not give control over the length of its queue.
    ASSERT_EQ(platform::pipeSocketPath(kServicePipeName, path), platform::kOk);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // Even with a backlog of 0, Linux lets a connection wait in the queue, so the loop below has
    // to fill it before the client finds the pipe busy.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that connecting to a full queue fails at once instead of hanging the
        // test; the first failure shows that the queue is full and ends the loop.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            ::close(fd);
            break;
        }
        fillers.push_back(fd);
    }
    start = std::chrono::steady_clock::now();
    // Unlike the missing service above, a full queue is worth waiting for: the client uses up its
    // 300 ms before it reports err 231.
    reply = serviceRequest("ping", Json::Value(Json::objectValue), 300);
    // The client waits in whole-millisecond steps: it may stop within one of the limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
    EXPECT_EQ(reply.err, 231u);
    EXPECT_EQ(reply.msg, "connect failed");
    for (int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// A busy answer is the only one the test repeats, and the counts fix the client's limit: two busy
// answers lead to a third request that is served, while endless ones stop after 4 requests, the
// first included, and the last busy answer becomes the reply.
TEST_F(ServiceClientFakeTest, ABusyServiceIsAskedAgainAFewTimes)
{
    const std::string busy = svcClientFrame(R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    const std::string ok = svcClientFrame(R"({"data":{"x":1},"err":0,"id":1,"msg":"","ok":true})");
    struct Case {
        const char *what;
        int busyAnswers; // busy replies before the real one
        bool ok;
        int requests;
    };
    for (const Case c : {Case {"busy twice, then served", 2, true, 3}, Case {"busy for good", 99, false, 4}}) {
        SCOPED_TRACE(c.what);
        platform::PipeServer server;
        ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
        int requests = 0;
        std::thread service([&] {
            for (;;) {
                platform::PipeConnection connection;
                // The service cannot know how many tries will come, so it stops when none has
                // arrived for 1.5 s. The client's pause between two tries has to stay below that,
                // or a later try would find nobody accepting.
                if (server.accept(connection, 1500) != platform::kOk) {
                    return;
                }
                std::string request;
                readServiceFrame(&connection, request, 2000);
                // The count goes up before the comparison: with busyAnswers 2, requests 1 and 2
                // get the busy frame and request 3 the good one.
                const std::string &raw = ++requests <= c.busyAnswers ? busy : ok;
                std::size_t written = 0;
                connection.writeMessage(raw.data(), raw.size(), written);
            }
        });
        const ServiceReply reply = serviceRequest("ping", Json::Value(Json::objectValue), 2000);
        service.join();
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.err, c.ok ? 0u : 231u);
        // `requests` is a plain int shared with the service thread; it can be read here because
        // that thread has been joined.
        EXPECT_EQ(requests, c.requests);
        if (!c.ok) {
            EXPECT_EQ(reply.msg, "service busy");
        }
    }
}

TEST_F(ServiceClientFakeTest, RetriesStayWithinTheCallersTimeOut)
{
    // A service whose busy answer comes late, as root's queue makes it: a
    // second try has too little of the time-out left to be answered, and no
    // third starts.
    const std::string busy = svcClientFrame(R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    platform::PipeServer server;
    ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
    std::atomic<int> requests {0};
    std::thread service([&] {
        std::vector<std::thread> answers;
        for (;;) {
            platform::PipeConnection connection;
            if (server.accept(connection, 4000) != platform::kOk) {
                break;
            }
            ++requests;
            // Each connection moves into a thread of its own, so a slow answer does not hold up
            // the accept loop and every further try is counted when it comes. The lambda is
            // mutable because reading and writing change the connection it holds.
            answers.emplace_back([&busy, held = std::move(connection)]() mutable {
                std::string request;
                readServiceFrame(&held, request, 2000);
                // Against the 2000 ms time-out, the first busy answer arrives after about 1200 ms
                // and leaves some 800 ms. A second try would be answered only at about 2400 ms, so
                // at most two requests can be seen.
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                std::size_t written = 0;
                held.writeMessage(busy.data(), busy.size(), written);
            });
        }
        // The answer threads use `busy` by reference, and destroying a std::thread that was not
        // joined ends the process, so all are joined before this thread returns.
        for (std::thread &t : answers) {
            t.join();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const ServiceReply reply = serviceRequest("service.status", Json::Value(Json::objectValue), 2000);
    // Taken before the join: the service thread still waits up to 4 s for another connection,
    // which would push the measured time past the bound below.
    const auto took = std::chrono::steady_clock::now() - start;
    service.join();
    EXPECT_FALSE(reply.ok);
    // The caller is told of the busy answer it did get, even if a second try ran out of time after
    // it.
    EXPECT_EQ(reply.err, 231u);
    EXPECT_EQ(reply.msg, "service busy");
    EXPECT_GE(requests.load(), 1);
    EXPECT_LE(requests.load(), 2);
    // Each try once had a time-out of its own: four of them took over 5 s.
    EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST_F(ServiceClientFakeTest, AnAnswerTheServiceLeftBeforeItClosedIsTheReply)
{
    // The service answers at once and ends the connection without waiting
    // for the request: the client's write may fail or its read see a reset,
    // and it still reads that answer, every time.
    const std::string refusal =
        svcClientFrame(R"({"err":5,"id":null,"msg":"access denied: program not allowed to use the service","ok":false})");
    platform::PipeServer server;
    ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
    // Which side is quicker differs from run to run, so the exchange is repeated to meet different
    // orders. The service accepts exactly kRepeats connections, so the client must use one for
    // each request: a refusal with err 5 must not be tried again.
    constexpr int kRepeats = 50;
    std::thread service([&] {
        for (int i = 0; i < kRepeats; ++i) {
            platform::PipeConnection connection;
            if (server.accept(connection, 5000) != platform::kOk) {
                return;
            }
            std::size_t written = 0;
            connection.writeMessage(refusal.data(), refusal.size(), written);
            connection.close();
        }
    });
    int refused = 0;
    for (int i = 0; i < kRepeats; ++i) {
        const ServiceReply reply = serviceRequest("registry.set", Json::Value(Json::objectValue), 2000);
        EXPECT_EQ(reply.err, 5u) << i << ": " << reply.msg;
        // The exact text is counted as well as the number, so the reply must be the service's own
        // message and not an error the client made from the broken connection.
        refused += reply.msg == "access denied: program not allowed to use the service" ? 1 : 0;
    }
    service.join();
    EXPECT_EQ(refused, kRepeats);
}

TEST(ServiceReplyTextTest, ReplyTexts)
{
    const struct {
        bool ok;
        std::uint32_t err;
        const char *msg;
        const char *text;
    } cases[] = {
        {true, 0, "ignored", "成功"},
        {false, 5, "key not in whitelist", "err=5（拒绝访问。） key not in whitelist"},
        {false, 2, "", "err=2（系统找不到指定的文件。）"},
        {false, 4242, "", "err=4242"},
        {false, 4242, "消息", "err=4242 消息"},
    };
    // Success hides the message altogether. A failure starts with the number, then the system's
    // text in full-width brackets if the number has one (4242 has none), then the message after a
    // space if it is not empty.
    for (const auto &c : cases) {
        ServiceReply reply;
        reply.ok = c.ok;
        reply.err = c.err;
        reply.msg = c.msg;
        EXPECT_EQ(reply.toText(), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(win32ErrorText(0).isEmpty());
    EXPECT_EQ(wideToUtf8(QStringLiteral("规则")), "规则");
    EXPECT_EQ(wideToUtf8(QString()), "");
}

class ServiceClientRealTest : public SvcClientRunningService {};

TEST_F(ServiceClientRealTest, RegistrySetLandsInTheTemporaryHiveAndTheProbeFollowsTheService)
{
    // Asked before startService() too, so the true below comes from the running service and not
    // from something left in the environment.
    EXPECT_FALSE(probeService());
    startService();
    EXPECT_TRUE(probeService());
    const char *key = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
    const ServiceReply reply = serviceRegistrySet("HKLM", key, "LimitBlankPasswordUse", "dword", Json::UInt(0));
    ASSERT_TRUE(reply.ok) << reply.msg;
    // Starts at 7, a value the service is not asked to write, so the 0 found below must have come
    // from the registry.
    std::uint32_t value = 7;
    // Read through platform::Registry and not through the pipe, so the check does not rest on the
    // service's own word that it wrote the value.
    ASSERT_EQ(platform::Registry::getDword(platform::Hive::LocalMachine, key, "LimitBlankPasswordUse", value),
              platform::kOk);
    EXPECT_EQ(value, 0u);
    // The real service refuses a key outside its list, and its number and message must pass
    // through the client unchanged into the text the user sees.
    const ServiceReply refused = serviceRegistrySet("HKLM", "SOFTWARE\\Elsewhere", "X", "dword", Json::UInt(1));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.err, 5u);
    EXPECT_EQ(refused.toText(), QStringLiteral("err=5（拒绝访问。） key not in whitelist"));
    stopService();
    EXPECT_FALSE(probeService());
}

} // namespace
