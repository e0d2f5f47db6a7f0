/*
 * Finds the installed screen-saver program, compares nothing itself but fetches the catalogue's
 * offer, and swaps in a verified download by renames. fetchProgramVersion turns the version
 * document into a ProgramVersion, which updateProgram then holds the downloaded bytes against
 * before anything is written to disk. The new bytes land in a temporary file beside the program,
 * and replaceFile moves that file into place. A swap that was cut off is repaired by
 * removeProgramUpdateLeftovers, which the sweep runs on a pool thread for the candidate paths. The
 * state shared between threads is the rename hook, kept under a mutex.
 */
#include "dovrel/settings/stores/SaverProgramUpdate.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/settings/stores/CatalogueStore.h"
#include "dovrel/settings/stores/ElfVersionNote.h"
#include "platform/Error.h"
#include "platform/fs/AtomicFile.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace saver_store {

namespace {

// Guards gRenameHook, which setRenameHook may replace on one thread while renameFile reads it on
// another.
std::mutex gHookMutex;
detail::RenameHook gRenameHook;

QString text(const char *source)
{
    return QCoreApplication::translate("SaverStore", source);
}

QString programName()
{
    return QString::fromStdString(platform::programFileName(platform::Program::Saver));
}

QString programUrl()
{
    return catalogue::baseUrl() + QStringLiteral("/glimra/") + programName();
}

// rename(2), or the injected failure; false with errno set.
bool renameFile(const QString &from, const QString &to)
{
    // The hook is copied under the lock and called after the lock is released, so a hook that
    // itself calls setRenameHook does not deadlock.
    detail::RenameHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gRenameHook;
    }
    if (hook) {
        // A hook returning EBUSY makes this rename fail with errno EBUSY and leaves the disk
        // untouched; 0 falls through to the real rename.
        if (const int injected = hook(from, to)) {
            errno = injected;
            return false;
        }
    }
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts `temp` in place of `program`, directly or by moving the old file aside.
bool replaceFile(const QString &temp, const QString &program, int &lastError)
{
    // The temporary file lies in the program's own folder, so one rename replaces the program in a
    // single step and no moment exists without a program file.
    if (renameFile(temp, program)) {
        return true;
    }
    const QString old = program + QStringLiteral(".old");
    ::unlink(QFile::encodeName(old).constData());
    bool ok = false;
    // Between this rename and the next no file bears the program's name. A process killed there
    // leaves just the ".old" copy, which removeProgramUpdateLeftovers renames back.
    if (renameFile(program, old)) {
        ok = renameFile(temp, program);
        // errno is saved before the rollback below, whose own rename could overwrite it. After a
        // success the value means nothing, and updateProgram does not read it.
        lastError = errno;
        if (!ok) {
            renameFile(old, program);
        }
    } else {
        lastError = errno;
    }
    return ok;
}

} // namespace

namespace {

// The order counts: findSaverProgram takes the first path that is a file, while the leftover sweep
// looks at each of them.
QStringList saverProgramCandidates()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = programName();
    return {
        dir + QLatin1Char('/') + name,
        dir + QStringLiteral("/Glimra/") + name,
        dir + QStringLiteral("/../Glimra/") + name,
        dir + QStringLiteral("/../saver/") + name, // the desktop program's build tree
    };
}

} // namespace

QString findSaverProgram()
{
    for (const QString &candidate : saverProgramCandidates()) {
        const QFileInfo info(candidate);
        if (info.isFile()) {
            // cleanPath folds the ".." of the later candidates: "/opt/app/../Glimra/x" becomes
            // "/opt/Glimra/x".
            return QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return QString();
}

QString programFileVersion(const QString &path)
{
    return readElfVersionNote(path);
}

// `out` is filled even when the version is missing and the result is false, so callers must go by
// the return value.
bool fetchProgramVersion(ProgramVersion *out, QString *error)
{
    QByteArray body;
    if (!catalogue::httpGet(catalogue::saverKind(), catalogue::baseUrl() + QStringLiteral("/glimra/version.json"),
                            &body, error)) {
        return false;
    }
    QJsonObject object;
    QString why;
    if (!catalogue::readJsonObject(catalogue::saverKind(), body, &object, &why)) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "版本清单解析失败：%1")).arg(why));
        return false;
    }
    ProgramVersion found;
    const QJsonValue version = object.value(QStringLiteral("version"));
    found.version = version.isString() ? version.toString().trimmed() : QString();
    const QJsonValue size = object.value(QStringLiteral("size"));
    const double bytes = size.isDouble() ? std::trunc(size.toDouble()) : 0.0;
    // The bound keeps the cast within qint64, whose largest value is about 9.22e18; casting a
    // double beyond it is undefined. A size of 1024.7 becomes 1024, and a size given as a string
    // becomes 0, which turns the size check in updateProgram off.
    found.size = (std::isfinite(bytes) && std::fabs(bytes) < 9.2e18) ? static_cast<qint64>(bytes) : 0;
    const QJsonValue sha = object.value(QStringLiteral("sha256"));
    // Lower case is required here because updateProgram matches and compares lower-case hex digits
    // only.
    found.sha256 = sha.isString() ? sha.toString().trimmed().toLower() : QString();
    if (out) {
        *out = found;
    }
    if (found.version.isEmpty()) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "版本清单里没有 version 字段")));
        return false;
    }
    return true;
}

