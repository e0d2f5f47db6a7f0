// The desktop program's host window as a real process: the updater's quit
// message, and the desktop window under an X server.
#include "RunningProgram.h"

#include "platform/pipe/PipePath.h"
#include "platform/pipe/RegisteredMessage.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace {

using dvtest::RunningProgram;

// Runs the desktop program as a child process and judges it from outside: by the phases in its
// startup trace, its log in the runtime directory, its exit code and what the X server says about
// its windows. Each test goes through startReady and checks the program only after the "ready"
// phase. The X tests use an xcb connection of their own, find the program's window by process id
// and window type, and then compare stacking, pixels or properties. Program and test run side by
// side, so most states are polled with a generous limit.
const char *const kQuitForUpdate = "Dovrel.QuitForUpdate";

// Compares whole entries, so a phase that was logged with a detail in parentheses is not found by
// its bare name.
bool hasPhase(const std::string &trace, const std::string &phase)
{
    const auto phases = dvtest::tracePhases(trace);
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

class HostProcessTest : public dvtest::TempEnvTest {
protected:
    // Used once the program has exited; while it runs, the tests read the trace through liveTrace
    // and its process id.
    std::string trace() { return dvtest::readFile(env().dataHome() + "/Dovrel/startup.log"); }

    // False when the program cannot be started or has not reached "ready" within 60 seconds. The
    // process id is asked for only after a successful start. Entries in extra are handed to start
    // for this one program.
    bool startReady(RunningProgram &program, const std::map<std::string, std::string> &extra = {})
    {
        return program.start({}, env().path("program.out"), extra) &&
               dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(program.pid()), "ready"); }, 60000);
    }
};

// Sends the same request twice, first as another user and then as our own. The order matters: the
// first must leave the program running so that the second has something to stop.
TEST_F(HostProcessTest, QuitForUpdateIsObeyedOnlyFromOurUser)
{
    RunningProgram program;
    ASSERT_TRUE(startReady(program));

    // Another user who reaches the socket is read and ignored.
    ::chmod(env().root().c_str(), 0755);
    ::chmod(env().pipeDir().c_str(), 0755);
    // The socket path is derived from the message name, the same name that post uses below, so
    // both requests go to the same place.
    std::string socket;
    ASSERT_EQ(platform::pipeSocketPath(platform::RegisteredMessage::pipeName(kQuitForUpdate), socket), platform::kOk);
    // The script exits with 0 only if recv returns within 3 seconds, with data or because the
    // other end closed. A timeout raises an exception and gives a non-zero exit code, so a zero
    // also shows that the program dealt with the connection.
    const std::string script =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)\n"
        "s.connect(sys.argv[1]); s.send(b'Dovrel.QuitForUpdate'); s.settimeout(3); s.recv(8)\n";
    dvtest::ChildOptions options;
    // Running the child under another user and group needs the privilege to switch to them.
    options.uid = 65534;
    options.gid = 65534;
    options.env["PYTHONDONTWRITEBYTECODE"] = "1";
    const dvtest::ChildResult other = dvtest::runChild(DV_PYTHON3, {"-c", script, socket}, options);
    ASSERT_EQ(other.exitCode, 0) << other.err;
    // waitExit gives -1 when the time runs out with the program still alive.
    EXPECT_EQ(program.waitExit(1500), -1) << "still running";
    // Checked as well as the exit, since a program that had accepted the request might still be
    // busy shutting down after 1.5 seconds.
    EXPECT_FALSE(hasPhase(dvtest::liveTrace(program.pid()), "wm.close(update/exit) -> quit"));

    // Posted from the test process itself, whose user the program shares.
    ASSERT_EQ(platform::RegisteredMessage::post(kQuitForUpdate, 3000), platform::kOk);
    EXPECT_EQ(program.waitExit(60000), 0);
    const auto phases = dvtest::tracePhases(trace());
    const auto quit = std::find(phases.begin(), phases.end(), "wm.close(update/exit) -> quit");
    ASSERT_NE(quit, phases.end());
    // The search starts at the quit entry, so a flush logged before the request would not count.
    EXPECT_NE(std::find(quit, phases.end(), "about-to-quit: flush"), phases.end()) << "the flush follows the request";
}

