#include "ServiceTestFixture.h"
#include "service/ipc/Dispatch.h"
#include "shared/pipe/PipeEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

class DispatchTest : public ServiceTest {
protected:
    Json::Value seenArgs;
    OpTable table {
        {"echo",
         [this](const Json::Value &args, Json::Value &data, std::uint32_t &, std::string &msg) {
             seenArgs = args;
             data["n"] = 1;
             msg = "done";
             return true;
         }},
        {"fail",
         [](const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg) {
             data["ignored"] = true;
             err = 5;
             msg = "refused";
             return false;
         }},
        {"nulldata",
         [](const Json::Value &, Json::Value &data, std::uint32_t &, std::string &) {
             data = Json::Value();
             return true;
         }},
        {"throw.range",
         [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) -> bool {
             throw std::out_of_range("index 9");
         }},
        {"throw.int", [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) -> bool { throw 7; }},
        {"noisy",
         [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) {
             for (int i = 0; i < 5; ++i) {
                 WriteOpLog(kSvcLogWarn, "noisy line %d", i);
             }
             return true;
         }},
    };
};

TEST_F(DispatchTest, EnvelopeReplies)
{
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {"ping", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"({"id":1,"op":)", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"([{"id":1,"op":"echo"}])", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"({"id":1})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":1,"op":""})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":1,"op":7})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":"abc","op":"PING"})", R"({"err":50,"id":"abc","msg":"unknown op: PING","ok":false})"},
        {R"({"id":1,"op":"echo","args":null})", R"({"err":87,"id":1,"msg":"args must be an object","ok":false})"},
        {R"({"id":1,"op":"echo","args":[1]})", R"({"err":87,"id":1,"msg":"args must be an object","ok":false})"},
        {R"({"op":"echo"})", R"({"data":{"n":1},"err":0,"id":null,"msg":"done","ok":true})"},
        {"/* c */ {\"id\":{\"k\":[1]},\"op\":\"echo\",\"x\":0}\n",
         R"({"data":{"n":1},"err":0,"id":{"k":[1]},"msg":"done","ok":true})"},
        {R"({"id":2,"op":"fail"})", R"({"err":5,"id":2,"msg":"refused","ok":false})"},
        {R"({"id":3,"op":"nulldata"})", R"({"err":0,"id":3,"msg":"","ok":true})"},
        {R"({"id":4,"op":"throw.range"})", R"({"err":13,"id":4,"msg":"handler exception: index 9","ok":false})"},
        {R"({"id":5,"op":"throw.int"})", R"({"err":13,"id":5,"msg":"handler exception","ok":false})"},
        {std::string(5000, '[') + std::string(5000, ']'),
         R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DispatchRequest(c.request, 42, table), c.reply) << c.request.substr(0, 60);
    }
}

TEST_F(DispatchTest, MissingArgsReachTheOperationAsEmptyObject)
{
    seenArgs = Json::Value(7);
    DispatchRequest(R"({"id":1,"op":"echo"})", 42, table);
    EXPECT_TRUE(seenArgs.isObject());
    EXPECT_EQ(seenArgs.size(), 0u);
    DispatchRequest(R"({"id":1,"op":"echo","args":{"a":"b"}})", 42, table);
    EXPECT_EQ(seenArgs["a"].asString(), "b");
}

// The lines of the log files as "LEVEL|message", the audit file's first.
std::vector<std::string> logLines(const std::string &log)
{
    std::vector<std::string> found;
    std::size_t pos = 0;
    while ((pos = log.find("] [t", pos)) != std::string::npos) {
        const std::size_t start = log.find("] ", pos + 3) + 2;
        const std::size_t end = log.find("\r\n", start);
        found.push_back(log.substr(log.rfind('[', pos) + 1, 5) + "|" + log.substr(start, end - start));
        pos = end;
    }
    return found;
}

