#include "service/ipc/IpcServer.h"

#include "platform/Clock.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipeServer.h"
#include "platform/process/ChildStop.h"
#include "service/CallerLog.h"
#include "service/ipc/BusyReplies.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ChangeAdmission.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/ConnectionSlots.h"
#include "service/ipc/Dispatch.h"
#include "service/ipc/RefusalLog.h"
#include "service/SvcLog.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace {

// How long stopping waits for the connection threads to end, from the
// moment it begins; after the first part of it every connection's writes
// are ended too, so a reply no client takes holds up no thread.
// A change made already may take until kAdmittedChangesStopMs to be answered
// before the writes of every connection are ended.
constexpr int kConnectionsStopMs = 3300;
constexpr int kConnectionsWriteStopMs = 2000;
constexpr int kAdmittedChangesStopMs = 3000;
// How long a turned-away client may take to send its request and close.
constexpr int kRefusedClientLingerMs = 100;

SlotLimits slotLimits(const IpcServerOptions &options)
{
    SlotLimits limits;
    limits.maxConnections = options.maxConnections;
    limits.maxConnectionsPerUser = options.maxConnectionsPerUser;
    limits.reservedConnections = options.reservedConnections;
    limits.maxStrangerConnections = options.maxStrangerConnections;
    limits.maxPendingLookups = options.maxPendingLookups;
    limits.rootOnlyConnections = options.reservedConnections > 0 ? 1 : 0;
    return limits;
}

} // namespace

struct IpcServer::Shared {
    explicit Shared(const IpcServerOptions &options)
        : slots(slotLimits(options)), limits(options)
    {
    }
    std::atomic<bool> stop {false};
    ConnectionSlots slots;
    BusyReplies busy;
    const IpcServerOptions limits; // the table is copied below
    OpTable table;
    std::mutex stopMutex;
    std::condition_variable stopping; // the server stops
    platform::ThreadBook *threads = nullptr; // the server's, which outlives every thread in it
    platform::ChildStop children; // the programs the operations run
    ChangeAdmission admission;     // the changes still made while the server stops

    // The connections being served, so that the stop can wake their reads.
    std::mutex liveMutex;
    std::set<platform::PipeConnection *> live;
    bool liveStopped = false; // a connection served from now on is woken at once
    bool writesStopped = false;

    void interruptConnections(bool writesToo)
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveStopped = true;
        writesStopped = writesStopped || writesToo;
        for (platform::PipeConnection *pipe : live) {
            writesToo ? pipe->interruptAll() : pipe->interruptRead();
        }
    }
};

