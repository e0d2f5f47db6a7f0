// A fault planted into a copy of the desktop program for the explorer's
// self-test (scripts/monkey --self-test), never into dovrel64 itself: for ten
// seconds after each change of the screens, every pass of the fitting is
// followed by each window forgetting what it wanted. It then wants the place
// and size it was just shown at, as if the user had never placed it (a folded
// window keeps its unfolded height): the shown geometry becomes the memory,
// and a screen's round trip leaves the windows where the small screen put
// them. monkey_lib/program_faults.py compiles this file and links it with the
// libraries of a build into a program of its own (Q_COREAPP_STARTUP_FUNCTION
// installs it when the application object is made).
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr qint64 kForgetForMs = 10000;

QElapsedTimer &sinceScreenChange()
{
    static QElapsedTimer timer;
    return timer;
}

void watchScreen(QScreen *screen)
{
    const auto changed = [] { sinceScreenChange().start(); };
    QObject::connect(screen, &QScreen::geometryChanged, qApp, changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, qApp, changed);
}

void forgetWantedPlaces()
{
    const QElapsedTimer &since = sinceScreenChange();
    if (!since.isValid() || since.elapsed() > kForgetForMs) {
        return;
    }
    for (QWidget *window : QApplication::allWidgets()) {
        if (!window->isVisible() || !platform::takesPartInFitting(window) ||
            platform::windowHeldByGesture(window)) {
            continue;
        }
        platform::WantedPlace wanted = platform::wantedPlace(window);
        if (wanted.rect.isNull()) {
            continue;
        }
        QRect shown = window->isWindow() ? window->frameGeometry()
                                         : platform::globalFromParent(window, window->geometry());
        if (platform::windowFolded(window)) {
            shown.setHeight(wanted.rect.height());
        }
        if (shown == wanted.rect && !wanted.byUser) {
            continue;
        }
        wanted.rect = shown;
        wanted.byUser = false;
        platform::setWantedPlace(window, wanted);
    }
}

void installForgetting()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    for (QScreen *screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    QObject::connect(app, &QGuiApplication::screenAdded, app, watchScreen);
    QObject::connect(platform::WindowPlaceEvents::instance(), &platform::WindowPlaceEvents::windowsFitted, app,
                     forgetWantedPlaces, Qt::QueuedConnection);
}

void installWhenRunning()
{
    // The screens are there once the application object is whole.
    QTimer::singleShot(0, QCoreApplication::instance(), installForgetting);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWhenRunning)
