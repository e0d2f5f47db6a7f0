#pragma once
// Messages known by name that one program posts to another that listens for
// it (the updater asking the desktop program to quit, for example). Each
// name is a socket of its own in the per-user pipe folder; a post connects
// and sends the name, and the listener's thread hands every post it accepts
// to a handler. Posts are accepted only from the listener's own user or from
// root: anyone else who reaches the socket is read and ignored.
#include "platform/Error.h"
#include "platform/pipe/PeerIdentity.h"
#include "platform/pipe/PipeServer.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class RegisteredMessage {
public:
    // Runs on the listener's thread, once per accepted post.
    using Handler = std::function<void(const PeerIdentity &sender)>;

    explicit RegisteredMessage(std::string name);
    ~RegisteredMessage(); // stops listening
    RegisteredMessage(const RegisteredMessage &) = delete;
    RegisteredMessage &operator=(const RegisteredMessage &) = delete;

    const std::string &name() const { return name_; }

    // Starts listening (see PipeServer::listen for the errors); another
    // program already listening on the name gives kAlreadyExists.
    Error listen(Handler handler);
    bool isListening() const { return server_.isListening(); }
    // Stops the thread and removes the socket.
    void close();

    // Posts that were read but not handed on (wrong sender or wrong text).
    int ignoredPosts() const { return ignored_.load(); }

    // Posts the message to the program listening for it: kFileNotFound when
    // none listens; the post is complete once the listener has read it or
    // `timeoutMs` passed.
    static Error post(const std::string &name, int timeoutMs = 1000);

    // The socket name of a message in the pipe folder.
    static std::string pipeName(const std::string &name);

    // Our own user or root.
    static bool senderAllowed(const PeerIdentity &sender);

private:
    void run();

    std::string name_;
    Handler handler_;
    PipeServer server_;
    std::thread thread_;
    std::atomic<int> ignored_{0};
};

} // namespace platform
