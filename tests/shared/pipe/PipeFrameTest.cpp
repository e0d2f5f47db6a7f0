/*
 * Checks the framing of pipe messages: a frame is the four bytes DVDS, a 32-bit little-endian
 * payload length and the payload. The byte layout is tested without a pipe through
 * buildServiceFrame, the rest over a connected PipePair. Reader cases send handmade bytes with
 * sendRaw, since writeServiceFrame would not produce broken frames. Error texts are compared
 * exactly, so rewording one means changing it here too.
 */
#include "PipeTestPair.h"
#include "shared/pipe/PipeFrame.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

class PipeFrameTest : public dvtest::TempEnvTest {};

// Builds the eight header bytes without the code under test, so a wrong byte order there cannot
// cancel itself out. The lowest byte goes first: header(10) is DVDS followed by 0A 00 00 00. The
// length is not checked against any payload, which lets cases lie about it.
std::string header(std::uint32_t len)
{
    std::string h = "DVDS";
    for (int i = 0; i < 4; ++i) {
        h.push_back(char((len >> (8 * i)) & 0xff));
    }
    return h;
}

TEST(PipeFrameBytes, HeaderIsMagicAndLittleEndianLength)
{
    std::string frame;
    ASSERT_TRUE(buildServiceFrame("{}", frame));
    // The explicit length 10 is needed because the literal holds zero bytes; without it the string
    // would end after the 02.
    EXPECT_EQ(frame, std::string("DVDS\x02\x00\x00\x00{}", 10));

    // 0x040201 is 262657, above the limit of 0x040000 (262144).
    const std::string payload(0x040201, 'x');
    ASSERT_FALSE(buildServiceFrame(payload, frame)); // over the limit
    const std::string max(kMaxFramePayload, 'y');
    ASSERT_TRUE(buildServiceFrame(max, frame));
    // 262144 written lowest byte first is 00 00 04 00, so this also pins the value of
    // kMaxFramePayload.
    EXPECT_EQ(frame.substr(0, 8), std::string("DVDS\x00\x00\x04\x00", 8));
    EXPECT_EQ(frame.size(), kMaxFramePayload + 8);
}

TEST_F(PipeFrameTest, LargestPayloadTravelsAndOneMoreIsRefused)
{
    PipePair pair;
    std::string payload(kMaxFramePayload, 'a');
    payload.front() = '{';
    payload.back() = '}';
    std::string err;
    ASSERT_TRUE(writeServiceFrame(&pair.clientEnd, payload, &err)) << err;
    std::string got;
    ASSERT_TRUE(readServiceFrame(&pair.serverEnd, got, 1000, &err)) << err;
    EXPECT_EQ(got, payload);

    EXPECT_FALSE(writeServiceFrame(&pair.clientEnd, payload + "x", &err));
    EXPECT_EQ(err, "frame too large");
    // Nothing was sent.
    EXPECT_FALSE(readServiceFrame(&pair.serverEnd, got, 0, &err));
    EXPECT_EQ(err, "read timeout");
}

TEST_F(PipeFrameTest, ReaderCases)
{
    struct Case {
        const char *name;
        std::string message;
        bool ok;
        std::string result; // payload or error text
    };
    // The pipe carries whole messages, so a frame is judged by the one message it came in. With
    // header(10), five bytes are too few and twelve are cut to ten. 262145 is one over the payload
    // limit. The last case is eight bytes larger than the read buffer, so it fails even though its
    // header is valid.
    const Case cases[] = {
        {"seven bytes", std::string("DVDS\x00\x00\x00", 7), false, "ReadFile failed"},
        {"empty payload", header(0), true, ""},
        {"short payload", header(10) + "12345", false, "bad frame length"},
        {"extra bytes ignored", header(10) + "0123456789AB", true, "0123456789"},
        {"bad magic", "DVDX" + header(2).substr(4) + "{}", false, "bad magic"},
        {"length over limit", header(262145) + "{}", false, "bad frame length"},
        {"message over read buffer", header(0) + std::string(kFrameReadBuffer, ' '), false, "ReadFile failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case keeps bytes left over from a failed read out of the next one.
        PipePair pair;
        pair.sendRaw(c.message);
        // Old content shows that the reader clears the payload, both on failure and when a valid
        // frame is empty.
        std::string payload = "stale";
        std::string err;
        EXPECT_EQ(readServiceFrame(&pair.serverEnd, payload, 1000, &err), c.ok);
        EXPECT_EQ(c.ok ? payload : err, c.result);
        if (!c.ok) {
            EXPECT_TRUE(payload.empty());
        }
    }
}

TEST_F(PipeFrameTest, TimeoutsAndClosedPeer)
{
    PipePair pair;
    std::string payload;
    std::string err;
    // Time-out 0 still reads a frame that is already waiting.
    ASSERT_TRUE(writeServiceFrame(&pair.clientEnd, "{\"a\":1}"));
    ASSERT_TRUE(readServiceFrame(&pair.serverEnd, payload, 0, &err)) << err;
    EXPECT_EQ(payload, "{\"a\":1}");

    // A peer that sends nothing: the reader gives up after its time-out.
    EXPECT_FALSE(readServiceFrame(&pair.serverEnd, payload, 50, &err));
    EXPECT_EQ(err, "read timeout");

    // A frame still queued when the peer closes is delivered first.
    ASSERT_TRUE(writeServiceFrame(&pair.clientEnd, "{}"));
    pair.clientEnd.close();
    ASSERT_TRUE(readServiceFrame(&pair.serverEnd, payload, 1000, &err)) << err;
    EXPECT_EQ(payload, "{}");
    // The queue is empty now, so the closed peer shows at once as its own error and not as a
    // time-out.
    EXPECT_FALSE(readServiceFrame(&pair.serverEnd, payload, 1000, &err));
    EXPECT_EQ(err, "PeekNamedPipe failed (peer closed)");
    EXPECT_TRUE(pair.serverEnd.isValid()); // the frame functions never close the connection
    EXPECT_FALSE(writeServiceFrame(&pair.serverEnd, "{}", &err));
    EXPECT_EQ(err, "WriteFile failed");
}

TEST(PipeFrameHandle, InvalidHandleIsRefused)
{
    platform::PipeConnection closed;
    std::string payload;
    std::string err;
    // A null pointer and a connection that was never opened must give the same error, before any
    // read or write is tried.
    for (platform::PipeConnection *pipe : {static_cast<platform::PipeConnection *>(nullptr), &closed}) {
        EXPECT_FALSE(writeServiceFrame(pipe, "{}", &err));
        EXPECT_EQ(err, "invalid pipe handle");
        EXPECT_FALSE(readServiceFrame(pipe, payload, 0, &err));
        EXPECT_EQ(err, "invalid pipe handle");
    }
    EXPECT_FALSE(readServiceFrame(nullptr, payload, 0)); // without an error text
}

} // namespace
