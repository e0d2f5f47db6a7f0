/*
 * Filters a page's navigation by URL scheme and sends its console output to the saver log. Each
 * permitted main-frame address is remembered before its load begins, so that a failed load can
 * later be reported under the address it was meant for.
 */
#include "saver/view/SaverWebPage.h"

#include "saver/settings/SaverLog.h"
#include "saver/view/WebEnvironment.h"

#include <QUrl>

namespace vx {

bool SaverWebPage::isAllowedScheme(const QString &scheme)
{
    // Anything not listed is refused, including file, javascript and an address with no scheme.
    const QString s = scheme.toLower();
    return s == QLatin1String(kSaverScheme) || s == QLatin1String("https") || s == QLatin1String("http") ||
           s == QLatin1String("about") || s == QLatin1String("data") || s == QLatin1String("blob");
}

bool SaverWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (isAllowedScheme(url.scheme())) {
        // Frames inside the page navigate too, but must not replace the address of the main
        // document.
        if (isMainFrame) {
            lastMainFrameUrl_ = url;
        }
        return true;
    }
    SaverLog("navigation refused: %s", url.toString().left(200).toUtf8().constData());
    return false;
}

void SaverWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                            const QString &source)
{
    SaverLog("console: %s (%s:%d)", message.left(300).toUtf8().constData(),
             source.left(200).toUtf8().constData(), line);
}

} // namespace vx
