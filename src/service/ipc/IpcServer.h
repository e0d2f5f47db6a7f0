#pragma once
// The service pipe's server: an accept thread hands each trusted client to a
// connection thread of its own (at most 8 at once), which reads requests,
// dispatches them and writes the replies until the client stops, goes idle
// or breaks the protocol.
#include "platform/Error.h"
#include "service/ops/OpHandler.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace platform {
class PipeServer;
}

struct IpcServerOptions {
    std::string pipeName;           // empty: the service pipe
    std::uint32_t readTimeoutMs = 15000; // an idle connection ends after this
    int maxConnections = 8;
    const OpTable *table = nullptr; // nullptr: GetOpTable(); copied at Start
};

class IpcServer {
public:
    explicit IpcServer(IpcServerOptions options = IpcServerOptions());
    ~IpcServer();
    IpcServer(const IpcServer &) = delete;
    IpcServer &operator=(const IpcServer &) = delete;

    // Starts listening and the accept thread; kOk at once when it runs
    // already. kAlreadyExists when a live server owns the pipe. Failures are
    // logged and left to the caller to report.
    platform::Error Start();

    // Ends the accept thread and waits up to 3 s for the connections to end.
    // Nothing happens (and nothing is logged) when the server is not running.
    void Stop();

    bool IsRunning() const { return acceptThread_.joinable(); }
    // Connection threads running now.
    int ConnectionCount() const;
    // The pipe name in use.
    const std::string &PipeName() const { return options_.pipeName; }

    struct Shared; // state the detached connection threads keep alive

private:
    void AcceptLoop();

    IpcServerOptions options_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::PipeServer> pipe_;
    std::thread acceptThread_;
};
