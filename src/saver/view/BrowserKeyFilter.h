#pragma once
// Keeps the browser's own zoom and navigation keys away from the saver's
// views: pages see other keys as usual.
#include <QObject>

class QEvent;

namespace vx {

class BrowserKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one filter on the application (once per process).
    static void install();

    // True for a zoom wheel or a browser zoom, navigation or reload key.
    static bool isBrowserShortcut(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vx
