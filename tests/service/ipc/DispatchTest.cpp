#include "ServiceTestFixture.h"
#include "service/ipc/Dispatch.h"
#include "shared/pipe/PipeEnvelope.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

TEST_F(DispatchTest, LogLines)
{
    DispatchRequest("nope", 42, table);
    DispatchRequest(R"({"id":1,"op":"PING"})", 42, table);
    DispatchRequest(R"({"id":1})", 42, table);
    DispatchRequest(R"({"id":1,"op":"echo","args":5})", 42, table);
    DispatchRequest(R"({"id":1,"op":"echo"})", 42, table);
    DispatchRequest(R"({"id":1,"op":"fail"})", 42, table);
    DispatchRequest(R"({"id":1,"op":"throw.range"})", 42, table);
    DispatchRequest(R"({"id":1,"op":"throw.int"})", 42, table);
    const std::string log = logText();
    std::vector<std::string> found;
    std::size_t pos = 0;
    while ((pos = log.find("] [t", pos)) != std::string::npos) {
        const std::size_t start = log.find("] ", pos + 3) + 2;
        const std::size_t end = log.find("\r\n", start);
        found.push_back(log.substr(log.rfind('[', pos) + 1, 5) + "|" + log.substr(start, end - start));
        pos = end;
    }
    EXPECT_EQ(found, (std::vector<std::string> {
                         "WARN |收到非法 JSON（来自 pid=42）",
                         "WARN |未知操作：PING",
                         "INFO |op=echo ok (pid=42)",
                         "WARN |op=fail 失败：err=5 refused (pid=42)",
                         "ERROR|op=throw.range 处理异常：index 9 (pid=42)",
                         "ERROR|op=throw.int 处理未知异常 (pid=42)",
                     }));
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
