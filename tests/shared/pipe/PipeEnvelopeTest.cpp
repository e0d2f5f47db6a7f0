#include "shared/pipe/PipeEnvelope.h"

#include <gtest/gtest.h>

namespace {

TEST(PipeEnvelope, CompactTextSortsMembersAndKeepsUtf8)
{
    Json::Value v(Json::objectValue);
    v["ok"] = true;
    v["msg"] = "成功 \"q\" \\ \t\n\x01";
    v["id"] = "abc";
    v["err"] = Json::UInt(4294967295u);
    v["data"]["list"].append(1);
    v["data"]["list"].append(Json::Value());
    v["data"]["list"].append(-2.5);
    v["data"]["empty"] = Json::Value(Json::objectValue);
    EXPECT_EQ(WriteJsonCompact(v),
              "{\"data\":{\"empty\":{},\"list\":[1,null,-2.5]},\"err\":4294967295,\"id\":\"abc\","
              "\"msg\":\"成功 \\\"q\\\" \\\\ \\t\\n\\u0001\",\"ok\":true}");
}

TEST(PipeEnvelope, ErrorReplyAndRequest)
{
    EXPECT_EQ(MakeErrorReply(Json::Value(), 13, "invalid json"),
              "{\"err\":13,\"id\":null,\"msg\":\"invalid json\",\"ok\":false}");
    EXPECT_EQ(MakeErrorReply("abc", 50, "unknown op: PING"),
              "{\"err\":50,\"id\":\"abc\",\"msg\":\"unknown op: PING\",\"ok\":false}");
    EXPECT_EQ(MakeServiceRequest("ping"), "{\"args\":{},\"id\":1,\"op\":\"ping\"}");
}

TEST(PipeEnvelope, ParserAcceptsCommentsAndBoundsDepth)
{
    Json::Value v;
    ASSERT_TRUE(ParseJsonText("// note\n{ \"op\" : \"ping\" /* c */ }\n", v));
    EXPECT_EQ(v["op"].asString(), "ping");
    EXPECT_FALSE(ParseJsonText("{\"op\":", v));
    EXPECT_FALSE(ParseJsonText(std::string(100000, '[') + std::string(100000, ']'), v));
}

} // namespace
