/*
 * Picks the desktop view the process works with and formats the log texts about windows. A lookup
 * returns the override while one is set, else the real view, built on the first lookup that needs
 * it and then kept.
 */
#include "platform/gui/desktop/DesktopView.h"

#include "platform/gui/desktop/OffscreenDesktopView.h"
#include "platform/gui/desktop/X11DesktopView.h"

#include <QGuiApplication>

#include <memory>

namespace platform {

namespace {

DesktopView *g_override = nullptr;

DesktopView *realView()
{
    // Never destroyed: an object of the application's, with its own X
    // connection, must not end after it; the system closes the connection.
    static DesktopView *view = nullptr;
    if (!view) {
        std::unique_ptr<X11DesktopView> x11;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            x11 = std::make_unique<X11DesktopView>();
        }
        // With xcb but no X connection, the offscreen view takes over and the unique_ptr deletes
        // the unconnected one.
        if (x11 && x11->connected()) {
            view = x11.release();
        } else {
            view = new OffscreenDesktopView;
        }
    }
    return view;
}

} // namespace

DesktopView::DesktopView(QObject *parent) : QObject(parent) {}

DesktopView::~DesktopView() = default;

DesktopView *DesktopView::instance()
{
    return g_override ? g_override : realView();
}

void DesktopView::setInstance(DesktopView *view)
{
    g_override = view;
}

QString describeWindowText(ViewHandle window, const QString &className, const QRect &rect)
{
    // Window 26 of class Panel, 800 by 30 at (0, 570), gives "0x1a/Panel(800x30@0,570)".
    return QStringLiteral("0x%1/%2(%3x%4@%5,%6)")
        .arg(QString::number(window, 16), className)
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.left())
        .arg(rect.top());
}

QString describeZOrderText(int total, int host, int panel, int firstApp, const QString &firstAppClass)
{
    // The class name goes in last, so a "%1" inside it is not replaced by a later arg call.
    return QStringLiteral("z(total=%1 progman=%2 tray=%3 firstApp=%4/%5)")
        .arg(total)
        .arg(host)
        .arg(panel)
        .arg(firstApp)
        .arg(firstAppClass);
}

} // namespace platform
