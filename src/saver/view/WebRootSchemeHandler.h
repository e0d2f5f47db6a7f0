#pragma once
// Serves the virtual host from the web root: only regular files inside the
// root (symbolic links resolved) are answered, everything else is "not found".
#include <QFile>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace vx {

class WebRootSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    void setWebRoot(const QString &root) { root_ = root; }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The file a request path names inside `root`, "" when it is outside,
    // missing or not a regular file.
    static QString resolve(const QString &root, const QString &urlPath);
    // Opens a file resolve() named: null unless it is a regular file and the
    // opened file itself still lies inside `root` (a name swapped for a link
    // after resolve() is not followed out; a named pipe does not block).
    static QFile *openServed(const QString &root, const QString &path, QObject *parent);

private:
    QString root_;
};

} // namespace vx