TEST_F(HostProcessTest, HostAndHubMarkTheirStartInOrder)
{
    RunningProgram program;
    ASSERT_TRUE(startReady(program));
    const std::vector<std::string> expected = {
        "background.create.begin", "bg.init.begin", "bg.init.datapath", "bg.setParent", "desk.ctor.begin",
        "desk.ctor.managers", "desk.ctor.desk_manager", "desk.ctor.font", "desk.ctor.initglobal", "desk.ctor.menu",
        "desk.ctor.tray.begin", "desk.ctor.tray.done", "desk.ctor.init.begin", "desk.ctor.init.done",
        "desk.ctor.done", "bg.desktopwindow.created", "bg.init.done", "background.create.done", "ready"};
    const auto phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
    // This position only moves forward, which is what checks the order. Other phases may lie
    // between two expected ones, but an expected phase that was logged too early is not found
    // again and fails the test.
    auto at = phases.begin();
    for (const std::string &phase : expected) {
        // A phase with a detail reads "phase (detail)".
        at = std::find_if(at, phases.end(), [&](const std::string &p) { return p == phase || p.rfind(phase + " (", 0) == 0; });
        ASSERT_NE(at, phases.end()) << "missing or out of order: " << phase;
    }
    // An exit code of 0 shows that the program handles SIGTERM and leaves in the normal way; the
    // default action would kill it.
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(60000), 0);
}

// --- X11 -------------------------------------------------------------------

struct XConnection {
    // Closed by the destructor. xcb_connect returns a connection object even on failure, so
    // callers must test it with xcb_connection_has_error and cannot rely on a null check.
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    ~XConnection()
    {
        if (c) {
            xcb_disconnect(c);
        }
    }
    // Creates the atom if the server does not know it yet, because the only-if-exists argument is
    // 0. Returns 0 when no reply comes.
    xcb_atom_t atom(const char *name)
    {
        // xcb hands out replies allocated with malloc, so each one is owned by a unique_ptr that
        // calls free.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
        return r ? r->atom : 0;
    }
    // The viewable children of the root, bottom first.
    std::vector<xcb_window_t> stack()
    {
        std::vector<xcb_window_t> out;
        // The server lists children from bottom to top, and the loop keeps that order. The
        // stacking checks depend on it: a smaller index means further down.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
        if (!tree) {
            return out;
        }
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
            // A window may be destroyed between the two requests. Its attributes then have no
            // reply and it is left out, as are unmapped windows.
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                out.push_back(children[i]);
            }
        }
        return out;
    }
    // A window may carry several types in order of preference; a match at any place counts. A
    // window without the property has format 0 and gives false.
    bool hasType(xcb_window_t w, xcb_atom_t type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 32),
                                   nullptr),
            &std::free);
        if (!r || r->format != 32) {
            return false;
        }
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
        // The length is in bytes and each atom takes 4, so 8 bytes mean two atoms.
        for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i) {
            if (atoms[i] == type) {
                return true;
            }
        }
        return false;
    }
    // Gives 0 when the property is absent or shorter than 4 bytes, which matches no program the
    // tests start.
    std::uint32_t pid(xcb_window_t w)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        return r && xcb_get_property_value_length(r.get()) >= 4 ? *static_cast<std::uint32_t *>(xcb_get_property_value(r.get()))
                                                                 : 0;
    }
};

