// The desktop view of an X display, seen from a second client.
#include "platform/gui/XcbDisplay.h"
#include "platform/gui/desktop/OffscreenDesktopView.h"
#include "platform/gui/desktop/X11DesktopView.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(DesktopViewTest, DescriptionTexts)
{
    EXPECT_EQ(platform::describeWindowText(0x3a00007, QStringLiteral("dovrel64"), QRect(-10, 20, 300, 200)),
              QStringLiteral("0x3a00007/dovrel64(300x200@-10,20)"));
    EXPECT_EQ(platform::describeZOrderText(5, 4, 0, 1, QStringLiteral("XTerm")),
              QStringLiteral("z(total=5 progman=4 tray=0 firstApp=1/XTerm)"));
}

TEST(DesktopViewTest, OffscreenAttachesAtOnceAndForgetsDeletedWindows)
{
    platform::OffscreenDesktopView view;
    auto *host = new QWidget;
    const platform::ViewHandle shell = view.findShellView();
    EXPECT_EQ(view.attach(host, shell), platform::kOk);
    const platform::ViewHandle self = view.handleOf(host);
    ASSERT_NE(self, 0u);
    EXPECT_TRUE(view.isWindow(self));
    EXPECT_TRUE(view.attachState(host).desktopType);
    EXPECT_EQ(view.attachState(host).parent, shell);
    delete host;
    EXPECT_FALSE(view.isWindow(self));
    EXPECT_EQ(view.describeWindow(self), QStringLiteral("0x0"));
}

class X11DesktopViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *shared = std::getenv("DISPLAY");
        if (!shared || !*shared) {
            GTEST_SKIP() << "no X display";
        }
        connectTo(shared);
    }
    // As the program does: the test server resets when its last client
    // leaves (an earlier case's), and turns connections away meanwhile.
    void connectTo(const char *name)
    {
        if (xcb) {
            xcb_disconnect(xcb);
        }
        display = name;
        xcb_window_t root = 0;
        xcb = platform::openXcbDisplay(display, &root);
        ASSERT_NE(xcb, nullptr);
        screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    }
    void TearDown() override
    {
        if (xcb) {
            xcb_disconnect(xcb);
        }
    }
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    void roundTrip() { std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr)); }
    // The colour the root shows at (x, bottom row), as "#rrggbb".
    std::string rootPixelAt(int x)
    {
        const int y = screen->height_in_pixels - 1;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            xcb, xcb_get_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        QColor colour;
        if (image && xcb_get_image_data_length(image) >= 4) {
            const std::uint8_t *data = xcb_get_image_data(image);
            colour = QColor(data[2], data[1], data[0]);
        }
        std::free(image);
        return colour.isValid() ? colour.name().toStdString() : std::string("none");
    }
    // Whether the root shows `colour` at (x, bottom row) within a minute:
    // another connection's requests reach the server in their own time.
    bool rootShowsSoon(int x, const std::string &colour)
    {
        return QTest::qWaitFor([&] { return rootPixelAt(x) == colour; }, 60000);
    }
    // A row of two colours, the left half blue.
    QImage twoColourRow() const
    {
        const int width = screen->width_in_pixels;
        QImage row(width, 1, QImage::Format_RGB32);
        row.fill(QColor(250, 210, 40));
        for (int x = 0; x < width / 2; ++x) {
            row.setPixelColor(x, 0, QColor(40, 90, 160));
        }
        return row;
    }

    const char *display = nullptr;
    xcb_connection_t *xcb = nullptr;
    xcb_screen_t *screen = nullptr;
};

TEST_F(X11DesktopViewTest, DescribesWindowsByClassAndGoneOnesAsNull)
{
    platform::X11DesktopView view(display);
    ASSERT_TRUE(view.connected());
    EXPECT_EQ(view.findShellView(), screen->root);
    const xcb_window_t w = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, w, screen->root, 30, 40, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char wmClass[] = "probe\0ProbeClass";
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    xcb_flush(xcb);
    free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    EXPECT_TRUE(view.isWindow(w));
    EXPECT_EQ(view.describeWindow(w), platform::describeWindowText(w, QStringLiteral("ProbeClass"), QRect(30, 40, 120, 80)));
    xcb_destroy_window(xcb, w);
    free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    EXPECT_FALSE(view.isWindow(w));
    EXPECT_EQ(view.describeWindow(w), QStringLiteral("0x0"));
}

// The program's start attaches its host window while results of its workers
// may wait in the queue (a box for the user among them): the attach sees the
// window the toolkit just made, with its type, and runs nothing posted.
TEST(X11DesktopViewStartTest, AttachRunsNothingPostedOnAnXServer)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the run on the X server";
    }
    dvtest::PrivateXServer server("800x600x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "xcb";
    options.env["DISPLAY"] = server.display();
    const dvtest::ChildResult run = dvtest::runChild(
        QCoreApplication::applicationFilePath().toStdString(),
        {"--gtest_filter=X11DesktopViewTest.AttachSeesTheNewWindowAndRunsNothingPosted"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Run by the test above with the toolkit on an X server of its own.
TEST_F(X11DesktopViewTest, AttachSeesTheNewWindowAndRunsNothingPosted)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the X server of the test above";
    }
    platform::X11DesktopView view(display);
    ASSERT_TRUE(view.connected());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto host = std::make_unique<QWidget>();
        host->resize(200, 100);
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        EXPECT_EQ(view.attach(host.get(), view.findShellView()), platform::kOk);
        EXPECT_TRUE(view.attachState(host.get()).desktopType);
        EXPECT_FALSE(ran) << "something posted ran inside the attach";
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(ran);
    }
}

