// Messages posted by name between programs of one user.
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/RegisteredMessage.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using platform::RegisteredMessage;

class RegisteredMessageTest : public dvtest::TempEnvTest {};

TEST_F(RegisteredMessageTest, PostReachesTheListenerWithTheSender)
{
    EXPECT_EQ(RegisteredMessage::post("Dovrel.Test", 200), platform::kFileNotFound) << "nobody listens yet";
    RegisteredMessage message("Dovrel.Test");
    // The handler may run on another thread, so its results are atomic. The uid is stored before
    // the count goes up, so once the count is 2 the uid is set as well.
    std::atomic<int> received{0};
    std::atomic<std::uint32_t> uid{0xffffffffu};
    ASSERT_EQ(message.listen([&](const platform::PeerIdentity &sender) {
        uid = sender.uid;
        ++received;
    }),
              platform::kOk);
    EXPECT_EQ(RegisteredMessage::post("Dovrel.Test"), platform::kOk);
    EXPECT_EQ(RegisteredMessage::post("Dovrel.Test"), platform::kOk);
    // A successful post does not prove that the handler has run yet, so the count is waited for.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return received == 2; }));
    EXPECT_EQ(uid.load(), static_cast<std::uint32_t>(::geteuid()));

    RegisteredMessage second("Dovrel.Test");
    EXPECT_EQ(second.listen([](const platform::PeerIdentity &) {}), platform::kAlreadyExists);
    message.close();
    EXPECT_EQ(RegisteredMessage::post("Dovrel.Test", 200), platform::kFileNotFound);
}

TEST_F(RegisteredMessageTest, OtherTextsAndSendersAreIgnored)
{
    RegisteredMessage message("Dovrel.Test");
    std::atomic<int> received{0};
    ASSERT_EQ(message.listen([&](const platform::PeerIdentity &) { ++received; }), platform::kOk);
    {
        platform::PipeConnection conn;
        // Connects to the message's pipe directly, since post would send the matching text.
        // "Dovrel.Other" is 12 bytes long and reaches the right listener with the wrong text.
        ASSERT_EQ(platform::PipeClient::connect(RegisteredMessage::pipeName("Dovrel.Test"), 1000, conn), platform::kOk);
        std::size_t written = 0;
        conn.writeMessage("Dovrel.Other", 12, written);
        std::size_t available = 0;
        // Keeps the connection open until the listener has reacted or a second has passed; leaving
        // the block ends it.
        conn.waitForMessage(1000, available);
    }
    EXPECT_TRUE(dvtest::waitSleeping([&] { return message.ignoredPosts() == 1; }));
    EXPECT_EQ(received, 0);

    platform::PeerIdentity stranger;
    stranger.known = true;
    stranger.uid = ::geteuid() + 1;
    // The right side is true only if adding one wraps the uid round to 0, which is root and
    // therefore allowed.
    EXPECT_EQ(RegisteredMessage::senderAllowed(stranger), ::geteuid() + 1 == 0);
    stranger.uid = 0;
    EXPECT_TRUE(RegisteredMessage::senderAllowed(stranger));
    // The uid is still 0 here: without a known identity even root's number counts for nothing.
    stranger.known = false;
    EXPECT_FALSE(RegisteredMessage::senderAllowed(stranger));
}

} // namespace