// The whole download is held in memory and each check comes before the first write, so a refused
// download leaves the installed program as it was.
bool updateProgram(const QString &program, const ProgramVersion &offer, QString *error)
{
    QByteArray bytes;
    if (!catalogue::httpGet(catalogue::saverKind(), programUrl(), &bytes, error)) {
        return false;
    }
    if (offer.size > 0 && offer.size != bytes.size()) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "下载大小不对（%1 != %2）")).arg(bytes.size()).arg(offer.size));
        return false;
    }
    static const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
    // An empty or malformed digest is refused, so an offer without a checksum cannot be installed.
    if (!kDigest.match(offer.sha256).hasMatch()) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "版本清单里的 sha256 无效")));
        return false;
    }
    if (catalogue::sha256Hex(bytes) != offer.sha256) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "校验失败（屏保程序被改动过）")));
        return false;
    }
    // The literal is split because a hex escape takes as many hex digits as follow, and the "E" of
    // "ELF" would be read as one of them.
    if (!bytes.startsWith("\x7f" "ELF")) {
        setErrorText(error, text(QT_TRANSLATE_NOOP("SaverStore", "下载的文件不是屏保程序")));
        return false;
    }
    // The new program goes to a file of a unique name beside the old one (no
    // link or pipe planted there is followed), with the old file's mode (never
    // set-user-ID, set-group-ID or sticky), or as a new program takes it under the umask.
    struct stat st;
    const std::string programPath = QFile::encodeName(program).toStdString();
    // lstat does not follow links, so a symbolic link at the program's path is not regular and its
    // target's mode is not taken over.
    const bool regular = ::lstat(programPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string tempPath;
    const unsigned mode = regular ? unsigned(st.st_mode & 0777) : platform::modeAfterUmask(0755);
    if (platform::writeTempBeside(programPath, bytes.toStdString(), mode, tempPath) != platform::kOk) {
        setErrorText(error, catalogue::storeText(catalogue::saverKind(), "写入文件失败：%1").arg(program));
        return false;
    }
    const QString temp = QFile::decodeName(QByteArray::fromStdString(tempPath));
    int lastError = 0;
    if (replaceFile(temp, program, lastError)) {
        return true;
    }
    setErrorText(error,
             text(QT_TRANSLATE_NOOP("SaverStore",
                                    "替换屏保程序失败：文件可能正在运行，请关闭屏保预览后重试（错误码 %1）"))
                 .arg(platform::fromErrno(lastError)));
    ::unlink(QFile::encodeName(temp).constData());
    return false;
}

// `beforeMs` is a cut-off in milliseconds since the epoch: temporary files modified at or after it
// stay, since an update of this run may still be writing them. The result counts the restored
// program and the removed files.
int removeProgramUpdateLeftovers(const QString &program, qint64 beforeMs)
{
    if (program.isEmpty()) {
        return 0;
    }
    int handled = 0;
    const QFileInfo info(program);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray old = path + ".old";
    struct stat st {};
    const bool programThere = ::lstat(path.constData(), &st) == 0;
    // The copy is taken back only if it is a regular file of the effective user. RENAME_NOREPLACE
    // makes the rename fail if a program has appeared since the lstat above, instead of
    // overwriting it.
    if (!programThere && ::lstat(old.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // Cut off between the two renames of a replace: the old program is all there is.
        handled += !programThere && ::renameat2(AT_FDCWD, old.constData(), AT_FDCWD, path.constData(),
                                                RENAME_NOREPLACE) == 0
                       ? 1
                       : 0;
    }
    static const QRegularExpression kTemp(QStringLiteral("^\\.tmp\\.[A-Za-z0-9]{6}$"));
    const QString prefix = info.fileName();
    const QStringList names = QDir(info.absolutePath()).entryList({prefix + QStringLiteral(".tmp.*")},
                                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // The glob is wider than the names wanted: ".tmp.a1B2c3" passes this test, ".tmp.backup1"
        // with its seven characters does not.
        if (!kTemp.match(name.mid(prefix.size())).hasMatch()) {
            continue;
        }
        const QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + name);
        // The modification time is brought to milliseconds: 5 s and 250000000 ns give 5250.
        if (::lstat(temp.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000 < beforeMs &&
            ::unlink(temp.constData()) == 0) {
            ++handled;
            diagLog(DiagCategory::App, QStringLiteral("[saver] removed %1: the new program an update cut off in an "
                                                      "earlier run was writing")
                                           .arg(QFile::decodeName(temp)));
        }
    }
    return handled;
}

void startProgramUpdateLeftoverSweep()
{
    // Taken before the task is queued, so a file written by an update that starts while the task
    // waits for a pool thread is younger than the cut-off and is kept.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QThreadPool::globalInstance()->start([now] {
        // Where the program is, or where only its old copy is left.
        for (const QString &program : saverProgramCandidates()) {
            if (!QFileInfo(program).isFile() && !QFileInfo(program + QStringLiteral(".old")).isFile()) {
                continue;
            }
            if (const int handled = removeProgramUpdateLeftovers(QDir::cleanPath(program), now)) {
                qInfo("saver: cleared %d leftovers of an update cut off in an earlier run", handled);
            }
        }
    });
}

namespace detail {

void setRenameHook(RenameHook hook)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gRenameHook = std::move(hook);
}

} // namespace detail

} // namespace saver_store
