// One message on the service pipe as the service's connection reads it: the
// frame (magic, length, payload) taken off a real pipe connection, and the
// payload parsed as a request and answered with an error reply, as every
// program's pipe code does. What it promises, judged by the frame's
// documented layout read here apart from the reader: a message that is a
// frame ("DVDS", a little-endian length of at most 262144, that many bytes)
// is read as exactly its payload, whatever follows it; any other message is
// refused. And a frame of the input's bytes (as many as a payload may hold),
// laid out here, is read as those bytes, and the writer lays it out so.
#include "FuzzSupport.h"

#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeServer.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "platform/Utf8Text.h"

#include <cstdio>
#include <cstdlib>

namespace pipe_frame_target {

namespace {
platform::PipeServer *g_server = nullptr;
platform::PipeConnection *g_sender = nullptr;
platform::PipeConnection *g_receiver = nullptr;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("pipe_frame", what);
    }
}

// The payload the documented layout gives a message; false when it is no frame.
bool documentedPayload(const std::string &message, std::string &payload)
{
    if (message.size() < 8 || message.compare(0, 4, "DVDS") != 0) {
        return false;
    }
    std::uint32_t length = 0;
    for (int i = 7; i >= 4; --i) {
        length = length << 8 | static_cast<unsigned char>(message[std::size_t(i)]);
    }
    if (length > 262144 || message.size() - 8 < length) {
        return false;
    }
    payload = message.substr(8, length);
    return true;
}

// Sends one message and reads it as the service does; nothing of it stays
// for the next.
bool sendAndRead(const std::string &message, std::string &payload, std::string &error)
{
    std::size_t written = 0;
    if (g_sender->writeMessage(reinterpret_cast<const std::uint8_t *>(message.data()), message.size(), written) !=
        platform::kOk) {
        return false;
    }
    const bool read = readServiceFrame(g_receiver, payload, 0, &error);
    std::size_t available = 0;
    while (g_receiver->waitForMessage(0, available) == platform::kOk) {
        std::string rest(available + 1, '\0');
        std::size_t got = 0;
        if (g_receiver->readMessage(rest.data(), rest.size(), got) != platform::kOk) {
            break;
        }
    }
    check(written == message.size(), "a message was not sent whole");
    return read;
}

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
    const std::string message(reinterpret_cast<const char *>(data), size);
    if (!message.empty()) {
        const std::string cut = message.substr(0, kMaxFramePayload);
        std::string laidOut = "DVDS";
        for (int i = 0; i < 4; ++i) {
            laidOut += char((cut.size() >> (8 * i)) & 0xff);
        }
        laidOut += cut;
        std::string frame;
        check(buildServiceFrame(cut, frame) && frame == laidOut, "the writer lays a frame out otherwise");
        std::string payload;
        std::string error;
        check(sendAndRead(laidOut, payload, error) && payload == cut, "a frame of the input's bytes is not read as them: " + error);
    }
    std::string payload;
    std::string error;
    std::string expected;
    const bool read = sendAndRead(message, payload, error);
    const bool isFrame = documentedPayload(message, expected);
    check(read == isFrame, read ? "a message that is no frame is read" : "a frame is refused: " + error);
    check(!read || payload == expected, "a frame is read as another payload");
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

} // namespace pipe_frame_target
