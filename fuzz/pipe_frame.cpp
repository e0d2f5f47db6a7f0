// One message on the service pipe as the service's connection reads it: the
// frame (magic, length, payload) taken off a real pipe connection, and the
// payload parsed as a request and answered with an error reply, as every
// program's pipe code does.
#include "FuzzSupport.h"

#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeServer.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/Utf8Text.h"

#include <cstdio>
#include <cstdlib>

namespace {
platform::PipeServer *g_server = nullptr;
platform::PipeConnection *g_sender = nullptr;
platform::PipeConnection *g_receiver = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_server = new platform::PipeServer;
    g_sender = new platform::PipeConnection;
    g_receiver = new platform::PipeConnection;
    if (g_server->listen("dovrel.fuzz.frame") != platform::kOk ||
        platform::PipeClient::connect("dovrel.fuzz.frame", 5000, *g_sender) != platform::kOk ||
        g_server->accept(*g_receiver, 5000) != platform::kOk) {
        std::fprintf(stderr, "pipe_frame: no pipe connection\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::size_t written = 0;
    if (g_sender->writeMessage(data, size, written) != platform::kOk) {
        return 0;
    }
    std::string payload;
    std::string error;
    const bool read = readServiceFrame(g_receiver, payload, 0, &error);
    // Nothing of this input may reach the next one.
    std::size_t available = 0;
    while (g_receiver->waitForMessage(0, available) == platform::kOk) {
        std::string rest(available + 1, '\0');
        std::size_t got = 0;
        if (g_receiver->readMessage(rest.data(), rest.size(), got) != platform::kOk) {
            break;
        }
    }
    if (!read) {
        return 0;
    }
    ToValidUtf8(payload);
    Json::Value request;
    if (ParseJsonText(payload, request, &error) && request.isObject()) {
        const Json::Value id = request.get("id", Json::Value());
        const std::string reply = MakeErrorReply(id, 87, payload);
        std::string frame;
        buildServiceFrame(reply, frame);
        WriteJsonCompact(request);
    }
    return 0;
}
