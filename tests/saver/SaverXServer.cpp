/*
 * Starts a private X server and talks to it over one xcb connection, so that a test can inject
 * input, make windows and read the screen's state back. The constructor fills in the display name,
 * the connection and the root window that the other methods rely on, so a test checks ok() before
 * calling them. Methods that change something end by waiting for the reply to a harmless focus
 * query, which means the server has handled their requests when they return. Methods that read
 * something copy what they need out of the replies and free them. Screenshots bypass the
 * connection and run an external program on the same display.
 */
#include "SaverXServer.h"
#include "support/QtTestPaths.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace glimratest {

// Depth 24 is appended to each size: 1024 and 700 become "1024x700x24", and a second screen
// "800x600" becomes "800x600x24". An empty second size is passed on empty, without the suffix.
SaverXServer::SaverXServer(int width, int height, const std::string &secondScreen)
    : server_(std::to_string(width) + "x" + std::to_string(height) + "x24",
              secondScreen.empty() ? std::string() : secondScreen + "x24")
{
    if (!server_.ok()) {
        return;
    }
    display_ = server_.display();
    connection_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect hands back an object even when connecting fails, and that object must still be
    // released. Setting the member to null afterwards makes ok() false and keeps the destructor
    // from releasing it twice.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    // The iterator starts at the first screen, so the root window, and everything measured against
    // it, belongs to that screen even when there are two.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

SaverXServer::~SaverXServer()
{
    // Members are destroyed after this body, so the connection is closed before server_ goes away.
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

void SaverXServer::pointer(int &x, int &y) const
{
    // Without a reply both stay 0, which a caller can't tell from a pointer in the top-left
    // corner.
    x = y = 0;
    xcb_query_pointer_reply_t *r = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (r) {
        x = r->root_x;
        y = r->root_y;
        std::free(r);
    }
}

void SaverXServer::movePointer(int x, int y)
{
    // Detail 0 makes the motion absolute, in coordinates of the root window; 1 would make it
    // relative.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
    // Requests of one connection are handled in order, and waiting for a reply flushes the queue.
    // Once this answer is back, the motion has been processed by the server, though not
    // necessarily by the client that receives it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void SaverXServer::click(int x, int y)
{
    movePointer(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // let the page see the hover first
    // Button events carry no position of their own here; they happen where movePointer left the
    // pointer.
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void SaverXServer::pressKey(std::uint8_t keycode)
{
    // Takes a raw keycode, not a key symbol, so the meaning depends on the server's keyboard map.
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::uint32_t SaverXServer::createWindow(int width, int height, int x, int y)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen->white_pixel};
    // No event mask is set, so this connection gets no events from the window and needs no event
    // loop. The window lasts until destroyWindow or until the connection closes.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, std::int16_t(x), std::int16_t(y), std::uint16_t(width),
                      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(connection_, window);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
}

void SaverXServer::resizeWindow(std::uint32_t window, int width, int height)
{
    // The values must follow the order of the mask bits, width before height.
    const std::uint32_t values[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void SaverXServer::destroyWindow(std::uint32_t window)
{
    xcb_destroy_window(connection_, window);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::vector<std::uint32_t> SaverXServer::children(std::uint32_t window) const
{
    std::vector<std::uint32_t> out;
    xcb_query_tree_reply_t *r = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (r) {
        const xcb_window_t *kids = xcb_query_tree_children(r);
        // The child list lies inside the reply, so it is copied before the reply is freed. The
        // order is the stacking order, bottom first; a failed query gives an empty list.
        out.assign(kids, kids + xcb_query_tree_children_length(r));
        std::free(r);
    }
    return out;
}

bool SaverXServer::geometry(std::uint32_t window, int &width, int &height) const
{
    xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    // On failure the caller's variables stay untouched, so the result has to be checked before
    // they are used.
    if (!r) {
        return false;
    }
    width = r->width;
    height = r->height;
    std::free(r);
    return true;
}

bool SaverXServer::rootPosition(std::uint32_t window, int &x, int &y) const
{
    // Translating the window's own corner (0, 0) gives root coordinates even if a window manager
    // has put the window inside a frame, where its plain position would be relative to that frame.
    xcb_translate_coordinates_reply_t *r =
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    if (!r) {
        return false;
    }
    x = r->dst_x;
    y = r->dst_y;
    std::free(r);
    return true;
}

std::vector<std::uint32_t> SaverXServer::viewableTopLevels() const
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t window : children(root_)) {
        xcb_get_window_attributes_reply_t *r =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        // A window may vanish between the two queries, in which case there is no reply.
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // left out.
        if (r && r->map_state == XCB_MAP_STATE_VIEWABLE && !r->override_redirect) {
            out.push_back(window);
        }
        std::free(r);
    }
    return out;
}

std::string SaverXServer::title(std::uint32_t window) const
{
    auto atom = [this](const char *name) {
        // The 1 asks for existing atoms only: a name nobody has registered yields none, and the
        // loop below skips that property.
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 1, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    for (const xcb_atom_t property : {atom("_NET_WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        if (property == XCB_ATOM_NONE) {
            continue;
        }
        // The limit counts 32-bit units, so up to 4096 bytes are read. The value has no
        // terminating zero, which is why its length is passed along.
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string text;
        if (r) {
            text.assign(static_cast<const char *>(xcb_get_property_value(r)), std::size_t(xcb_get_property_value_length(r)));
            std::free(r);
        }
        if (!text.empty()) {
            return text;
        }
    }
    return std::string();
}

bool SaverXServer::cursorVisible() const
{
    // XFixes requires a client to announce its version before it sends other requests of the
    // extension.
    std::free(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
    xcb_xfixes_get_cursor_image_reply_t *r =
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr);
    if (!r) {
        return false;
    }
    const std::uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(r);
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(r);
    bool visible = false;
    for (int i = 0; i < count && !visible; ++i) {
        // The top byte is the alpha: 0x80ffffff shifts down to 0x80 and counts as visible,
        // 0x00000000 gives 0. The loop stops at the first visible pixel.
        visible = (pixels[i] >> 24) != 0; // ARGB
    }
    std::free(r);
    return visible;
}

void SaverXServer::sendDeleteWindow(std::uint32_t window)
{
    auto atom = [this](const char *name) {
        // Here the 0 creates a missing atom, unlike in title(), so the message can be built even
        // if no client has used the names yet.
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool SaverXServer::screenshot(const std::string &name) const
{
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    // A missing or crashed program gives a negative result, so that counts as failure just like an
    // error code of its own.
    return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), QString::fromStdString(display_),
                                                        QStringLiteral("-window"), QStringLiteral("root"), path}) == 0;
}

} // namespace glimratest
