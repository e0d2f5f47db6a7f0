/*
 * Works out each answer afresh at the time of the call, from the power-supply folder or from the X
 * server, and caches nothing. The two X queries return false unless Qt runs on xcb and a display
 * opens; each holds its connection in an XcbConnection, which closes it on every return path.
 * fullscreenAppInFront() tries the window's declared state first and falls back to coversMonitor()
 * on its geometry.
 */
#include "platform/gui/desktop/SessionState.h"

#include "platform/gui/XcbDisplay.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// A file that cannot be opened gives the same empty string as an empty one. Trimming drops the
// trailing newline, without which comparisons such as the one with "0" would fail.
QString readSupplyValue(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLatin1(file.read(64)).trimmed();
}

struct XcbConnection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    ~XcbConnection()
    {
        if (xcb) {
            xcb_disconnect(xcb);
        }
    }
};

xcb_atom_t atomOf(xcb_connection_t *xcb, const QByteArray &name)
{
    // The 0 asks the server to create the atom if it does not exist, so a result of 0 means that
    // the request failed. XCB replies are allocated with malloc and belong to the caller, hence
    // std::free as the deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

// The first 32-bit values of a window property (empty when unset).
QVector<uint32_t> propertyOf(xcb_connection_t *xcb, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length of 32 counts 32-bit units, so at most 128 bytes of the property are read.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 32), nullptr), &std::free);
    QVector<uint32_t> values;
    if (reply && reply->format == 32) {
        // The value length is in bytes: 12 bytes make 3 values.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        values.resize(count);
        std::memcpy(values.data(), data, size_t(count) * 4);
    }
    return values;
}

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

bool SessionState::onBattery(const QString &powerSupplyDir)
{
    QDir dir(powerSupplyDir);
    bool mainsOffline = false;
    bool battery = false;
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir supply(dir.filePath(name));
        const QString type = readSupplyValue(supply, "type");
        if (type == QLatin1String("Mains")) {
            // An unreadable "online" file yields an empty string, which is not "0", so it does not
            // count as offline.
            mainsOffline = mainsOffline || readSupplyValue(supply, "online") == QLatin1String("0");
        } else if (type == QLatin1String("Battery") && readSupplyValue(supply, "scope") != QLatin1String("Device")) {
            battery = true;
        }
    }
    return mainsOffline && battery;
}

bool SessionState::coversMonitor(const QRect &window, const QRect &monitor)
{
    // Without this check an empty monitor would pass the rule below, as 0 >= 0.
    if (monitor.isEmpty()) {
        return false;
    }
    const QRect common = window & monitor;
    // Compares areas in whole numbers, widened to 64 bits before multiplying so that large screens
    // do not overflow. On a 1920x1080 monitor, a 1920x1040 window gives 199680000 against
    // 196992000 and covers it; at 1920x1020 it gives 195840000 and does not.
    return qint64(common.width()) * common.height() * 100 >= qint64(monitor.width()) * monitor.height() * 95;
}

bool SessionState::fullscreenAppInFront()
{
    if (!isX11()) {
        return false;
    }
    XcbConnection c;
    c.xcb = openXcbDisplay(nullptr, &c.root);
    if (!c.xcb) {
        return false;
    }
    const QVector<uint32_t> active = propertyOf(c.xcb, c.root, atomOf(c.xcb, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.isEmpty() || active[0] == 0) {
        return false;
    }
    const xcb_window_t window = active[0];
    const QVector<uint32_t> pid = propertyOf(c.xcb, window, atomOf(c.xcb, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // A window that sets no process id is treated as foreign and goes on to the checks below.
    if (!pid.isEmpty() && pid[0] == uint32_t(QCoreApplication::applicationPid())) {
        return false; // our own windows (the desktop among them) never count
    }
    const QVector<uint32_t> state = propertyOf(c.xcb, window, atomOf(c.xcb, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (state.contains(atomOf(c.xcb, "_NET_WM_STATE_FULLSCREEN"))) {
        return true;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c.xcb, xcb_get_geometry(c.xcb, window), nullptr), &std::free);
    // The position in the geometry reply is relative to the parent, which may be a window
    // manager's frame, so the window's own corner is translated to root coordinates.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c.xcb, xcb_translate_coordinates(c.xcb, window, c.root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin) {
        return false;
    }
    const QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // The window's centre decides which monitor it is measured against; a centre outside every
    // screen falls back to the primary one.
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen && coversMonitor(rect, screen->geometry());
}

bool SessionState::compositorRunning()
{
    if (!isX11()) {
        return false;
    }
    XcbConnection c;
    int screenNumber = 0;
    // Connects directly because the screen number is needed for the selection's name: screen 0
    // gives "_NET_WM_CM_S0". xcb_connect() returns an object even when it fails, so the error has
    // to be asked for separately.
    c.xcb = xcb_connect(nullptr, &screenNumber);
    if (!c.xcb || xcb_connection_has_error(c.xcb)) {
        return false;
    }
    const xcb_atom_t selection = atomOf(c.xcb, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
    if (!selection) {
        return false;
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c.xcb, xcb_get_selection_owner(c.xcb, selection), nullptr), &std::free);
    return owner && owner->owner != 0;
}

} // namespace platform
