#pragma once
// The service host: what the service does between its start and its stop,
// the same under the service manager ("serve") and in the console ("run").
#include "platform/Error.h"
#include "service/ipc/IpcServer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class IServiceHost {
public:
    virtual ~IServiceHost() = default;
    virtual bool OnStart(int argc, char **argv) = 0;
    virtual void OnStop() = 0;
    virtual void OnSessionChange(std::uint32_t /*eventType*/, void * /*eventData*/) {}
    virtual void OnParamChange() {}
};

// Serves the service pipe from OnStart until OnStop.
class ServiceHost : public IServiceHost {
public:
    ServiceHost() = default;
    ~ServiceHost() override;

    // Makes sure the log folder exists, logs the start line and starts the
    // pipe server; false (with StartError() set) when the server did not start.
    bool OnStart(int argc, char **argv) override;
    // Logs the stop line and stops the pipe server, within the stop's bound
    // (StopDeadline.h): a stop that hangs past it ends the process.
    void OnStop() override;

    // Stops the pipe server (nothing when it is not running), within the
    // stop's bound.
    void StopServer();
    // True when a stop left connection threads running: the host must not be
    // destroyed under them; the program ends its process instead
    // (EndProcessIfThreadsLeft).
    bool ThreadsLeft() const { return threadsLeft_; }
    // Ends the process (exit code 0) when a stop left threads running.
    void EndProcessIfThreadsLeft() const;
    platform::Error StartError() const { return startError_; }
    const std::string &PipeName() const { return server_.PipeName(); }

private:
    IpcServer server_;
    platform::Error startError_ = platform::kOk;
    bool threadsLeft_ = false;
};

// A manual-reset event: once set, every wait returns until it is reset.
class ManualEvent {
public:
    void Set()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return set_; });
    }
    bool IsSet()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};