// The host window of `pid` (typed as the desktop), or 0 when none appeared.
xcb_window_t hostProcessDesktopWindow(XConnection &x, pid_t pid)
{
    const xcb_atom_t desktopType = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_window_t host = 0;
    // The result of the wait is not needed: on a timeout the window id is still 0, and the callers
    // assert on that.
    dvtest::waitSleeping(
        [&] {
            for (xcb_window_t w : x.stack()) {
                // Both conditions are needed. The program may have other windows, and another
                // process may own a window typed as a desktop, as one of the tests below arranges.
                if (x.pid(w) == static_cast<std::uint32_t>(pid) && x.hasType(w, desktopType)) {
                    host = w;
                    return true;
                }
            }
            return false;
        },
        60000);
    return host;
}

TEST_F(HostProcessTest, UnderXTheHostIsTheDesktopAtTheBottom)
{
    // Stacking is read against every window of the server: the desktops of
    // programs that other tests start must not be among them.
    dvtest::PrivateXServer server("1024x768x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const char *display = server.display().c_str();
    // Declared after the server and before the program. Destruction runs in reverse, so the
    // program goes first, then this connection, then the server.
    XConnection x;
    x.c = xcb_connect(display, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x.c));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    x.root = screen->root;

    RunningProgram program;
    ASSERT_TRUE(startReady(program, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}}));
    const xcb_window_t host = hostProcessDesktopWindow(x, program.pid());
    ASSERT_NE(host, 0u);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geo(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, host), nullptr), &std::free);
    ASSERT_TRUE(geo);
    EXPECT_EQ(geo->x, 0);
    EXPECT_EQ(geo->y, 0);
    EXPECT_EQ(geo->width, screen->width_in_pixels);
    // One row less than the screen: 767 of 768 here, so the bottom row of pixels lies outside the
    // host.
    EXPECT_EQ(geo->height, screen->height_in_pixels - 1);

    // Another client maps a window and raises the host above it.
    const xcb_window_t other = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, other, x.root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(x.c, other);
    // With no sibling named, this mode puts the window above all its siblings.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.c, host, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // xcb only queues requests; without the flush the server might not see the raise while the
    // test waits for it.
    xcb_flush(x.c);
    // The stack is read afresh on each call, and a window missing from it gives false. Comparing
    // the iterators compares heights, as the list runs from bottom to top.
    auto hostBelowOther = [&] {
        const std::vector<xcb_window_t> s = x.stack();
        const auto h = std::find(s.begin(), s.end(), host);
        const auto o = std::find(s.begin(), s.end(), other);
        return h != s.end() && o != s.end() && h < o;
    };
    // The raised state has to be seen first. Otherwise the next check could pass on the old order,
    // before the server had acted on the raise.
    ASSERT_TRUE(dvtest::waitSleeping([&] { return !hostBelowOther(); }, 60000)) << "the raise took effect";
    EXPECT_TRUE(dvtest::waitSleeping(hostBelowOther, 60000)) << "back at the bottom within a tick";
    xcb_destroy_window(x.c, other);
    xcb_flush(x.c);
    program.signal(SIGTERM);
    program.waitExit(60000);
}

