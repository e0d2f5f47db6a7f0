#pragma once
// One desktop program per user session. The first instance holds the named
// mutex "Local\Dovrel.SingleInstance" and a two-byte shared memory, the
// command channel "DVDeskTop"; a second instance writes one command into the
// channel and ends. The first instance polls the channel every 500 ms; the
// same poll watches for the updater's "update_closing.flag".
//
// Channel bytes: 0 the command (0 none, 1 open the settings centre on the
// page in byte 1, 2 raise the desktop window), 1 the page (0..9). Every
// access happens under the segment's inter-process lock.
#include "platform/process/NamedMutex.h"

#include <QString>
#include <QStringList>

#include <memory>

class QSharedMemory;
class UpdateClosingFlag;

extern const char *const kSingleInstanceMutexName; // "Local\\Dovrel.SingleInstance"

// The channel's key, "DVDeskTop".
QString commandChannelKey();
// The key the channel is opened with: the name above, per user.
QString commandChannelSystemKey();

enum ChannelCommand : int { kChannelNone = 0, kChannelOpenSettings = 1, kChannelRaise = 2 };

struct ChannelMessage {
    int command = kChannelNone;
    int page = 0;
};

// What a second instance sends for its arguments: the settings request when
// there is one ("--open-settings" or "--open-settings=..."), else raise.
ChannelMessage secondInstanceMessage(const QStringList &args);

// Writes a message into an attached channel; false when it cannot be locked.
bool writeChannelMessage(QSharedMemory &channel, const ChannelMessage &message);
// Takes the pending message out of an attached channel (the bytes go back to
// 0); false when there is none or the channel cannot be locked.
bool takeChannelMessage(QSharedMemory &channel, ChannelMessage &message);

class SingleInstanceGuard {
public:
    SingleInstanceGuard();
    ~SingleInstanceGuard();

    // Takes the mutex. True for the first instance, which then also has the
    // channel when channelAvailable(); false for a second instance. A mutex
    // that cannot be created is traced, and the program runs as first instance.
    // A channel found made by another user, or open to others, is not used;
    // neither is another program's segment that its key file happens to share
    // the system's key with (the key file is then made anew).
    bool acquire();

    bool channelAvailable() const { return channelAvailable_; }
    QSharedMemory *channel() const { return channel_.get(); }

    // Lets the mutex go (after the event loop, or in a second instance).
    void releaseMutex();
    // Detaches from the channel.
    void releaseChannel();

private:
    void openChannel();

    platform::NamedMutex mutex_;
    std::unique_ptr<QSharedMemory> channel_;
    bool channelAvailable_ = false;
};

// Second instance: attaches to the channel (retrying every `retryMs`, at most
// `retries` more times), writes the message and detaches. False when the
// channel could not be reached; the message is then lost.
bool sendToFirstInstance(const ChannelMessage &message, int retries = 20, int retryMs = 50);

// Second instance, after its message was written: whether the first
// instance took it (the command byte back at 0) within `boundMs`, looking
// every `pollMs`. True also when the channel cannot be reached (nothing can
// be told then). The first instance takes a message at its next poll, every
// 500 ms once its event loop runs.
bool firstInstanceTookMessage(int boundMs, int pollMs = 100);

// How long a second instance waits for the first to take its message.
constexpr int kFirstInstanceAnswerMs = 15000;

// A second instance whose message the first instance never took: the lock
// is held by a process that does not answer (hung, or a copy of the program
// stuck before it ran anything). The trace and the log say so with the ids
// of the processes holding the lock, and the user is told in a box (`ask`
// false: only traced and logged, for tests). Returns the text told.
QString tellFirstInstanceDoesNotAnswer(bool ask = true);

// A second instance that could not write its message at all: the lock is held
// by a process without the command channel (a first instance that runs
// without it, or any other process holding the lock file locked). Said as
// above, naming the holders; returns the text told.
QString tellFirstInstanceCannotBeReached(bool ask = true);

// The processes holding the lock, each as its id and program name
// ("1234（dovrel64）"), "?" when none can be found.
QString lockHolderText();

// True when the attached channel's segment was made by this user, belongs to
// it and only it may use it.
bool channelIsOwnAndPrivate(const QSharedMemory &channel);

// One tick of the 500 ms poll: carries out a pending command on the desktop
// window, and quits the application when the updater's "update_closing.flag"
// asks it to (UpdateClosingFlag::asksToQuit). Does nothing without the channel.
void pollCommandChannel(QSharedMemory *channel, bool channelAvailable, UpdateClosingFlag &closingFlag);
