/*
 * Carries posts over a pipe named after the message. listen() opens the server and starts a thread
 * in run(), which takes one connection at a time, reads the text, answers and calls the handler;
 * post() is the sender's half of that exchange. close() interrupts and joins the thread before it
 * closes the server, since the thread uses its descriptors. The handler runs on that same thread
 * and so must not call close().
 */
#include "platform/pipe/RegisteredMessage.h"

#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipePath.h"

#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// A post carries the message name and nothing else; longer texts are not ours.
constexpr std::size_t kMaxPostBytes = 256;
constexpr int kReadTimeoutMs = 1000;

} // namespace

RegisteredMessage::RegisteredMessage(std::string name) : name_(std::move(name)) {}

RegisteredMessage::~RegisteredMessage()
{
    close();
}

std::string RegisteredMessage::pipeName(const std::string &name)
{
    // The prefix takes 4 of the 100 bytes a pipe name may have, so a message name of 97 bytes
    // passes the length check in listen() but is refused by the pipe path.
    return "msg." + name;
}

bool RegisteredMessage::senderAllowed(const PeerIdentity &sender)
{
    return sender.known && (sender.uid == 0 || sender.uid == static_cast<std::uint32_t>(::geteuid()));
}

Error RegisteredMessage::listen(Handler handler)
{
    if (server_.isListening()) {
        return kAlreadyExists;
    }
    if (name_.empty() || name_.size() > kMaxPostBytes) {
        return kInvalidParameter;
    }
    const Error err = server_.listen(pipeName(name_));
    if (err != kOk) {
        return err;
    }
    // Set before the thread starts, because run() reads it without a lock.
    handler_ = std::move(handler);
    thread_ = std::thread([this] { run(); });
    return kOk;
}

void RegisteredMessage::close()
{
    if (thread_.joinable()) {
        server_.interrupt();
        thread_.join();
    }
    server_.close();
}

void RegisteredMessage::run()
{
    std::vector<char> buffer(kMaxPostBytes);
    for (;;) {
        PipeConnection conn;
        const Error err = server_.accept(conn);
        if (err == kErrorOperationAborted || err == kErrorBadPipe) {
            return;
        }
        if (err != kOk) {
            continue;
        }
        std::size_t available = 0;
        std::size_t received = 0;
        // The wait is bounded because connections are served in turn: a client that sends nothing
        // delays the others by about a second at most.
        bool matches = conn.waitForMessage(kReadTimeoutMs, available) == kOk &&
                       conn.readMessage(buffer.data(), buffer.size(), received) == kOk &&
                       std::string(buffer.data(), received) == name_;
        // Answer with one byte so that the sender knows the post was read.
        std::size_t written = 0;
        // The answer goes out before the sender is judged and before the handler runs, so kOk from
        // post() does not tell whether the post was acted on.
        conn.writeMessage("1", 1, written);
        if (!matches || !senderAllowed(conn.peer())) {
            ++ignored_;
            continue;
        }
        if (handler_) {
            handler_(conn.peer());
        }
    }
}

Error RegisteredMessage::post(const std::string &name, int timeoutMs)
{
    if (name.empty() || name.size() > kMaxPostBytes) {
        return kInvalidParameter;
    }
    PipeConnection conn;
    Error err = PipeClient::connect(pipeName(name), timeoutMs, conn);
    if (err != kOk) {
        return err;
    }
    std::size_t written = 0;
    err = conn.writeMessage(name.data(), name.size(), written);
    if (err != kOk) {
        return err;
    }
    std::size_t available = 0;
    err = conn.waitForMessage(timeoutMs, available);
    // A listener that closes the connection without an answer counts as having read the post.
    return err == kErrorBrokenPipe ? kOk : err;
}

} // namespace platform
