#include "service/ipc/IpcServer.h"

#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipeServer.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/Dispatch.h"
#include "service/SvcLog.h"
#include "shared/pipe/PipeFrame.h"

#include <chrono>
#include <system_error>

struct IpcServer::Shared {
    std::atomic<bool> stop {false};
    std::atomic<int> connections {0};
    std::uint32_t readTimeoutMs = 15000;
    OpTable table;
};

namespace {

void HandleConnection(std::shared_ptr<IpcServer::Shared> shared, platform::PipeConnection pipe)
{
    std::string imagePath;
    std::uint32_t pid = 0;
    if (CheckPipeClient(pipe, imagePath, pid)) {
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
                reply = DispatchRequest(request, pid, shared->table);
            } catch (...) {
                WriteSvcLog(kSvcLogError, "处理请求时出现未捕获异常（pid=%lu）", static_cast<unsigned long>(pid));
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
    }
    pipe.close();
    shared->connections.fetch_sub(1);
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
}

IpcServer::~IpcServer()
{
    Stop();
}

int IpcServer::ConnectionCount() const
{
    return shared_ ? shared_->connections.load() : 0;
}

platform::Error IpcServer::Start()
{
    if (acceptThread_.joinable()) {
        return platform::kOk;
    }
    auto pipe = std::make_unique<platform::PipeServer>();
    const platform::Error err = pipe->listen(options_.pipeName);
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
        if (err == platform::kOk) {
            if (shared->connections.load() >= options_.maxConnections) {
                WriteSvcLog(kSvcLogWarn, "连接数已满（%d），拒绝新连接", options_.maxConnections);
                pipe.close();
                continue;
            }
            shared->connections.fetch_add(1);
            try {
                std::thread(HandleConnection, shared, std::move(pipe)).detach();
            } catch (const std::system_error &) {
                shared->connections.fetch_sub(1);
                WriteSvcLog(kSvcLogWarn, "ConnectNamedPipe 失败%s", Win32ErrorText(platform::kBusy).c_str());
            }
        } else if (err != platform::kErrorOperationAborted) {
            WriteSvcLog(kSvcLogWarn, "ConnectNamedPipe 失败%s", Win32ErrorText(err).c_str());
            pauseUnlessStopped(shared->stop, 1000);
        }
    }
}

void IpcServer::Stop()
{
    if (!acceptThread_.joinable()) {
        return;
    }
    shared_->stop.store(true);
    pipe_->interrupt();
    acceptThread_.join();
    pipe_->close();
    pipe_.reset();
    for (int i = 0; i < 300 && shared_->connections.load() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WriteSvcLog(kSvcLogInfo, "IPC 服务端已停止");
}