// Another program drew the desktop before we started (a file manager's
// desktop window at the bottom): ours must show above it, and the log names
// that program. The row of screen below the host shows what the host shows
// just above it, not a black line.
TEST_F(HostProcessTest, UnderXTheHostStaysAboveAnotherProgramsDesktop)
{
    // Stacking is read against every window of the server: the desktops of
    // programs that other tests start must not be among them.
    dvtest::PrivateXServer server("1024x768x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const char *display = server.display().c_str();
    XConnection x;
    x.c = xcb_connect(display, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x.c));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    x.root = screen->root;

    // This window must be complete and mapped before the program starts, because the log entry
    // checked below is written during the program's initialisation.
    const xcb_window_t other = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, other, x.root, 0, 0, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t desktopType = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &desktopType);
    // The test's own process id keeps this window apart from the program's in
    // hostProcessDesktopWindow, and gives the log check a known value.
    const auto ownPid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &ownPid);
    // WM_CLASS holds two strings, the instance and the class, each ended by a zero byte. sizeof
    // counts both terminators: 10 + 10 = 20 bytes. The log is expected to show the second string.
    const char wmClass[] = "otherdesk\0OtherDesk";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass),
                        wmClass);
    xcb_map_window(x.c, other);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(x.c, other, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(x.c);

    RunningProgram program;
    ASSERT_TRUE(startReady(program, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}}));
    const xcb_window_t host = hostProcessDesktopWindow(x, program.pid());
    ASSERT_NE(host, 0u);
    auto hostAboveOther = [&] {
        const std::vector<xcb_window_t> s = x.stack();
        const auto h = std::find(s.begin(), s.end(), host);
        const auto o = std::find(s.begin(), s.end(), other);
        return h != s.end() && o != s.end() && h > o;
    };
    EXPECT_TRUE(dvtest::waitSleeping(hostAboveOther, 60000)) << "ours is seen, not hidden under the other desktop";
    // Gives the host time to adjust its own position repeatedly. The check that follows is a
    // single read on purpose of the same point: polling would accept a host that had sunk and come
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(hostAboveOther()) << "and stays so while the host keeps itself low";
    const std::string log = dvtest::readFile(env().runtimeDir() + "/dovrel_reattach.log");
    char otherHex[16];
    // Written without a prefix, as the expected text adds "0x" itself. A 32-bit id needs at most 8
    // digits, so the buffer is large enough.
    std::snprintf(otherHex, sizeof otherHex, "%x", other);
    EXPECT_NE(log.find("init: other desktop program="), std::string::npos) << log;
    EXPECT_NE(log.find("class=OtherDesk pid=" + std::to_string(ownPid) + " window=0x" + otherHex), std::string::npos)
        << log;

    // The last row: the same picture as the row above it, from the host.
    auto rootPixel = [&](int px, int py) {
        // Reads one pixel from the root window, which includes what the windows on top of it show
        // there. That makes it possible to compare a row inside the host with one outside it.
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, std::int16_t(px),
                                                   std::int16_t(py), 1, 1, ~0u),
                                nullptr),
            &std::free);
        std::uint32_t value = 0;
        // Without a full 4-byte pixel the value stays 0.
        if (image && xcb_get_image_data_length(image.get()) >= 4) {
            std::memcpy(&value, xcb_get_image_data(image.get()), 4);
        }
        // Drops the top byte, which carries no colour at this depth: 0xff336699 and 0x00336699
        // both become 0x336699.
        return value & 0xffffffu;
    };
    const int last = screen->height_in_pixels - 1;
    // On this 1024-pixel screen these are x=512 and x=1019. The other desktop window is 300x200 at
    // the origin, so neither column touches it.
    for (int px : {screen->width_in_pixels / 2, screen->width_in_pixels - 5}) {
        // Polled because the row may be painted later than the host. The two rows are compared
        // with each other, so the test needs no knowledge of the picture.
        EXPECT_TRUE(dvtest::waitSleeping([&] { return rootPixel(px, last) == rootPixel(px, last - 1); }, 60000))
            << "x=" << px << " row " << std::hex << rootPixel(px, last) << " above " << rootPixel(px, last - 1);
    }
    xcb_destroy_window(x.c, other);
    xcb_flush(x.c);
    program.signal(SIGTERM);
    program.waitExit(60000);
}

