#pragma once
// Serves the virtual host from the web root: only regular files inside the
// root (symbolic links resolved) are answered, everything else is "not found".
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

private:
    QString root_;
};

} // namespace vx