namespace {

using SharedPtr = std::shared_ptr<IpcServer::Shared>;

// Keeps a connection in the server's list while it is served: the stop wakes
// its read. It leaves the list before the connection is closed.
class LiveConnection {
public:
    LiveConnection(IpcServer::Shared &shared, platform::PipeConnection &pipe)
        : shared_(shared), pipe_(pipe)
    {
        std::lock_guard<std::mutex> lock(shared_.liveMutex);
        shared_.live.insert(&pipe_);
        if (shared_.writesStopped) {
            pipe_.interruptAll();
        } else if (shared_.liveStopped) {
            pipe_.interruptRead();
        }
    }
    ~LiveConnection()
    {
        std::lock_guard<std::mutex> lock(shared_.liveMutex);
        shared_.live.erase(&pipe_);
    }
    LiveConnection(const LiveConnection &) = delete;
    LiveConnection &operator=(const LiveConnection &) = delete;

private:
    IpcServer::Shared &shared_;
    platform::PipeConnection &pipe_;
};

std::string skippedNote(std::uint64_t skipped)
{
    return skipped ? "（此前 " + std::to_string(skipped) + " 次未记录）" : std::string();
}

// Logs a refused operation once per interval for the same user and operation.
void logOpRefusal(const CallerRights &caller, const std::string &op)
{
    std::uint64_t skipped = 0;
    if (ShouldLogRefusal("op:" + std::to_string(caller.uid) + ":" + op, skipped)) {
        WriteCallerLog(caller.uid, kSvcLogWarn, "拒绝操作：op=%s（uid=%lu pid=%lu）%s", op.c_str(),
                       static_cast<unsigned long>(caller.uid), static_cast<unsigned long>(caller.pid),
                       skippedNote(skipped).c_str());
    }
}

void ServeRequests(IpcServer::Shared &shared, platform::PipeConnection &pipe, const CallerRights &caller,
                   std::int64_t acceptedMs);

// Said when no thread could be had for a connection: at most once per
// interval with a count, since callers can bring it about at will.
void logNoConnectionThread()
{
    std::uint64_t skipped = 0;
    if (ShouldLogRefusal("connection-thread", skipped)) {
        WriteSvcLog(kSvcLogWarn, "ConnectNamedPipe 失败%s%s", Win32ErrorText(platform::kBusy).c_str(),
                    skippedNote(skipped).c_str());
    }
}

// `acceptedMs`: when the connection was accepted (platform::monotonicMs),
// which is when its client began to wait for its first reply.
void HandleConnection(SharedPtr shared, platform::PipeConnection pipe, CallerRights caller, std::int64_t acceptedMs)
{
    {
        const LiveConnection live(*shared, pipe);
        // Programs an operation runs for this caller end with the service.
        const platform::ChildStop::Scope children(&shared->children);
        ServeRequests(*shared, pipe, caller, acceptedMs);
    }
    // The slot is free the moment the client is done with it. The last
    // reply stays readable: the client sees it, then the end.
    pipe.closeAfterSend(0);
    shared->slots.release(caller);
}

void ServeRequests(IpcServer::Shared &shared, platform::PipeConnection &pipe, const CallerRights &caller,
                   std::int64_t acceptedMs)
{
    const platform::PeerIdentity peer = pipe.peer();
    // polkit's answer for this caller, asked for at the first request that needs it.
    PolkitAnswer polkit;
    const OpGate gate = [&caller, &peer, &polkit](const std::string &op, std::uint32_t &err, std::string &msg) {
        // What changes the system is authorised by who the caller is now,
        // not by who it was when it connected.
        const CallerRights now = IsReadOnlyOp(op) ? caller : CurrentCallerRights(peer);
        if (AuthorizeOp(now, op, err, msg, &polkit)) {
            return true;
        }
        logOpRefusal(now, op);
        return false;
    };
    RequestOrigin origin;
    origin.pid = caller.pid;
    origin.uid = caller.uid;
    // The first request was sent on connecting: its caller's time runs from
    // the accept, however long it then waited for a slot. Later ones are
    // sent once the previous reply arrived, so their time runs from the read.
    origin.receivedMs = acceptedMs;
    for (;;) {
        std::string request;
        std::string error;
        if (!readServiceFrame(&pipe, request, shared.limits.readTimeoutMs, &error)) {
            if (error != "read timeout" && error != "PeekNamedPipe failed (peer closed)") {
                WriteCallerLog(caller.uid, kSvcLogWarn, "读请求失败：%s（uid=%lu pid=%lu）", error.c_str(),
                               static_cast<unsigned long>(caller.uid), static_cast<unsigned long>(caller.pid));
            }
            break;
        }
        // A change admitted here holds the stop's cut of this connection
        // until its reply is written.
        ChangeAdmission::Ticket ticket(&shared.admission);
        std::string reply;
        try {
            // Once the stop has begun, this is answered that nothing is started.
            reply = DispatchRequest(request, origin, shared.table, gate, &ticket);
            origin.receivedMs = 0;
        } catch (...) {
            WriteCallerLog(caller.uid, kSvcLogError, "处理请求时出现未捕获异常（uid=%lu pid=%lu）",
                           static_cast<unsigned long>(caller.uid), static_cast<unsigned long>(caller.pid));
            break;
        }
        if (!writeServiceFrame(&pipe, reply, &error)) {
            WriteCallerLog(caller.uid, kSvcLogWarn, "写响应失败：%s（uid=%lu pid=%lu）", error.c_str(),
                           static_cast<unsigned long>(caller.uid), static_cast<unsigned long>(caller.pid));
            break;
        }
        if (shared.stop.load()) {
            break;
        }
    }
}

void logRefusedConnection(const CallerRights &caller, TakeResult why, int limit)
{
    std::uint64_t skipped = 0;
    if (why == TakeResult::UserFull) {
        if (ShouldLogRefusal("full:uid:" + std::to_string(caller.uid), skipped)) {
            WriteCallerLog(caller.uid, kSvcLogWarn, "uid=%lu 的连接数已达上限（%d），拒绝新连接%s",
                           static_cast<unsigned long>(caller.uid), limit, skippedNote(skipped).c_str());
        }
        return;
    }
    const bool stranger = !caller.member();
    if (ShouldLogRefusal(stranger ? "full:stranger" : "full", skipped)) {
        WriteCallerLog(caller.uid, kSvcLogWarn, "连接数已满（%d），拒绝新连接%s", limit,
                       skippedNote(skipped).c_str());
    }
}

// A caller the stop turns away before it is served is told so: nothing of
// its request was started.
void DropForStop(platform::PipeConnection &pipe)
{
    SendBusyAndClose(pipe, 0, MakeServiceStoppingReply(std::string()));
}

// Where a busy reply is sent from.
enum class ReplyFrom { AcceptThread, OwnThread };

// Tells the caller its budget is spent, logs it (once per interval) and
// counts it against the caller's uid. The client's request is waited for a
// little (a caller the machine knows a little longer) before the close: on
// the caller's own thread when it has one, else by the busy replies' thread,
// so the accept thread waits for nothing.
void RefuseConnection(const SharedPtr &shared, platform::PipeConnection &pipe, const CallerRights &caller,
                      TakeResult why, ReplyFrom from)
{
    const bool stranger = !caller.member();
    const int limit = why == TakeResult::UserFull ? shared->limits.maxConnectionsPerUser
                      : stranger                  ? shared->limits.maxStrangerConnections
                                                  : shared->limits.maxConnections;
    logRefusedConnection(caller, why, limit);
    shared->slots.noteBusy(caller);
    const int waitMs = stranger ? 50 : 100;
    if (from == ReplyFrom::OwnThread) {
        SendBusyAndClose(pipe, waitMs);
    } else {
        shared->busy.reply(pipe, waitMs);
    }
}

// Takes a slot within the wait and serves the client, or tells it the
// service is busy; on a thread of its own.
void WaitForSlotAndServe(SharedPtr shared, platform::PipeConnection pipe, CallerRights caller, std::int64_t acceptedMs)
{
    const TakeResult taken =
        shared->slots.take(caller, caller.full ? shared->limits.rootSlotWaitMs : shared->limits.slotWaitMs);
    shared->slots.endSlotWait(caller);
    if (taken == TakeResult::Taken) {
        HandleConnection(shared, std::move(pipe), caller, acceptedMs);
    } else if (taken != TakeResult::Stopped) {
        RefuseConnection(shared, pipe, caller, taken, ReplyFrom::OwnThread);
    } else {
        DropForStop(pipe);
    }
}

// Admits a caller whose rights are known, without waiting for anything: a
// free slot of its budget gives it a connection thread; a uid at its own
// limit, a stranger and a uid that keeps being told so are refused at once;
// anyone else may wait for a slot on a thread of its own. False once the
// server stops.
bool Admit(const SharedPtr &shared, platform::PipeConnection &pipe, const CallerRights &caller, std::int64_t acceptedMs)
{
    const TakeResult taken = shared->slots.take(caller, 0);
    if (taken == TakeResult::Stopped) {
        DropForStop(pipe);
        return false;
    }
    if (taken == TakeResult::Taken) {
        const auto held = std::make_shared<platform::PipeConnection>(std::move(pipe));
        if (!shared->threads->start([shared, held, caller, acceptedMs] { HandleConnection(shared, std::move(*held), caller, acceptedMs); })) {
            shared->slots.release(caller);
            logNoConnectionThread();
        }
        return true;
    }
    if (taken == TakeResult::Full && shared->slots.beginSlotWait(caller)) {
        const auto held = std::make_shared<platform::PipeConnection>(std::move(pipe));
        if (shared->threads->start(
                [shared, held, caller, acceptedMs] { WaitForSlotAndServe(shared, std::move(*held), caller, acceptedMs); })) {
            return true;
        }
        shared->slots.endSlotWait(caller);
        pipe = std::move(*held);
    }
    RefuseConnection(shared, pipe, caller, taken, ReplyFrom::AcceptThread);
    return true;
}

// Looks the caller's rights up (which may block), then admits it, waiting
// for a slot here (this thread is the caller's own already).
void LookUpAndServe(SharedPtr shared, platform::PipeConnection pipe, std::int64_t acceptedMs)
{
    const platform::PeerIdentity peer = pipe.peer();
    const CallerRights caller = ReadCallerRights(peer);
    shared->slots.endLookup(peer.uid);
    if (shared->stop.load()) {
        DropForStop(pipe);
        return;
    }
    const bool mayWait = caller.member() && !shared->slots.refusedAtOnce(caller);
    const TakeResult taken = shared->slots.take(caller, mayWait ? shared->limits.slotWaitMs : 0);
    if (taken == TakeResult::Taken) {
        HandleConnection(shared, std::move(pipe), caller, acceptedMs);
    } else if (taken != TakeResult::Stopped) {
        RefuseConnection(shared, pipe, caller, taken, ReplyFrom::OwnThread);
    } else {
        DropForStop(pipe);
    }
}

// Sleeps up to `ms` in short steps, returning early once the stop flag is set.
void pauseUnlessStopped(const std::atomic<bool> &stop, int ms)
{
    for (int waited = 0; waited < ms && !stop.load(); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes the callers' dropped-line counts once a minute until the stop.
void FlushLoop(SharedPtr shared)
{
    std::unique_lock<std::mutex> lock(shared->stopMutex);
    while (!shared->stop.load()) {
        shared->stopping.wait_for(lock, std::chrono::milliseconds(kCallerLogWindowMs / 4));
        lock.unlock();
        FlushCallerLogCounts();
        lock.lock();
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
    if (options_.reservedConnections < 0 || options_.reservedConnections >= options_.maxConnections) {
        options_.reservedConnections = options_.maxConnections - 1;
    }
    if (options_.maxConnectionsPerUser < 1) {
        options_.maxConnectionsPerUser = 1;
    }
    if (options_.maxPendingLookups < 1) {
        options_.maxPendingLookups = 1;
    }
}

IpcServer::~IpcServer()
{
    Stop();
}

int IpcServer::ConnectionCount() const
{
    return shared_ ? shared_->slots.count() : 0;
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
    auto shared = std::make_shared<Shared>(options_);
    shared->table = options_.table ? *options_.table : GetOpTable();
    connections_.reopen();
    shared->threads = &connections_;
    shared_ = shared;
    pipe_ = std::move(pipe);
    try {
        acceptThread_ = std::thread(&IpcServer::AcceptLoop, this);
    } catch (const std::system_error &) {
        pipe_.reset();
        return platform::kGeneralFailure;
    }
    try {
        flushThread_ = std::thread(FlushLoop, shared);
    } catch (const std::system_error &) {
        // The counts are then written with the next caller line after the minute.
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
        const std::int64_t acceptedMs = platform::monotonicMs();
        // The client is checked before it may take a slot: a program the
        // service does not serve is closed at once.
        std::string imagePath;
        std::uint32_t pid = 0;
        if (!CheckPipeClient(pipe, imagePath, pid)) {
            // It is told so, and reads that answer whenever it writes.
            shared->busy.reply(pipe, kRefusedClientLingerMs, MakeRefusedClientReply());
            continue;
        }
        CallerRights caller;
        if (QuickCallerRights(pipe.peer(), caller)) {
            if (!Admit(shared, pipe, caller, acceptedMs)) {
                break;
            }
            continue;
        }
        // Who the caller is needs the user database: asked on a thread of
        // its own, so a slow directory service holds up no other caller.
        const std::uint32_t uid = pipe.peer().uid;
        if (!shared->slots.beginLookup(uid)) {
            CallerRights unknown;
            unknown.known = true;
            unknown.uid = uid;
            RefuseConnection(shared, pipe, unknown, TakeResult::Full, ReplyFrom::AcceptThread);
            continue;
        }
        const auto held = std::make_shared<platform::PipeConnection>(std::move(pipe));
        if (!shared->threads->start([shared, held, acceptedMs] { LookUpAndServe(shared, std::move(*held), acceptedMs); })) {
            shared->slots.endLookup(uid);
            logNoConnectionThread();
        }
    }
}

bool IpcServer::Stop()
{
    if (!acceptThread_.joinable()) {
        return connections_.unjoined() == 0;
    }
    const std::int64_t begun = platform::monotonicMs();
    // No change is made from now on that was not on its way already: one
    // waiting for a store's lock is answered at once that nothing changed.
    shared_->admission.beginStop();
    {
        std::lock_guard<std::mutex> lock(shared_->stopMutex);
        shared_->stop.store(true);
    }
    // What runs for a caller ends now: the programs an operation started
    // are killed, and every connection waiting for its next request wakes.
    shared_->children.stop();
    shared_->interruptConnections(false);
    shared_->slots.stop();
    shared_->busy.stop();
    shared_->stopping.notify_all();
    pipe_->interrupt();
    acceptThread_.join();
    if (flushThread_.joinable()) {
        flushThread_.join();
    }
    pipe_->close();
    pipe_.reset();
    const auto leftOf = [begun](int boundMs) {
        const std::int64_t left = boundMs - (platform::monotonicMs() - begun);
        return left > 0 ? int(left) : 0;
    };
    bool ended = connections_.stop(leftOf(kConnectionsWriteStopMs));
    if (!ended) {
        // A change made already is answered before its connection is cut:
        // its reply is written first, within the stop's time.
        shared_->admission.waitForAdmitted(leftOf(kAdmittedChangesStopMs));
        // A reply its client does not take holds its thread no longer.
        shared_->interruptConnections(true);
        ended = connections_.stop(leftOf(kConnectionsStopMs));
    }
    if (!ended) {
        // Kept and joined when the server goes; the service program ends
        // the process instead (see ServiceHost.h).
        WriteSvcLog(kSvcLogWarn, "IPC 连接线程未在 %d 秒内结束", kConnectionsStopMs / 1000);
    }
    FlushCallerLogCounts(true);
    WriteSvcLog(kSvcLogInfo, "IPC 服务端已停止");
    return ended;
}
