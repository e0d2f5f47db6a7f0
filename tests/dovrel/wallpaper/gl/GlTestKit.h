/*
 * Lets a GL test skip itself where no context can be created, gives saved pictures a path, and
 * stands in for the host window of a canvas. The host turns each forwarded event into one string,
 * so a test can send events and compare the list, in order, with the one it expects.
 */
#pragma once
// What the GL wallpaper tests share: a skip when the platform gives no
// OpenGL context, and a host window that records the input handed to it.
#include "dovrel/core/desktop/DesktopLayer.h"
#include "support/QtTestPaths.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

namespace gltest {

// build/test-shots/<name>.png (this program's binary folder is build/tests/dovrel/wallpaper/<sub>).
inline QString shotPath(const QString &name)
{
    // QImage::save() does not create missing folders, so the folder is made here, on each call.
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool openGlAvailable()
{
    QOpenGLContext context;
    return context.create();
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave only the helper.
#define DV_REQUIRE_OPENGL()                                                                                            \
    if (!gltest::openGlAvailable()) {                                                                                  \
        GTEST_SKIP() << "no OpenGL on this platform (needs the X server's Mesa)";                                      \
    }

class RecordingHost : public IHostWindow {
public:
    // Points at a member, so the host must outlive whoever keeps the pointer.
    QWidget *widget() override { return &widget_; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    bool glMode() const override { return gl; }
    bool overlayMode() const override { return false; }
    void ForwardMouseEvent(QMouseEvent *e) override { calls << QStringLiteral("mouse %1").arg(int(e->type())); }
    void ForwardWheelEvent(QWheelEvent *) override { calls << QStringLiteral("wheel"); }
    void ForwardKeyEvent(QKeyEvent *e) override { calls << QStringLiteral("key %1").arg(int(e->type())); }
    void ForwardContextMenu(QContextMenuEvent *) override { calls << QStringLiteral("menu"); }
    void ForwardDragEnter(QWidget *, QDragEnterEvent *e) override
    {
        e->acceptProposedAction();
        calls << QStringLiteral("dragEnter");
    }
    void ForwardDrop(QWidget *, QDropEvent *) override { calls << QStringLiteral("drop"); }

    // Read on each glMode() call, so a test can change it halfway.
    bool gl = true;
    QStringList calls;

private:
    QWidget widget_;
};

} // namespace gltest