TEST_F(DispatchTest, LogLines)
{
    RequestOrigin origin;
    origin.pid = 42;
    origin.uid = 1000;
    for (const char *request : {"nope", R"({"id":1,"op":"PING"})", R"({"id":1})", R"({"id":1,"op":"echo","args":5})",
                                R"({"id":1,"op":"echo"})", R"({"id":1,"op":"fail"})", R"({"id":1,"op":"throw.range"})",
                                R"({"id":1,"op":"throw.int"})"}) {
        DispatchRequest(request, origin, table);
    }
    EXPECT_EQ(logLines(logText()), (std::vector<std::string> {
                                       "INFO |uid=1000 pid=42 op=echo ok",
                                       "INFO |uid=1000 pid=42 op=fail 失败：err=5 refused",
                                       "INFO |uid=1000 pid=42 op=throw.range 失败：err=13 handler exception: index 9",
                                       "INFO |uid=1000 pid=42 op=throw.int 失败：err=13 handler exception",
                                       "WARN |收到非法 JSON（来自 pid=42）",
                                       "WARN |未知操作：PING",
                                       "INFO |op=echo ok (pid=42)",
                                       "WARN |op=fail 失败：err=5 refused (pid=42)",
                                       "ERROR|op=throw.range 处理异常：index 9 (pid=42)",
                                       "ERROR|op=throw.int 处理未知异常 (pid=42)",
                                   }));
    // The record of what changed the system is a file of its own.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        names.push_back(entry.path().filename().string().substr(0, 6));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"audit-", "svc-20"}));
}

// Every line of the audit says who asked for which change of what: the
// target escaped as the log escapes text, a NUL as \0 with the rest kept. A
// change refused for want of rights is in the audit too; a read is not.
TEST_F(DispatchTest, TheAuditNamesTheTargetOfEveryChangeAndTheRefusedOnes)
{
    RequestOrigin origin;
    origin.pid = 42;
    origin.uid = 1004;
    const OpGate refuseChanges = [](const std::string &op, std::uint32_t &err, std::string &msg) {
        if (op == "echo" || op == "fail") {
            err = 5;
            msg = "access denied: administrator rights required";
            return false;
        }
        return true;
    };
    DispatchRequest(R"({"id":1,"op":"echo","args":{"port":"22","name":"a\u0000b\"c","extra":[1,"x"]}})", origin,
                    table);
    DispatchRequest(R"({"id":2,"op":"fail","args":{"name":"gone"}})", origin, table);
    DispatchRequest(R"({"id":3,"op":"echo","args":{"name":"R","port":"22"}})", origin, table, refuseChanges);
    DispatchRequest(R"({"id":4,"op":"ping"})", origin, GetOpTable(), refuseChanges);
    DispatchRequest("{\"id\":5,\"op\":\"no\\u0000pe\\u202e\"}", origin, table);
    std::vector<std::string> audit;
    for (const std::string &line : logLines(logText())) {
        if (line.rfind("INFO |uid=", 0) == 0) {
            audit.push_back(line);
        }
    }
    EXPECT_EQ(audit, (std::vector<std::string> {
                         R"(INFO |uid=1004 pid=42 op=echo name="a\0b\"c" port="22" extra=[1,"x"] ok)",
                         R"(INFO |uid=1004 pid=42 op=fail name="gone" 失败：err=5 refused)",
                         R"(INFO |uid=1004 pid=42 op=echo name="R" port="22" 拒绝：err=5 access denied: administrator )"
                         R"(rights required)",
                     }));
    EXPECT_NE(logText().find("未知操作：no\\0pe\\u202e\r\n"), std::string::npos) << logText();
}