TEST_F(X11DesktopViewTest, AWindowManagerStartingCountsAsAShellRestart)
{
    platform::X11DesktopView view(display);
    ASSERT_TRUE(view.connected());
    QSignalSpy restarted(&view, &platform::DesktopView::shellRestarted);
    // What a window manager does when it starts: it names its check window on the root.
    const xcb_window_t check = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, check, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, screen->root, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_flush(xcb);
    EXPECT_TRUE(restarted.wait(60000));
    xcb_delete_property(xcb, screen->root, supporting);
    xcb_destroy_window(xcb, check);
    xcb_flush(xcb);
}

// The strip of screen below the host shows the row it was given: the root
// window's background repeats it. The row is the program's, not the user's:
// once the view is gone the root shows what it showed before, the picture a
// wallpaper setter named in _XROOTPMAP_ID, or else the server's own
// background. On an X server of its own: desktop programs other tests start
// set their rows on the shared server's root. (One case, as parallel cases
// would share the root.)
TEST_F(X11DesktopViewTest, TheBackgroundRowIsWhatTheRootShowsWhereNothingCoversItUntilTheViewGoes)
{
    dvtest::PrivateXServer own("640x480x24");
    if (!own.ok()) {
        GTEST_SKIP() << "Xvfb did not start";
    }
    connectTo(own.display().c_str());
    if (screen->root_depth != 24) {
        GTEST_SKIP() << "the test display is not true colour of depth 24";
    }
    const int width = screen->width_in_pixels;
    const xcb_atom_t rootPixmap = atom("_XROOTPMAP_ID");
    ASSERT_NE(rootPixmap, 0u);
    for (const bool setterPicture : {false, true}) {
        SCOPED_TRACE(setterPicture ? "a wallpaper setter's picture" : "the server's background");
        xcb_pixmap_t picture = 0;
        if (setterPicture) {
            // What a wallpaper setter leaves: the root's background and its name.
            picture = xcb_generate_id(xcb);
            xcb_create_pixmap(xcb, screen->root_depth, picture, screen->root, 16, 16);
            const xcb_gcontext_t gc = xcb_generate_id(xcb);
            const std::uint32_t green = 0x0ac878;
            xcb_create_gc(xcb, gc, picture, XCB_GC_FOREGROUND, &green);
            const xcb_rectangle_t all = {0, 0, 16, 16};
            xcb_poly_fill_rectangle(xcb, picture, gc, 1, &all);
            xcb_free_gc(xcb, gc);
            xcb_change_window_attributes(xcb, screen->root, XCB_CW_BACK_PIXMAP, &picture);
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, screen->root, rootPixmap, XCB_ATOM_PIXMAP, 32, 1, &picture);
        } else {
            xcb_delete_property(xcb, screen->root, rootPixmap);
            const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
            xcb_change_window_attributes(xcb, screen->root, XCB_CW_BACK_PIXMAP, &none);
        }
        xcb_clear_area(xcb, 0, screen->root, 0, 0, 0, 0);
        roundTrip();
        const std::string left = rootPixelAt(3);
        const std::string right = rootPixelAt(width - 4);
        if (setterPicture) {
            ASSERT_EQ(left, "#0ac878");
        }
        {
            platform::X11DesktopView view(display);
            ASSERT_TRUE(view.connected());
            view.setBackgroundRow(twoColourRow());
            ASSERT_TRUE(rootShowsSoon(3, "#285aa0")) << rootPixelAt(3);
            ASSERT_EQ(rootPixelAt(width - 4), "#fad228");
        }
        // The view's last requests are done before it is.
        roundTrip();
        EXPECT_EQ(rootPixelAt(3), left);
        EXPECT_EQ(rootPixelAt(width - 4), right);
        if (picture) {
            xcb_delete_property(xcb, screen->root, rootPixmap);
            const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
            xcb_change_window_attributes(xcb, screen->root, XCB_CW_BACK_PIXMAP, &none);
            xcb_clear_area(xcb, 0, screen->root, 0, 0, 0, 0);
            xcb_free_pixmap(xcb, picture);
            roundTrip();
        }
    }

    // Two views of ours, as in a restart that overlaps the old run: while
    // either is there the root shows the row set last by one still there.
    const std::string before = rootPixelAt(3);
    QImage pink(width, 1, QImage::Format_RGB32);
    pink.fill(QColor(200, 40, 120));
    auto older = std::make_unique<platform::X11DesktopView>(display);
    auto newer = std::make_unique<platform::X11DesktopView>(display);
    ASSERT_TRUE(older->connected() && newer->connected());
    older->setBackgroundRow(twoColourRow());
    ASSERT_TRUE(rootShowsSoon(3, "#285aa0"));
    newer->setBackgroundRow(pink);
    ASSERT_TRUE(rootShowsSoon(3, "#c82878"));
    older.reset();
    roundTrip();
    EXPECT_EQ(rootPixelAt(3), "#c82878") << "the older view leaves the newer one's row";
    older = std::make_unique<platform::X11DesktopView>(display);
    older->setBackgroundRow(twoColourRow());
    ASSERT_TRUE(rootShowsSoon(3, "#285aa0"));
    older.reset();
    EXPECT_TRUE(rootShowsSoon(3, "#c82878")) << "the view still there shows its row again: " << rootPixelAt(3);
    newer.reset();
    roundTrip();
    EXPECT_EQ(rootPixelAt(3), before);
}

} // namespace
