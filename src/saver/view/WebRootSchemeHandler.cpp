/*
 * Answers the pages' requests with files from the web root. requestStarted checks the host,
 * resolve() turns the URL path into a canonical file name, and openServed() opens that name and
 * checks the place of what it opened; a failure at any step ends the job as UrlNotFound. Both
 * checks compare against the canonical root, so the root may itself be a symbolic link.
 */
#include "saver/view/WebRootSchemeHandler.h"

#include "saver/view/WebEnvironment.h"

#include "platform/fs/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vx {

QString WebRootSchemeHandler::resolve(const QString &root, const QString &urlPath)
{
    if (root.isEmpty()) {
        return QString();
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return QString();
    }
    QString rel = urlPath;
    while (rel.startsWith(QLatin1Char('/'))) {
        rel.remove(0, 1);
    }
    if (rel.isEmpty()) {
        rel = QStringLiteral("index.html");
    }
    const QFileInfo info(canonicalRoot + QLatin1Char('/') + rel);
    // Links and ".." steps are worked out here, so the prefix test below judges the real location.
    // A missing file gives an empty name.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        return QString();
    }
    // The closing "/" makes the match end at a folder boundary: without it the root "/a/web" would
    // also accept "/a/web2/x".
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return target.startsWith(prefix) ? target : QString();
}

QFile *WebRootSchemeHandler::openServed(const QString &root, const QString &path, QObject *parent)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || path.isEmpty()) {
        return nullptr;
    }
    // Only a regular file opens, and without waiting (a named pipe put there
    // would hold the page); what was opened must still lie inside the root.
    int fd = -1;
    if (platform::openRegularFile(QFile::encodeName(path).toStdString(), fd) != platform::kOk) {
        return nullptr;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX];
    // readlink() adds no terminator, so the returned length marks the end. On failure `opened`
    // stays empty and the prefix test refuses it.
    const ssize_t length = ::readlink(link, real, sizeof real - 1);
    const QString opened = length > 0 ? QFile::decodeName(QByteArray(real, int(length))) : QString();
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    if (!opened.startsWith(prefix)) {
        ::close(fd);
        return nullptr;
    }
    auto *file = new QFile(parent);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }
    return file;
}

void WebRootSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kVirtualHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Decoded before it is checked, so "%2e%2e" is judged as "..".
    const QString path = resolve(root_, url.path(QUrl::FullyDecoded));
    if (path.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile *file = openServed(root_, path, job); // lives as long as the job reads it
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeDb;
    // The type comes from the file name's extension alone; the content is not examined.
    job->reply(mimeDb.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(), file);
}

} // namespace vx
