#include "dovrel/core/startup/SingleInstance.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/startup/StartupRequests.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/startup/UpdateClosingFlag.h"
#include "platform/process/Process.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>

#include <cstdlib>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <QThread>
#include <QWidget>

const char *const kSingleInstanceMutexName = "Local\\Dovrel.SingleInstance";

namespace {

constexpr int kChannelSize = 2;

// Locks the channel for the scope; `ok` tells whether it did.
class ChannelLock {
public:
    explicit ChannelLock(QSharedMemory &channel) : channel_(channel), ok_(channel.lock()) {}
    ~ChannelLock()
    {
        if (ok_) {
            channel_.unlock();
        }
    }
    bool ok() const { return ok_; }

private:
    QSharedMemory &channel_;
    bool ok_;
};

// The segment key the system derives from the channel's key file: from the
// file's inode, of which only the low 16 bits count, so two key files of two
// programs (two users' temp folders, or a test's) can give one key.
key_t channelSegmentKey(const QByteArray &keyFile)
{
    return ::ftok(keyFile.constData(), 'Q');
}

bool ownAndPrivate(const struct shmid_ds &ds)
{
    const uid_t me = ::geteuid();
    return ds.shm_perm.uid == me && ds.shm_perm.cuid == me && (ds.shm_perm.mode & 077) == 0;
}

// The first instance holds the mutex, so a segment under its channel's key
// that a running process has attached, or that is not this user's own and
// private, is another program's, whose key file happens to give the same key
// (or a stranger's, planted): writing into it would take that program's
// messages, or hand ours to it. The key file is then made anew (a new inode,
// so another key) until its key is free or names a private segment of ours
// that nobody uses (one an earlier instance left). A second instance derives
// the key from the same file, so it finds the segment made here.
void avoidAnotherProgramsSegment(const QSharedMemory &channel)
{
    const QByteArray keyFile = QFile::encodeName(channel.nativeKey());
    const int made = ::open(keyFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
    }
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const key_t key = channelSegmentKey(keyFile);
        const int id = key == key_t(-1) ? -1 : ::shmget(key, 0, 0);
        struct shmid_ds ds {};
        if (id < 0 || ::shmctl(id, IPC_STAT, &ds) != 0 || (ds.shm_nattch == 0 && ownAndPrivate(ds))) {
            return;
        }
        // The new file is made beside the old one before it replaces it, so
        // it cannot get the old file's inode back.
        QByteArray fresh = keyFile + ".XXXXXX";
        const int fd = ::mkstemp(fresh.data());
        if (fd < 0) {
            return;
        }
        ::close(fd);
        if (::rename(fresh.constData(), keyFile.constData()) != 0) {
            ::unlink(fresh.constData());
            return;
        }
        tracePhase("single-instance: the channel's key was another program's; key file made anew");
    }
}

} // namespace

QString commandChannelKey()
{
    return QStringLiteral("DVDeskTop");
}

QString commandChannelSystemKey()
{
    // Qt keeps its shared-memory key files in the temp folder, which users
    // may share: the user id keeps each user's channel their own.
    return commandChannelKey() + QStringLiteral("-u") + QString::number(::getuid());
}

ChannelMessage secondInstanceMessage(const QStringList &args)
{
    static const QString kPrefix = QStringLiteral("--open-settings=");
    ChannelMessage message;
    message.command = kChannelRaise;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--open-settings")) {
            message.command = kChannelOpenSettings;
        } else if (arg.startsWith(kPrefix)) {
            message.command = kChannelOpenSettings;
            message.page = settingsPageFromText(arg.mid(kPrefix.size()), message.page);
        }
    }
    return message;
}

bool writeChannelMessage(QSharedMemory &channel, const ChannelMessage &message)
{
    ChannelLock lock(channel);
    if (!lock.ok() || !channel.data() || channel.size() < 1) {
        return false;
    }
    auto *bytes = static_cast<unsigned char *>(channel.data());
    bytes[0] = static_cast<unsigned char>(message.command);
    if (channel.size() >= kChannelSize) {
        bytes[1] = static_cast<unsigned char>(message.page);
    }
    return true;
}

bool takeChannelMessage(QSharedMemory &channel, ChannelMessage &message)
{
    message = ChannelMessage();
    ChannelLock lock(channel);
    if (!lock.ok() || !channel.data() || channel.size() < 1) {
        return false;
    }
    auto *bytes = static_cast<unsigned char *>(channel.data());
    if (bytes[0] == 0) {
        return false;
    }
    message.command = bytes[0];
    bytes[0] = 0;
    if (channel.size() >= kChannelSize) {
        message.page = bytes[1];
        bytes[1] = 0;
    }
    return true;
}

SingleInstanceGuard::SingleInstanceGuard() = default;

SingleInstanceGuard::~SingleInstanceGuard()
{
    releaseChannel();
    releaseMutex();
}

bool SingleInstanceGuard::acquire()
{
    if (mutex_.create(kSingleInstanceMutexName) != platform::kOk) {
        tracePhase("single-instance: mutex create failed");
    } else if (mutex_.alreadyExisted()) {
        return false;
    }
    openChannel();
    return true;
}

