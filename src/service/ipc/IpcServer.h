#pragma once
// The service pipe's server. The accept thread checks each client before it
// gets anything: a program the service does not trust is closed at once and
// never holds a slot. A trusted client gets a connection thread of its own,
// which reads requests, dispatches them (each operation only when the
// caller's rights allow it, see CallerRights.h) and writes the replies until
// the client stops, goes idle or breaks the protocol.
//
// Slots: callers the machine knows share 8; each uid other than root (and
// the service's own user) holds at most 3 of them, and 2 are kept for root
// and administrators, one of which for root alone, so root is served
// whatever other users and administrators do. Other callers running a
// trusted program share a small budget of their own, so they cannot crowd
// the others out. When a caller's budget is spent it is told so with a busy
// reply before the close.
//
// The accept thread never waits: not for a slot, not for the user database,
// not for a client to take a reply. A uid at its own limit, a stranger
// without room and a uid that keeps being told the service is busy are
// refused at once; another caller the machine knows may wait a short while
// for a slot to free, on a thread of its own (a few at a time, fewer for one
// uid). Root is never refused because others hold slots: its requests wait
// in a queue of their own, without a cap, until a slot frees or nearly the
// client's whole operation time has passed, and a slot that frees while root
// waits is root's. A uid whose rights are not known yet (see QuickCallerRights) is
// looked up on a thread of its own, at most 4 at a time for one uid and 8 in
// all (past that the busy reply).
//
// Rights are read again for every operation that changes the system, when it
// runs (CurrentCallerRights): a connection keeps no rights its user lost.
//
// A program the service does not serve (ClientCheck) is answered error 5
// before its connection ends; every answer of the server, a refusal and a
// busy reply included, is followed by the end of its writes, never by a
// reset, so the client reads it whenever it writes its request.
#include "platform/Error.h"
#include "platform/process/ThreadBook.h"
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
    int maxConnectionsPerUser = 3;  // of one uid other than root and the service's own user
    int reservedConnections = 2;    // of the 8, kept for root and administrators
    int maxStrangerConnections = 2; // callers that are not users of this machine
    int maxPendingLookups = 8;      // callers whose rights are being looked up
    std::uint32_t slotWaitMs = 250;  // how long a client may wait for a slot before the busy reply
    std::uint32_t rootSlotWaitMs = 4000; // the same for root: within the clients' 5 s for an operation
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

    // Ends the accept thread and every connection within 3.3 s of the call:
    // the programs the operations started are killed at once, every
    // connection waiting for a request is woken and ends, and from the
    // moment the stop begins no change is made that was not on its way
    // already (one waiting for a store's lock included): its caller, the
    // caller of a request read after the stop and callers waiting for a slot
    // are answered 1115, the service is stopping and nothing was changed. A
    // change made already is finished and its reply written; after 2 s (or,
    // while such a reply is still on its way, 3 s) writes no client takes
    // are ended too. True when every
    // connection thread has ended and been joined; one still running then
    // (an operation that does not return) is joined when the server is
    // destroyed, so a program that must end now ends its process instead of
    // destroying the server (see ServiceHost). Nothing happens (and nothing
    // is logged) when the server is not running.
    bool Stop();

    bool IsRunning() const { return acceptThread_.joinable(); }
    // Connection threads running now (both budgets).
    int ConnectionCount() const;
    // The pipe name in use.
    const std::string &PipeName() const { return options_.pipeName; }

    struct Shared; // state the connection threads share with the server

private:
    void AcceptLoop();

    IpcServerOptions options_;
    platform::ThreadBook connections_; // the connection, slot-wait and look-up threads
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::PipeServer> pipe_;
    std::thread acceptThread_;
    std::thread flushThread_; // writes the callers' dropped-line counts once a minute
};
