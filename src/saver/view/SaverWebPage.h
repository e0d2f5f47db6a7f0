#pragma once
// A web page with the browser's own dialogs switched off and navigation kept
// to the virtual host and the web (no local files, no script addresses).
#include <QUrl>
#include <QWebEnginePage>

namespace vx {

class SaverWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    // Schemes a page may navigate to.
    static bool isAllowedScheme(const QString &scheme);
    // The last address the main frame was allowed to go to (the one a failed
    // load was after: the page itself still names the document before it).
    const QUrl &lastMainFrameUrl() const { return lastMainFrameUrl_; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl lastMainFrameUrl_;
};

} // namespace vx