TEST_F(HostProcessTest, GlWallpaperOnMesaIsSingleHostAndNeverTakesTheFocus)
{
    // Uses the display from the environment, not a private server, and is skipped when the
    // variable is unset or empty.
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no X display";
    }
    XConnection x;
    x.c = xcb_connect(display, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x.c));
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;

    // Per-monitor hosts are asked for, but Xvfb runs no compositing manager.
    RunningProgram program;
    ASSERT_TRUE(startReady(program, {{"QT_QPA_PLATFORM", "xcb"},
                                     {"DISPLAY", display},
                                     {"DV_GL_WALLPAPER", "1"},
                                     {"DV_GL_HOST_MODE", "1"}}));
    // Read once without polling, so the mode must already have been logged by the time "ready"
    // appears.
    const std::string log = dvtest::readFile(env().runtimeDir() + "/dovrel_reattach.log");
    EXPECT_NE(log.find("gl: no compositing manager, fallback to single-host GL"), std::string::npos) << log;
    EXPECT_NE(log.find("gl mode: gl=1 single=1 overlay_cpu=0"), std::string::npos) << log;
    EXPECT_EQ(log.find("OpenGL 2.1 unavailable"), std::string::npos) << log;

    const xcb_window_t host = hostProcessDesktopWindow(x, program.pid());
    ASSERT_NE(host, 0u);
    // WM_HINTS: flags, input, ...; the input hint is set and says "no focus".
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> hints(
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, host, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
                               nullptr),
        &std::free);
    // Two 32-bit words are needed, the flags and the input field, hence at least 8 bytes.
    ASSERT_TRUE(hints && xcb_get_property_value_length(hints.get()) >= 8);
    const auto *words = static_cast<const std::uint32_t *>(xcb_get_property_value(hints.get()));
    // Bit 0 of the flags says that the input field is valid. A zero in that field means nothing
    // without it, so both words are checked.
    EXPECT_TRUE(words[0] & 1u) << "input hint present";
    EXPECT_EQ(words[1], 0u) << "the desktop does not take the keyboard";
    program.signal(SIGTERM);
    program.waitExit(60000);
}

TEST_F(HostProcessTest, WithACompositorEachMonitorGetsItsOwnWallpaperWindow)
{
    // The shared display must not see a compositing manager that another
    // test does not expect.
    dvtest::PrivateXServer server;
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const char *display = server.display().c_str();
    XConnection x;
    int screen = 0;
    // Besides connecting, this fills in the screen number taken from the display name, which
    // becomes part of the selection name below.
    x.c = xcb_connect(display, &screen);
    ASSERT_FALSE(xcb_connection_has_error(x.c));
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    // Stand in for a compositing manager: own its selection while the program starts.
    const xcb_window_t owner = xcb_generate_id(x.c);
    // An input-only window is never drawn; it exists just to own the selection. The server drops
    // the ownership when the window or its connection goes away, so x has to stay open while the
    // program starts.
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, owner, x.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // There is one such selection per screen: for screen 0 the name is _NET_WM_CM_S0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_set_selection_owner(x.c, owner, x.atom(selection.c_str()), XCB_CURRENT_TIME);
    // The ownership must be on its way to the server before the program starts and asks for it.
    xcb_flush(x.c);

    RunningProgram program;
    ASSERT_TRUE(startReady(program, {{"QT_QPA_PLATFORM", "xcb"},
                                     {"DISPLAY", display},
                                     {"DV_GL_WALLPAPER", "1"},
                                     {"DV_GL_HOST_MODE", "1"}}));
    const std::string logPath = env().runtimeDir() + "/dovrel_reattach.log";
    // The window's entry may be written after "ready", so the log is polled here and then read
    // again for the checks below.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return dvtest::readFile(logPath).find("glhost: i=0 ") != std::string::npos; }, 60000))
        << dvtest::readFile(logPath);
    const std::string log = dvtest::readFile(logPath);
    EXPECT_NE(log.find("gl mode: gl=1 single=0 overlay_cpu=0"), std::string::npos) << log;
    // This text is part of the fallback message that the test without a compositing manager
    // expects.
    EXPECT_EQ(log.find("no compositing manager"), std::string::npos) << log;
    EXPECT_EQ(log.find("glhost: i=1 "), std::string::npos) << "one monitor, one window";
    EXPECT_NE(log.find("err=0"), std::string::npos) << log;
    program.signal(SIGTERM);
    program.waitExit(60000);
}

} // namespace
