#include "dovrel/items/shell/ShortcutFileWriter.h"

#include "platform/shell/ShellLink.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_writerMutex;
ShortcutFileWriter g_writer;

std::string native(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

bool defaultWriter(const QString &target, const QString &shortcutPath, const QString &description,
                   const QString &arguments, const QString &workingDir)
{
    platform::ShortcutInfo info;
    info.kind = platform::ShortcutKind::DesktopEntry;
    info.target = native(target);
    info.description = description.toStdString();
    info.arguments = arguments.toStdString();
    info.workingDir = native(workingDir);
    // Written in a hidden folder beside it first (the launcher takes its name
    // from its file name) and then put in place without replacing anything
    // that appeared there meanwhile.
    static std::atomic<unsigned> counter{0};
    const QFileInfo link(shortcutPath);
    const QString stagingDir = QStringLiteral("%1/.dvlink-%2-%3").arg(link.absolutePath()).arg(::getpid()).arg(counter++);
    const QString staging = stagingDir + QLatin1Char('/') + link.fileName();
    platform::Error err = ::mkdir(QFile::encodeName(stagingDir).constData(), 0700) == 0
                              ? platform::writeDesktopShortcut(native(staging), info)
                              : platform::lastError();
    if (err == platform::kOk &&
        ::renameat2(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD,
                    QFile::encodeName(shortcutPath).constData(), RENAME_NOREPLACE) != 0) {
        err = platform::lastError();
    }
    QFile::remove(staging);
    ::rmdir(QFile::encodeName(stagingDir).constData());
    qDebug().noquote() << "shortcut:" << shortcutPath << "->" << target << "error" << err;
    return err == platform::kOk;
}

} // namespace

void setShortcutFileWriter(ShortcutFileWriter writer)
{
    std::lock_guard<std::mutex> lock(g_writerMutex);
    g_writer = std::move(writer);
}

bool writeShortcutFile(const QString &target, const QString &shortcutPath, const QString &description,
                       const QString &arguments, const QString &workingDir)
{
    ShortcutFileWriter writer;
    {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        writer = g_writer;
    }
    if (!writer) {
        writer = defaultWriter;
    }
    return writer(target, shortcutPath, description, arguments, workingDir);
}
