#pragma once
// A connected server/client pair on a pipe in the test's private pipe folder.
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeServer.h"

#include <gtest/gtest.h>

#include <string>

struct PipePair {
    platform::PipeServer server;
    platform::PipeConnection serverEnd;
    platform::PipeConnection clientEnd;

    explicit PipePair(const std::string &name = "test.pair")
    {
        EXPECT_EQ(server.listen(name), platform::kOk);
        EXPECT_EQ(platform::PipeClient::connect(name, 1000, clientEnd), platform::kOk);
        EXPECT_EQ(server.accept(serverEnd, 1000), platform::kOk);
    }

    // Sends raw bytes from the client as one message.
    void sendRaw(const std::string &bytes)
    {
        std::size_t written = 0;
        ASSERT_EQ(clientEnd.writeMessage(bytes.data(), bytes.size(), written), platform::kOk);
        ASSERT_EQ(written, bytes.size());
    }
};
