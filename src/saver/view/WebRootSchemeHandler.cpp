#include "saver/view/WebRootSchemeHandler.h"

#include "saver/view/WebEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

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
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        return QString();
    }
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return target.startsWith(prefix) ? target : QString();
}

void WebRootSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kVirtualHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString path = resolve(root_, url.path(QUrl::FullyDecoded));
    if (path.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(path, job); // lives as long as the job reads it
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeDb;
    job->reply(mimeDb.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(), file);
}

} // namespace vx
