#include "service/ipc/IpcServer.h"

#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipeServer.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/Dispatch.h"
#include "service/ipc/RefusalLog.h"
#include "service/SvcLog.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

struct IpcServer::Shared {
    std::atomic<bool> stop {false};
    std::mutex mutex;
    std::condition_variable freed; // a slot came free
    int members = 0;               // connections of callers the machine knows
    int strangers = 0;             // connections of other callers of a trusted program
    std::uint32_t readTimeoutMs = 15000;
    OpTable table;

    // Takes a slot of the caller's budget, waiting up to `waitMs` for one.
    bool take(bool stranger, int limit, std::uint32_t waitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        int &count = stranger ? strangers : members;
        if (!freed.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [&] { return count < limit || stop.load(); }) ||
            stop.load()) {
            return false;
        }
        ++count;
        return true;
    }
    void release(bool stranger)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            --(stranger ? strangers : members);
        }
        freed.notify_all();
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return members + strangers;
    }
};

namespace {

// Logs a refused operation once per interval for the same user and operation.
void logOpRefusal(const CallerRights &caller, const std::string &op)
{
    std::uint64_t skipped = 0;
    if (ShouldLogRefusal("op:" + std::to_string(caller.uid) + ":" + op, skipped)) {
        WriteSvcLog(kSvcLogWarn, "拒绝操作：op=%s（uid=%lu pid=%lu）%s", op.c_str(),
                    static_cast<unsigned long>(caller.uid), static_cast<unsigned long>(caller.pid),
                    skipped ? ("（此前 " + std::to_string(skipped) + " 次未记录）").c_str() : "");
    }
}

void HandleConnection(std::shared_ptr<IpcServer::Shared> shared, platform::PipeConnection pipe,
                      CallerRights caller, bool stranger)
{
    // polkit's answer for this caller, asked for at the first request that needs it.
    std::optional<bool> polkit;
    const OpGate gate = [&caller, &polkit](const std::string &op, std::uint32_t &err, std::string &msg) {
        if (AuthorizeOp(caller, op, err, msg, &polkit)) {
            return true;
        }
        logOpRefusal(caller, op);
        return false;
    };
    for (;;) {
        std::string request;
        std::string error;
        if (!readServiceFrame(&pipe, request, shared->readTimeoutMs, &error)) {
            if (error != "read timeout" && error != "PeekNamedPipe failed (peer closed)") {
                WriteSvcLog(kSvcLogWarn, "读请求失败：%s", error.c_str());
            }
            break;
        }
        std::string reply;
        try {
            reply = DispatchRequest(request, caller.pid, shared->table, gate);
        } catch (...) {
            WriteSvcLog(kSvcLogError, "处理请求时出现未捕获异常（pid=%lu）", static_cast<unsigned long>(caller.pid));
            break;
        }
        if (!writeServiceFrame(&pipe, reply, &error)) {
            WriteSvcLog(kSvcLogWarn, "写响应失败：%s", error.c_str());
            break;
        }
        if (shared->stop.load()) {
            break;
        }
    }
    // The slot is free the moment the client is done with it.
    pipe.close();
    shared->release(stranger);
}

// Tells a client that every slot is taken: the busy reply, then the client's
// request is taken off the connection, since closing over an unread request
// makes the kernel report a reset to the client before the reply; then the
// close. A caller the machine knows is waited for briefly when its request
// has not come yet; a stranger is not.
void SendBusy(platform::PipeConnection &pipe, bool waitForRequest)
{
    pipe.setWriteTimeout(200);
    writeServiceFrame(&pipe, MakeBusyReply());
    std::size_t available = 0;
    if (pipe.waitForMessage(waitForRequest ? 100 : 0, available) == platform::kOk) {
        char sink[64];
        std::size_t got = 0;
        pipe.readMessage(sink, sizeof sink, got);
    }
    pipe.close();
}

// Sleeps up to `ms` in short steps, returning early once the stop flag is set.
void pauseUnlessStopped(const std::atomic<bool> &stop, int ms)
{
    for (int waited = 0; waited < ms && !stop.load(); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

IpcServer::IpcServer(IpcServerOptions options)
    : options_(std::move(options))
{
    if (options_.pipeName.empty()) {
        options_.pipeName = kServicePipeName;
    }
    if (options_.maxConnections < 1) {
        options_.maxConnections = 1;
    }
    if (options_.maxStrangerConnections < 0) {
        options_.maxStrangerConnections = 0;
    }
}

IpcServer::~IpcServer()
{
    Stop();
}

int IpcServer::ConnectionCount() const
{
    return shared_ ? shared_->count() : 0;
}

platform::Error IpcServer::Start()
{
    if (acceptThread_.joinable()) {
        return platform::kOk;
    }
    auto pipe = std::make_unique<platform::PipeServer>();
    // A short queue: a client of the service never waits behind thousands of
    // connects of a flood (it waits in the kernel for room instead).
    const platform::Error err = pipe->listen(options_.pipeName, 64);
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "CreateNamedPipe 失败%s", Win32ErrorText(err).c_str());
        return err;
    }
    auto shared = std::make_shared<Shared>();
    shared->readTimeoutMs = options_.readTimeoutMs;
    shared->table = options_.table ? *options_.table : GetOpTable();
    shared_ = shared;
    pipe_ = std::move(pipe);
    try {
        acceptThread_ = std::thread(&IpcServer::AcceptLoop, this);
    } catch (const std::system_error &) {
        pipe_.reset();
        return platform::kGeneralFailure;
    }
    return platform::kOk;
}

void IpcServer::AcceptLoop()
{
    const std::shared_ptr<Shared> shared = shared_;
    while (!shared->stop.load()) {
        platform::PipeConnection pipe;
        const platform::Error err = pipe_->accept(pipe);
        if (shared->stop.load()) {
            break;
        }
        if (err != platform::kOk) {
            if (err != platform::kErrorOperationAborted) {
                WriteSvcLog(kSvcLogWarn, "ConnectNamedPipe 失败%s", Win32ErrorText(err).c_str());
                pauseUnlessStopped(shared->stop, 1000);
            }
            continue;
        }
        // The client is checked before it may take a slot: a program the
        // service does not serve is closed at once.
        std::string imagePath;
        std::uint32_t pid = 0;
        if (!CheckPipeClient(pipe, imagePath, pid)) {
            pipe.close();
            continue;
        }
        const CallerRights caller = ReadCallerRights(pipe.peer());
        const bool stranger = !caller.member();
        const int limit = stranger ? options_.maxStrangerConnections : options_.maxConnections;
        // Only a caller the machine knows may keep the accept thread waiting.
        if (!shared->take(stranger, limit, stranger ? 0 : options_.slotWaitMs)) {
            if (shared->stop.load()) {
                break;
            }
            std::uint64_t skipped = 0;
            if (ShouldLogRefusal(stranger ? "full:stranger" : "full", skipped)) {
                WriteSvcLog(kSvcLogWarn, "连接数已满（%d），拒绝新连接%s", limit,
                            skipped ? ("（此前 " + std::to_string(skipped) + " 次未记录）").c_str() : "");
            }
            SendBusy(pipe, !stranger);
            continue;
        }
        try {
            std::thread(HandleConnection, shared, std::move(pipe), caller, stranger).detach();
        } catch (const std::system_error &) {
            shared->release(stranger);
            WriteSvcLog(kSvcLogWarn, "ConnectNamedPipe 失败%s", Win32ErrorText(platform::kBusy).c_str());
        }
    }
}

void IpcServer::Stop()
{
    if (!acceptThread_.joinable()) {
        return;
    }
    shared_->stop.store(true);
    shared_->freed.notify_all();
    pipe_->interrupt();
    acceptThread_.join();
    pipe_->close();
    pipe_.reset();
    for (int i = 0; i < 300 && shared_->count() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WriteSvcLog(kSvcLogInfo, "IPC 服务端已停止");
}