bool channelIsOwnAndPrivate(const QSharedMemory &channel)
{
    // Qt keys its segment by ftok of its key file with the id 'Q'.
    const key_t key = channelSegmentKey(QFile::encodeName(channel.nativeKey()));
    const int id = key == key_t(-1) ? -1 : ::shmget(key, 0, 0);
    struct shmid_ds ds {};
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ownAndPrivate(ds);
}

void SingleInstanceGuard::openChannel()
{
    channel_ = std::make_unique<QSharedMemory>(commandChannelSystemKey());
    avoidAnotherProgramsSegment(*channel_);
    if (!channel_->create(kChannelSize, QSharedMemory::ReadWrite) &&
        !channel_->attach(QSharedMemory::ReadWrite)) {
        tracePhase("single-instance: no command channel");
        channelAvailable_ = false;
        return;
    }
    if (!channelIsOwnAndPrivate(*channel_)) {
        // Made by another user, or one others may write: what it carries
        // would be a stranger's command.
        tracePhase("single-instance: the command channel is not this user's own");
        channel_.reset();
        channelAvailable_ = false;
        return;
    }
    writeChannelMessage(*channel_, ChannelMessage());
    channelAvailable_ = true;
}

void SingleInstanceGuard::releaseMutex()
{
    mutex_.close();
}

void SingleInstanceGuard::releaseChannel()
{
    channelAvailable_ = false;
    channel_.reset(); // detaches
}

bool sendToFirstInstance(const ChannelMessage &message, int retries, int retryMs)
{
    QSharedMemory channel(commandChannelSystemKey());
    bool attached = channel.attach(QSharedMemory::ReadWrite);
    for (int i = 0; !attached && i < retries; ++i) {
        QThread::msleep(static_cast<unsigned long>(retryMs));
        attached = channel.attach(QSharedMemory::ReadWrite);
    }
    if (!attached) {
        return false;
    }
    const bool written = writeChannelMessage(channel, message);
    channel.detach();
    return written;
}

bool firstInstanceTookMessage(int boundMs, int pollMs)
{
    QSharedMemory channel(commandChannelSystemKey());
    if (!channel.attach(QSharedMemory::ReadWrite)) {
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    bool taken = false;
    for (;;) {
        {
            ChannelLock lock(channel);
            taken = !lock.ok() || !channel.data() || channel.size() < 1 ||
                    static_cast<const unsigned char *>(channel.data())[0] == 0;
        }
        if (taken || clock.elapsed() >= boundMs) {
            break;
        }
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    channel.detach();
    return taken;
}

QString lockHolderText()
{
    QStringList holders;
    for (const pid_t pid : platform::NamedMutex::holders(kSingleInstanceMutexName)) {
        const std::string program = platform::executablePathOf(pid);
        const QString name = QFileInfo(QFile::decodeName(program.c_str())).fileName();
        holders << (name.isEmpty() ? QString::number(pid)
                                   : QCoreApplication::translate("SingleInstance", "%1（%2）").arg(pid).arg(name));
    }
    return holders.isEmpty() ? QStringLiteral("?") : holders.join(QCoreApplication::translate("SingleInstance", "、"));
}

namespace {

// Says why this second start ends: the trace and the log name the holders,
// and the user is told in a box (unless `ask` is false).
QString tellSecondStartEnds(const char *phase, const char *sentence, bool ask)
{
    const QString holders = lockHolderText();
    const QString text = QCoreApplication::translate("SingleInstance", sentence).arg(holders);
    tracePhase(phase, holders.toUtf8().constData());
    qWarning("%s", qPrintable(text));
    if (ask) {
        platform::box::warning(nullptr, QCoreApplication::translate("GlobalStrings", "Dovrel"), text);
    }
    return text;
}

} // namespace

QString tellFirstInstanceDoesNotAnswer(bool ask)
{
    return tellSecondStartEnds("single-instance: the running instance does not answer",
                               QT_TRANSLATE_NOOP("SingleInstance",
                                                 "Dovrel 已在运行（进程 %1），但它没有响应，所以这次启动没有打开窗口。\n"
                                                 "结束该进程后再启动 Dovrel 即可。"),
                               ask);
}

QString tellFirstInstanceCannotBeReached(bool ask)
{
    return tellSecondStartEnds("single-instance: the running instance has no command channel",
                               QT_TRANSLATE_NOOP("SingleInstance",
                                                 "Dovrel 已在运行（进程 %1），但这次启动的请求无法交给它：它没有可接收消息的"
                                                 "命令通道，所以这次启动没有打开窗口。\n结束该进程后再启动 Dovrel 即可。"),
                               ask);
}

void pollCommandChannel(QSharedMemory *channel, bool channelAvailable, UpdateClosingFlag &closingFlag)
{
    if (!channelAvailable || !channel) {
        return;
    }
    ChannelMessage message;
    if (takeChannelMessage(*channel, message)) {
        IDesktopWindow *desk = desktopWindow();
        if (message.command == kChannelOpenSettings) {
            if (desk) {
                desk->OpenSettingsPage(message.page);
            }
        } else if (message.command == kChannelRaise) {
            if (desk && desk->widget()) {
                QWidget *window = desk->widget()->window();
                window->raise();
                window->activateWindow();
            }
            tracePhase("already-running: raised desktop window");
        }
    }
    if (closingFlag.asksToQuit(QFile::encodeName(dataRoot() + QStringLiteral("/update_closing.flag")).toStdString())) {
        tracePhase("update.closing: quit for update");
        platform::endProgram();
    }
}