TEST_F(DispatchTest, ACallersLinesAreLimitedPerUidButChangesAreAlwaysRecorded)
{
    ResetCallerLog(600000, 3);
    const auto send = [this](std::uint32_t uid, const std::string &request, int times) {
        RequestOrigin origin;
        origin.pid = 7;
        origin.uid = uid;
        for (int i = 0; i < times; ++i) {
            DispatchRequest(request, origin, table);
        }
    };
    send(1000, "junk", 10);
    send(1000, R"({"id":1,"op":"echo"})", 2);
    send(1001, "junk", 1);   // another uid has a budget of its own
    send(0, "junk", 5);      // root is not limited
    const auto count = [](const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    std::string log = logText();
    EXPECT_EQ(count(log, "收到非法 JSON（来自 pid=7）"), 3u + 1u + 5u);
    EXPECT_EQ(count(log, "op=echo ok (pid=7)"), 0u);
    EXPECT_EQ(count(log, "uid=1000 pid=7 op=echo ok"), 2u);
    EXPECT_EQ(count(log, "行日志未记录"), 0u); // the minute is not over
    // What an operation writes while it works for a caller is that caller's.
    send(1002, R"({"id":1,"op":"noisy"})", 1);
    EXPECT_EQ(count(logText(), "noisy line"), 3u);
    for (int i = 0; i < 4; ++i) {
        WriteOpLog(kSvcLogWarn, "noisy line of the service itself");
    }
    EXPECT_EQ(count(logText(), "noisy line of the service itself"), 4u);

    // Once the minute is over, the count of what was left out is written.
    ResetCallerLog(30, 3);
    send(1000, "junk", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    FlushCallerLogCounts();
    log = logText();
    EXPECT_EQ(count(log, "uid=1000 的请求另有 2 行日志未记录（每分钟最多记录 3 行）"), 1u) << log;
    FlushCallerLogCounts(true); // nothing left to count
    EXPECT_EQ(count(logText(), "行日志未记录"), 1u);
}

TEST_F(DispatchTest, AFloodOfRefusedChangesLeavesTheRecordOfEarlierChanges)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the machine hive is written by root only";
    }
    SetSvcLogLimits(64 * 1024, 2); // a small cap, so that any unlimited flood would rotate parts away
    ResetCallerLog(3600 * 1000);   // one window however long the flood takes
    RequestOrigin admin;
    admin.pid = 4242;
    admin.uid = 1000;
    RequestOrigin root = admin;
    root.uid = 0;
    const OpTable &service = GetOpTable();
    const std::string allowed = R"({"id":1,"op":"registry.set","args":{"hive":"HKLM",
        "key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen",
        "type":"REG_DWORD","data":1}})";
    ASSERT_NE(DispatchRequest(allowed, root, service).find("\"ok\":true"), std::string::npos);
    ASSERT_NE(DispatchRequest(allowed, admin, service).find("\"ok\":true"), std::string::npos);
    const std::string outside = R"({"id":2,"op":"registry.set","args":{"hive":"HKCU","key":"Software\\Dovrel",
        "value":"x","type":"REG_SZ","data":"y"}})";
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(DispatchRequest(outside, admin, service),
                  R"({"err":5,"id":2,"msg":"key not in whitelist","ok":false})");
    }
    FlushCallerLogCounts(true);
    std::string audit;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        if (entry.path().filename().string().rfind("audit-", 0) == 0) {
            audit += dvtest::readFile(entry.path().string());
        }
    }
    const std::string target = R"(hive="HKLM" key="SOFTWARE\Policies\Microsoft\Windows\Personalization" )"
                               R"(value="NoLockScreen" type="REG_DWORD" data=1)";
    EXPECT_NE(audit.find("uid=0 pid=4242 op=registry.set " + target + " ok\r\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("uid=1000 pid=4242 op=registry.set " + target + " ok\r\n"), std::string::npos);
    // The refusals: a minute's lines of the caller, then how many were left out.
    const auto count = [&audit](const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = audit.find(what); at != std::string::npos; at = audit.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::size_t written = count(R"(uid=1000 pid=4242 op=registry.set hive="HKCU" key="Software\Dovrel" )"
                                      R"(value="x" type="REG_SZ" data="y" 失败：err=5 key not in whitelist)");
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, std::size_t(kCallerLogLinesPerMinute));
    EXPECT_NE(audit.find("次未成功的更改未逐条记录"), std::string::npos);
    EXPECT_LT(audit.size(), 64u * 1024u);
}

TEST_F(DispatchTest, PingOfTheServiceTable)
{
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":1,"op":"ping","args":{"x":1}})", 1), reply));
    EXPECT_TRUE(reply["ok"].asBool());
    const Json::Value &data = reply["data"];
    EXPECT_EQ(data["version"].asString(), "1.0.0");
    EXPECT_FALSE(data["runningAsService"].asBool());
    EXPECT_EQ(data["elevated"].asBool(), ::geteuid() == 0);
    EXPECT_EQ(data["pid"].asUInt(), unsigned(::getpid()));
    EXPECT_TRUE(data["session"].isUInt());
    EXPECT_FALSE(data["account"].asString().empty());
}

} // namespace
